// The pieces of the archive report's pages: text made safe for HTML, the catalogue's cells as
// people read them, the calendar of measurements, and the style sheet and script every page of
// a report carries inline, so that it opens from the file system with nothing fetched.
#pragma once

#include "trcx/catalog_entry.hpp"

#include <map>
#include <string>
#include <string_view>

namespace resdump {

// `text` with &, <, >, " and ' as character references, for an element's content or an
// attribute's value.
std::string html_text(std::string_view text);

// An SVG image as it can stand inside an HTML page: without its XML declaration and document
// type, the white space between its elements folded.
std::string inline_svg(std::string_view svg);

// A catalogue cell as a page shows it: a number as its shortest text, a text as it is, nothing
// as an empty text.
std::string cell_text(const trcx::catalog_cell& cell);

// A catalogue cell as a JSON value: null for nothing.
void append_cell_json(std::string& out, const trcx::catalog_cell& cell);

// "1996-03": the year and month of an ISO date, or empty when `date` begins with none.
std::string year_month(const std::string& date);

// The measurements per month as a table, a row per year from the first to the last, a column per
// month; each cell holds its count and is shaded by it.
std::string calendar_table(const std::map<std::string, std::size_t>& per_month);

// The style sheet of every page, for the screen and for print.
extern const char* const report_style;

// The index's script: the table of every file drawn from the rows in the page, only the rows in
// view, narrowed by the search box and ordered by the heading clicked.
extern const char* const report_script;

} // namespace resdump

// A loaded record in the forms today's tools read: CSV of the translated points, JSON of the
// whole record. Numbers are written so that they read back to the same double.
#pragma once

#include "json_writer.hpp"
#include "trcx/code_page.hpp"
#include "trcx/result_file.hpp"
#include "trcx/segment_survey.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace resdump {

// A CSV field: as it is, or quoted (its quotes doubled) where it holds a comma, a quote or a line
// end.
std::string csv_field(std::string_view text);

// The header row kind,segment,bin,frequency_hz,amplitude,spur, after a file column when the
// rows of several files share one table.
std::string csv_header(bool with_file);

// One row per translated point of a file the translation accepts; `file`, when not empty, leads
// each row (quoted where CSV needs it).
void append_csv_rows(std::string& out, const trcx::result_file& file, std::string_view name = {});

// The members of the whole record's object: every field, how the translation judges the file,
// and per segment its state and, when printable, its points.
// "title" holds the stored bytes, each read as Latin-1; "title_text" the title as the
// translation prints it, read in `encoding`.
void write_record_json(json_writer& out, const trcx::result_file& file,
                       const std::vector<trcx::segment_summary>& segments,
                       trcx::text_encoding encoding);

// {"kind": "FFT", "segment": 3, "state": "refused", "reason": "its bin tags are not numbers"},
// without its closing brace, for more members to follow.
void begin_segment_json(json_writer& out, const trcx::segment_summary& s);

// {"accepts": true, "lines": N} or {"accepts": false, "refusal": "FFT segment 3: ..."}
void write_verdict_json(json_writer& out, const trcx::result_file& file);

// {"ff1": 0, "ff2": 5, "rf1": 0, "rf2": 2}
void write_ranges_json(json_writer& out, const trcx::segment_ranges& ranges);

} // namespace resdump

/*
 * Builds parts of an HTML report: escaped text, one-line SVG, cell values as plain text or JSON, a
 * table of counts by year and month, and the page's style sheet and script. The C++ functions
 * share no state, but the keys that calendar_table looks up have the form year_month returns. The
 * script reads its columns and rows from JSON held in the element report-rows and builds the file
 * table in the browser, so sorting, searching and scrolling need no further HTML from here. Style
 * sheet and script are tied together by element ids, class names and the row height.
 */
#include "report_html.hpp"

#include "json_writer.hpp"
#include "record_text.hpp"

#include <algorithm>
#include <cstdio>

namespace resdump {

// Works byte by byte, which leaves UTF-8 intact because the five escaped characters are ASCII and
// cannot occur inside a multibyte sequence. Both quote marks are escaped, so the result fits an
// attribute value in either quoting style as well as element content. Apply it once only: a second
// pass would turn "&lt;" into "&amp;lt;".
std::string html_text(std::string_view text)
{
    std::string out;
    // A lower bound, exact when nothing needs escaping; the string grows by itself otherwise.
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Drops whatever precedes the first "<svg", such as an XML declaration or doctype, which has no
// place inside an HTML body, and then joins the lines. Markup is copied without escaping, and
// anything after the closing tag is kept. Input without an "<svg" gives an empty string.
std::string inline_svg(std::string_view svg)
{
    const std::size_t start = svg.find("<svg");
    // npos must not reach remove_prefix, where a count beyond the view's size is undefined
    // behaviour.
    if (start == std::string_view::npos) return {};
    svg.remove_prefix(start);
    std::string out;
    out.reserve(svg.size());
    for (std::size_t i = 0; i < svg.size(); ++i) {
        if (svg[i] != '\n') {
            out += svg[i];
            continue;
        }
        // Swallows the indentation after a line break. The look-ahead leaves i on the last space
        // eaten, and the loop's own step then moves past it: in "a\n  b" the break is at 1, i
        // advances to 3, one space is written, and b at 4 comes next. Only spaces are skipped, so
        // a second line break writes a space of its own.
        while (i + 1 < svg.size() && svg[i + 1] == ' ')
            ++i;
        // Keeps neighbours apart: attributes written on separate lines would run together if the
        // break simply vanished.
        out += ' ';
    }
    return out;
}

// The result is not escaped, so text bound for HTML still has to go through html_text. A cell of
// kind none and an empty text cell both come out empty here, whereas append_cell_json writes null
// for the first and a string for the second.
std::string cell_text(const trcx::catalog_cell& cell)
{
    switch (cell.type) {
    case trcx::catalog_cell::kind::none:
        return {};
    case trcx::catalog_cell::kind::integer:
        return std::to_string(cell.integer);
    case trcx::catalog_cell::kind::real:
        return shortest(cell.real);
    case trcx::catalog_cell::kind::text:
        return cell.text;
    }
    return {};
}

// Appends one bare JSON value to out; commas and brackets are up to the caller. The types matter
// to the page script, which shows null as an empty cell and formats numbers by their column's
// kind, but prints strings as they are.
void append_cell_json(std::string& out, const trcx::catalog_cell& cell)
{
    switch (cell.type) {
    case trcx::catalog_cell::kind::none:
        out += "null";
        return;
    case trcx::catalog_cell::kind::integer:
        out += std::to_string(cell.integer);
        return;
    // The subtraction gives 0 for every finite value and NaN for an infinity or a NaN. NaN != 0 is
    // true, so both take the text branch. This rests on IEEE arithmetic: compiler options that
    // assume finite maths could remove the test.
    case trcx::catalog_cell::kind::real:
        // JSON has no infinity: a text, as the page shows it.
        if (cell.real - cell.real != 0)
            append_json_string(out, shortest(cell.real));
        else
            append_json_number(out, cell.real);
        return;
    case trcx::catalog_cell::kind::text:
        append_json_string(out, cell.text);
        return;
    }
}

// Returns the leading "YYYY-MM", or an empty string when the date does not start with four digits,
// a hyphen and two digits. What follows is ignored, so "2021-03-15" and "2021-03" both give
// "2021-03".
std::string year_month(const std::string& date)
{
    // The length test comes first, which keeps date[4] here and the indexes up to 6 below in
    // range.
    if (date.size() < 7 || date[4] != '-') return {};
    // Index 4 is left out because it holds the hyphen already tested.
    for (const std::size_t i : {0, 1, 2, 3, 5, 6})
        if (date[i] < '0' || date[i] > '9') return {};
    return date.substr(0, 7);
}

// Draws a row for each year from the first to the last key, gaps included: keys "2019-11" and
// "2021-02" give rows for 2019, 2020 and 2021, the middle one blank. Each key must begin with a
// four-digit year, since std::stoi throws on text without a number; leave year_month's empty
// result out of the map.
std::string calendar_table(const std::map<std::string, std::size_t>& per_month)
{
    if (per_month.empty()) return {};
    // The largest monthly count, which sets the darkest shade. It is the divisor below, so at
    // least one count has to be above zero.
    std::size_t most = 0;
    for (const auto& [month, count] : per_month)
        most = std::max(most, count);
    // The map is ordered by string, and with zero-padded keys of one width that is also date
    // order, so its two ends hold the earliest and latest year.
    const int first = std::stoi(per_month.begin()->first.substr(0, 4));
    const int last = std::stoi(per_month.rbegin()->first.substr(0, 4));
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string out = "<table class=\"calendar\"><thead><tr><th>year</th>";
    for (const char* m : months)
        out += std::string("<th>") + m + "</th>";
    out += "<th>all</th></tr></thead><tbody>\n";
    for (int year = first; year <= last; ++year) {
        char y[8];
        std::snprintf(y, sizeof y, "%04d", year);
        out += std::string("<tr><th>") + y + "</th>";
        std::size_t in_year = 0;
        for (int month = 1; month <= 12; ++month) {
            char key[16];
            // Has to match the map's keys character for character, padding included: March 2021 is
            // found as "2021-03", not as "2021-3".
            std::snprintf(key, sizeof key, "%04d-%02d", year, month);
            const auto found = per_month.find(key);
            // A month without an entry stays blank and unshaded, and adds nothing to the year's
            // total.
            if (found == per_month.end()) {
                out += "<td></td>";
                continue;
            }
            in_year += found->second;
            // From a pale to a deep blue as the month holds more of the archive's measurements.
            const int lightness = 92 - static_cast<int>(52.0 * static_cast<double>(found->second) /
                                                        static_cast<double>(most));
            // Lightness runs from 92 for a tiny share down to 40 for the busiest month, and digits
            // turn white below 62 to stay readable. With most at 100, a count of 60 takes off 31
            // and gives 61 with white digits, while 59 takes off 30 and keeps dark ones at 62.
            out += "<td style=\"background:hsl(215,70%," + std::to_string(lightness) + "%)" +
                   (lightness < 62 ? ";color:#fff" : "") + "\" title=\"" + key + ": " +
                   std::to_string(found->second) + "\">" + std::to_string(found->second) + "</td>";
        }
        // A year with no measurements gets a blank total, in line with its blank months.
        out += "<td class=\"num\">" + (in_year ? std::to_string(in_year) : std::string()) +
               "</td></tr>\n";
    }
    return out + "</tbody></table>\n";
}

// Rows are fixed at 26px, borders included, and never wrap, because the script computes scroll
// positions from one common row height and starts from 26. Spacer rows drop padding and border so
// that they can shrink to nothing. In print the script draws all matching rows, so the scroll box
// opens up, the heading stops being sticky and rows may wrap. The !important lets the automatic
// column width win over one set inline.
const char* const report_style = R"css(
:root { color-scheme: light; }
body { font: 14px/1.45 system-ui, "Segoe UI", "DejaVu Sans", sans-serif; margin: 1.5em 2em;
       color: #111; background: #fff; }
h1 { font-size: 1.6em; margin: 0 0 .3em; }
h2 { font-size: 1.25em; margin: 1.4em 0 .4em; border-bottom: 1px solid #ccd; }
a { color: #1747a6; }
table { border-collapse: collapse; }
th { text-align: left; font-weight: 600; }
td.num, th.num { text-align: right; font-variant-numeric: tabular-nums; }
.counts td, .counts th, .figures td, .figures th, .spurs td, .spurs th, .named td, .named th {
    padding: .15em .8em .15em 0; border-bottom: 1px solid #e4e4ea; vertical-align: top; }
.bad { color: #a40000; }
.refused { color: #777; font-style: italic; }
.note { color: #7a4d00; }
.calendar th, .calendar td { padding: .1em .35em; text-align: center; min-width: 2.4em;
    border: 1px solid #e4e4ea; font-variant-numeric: tabular-nums; }
.options code { background: #f2f2f6; padding: 0 .3em; }
#files-controls { margin: .4em 0; display: flex; gap: 1em; align-items: center; }
#files-search { font: inherit; padding: .25em .5em; width: 24em; }
#files-scroll { height: 70vh; overflow: auto; border: 1px solid #ccd; }
#files { table-layout: fixed; width: max-content; }
#files th, #files td { height: 26px; box-sizing: border-box; padding: 0 .5em; white-space: nowrap;
    overflow: hidden; text-overflow: ellipsis; border-bottom: 1px solid #eee; }
#files thead th { position: sticky; top: 0; background: #eef1f8; z-index: 1;
    border-bottom: 1px solid #ccd; }
#files thead th button { font: inherit; font-weight: 600; border: 0; background: none;
    padding: 0; cursor: pointer; width: 100%; text-align: inherit; }
#files thead th[aria-sort=ascending] button::after { content: " \25B2"; }
#files thead th[aria-sort=descending] button::after { content: " \25BC"; }
#files tr.spacer td { padding: 0; border: 0; height: auto; }
#files tbody tr:hover td { background: #f6f8fc; }
svg { max-width: 100%; height: auto; }
.curve { max-width: 1000px; }
@page { size: A4 landscape; margin: 12mm; }
@media print {
    body { margin: 0; font-size: 9pt; }
    .no-print, #files-controls { display: none; }
    #files-scroll { height: auto; overflow: visible; border: 0; }
    #files thead th { position: static; }
    #files { table-layout: auto; width: 100%; font-size: 7pt; }
    #files col { width: auto !important; }
    #files th, #files td { height: auto; white-space: normal; overflow: visible;
        overflow-wrap: anywhere; padding: 0 .25em; }
    #files th, #files td.num, #files td:first-child { white-space: nowrap;
        overflow-wrap: normal; }
    .table-section, .populations { break-before: page; }
    a { color: inherit; text-decoration: none; }
    tr, .curve { break-inside: avoid; }
}
)css";

// Must run after its elements exist, as it looks them up at once. Entry 0 of a row names the
// linked page; column k is at k + 1. sortBy reorders all rows, narrow filters them by the first
// two columns, and render draws those in view plus 20 either side, between spacers: at 26px,
// scrollTop 2600 starts at row 80 under 2080px of spacer. A measured height that differs replaces
// rowHeight and draws again. Nulls and refused cells sort last in both directions, and ties keep
// the original order.
const char* const report_script = R"js(
(function () {
  "use strict";
  var data = JSON.parse(document.getElementById("report-rows").textContent);
  var columns = data.columns, rows = data.rows;
  var scroller = document.getElementById("files-scroll");
  var head = document.getElementById("files-head");
  var body = document.getElementById("files-body");
  var search = document.getElementById("files-search");
  var counter = document.getElementById("files-count");
  var rowHeight = 26, printing = false, pending = false;
  var sortColumn = -1, descending = false;

  function escape(text) {
    return String(text).replace(/[&<>"']/g, function (c) {
      return {"&": "&amp;", "<": "&lt;", ">": "&gt;", '"': "&quot;", "'": "&#39;"}[c];
    });
  }
  function significant(x, digits) { return String(Number(x.toPrecision(digits || 3))); }
  function frequency(v, digits) {
    var units = [[1e9, "GHz"], [1e6, "MHz"], [1e3, "kHz"]];
    for (var i = 0; i < units.length; ++i)
      if (Math.abs(v) >= units[i][0])
        return significant(v / units[i][0], digits) + " " + units[i][1];
    return significant(v, digits) + " Hz";
  }
  function seconds(v) {
    var units = [[1, "s"], [1e-3, "ms"], [1e-6, "\u00b5s"], [1e-9, "ns"], [1e-12, "ps"]];
    for (var i = 0; i < units.length; ++i)
      if (Math.abs(v) >= units[i][0]) return significant(v / units[i][0]) + " " + units[i][1];
    return significant(v / 1e-15) + " fs";
  }
  // A carrier in every digit it has (10.02 MHz is not 10 MHz); offsets in three.
  function shown(kind, v, name) {
    if (typeof v !== "number") return String(v);
    if (kind === "hz") return frequency(v, name === "carrier_hz" ? 12 : 3);
    if (kind === "s") return seconds(v);
    if (kind === "db") return v.toFixed(1);
    return String(v);
  }
  function cell(r, k) {
    var c = columns[k], v = r[k + 1];
    if (v === null) return "<td></td>";
    if (typeof v === "object")
      return '<td class="num refused" title="' + escape(v.refused) + '">refused</td>';
    var text = escape(shown(c.kind, v, c.name));
    if (c.kind === "path")
      return '<td title="' + text + '"><a href="files/' + r[0] + '.html">' + text + "</a></td>";
    if (c.kind === "text" || typeof v !== "number") {
      var bad = (c.name === "status" && v !== "ok") ||
                (c.name === "mask" && v.indexOf("fails") === 0);
      return "<td" + (bad ? ' class="bad"' : "") + ' title="' + text + '">' + text + "</td>";
    }
    return '<td class="num" title="' + escape(String(v)) + '">' + text + "</td>";
  }

  // Searched as read: a run of spaces shows as one.
  function words(text) { return text.toLowerCase().replace(/\s+/g, " "); }
  var order = rows.map(function (r, i) { return i; });
  var shownRows = order;
  var haystack = rows.map(function (r) {
    return words(String(r[1]) + "\n" + String(r[2] === null ? "" : r[2]));
  });

  function render() {
    pending = false;
    var first = 0, last = shownRows.length;
    if (!printing) {
      var top = scroller.scrollTop, height = scroller.clientHeight || 800;
      first = Math.max(0, Math.floor(top / rowHeight) - 20);
      last = Math.min(shownRows.length, Math.ceil((top + height) / rowHeight) + 20);
    }
    var span = columns.length;
    var html = ['<tr class="spacer"><td colspan="' + span + '" style="height:' +
                first * rowHeight + 'px"></td></tr>'];
    for (var i = first; i < last; ++i) {
      var r = rows[shownRows[i]], line = "<tr>";
      for (var k = 0; k < span; ++k) line += cell(r, k);
      html.push(line + "</tr>");
    }
    html.push('<tr class="spacer"><td colspan="' + span + '" style="height:' +
              (shownRows.length - last) * rowHeight + 'px"></td></tr>');
    body.innerHTML = html.join("");
    var sample = body.rows.length > 2 ? body.rows[1].getBoundingClientRect().height : 0;
    if (!printing && sample > 0 && Math.abs(sample - rowHeight) > 0.5) {
      rowHeight = sample;
      render();
    }
  }
  function later() {
    if (!pending) {
      pending = true;
      window.requestAnimationFrame(render);
    }
  }
  function narrow() {
    var typed = words(search.value);
    shownRows = typed === "" ? order : order.filter(function (i) {
      return haystack[i].indexOf(typed) !== -1;
    });
    counter.textContent = shownRows.length === rows.length
        ? rows.length + (rows.length === 1 ? " file" : " files")
        : shownRows.length + " of " + rows.length + " files";
    scroller.scrollTop = 0;
    render();
  }
  function compare(k) {
    return function (a, b) {
      var x = rows[a][k + 1], y = rows[b][k + 1];
      if (x !== null && typeof x === "object") x = null; // refused: no figure to order by
      if (y !== null && typeof y === "object") y = null;
      if (x === null || y === null) {
        if (x === y) return a - b;
        return x === null ? 1 : -1;
      }
      var less = typeof x === typeof y ? x < y : typeof x === "number";
      var more = typeof x === typeof y ? x > y : typeof y === "number";
      var c = less ? -1 : more ? 1 : 0;
      return (descending ? -c : c) || a - b;
    };
  }
  function sortBy(k) {
    descending = sortColumn === k ? !descending : false;
    sortColumn = k;
    order = rows.map(function (r, i) { return i; });
    order.sort(compare(k));
    var headings = head.querySelectorAll("th");
    for (var i = 0; i < headings.length; ++i)
      headings[i].setAttribute("aria-sort", i === k ? (descending ? "descending" : "ascending")
                                                    : "none");
    narrow();
  }

  var line = "<tr>";
  for (var k = 0; k < columns.length; ++k)
    line += '<th aria-sort="none" title="' + escape(columns[k].name) + '"' +
            (columns[k].kind === "text" || columns[k].kind === "path" ? "" : ' class="num"') +
            '><button type="button" data-column="' + k + '">' + escape(columns[k].label) +
            "</button></th>";
  head.innerHTML = line + "</tr>";
  head.addEventListener("click", function (event) {
    var button = event.target.closest("button");
    if (button) sortBy(Number(button.getAttribute("data-column")));
  });
  search.addEventListener("input", narrow);
  scroller.addEventListener("scroll", later);
  window.addEventListener("resize", later);
  function print(on) {
    printing = on;
    render();
  }
  window.addEventListener("beforeprint", function () { print(true); });
  window.addEventListener("afterprint", function () { print(false); });
  if (window.matchMedia) {
    var media = window.matchMedia("print");
    if (media.addEventListener)
      media.addEventListener("change", function (m) { print(m.matches); });
  }
  narrow();
  // When the table first shows, on the page's own timeline, for whoever times the page.
  if (window.performance && performance.mark) performance.mark("files-table-shown");
})();
)js";

} // namespace resdump

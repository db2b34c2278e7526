/*
 * Turns one loaded result file and the survey of its segments into a summary, either text with an
 * aligned table or JSON. The summary is made before it is known whether an earlier file holds the
 * same bytes, so a second step edits the finished string. The text form finds its place by
 * searching for the verdict line, the JSON form by the offset handed back when it was written, so
 * layout and edit have to change together. Both forms need a file that loaded, since they read
 * through its record pointer at once.
 */
#include "file_summary.hpp"

#include "duplicates.hpp"
#include "record_export.hpp"
#include "record_text.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/fixed_format.hpp"
#include "trcx/oddities.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cctype>
#include <initializer_list>

namespace resdump {

namespace {

std::string range(int first, int last)
{
    return std::to_string(first) + ".." + std::to_string(last);
}

// A stored range as the file holds it; with a negative bound the file holds no trace rows for
// it, although the segments from 0 to the other bound are still printed, their words zero.
std::string stored_range(int first, int last)
{
    // One negative bound is enough for the remark: -1 and 5 give "-1..5 (no rows stored)", while 0
    // and 5 give plain "0..5".
    return range(first, last) + (first < 0 || last < 0 ? " (no rows stored)" : "");
}

std::string amplitude(double a)
{
    char text[trcx::fixed_field_capacity];
    // What format_fixed returns bounds the string taken from the buffer, so no terminator is
    // looked for.
    return {text, trcx::format_fixed(text, a, 1, 2)};
}

// A frequency for the table: "Hz" padded to the width of "kHz", so that the digits of a column
// end in one place.
std::string frequency_cell(double hz)
{
    std::string text = readable_frequency(hz);
    // The third character from the end tells the units apart: in "50 Hz" it is the space, so a
    // blank is added; in "1.5 kHz" it is the k. The length is tested first to keep the index in
    // range, and the cast keeps isalpha defined for bytes above 127.
    if (text.size() < 4 || std::isalpha(static_cast<unsigned char>(text[text.size() - 3])) == 0)
        text += ' ';
    return text;
}

// The segment table: a column as wide as its widest cell, two spaces between columns, the
// segment and its bins read from the left, numbers from the right. A segment with nothing to
// tabulate has its name and a note across the other columns.
class segment_table {
  public:
    static constexpr std::size_t columns = 9;
    using line_cells = std::array<std::string, columns>;

    // The empty note marks an ordinary row; text() tells the two sorts apart by it alone.
    void add(line_cells row) { rows_.push_back({std::move(row), {}}); }
    void add_note(std::string name, std::string note)
    {
        // Only the first cell is filled; the others stay empty and widen no column. The note must
        // not be empty, or text() would print the row as blank cells.
        rows_.push_back({{std::move(name)}, std::move(note)});
    }

    std::string text() const
    {
        static const line_cells heading = {"segment", "bins",  "from",    "to",     "step",
                                           "points",  "spurs", "min dBc", "max dBc"};
        // The whole table is measured before its first line is made, which is why rows are kept
        // until then. "segment" starts the first column at 7, and a longer name widens it. Notes
        // are not measured, so a long one stretches nothing.
        std::array<std::size_t, columns> width{};
        for (std::size_t c = 0; c < columns; ++c)
            width[c] = heading[c].size();
        for (const row& r : rows_)
            for (std::size_t c = 0; c < columns; ++c)
                width[c] = std::max(width[c], r.cells[c].size());
        std::string out = line(heading, width);
        for (const row& r : rows_)
            out += r.note.empty() ? line(r.cells, width)
                                  : "  " + left(r.cells[0], width[0]) + "  " + r.note + "\n";
        return out;
    }

  private:
    struct row {
        line_cells cells;
        std::string note;
    };

    static std::string left(const std::string& s, std::size_t width)
    {
        // Needs width to be at least s.size(), since the difference is unsigned; text() sees to it
        // by measuring the cells first.
        return s + std::string(width - s.size(), ' ');
    }
    static std::string line(const line_cells& row, const std::array<std::size_t, columns>& width)
    {
        std::string out = "  " + left(row[0], width[0]) + "  " + left(row[1], width[1]);
        for (std::size_t c = 2; c < columns; ++c)
            out += "  " + std::string(width[c] - row[c].size(), ' ') + row[c];
        return out + "\n";
    }

    std::vector<row> rows_;
};

} // namespace

std::string info_text(std::string_view name, const trcx::result_file& f,
                      const std::vector<trcx::segment_summary>& segments,
                      trcx::text_encoding encoding)
{
    const trcx::MEASUREMENT& m = *f.record;
    const trcx::segment_ranges& r = f.report.ranges;
    const std::vector<trcx::oddity> notes = trcx::find_oddities(f);
    // The notes that concern a value, after it.
    const auto flagged = [&](std::initializer_list<trcx::oddity_kind> kinds) {
        // Matches are appended in the order find_oddities gave them. The line end comes from here,
        // even with no match, so a line that ends in flagged() must not add its own.
        std::string flags;
        for (const trcx::oddity& note : notes)
            if (std::find(kinds.begin(), kinds.end(), note.kind) != kinds.end())
                flags += "  ! " + note.note;
        return flags + "\n";
    };
    using kind = trcx::oddity_kind;
    std::string out = std::string(name) + "\n";
    out += "  title:    " + display_title(m, encoding) + flagged({kind::title_unended});
    out += "  carrier:  " + readable_frequency(m.Carrier) + flagged({kind::carrier});
    out += "  start:    " + date_time(m.Starttime) + flagged({kind::start_date, kind::start_time});
    out += "  stop:     " + date_time(m.Stoptime) + flagged({kind::stop_date, kind::stop_time});
    out += "  ranges:   FFT " + stored_range(r.ff1, r.ff2) + ", HF " + stored_range(r.rf1, r.rf2) +
           ", Rfa_bins_used " + std::to_string(m.Rfa_bins_used) + "\n";
    segment_table table;
    for (const trcx::segment_summary& s : segments) {
        std::string segment = std::string(trcx::kind_name(s.kind)) + " " + std::to_string(s.index);
        // In this switch, continue goes on to the next segment, whereas break leaves only the
        // switch and reaches the full row below it. The figures are tabulated for printed segments
        // alone.
        switch (s.state) {
        case trcx::segment_state::unused:
            table.add_note(segment, "unused");
            continue;
        case trcx::segment_state::empty:
            table.add_note(segment, "empty (first bin above the last)");
            continue;
        case trcx::segment_state::refused:
            table.add_note(segment, "refused: " + trcx::describe(s.reason, s.kind));
            continue;
        case trcx::segment_state::printed:
            break;
        }
        table.add({segment, range(s.printed.first_bin, s.printed.last_bin),
                   frequency_cell(s.first_frequency), frequency_cell(s.last_frequency),
                   frequency_cell(s.printed.resol), std::to_string(s.points),
                   std::to_string(s.spurs), amplitude(s.min_amplitude),
                   amplitude(s.max_amplitude)});
    }
    out += table.text();
    // These kinds belong to no single value above, so they get lines of their own. A kind named
    // neither here nor in a flagged() call would appear in the JSON notes only.
    for (const trcx::oddity& note : notes)
        if (note.kind == kind::caltones_in_part || note.kind == kind::trailing_bytes ||
            note.kind == kind::curve_gap)
            out += "  note:     " + note.note + "\n";
    // mark_copy_in_text searches for the start of this line, so both branches must begin with the
    // same words.
    if (f.plan.refused)
        out += "  trcxlate: refuses the file: " + trcx::describe(f.plan.refusal) + "\n";
    else
        out += "  trcxlate: accepts the file (" +
               std::to_string(trcx::translation_lines(m, f.plan)) + " lines)\n";
    return out;
}

std::size_t write_info_json(json_writer& out, std::string_view name, const trcx::result_file& f,
                            const std::vector<trcx::segment_summary>& segments,
                            const std::string& sha256, trcx::text_encoding encoding)
{
    const trcx::MEASUREMENT& m = *f.record;
    out.begin_object()
        .file_member(name)
        .member("title", display_title(m, encoding))
        .member("carrier", m.Carrier)
        .member("start", date_time(m.Starttime))
        .member("stop", date_time(m.Stoptime));
    // Only a build that takes digests says what they are, or that there are none.
    std::size_t copy_at = 0;
    if (trcx::has_sha256) {
        out.key("sha256");
        sha256.empty() ? out.raw("null") : out.value(sha256);
        // Taken after the key and before its value, the offset points at the n of null. Everything
        // later is appended behind it, which keeps it valid.
        copy_at = out.key("duplicate_of").size();
        out.raw("null");
    }
    out.key("ranges");
    write_ranges_json(out, f.report.ranges);
    out.member("rfa_bins_used", m.Rfa_bins_used).key("segments").begin_array();
    for (const trcx::segment_summary& s : segments) {
        begin_segment_json(out, s);
        // A segment in another state has only what begin_segment_json wrote; the object is closed
        // either way.
        if (s.state == trcx::segment_state::printed)
            out.member("first_bin", s.printed.first_bin)
                .member("last_bin", s.printed.last_bin)
                .member("from_hz", s.first_frequency)
                .member("to_hz", s.last_frequency)
                .member("step_hz", s.printed.resol)
                .member("points", s.points)
                .member("spurs", s.spurs)
                .member("min_amplitude", s.min_amplitude)
                .member("max_amplitude", s.max_amplitude);
        out.end_object();
    }
    out.end_array().key("trcxlate");
    write_verdict_json(out, f);
    out.key("notes").begin_array();
    for (const trcx::oddity& note : trcx::find_oddities(f))
        out.value(note.note);
    out.end_array().end_object();
    // Still 0 in a build without digests, where the object has no "duplicate_of" to fill in.
    return copy_at;
}

void mark_copy_in_text(std::string& text, const std::string& first_shown)
{
    // After the notes: the verdict's line ends the summary.
    const std::size_t verdict = text.rfind("\n  trcxlate: ");
    assert(verdict != std::string::npos);
    // The match begins at the newline ending the line before, so one further is the start of the
    // verdict's line and the note goes in as a whole line. Searching from the end passes over like
    // words earlier in the summary.
    text.insert(verdict + 1, "  note:     " + duplicate_note(first_shown) + "\n");
}

void mark_copy_in_json(std::string& json, std::size_t at, const std::string& first)
{
    // Holds once per summary: after the replacement the name stands here.
    assert(json.compare(at, 4, "null") == 0);
    std::string name;
    append_json_string(name, first);
    // The name may be longer than the four characters it replaces, so any offset kept for a later
    // place in the text would no longer fit.
    json.replace(at, 4, name);
}

} // namespace resdump

/*
 * Writes a loaded result file as CSV rows or as JSON. CSV rows, and the words and points of
 * compact JSON, take one stretch of room sized for their longest text, fill it through a bare
 * pointer and hand back where they stopped; the size sums and the writing code must therefore
 * change together. JSON that is not compact goes value by value through json_writer.
 * write_record_json adds its members to an object the caller has begun and has to end.
 */
#include "record_export.hpp"

#include "record_text.hpp"
#include "text_buffers.hpp"
#include "trcx/amplitude.hpp"
#include "trcx/code_page.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cstring>

namespace resdump {

// The file column has to agree with append_csv_rows, which writes one only when its name is not
// empty.
std::string csv_header(bool with_file)
{
    return std::string(with_file ? "file," : "") + "kind,segment,bin,frequency_hz,amplitude,spur\n";
}

// Quotes a field only when it holds a comma, a quote or a line break, and doubles the quotes
// inside: a"b becomes "a""b".
std::string csv_field(std::string_view text)
{
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

// `begin` takes room for a whole segment and `point` fills it row by row, with `at` carrying the
// position between them. Each `begin` closes the room of the segment before it, and the last is
// closed after the loop. While `at` is null no segment has begun, so a file with nothing printed
// leaves `out` as it was.
void append_csv_rows(std::string& out, const trcx::result_file& file, std::string_view name)
{
    const std::string file_column = name.empty() ? "" : csv_field(name) + ",";
    std::string prefix;
    char* at = nullptr;
    const auto begin = [&](const trcx::printed_segment& s) {
        if (at != nullptr) end_room(out, at);
        prefix = file_column + trcx::kind_name(s.kind) + "," + std::to_string(s.index) + ",";
        // A row's fields after the prefix at their longest: the bin, the shortest double, the
        // amplitude's 7 characters, the spur flag and the commas and line end between them.
        const std::size_t row_room = prefix.size() + 11 + 1 + 24 + 1 + 7 + 3;
        // Bins 0 to 99 with a prefix of 10 characters take 100 rows of 10 + 47, so 5700
        // characters.
        at = room(out, static_cast<std::size_t>(s.last_bin - s.first_bin + 1) * row_room);
    };
    const auto point = [&](const trcx::printed_segment&, int bin, const trcx::trace_point& p,
                           std::int16_t word) {
        at = std::copy(prefix.begin(), prefix.end(), at);
        // The error code is not looked at, since 11 characters hold any 32-bit int, as in
        // -2147483648.
        at = std::to_chars(at, at + 11, bin).ptr;
        *at++ = ',';
        // Without a format, to_chars writes the shortest text that reads back as the same double,
        // 24 characters at most, as in -2.2250738585072014e-308.
        at = std::to_chars(at, at + 24, p.freq).ptr;
        *at++ = ',';
        at = trcx::shortest_amplitude(at, word);
        at = std::copy_n(p.spur ? ",1\n" : ",0\n", 3, at);
    };
    trcx::for_each_printed_point(*file.record, file.plan, begin, point);
    if (at != nullptr) end_room(out, at);
}

// Leaves the object open, so that the caller can add members, as write_segment does, and must end
// it. A reason is written only for a refused segment.
void begin_segment_json(json_writer& out, const trcx::segment_summary& s)
{
    out.begin_object()
        .member("kind", trcx::kind_name(s.kind))
        .member("segment", s.index)
        .member("state", trcx::segment_state_name(s.state));
    if (s.state == trcx::segment_state::refused)
        out.member("reason", trcx::describe(s.reason, s.kind));
}

void write_verdict_json(json_writer& out, const trcx::result_file& file)
{
    out.begin_object();
    // The lines are counted only for a plan that is not refused; a refused one gives its refusal
    // instead.
    if (file.plan.refused)
        out.member("accepts", false).member("refusal", trcx::describe(file.plan.refusal));
    else
        out.member("accepts", true)
            .member("lines",
                    static_cast<long long>(trcx::translation_lines(*file.record, file.plan)));
    out.end_object();
}

void write_ranges_json(json_writer& out, const trcx::segment_ranges& ranges)
{
    out.begin_object()
        .member("ff1", ranges.ff1)
        .member("ff2", ranges.ff2)
        .member("rf1", ranges.rf1)
        .member("rf2", ranges.rf2)
        .end_object();
}

namespace {

void write_timedate(json_writer& out, const trcx::TIMEDATE& t)
{
    out.begin_object()
        .member("yr", t.yr)
        .member("mo", t.mo)
        .member("day", t.day)
        .member("hr", t.hr)
        .member("min", t.min)
        .member("sec", t.sec)
        .end_object();
}

// Reads `count` values from `v`, which must hold that many, as a pointer carries no length.
void write_numbers(json_writer& out, const double* v, std::size_t count)
{
    out.begin_array();
    for (std::size_t i = 0; i < count; ++i)
        out.value(v[i]);
    out.end_array();
}

void write_device(json_writer& out, const char* name, const trcx::DEVICE& d)
{
    // The control character is one byte, NUL included, not a string ending at NUL.
    out.key(name)
        .begin_object()
        .member("dev", latin1_text(d.dev, sizeof d.dev))
        .member("ctrl", trcx::decode_text({&d.ctrl, 1}, trcx::text_encoding::latin1))
        .end_object();
}

// Three words take room for 2 + 3 * 7 = 23 characters; -32768 three times fills 22 of them, as no
// comma follows the last.
void write_words(json_writer& out, const std::int16_t* row, int count)
{
    if (!out.compact()) {
        out.begin_array();
        for (int bin = 0; bin < count; ++bin)
            out.value(row[bin]);
        out.end_array();
        return;
    }
    // "-32768" and its comma a word.
    char* at = out.begin_raw(2 + static_cast<std::size_t>(count) * 7);
    *at++ = '[';
    for (int bin = 0; bin < count; ++bin) {
        if (bin > 0) *at++ = ',';
        at = std::to_chars(at, at + 6, row[bin]).ptr;
    }
    *at++ = ']';
    out.end_raw(at);
}

void write_trace_rows(json_writer& out, const trcx::MEASUREMENT& record, trcx::segment_kind kind,
                      const trcx::segment_ranges& ranges)
{
    out.begin_array();
    const int first = trcx::range_first(ranges, kind), last = trcx::range_last(ranges, kind);
    // Both ends are included: 2 to 4 writes three rows. A negative first or last means no row at
    // all, and the array stays empty.
    for (int seg = first; first >= 0 && last >= 0 && seg <= last; ++seg) {
        out.begin_object().member("segment", seg).key("words");
        write_words(out, trcx::trace_row(record, kind, seg), trcx::bin_count(kind));
        out.end_object();
    }
    out.end_array();
}

// N counts the literal's closing NUL, which is not copied. Returns the place after the text, where
// the next piece goes.
template <std::size_t N> char* put(char* at, const char (&text)[N])
{
    return std::copy_n(text, N - 1, at);
}

// A point's compact object at its longest: the bin, the frequency, the amplitude's 7
// characters and ".0", and false.
constexpr std::size_t point_room = sizeof "{\"bin\":" + 11 +
                                   sizeof ",\"frequency_hz\":" + json_number_room +
                                   sizeof ",\"amplitude\":" + 7 + 2 + sizeof ",\"spur\":false}";

// Points are most of a record's JSON: compact, a segment's are written in one piece, the same
// text the member by member form writes without its line breaks.
char* put_point(char* at, int bin, const trcx::trace_point& p, std::int16_t word)
{
    at = put(at, "{\"bin\":");
    at = std::to_chars(at, at + 11, bin).ptr;
    at = put(at, ",\"frequency_hz\":");
    at = put_json_number(at, p.freq);
    at = put(at, ",\"amplitude\":");
    char* const amplitude = at;
    at = trcx::shortest_amplitude(at, word);
    // An amplitude without a decimal point gets one: -90 becomes -90.0. The search starts at
    // `amplitude`, so that the point in the frequency before it is not taken for its own.
    if (std::find(amplitude, at, '.') == at) at = put(at, ".0");
    return p.spur ? put(at, ",\"spur\":true}") : put(at, ",\"spur\":false}");
}

void write_points(json_writer& out, const trcx::MEASUREMENT& record, const trcx::printed_segment& s)
{
    const trcx::segment_points points(record, s);
    // The row is indexed by the bin's own number, not by its distance from first_bin.
    const std::int16_t* words = trcx::trace_row(record, s.kind, s.index);
    if (!out.compact()) {
        out.begin_array();
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trcx::trace_point p = points.at(bin);
            char amplitude[8];
            out.begin_object()
                .member("bin", bin)
                .member("frequency_hz", p.freq)
                .key("amplitude")
                .number({amplitude, trcx::shortest_amplitude(amplitude, words[bin])})
                .member("spur", p.spur)
                .end_object();
        }
        out.end_array();
        return;
    }
    // A last bin before the first counts as no points. Without this test, bins 5 to 3 would give
    // -1, which turns into a huge size; with it the result is "[]".
    const std::size_t count =
        s.last_bin < s.first_bin ? 0 : static_cast<std::size_t>(s.last_bin - s.first_bin + 1);
    // The brackets take the 2, and each point its longest text and a comma.
    char* at = out.begin_raw(2 + count * (point_room + 1));
    *at++ = '[';
    for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
        if (bin > s.first_bin) *at++ = ',';
        at = put_point(at, bin, points.at(bin), words[bin]);
    }
    *at++ = ']';
    out.end_raw(at);
}

void write_segment(json_writer& out, const trcx::MEASUREMENT& record,
                   const trcx::segment_summary& s)
{
    begin_segment_json(out, s);
    // Only a printed segment has bins, a frequency scale and points; in another state the object
    // ends after what begin_segment_json wrote.
    if (s.state == trcx::segment_state::printed) {
        out.member("first_bin", s.printed.first_bin)
            .member("last_bin", s.printed.last_bin)
            .member("start_hz", s.printed.startf)
            .member("step_hz", s.printed.resol)
            .key("points");
        write_points(out, record, s.printed);
    }
    out.end_object();
}

} // namespace

void write_record_json(json_writer& out, const trcx::result_file& file,
                       const std::vector<trcx::segment_summary>& segments,
                       trcx::text_encoding encoding)
{
    // The record is dereferenced without a test, so the file must have been loaded.
    const trcx::MEASUREMENT& record = *file.record;
    // The title is written twice: its bytes as Latin-1 whatever `encoding` is, then as
    // display_title reads it in that encoding.
    out.member("title", latin1_text(record.Gtitle, sizeof record.Gtitle))
        .member("title_text", display_title(record, encoding));
    out.key("starttime");
    write_timedate(out, record.Starttime);
    out.key("stoptime");
    write_timedate(out, record.Stoptime);
    out.member("carrier", record.Carrier);
    out.key("ranges");
    write_ranges_json(out, file.report.ranges);
    out.key("fft_tags").begin_array();
    // write_numbers sees only a pointer, so the 4 here, and the 5 and 50 below, are what bound the
    // reading of these arrays.
    for (const auto& row : record.Fft_tags)
        write_numbers(out, row, 4);
    out.end_array().key("hf_tags").begin_array();
    for (const auto& row : record.Hf_tags)
        write_numbers(out, row, 5);
    out.end_array().member("rfa_bins_used", record.Rfa_bins_used).key("mstate");
    write_numbers(out, record.Mstate, 50);
    out.key("devices").begin_object();
    write_device(out, "MUut", record.MUut);
    write_device(out, "MRef", record.MRef);
    write_device(out, "MExt", record.MExt);
    write_device(out, "MCnv", record.MCnv);
    out.end_object();
    // With no calibration tones read the key is left out, rather than given an empty array.
    if (file.report.caltones_read > 0) {
        out.key("caltones");
        // The table is read as one flat run from its first element, row after row, as far as the
        // count read.
        write_numbers(out, &record.Caltones[0][0],
                      static_cast<std::size_t>(file.report.caltones_read));
    }
    out.key("fft_plot");
    // These rows hold all the words of each segment in range, while "segments" below holds points
    // only for the bins printed.
    write_trace_rows(out, record, trcx::segment_kind::fft, file.report.ranges);
    out.key("hf_plot");
    write_trace_rows(out, record, trcx::segment_kind::hf, file.report.ranges);
    out.key("trcxlate");
    write_verdict_json(out, file);
    out.key("segments").begin_array();
    for (const trcx::segment_summary& s : segments)
        write_segment(out, record, s);
    out.end_array();
}

} // namespace resdump

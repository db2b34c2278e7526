#include "record_export.hpp"

#include "trcx/translation.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace resdump {

std::string shortest(double v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return {text, result.ptr};
}

std::string readable_frequency(double hz)
{
    constexpr int digits = 6;
    if (!std::isfinite(hz)) return shortest(hz) + " Hz";
    if (hz == 0) return "0 Hz";
    // Rounded once, to the digits shown, and the prefix chosen after rounding: 999999.7 Hz
    // reads "1 MHz", not "1000 kHz".
    char text[32];
    std::snprintf(text, sizeof text, "%.*e", digits - 1, std::fabs(hz));
    const char* e = std::strchr(text, 'e');
    const int exponent = std::atoi(e + 1);
    const std::string mantissa =
        std::string(1, text[0]) + std::string(text + 2, static_cast<std::size_t>(e - text - 2));
    const bool engineering = exponent >= -3 && exponent < 12;
    static constexpr const char* units[] = {" Hz", " kHz", " MHz", " GHz"};
    const int group = engineering && exponent > 0 ? exponent / 3 : 0;
    const int before_point = engineering ? 1 + exponent - 3 * group : 1;
    std::string number =
        before_point > 0 ? mantissa.substr(0, before_point) + "." + mantissa.substr(before_point)
                         : "0." + std::string(-before_point, '0') + mantissa;
    number.erase(number.find_last_not_of('0') + 1);
    if (number.back() == '.') number.pop_back();
    if (!engineering) number += e;
    return (hz < 0 ? "-" : "") + number + units[group];
}

json number(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    return v;
}

namespace {

void append_latin1(std::string& text, char byte)
{
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
        text.push_back(static_cast<char>(c));
    } else {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::string latin1_text(const char* bytes, std::size_t size)
{
    std::string text;
    for (std::size_t i = 0; i < size && bytes[i] != '\0'; ++i)
        append_latin1(text, bytes[i]);
    return text;
}

std::string display_title(const trcx::MEASUREMENT& record)
{
    std::string t = latin1_text(record.Gtitle, sizeof record.Gtitle);
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
}

std::string date_time(const trcx::TIMEDATE& t)
{
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.yr, t.mo, t.day, t.hr,
                  t.min, t.sec);
    return text;
}

std::string csv_header(bool with_file)
{
    return std::string(with_file ? "file," : "") + "kind,segment,bin,frequency_hz,amplitude,spur\n";
}

namespace {

// A field that holds a comma, a quote or a line end is quoted, its quotes doubled.
std::string csv_field(const std::string& text)
{
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    return quoted + "\"";
}

} // namespace

void write_csv_rows(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan,
                    std::ostream& out, const std::string& file)
{
    const std::string file_column = file.empty() ? "" : csv_field(file) + ",";
    for (int i = 0; i < plan.count; ++i) {
        const trcx::printed_segment& s = plan.segments[i];
        const std::string prefix =
            file_column + trcx::kind_name(s.kind) + "," + std::to_string(s.index) + ",";
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trcx::trace_point p = trcx::point_at(record, s, bin);
            out << prefix << bin << ',' << shortest(p.freq) << ',' << shortest(p.ampl) << ','
                << (p.spur ? 1 : 0) << '\n';
        }
    }
}

json segment_identity(const trcx::segment_summary& s)
{
    json j = {{"kind", trcx::kind_name(s.kind)},
              {"segment", s.index},
              {"state", trcx::segment_state_name(s.state)}};
    if (s.state == trcx::segment_state::refused) j["reason"] = trcx::describe(s.reason, s.kind);
    return j;
}

json verdict_json(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan)
{
    if (plan.refused) return {{"accepts", false}, {"refusal", trcx::describe(plan.refusal)}};
    return {{"accepts", true}, {"lines", trcx::translation_lines(record, plan)}};
}

namespace {

json timedate_json(const trcx::TIMEDATE& t)
{
    return {{"yr", t.yr}, {"mo", t.mo},   {"day", t.day},
            {"hr", t.hr}, {"min", t.min}, {"sec", t.sec}};
}

json numbers(const double* v, std::size_t count)
{
    json a = json::array();
    for (std::size_t i = 0; i < count; ++i)
        a.push_back(number(v[i]));
    return a;
}

json device_json(const trcx::DEVICE& d)
{
    // The control character is one byte, NUL included, not a string ending at NUL.
    std::string ctrl;
    append_latin1(ctrl, d.ctrl);
    return {{"dev", latin1_text(d.dev, sizeof d.dev)}, {"ctrl", ctrl}};
}

json trace_rows(const trcx::MEASUREMENT& record, trcx::segment_kind kind,
                const trcx::segment_ranges& ranges)
{
    json a = json::array();
    const int first = trcx::range_first(ranges, kind), last = trcx::range_last(ranges, kind);
    if (first < 0 || last < 0) return a;
    for (int seg = first; seg <= last; ++seg) {
        const std::int16_t* row = trcx::trace_row(record, kind, seg);
        a.push_back({{"segment", seg},
                     {"words", std::vector<std::int16_t>(row, row + trcx::bin_count(kind))}});
    }
    return a;
}

json segment_json(const trcx::MEASUREMENT& record, const trcx::segment_summary& s)
{
    json j = segment_identity(s);
    if (s.state != trcx::segment_state::printed) return j;
    j["first_bin"] = s.printed.first_bin;
    j["last_bin"] = s.printed.last_bin;
    j["start_hz"] = number(s.printed.startf);
    j["step_hz"] = number(s.printed.resol);
    json points = json::array();
    for (int bin = s.printed.first_bin; bin <= s.printed.last_bin; ++bin) {
        const trcx::trace_point p = trcx::point_at(record, s.printed, bin);
        points.push_back(
            {{"bin", bin}, {"frequency_hz", p.freq}, {"amplitude", p.ampl}, {"spur", p.spur}});
    }
    j["points"] = std::move(points);
    return j;
}

} // namespace

json ranges_json(const trcx::segment_ranges& ranges)
{
    return {{"ff1", ranges.ff1}, {"ff2", ranges.ff2}, {"rf1", ranges.rf1}, {"rf2", ranges.rf2}};
}

json record_json(const trcx::MEASUREMENT& record, const trcx::load_report& report,
                 const std::vector<trcx::segment_summary>& segments,
                 const trcx::translation_plan& plan)
{
    json j;
    j["title"] = latin1_text(record.Gtitle, sizeof record.Gtitle);
    j["starttime"] = timedate_json(record.Starttime);
    j["stoptime"] = timedate_json(record.Stoptime);
    j["carrier"] = number(record.Carrier);
    j["ranges"] = ranges_json(report.ranges);
    j["fft_tags"] = json::array();
    for (const auto& row : record.Fft_tags)
        j["fft_tags"].push_back(numbers(row, 4));
    j["hf_tags"] = json::array();
    for (const auto& row : record.Hf_tags)
        j["hf_tags"].push_back(numbers(row, 5));
    j["rfa_bins_used"] = record.Rfa_bins_used;
    j["mstate"] = numbers(record.Mstate, 50);
    j["devices"] = {{"MUut", device_json(record.MUut)},
                    {"MRef", device_json(record.MRef)},
                    {"MExt", device_json(record.MExt)},
                    {"MCnv", device_json(record.MCnv)}};
    if (report.caltones_read > 0)
        j["caltones"] =
            numbers(&record.Caltones[0][0], static_cast<std::size_t>(report.caltones_read));
    j["fft_plot"] = trace_rows(record, trcx::segment_kind::fft, report.ranges);
    j["hf_plot"] = trace_rows(record, trcx::segment_kind::hf, report.ranges);
    j["trcxlate"] = verdict_json(record, plan);
    j["segments"] = json::array();
    for (const auto& s : segments)
        j["segments"].push_back(segment_json(record, s));
    return j;
}

} // namespace resdump

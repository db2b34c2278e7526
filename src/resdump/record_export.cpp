#include "record_export.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace resdump {

std::string shortest(double v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return {text, result.ptr};
}

std::string readable(double v)
{
    const double magnitude = std::fabs(v);
    if (v != 0 && (magnitude < 1e-3 || magnitude >= 1e15)) return shortest(v);
    char text[64];
    return {text, std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr};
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

void write_csv(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan,
               std::ostream& out)
{
    out << "kind,segment,bin,frequency_hz,amplitude,spur\n";
    for (int i = 0; i < plan.count; ++i) {
        const trcx::printed_segment& s = plan.segments[i];
        const std::string prefix =
            std::string(trcx::kind_name(s.kind)) + "," + std::to_string(s.index) + ",";
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trcx::trace_point p = trcx::point_at(record, s, bin);
            out << prefix << bin << ',' << shortest(p.freq) << ',' << shortest(p.ampl) << ','
                << (p.spur ? 1 : 0) << '\n';
        }
    }
}

const char* state_name(trcx::segment_state state)
{
    switch (state) {
    case trcx::segment_state::printed:
        return "printed";
    case trcx::segment_state::unused:
        return "unused";
    case trcx::segment_state::empty:
        return "empty";
    case trcx::segment_state::refused:
        return "refused";
    }
    return "unknown";
}

json segment_identity(const trcx::segment_summary& s)
{
    json j = {
        {"kind", trcx::kind_name(s.kind)}, {"segment", s.index}, {"state", state_name(s.state)}};
    if (s.state == trcx::segment_state::refused) j["reason"] = trcx::describe(s.reason, s.kind);
    return j;
}

json verdict_json(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan)
{
    if (plan.refused) return {{"accepts", false}, {"refusal", trcx::describe(plan.refusal)}};
    return {{"accepts", true}, {"lines", translation_lines(record, plan)}};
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

json trace_rows(const std::int16_t* rows, int bins, int first, int last)
{
    json a = json::array();
    if (first < 0 || last < 0) return a;
    for (int seg = first; seg <= last; ++seg) {
        const std::int16_t* row = rows + static_cast<std::size_t>(seg) * bins;
        a.push_back({{"segment", seg}, {"words", std::vector<std::int16_t>(row, row + bins)}});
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

long translation_lines(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan)
{
    long lines = 6;
    for (int i = 0; i < trcx::gtitle_size && record.Gtitle[i] != '\0'; ++i)
        lines += record.Gtitle[i] == '\n';
    for (int i = 0; i < plan.count; ++i)
        lines += plan.segments[i].last_bin - plan.segments[i].first_bin + 1;
    return lines;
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
    j["ranges"] = {{"ff1", report.ranges.ff1},
                   {"ff2", report.ranges.ff2},
                   {"rf1", report.ranges.rf1},
                   {"rf2", report.ranges.rf2}};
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
    j["fft_plot"] =
        trace_rows(&record.Fft_plot[0][0], trcx::fft_bins, report.ranges.ff1, report.ranges.ff2);
    j["hf_plot"] =
        trace_rows(&record.Hf_plot[0][0], trcx::hf_bins, report.ranges.rf1, report.ranges.rf2);
    j["trcxlate"] = verdict_json(record, plan);
    j["segments"] = json::array();
    for (const auto& s : segments)
        j["segments"].push_back(segment_json(record, s));
    return j;
}

} // namespace resdump

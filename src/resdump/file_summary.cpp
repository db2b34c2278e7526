#include "file_summary.hpp"

#include "trcx/fixed_format.hpp"
#include "trcx/translation.hpp"

namespace resdump {

namespace {

std::string range(int first, int last)
{
    if (first < 0 || last < 0) return "none";
    return std::to_string(first) + ".." + std::to_string(last);
}

std::string amplitude(double a)
{
    char text[trcx::fixed_field_capacity];
    return {text, trcx::format_fixed(text, a, 7, 2)};
}

std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

} // namespace

std::string info_text(const loaded_file& f)
{
    const trcx::MEASUREMENT& m = *f.record;
    const trcx::segment_ranges& r = f.report.ranges;
    std::string out = f.path + "\n";
    out += "  title:    " + display_title(m) + "\n";
    out += "  carrier:  " + readable(m.Carrier) + " Hz\n";
    out += "  start:    " + date_time(m.Starttime) + "\n";
    out += "  stop:     " + date_time(m.Stoptime) + "\n";
    out += "  ranges:   FFT " + range(r.ff1, r.ff2) + ", HF " + range(r.rf1, r.rf2) +
           ", Rfa_bins_used " + std::to_string(m.Rfa_bins_used) + "\n";
    out += "  segment  bins            from Hz          to Hz        step Hz  points  spurs"
           "   min dB   max dB\n";
    for (const trcx::segment_summary& s : f.segments) {
        std::string name = std::string(trcx::kind_name(s.kind)) + " " + std::to_string(s.index);
        name.resize(9, ' ');
        out += "  " + name;
        switch (s.state) {
        case trcx::segment_state::unused:
            out += "unused\n";
            continue;
        case trcx::segment_state::empty:
            out += "empty (first bin above the last)\n";
            continue;
        case trcx::segment_state::refused:
            out += "refused: " + trcx::describe(s.reason, s.kind) + "\n";
            continue;
        case trcx::segment_state::printed:
            break;
        }
        std::string bins = range(s.printed.first_bin, s.printed.last_bin);
        bins.resize(10, ' ');
        out += bins + padded(readable(s.first_frequency), 15) +
               padded(readable(s.last_frequency), 15) + padded(readable(s.printed.resol), 15) +
               padded(std::to_string(s.points), 8) + padded(std::to_string(s.spurs), 7) + "  " +
               amplitude(s.min_amplitude) + "  " + amplitude(s.max_amplitude) + "\n";
    }
    if (f.plan.refused)
        out += "  trcxlate: refuses the file: " + trcx::describe(f.plan.refusal) + "\n";
    else
        out += "  trcxlate: accepts the file (" +
               std::to_string(trcx::translation_lines(m, f.plan)) + " lines)\n";
    return out;
}

json info_json(const loaded_file& f)
{
    const trcx::MEASUREMENT& m = *f.record;
    const trcx::segment_ranges& r = f.report.ranges;
    json j;
    j["file"] = f.path;
    j["title"] = display_title(m);
    j["carrier"] = number(m.Carrier);
    j["start"] = date_time(m.Starttime);
    j["stop"] = date_time(m.Stoptime);
    j["ranges"] = ranges_json(r);
    j["rfa_bins_used"] = m.Rfa_bins_used;
    j["segments"] = json::array();
    for (const trcx::segment_summary& s : f.segments) {
        json seg = segment_identity(s);
        if (s.state == trcx::segment_state::printed) {
            seg["first_bin"] = s.printed.first_bin;
            seg["last_bin"] = s.printed.last_bin;
            seg["from_hz"] = s.first_frequency;
            seg["to_hz"] = s.last_frequency;
            seg["step_hz"] = s.printed.resol;
            seg["points"] = s.points;
            seg["spurs"] = s.spurs;
            seg["min_amplitude"] = s.min_amplitude;
            seg["max_amplitude"] = s.max_amplitude;
        }
        j["segments"].push_back(std::move(seg));
    }
    j["trcxlate"] = verdict_json(m, f.plan);
    return j;
}

} // namespace resdump

/*
 * Words noise figures as short lines of text and cuts curves and limit lines into points for
 * drawing. A figure holds either a value or a refusal, and the band and mask texts give the
 * refusal's reason where their main number is missing. band_text is put together from band_range
 * and band_figures, with short_frequency rounding the offsets. The functions on curves read levels
 * between points through spot_noise, and a limit line goes the same way once as_curve has wrapped
 * it.
 */
#include "plot_figures.hpp"

#include "record_text.hpp"
#include "trcx/file_reading.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace resdump {

namespace {

std::string refused(const char* what, trcx::figure_refusal reason)
{
    return std::string(what) + ": " + trcx::describe(reason);
}

// A gap named short enough for a line under the plot.
std::string refused(const char* what, const trcx::figure& f)
{
    // Only a gap has a range to name; other refusals go to the overload above for their plain
    // description.
    if (f.refusal() != trcx::figure_refusal::crosses_gap) return refused(what, f.refusal());
    return std::string(what) + ": a gap, " + short_frequency(f.gap().from_hz) + " to " +
           short_frequency(f.gap().to_hz) + ", lies in it (see --bridge-gaps)";
}

// The limit line as a curve, so that its level anywhere is read as the noise curve's is.
trcx::noise_curve as_curve(std::span<const trcx::curve_point> mask)
{
    trcx::noise_curve line;
    line.points.assign(mask.begin(), mask.end());
    return line;
}

} // namespace

// Refused levels are dropped, so the result can be shorter than spots and its positions need not
// match.
std::vector<spot_value> spot_values(std::span<const std::pair<double, trcx::figure>> spots)
{
    std::vector<spot_value> shown;
    for (const auto& [f, level] : spots)
        if (level.ok()) shown.push_back({f, level.value(), with_decimals(level.value(), 1)});
    return shown;
}

std::string short_frequency(double hz)
{
    // Zero and non-finite values have no digits to round and go on as they are.
    if (hz == 0 || !std::isfinite(hz)) return readable_frequency(hz);
    char text[32];
    // Rounds to three significant digits by printing and reading back: 12345 becomes 1.23e+04 and
    // then 12300.
    std::snprintf(text, sizeof text, "%.2e", hz);
    return readable_frequency(std::strtod(text, nullptr));
}

std::string band_figures(const trcx::band_noise& band)
{
    // Without the integral its refusal is the whole text. With it, a refused phase is left out
    // silently, while a refused jitter is named with its reason.
    if (!band.integrated_dbc.ok()) return refused("not integrated", band.integrated_dbc);
    std::string text = with_decimals(band.integrated_dbc.value(), 1) + " dBc";
    if (band.rms_phase_deg.ok())
        text += ", " + three_digits(band.rms_phase_deg.value()) + "\u00b0 rms";
    if (band.rms_jitter_s.ok())
        text += ", " + readable_seconds(band.rms_jitter_s.value()) + " rms jitter";
    else
        text += ", " + refused("no jitter", band.rms_jitter_s.refusal());
    return text;
}

// Empty when either end is not finite; band_text tests for that and words its line without a
// range.
std::string band_range(const trcx::band_noise& band)
{
    if (!std::isfinite(band.from_hz) || !std::isfinite(band.to_hz)) return {};
    return short_frequency(band.from_hz) + " to " + short_frequency(band.to_hz);
}

std::string band_text(const trcx::band_noise& band)
{
    const std::string range = band_range(band);
    // The string behind c_str() is a temporary that lives to the end of this return expression,
    // and refused copies it before then.
    if (!band.integrated_dbc.ok())
        return refused(range.empty() ? "not integrated" : ("not integrated over " + range).c_str(),
                       band.integrated_dbc);
    // The gaps bridged, named where one is, counted where more are: the line has no room.
    std::string bridged;
    if (band.bridged.size() == 1)
        bridged = " bridging " + short_frequency(band.bridged[0].from_hz) + " to " +
                  short_frequency(band.bridged[0].to_hz);
    else if (!band.bridged.empty())
        bridged = " bridging " + std::to_string(band.bridged.size()) + " gaps";
    // The colon stands only after a range or bridged gaps; with neither, the figures follow
    // "integrated" directly.
    return "integrated " + range + bridged + (range.empty() && bridged.empty() ? "" : ": ") +
           band_figures(band);
}

std::string mask_text(const trcx::mask_check& check)
{
    if (check.refusal != trcx::figure_refusal::none)
        return refused("mask not checked", check.refusal);
    std::string text = check.pass ? "mask passes" : "mask fails";
    text += ", worst margin " + with_decimals(check.worst_margin_db, 1) + " dB at " +
            short_frequency(check.worst_offset_hz);
    const auto above = std::count_if(check.spurs.begin(), check.spurs.end(),
                                     [](const trcx::spur_margin& s) { return !s.pass; });
    if (above > 0)
        text += ", " + std::to_string(above) + (above == 1 ? " spur" : " spurs") + " above it";
    return text;
}

// Finds where the curve lies above the mask within the checked range. Both are straight in log f
// between their points, so cutting the range at the points of both leaves intervals in which the
// margin changes sign at most once.
std::vector<offset_range> stretches_above(const trcx::noise_curve& curve,
                                          std::span<const trcx::curve_point> mask,
                                          const trcx::mask_check& check)
{
    std::vector<offset_range> stretches;
    if (check.refusal != trcx::figure_refusal::none || check.pass) return stretches;
    const double lo = check.from_hz, hi = check.to_hz;
    std::vector<double> vertices{lo, hi};
    for (const trcx::curve_point& p : curve.points)
        if (lo < p.freq && p.freq < hi) vertices.push_back(p.freq);
    for (const trcx::curve_point& p : mask)
        if (lo < p.freq && p.freq < hi) vertices.push_back(p.freq);
    std::sort(vertices.begin(), vertices.end());
    // An offset that is a point of both curve and mask comes in twice, and would leave an interval
    // of no width.
    vertices.erase(std::unique(vertices.begin(), vertices.end()), vertices.end());

    const trcx::noise_curve line = as_curve(mask);
    // Mask minus curve, so negative means above the mask. value() is taken without asking ok():
    // both lines must have a level at each vertex.
    const auto margin = [&](double f) {
        return trcx::spot_noise(line, f).value() - trcx::spot_noise(curve, f).value();
    };
    // Adds the stretch from a to b, joined to the one before where they meet.
    const auto add = [&stretches](double a, double b) {
        // Exact equality is enough here, since neighbouring intervals share the very same vertex:
        // 1000 to 2000 and 2000 to 5000 become 1000 to 5000.
        if (!stretches.empty() && stretches.back().to_hz == a)
            stretches.back().to_hz = b;
        else
            stretches.push_back({a, b});
    };
    double fa = vertices[0], ma = margin(fa);
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        const double fb = vertices[i], mb = margin(fb);
        if (ma < 0 && mb < 0) {
            add(fa, fb);
        } else if ((ma < 0) != (mb < 0)) {
            // The margin is straight in log f: it is 0 where it crosses.
            const double t = ma / (ma - mb);
            // Margins of 2 dB at 1000 Hz and -6 dB at 10000 Hz give t = 2 / 8 = 0.25 and a
            // crossing near 1778 Hz, from which the stretch runs to 10000. The signs differ, so ma
            // - mb is never 0.
            const double crossing = fa * std::pow(fb / fa, t);
            if (ma < 0)
                add(fa, crossing);
            else if (mb < 0)
                add(crossing, fb);
        }
        fa = fb, ma = mb;
    }
    return stretches;
}

// The curve's own points strictly inside the range, closed by a level read at each end, so that
// the piece starts and stops exactly at from_hz and to_hz.
std::vector<trcx::curve_point> curve_between(const trcx::noise_curve& curve, double from_hz,
                                             double to_hz, trcx::gap_rule gaps)
{
    std::vector<trcx::curve_point> points;
    const trcx::figure first = trcx::spot_noise(curve, from_hz, gaps);
    const trcx::figure last = trcx::spot_noise(curve, to_hz, gaps);
    // No points at all when either end has no level under the gap rule, or when the range is
    // empty, reversed or NaN.
    if (!first.ok() || !last.ok() || !(from_hz < to_hz)) return points;
    points.push_back({from_hz, first.value()});
    for (const trcx::curve_point& p : curve.points)
        if (from_hz < p.freq && p.freq < to_hz) points.push_back(p);
    points.push_back({to_hz, last.value()});
    return points;
}

// Cuts each straight part of the mask into `pieces` steps of equal ratio. With one corner inside
// the range and 4 pieces that makes 2 * 4 + 1 = 9 points, if the mask has a level at each.
std::vector<trcx::curve_point> mask_between(std::span<const trcx::curve_point> mask, double from_hz,
                                            double to_hz, int pieces)
{
    const trcx::noise_curve line = as_curve(mask);
    std::vector<double> vertices{from_hz};
    for (const trcx::curve_point& p : mask)
        if (from_hz < p.freq && p.freq < to_hz) vertices.push_back(p.freq);
    vertices.push_back(to_hz);
    std::vector<trcx::curve_point> points;
    for (std::size_t i = 0; i + 1 < vertices.size(); ++i) {
        const double fa = vertices[i], fb = vertices[i + 1];
        for (int k = 0; k < pieces; ++k) {
            // From 1000 to 10000 Hz in 2 pieces this gives 1000 and about 3162; 10000 itself
            // starts the next part or is added after the loop.
            const double f = k == 0 ? fa : fa * std::pow(fb / fa, static_cast<double>(k) / pieces);
            const trcx::figure level = trcx::spot_noise(line, f);
            // Offsets at which the mask has no level are skipped, so the result can begin later
            // than from_hz.
            if (level.ok()) points.push_back({f, level.value()});
        }
    }
    const trcx::figure end = trcx::spot_noise(line, to_hz);
    if (end.ok() && from_hz < to_hz) points.push_back({to_hz, end.value()});
    return points;
}

} // namespace resdump

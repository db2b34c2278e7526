/*
 * Builds a record's noise curve once and derives every figure from it: spot noise, band integrals,
 * spurs and the check against a limit line. figures_of must make the curve first, since each later
 * step reads it, while spots_of also serves a caller that already has one.
 */
#include "file_figures.hpp"

#include "record_text.hpp"

#include <algorithm>
#include <cmath>

namespace resdump {

std::string band_name(double from, double to)
{
    return readable_frequency(from) + " to " + readable_frequency(to);
}

std::vector<std::pair<double, trcx::figure>> spots_of(const trcx::noise_curve& curve,
                                                      const std::vector<double>& asked)
{
    // Offsets asked for follow the decades in the order given, unsorted. With decades 100 and 1000
    // and 100, 250, 250 asked, the result is 100, 1000, 250, as the search also sees those just
    // added.
    std::vector<double> offsets = trcx::decade_offsets(curve);
    // An offset asked for that is one of those already there is given once, as a band is.
    for (const double f : asked)
        if (std::find(offsets.begin(), offsets.end(), f) == offsets.end()) offsets.push_back(f);
    std::vector<std::pair<double, trcx::figure>> spots;
    for (const double f : offsets)
        spots.emplace_back(f, trcx::spot_noise(curve, f));
    return spots;
}

file_figures figures_of(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan,
                        const figure_options& asked, band_choice bands)
{
    file_figures a;
    a.curve = trcx::build_noise_curve(record, plan);
    a.spots = spots_of(a.curve, asked.spots);
    // Each piece of the curve is integrated once for all the bands.
    std::vector<std::string> names;
    // names and edges grow together: entry i of both is one band, and the results are paired with
    // the names by that index below.
    std::vector<trcx::band_edges> edges;
    if (bands == band_choice::whole_common_and_asked ||
        (bands == band_choice::asked_or_whole && asked.bands.empty())) {
        const trcx::band_edges whole = trcx::whole_curve(a.curve);
        // NaN edges mean the curve has no range to name.
        names.push_back(std::isnan(whole.from_hz)
                            ? std::string("the whole curve")
                            : band_name(whole.from_hz, whole.to_hz) + " (the whole curve)");
        edges.push_back(whole);
    }
    if (bands == band_choice::whole_common_and_asked)
        for (const trcx::named_band& b : trcx::common_bands_on(a.curve)) {
            names.push_back(b.name);
            edges.push_back({b.from_hz, b.to_hz});
        }
    for (const auto& [from, to] : asked.bands) {
        // A band asked for that is one of those above is given once.
        if (std::any_of(edges.begin(), edges.end(), [&](const trcx::band_edges& e) {
                return e.from_hz == from && e.to_hz == to;
            }))
            continue;
        names.push_back(band_name(from, to));
        edges.push_back({from, to});
    }
    const std::vector<trcx::band_noise> noise = trcx::integrate_bands(
        a.curve, edges, asked.bridge_gaps ? trcx::gap_rule::bridge : trcx::gap_rule::refuse);
    for (std::size_t i = 0; i < noise.size(); ++i)
        a.bands.emplace_back(names[i], noise[i]);
    a.spurs = trcx::spur_table(a.curve);
    // Null when no limit line fits the carrier; mask then stays empty, which differs from a failed
    // check.
    a.mask_line = asked.masks.for_carrier(a.curve.carrier);
    if (a.mask_line) a.mask = trcx::check_mask(a.curve, a.mask_line->points);
    return a;
}

} // namespace resdump

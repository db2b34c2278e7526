// The image plot --envelope draws: per group of files its median and, shaded, the spread from its
// lowest percentile to its highest on a logarithmic offset axis, broken where no file was
// measured; each outlier's own curve over it (broken at its gaps), named in the legend.
#pragma once

#include "plot.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/population.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace resdump {

struct envelope_plot_outlier {
    std::string label;       // the file, for the legend
    trcx::noise_curve curve; // its own
    trcx::envelope_outlier found;
};

// `percentiles` are those the envelope was computed with, in its order; the median is drawn
// where 50 is one of them.
plot_result draw_envelope(const trcx::population_envelope& envelope,
                          const std::vector<double>& percentiles,
                          const std::vector<envelope_plot_outlier>& outliers,
                          const std::string& output, const plot_options& options);

} // namespace resdump

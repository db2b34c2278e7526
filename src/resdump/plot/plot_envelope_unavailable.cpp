/*
 * Answers each draw_envelope call with the text of plotting_unavailable() and an empty image,
 * ignoring the arguments.
 */
#include "plot_envelope.hpp"

namespace resdump {

plot_result draw_envelope(const trcx::population_envelope&, const std::vector<double>&,
                          const std::vector<envelope_plot_outlier>&, const std::string&,
                          const plot_options&)
{
    return {"", plotting_unavailable(), 0, {}};
}

} // namespace resdump

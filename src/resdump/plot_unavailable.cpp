/*
 * Draws nothing: draw_plot ignores its arguments and returns false with the reason as text.
 */
#include "plot.hpp"

namespace resdump {

const char* plotting_unavailable()
{
    return "this build has no plotting (it was built without PLplot)";
}

plot_result draw_plot(const std::vector<plot_input>&, const std::string&, bool)
{
    return {false, plotting_unavailable(), 0};
}

} // namespace resdump

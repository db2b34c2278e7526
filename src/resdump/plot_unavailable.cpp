#include "plot.hpp"

namespace resdump {

bool plotting_available()
{
    return false;
}

plot_result draw_plot(const std::vector<plot_input>&, const std::string&, bool)
{
    return {false, "this build of resdump has no plotting (it was built without PLplot)", 0};
}

} // namespace resdump

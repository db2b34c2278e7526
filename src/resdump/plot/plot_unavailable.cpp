/*
 * Answers for plotting in a build without PLplot: the checks of options and image name find no
 * problem, and draw_plot and sketch_plot then return an empty result whose error is the text of
 * plotting_unavailable.
 */
#include "plot.hpp"

namespace resdump {

const char* plotting_unavailable()
{
    return "this build has no plotting (it was built without PLplot)";
}

// Nothing is drawn, so no option is refused: the command says why instead.
std::string plot_options_problem(const plot_options&)
{
    return {};
}

std::string image_name_problem(const std::string&)
{
    return {};
}

// Defined, though empty, so that the type is complete where the destructor is defaulted.
struct text_measures::held {};
text_measures::text_measures() = default;
text_measures::~text_measures() = default;

plot_result draw_plot(const std::vector<plot_input>&, const std::string&, const plot_options&,
                      text_measures*)
{
    return {"", plotting_unavailable(), 0, {}};
}

plot_sketch sketch_plot(const std::vector<plot_input>&, const std::string&, const plot_options&)
{
    plot_sketch sketch;
    sketch.error = plotting_unavailable();
    return sketch;
}

} // namespace resdump

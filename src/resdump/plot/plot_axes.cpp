/*
 * Turns an axis range into a tick spacing, then into tick positions and label text. The axis
 * builders all take their step from nice_step and fix the unit and decimals from it. tick_label
 * reads those fields back, so a label is only right for ticks spaced by the same axis's step. On a
 * logarithmic axis ranges, steps and tick values are in decades, not Hz.
 */
#include "plot_axes.hpp"

#include "record_text.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace resdump {

double nice_step(double span, int count)
{
    // The span must be above 0, since its logarithm is taken. A span of 95 in 10 steps gives rough
    // 9.5, power 1 and mantissa 9.5, so the step is 10.
    const double rough = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / power;
    return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

bool spans_decades(double low_hz, double high_hz)
{
    // Counts decade ticks, not width: 10 to 100 Hz holds two and passes, while 20 to 900 Hz holds
    // only 100 Hz and fails.
    return std::floor(std::log10(high_hz)) - std::ceil(std::log10(low_hz)) >= 1;
}

frequency_axis log_axis(double low, double high)
{
    frequency_axis axis;
    axis.step = std::max(1.0, nice_step(high - low, 8));
    return axis;
}

frequency_axis linear_axis(double low, double high)
{
    frequency_axis axis;
    axis.log = false;
    const double largest = std::max(std::fabs(low), std::fabs(high));
    static constexpr std::pair<double, const char*> units[] = {
        {1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    for (const auto& [hz, name] : units)
        if (largest >= hz || hz == 1) {
            axis.unit = hz, axis.unit_name = name;
            break;
        }
    axis.step = nice_step(high - low, 6);
    // A 500 Hz step labelled in kHz is 0.5, whose logarithm floors to -1: one decimal. The 1e-9
    // keeps rounding just below a whole power from adding a digit.
    axis.decimals =
        std::max(0, static_cast<int>(-std::floor(std::log10(axis.step / axis.unit) + 1e-9)));
    if (largest >= 1e12 || axis.decimals > 4) {
        axis.unit = 1, axis.unit_name = "Hz", axis.powers = true;
        // Enough mantissa digits to tell neighbouring ticks apart: 1e7 with a step of 2 needs 7.
        axis.decimals = std::clamp(
            static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(axis.step))),
            0, 15);
    }
    return axis;
}

amplitude_axis amplitude_ticks(double low, double high)
{
    amplitude_axis axis;
    axis.step = nice_step(high - low, 10);
    axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
    return axis;
}

std::vector<double> tick_values(double low, double high, double step)
{
    // Whole multiples of the step, counted in integers: a sum of steps drifts, and a quotient
    // held in wider registers (x87) rounds otherwise than in doubles, so each would gain or lose
    // an end tick on some machines. A millionth of a step is slack enough for either.
    std::vector<double> ticks;
    const double first = std::ceil(low / step - 1e-6), last = std::floor(high / step + 1e-6);
    for (double k = first; k <= last; ++k)
        ticks.push_back(k * step);
    return ticks;
}

std::string tick_label(const axes& a, axis_name which, double value)
{
    char label[64];
    if (which == axis_name::amplitude) {
        // Also turns a negative zero into plain 0, so no label reads "-0".
        std::snprintf(label, sizeof label, "%.*f", a.y.decimals,
                      std::fabs(value) < a.y.step * 1e-6 ? 0.0 : value);
        return label;
    }
    if (a.x.log) {
        const long decade = std::lround(value);
        if (decade >= -3 && decade < 12)
            return readable_frequency(std::pow(10.0, static_cast<double>(decade)));
        std::snprintf(label, sizeof label, "1e%+03ld Hz", decade);
        return label;
    }
    const double shown = std::fabs(value) < a.x.step * 1e-6 ? 0.0 : value / a.x.unit;
    if (a.x.powers && shown != 0)
        std::snprintf(label, sizeof label, "%.*e", a.x.decimals, shown);
    else
        std::snprintf(label, sizeof label, "%.*f", a.x.powers ? 0 : a.x.decimals, shown);
    return label;
}

std::string frequency_axis_label(const frequency_axis& axis, bool offset)
{
    const std::string name = offset ? "Offset frequency" : "Frequency";
    return axis.log ? name : name + " (" + axis.unit_name + ")";
}

} // namespace resdump

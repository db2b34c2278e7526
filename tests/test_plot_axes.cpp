// The plot's axes as numbers and words, for ranges that take each way through the arithmetic:
// decades, steps of several decades, each unit of a linear axis, labels as powers of ten.

#include "plot/plot_axes.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using resdump::axis_name;

// Gives the words along one axis from low to high, in tick order. The limits are in the axis's own
// units, so a logarithmic axis takes powers of ten: -3 for 0.001 Hz. The axis asked for must
// already be set in a, since its step is read from there.
std::vector<std::string> labels(const resdump::axes& a, axis_name which, double low, double high)
{
    const double step = which == axis_name::frequency ? a.x.step : a.y.step;
    std::vector<std::string> all;
    for (const double at : resdump::tick_values(low, high, step))
        all.push_back(resdump::tick_label(a, which, at));
    return all;
}

TEST(PlotAxes, FrequencyTicksLabelsAndUnits)
{
    // Ticks fall on multiples of the step, not at the low end. From 1e-3 to 3e11 Hz the exponents
    // run from -3 to about 11.48, so a step of 2 gives -2, 0 and so on to 10, which reads 0.01 Hz
    // to 10 GHz.
    const struct {
        const char* what;
        bool log;
        // A logarithmic row needs both limits above 0, as their logarithms are taken below; 0
        // stands only in linear rows.
        double low, high; // in Hz
        double step;      // decades on a logarithmic axis, Hz on a linear one
        bool decades;
        std::string axis_label;
        std::vector<std::string> ticks;
    } cases[] = {
        {"the example's decades",
         true,
         1,
         4e7,
         1,
         true,
         "Frequency",
         {"1 Hz", "10 Hz", "100 Hz", "1 kHz", "10 kHz", "100 kHz", "1 MHz", "10 MHz"}},
        {"two decades a step",
         true,
         1e-3,
         3e11,
         2,
         false,
         "Frequency",
         {"0.01 Hz", "1 Hz", "100 Hz", "10 kHz", "1 MHz", "100 MHz", "10 GHz"}},
        {"beyond the engineering units",
         true,
         1e-30,
         1e30,
         10,
         false,
         "Frequency",
         {"1e-30 Hz", "1e-20 Hz", "1e-10 Hz", "1 Hz", "10 GHz", "1e+20 Hz", "1e+30 Hz"}},
        {"hertz below one",
         false,
         0,
         0.125,
         0.05,
         false,
         "Frequency (Hz)",
         {"0.00", "0.05", "0.10"}},
        {"kilohertz with a decimal",
         false,
         100e3,
         100.9e3,
         200,
         false,
         "Frequency (kHz)",
         {"100.0", "100.2", "100.4", "100.6", "100.8"}},
        {"megahertz",
         false,
         0,
         40e6,
         10e6,
         false,
         "Frequency (MHz)",
         {"0", "10", "20", "30", "40"}},
        {"gigahertz", false, 10e6, 40e9, 10e9, false, "Frequency (GHz)", {"10", "20", "30", "40"}},
        {"terahertz as powers",
         false,
         0,
         4e12,
         1e12,
         false,
         "Frequency (Hz)",
         {"0", "1e+12", "2e+12", "3e+12", "4e+12"}},
        {"a narrow span far from 0",
         false,
         10e6,
         10e6 + 10,
         2,
         false,
         "Frequency (Hz)",
         {"1.0000000e+07", "1.0000002e+07", "1.0000004e+07", "1.0000006e+07", "1.0000008e+07",
          "1.0000010e+07"}},
    };
    for (const auto& c : cases) {
        // The table keeps Hz for both kinds of axis; only here do logarithmic limits become
        // exponents, so 4e7 turns into about 7.6 and the last tick is 7, or 10 MHz.
        const double low = c.log ? std::log10(c.low) : c.low;
        const double high = c.log ? std::log10(c.high) : c.high;
        resdump::axes a;
        a.x = c.log ? resdump::log_axis(low, high) : resdump::linear_axis(low, high);
        EXPECT_EQ(a.x.log, c.log) << c.what;
        EXPECT_DOUBLE_EQ(a.x.step, c.step) << c.what;
        // True only for the row with one decade a step: a logarithmic axis with longer steps does
        // not count, nor does a linear one.
        EXPECT_EQ(a.x.decades(), c.decades) << c.what;
        EXPECT_EQ(resdump::frequency_axis_label(a.x), c.axis_label) << c.what;
        // Dropping the capital F lets the expected text be built from the plain label: "Frequency
        // (kHz)" becomes "Offset frequency (kHz)", with the unit unchanged.
        EXPECT_EQ(resdump::frequency_axis_label(a.x, true), "Offset f" + c.axis_label.substr(1))
            << c.what;
        // Whole lists are compared, so a lost tick at either end fails as a wrong word does.
        EXPECT_EQ(labels(a, axis_name::frequency, low, high), c.ticks) << c.what;
    }
}

// The step follows from the span: 80 gives 10, 50 gives 5, 2 gives 0.2. Both limits are ticks
// here, so rounding in the steps must not lose the last one.
TEST(PlotAxes, AmplitudeTicksAndLabels)
{
    const struct {
        double low, high, step;
        std::vector<std::string> ticks;
    } cases[] = {
        {-170, -90, 10, {"-170", "-160", "-150", "-140", "-130", "-120", "-110", "-100", "-90"}},
        {-150,
         -100,
         5,
         {"-150", "-145", "-140", "-135", "-130", "-125", "-120", "-115", "-110", "-105", "-100"}},
        // The tick near 0 that adding steps of 0.2 gives is written 0.0, not -0.0.
        {-1,
         1,
         0.2,
         {"-1.0", "-0.8", "-0.6", "-0.4", "-0.2", "0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {-1000,
         1000,
         200,
         {"-1000", "-800", "-600", "-400", "-200", "0", "200", "400", "600", "800", "1000"}},
    };
    for (const auto& c : cases) {
        resdump::axes a;
        a.y = resdump::amplitude_ticks(c.low, c.high);
        EXPECT_DOUBLE_EQ(a.y.step, c.step) << c.low << " to " << c.high;
        EXPECT_EQ(labels(a, axis_name::amplitude, c.low, c.high), c.ticks)
            << c.low << " to " << c.high;
    }
}

// PLplot labels a logarithmic axis at its decades only: it needs two of them.
TEST(PlotAxes, LogarithmicOnlyOverTwoDecades)
{
    // Limits are plain values, not exponents, and a limit on a decade counts. What matters is the
    // decades inside, not the ratio: 2 to 99 is nearly fiftyfold but holds only 10, while 0.5 to
    // 10 holds 1 and 10.
    const struct {
        double low, high;
        bool decades;
    } cases[] = {
        {1, 10, true},  {0.5, 10, true},  {1, 100, true},
        {2, 99, false}, {1.5, 15, false}, {0.01, 0.09, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resdump::spans_decades(c.low, c.high), c.decades) << c.low << " to " << c.high;
}

} // namespace

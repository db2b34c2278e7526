// A plot's axes as numbers and words: where the major ticks of the frequency and amplitude axes
// fall, what each tick says, and the unit a linear frequency axis is labelled in. Arithmetic
// only, so that it can be checked without drawing anything.
#pragma once

#include <string>
#include <vector>

namespace resdump {

// The frequency axis: logarithmic (x is log10 of the frequency, a major tick every `step`
// decades), or linear in Hz (a major tick every `step` Hz) labelled in a unit of its own.
struct frequency_axis {
    bool log = true;
    double step = 1;
    double unit = 1; // Hz per unit of a linear axis's labels
    const char* unit_name = "Hz";
    bool powers = false; // a linear axis's labels as powers of ten, where digits would run long
    int decimals = 0;    // of a linear axis's labels

    // A tick at every decade, with PLplot's light grid at 2 to 9 times each.
    bool decades() const { return log && step == 1; }
};

// The amplitude axis: a major tick every `step` dB.
struct amplitude_axis {
    double step = 10;
    int decimals = 0; // of its labels
};

struct axes {
    frequency_axis x;
    amplitude_axis y;
};

enum class axis_name { frequency, amplitude };

// The part of the axes the plot window shows: x in the frequency axis's coordinates (log10 of
// the frequency on a logarithmic axis), y in dB.
struct plot_window {
    double xlow = 0, xhigh = 0, ylow = 0, yhigh = 0;

    bool inside(double x, double y) const
    {
        return x >= xlow && x <= xhigh && y >= ylow && y <= yhigh;
    }
};

// The smallest step of 1, 2 or 5 times a power of ten that crosses `span` in `count` steps or
// fewer.
double nice_step(double span, int count);

// Whether a logarithmic axis from `low_hz` to `high_hz` (both above 0) would hold two decades or
// more: PLplot labels such an axis at its decades only, so one with fewer would have no scale.
bool spans_decades(double low_hz, double high_hz);

// `low` and `high` in decades, log10 of the frequency.
frequency_axis log_axis(double low, double high);
// `low` and `high` in Hz.
frequency_axis linear_axis(double low, double high);
amplitude_axis amplitude_ticks(double low, double high);

// The major ticks from `low` to `high`, both included, every `step`: where PLplot puts them.
std::vector<double> tick_values(double low, double high, double step);

// A tick's label: "-120", "10 kHz", "1e+15 Hz" on a logarithmic axis, "2.5" on a linear one
// (whose unit the axis label names), "1.0000002e+07" where digits would run long.
std::string tick_label(const axes& a, axis_name which, double value);

// "Frequency" on a logarithmic axis, whose ticks carry their units; "Frequency (kHz)" on a
// linear one. An offset from the carrier reads "Offset frequency".
std::string frequency_axis_label(const frequency_axis& axis, bool offset = false);

} // namespace resdump

#include "example_lot.hpp"

#include "portable_math.hpp"

#include <string>

namespace {

// splitmix64 of the seed and the unit, a fresh sequence for each unit.
class draws {
  public:
    draws(std::uint64_t seed, int unit)
        : state_(seed * 0x9e3779b97f4a7c15u + static_cast<std::uint64_t>(unit))
    {
    }
    // Evenly from -n to n.
    int within(int n)
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        z ^= z >> 31;
        return static_cast<int>(z % static_cast<std::uint64_t>(2 * n + 1)) - n;
    }

  private:
    std::uint64_t state_;
};

// The model at the decades 10^0 .. 10^8 Hz, in dBc/Hz: flicker of frequency, flicker of phase,
// then the white floor.
constexpr double decade_levels[] = {-60, -90, -115, -130, -140, -148, -155, -158, -160};

} // namespace

double lot_model_db(double offset_hz)
{
    const double decades = trcx::portable::log_dd(offset_hz).hi / trcx::portable::log_dd(10).hi;
    if (decades <= 0) return decade_levels[0];
    constexpr int last = sizeof decade_levels / sizeof decade_levels[0] - 1;
    if (decades >= last) return decade_levels[last];
    const int below = static_cast<int>(decades);
    const double t = decades - below;
    return decade_levels[below] + t * (decade_levels[below + 1] - decade_levels[below]);
}

int lot_unit_offset(std::uint64_t seed, int unit)
{
    return draws(seed, unit).within(lot_spread);
}

res_builder::description lot_unit(std::uint64_t seed, int unit, bool outlier)
{
    res_builder::description d;
    d.starttime = {1996, 3, 14, 9, 27, 5};
    d.stoptime = {1996, 3, 14, 9, 41, 38};
    d.carrier = 10000000.0;
    d.title =
        "PHASE NOISE 10 MHZ OCXO LOT " + std::to_string(seed) + " UNIT " + std::to_string(unit);
    d.rfa_bins_used = 1000;
    d.devices = {{{"OCXO 10M", 'U'}, {"HP8662A", 'R'}, {"NONE", 'E'}, {"HP11729C", 'C'}}};
    draws noise(seed, unit);
    const int own = noise.within(lot_spread);
    // A level in fiftieths of a dB, rounded from the model, then moved.
    const auto level = [&](double f) {
        const double model = lot_model_db(f) * 50;
        long fiftieths = static_cast<long>(model < 0 ? model - 0.5 : model + 0.5);
        fiftieths += own + noise.within(lot_point_noise);
        if (outlier && lot_outlier_from <= f && f < lot_outlier_to) fiftieths += lot_outlier_rise;
        return static_cast<double>(fiftieths) / 50;
    };
    // Each FFT span ten times the one before, from 0 Hz; the first bins, below the span before,
    // are not printed.
    res_builder::add_segment(d, false, 0, 0.0, 25.0 / 400, 16, 400, level);
    for (int seg = 1; seg < 5; ++seg) {
        double span = 25;
        for (int i = 0; i < seg; ++i)
            span *= 10;
        res_builder::add_segment(d, false, seg, 0.0, span / 400, 40, 400, level);
    }
    res_builder::add_segment(d, true, 0, 100000.0, 900.0, 167, 1000, level);
    res_builder::add_segment(d, true, 1, 1000000.0, 9000.0, 1, 1000, level);
    res_builder::add_segment(d, true, 2, 10000000.0, 30000.0, 1, 1000, level);
    return d;
}

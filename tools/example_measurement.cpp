/*
 * Builds a synthetic phase-noise measurement in which each bin's level comes from a smooth noise
 * curve plus a small pseudo-random ripple, or from a fixed spur that replaces both. One generator
 * with a fixed seed runs through the segments in turn, so adding, dropping or reordering
 * fill_segment calls changes the ripple of the segments after them.
 */
#include "example_measurement.hpp"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

// splitmix64: small, fixed, and the same everywhere.
class noise_source {
  public:
    double uniform() // in [-1, 1)
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        z ^= z >> 31;
        // The shift leaves 53 bits; dividing by 2^52 gives [0, 2), which the subtraction moves to
        // [-1, 1).
        return static_cast<double>(z >> 11) / 4503599627370496.0 - 1.0;
    }

  private:
    std::uint64_t state_ = 0x5ca11ab1e;
};

// Single-sideband phase noise of a good quartz oscillator in dBc/Hz: flicker of frequency,
// flicker of phase, white floor.
double phase_noise(double offset_hz)
{
    // Bin 0 of a span that starts at 0 Hz would otherwise divide by zero.
    const double f = std::fmax(offset_hz, 0.5);
    return 10 * std::log10(1e-10 / (f * f * f) + 1e-14 / f + 10e-17);
}

struct spur {
    double offset_hz;
    double dbc;
};

// Mains hum and its third harmonic, a reference leak, a switching regulator.
constexpr spur spurs[] = {{50, -112}, {150, -121}, {1000, -138}, {2998000, -131}};

void fill_segment(res_builder::description& d, bool hf, int seg, double startf, double lastf,
                  int first_bin, int last_bin, noise_source& noise)
{
    const int bins = hf ? 1001 : 401;
    // An HF step depends on d.rfa_bins_used, which must be set, and not zero, before the call: 100
    // kHz to 1 MHz over 1000 bins gives 900 Hz.
    const double step = (lastf - startf) / (hf ? d.rfa_bins_used : 400);
    std::vector<std::int16_t> row(static_cast<std::size_t>(bins));
    for (int bin = 0; bin < bins; ++bin) {
        const double f = startf + bin * step;
        // Drawn for spur bins too, so editing the spur table leaves the ripple of the other bins
        // unchanged.
        double level = phase_noise(f) + 0.8 * noise.uniform();
        bool is_spur = false;
        // A spur marks the bin less than half a step away. Where two fall in one bin, the later
        // entry wins: with a 625 Hz step, 50 and 150 Hz both land in bin 0, which gets -121.
        for (const spur& s : spurs)
            if (std::fabs(f - s.offset_hz) < step / 2) {
                level = s.dbc;
                is_spur = true;
            }
        row[static_cast<std::size_t>(bin)] = res_builder::amplitude_word(level, is_spur);
    }
    if (hf) {
        d.hf_rows[seg] = row;
        // The whole row is filled whatever the selection; first_bin and last_bin go only into the
        // tags.
        d.hf_tags[static_cast<std::size_t>(seg)] = {double(first_bin), double(last_bin), startf,
                                                    lastf, 0.0};
    } else {
        d.fft_rows[seg] = row;
        d.fft_tags[static_cast<std::size_t>(seg)] = {double(first_bin), double(last_bin), startf,
                                                     lastf};
    }
}

} // namespace

res_builder::description example_measurement(bool full)
{
    res_builder::description d;
    d.starttime = {1996, 3, 14, 9, 27, 5};
    d.stoptime = {1996, 3, 14, 9, 41, 38};
    d.carrier = 10000000.0;
    d.title = "PHASE NOISE  10 MHZ OCXO  S/N 4417";
    d.title.resize(80, ' ');
    d.rfa_bins_used = 1000;
    d.devices = {{{"OCXO 10M", 'U'}, {"HP8662A", 'R'}, {"NONE", 'E'}, {"HP11729C", 'C'}}};
    for (std::size_t i = 0; i < d.mstate.size(); ++i)
        d.mstate[i] = 0.25 * static_cast<double>(i);
    d.caltones = {1000.0,    -60.0, 10000.0,    -60.0, 100000.0,   -60.0,
                  1000000.0, -60.0, 10000000.0, -60.0, 20000000.0, -60.0};

    noise_source noise;
    if (full) {
        d.ff1 = 0, d.ff2 = 14, d.rf1 = 0, d.rf2 = 9;
        for (int seg = 0; seg < 15; ++seg) {
            const double startf = 1234.567 * seg;
            // The spans cycle through 25 Hz to 250 kHz, repeating every five segments.
            fill_segment(d, false, seg, startf, startf + 25 * std::pow(10.0, seg % 5), 0, 400,
                         noise);
        }
        for (int seg = 0; seg < 10; ++seg) {
            const double startf = 100000.0 + 4012345.678 * seg;
            fill_segment(d, true, seg, startf, startf + 3987654.321, 0, 1000, noise);
        }
        return d;
    }
    // Each FFT span is ten times the one before; each starts where the previous one ends.
    d.ff1 = 0, d.ff2 = 5, d.rf1 = 0, d.rf2 = 2;
    // Bin 16 at 0.0625 Hz a step is 1 Hz. In the next span bin 40 at 0.625 Hz is 25 Hz, where this
    // one ends.
    fill_segment(d, false, 0, 0.0, 25.0, 16, 400, noise);
    fill_segment(d, false, 1, 0.0, 250.0, 40, 400, noise);
    fill_segment(d, false, 2, 0.0, 2500.0, 40, 400, noise);
    fill_segment(d, false, 3, 0.0, 25000.0, 40, 400, noise);
    fill_segment(d, false, 4, 0.0, 250000.0, 40, 400, noise);
    // Segment 5 was set up but not measured: its tags mark it unused.
    fill_segment(d, true, 0, 100000.0, 1000000.0, 167, 1000, noise);
    // Starting at bin 1 avoids repeating 1 MHz, the last bin of the segment before.
    fill_segment(d, true, 1, 1000000.0, 10000000.0, 1, 1000, noise);
    fill_segment(d, true, 2, 10000000.0, 40000000.0, 1, 1000, noise);
    return d;
}

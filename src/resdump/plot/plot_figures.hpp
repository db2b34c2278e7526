// What --annotate and --mask add to a plot, worked out from the phase-noise figures of a file
// (trcx/noise_figures.hpp): the spot noise at each decade offset, a band's integrated noise and
// jitter, a limit line and where the noise curve lies above it, and the words for each. The
// drawing places what this works out.
#pragma once

#include "trcx/noise_figures.hpp"

#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace resdump {

// A frequency in three significant digits, as readable_frequency writes it: "40.2 MHz".
std::string short_frequency(double hz);

// The curve's level at one of its decade offsets, and the label that shows it: "-130.2".
struct spot_value {
    double freq;
    double dbc; // dBc/Hz
    std::string label;
};

// Those of `spots` (offsets and their spot noise, as file_figures holds them) that have a value.
std::vector<spot_value> spot_values(std::span<const std::pair<double, trcx::figure>> spots);

// A band's figures: "-70.0 dBc, 0.0256\u00b0 rms, 7.12 ps rms jitter"; what is refused is named
// with its reason ("not integrated: ...", "no jitter: ...").
std::string band_figures(const trcx::band_noise& band);
// "10 Hz to 1 MHz"; empty when an edge is not a number.
std::string band_range(const trcx::band_noise& band);
// "integrated 10 Hz to 1 MHz: " and the figures, or "not integrated over 1 Hz to 1 MHz: " and
// why not.
std::string band_text(const trcx::band_noise& band);

// "mask passes, worst margin 5.0 dB at 10 Hz", "mask fails, worst margin -5.0 dB at 10 Hz, 1 spur
// above it", or why the curve could not be checked ("mask not checked: ...").
std::string mask_text(const trcx::mask_check& check);

struct offset_range {
    double from_hz, to_hz;
};

// Where the curve lies above the limit line, over the range both cover, as `check` (the
// curve's check_mask against it) found. Both are straight on log-f and dB axes between the
// vertices of either, so each end is an exact crossing (or an end of that range).
std::vector<offset_range> stretches_above(const trcx::noise_curve& curve,
                                          std::span<const trcx::curve_point> mask,
                                          const trcx::mask_check& check);

// The curve from `from_hz` to `to_hz`, which lie on it: its level at both ends and its
// vertices between. An end in a gap has a level only where `gaps` bridges it, as the band
// integrated over those ends does.
std::vector<trcx::curve_point> curve_between(const trcx::noise_curve& curve, double from_hz,
                                             double to_hz,
                                             trcx::gap_rule gaps = trcx::gap_rule::refuse);

// The limit line from `from_hz` to `to_hz`, which lie on it, each power-law piece as `pieces`
// steps equal in log f, so that it keeps its shape on a linear axis too.
std::vector<trcx::curve_point> mask_between(std::span<const trcx::curve_point> mask, double from_hz,
                                            double to_hz, int pieces);

} // namespace resdump

// A lot of units of one synthetic 10 MHz oscillator, a result file each: every unit's curve is
// one power-law model moved by a level of its own, so that the population's spread is known.
// Every byte follows from the seed and the unit's number by integer arithmetic and the
// portable logarithm of the core: the same files on every system.
#pragma once

#include "res_builder.hpp"

#include <cstdint>

// The model, in dBc/Hz at `offset_hz` (above 0): straight on log-f axes between its levels at
// the decades from 1 Hz to 100 MHz, flat beyond them.
double lot_model_db(double offset_hz);

// Each unit's own level: a whole number of fiftieths of a dB drawn evenly from -lot_spread to
// lot_spread (so the lot spreads evenly over +-2 dB); each point moves by another, drawn evenly
// from -lot_point_noise to lot_point_noise.
inline constexpr int lot_spread = 100;
inline constexpr int lot_point_noise = 5;

// What an outlier adds, in fiftieths of a dB (6 dB), over the offsets from lot_outlier_from
// up to, not including, lot_outlier_to.
inline constexpr int lot_outlier_rise = 300;
inline constexpr double lot_outlier_from = 1e3;
inline constexpr double lot_outlier_to = 1e4;

// The unit's own level in fiftieths of a dB.
int lot_unit_offset(std::uint64_t seed, int unit);

// Unit `unit` (from 1) of the lot `seed`: FFT segments from 1 Hz to 250 kHz and HF ones to
// 40 MHz, titled "PHASE NOISE 10 MHZ OCXO LOT <seed> UNIT <unit>"; `outlier` makes it high by
// lot_outlier_rise in its decade.
res_builder::description lot_unit(std::uint64_t seed, int unit, bool outlier);

// A synthetic phase-noise measurement of a 10 MHz oscillator. The same on every run: the noise
// comes from a fixed-seed generator.
#pragma once

#include "res_builder.hpp"

// full = false: the bundled example, 5 FFT and 3 HF segments from 1 Hz to 40 MHz, an unused FFT
// segment among them, four spurs. full = true: all 15 FFT and 10 HF segments, every bin
// printed (16025 points).
res_builder::description example_measurement(bool full);

// The amplitude words of the trace rows: each carries an amplitude in steps of 1/50 dB and a spur
// flag. Words from 0 up are spurs, stored 15001 above fifty times the amplitude; negative words
// are ordinary points, stored 15001 below it.
#pragma once

#include <cstdint>

namespace trcx {

inline constexpr int amplitude_offset = 15001;
inline constexpr int amplitude_steps = 50; // words per dB

inline constexpr bool is_spur(std::int16_t word)
{
    return word >= 0;
}

// Fifty times the amplitude a word carries, a whole number.
inline constexpr int amplitude_fiftieths(std::int16_t word)
{
    return is_spur(word) ? word - amplitude_offset : word + amplitude_offset;
}

// Decodes one amplitude word (given as a double) into *dbc; returns 1 for a spur, else 0.
int unscale_trace_data(double i_ampl, double* dbc);

// The "%5.2f" field of the amplitude that unscale_trace_data decodes from `word`, the same text
// as format_fixed gives, computed from the word alone. `out` needs room for 7 characters.
char* format_amplitude(char* out, std::int16_t word);

// The shortest text that reads back to that amplitude's double, the same text as std::to_chars
// gives ("-100.28", "-100.3", "-100", "0"), computed from the word alone. `out` needs room for
// 7 characters.
char* shortest_amplitude(char* out, std::int16_t word);

} // namespace trcx

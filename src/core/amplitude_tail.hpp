// The end of a translation line after its frequency, ", AMPL\n" or ", AMPL, ***SPUR***\n", from
// the amplitude word alone: the same text as format_amplitude and the spur mark give. The field
// of every amplitude a word can carry is in a table built at compile time, so a line costs one
// lookup and four stores; the tail writes up to tail_overrun bytes past its end, which the next
// line overwrites.
#pragma once

#include "trcx/amplitude.hpp"

#include <array>
#include <cstdint>
#include <cstring>

namespace trcx::line_text {

inline constexpr std::size_t tail_overrun = 15;

// The amplitudes of the words -32768 and 32767, in fiftieths of a dB, and every one between.
inline constexpr int lowest_fiftieths = amplitude_fiftieths(-32768);
inline constexpr int highest_fiftieths = amplitude_fiftieths(32767);

// "%5.2f" of k / 50: 2|k| hundredths, right-aligned in five places; its length in the last byte.
struct amplitude_text {
    char text[7];
    char length;
};

inline constexpr auto amplitude_texts = [] {
    std::array<amplitude_text, highest_fiftieths - lowest_fiftieths + 1> table{};
    for (int k = lowest_fiftieths; k <= highest_fiftieths; ++k) {
        amplitude_text& a = table[static_cast<std::size_t>(k - lowest_fiftieths)];
        const int hundredths = 100 / amplitude_steps * (k < 0 ? -k : k);
        const int whole = hundredths / 100;
        const int digits = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
        int n = 0;
        if ((k < 0 ? 1 : 0) + digits < 2) a.text[n++] = ' ';
        if (k < 0) a.text[n++] = '-';
        if (digits == 3) a.text[n++] = static_cast<char>('0' + whole / 100);
        if (digits >= 2) a.text[n++] = static_cast<char>('0' + whole / 10 % 10);
        a.text[n++] = static_cast<char>('0' + whole % 10);
        a.text[n++] = '.';
        a.text[n++] = static_cast<char>('0' + hundredths / 10 % 10);
        a.text[n++] = static_cast<char>('0' + hundredths % 10);
        a.length = static_cast<char>(n);
    }
    return table;
}();

// Writes the tail at `out` and returns one past its line end.
inline char* write_amplitude_tail(char* out, std::int16_t word)
{
    static_assert(100 % amplitude_steps == 0);
    const amplitude_text& a =
        amplitude_texts[static_cast<std::size_t>(amplitude_fiftieths(word) - lowest_fiftieths)];
    std::memcpy(out, ", ", 2);
    std::memcpy(out + 2, &a, 8);
    out += 2 + a.length;
    // Without the mark, the line ends where the mark would begin.
    std::memcpy(out, ", ***SPUR***\n   ", 16);
    const int line_end = is_spur(word) ? 12 : 0;
    out[line_end] = '\n';
    return out + line_end + 1;
}

} // namespace trcx::line_text

// The end of a translation line after its frequency, ", AMPL\n" or ", AMPL, ***SPUR***\n", from
// the amplitude word alone: the same text as format_amplitude and the spur mark give. Two small
// tables built at compile time hold its pieces, so a line costs two loads and three stores; the
// tail writes up to tail_overrun bytes past its end, which the next line overwrites.
#pragma once

#include "trcx/amplitude.hpp"

#include <array>
#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace trcx::line_text {

inline constexpr std::size_t tail_overrun = 12;

// Whole dB fit three digits: 2|k| / 100 is at most 355.
inline constexpr int amplitude_wholes = 356;

// ", " and the field up to its point, right-aligned in the five places less the three of ".dd",
// for an amplitude of either sign and each whole number of dB; its length in the last byte.
struct amplitude_head {
    char text[7];
    char length;
};

inline constexpr auto amplitude_heads = [] {
    std::array<amplitude_head, 2 * amplitude_wholes> table{};
    for (int negative = 0; negative < 2; ++negative) {
        for (int whole = 0; whole < amplitude_wholes; ++whole) {
            amplitude_head& head = table[negative * amplitude_wholes + whole];
            const int digits = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
            int length = 0;
            head.text[length++] = ',';
            head.text[length++] = ' ';
            if (negative + digits < 2) head.text[length++] = ' ';
            if (negative) head.text[length++] = '-';
            for (int place = digits - 1, divisor = digits == 3   ? 100
                                                   : digits == 2 ? 10
                                                                 : 1;
                 place >= 0; --place, divisor /= 10)
                head.text[length++] = static_cast<char>('0' + whole / divisor % 10);
            head.length = static_cast<char>(length);
        }
    }
    return table;
}();

// ".dd" for each hundredth, and the spur mark with the line end after it.
inline constexpr auto amplitude_decimals = [] {
    std::array<std::array<char, 16>, 100> table{};
    for (int cents = 0; cents < 100; ++cents) {
        const char mark[] = ", ***SPUR***\n";
        table[cents][0] = '.';
        table[cents][1] = static_cast<char>('0' + cents / 10);
        table[cents][2] = static_cast<char>('0' + cents % 10);
        for (int i = 0; i < 13; ++i)
            table[cents][3 + i] = mark[i];
    }
    return table;
}();

// Writes the tail at `out` and returns one past its line end.
inline char* write_amplitude_tail(char* out, std::int16_t word)
{
    static_assert(100 % amplitude_steps == 0);
    const int k = amplitude_fiftieths(word);
    const auto hundredths = static_cast<unsigned>(100 / amplitude_steps * std::abs(k));
    const unsigned whole = hundredths / 100;
    assert(whole < amplitude_wholes);
    const amplitude_head& head = amplitude_heads[(k < 0 ? amplitude_wholes : 0) + whole];
    std::memcpy(out, &head, 8);
    out += head.length;
    std::memcpy(out, amplitude_decimals[hundredths % 100].data(), 16);
    // Without the mark, the line ends where the mark would begin.
    const int line_end = is_spur(word) ? 15 : 3;
    out[line_end] = '\n';
    return out + line_end + 1;
}

} // namespace trcx::line_text

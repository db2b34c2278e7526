// The frequency field of a translation line written from a thousandths_series value: the same
// text as format_fixed(value, Width, 3), for a magnitude below 10^18 thousandths. Integer digits
// eight at a time in one 64-bit word from a table of four, the point and decimals from another,
// every store a whole word: the field writes up to field_overrun bytes past its end, which the
// rest of the line and the next one overwrite, so the buffer needs that much room beyond the
// text. write_thousandths writes any such value; carried_fields, the values of a segment below
// 10^11 thousandths, a little faster.
#pragma once

#include "thousandths_series.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

namespace trcx::line_text {

inline constexpr std::size_t field_overrun = 16;

// ".000" to ".999", four bytes each.
inline constexpr auto decimal_points = [] {
    std::array<char, 4000> table{};
    for (int i = 0; i < 1000; ++i) {
        table[4 * i] = '.';
        table[4 * i + 1] = static_cast<char>('0' + i / 100);
        table[4 * i + 2] = static_cast<char>('0' + i / 10 % 10);
        table[4 * i + 3] = static_cast<char>('0' + i % 10);
    }
    return table;
}();

inline constexpr std::uint64_t byte_reversed(std::uint64_t bytes)
{
    std::uint64_t reversed = 0;
    for (int i = 0; i < 8; ++i, bytes >>= 8)
        reversed = (reversed << 8) | (bytes & 0xff);
    return reversed;
}

// Stores the eight bytes of `bytes` at p, the lowest first, whatever the host's byte order.
inline void store_bytes(char* p, std::uint64_t bytes)
{
    if constexpr (std::endian::native == std::endian::big) bytes = byte_reversed(bytes);
    std::memcpy(p, &bytes, 8);
}

// "0000" to "9999", four bytes each.
inline constexpr auto four_digits = [] {
    std::array<char, 40000> table{};
    for (int i = 0; i < 10000; ++i) {
        for (int place = 3, rest = i; place >= 0; --place, rest /= 10)
            table[4 * i + place] = static_cast<char>('0' + rest % 10);
    }
    return table;
}();

// The eight digits of n below 10^8 as text, leading zeros included, the first in the lowest byte
// whatever the host's byte order: two lookups in the table of four.
inline std::uint64_t eight_digit_text(std::uint32_t n)
{
    assert(n < 100000000);
    const std::uint32_t high = n / 10000;
    std::uint32_t first, second;
    std::memcpy(&first, four_digits.data() + 4 * high, 4);
    std::memcpy(&second, four_digits.data() + 4 * (n - high * 10000), 4);
    if constexpr (std::endian::native == std::endian::big)
        return byte_reversed((static_cast<std::uint64_t>(first) << 32) | second);
    return first | (static_cast<std::uint64_t>(second) << 32);
}

inline constexpr std::uint64_t ascii_zeros = 0x3030303030303030;

// How many digits the text of eight_digit_text holds after its leading zeros, 1 for 0.
inline constexpr int significant_digits(std::uint64_t text)
{
    return 8 - std::countr_zero((text ^ ascii_zeros) | std::uint64_t{1} << 56) / 8;
}

// Writes the field of any value at `out` and returns one past its end.
template <int Width> inline char* write_thousandths(char* out, std::uint64_t value)
{
    static_assert(Width >= 4 && Width <= 16);
    const bool is_negative = (value & thousandths_series::negative) != 0;
    const std::uint64_t n = value & ~thousandths_series::negative;
    assert(n < std::uint64_t{1000000000000000000});
    const std::uint64_t whole = n / 1000;
    const auto decimals = static_cast<unsigned>(n - whole * 1000);
    // A field is at most a sign, 15 integer digits and ".ddd": the spaces cover every place
    // before the point that the digits and the sign leave.
    std::memcpy(out, "                ", 16);
    char* p;
    int digits;
    if (whole < 100000000) {
        const std::uint64_t text = eight_digit_text(static_cast<std::uint32_t>(whole));
        digits = significant_digits(text);
        p = out + std::max(Width - 4, (is_negative ? 1 : 0) + digits) - digits;
        store_bytes(p, text >> (8 * (8 - digits)));
    } else {
        const std::uint64_t high = whole / 100000000;
        const std::uint64_t high_text = eight_digit_text(static_cast<std::uint32_t>(high));
        const int high_digits = significant_digits(high_text);
        digits = high_digits + 8;
        p = out + std::max(Width - 4, (is_negative ? 1 : 0) + digits) - digits;
        store_bytes(p, high_text >> (8 * (8 - high_digits)));
        store_bytes(p + high_digits,
                    eight_digit_text(static_cast<std::uint32_t>(whole - high * 100000000)));
    }
    if (is_negative) p[-1] = '-';
    p += digits;
    std::memcpy(p, decimal_points.data() + 4 * decimals, 4);
    return p + 4;
}

// The fields of a run of values below 10^11 thousandths in magnitude (whole parts of at most
// eight digits), the count of digits carried from one to the next: it changes only where a
// power of ten is crossed, which within a segment is seldom, since its frequencies are monotonic.
template <int Width> class carried_fields {
  public:
    static constexpr std::uint64_t largest = 100000000000 - 1;

    // Writes the field at `out` and returns one past its end.
    char* write(char* out, std::uint64_t value)
    {
        const std::uint64_t is_negative = value >> 63;
        const std::uint64_t n = value & ~thousandths_series::negative;
        assert(n <= largest);
        const auto whole = static_cast<std::uint32_t>(n / 1000);
        const auto decimals = static_cast<std::uint32_t>(n) - whole * 1000;
        if (whole - low_ >= span_) count(whole);
        std::memcpy(out, "                ", 16);
        char* const p = out + lead_[is_negative];
        store_bytes(p, eight_digit_text(whole) >> shift_);
        if (is_negative != 0) p[-1] = '-';
        std::memcpy(p + digits_, decimal_points.data() + 4 * decimals, 4);
        return out + length_[is_negative];
    }

    // Whether `first`, `last` and every value between them, in a run of one sign whose
    // magnitudes are monotonic, have one count of digits; write_uniform then writes them without
    // looking at their sign or their count.
    bool uniform(std::uint64_t first, std::uint64_t last)
    {
        const auto first_whole =
            static_cast<std::uint32_t>((first & ~thousandths_series::negative) / 1000);
        const auto last_whole =
            static_cast<std::uint32_t>((last & ~thousandths_series::negative) / 1000);
        if (first_whole - low_ >= span_) count(first_whole);
        if (last_whole - low_ >= span_) return false;
        uniform_negative_ = (first & thousandths_series::negative) != 0;
        uniform_lead_ = lead_[uniform_negative_ ? 1 : 0];
        uniform_length_ = length_[uniform_negative_ ? 1 : 0];
        return true;
    }
    char* write_uniform(char* out, std::uint64_t value)
    {
        const std::uint64_t n = value & ~thousandths_series::negative;
        assert(n <= largest);
        const auto whole = static_cast<std::uint32_t>(n / 1000);
        const auto decimals = static_cast<std::uint32_t>(n) - whole * 1000;
        assert(whole - low_ < span_ &&
               ((value & thousandths_series::negative) != 0) == uniform_negative_);
        std::memcpy(out, "                ", 16);
        char* const p = out + uniform_lead_;
        store_bytes(p, eight_digit_text(whole) >> shift_);
        if (uniform_negative_) p[-1] = '-';
        std::memcpy(p + digits_, decimal_points.data() + 4 * decimals, 4);
        return out + uniform_length_;
    }

  private:
    void count(std::uint32_t whole)
    {
        digits_ = 1;
        low_ = 0;
        high_ = 10;
        for (; whole >= high_ && digits_ < 8; ++digits_) {
            low_ = high_;
            high_ = digits_ == 7 ? ~std::uint32_t{0} : high_ * 10;
        }
        span_ = high_ - low_;
        shift_ = 8 * (8 - digits_);
        for (int sign = 0; sign < 2; ++sign) {
            const int before_point = std::max(Width - 4, sign + digits_);
            lead_[sign] = before_point - digits_;
            length_[sign] = before_point + 4;
        }
    }

    // Digits of the whole part from low_ up to below high_, span_ above low_; none at first.
    std::uint32_t low_ = 0;
    std::uint32_t high_ = 0;
    std::uint32_t span_ = 0;
    int digits_ = 0;
    int shift_ = 0;
    // Where the digits start and where the field ends, without a sign and with one.
    int lead_[2] = {};
    int length_[2] = {};
    // Those of the run uniform() last accepted.
    bool uniform_negative_ = false;
    int uniform_lead_ = 0;
    int uniform_length_ = 0;
};

} // namespace trcx::line_text

// The two steps every exact conversion here starts and ends with: a double taken apart into its
// integer significand and power of two, and rounding to nearest with ties to even.
#pragma once

#include <bit>
#include <cstdint>

namespace trcx {

// value = (-1)^negative * significand * 2^exponent; significand below 2^53, 0 for zero. Only for
// finite values: an infinity or NaN comes out as a large finite one.
struct binary64 {
    bool negative;
    std::uint64_t significand;
    int exponent;
};

inline constexpr binary64 decompose(std::uint64_t bits)
{
    const auto biased = static_cast<int>((bits >> 52) & 0x7ff);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const bool negative = (bits >> 63) != 0;
    if (biased == 0) return {negative, fraction, -1074};
    return {negative, fraction | (std::uint64_t{1} << 52), biased - 1075};
}

inline constexpr binary64 decompose(double d)
{
    return decompose(std::bit_cast<std::uint64_t>(d));
}

// Whether a magnitude cut to `kept` rounds up to kept + 1, given the first bit cut off and
// whether any bit below that one was set: above one half always, on an exact half only to make
// kept even.
inline constexpr bool rounds_up(std::uint64_t kept, bool round_bit, bool sticky)
{
    return round_bit && (sticky || (kept & 1) != 0);
}

// The same for `rest`, the `shift` low bits cut off (1 to 64).
inline constexpr bool rounds_up(std::uint64_t kept, std::uint64_t rest, int shift)
{
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    return rounds_up(kept, (rest & half) != 0, (rest & (half - 1)) != 0);
}

} // namespace trcx

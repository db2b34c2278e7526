// The bin frequencies of one segment as a three-decimal field prints them: each one the double
// that extended_frequency gives, times 1000 and rounded to an integer, ties to even, with its
// sign. One exact fixed-point sum of the thousandths is advanced by one addition a bin and cut
// at its point; only where the cut lies so close to one half that the roundings to 64 bits and
// to a double could move it across is the bin's double worked out by frequency_series. Nothing
// of the host's floating-point arithmetic takes part.
#pragma once

#include "trcx/extended_precision.hpp"

#include <cstdint>
#include <optional>

namespace trcx {

class thousandths_series {
  public:
    // The sign of a frequency, above its magnitude in thousandths (below 10^18).
    static constexpr std::uint64_t negative = std::uint64_t{1} << 63;

    // The series from bin first_bin on, when it covers bins first_bin..last_bin (0 to 1023):
    // both steps finite, the sum exact in 127 bits with its point inside them, every frequency
    // below 10^15 in magnitude (where the field needs no more than 18 digits), and none of them
    // a negative zero.
    static std::optional<thousandths_series> covering(double startf, double resol, int first_bin,
                                                      int last_bin);

    // The next `count` bins' frequencies, each its magnitude in thousandths with `negative` set
    // for a negative one.
    void take(std::uint64_t* out, int count);

    // The largest magnitude in thousandths of the frequencies covered.
    std::uint64_t largest() const { return largest_; }
    // Whether they all have one sign, and so magnitudes monotonic in the bin.
    bool one_sign() const { return signs_ != signs::mixed; }

  private:
    enum class signs { positive, negative, mixed };

    thousandths_series(double startf, double resol) : frequencies_(startf, resol) {}
    template <bool PointInHighWord, signs Signs> void take_cut(std::uint64_t* out, int count);
    std::uint64_t exact_value(int bin) const;

    frequency_series frequencies_;
    int bin_ = 0;
    // The thousandths times 2^max(point_, 64), in two's complement, and what a bin adds to
    // them.
    std::uint64_t sum_hi_ = 0;
    std::uint64_t sum_lo_ = 0;
    std::uint64_t step_hi_ = 0;
    std::uint64_t step_lo_ = 0;
    int point_ = 0; // 1 to 120
    // How far, in 2^-64 of a thousandth, the frequency's double may lie from the exact sum; a
    // cut nearer one half than this is left to frequency_series. Zero when the sum always fits
    // a double, and then an exact half is a tie.
    std::uint64_t slack_ = 0;
    // Whether no sum, every sum or only some are negative; when every one is, the sums are
    // kept negated.
    signs signs_ = signs::mixed;
    std::uint64_t largest_ = 0;
};

} // namespace trcx

// The frequency step and the bin frequencies of a segment, computed as a floating-point unit
// with a 64-bit significand computes them: each intermediate result rounded to 64 significant
// bits (to nearest, ties to even) and only the stored result rounded to double. Done in integer
// arithmetic, so the result is the same on every host, whatever its long double is.
#pragma once

#include <cstdint>

namespace trcx {

// The double nearest the extended quotient of the extended difference lastf - startf by
// divisor. Non-finite inputs and a zero divisor give the IEEE infinity or NaN.
double extended_step(double startf, double lastf, int divisor);

// The double nearest the extended sum of startf and the extended product bin * resol, each
// step rounded on its own: the reference that frequency_series is checked against.
double extended_frequency(double startf, double resol, int bin);

// The frequencies of one segment, bin by bin, exactly as extended_frequency gives them, with
// what depends only on startf and resol worked out once and, for the bins of a trace row, the
// product and sum formed exactly in 128 bits before the two roundings.
class frequency_series {
  public:
    frequency_series(double startf, double resol);
    double at(int bin) const;

  private:
    double startf_;
    double resol_;
    // Set when at() can form the sum exactly in 128 bits for the bins of a trace row: startf's
    // significand moved to the common exponent, and how far the product moves.
    bool exact_ = false;
    bool start_negative_ = false;
    bool product_negative_ = false;
    std::uint64_t start_hi_ = 0;
    std::uint64_t start_lo_ = 0;
    std::uint64_t resol_significand_ = 0;
    int product_shift_ = 0;
    std::int64_t exponent_ = 0;
};

} // namespace trcx

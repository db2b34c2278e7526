// The frequency step and the bin frequencies of a segment, computed as a floating-point unit
// with a 64-bit significand computes them: each intermediate result rounded to 64 significant
// bits (to nearest, ties to even) and only the stored result rounded to double. Done in integer
// arithmetic, so the result is the same on every host, whatever its long double is.
#pragma once

namespace trcx {

// The double nearest the extended quotient of the extended difference lastf - startf by
// divisor. Non-finite inputs and a zero divisor give the IEEE infinity or NaN.
double extended_step(double startf, double lastf, int divisor);

// The double nearest the extended sum of startf and the extended product bin * resol.
double extended_frequency(double startf, double resol, int bin);

} // namespace trcx

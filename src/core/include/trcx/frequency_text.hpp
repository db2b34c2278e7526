// Frequencies as engineers write and read them: "12k", "20M", "1.5G" or "12e3" on a command
// line, "250.3 kHz" in a message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace trcx {

// A number as std::from_chars reads one ("12", "1.5", "12e3", "inf"), then optionally one SI
// prefix (k or K, M, G, T) and optionally "Hz" in any case: "12k", "20MHz", "1.5G", "0.25Hz".
// The prefix scales the decimal text before it is rounded, so "12.3k" is the double nearest to
// 12300, exactly "12.3e3". Nothing when the text is not such a number; a lower-case m (milli,
// or a mistyped M) is none either.
std::optional<double> parse_frequency(std::string_view text);

// A frequency for a person: six significant digits in Hz, kHz, MHz or GHz ("10 MHz",
// "250.3 kHz", "0.0625 Hz"), as a power of ten beyond them ("1.79769e+308 Hz"); "nan Hz",
// "inf Hz", "-inf Hz" for what is not a number.
std::string readable_frequency(double hz);

} // namespace trcx

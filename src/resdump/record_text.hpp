// A record's fields as people read them: frequencies in engineering units (the core's
// readable_frequency), stored text as UTF-8, dates and times, numbers that read back to the same
// double.
#pragma once

#include "trcx/code_page.hpp"
#include "trcx/frequency_text.hpp"
#include "trcx/record.hpp"

#include <cstddef>
#include <string>

namespace resdump {

using trcx::readable_frequency;

// The shortest text that reads back to v: "1e+07", "0.0625"; "nan", "inf", "-inf" otherwise.
std::string shortest(double v);

// v with exactly `decimals` digits after the point: "-70.0".
std::string with_decimals(double v, int decimals);

// Three significant digits without an exponent: "0.0256", "12.3"; a number of 1000 or more in
// whole units ("1000", "12346").
std::string three_digits(double v);

// A time for a person in three significant digits: "7.12 ps", "18.2 fs", "1.50 \u00b5s"; as a
// power of ten beyond attoseconds and seconds ("3.20e-20 s"); "nan s", "inf s" for what is not a
// number.
std::string readable_seconds(double seconds);

// Stored bytes up to the first NUL (or all of them), each byte read as Latin-1, as UTF-8: every
// byte kept, for scripts.
std::string latin1_text(const char* bytes, std::size_t size);

// The title as a person reads it: as the translation prints it, read in `encoding`, its control
// characters shown as \xNN.
std::string display_title(const trcx::MEASUREMENT& record,
                          trcx::text_encoding encoding = trcx::text_encoding::cp437);

// "1996-03-14 09:27:05", the stored fields as they are.
std::string date_time(const trcx::TIMEDATE& t);

} // namespace resdump

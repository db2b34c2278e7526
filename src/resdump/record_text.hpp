// A record's fields as people read them: frequencies in engineering units, stored text as
// UTF-8, dates and times, numbers that read back to the same double.
#pragma once

#include "trcx/code_page.hpp"
#include "trcx/record.hpp"

#include <cstddef>
#include <string>

namespace resdump {

// The shortest text that reads back to v: "1e+07", "0.0625"; "nan", "inf", "-inf" otherwise.
std::string shortest(double v);

// A frequency for a person: six significant digits in Hz, kHz, MHz or GHz ("10 MHz",
// "250.3 kHz", "0.0625 Hz"), as a power of ten beyond them ("1.79769e+308 Hz"); "nan Hz",
// "inf Hz", "-inf Hz" for what is not a number.
std::string readable_frequency(double hz);

// A time for a person: three significant digits in s, ms, us, ns, ps, fs or as ("1.44 ps");
// "nan s", "inf s" for what is not a number.
std::string readable_seconds(double s);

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

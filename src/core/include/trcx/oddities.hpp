// What is odd in a result file that loads, yet keeps no program from reading it: things an
// auditor of an old archive wants to hear about, none of which fails the file.
#pragma once

#include "trcx/result_file.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace trcx {

enum class oddity_kind {
    start_date,       // not a calendar date: the month, or the day in its month
    start_time,       // not a time of day: the hour, minute or second
    stop_date,        // as start_date, for the stop
    stop_time,        // as start_time, for the stop
    carrier,          // zero, negative, or not a finite number
    title_unended,    // no NUL in the title's 81 bytes
    caltones_in_part, // the file ends inside the Caltones table
    trailing_bytes,   // bytes after the Caltones table
    curve_gap,        // a stretch of the noise curve no segment measured
};

// The days of `month` (1 to 12) of `year`, by the Gregorian rule, which the DOS clock kept too.
int days_in_month(int year, int month);

struct oddity {
    oddity_kind kind;
    std::string note; // one line for people, without a line end
};

// The oddities of a loaded file, in the order of its fields; none for a file that is not odd,
// and none for a file that did not load (the record then holds only part of the file).
//   "start date 1996-13-42: month 13 is no month, day 42 is no day of any month"
//   "stop date 1997-02-29: day 29 is no day of February 1997"
//   "start time 25:61:99: hour 25 is no hour, minute 61 is no minute, second 99 is no second"
//   "carrier frequency is zero", "carrier frequency is negative: -1e+07 Hz",
//   "carrier frequency is not a number", "carrier frequency is infinite: -inf Hz"
//   "title has no terminating NUL in its 81 bytes"
//   "Caltones table only in part: 3 of its 12 doubles",
//   "Caltones table only in part: 3 of its 12 doubles and 5 of the next one's 8 bytes",
//   "Caltones table only in part: 5 of its first double's 8 bytes"
//   "1 byte follows the last table (Caltones)", "5000 bytes follow the last table (Caltones)"
//   "gap in the noise curve from 25 kHz to 1 MHz: no segment measured it" (one note a gap, the
//   gaps as noise_figures finds them)
std::vector<oddity> find_oddities(const result_file& file);

} // namespace trcx

/*
 * Collects notes on values that were read in but make no sense: impossible dates and times, an
 * unusable carrier, a title without its end, a last table there only in part, bytes after it, and
 * gaps in the noise curve. find_oddities runs the checks in a fixed order, and each appends to the
 * one vector it is given, so the notes keep that order. The record itself is only looked at, not
 * changed.
 */
#include "trcx/oddities.hpp"

#include "trcx/frequency_text.hpp"
#include "trcx/noise_figures.hpp"

#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace trcx {

int days_in_month(int year, int month)
{
    // The month indexes the table below, so it must be checked before the call; check_date does
    // this with month_ok.
    assert(1 <= month && month <= 12);
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 1900 divides by 100 but not by 400, so its February has 28 days; 2000 divides by 400 and has
    // 29.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

namespace {

const char* month_name(int month)
{
    constexpr const char* names[] = {"January",   "February", "March",    "April",
                                     "May",       "June",     "July",     "August",
                                     "September", "October",  "November", "December"};
    return names[month - 1];
}

// The fields' faults joined into one note, or nothing when there are none.
void add_note(std::vector<oddity>& notes, oddity_kind kind, const std::string& what,
              const std::vector<std::string>& faults)
{
    if (faults.empty()) return;
    std::string note = what + ":";
    for (std::size_t i = 0; i < faults.size(); ++i)
        note += (i == 0 ? " " : ", ") + faults[i];
    notes.push_back({kind, note});
}

// Gives at most one note per date, with its faults joined: 2023-02-30 as the start becomes "start
// date 2023-02-30: day 30 is no day of February 2023". The year is not judged by itself.
void check_date(std::vector<oddity>& notes, oddity_kind kind, const char* which, const TIMEDATE& t)
{
    std::vector<std::string> faults;
    const int year = t.yr, month = t.mo, day = t.day;
    const bool month_ok = month >= 1 && month <= 12;
    if (!month_ok) faults.push_back("month " + std::to_string(month) + " is no month");
    // month_ok must come first: it keeps a bad month out of both days_in_month and month_name,
    // which index their tables with it.
    if (month_ok && (day < 1 || day > days_in_month(year, month)))
        faults.push_back("day " + std::to_string(day) + " is no day of " + month_name(month) + " " +
                         std::to_string(year));
    else if (!month_ok && (day < 1 || day > 31)) // without a month, only the longest one can judge
        faults.push_back("day " + std::to_string(day) + " is no day of any month");
    char shown[64];
    std::snprintf(shown, sizeof shown, "%s date %04d-%02d-%02d", which, year, month, day);
    add_note(notes, kind, shown, faults);
}

void check_time(std::vector<oddity>& notes, oddity_kind kind, const char* which, const TIMEDATE& t)
{
    std::vector<std::string> faults;
    // Limits are exclusive, so hour 24 and second 60 are faults. Negative values can occur too, as
    // the file's bytes are decoded as signed.
    const struct {
        const char* name;
        int value, limit;
    } fields[] = {{"hour", t.hr, 24}, {"minute", t.min, 60}, {"second", t.sec, 60}};
    for (const auto& f : fields)
        if (f.value < 0 || f.value >= f.limit)
            faults.push_back(std::string(f.name) + " " + std::to_string(f.value) + " is no " +
                             f.name);
    char shown[64];
    std::snprintf(shown, sizeof shown, "%s time %02d:%02d:%02d", which, t.hr, t.min, t.sec);
    add_note(notes, kind, shown, faults);
}

// The shortest text that reads back to the same double, so that a note hides no digit.
std::string exact(double v)
{
    char text[32];
    // The longest shortest-form double takes 24 characters, so the buffer suffices and the error
    // code needs no look.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    return {text, end};
}

void check_carrier(std::vector<oddity>& notes, double carrier)
{
    std::string note;
    // NaN and infinity are tested before the sign: NaN would fail every comparison and pass
    // unnoticed, and minus infinity would be called merely negative.
    if (std::isnan(carrier))
        note = "carrier frequency is not a number";
    else if (std::isinf(carrier))
        note = "carrier frequency is infinite: " + exact(carrier) + " Hz";
    else if (carrier == 0)
        note = "carrier frequency is zero";
    else if (carrier < 0)
        note = "carrier frequency is negative: " + exact(carrier) + " Hz";
    if (!note.empty()) notes.push_back({oddity_kind::carrier, note});
}

std::string counted(std::uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void check_caltones(std::vector<oddity>& notes, std::size_t bytes)
{
    const std::size_t whole = 8 * caltones_count;
    // No bytes at all is no oddity, since the table is optional. With 20 bytes, doubles is 2 and
    // rest is 4, so the note tells of 2 doubles and 4 of the next one's 8 bytes.
    if (bytes == 0 || bytes == whole) return;
    const std::size_t doubles = bytes / 8, rest = bytes % 8;
    std::string note = "Caltones table only in part: ";
    if (doubles == 0)
        note += std::to_string(rest) + " of its first double's 8 bytes";
    else
        note += std::to_string(doubles) + " of its " + std::to_string(caltones_count) + " doubles" +
                (rest == 0 ? "" : " and " + std::to_string(rest) + " of the next one's 8 bytes");
    notes.push_back({oddity_kind::caltones_in_part, note});
}

} // namespace

std::vector<oddity> find_oddities(const result_file& file)
{
    std::vector<oddity> notes;
    // After a failed load the fields not reached are still zero, and a zero month or carrier would
    // be noted as if the file held it.
    if (!file.loaded()) return notes;
    const MEASUREMENT& record = *file.record;
    const load_report& report = file.report;
    check_date(notes, oddity_kind::start_date, "start", record.Starttime);
    check_time(notes, oddity_kind::start_time, "start", record.Starttime);
    check_date(notes, oddity_kind::stop_date, "stop", record.Stoptime);
    check_time(notes, oddity_kind::stop_time, "stop", record.Stoptime);
    check_carrier(notes, record.Carrier);
    // The search is bounded by the array, because a title that fills it has no NUL to stop at.
    if (std::memchr(record.Gtitle, '\0', sizeof record.Gtitle) == nullptr)
        notes.push_back({oddity_kind::title_unended, "title has no terminating NUL in its " +
                                                         std::to_string(gtitle_size) + " bytes"});
    check_caltones(notes, report.caltones_bytes);
    if (file.trailing_bytes > 0)
        notes.push_back({oddity_kind::trailing_bytes,
                         counted(file.trailing_bytes, "byte follows", "bytes follow") +
                             " the last table (Caltones)"});
    // The curve is built only from a plan that was not refused. Each gap gets its own note.
    if (!file.plan.refused)
        for (const curve_gap& g : build_noise_curve(record, file.plan).gaps)
            notes.push_back({oddity_kind::curve_gap, "gap in the noise curve from " +
                                                         readable_frequency(g.from_hz) + " to " +
                                                         readable_frequency(g.to_hz) +
                                                         ": no segment measured it"});
    return notes;
}

} // namespace trcx

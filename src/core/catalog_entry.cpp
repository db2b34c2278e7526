#include "trcx/catalog_entry.hpp"

#include "trcx/oddities.hpp"
#include "trcx/translation.hpp"

#include <cstdio>

namespace trcx {

std::optional<std::string> iso_date_time(const TIMEDATE& t)
{
    // A calendar date and time of day, as check's notes judge them; and a year of 0 or later,
    // which the four digits of ISO 8601 can write.
    if (t.mo < 1 || t.mo > 12 || t.day < 1) return std::nullopt;
    if (t.day > days_in_month(t.yr, t.mo) || t.hr < 0 || t.hr > 23 || t.min < 0 || t.min > 59 ||
        t.sec < 0 || t.sec > 59 || t.yr < 0)
        return std::nullopt;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.yr, t.mo, t.day, t.hr,
                  t.min, t.sec);
    return std::string(text);
}

std::string catalog_decade_column(double hz)
{
    static constexpr const char* units[] = {"hz", "khz", "mhz", "ghz"};
    int unit = 0;
    while (hz >= 1000 && unit < 3) {
        hz /= 1000;
        ++unit;
    }
    return "spot_" + std::to_string(static_cast<long long>(hz)) + units[unit];
}

catalog_entry catalog_entry_of(const result_file& file, const std::string& load_failure,
                               text_encoding encoding, std::span<const curve_point> mask)
{
    catalog_entry e;
    if (!load_failure.empty()) {
        e.refusal = load_failure;
        return e;
    }
    const MEASUREMENT& m = *file.record;
    e.title = shown_text(printed_title(m), encoding);
    e.carrier = m.Carrier;
    e.start = iso_date_time(m.Starttime);
    e.stop = iso_date_time(m.Stoptime);
    e.ranges = file.report.ranges;
    e.translated = !file.plan.refused;
    if (file.plan.refused) {
        e.refusal = describe(file.plan.refusal);
        return e;
    }
    e.segments_printed = file.plan.count;
    for (int i = 0; i < file.plan.count; ++i)
        e.points += file.plan.segments[i].last_bin - file.plan.segments[i].first_bin + 1;
    const noise_curve curve = build_noise_curve(m, file.plan);
    e.spurs = spur_table(curve);
    for (const double offset : catalog_decades)
        e.spot.push_back(spot_noise(curve, offset));
    e.whole = integrate_whole_curve(curve);
    if (!mask.empty()) e.mask = check_mask(curve, mask);
    return e;
}

} // namespace trcx

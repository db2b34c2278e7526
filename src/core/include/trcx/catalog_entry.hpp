// One file of an archive as a catalogue lists it: what it holds, how the translation judges it,
// and the phase-noise figures an engineer sorts an archive by. The programs and the module build
// their tables from this one value, so that they agree on every figure.
#pragma once

#include "trcx/code_page.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/result_file.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trcx {

// The offsets whose spot noise a catalogue holds, one column each: 1 Hz to 100 MHz.
inline constexpr std::array<double, 9> catalog_decades = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                          1e5, 1e6, 1e7, 1e8};

// "spot_1hz", "spot_10khz", ...: the column of the spot noise at one of catalog_decades.
std::string catalog_decade_column(double hz);

struct catalog_entry {
    bool translated = false; // the translation accepts the file
    std::string refusal;     // why not, as the library words it (a segment, or the load)
    // The rest when the file loaded:
    std::string title;                // as printed, decoded, control characters as \xNN
    double carrier = 0;               // Hz
    std::optional<std::string> start; // ISO 8601, when the stored fields make a date and time
    std::optional<std::string> stop;
    segment_ranges ranges{};
    int segments_printed = 0;
    long points = 0;
    std::vector<spur_entry> spurs;
    // The figures when translated: the spot noise at each of catalog_decades, the whole curve.
    std::vector<figure> spot;
    std::optional<band_noise> whole;
    std::optional<mask_check> mask;
};

// `load_failure`: why the file could not be loaded, empty when it was (then `file` is read);
// `mask`: a limit line to judge the curve against, or none.
catalog_entry catalog_entry_of(const result_file& file, const std::string& load_failure,
                               text_encoding encoding, std::span<const curve_point> mask = {});

// "1996-03-14T09:27:05", or nothing when the fields make no calendar date and time of day.
std::optional<std::string> iso_date_time(const TIMEDATE& t);

} // namespace trcx

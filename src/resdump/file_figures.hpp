// The phase-noise figures of one file, worked out once from its noise curve (the amplitudes read
// as L(f) in dBc/Hz): spot noise, integrated bands, spurs and a limit line's verdict. analyze
// writes them, plot draws them; neither works any out again.
#pragma once

#include "options.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/record.hpp"
#include "trcx/segments.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace resdump {

// Which bands: the whole curve, the common bands it covers and those asked for (each once), as
// analyze gives them; or those asked for alone, the whole curve when none is, as a plot shows
// one.
enum class band_choice { whole_common_and_asked, asked_or_whole };

struct file_figures {
    trcx::noise_curve curve;
    std::vector<std::pair<double, trcx::figure>> spots;          // each decade, then those asked
    std::vector<std::pair<std::string, trcx::band_noise>> bands; // named for people
    std::vector<trcx::spur_entry> spurs;
    const trcx::limit_line* mask_line = nullptr; // the file's carrier's, if any
    std::optional<trcx::mask_check> mask;
};

file_figures figures_of(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan,
                        const figure_options& asked, band_choice bands);

// The spot noise at each decade offset inside the curve, then at each of `asked` (each offset
// once).
std::vector<std::pair<double, trcx::figure>> spots_of(const trcx::noise_curve& curve,
                                                      const std::vector<double>& asked = {});

// "10 Hz to 1 MHz"
std::string band_name(double from, double to);

} // namespace resdump

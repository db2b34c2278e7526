// The phase-noise figures of a result file. Its ordinary points are read as single-sideband
// phase noise L(f) in dBc/Hz over the offset f in Hz, its spur points as discrete tones in dBc,
// listed apart. Between two neighbouring points the noise curve is a straight line on log-f and
// dB axes, a power law, so each figure follows from the points alone: spot noise is read off the
// line, and a band's integral is the exact integral of each power-law piece, summed.
//
// Which points make the curve: the points the translation prints (plan_translation, point_at),
// less those at 0 Hz or below, which have no place on a log axis. The segments are taken in
// ascending order of their lowest remaining frequency (at equal ones the finer step first, then
// FFT before HF and the lower index), and each contributes, in ascending frequency, only its
// points above the highest frequency taken before. So where segments overlap or touch, the one
// that starts lower owns the overlap: in a real file that is the one measured with the finer
// step. FFT segment 1 gives up its first point, at the 25 Hz where segment 0 ended, and an HF
// segment that starts below the last FFT segment's end joins the curve above it. Spur points
// follow the same rule, so a spur inside another segment's part is neither on the curve nor in
// the spur table. No two points taken share a frequency (of equal ones, the first taken stays),
// so no piece of the curve has zero width.
//
// Where the segments leave a stretch unmeasured, the curve has a gap: between two neighbouring
// printed points (spurs included) that no printed segment's range holds both of, wider than the
// step of the segment on either side by more than a millionth of that step (what the rounding of
// stored frequencies can add; a segment that starts one of its own steps above another's end, as
// an HF segment's first printed bin does, leaves no gap). The line across a gap would be invented
// data: a spot offset whose level would be read off it is refused, and so is a band that would
// integrate it, unless the caller asks to bridge gaps, which integrates the power law across and
// says which gaps it bridged. A limit line is judged only where the curve was measured.
//
// Every figure is a value or a refusal with its reason, never a number that merely looks right:
// the value of a refused figure is NaN.
#pragma once

#include "trcx/record.hpp"
#include "trcx/segments.hpp"

#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trcx {

// A vertex of the noise curve or of a limit line: an offset in Hz and a level in dB (dBc/Hz on
// the noise curve, dBc or dBc/Hz on a limit line).
struct curve_point {
    double freq;
    double db;
};

struct spur_point {
    double freq;
    double dbc;
    segment_kind kind;
    int index; // of its segment
    int bin;
};

// A stretch of offsets no segment measured: from_hz and to_hz are the printed points either side.
struct curve_gap {
    double from_hz;
    double to_hz;
    bool operator==(const curve_gap&) const = default;
};

struct noise_curve {
    std::vector<curve_point> points; // the ordinary points, strictly ascending in frequency
    std::vector<spur_point> spurs;   // the spur points, strictly ascending in frequency
    std::vector<curve_gap> gaps;     // ascending; none where the segments join up
    double carrier = 0;              // Hz, as the record holds it
    int at_or_below_zero = 0;        // printed points left out at 0 Hz or below
    int already_covered = 0;         // printed points left out as no higher than one taken before
    bool plan_refused = false;       // the translation is refused: no points
};

// The curve of the points `plan` prints from `record`, taken as described at the top; a refused
// plan gives a curve with plan_refused set and no points.
noise_curve build_noise_curve(const MEASUREMENT& record, const translation_plan& plan);

enum class figure_refusal {
    none,
    translation_refused, // the file's translation is refused, so it has no points
    too_few_points,      // the noise curve has fewer than two points
    not_finite,          // an offset or band edge asked for is infinite or NaN
    outside_curve,       // the offset or band reaches beyond the curve's first or last point
    empty_band,          // the band's lower edge is not below its upper edge
    carrier_unusable,    // jitter needs a carrier above 0 Hz that is a finite number
    not_representable,   // the result does not fit a double
    mask_unusable,       // a limit line needs two or more points, offsets above 0 ascending
    no_common_range,     // the curve and the limit line share no range of offsets
    in_gap,              // the offset's level would be read across a gap of the curve
    crosses_gap,         // the band would integrate across a gap of the curve
    mask_in_gap,         // the limit line's offsets on the curve all lie in a gap of it
};

// "the noise curve has fewer than two points"; for in_gap and crosses_gap without the gap's
// edges, which describe(figure) names.
std::string describe(figure_refusal reason);

// The value of what was refused.
inline constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// A value, or why there is none.
class figure {
  public:
    // A value that is not finite (an overflow on the way) is refused as not_representable.
    static figure of(double value);
    static figure refused(figure_refusal reason);
    // in_gap or crosses_gap, at `gap`.
    static figure refused_at(figure_refusal reason, curve_gap gap);

    bool ok() const { return reason_ == figure_refusal::none; }
    double value() const { return value_; } // NaN when refused
    figure_refusal refusal() const { return reason_; }
    const curve_gap& gap() const { return gap_; } // no_value edges unless refused at a gap

  private:
    figure(double value, figure_refusal reason, curve_gap gap = {no_value, no_value})
        : value_(value), reason_(reason), gap_(gap)
    {
    }
    double value_;
    figure_refusal reason_;
    curve_gap gap_;
};

// Why a figure was refused, a gap named by its edges: "the band crosses a gap in the noise
// curve, 25 kHz to 1 MHz, that no segment measured"; "computed" for a value.
std::string describe(const figure& f);

// "1 Hz to 25 kHz", "1 MHz to 40 MHz": the stretches the curve was measured over, from its first
// point to its last, split at its gaps; none for a curve without figures.
std::vector<curve_gap> curve_spans(const noise_curve& curve);

// What a band that crosses a gap of the curve gives: refused (crosses_gap, naming the first
// gap), or the power law between the gap's neighbouring points integrated across it.
enum class gap_rule { refuse, bridge };

// L(f) in dBc/Hz at `offset_hz`, from the first point of the curve to its last; the level of a
// point itself at its frequency. Refused in a gap (in_gap), unless `gaps` bridges it: then the
// power law between the points either side, as a bridged band integrates it.
figure spot_noise(const noise_curve& curve, double offset_hz, gap_rule gaps);
figure spot_noise(const noise_curve& curve, double offset_hz);

// 10^k correctly rounded, the same double on every system.
double power_of_ten(int k);

// The offsets 10^k Hz, k a whole number, from the curve's first point to its last, ascending;
// none for a curve of fewer than two points.
std::vector<double> decade_offsets(const noise_curve& curve);

struct band_noise {
    double from_hz;
    double to_hz;
    figure integrated_dbc; // 10 log10 of the integral of 10^(L/10) over the band
    figure rms_phase_rad;  // the square root of twice that integral
    figure rms_phase_deg;
    figure rms_jitter_s;            // rms_phase_rad / (2 pi carrier): the noise alone
    figure residual_fm_hz;          // the square root of twice the integral of f^2 10^(L/10)
    int spurs_in_band;              // spurs from from_hz to to_hz, both included
    figure total_jitter_s;          // the noise's jitter and each spur's, root-sum-square
    std::vector<curve_gap> bridged; // the gaps integrated across, when asked to bridge them
};

struct band_edges {
    double from_hz;
    double to_hz;
};

// The figures of the band from `from_hz` to `to_hz`, which must lie on the curve.
band_noise integrate_band(const noise_curve& curve, double from_hz, double to_hz,
                          gap_rule gaps = gap_rule::refuse);

// The figures of each band, in their order, as integrate_band gives them: each piece of the
// curve integrated once for all of them.
std::vector<band_noise> integrate_bands(const noise_curve& curve, std::span<const band_edges> bands,
                                        gap_rule gaps = gap_rule::refuse);
// The band from the curve's first point to its last; both no_value for a curve without figures.
band_edges whole_curve(const noise_curve& curve);
band_noise integrate_whole_curve(const noise_curve& curve, gap_rule gaps = gap_rule::refuse);

struct named_band {
    const char* name;
    double from_hz;
    double to_hz;
};

// Bands phase noise is commonly quoted over: 10 Hz to 1 MHz as data sheets of reference
// oscillators give it, 1 kHz to 10 MHz as those of synthesizers do, and the 12 kHz to 20 MHz of
// SONET / SDH clock jitter.
inline constexpr named_band common_bands[] = {
    {"10 Hz to 1 MHz", 10.0, 1e6},
    {"1 kHz to 10 MHz", 1e3, 1e7},
    {"12 kHz to 20 MHz", 12e3, 20e6},
};

// Those of common_bands that lie from the curve's first point to its last, in their order.
std::vector<named_band> common_bands_on(const noise_curve& curve);

struct spur_entry {
    spur_point spur;
    figure jitter_s; // sqrt(2 10^(dbc/10)) / (2 pi carrier)
};

// Every spur of the curve, ascending in frequency, with its jitter; also when the curve has too
// few ordinary points for any other figure.
std::vector<spur_entry> spur_table(const noise_curve& curve);

// The points of a limit line read from CSV text: one `offset_hz,dbc` pair a line, blanks around
// the numbers and blank lines allowed, CR LF line ends too. The first line that is not blank is a
// header when its fields are words: none is a number, none holds a digit. Offsets must be finite,
// above 0 and strictly ascending, levels finite, and there must be two points or more.
struct limit_line_parse {
    std::vector<curve_point> points; // empty when refused
    int line = 0;                    // the line, from 1, that refused; 0 when parsed or too few
    std::string refusal;             // empty when parsed
    bool ok() const { return refusal.empty(); }
};
limit_line_parse parse_limit_line(std::string_view text);
// "line 3: the offset is not a finite number", "the limit line has fewer than two points"
std::string describe(const limit_line_parse& parse);

struct spur_margin {
    spur_point spur;
    double margin_db; // the limit line minus the spur's level
    bool pass;        // margin_db >= 0
};

struct mask_check {
    figure_refusal refusal = figure_refusal::none;
    // When checked: the range both cover, and the worst margin there (the mask minus the curve,
    // in dB; below 0 fails) with its offset, the lowest of equal ones.
    double from_hz = no_value;
    double to_hz = no_value;
    bool pass = false;
    double worst_margin_db = no_value;
    double worst_offset_hz = no_value;
    std::vector<spur_margin> spurs; // each spur from the mask's first offset to its last
    bool spurs_pass = false;        // every one of them passes
};

// The curve judged against a limit line, power law between its points, over the range both
// cover, where the curve was measured (not across its gaps); the spurs judged apart, over the
// mask's range.
mask_check check_mask(const noise_curve& curve, std::span<const curve_point> mask);

// A limit line for the files of one carrier, or for every file.
struct limit_line {
    std::string name; // where it was read from, for people
    std::vector<curve_point> points;
};

// The limit lines a run judges files against: each file's carrier chooses its line, a line for
// every carrier standing in where none is given for the file's.
struct limit_lines {
    std::optional<limit_line> every;
    std::vector<std::pair<double, limit_line>> by_carrier; // carrier in Hz, its line

    bool empty() const { return !every && by_carrier.empty(); }
    // The line given for `carrier` (equal to it within a part in 10^9), or null.
    const limit_line* given_for(double carrier) const;
    // That line, or else the one for every carrier, or null.
    const limit_line* for_carrier(double carrier) const;
};

// The numeric core: one power-law piece from (fa, la) to (fb, lb), fa < fb, levels in dB.

// The level at f, fa <= f <= fb: straight on log-f and dB axes.
double power_law_level(double fa, double la, double fb, double lb, double f);

// The integral of f^weight 10^(L(f)/10) df from fa to fb, in closed form for any slope: weight
// 0 for the phase noise, 2 for the residual FM, as the figures compute them. The figures reach
// it through integrate_bands; it is given here so that the closed form can be held against
// numerical integration piece by piece. Within 0.75 units in the last place of the exact
// integral of the piece as its four doubles give it, the same to the bit on every system; inf
// where the integrand at an end, f^(weight + 1) 10^(L/10), overflows a double.
double power_law_integral(double fa, double la, double fb, double lb, int weight);

} // namespace trcx

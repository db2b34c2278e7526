#include "trcx/noise_figures.hpp"

#include "portable_math.hpp"
#include "trcx/frequency_text.hpp"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numbers>
#include <optional>

namespace trcx {
namespace {

using portable::dd;

// A point of a line as the closed forms of the pieces either side of it use it, worked out once
// for both: the logarithm of its offset, and for weight 0 and weight 2 the integrand over ln f,
// f^(weight + 1) 10^(L / 10), with its logarithm.
struct point_terms {
    double freq;
    double db;
    dd ln_f;
    dd ln_g[2];
    dd g[2];
};

point_terms terms_of(double f, double db)
{
    point_terms p{f, db, portable::log_dd(f), {}, {}};
    p.ln_g[0] = portable::add(portable::db_to_ln(db), p.ln_f);
    p.ln_g[1] = portable::add(p.ln_g[0], {2 * p.ln_f.hi, 2 * p.ln_f.lo});
    p.g[0] = portable::exp_dd(p.ln_g[0]);
    p.g[1] = portable::exp_dd(p.ln_g[1]);
    return p;
}

// Where a ratio x / y is below this, its logarithm is log1p's series: the difference of two
// logarithms, each within 2^-67, would keep too few of its digits.
constexpr double narrow_ratio = 1 + 0x1p-10;

// ln(x / y) for 0 < y <= x, ln x and ln y given, within 2^-56 of it (relative): their difference,
// or for a ratio below narrow_ratio log1p's series of the exact (x - y) / y, to z^6 (the next
// term is below 2^-63 of the sum).
dd log_ratio(double x, double y, dd ln_x, dd ln_y)
{
    assert(0 < y && y <= x);
    if (!(x < y * narrow_ratio)) return portable::sub(ln_x, ln_y);
    // Far from the overflow and the underflow two_prod has to keep away from, both scaled alike.
    const double scale = y > 0x1p900 ? 0x1p-200 : y < 0x1p-900 ? 0x1p200 : 1;
    const double ys = y * scale;
    const dd z = portable::div({x * scale - ys, 0}, {ys, 0}); // x - y is exact: y <= x < 2y
    const double zh = z.hi;
    const double series = zh * (-0.5 + zh * (1.0 / 3 + zh * (-0.25 + zh * (0.2 - zh / 6))));
    return portable::fast_two_sum(zh, z.lo - zh * z.lo + zh * series);
}

dd log_ratio(const point_terms& b, const point_terms& a)
{
    return log_ratio(b.freq, a.freq, b.ln_f, a.ln_f);
}

// The level at f on the piece from a to b, a.freq <= f <= b.freq, ln f given: straight on log-f
// and dB axes.
double level_between(const point_terms& a, const point_terms& b, double f, dd ln_f)
{
    assert(a.freq < b.freq && std::isfinite(a.db) && std::isfinite(b.db));
    assert(a.freq <= f && f <= b.freq);
    if (f == b.freq) return b.db;
    // The part of the piece's width on a log axis that lies below f.
    const double t = std::min(log_ratio(f, a.freq, ln_f, a.ln_f).hi / log_ratio(b, a).hi, 1.0);
    return a.db + (b.db - a.db) * t;
}

// The level at f on a line of two or more points, ascending, from its first to its last.
double level_on(std::span<const curve_point> line, double f)
{
    assert(line.size() >= 2 && line.front().freq <= f && f <= line.back().freq);
    // The piece that ends at the first point above f; at the last point, the last piece.
    auto right = std::upper_bound(line.begin(), line.end(), f,
                                  [](double x, const curve_point& p) { return x < p.freq; });
    if (right == line.end()) --right;
    const auto left = right - 1;
    return power_law_level(left->freq, left->db, right->freq, right->db, f);
}

// Below this |u|, (e^u - 1) / u is its series, to u^6 (the next term is below 2^-64 of it).
constexpr double small_rise = 0x1p-7;

// The piece's integral of f^weight 10^(L/10) (weight 0 or 2, index 0 or 1) within 2^-55 of it
// (relative). Over t = ln f the integrand is g = e^(ln g), ln g straight from a to b, so the
// integral is the width times the logarithmic mean of its ends: (g_b - g_a) / u times the width,
// u = ln g_b - ln g_a, worked out from the width and the levels (ln g_b - ln g_a itself would
// keep too few digits of a small u). g_a and g_b, each within 2^-66, leave (g_b - g_a) / u within
// 2^-58 where |u| >= small_rise, and below it the series of g_a (e^u - 1) / u takes over; no
// case apart where the slope makes u 0.
dd piece_integral(const point_terms& a, const point_terms& b, dd span, int index)
{
    // The width times weight + 1: 1, or 3 as 1 + 2, each step exact.
    const dd widths = index == 0 ? span : portable::add(span, {2 * span.hi, 2 * span.lo});
    const dd rise =
        portable::add(portable::mul(portable::two_sum(b.db, -a.db), portable::db_to_ln(1)), widths);
    // Integrands this far up are scaled down first, exactly: the splits of the products would
    // overflow. The result overflows where the integrand at an end does.
    const bool huge = std::max(a.g[index].hi, b.g[index].hi) > 0x1p900;
    const double down = huge ? 0x1p-200 : 1;
    const dd ga{a.g[index].hi * down, a.g[index].lo * down};
    dd sum;
    if (std::fabs(rise.hi) >= small_rise) {
        const dd gb{b.g[index].hi * down, b.g[index].lo * down};
        sum = portable::mul(span, portable::div(portable::sub(gb, ga), rise));
    } else {
        const double u = rise.hi;
        const double series =
            u *
            (0.5 + u * (1.0 / 6 + u * (1.0 / 24 + u * (1.0 / 120 + u * (1.0 / 720 + u / 5040)))));
        sum = portable::mul(span, portable::add(ga, {ga.hi * series, 0}));
    }
    if (!huge) return sum;
    return {sum.hi * 0x1p200, sum.lo * 0x1p200};
}

struct band_sums {
    dd noise{0, 0}; // the integral of 10^(L/10)
    dd fm{0, 0};    // of f^2 10^(L/10)
};

band_sums piece_integrals(const point_terms& a, const point_terms& b)
{
    assert(0 < a.freq && a.freq < b.freq);
    const dd span = log_ratio(b, a);
    assert(span.hi > 0);
    return {piece_integral(a, b, span, 0), piece_integral(a, b, span, 1)};
}

// The terms of a line's points and the integrals of its whole pieces, each worked out once, when
// a band first needs it: piece i runs from point i to point i + 1.
class whole_pieces {
  public:
    explicit whole_pieces(std::span<const curve_point> line)
        : line_(line), terms_(line.size()), term_made_(line.size(), false), sums_(line.size() - 1),
          made_(line.size() - 1, false)
    {
    }
    const point_terms& point(std::size_t i)
    {
        if (!term_made_[i]) {
            terms_[i] = terms_of(line_[i].freq, line_[i].db);
            term_made_[i] = true;
        }
        return terms_[i];
    }
    const band_sums& at(std::size_t i)
    {
        if (!made_[i]) {
            sums_[i] = piece_integrals(point(i), point(i + 1));
            made_[i] = true;
        }
        return sums_[i];
    }

  private:
    std::span<const curve_point> line_;
    std::vector<point_terms> terms_;
    std::vector<bool> term_made_;
    std::vector<band_sums> sums_;
    std::vector<bool> made_;
};

// The terms of `f` on the piece that ends at point `right`, f above the piece's start: the
// point's own where f is one.
point_terms terms_at(whole_pieces& pieces, std::size_t right, double f)
{
    const point_terms& b = pieces.point(right);
    if (f == b.freq) return b;
    const point_terms& a = pieces.point(right - 1);
    if (f == a.freq) return a;
    const dd ln_f = portable::log_dd(f);
    return terms_of(f, level_between(a, b, f, ln_f));
}

// The integrals over from..to, a band on the line with from < to: the pieces between its edges
// from `pieces`, the two cut at its edges worked out here. Summed in ascending order, in
// double-double: the sum is the exact sum of the pieces within 2^-100 of it.
band_sums band_integral(std::span<const curve_point> line, whole_pieces& pieces, double from,
                        double to)
{
    assert(line.size() >= 2 && line.front().freq <= from && from < to && to <= line.back().freq);
    auto right = static_cast<std::size_t>(
        std::upper_bound(line.begin(), line.end(), from,
                         [](double x, const curve_point& p) { return x < p.freq; }) -
        line.begin());
    point_terms a = terms_at(pieces, right, from);
    band_sums sum;
    // Piece by piece, the first and the last cut at the band's edges; `to` is reached before the
    // line's end.
    for (;; ++right) {
        const double fb = std::min(line[right].freq, to);
        const bool whole = a.freq == line[right - 1].freq && fb == line[right].freq;
        const point_terms b = whole ? pieces.point(right) : terms_at(pieces, right, fb);
        const band_sums piece = whole ? pieces.at(right - 1) : piece_integrals(a, b);
        sum.noise = portable::add(sum.noise, piece.noise);
        sum.fm = portable::add(sum.fm, piece.fm);
        if (fb == to) return sum;
        a = b;
    }
}

figure_refusal curve_refusal(const noise_curve& curve)
{
    if (curve.plan_refused) return figure_refusal::translation_refused;
    if (curve.points.size() < 2) return figure_refusal::too_few_points;
    return figure_refusal::none;
}

// The part of the curve's line that crosses `gap`: from its last point at or below the gap to
// its first at or above. Where a spur stands at a gap's edge the line reaches past it, to the
// ordinary points either side.
curve_gap line_across(const noise_curve& curve, const curve_gap& gap)
{
    const auto& p = curve.points;
    auto above = std::lower_bound(p.begin(), p.end(), gap.to_hz,
                                  [](const curve_point& q, double f) { return q.freq < f; });
    auto below = std::upper_bound(p.begin(), p.end(), gap.from_hz,
                                  [](double f, const curve_point& q) { return f < q.freq; });
    return {below == p.begin() ? gap.from_hz : std::prev(below)->freq,
            above == p.end() ? gap.to_hz : above->freq};
}

// Whether the open stretch from..to overlaps the curve's line across `gap` (from == to: the
// offset).
bool reads_across(const noise_curve& curve, const curve_gap& gap, double from, double to)
{
    const curve_gap line = line_across(curve, gap);
    return from < line.to_hz && to > line.from_hz;
}

// The first gap whose line the open stretch from..to overlaps, or null.
const curve_gap* gap_within(const noise_curve& curve, double from, double to)
{
    for (const curve_gap& g : curve.gaps)
        if (reads_across(curve, g, from, to)) return &g;
    return nullptr;
}

// Whether a stretch between two printed points is wider than a segment's step: by more than a
// millionth of the step, which the stored frequencies' rounding cannot add.
bool wider_than_step(double width, double resol)
{
    return width > std::fabs(resol) * (1 + 1e-6);
}

// The jitter of an RMS phase in radians at the carrier.
figure jitter(double rms_rad, double carrier)
{
    if (!(std::isfinite(carrier) && carrier > 0))
        return figure::refused(figure_refusal::carrier_unusable);
    return figure::of(rms_rad / (2 * std::numbers::pi * carrier));
}

band_noise refused_band(double from_hz, double to_hz, figure_refusal reason)
{
    const figure r = figure::refused(reason);
    return {from_hz, to_hz, r, r, r, r, r, 0, r, {}};
}

bool usable_mask(std::span<const curve_point> mask)
{
    if (mask.size() < 2) return false;
    double before = 0;
    for (const curve_point& p : mask) {
        if (!(std::isfinite(p.freq) && p.freq > before && std::isfinite(p.db))) return false;
        before = p.freq;
    }
    return true;
}

std::string_view trimmed(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// A whole field as a finite number.
bool finite_number(std::string_view field, double& value)
{
    const std::string_view s = trimmed(field);
    if (s.empty()) return false;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    return error == std::errc{} && end == s.data() + s.size() && std::isfinite(value);
}

std::vector<std::string_view> fields_of(std::string_view line)
{
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto comma = line.find(',', start);
        fields.push_back(line.substr(start, comma - start));
        if (comma == std::string_view::npos) return fields;
        start = comma + 1;
    }
}

} // namespace

double power_law_level(double fa, double la, double fb, double lb, double f)
{
    assert(0 < fa && fa < fb && std::isfinite(la) && std::isfinite(lb));
    assert(fa <= f && f <= fb);
    if (f == fb) return lb;
    const point_terms a{fa, la, portable::log_dd(fa), {}, {}};
    const point_terms b{fb, lb, portable::log_dd(fb), {}, {}};
    return level_between(a, b, f, portable::log_dd(f));
}

double power_law_integral(double fa, double la, double fb, double lb, int weight)
{
    assert(std::isfinite(fb) && std::isfinite(la) && std::isfinite(lb));
    assert(weight == 0 || weight == 2);
    const band_sums sums = piece_integrals(terms_of(fa, la), terms_of(fb, lb));
    return (weight == 0 ? sums.noise : sums.fm).hi;
}

noise_curve build_noise_curve(const MEASUREMENT& record, const translation_plan& plan)
{
    noise_curve curve;
    curve.carrier = record.Carrier;
    if (plan.refused) {
        curve.plan_refused = true;
        return curve;
    }
    struct taken {
        trace_point point;
        int bin;
    };
    struct taken_segment {
        const printed_segment* segment;
        std::vector<taken> points;
    };
    std::vector<taken_segment> segments;
    segments.reserve(static_cast<std::size_t>(plan.count));
    std::size_t printed = 0;
    for (int i = 0; i < plan.count; ++i) {
        const printed_segment& s = plan.segments[i];
        taken_segment sp{&s, {}};
        const auto bins = static_cast<std::size_t>(s.last_bin - s.first_bin + 1);
        sp.points.reserve(bins);
        printed += bins;
        const segment_points points(record, s);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trace_point p = points.at(bin);
            if (p.freq > 0)
                sp.points.push_back({p, bin});
            else
                ++curve.at_or_below_zero;
        }
        // A negative step runs a segment's frequencies downwards; most run upwards, already
        // in order.
        const auto lower = [](const taken& a, const taken& b) {
            return a.point.freq < b.point.freq;
        };
        if (!std::is_sorted(sp.points.begin(), sp.points.end(), lower))
            std::stable_sort(sp.points.begin(), sp.points.end(), lower);
        if (!sp.points.empty()) segments.push_back(std::move(sp));
    }
    std::stable_sort(segments.begin(), segments.end(),
                     [](const taken_segment& a, const taken_segment& b) {
                         const double fa = a.points.front().point.freq;
                         const double fb = b.points.front().point.freq;
                         if (fa != fb) return fa < fb;
                         return std::fabs(a.segment->resol) < std::fabs(b.segment->resol);
                     });
    // A gap where no segment's range reaches the next segment's lowest point.
    const taken_segment* reaching = nullptr; // the segment with the highest point so far
    for (const taken_segment& s : segments) {
        const double lo = s.points.front().point.freq;
        if (reaching != nullptr) {
            const double reach = reaching->points.back().point.freq;
            if (lo > reach && wider_than_step(lo - reach, reaching->segment->resol) &&
                wider_than_step(lo - reach, s.segment->resol))
                curve.gaps.push_back({reach, lo});
        }
        if (reaching == nullptr || s.points.back().point.freq > reaching->points.back().point.freq)
            reaching = &s;
    }
    curve.points.reserve(printed);
    double covered = 0;
    for (const taken_segment& s : segments) {
        for (const auto& [p, bin] : s.points) {
            if (p.freq <= covered) {
                ++curve.already_covered;
                continue;
            }
            covered = p.freq;
            if (p.spur)
                curve.spurs.push_back({p.freq, p.ampl, s.segment->kind, s.segment->index, bin});
            else
                curve.points.push_back({p.freq, p.ampl});
        }
    }
    return curve;
}

std::string describe(figure_refusal reason)
{
    switch (reason) {
    case figure_refusal::none:
        return "computed";
    case figure_refusal::translation_refused:
        return "the file's translation is refused, so it has no points";
    case figure_refusal::too_few_points:
        return "the noise curve has fewer than two points";
    case figure_refusal::not_finite:
        return "an offset asked for is not a finite number";
    case figure_refusal::outside_curve:
        return "the offset or band reaches beyond the noise curve's first or last point";
    case figure_refusal::empty_band:
        return "the band's lower edge is not below its upper edge";
    case figure_refusal::carrier_unusable:
        return "the carrier frequency is not a finite number above 0 Hz";
    case figure_refusal::not_representable:
        return "the result does not fit a double";
    case figure_refusal::mask_unusable:
        return "the limit line needs two or more points at ascending offsets above 0 Hz, with "
               "finite levels";
    case figure_refusal::no_common_range:
        return "the noise curve and the limit line share no range of offsets";
    case figure_refusal::in_gap:
        return "the offset lies in a gap in the noise curve that no segment measured";
    case figure_refusal::mask_in_gap:
        return "the limit line lies where the noise curve has a gap that no segment measured";
    case figure_refusal::crosses_gap:
        return "the band crosses a gap in the noise curve that no segment measured";
    }
    return "unknown reason";
}

std::string describe(const figure& f)
{
    const figure_refusal r = f.refusal();
    if (r != figure_refusal::in_gap && r != figure_refusal::crosses_gap) return describe(r);
    return std::string(r == figure_refusal::in_gap ? "the offset lies in" : "the band crosses") +
           " a gap in the noise curve, " + readable_frequency(f.gap().from_hz) + " to " +
           readable_frequency(f.gap().to_hz) + ", that no segment measured";
}

std::vector<curve_gap> curve_spans(const noise_curve& curve)
{
    std::vector<curve_gap> spans;
    if (curve_refusal(curve) != figure_refusal::none) return spans;
    double from = curve.points.front().freq;
    const double last = curve.points.back().freq;
    for (const curve_gap& g : curve.gaps) {
        if (g.to_hz <= from || g.from_hz >= last) continue; // beside the ordinary points
        spans.push_back({from, g.from_hz});
        from = g.to_hz;
    }
    spans.push_back({from, last});
    return spans;
}

figure figure::of(double value)
{
    if (!std::isfinite(value)) return {no_value, figure_refusal::not_representable};
    return {value, figure_refusal::none};
}

figure figure::refused(figure_refusal reason)
{
    assert(reason != figure_refusal::none);
    return {no_value, reason};
}

figure figure::refused_at(figure_refusal reason, curve_gap gap)
{
    assert(reason == figure_refusal::in_gap || reason == figure_refusal::crosses_gap);
    return {no_value, reason, gap};
}

figure spot_noise(const noise_curve& curve, double offset_hz, gap_rule gaps)
{
    if (const figure_refusal r = curve_refusal(curve); r != figure_refusal::none)
        return figure::refused(r);
    if (!std::isfinite(offset_hz)) return figure::refused(figure_refusal::not_finite);
    if (offset_hz < curve.points.front().freq || offset_hz > curve.points.back().freq)
        return figure::refused(figure_refusal::outside_curve);
    if (const curve_gap* g = gap_within(curve, offset_hz, offset_hz); g && gaps == gap_rule::refuse)
        return figure::refused_at(figure_refusal::in_gap, *g);
    return figure::of(level_on(curve.points, offset_hz));
}

figure spot_noise(const noise_curve& curve, double offset_hz)
{
    return spot_noise(curve, offset_hz, gap_rule::refuse);
}

double power_of_ten(int k)
{
    // from_chars rounds "1e-5" to the nearest double, where pow may not.
    char text[8] = {'1', 'e'};
    const char* end = std::to_chars(text + 2, text + sizeof text, k).ptr;
    double value = 0;
    std::from_chars(text, end, value);
    return value;
}

std::vector<double> decade_offsets(const noise_curve& curve)
{
    std::vector<double> decades;
    if (curve_refusal(curve) != figure_refusal::none) return decades;
    const double lo = curve.points.front().freq;
    const double hi = curve.points.back().freq;
    // log10 may round across a power of ten: one more on either side, within the normal doubles.
    const int first = std::max(static_cast<int>(std::floor(std::log10(lo))) - 1, -307);
    const int last = std::min(static_cast<int>(std::ceil(std::log10(hi))) + 1, 308);
    for (int k = first; k <= last; ++k) {
        const double decade = power_of_ten(k);
        if (lo <= decade && decade <= hi) decades.push_back(decade);
    }
    return decades;
}

std::vector<band_noise> integrate_bands(const noise_curve& curve, std::span<const band_edges> bands,
                                        gap_rule gaps)
{
    std::vector<band_noise> out;
    std::optional<whole_pieces> pieces; // for the bands on the curve
    for (const auto& [from_hz, to_hz] : bands) {
        figure_refusal r = curve_refusal(curve);
        if (r == figure_refusal::none) {
            if (!std::isfinite(from_hz) || !std::isfinite(to_hz))
                r = figure_refusal::not_finite;
            else if (!(from_hz < to_hz))
                r = figure_refusal::empty_band;
            else if (from_hz < curve.points.front().freq || to_hz > curve.points.back().freq)
                r = figure_refusal::outside_curve;
        }
        if (r != figure_refusal::none) {
            out.push_back(refused_band(from_hz, to_hz, r));
            continue;
        }
        std::vector<curve_gap> bridged;
        for (const curve_gap& g : curve.gaps)
            if (reads_across(curve, g, from_hz, to_hz)) bridged.push_back(g);
        if (!bridged.empty() && gaps == gap_rule::refuse) {
            const figure f = figure::refused_at(figure_refusal::crosses_gap, bridged.front());
            out.push_back({from_hz, to_hz, f, f, f, f, f, 0, f, {}});
            continue;
        }
        if (!pieces) pieces.emplace(curve.points);
        const band_sums sums = band_integral(curve.points, *pieces, from_hz, to_hz);
        const double noise = sums.noise.hi;
        const double fm = sums.fm.hi;
        double spur_power = 0;
        int spurs = 0;
        for (const spur_point& s : curve.spurs) {
            if (from_hz <= s.freq && s.freq <= to_hz) {
                spur_power += portable::power_ratio(s.dbc);
                ++spurs;
            }
        }
        const double rad = std::sqrt(2 * noise);
        out.push_back({from_hz, to_hz, figure::of(portable::decibels(sums.noise)), figure::of(rad),
                       figure::of(rad * (180 / std::numbers::pi)), jitter(rad, curve.carrier),
                       figure::of(std::sqrt(2 * fm)), spurs,
                       jitter(std::sqrt(2 * (noise + spur_power)), curve.carrier),
                       std::move(bridged)});
    }
    return out;
}

band_noise integrate_band(const noise_curve& curve, double from_hz, double to_hz, gap_rule gaps)
{
    const band_edges band{from_hz, to_hz};
    return integrate_bands(curve, {&band, 1}, gaps).front();
}

band_edges whole_curve(const noise_curve& curve)
{
    if (curve_refusal(curve) != figure_refusal::none) return {no_value, no_value};
    return {curve.points.front().freq, curve.points.back().freq};
}

band_noise integrate_whole_curve(const noise_curve& curve, gap_rule gaps)
{
    const band_edges whole = whole_curve(curve);
    return integrate_band(curve, whole.from_hz, whole.to_hz, gaps);
}

std::vector<named_band> common_bands_on(const noise_curve& curve)
{
    std::vector<named_band> on;
    if (curve_refusal(curve) != figure_refusal::none) return on;
    for (const named_band& band : common_bands)
        if (curve.points.front().freq <= band.from_hz && band.to_hz <= curve.points.back().freq)
            on.push_back(band);
    return on;
}

std::vector<spur_entry> spur_table(const noise_curve& curve)
{
    std::vector<spur_entry> table;
    for (const spur_point& s : curve.spurs)
        table.push_back({s, jitter(std::sqrt(2 * portable::power_ratio(s.dbc)), curve.carrier)});
    return table;
}

limit_line_parse parse_limit_line(std::string_view text)
{
    limit_line_parse parse;
    auto refuse = [&parse](int line, const char* reason) {
        parse.points.clear();
        parse.line = line;
        parse.refusal = reason;
        return parse;
    };
    bool first_text = true;
    int number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (trimmed(line).empty()) continue;

        const std::vector<std::string_view> fields = fields_of(line);
        double offset = 0;
        double level = 0;
        if (first_text) {
            first_text = false;
            double unused = 0;
            // A header names its columns in words: a field with a digit in it that is no number
            // is a number mistyped ("1O", "1e5 -120"), and the line is refused as data.
            const bool words = std::none_of(fields.begin(), fields.end(), [&](std::string_view f) {
                return finite_number(f, unused) ||
                       f.find_first_of("0123456789") != std::string_view::npos;
            });
            if (words) continue;
        }
        if (fields.size() != 2)
            return refuse(number, "the line does not hold two fields, offset_hz,dbc");
        if (!finite_number(fields[0], offset))
            return refuse(number, "the offset is not a finite number");
        if (!finite_number(fields[1], level))
            return refuse(number, "the level is not a finite number");
        if (!(offset > 0)) return refuse(number, "the offset is not above 0 Hz");
        if (!parse.points.empty() && !(offset > parse.points.back().freq))
            return refuse(number, "the offset is not above the one before");
        parse.points.push_back({offset, level});
    }
    if (parse.points.size() < 2) return refuse(0, "the limit line has fewer than two points");
    return parse;
}

std::string describe(const limit_line_parse& parse)
{
    if (parse.ok()) return "parsed";
    if (parse.line == 0) return parse.refusal;
    return "line " + std::to_string(parse.line) + ": " + parse.refusal;
}

mask_check check_mask(const noise_curve& curve, std::span<const curve_point> mask)
{
    mask_check check;
    check.refusal = curve_refusal(curve);
    if (check.refusal == figure_refusal::none && !usable_mask(mask))
        check.refusal = figure_refusal::mask_unusable;
    if (check.refusal != figure_refusal::none) return check;
    const double lo = std::max(curve.points.front().freq, mask.front().freq);
    const double hi = std::min(curve.points.back().freq, mask.back().freq);
    if (!(lo < hi)) {
        check.refusal = figure_refusal::no_common_range;
        return check;
    }
    // Both lines are straight on log-f axes between their vertices, so their difference is
    // straight between the vertices of either, and lowest at one of them.
    std::vector<double> vertices{lo, hi};
    for (const curve_point& p : curve.points)
        if (lo < p.freq && p.freq < hi) vertices.push_back(p.freq);
    for (const curve_point& p : mask)
        if (lo < p.freq && p.freq < hi) vertices.push_back(p.freq);
    std::sort(vertices.begin(), vertices.end());
    // Inside a gap the curve's level would be invented; its edges were measured.
    std::erase_if(vertices, [&curve](double f) { return gap_within(curve, f, f) != nullptr; });
    if (vertices.empty()) { // the range both cover lies in a gap: none of it was measured
        check.refusal = figure_refusal::mask_in_gap;
        return check;
    }
    check.from_hz = lo;
    check.to_hz = hi;
    double worst = std::numeric_limits<double>::infinity();
    for (const double f : vertices) {
        const double margin = level_on(mask, f) - level_on(curve.points, f);
        if (margin < worst) {
            worst = margin;
            check.worst_offset_hz = f;
        }
    }
    check.worst_margin_db = worst;
    check.pass = worst >= 0;

    check.spurs_pass = true;
    for (const spur_point& s : curve.spurs) {
        if (s.freq < mask.front().freq || s.freq > mask.back().freq) continue;
        const double margin = level_on(mask, s.freq) - s.dbc;
        check.spurs.push_back({s, margin, margin >= 0});
        check.spurs_pass = check.spurs_pass && margin >= 0;
    }
    return check;
}

const limit_line* limit_lines::given_for(double carrier) const
{
    for (const auto& [hz, line] : by_carrier)
        if (std::fabs(carrier - hz) <= 1e-9 * std::fabs(hz)) return &line;
    return nullptr;
}

const limit_line* limit_lines::for_carrier(double carrier) const
{
    if (const limit_line* line = given_for(carrier)) return line;
    return every ? &*every : nullptr;
}

} // namespace trcx

#include "plot.hpp"

#include "file_figures.hpp"
#include "plot_axes.hpp"
#include "plot_figures.hpp"
#include "plot_layout.hpp"
#include "plot_svg.hpp"
#include "record_text.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

namespace resdump {

namespace {

bool valid_range(const std::vector<double>& range)
{
    return range.empty() || (range.size() == 2 && std::isfinite(range[0]) &&
                             std::isfinite(range[1]) && range[0] < range[1]);
}

// Line widths in points: in an overlay, where the colour names the file, the weight tells FFT
// from HF (dashes vanish in dense noise).
constexpr double single_line = 0.8, overlay_fft_line = 0.7, overlay_hf_line = 1.8;
constexpr double key_line = 1.8;
constexpr double mask_line = 1.3;
constexpr PLINT dashed = 2; // PLplot's line style of long dashes

// A spot value's mark, a diamond this many mm from its centre to each corner, and how far its
// label stands aside from the mark and below it: clear of the dB or so that a noise floor
// scatters around the point.
constexpr double spot_mark_mm = 1.0, spot_label_aside_mm = 1.4, spot_label_clear_mm = 2.2;
// The character the key writes for it.
constexpr const char* spot_key = "#[0x25c6]";

// Steps in log f to each power-law piece of a limit line, so that it keeps its shape on a
// linear axis; on a logarithmic one each piece is straight.
constexpr int mask_steps_linear = 48;

// Spur marks: a Hershey circle that has no Unicode counterpart, so that every driver draws its
// strokes rather than a character of whatever font the viewer has.
constexpr PLINT spur_mark = 903;

struct curve {
    std::vector<PLFLT> x, y;   // a segment's points as drawn (log10 of the frequency on a
    std::vector<PLFLT> sx, sy; // logarithmic axis); its spurs
    trcx::segment_kind kind = trcx::segment_kind::fft;
    std::size_t input = 0; // which of the inputs
    PLINT colour = 0, spur_colour = 0;
    PLINT style = 1;  // PLplot's line style: solid, as every colour is a series' own
    double width = 0; // in points
};

// A line or the outline of an area, in the axes' coordinates.
struct outline {
    std::vector<PLFLT> x, y;
};

// What --annotate and --mask add. The marks in the window annotate the first file; the legend
// gives every file's figures.
struct annotations {
    bool phase_noise = false;      // the amplitudes read as L(f) in dBc/Hz over the offset
    std::vector<spot_value> spots; // inside the window
    std::vector<PLFLT> spot_x;
    PLINT spot_colour = text_colour;
    outline band;              // the area a single file's band integrates
    std::vector<outline> gaps; // a single file's gaps, the heights of the window
    std::vector<std::pair<const trcx::limit_line*, outline>> masks; // each line a file uses
    std::vector<outline> above;          // every file's stretches above its line
    std::vector<trcx::band_noise> bands; // each file's
    std::vector<std::string> mask_texts; // each file's
};

// What is drawn, and the window onto it in the axes' coordinates.
struct plot_data {
    std::vector<curve> curves;
    std::vector<rgb> colours; // of the series: an overlay's files, or a file's FFT and HF
    axes ticks;
    plot_window window;
    long left_out = 0;
    annotations notes;
};

// The ranges points span.
struct span {
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
    double ymin = xmin, ymax = -xmin;
    void take(double x, double y)
    {
        xmin = std::min(xmin, x), xmax = std::max(xmax, x);
        ymin = std::min(ymin, y), ymax = std::max(ymax, y);
    }
    bool empty() const { return !(xmin <= xmax); }
};

// The limit line each input is judged against (null for none), its carrier choosing it.
std::vector<const trcx::limit_line*> lines_of(const std::vector<plot_input>& inputs,
                                              const plot_options& options)
{
    std::vector<const trcx::limit_line*> lines;
    for (const plot_input& in : inputs)
        lines.push_back(options.masks.for_carrier(in.record->Carrier));
    return lines;
}

// Each line once, in the order the inputs first use it.
std::vector<const trcx::limit_line*> distinct(std::vector<const trcx::limit_line*> lines)
{
    std::vector<const trcx::limit_line*> once;
    for (const trcx::limit_line* line : lines)
        if (line && std::find(once.begin(), once.end(), line) == once.end()) once.push_back(line);
    return once;
}

// The curves, the axes and the window; an error for people when there is nothing to draw.
std::string gather_curves(const std::vector<plot_input>& inputs, const plot_options& options,
                          plot_data& d)
{
    const bool overlay = inputs.size() > 1;
    // Whether the frequency axis can be logarithmic depends on the frequencies above 0 Hz.
    span positive;
    bool any = false;
    for (const plot_input& in : inputs)
        for (int i = 0; i < in.plan.count; ++i) {
            const trcx::printed_segment& s = in.plan.segments[i];
            const trcx::segment_points points(*in.record, s);
            for (int bin = s.first_bin; bin <= s.last_bin; ++bin, any = true) {
                const trcx::trace_point p = points.at(bin);
                if (p.freq > 0) positive.take(p.freq, p.ampl);
            }
        }
    if (!any) return "no points to plot";
    const bool given_x = !options.xlim.empty();
    double xlow = given_x ? options.xlim[0] : positive.xmin;
    double xhigh = given_x ? options.xlim[1] : positive.xmax;
    // Without --linear the axis shows frequencies above 0 Hz, logarithmically; one with fewer
    // than two decades, which would have no scale to read, is drawn linear.
    const bool positive_only = !options.linear;
    if (positive_only && positive.empty())
        return "no points above 0 Hz to plot on a logarithmic frequency axis";
    const bool log = positive_only && spans_decades(xlow, xhigh);

    d.colours = colours_for(overlay ? static_cast<int>(inputs.size()) : 2);
    span shown; // in Hz and dBc
    for (std::size_t f = 0; f < inputs.size(); ++f)
        for (int i = 0; i < inputs[f].plan.count; ++i) {
            const trcx::printed_segment& s = inputs[f].plan.segments[i];
            const bool hf = s.kind == trcx::segment_kind::hf;
            const int series = overlay ? static_cast<int>(f) : hf ? 1 : 0;
            curve c;
            c.kind = s.kind;
            c.input = f;
            c.colour = series_colour(series);
            c.spur_colour = overlay ? c.colour : text_colour;
            c.width = overlay ? (hf ? overlay_hf_line : overlay_fft_line) : single_line;
            const trcx::segment_points points(*inputs[f].record, s);
            for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
                const trcx::trace_point p = points.at(bin);
                if (positive_only && !(p.freq > 0)) {
                    ++d.left_out;
                    continue;
                }
                const double x = log ? std::log10(p.freq) : p.freq;
                c.x.push_back(x);
                c.y.push_back(p.ampl);
                if (p.spur) c.sx.push_back(x), c.sy.push_back(p.ampl);
                if (!given_x || (p.freq >= xlow && p.freq <= xhigh)) shown.take(p.freq, p.ampl);
            }
            if (!c.x.empty()) d.curves.push_back(std::move(c));
        }
    if (!given_x) xlow = shown.xmin, xhigh = shown.xmax;
    // The window's amplitudes hold the limit lines where they cross the window's frequencies.
    for (const trcx::limit_line* line : distinct(lines_of(inputs, options))) {
        const std::vector<trcx::curve_point>& mask = line->points;
        if (shown.empty()) break;
        const double from = std::max(xlow, mask.front().freq);
        const double to = std::min(xhigh, mask.back().freq);
        if (from < to)
            for (const trcx::curve_point& p : mask_between(mask, from, to, 1))
                shown.take(p.freq, p.db);
    }

    plot_window& w = d.window;
    if (log) {
        w.xlow = std::log10(xlow), w.xhigh = std::log10(xhigh);
        d.ticks.x = log_axis(w.xlow, w.xhigh);
    } else {
        // PLplot's grid loop never ends where the window's span overflows.
        if (!std::isfinite(std::fabs(xlow) + std::fabs(xhigh) + (xhigh - xlow)))
            return "the frequencies lie too far out for a linear axis";
        if (xlow == xhigh) {
            const double pad = std::max(std::fabs(xlow) * 1e-3, 0.5);
            xlow -= pad, xhigh += pad;
        }
        w.xlow = xlow, w.xhigh = xhigh;
        d.ticks.x = linear_axis(xlow, xhigh);
    }
    // Amplitudes on whole 10 dB, with room above the highest point for its spur mark.
    if (!options.ylim.empty()) {
        w.ylow = options.ylim[0], w.yhigh = options.ylim[1];
    } else if (shown.empty()) {
        w.ylow = -170, w.yhigh = -90;
    } else {
        w.ylow = 10 * std::floor((shown.ymin - 1) / 10);
        w.yhigh = 10 * std::ceil((shown.ymax + 2) / 10);
    }
    d.ticks.y = amplitude_ticks(w.ylow, w.yhigh);
    return {};
}

// The figures of --annotate and --mask, and the marks for them in the axes' coordinates.
void annotate(const std::vector<plot_input>& inputs, const plot_options& options, plot_data& d)
{
    annotations& a = d.notes;
    a.phase_noise = options.annotate || !options.masks.empty();
    if (!a.phase_noise) return;
    const bool log = d.ticks.x.log, overlay = inputs.size() > 1;
    const auto x_of = [log](double f) { return log ? std::log10(f) : f; };
    const auto add = [&](outline& o, const std::vector<trcx::curve_point>& points) {
        for (const trcx::curve_point& p : points)
            o.x.push_back(x_of(p.freq)), o.y.push_back(p.db);
    };
    const int steps = log ? 1 : mask_steps_linear;
    const std::vector<const trcx::limit_line*> lines = lines_of(inputs, options);
    for (const trcx::limit_line* line : distinct(lines)) {
        const std::vector<trcx::curve_point>& mask = line->points;
        add(a.masks.emplace_back(line, outline{}).second,
            mask_between(mask, mask.front().freq, mask.back().freq, steps));
    }
    // The figures analyze gives for the band --annotate integrates, worked out once a file.
    figure_options asked;
    if (!options.band.empty()) asked.bands = {{options.band[0], options.band[1]}};
    asked.bridge_gaps = options.bridge_gaps;
    asked.masks = options.masks;
    const trcx::gap_rule gaps =
        options.bridge_gaps ? trcx::gap_rule::bridge : trcx::gap_rule::refuse;

    for (std::size_t f = 0; f < inputs.size(); ++f) {
        const file_figures figures =
            figures_of(*inputs[f].record, inputs[f].plan, asked, band_choice::asked_or_whole);
        const trcx::noise_curve& curve = figures.curve;
        if (!overlay)
            for (const trcx::curve_gap& g : curve.gaps) {
                const double from = std::max(x_of(g.from_hz), d.window.xlow);
                const double to = std::min(x_of(g.to_hz), d.window.xhigh);
                if (from < to)
                    a.gaps.push_back(
                        {{from, to, to, from},
                         {d.window.ylow, d.window.ylow, d.window.yhigh, d.window.yhigh}});
            }
        if (options.annotate) {
            const trcx::band_noise& band = figures.bands.front().second;
            a.bands.push_back(band);
            if (f == 0) {
                for (const spot_value& spot : spot_values(figures.spots))
                    if (d.window.inside(x_of(spot.freq), spot.dbc)) {
                        a.spots.push_back(spot);
                        a.spot_x.push_back(x_of(spot.freq));
                    }
                a.spot_colour = overlay ? series_colour(0) : text_colour;
            }
            if (!overlay && band.integrated_dbc.ok()) {
                const std::vector<trcx::curve_point> top =
                    curve_between(curve, band.from_hz, band.to_hz, gaps);
                a.band.x.push_back(x_of(band.from_hz)), a.band.y.push_back(d.window.ylow);
                add(a.band, top);
                a.band.x.push_back(x_of(band.to_hz)), a.band.y.push_back(d.window.ylow);
            }
        }
        if (!options.masks.empty() && !figures.mask_line) {
            a.mask_texts.push_back("no limit line for carrier " +
                                   readable_frequency(inputs[f].record->Carrier));
        } else if (figures.mask) {
            const std::vector<trcx::curve_point>& mask = figures.mask_line->points;
            a.mask_texts.push_back(mask_text(*figures.mask));
            for (const offset_range& r : stretches_above(curve, mask, *figures.mask)) {
                outline o;
                add(o, curve_between(curve, r.from_hz, r.to_hz));
                std::vector<trcx::curve_point> under =
                    mask_between(mask, r.from_hz, r.to_hz, steps);
                std::reverse(under.begin(), under.end());
                add(o, under);
                a.above.push_back(std::move(o));
            }
        }
    }
}

// Whether any vertex of the outline lies inside the window.
bool shows(const plot_window& w, const outline& o)
{
    for (std::size_t i = 0; i < o.x.size(); ++i)
        if (w.inside(o.x[i], o.y[i])) return true;
    return false;
}

// Every input shares the value `of` gives, or not.
template <typename Of> bool shared(const std::vector<plot_input>& inputs, Of of)
{
    return std::all_of(inputs.begin(), inputs.end(),
                       [&](const plot_input& in) { return of(in) == of(inputs[0]); });
}

// The heading and the legends' entries. Titles are shown as display_title gives them, control
// characters as \xNN, so that a title's LF cannot set the rest of it over the line below.
plot_texts heading_and_legend(const std::vector<plot_input>& inputs, const plot_options& options,
                              const plot_data& d, const page& p)
{
    const bool overlay = inputs.size() > 1;
    const trcx::text_encoding encoding = options.title_encoding;
    const bool same_title =
        shared(inputs, [&](const plot_input& in) { return display_title(*in.record, encoding); });
    const bool same_carrier =
        shared(inputs, [](const plot_input& in) { return readable_frequency(in.record->Carrier); });
    const trcx::MEASUREMENT& first = *inputs[0].record;
    plot_texts t;
    t.title = trcx::shown_name(options.title);
    if (t.title.empty() && same_title) t.title = display_title(first, encoding);
    if (t.title.empty() && !overlay) t.title = inputs[0].label;
    if (t.title.empty()) t.title = std::to_string(inputs.size()) + " result files";
    if (same_carrier) t.detail = "carrier " + readable_frequency(first.Carrier);
    if (!overlay) t.detail += ", started " + date_time(first.Starttime);

    if (overlay)
        for (std::size_t f = 0; f < inputs.size(); ++f) {
            const trcx::MEASUREMENT& m = *inputs[f].record;
            std::string text = inputs[f].label;
            if (!same_title) text += ": " + display_title(m, encoding);
            if (!same_carrier) text += ", carrier " + readable_frequency(m.Carrier);
            t.files.add(text + ", " + date_time(m.Starttime), PL_LEGEND_LINE,
                        series_colour(static_cast<int>(f)), p.line(key_line));
            t.file_names.push_back(inputs[f].label);
        }
    bool fft = false, hf = false, spur = false;
    for (const curve& c : d.curves) {
        for (std::size_t i = 0; i < c.x.size(); ++i)
            if (d.window.inside(c.x[i], c.y[i])) {
                (c.kind == trcx::segment_kind::hf ? hf : fft) = true;
                break;
            }
        for (std::size_t i = 0; i < c.sx.size(); ++i)
            spur = spur || d.window.inside(c.sx[i], c.sy[i]);
    }
    if (fft)
        t.key.add("FFT segments", PL_LEGEND_LINE, overlay ? key_colour : series_colour(0),
                  p.line(overlay ? overlay_fft_line : key_line));
    if (hf)
        t.key.add("HF segments", PL_LEGEND_LINE, overlay ? key_colour : series_colour(1),
                  p.line(overlay ? overlay_hf_line : key_line));
    const annotations& a = d.notes;
    if (spur)
        t.key.add(a.phase_noise ? "spur (dBc)" : "spur", PL_LEGEND_SYMBOL,
                  overlay ? key_colour : text_colour, 1);
    if (!a.phase_noise) return t;

    for (const spot_value& spot : a.spots)
        t.spot_labels.push_back(spot.label);
    if (!a.spots.empty())
        t.key.add(overlay ? "L(f) of " + inputs[0].label + " at each decade"
                          : "L(f) at each decade",
                  PL_LEGEND_SYMBOL, a.spot_colour, 1, 1, spot_key);
    for (const auto& [line, drawn] : a.masks) {
        const std::string name =
            trcx::shown_name(trcx::name_of(trcx::path_from_name(line->name).filename()));
        t.key.add("mask from " + name, PL_LEGEND_LINE, mask_colour, p.line(mask_line), dashed);
    }
    if (!a.gaps.empty()) t.key.add("gap: no segment measured", PL_LEGEND_COLOR_BOX, gap_colour, 1);
    if (std::any_of(a.above.begin(), a.above.end(),
                    [&](const outline& o) { return shows(d.window, o); }))
        t.key.add("above the mask", PL_LEGEND_COLOR_BOX, above_mask_colour, 1);
    // An overlay whose files share the band names it once, in the heading.
    const bool same_band = overlay && !a.bands.empty() &&
                           std::all_of(a.bands.begin(), a.bands.end(),
                                       [&](const trcx::band_noise& b) {
                                           return band_range(b) == band_range(a.bands[0]);
                                       }) &&
                           !band_range(a.bands[0]).empty();
    if (same_band)
        t.detail +=
            (t.detail.empty() ? "" : ", ") + std::string("integrated ") + band_range(a.bands[0]);
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        const PLINT colour = series_colour(static_cast<int>(f));
        if (f < a.bands.size()) {
            if (!overlay)
                t.figures.add(band_text(a.bands[f]),
                              a.band.x.empty() ? PL_LEGEND_NONE : PL_LEGEND_COLOR_BOX, band_colour,
                              1);
            else
                t.figures.add(inputs[f].label + ": " +
                                  (same_band ? band_figures(a.bands[f]) : band_text(a.bands[f])),
                              PL_LEGEND_LINE, colour, p.line(key_line));
        }
        if (f < a.mask_texts.size())
            t.figures.add(overlay ? inputs[f].label + ": " + a.mask_texts[f] : a.mask_texts[f],
                          overlay ? PL_LEGEND_LINE : PL_LEGEND_NONE, colour, p.line(key_line));
    }
    return t;
}

// Each spot value as a diamond on the curve, its label below and to the left: where a falling
// curve leaves room, clear of a limit line and of spurs, which lie above it. Where that would
// leave the window the label goes above and to the right, where a falling curve leaves room too.
void draw_spots(plstream& pls, const page& p, const plot_data& d, const plot_texts& t,
                const plot_layout& l)
{
    const plot_window& w = d.window;
    const double width_mm = l.window_width(p), height_mm = l.window_height(p);
    const double x_per_mm = (w.xhigh - w.xlow) / width_mm,
                 y_per_mm = (w.yhigh - w.ylow) / height_mm;
    const annotations& a = d.notes;
    pls.col0(a.spot_colour);
    for (std::size_t i = 0; i < a.spots.size(); ++i) {
        const double x = a.spot_x[i], y = a.spots[i].dbc;
        const double dx = spot_mark_mm * x_per_mm, dy = spot_mark_mm * y_per_mm;
        PLFLT xs[] = {x - dx, x, x + dx, x}, ys[] = {y, y + dy, y, y - dy};
        pls.fill(4, xs, ys);
    }
    pls.col0(text_colour);
    // Where the label before went, in mm of the window, so that two labels never overlap.
    double last_left = 0, last_right = -1, last_y = 0;
    for (std::size_t i = 0; i < a.spots.size(); ++i) {
        const double x_mm = (a.spot_x[i] - w.xlow) / x_per_mm;
        const double y_mm = (a.spots[i].dbc - w.ylow) / y_per_mm;
        const double label_mm = l.spot_label_mm[i];
        // PLplot sets text with its reference half a capital's height above the baseline.
        const double drop = spot_label_clear_mm + 0.5 * l.c;
        const bool left = x_mm - spot_label_aside_mm - label_mm - 0.5 * l.c > 0;
        const double left_mm =
            left ? x_mm - spot_label_aside_mm - label_mm : x_mm + spot_label_aside_mm;
        double y_label = left ? y_mm - drop : y_mm + drop;
        if (left_mm < last_right && last_left < left_mm + label_mm &&
            std::fabs(y_label - last_y) < 1.3 * l.c)
            y_label = last_y - 1.3 * l.c;
        if (y_label - l.c < 0) y_label = y_mm + drop;
        if (y_label + l.c > height_mm) y_label = y_mm - drop;
        last_left = left_mm, last_right = left_mm + label_mm, last_y = y_label;
        const double x = a.spot_x[i] + (left ? -1 : 1) * spot_label_aside_mm * x_per_mm;
        pls.ptex(x, w.ylow + y_label * y_per_mm, 1, 0, left ? 1 : 0,
                 plain(t.spot_labels[i]).c_str());
    }
}

void render(plstream& pls, const page& p, const plot_data& d, const plot_texts& t,
            const plot_layout& l)
{
    open_window(pls, p, l, d.window);
    pls.ssym(1.5 * l.c, 1.0);
    // Over more decades than labels fit, the axis is linear in the decades instead, labelled as
    // frequencies.
    const annotations& a = d.notes;
    // The band and the gaps under the grid, which stays readable over them.
    if (!a.band.x.empty()) {
        pls.col0(band_colour);
        pls.fill(static_cast<PLINT>(a.band.x.size()), a.band.x.data(), a.band.y.data());
    }
    pls.col0(gap_colour);
    for (const outline& o : a.gaps)
        pls.fill(static_cast<PLINT>(o.x.size()), o.x.data(), o.y.data());
    draw_grid(pls, p, d.ticks);

    pls.col0(above_mask_colour);
    for (const outline& o : a.above)
        pls.fill(static_cast<PLINT>(o.x.size()), o.x.data(), o.y.data());

    // HF first: where an overlay's heavier HF lines cross FFT lines, both stay visible.
    for (const trcx::segment_kind kind : {trcx::segment_kind::hf, trcx::segment_kind::fft})
        for (const curve& cv : d.curves)
            if (cv.kind == kind) {
                pls.col0(cv.colour);
                pls.width(p.line(cv.width));
                pls.lsty(cv.style);
                pls.line(static_cast<PLINT>(cv.x.size()), cv.x.data(), cv.y.data());
                pls.lsty(1);
            }
    for (const auto& [line, drawn] : a.masks) {
        pls.col0(mask_colour);
        pls.width(p.line(mask_line));
        pls.lsty(dashed);
        pls.line(static_cast<PLINT>(drawn.x.size()), drawn.x.data(), drawn.y.data());
        pls.lsty(1);
    }
    pls.width(p.line(0.9));
    for (const curve& cv : d.curves)
        if (!cv.sx.empty()) {
            pls.col0(cv.spur_colour);
            pls.sym(static_cast<PLINT>(cv.sx.size()), cv.sx.data(), cv.sy.data(), spur_mark);
        }
    draw_spots(pls, p, d, t, l);
    draw_frame(pls, p, l, d.ticks, t, t.files, frequency_axis_label(d.ticks.x, a.phase_noise),
               a.phase_noise ? "Phase noise L(f) (dBc/Hz)" : "Amplitude (dBc)");
}

} // namespace

const char* plotting_unavailable()
{
    return nullptr;
}

std::string plot_options_problem(const plot_options& o)
{
    int width = 0, height = 0;
    if (!parse_size(o.size, width, height))
        return "--size must be WIDTHxHEIGHT in pixels, each from " + std::to_string(smallest_side) +
               " to " + std::to_string(largest_side) + ", not " + o.size;
    if (!valid_range(o.xlim)) return "--xlim needs LOW,HIGH with LOW below HIGH";
    if (!valid_range(o.ylim)) return "--ylim needs LOW,HIGH with LOW below HIGH";
    if (!o.xlim.empty() && !o.linear && !(o.xlim[0] > 0))
        return "--xlim must lie above 0 Hz on a logarithmic frequency axis (--linear for 0 Hz)";
    // Amplitude words decode to -355.34 .. 355.32 dBc.
    if (!o.ylim.empty() && (o.ylim[0] < -1000 || o.ylim[1] > 1000))
        return "--ylim must lie within -1000 and 1000 dBc";
    if (!valid_range(o.band) || (!o.band.empty() && !(o.band[0] > 0)))
        return "--band needs FROM:TO in Hz with 0 below FROM and FROM below TO";
    return {};
}

std::string image_name_problem(const std::string& output)
{
    image_format format;
    if (format_for(output, format)) return {};
    return "cannot tell the image format of " + trcx::shown_name(output) +
           " (use .svg, .png or .pdf)";
}

struct text_measures::held {
    std::unique_ptr<ruler> measure;
};
text_measures::text_measures() : kept(std::make_unique<held>()) {}
text_measures::~text_measures() = default;

namespace {

// Everything an image is drawn from: its curves, its words and where they go.
struct image_plan {
    image_format format = image_format::svg;
    plot_data data;
    std::optional<page> p;
    plot_texts texts;
    plot_layout layout;
};

// Why the image cannot be drawn, for people; empty when `plan` holds all it needs.
std::string plan_image(const std::vector<plot_input>& inputs, const std::string& output,
                       const plot_options& options, image_plan& plan,
                       text_measures* measures = nullptr)
{
    if (!format_for(output, plan.format)) return image_name_problem(output);
    if (std::string problem = plot_options_problem(options); !problem.empty()) return problem;
    plot_data& data = plan.data;
    if (std::string problem = gather_curves(inputs, options, data); !problem.empty())
        return problem;
    annotate(inputs, options, data);

    int pixels_wide = 0, pixels_high = 0;
    parse_size(options.size, pixels_wide, pixels_high);
    const page& p = plan.p.emplace(plan.format, pixels_wide, pixels_high);
    std::unique_ptr<ruler> own;
    std::unique_ptr<ruler>& measure = measures != nullptr ? measures->kept->measure : own;
    if (!measure || !measure->measures_for(plan.format, p))
        measure = std::make_unique<ruler>(plan.format, p, data.colours);
    if (!measure->ok()) {
        const int error = errno;
        measure.reset();
        return std::string("cannot measure the image's text: ") + std::strerror(error);
    }
    plan.texts = heading_and_legend(inputs, options, data, p);
    plan.layout = arrange(*measure, p, data.ticks, data.window, plan.texts);
    return {};
}

} // namespace

plot_sketch sketch_plot(const std::vector<plot_input>& inputs, const std::string& output,
                        const plot_options& options)
{
    plot_sketch sketch;
    image_plan plan;
    sketch.error = plan_image(inputs, output, options, plan);
    if (!sketch.error.empty()) return sketch;
    const auto colour_of = [&](PLINT index) {
        return plan.data.colours.at(static_cast<std::size_t>(index - first_series_colour));
    };
    for (const curve& c : plan.data.curves)
        sketch.curves.push_back({c.input, c.kind, colour_of(c.colour), c.style, c.width});
    const legend_entries& files = plan.texts.files;
    for (int i = 0; i < files.size(); ++i) {
        const bool sample = files.opts[i] == PL_LEGEND_LINE;
        sketch.files.push_back({files.texts[i], sample,
                                sample ? colour_of(files.colours[i]) : rgb{}, files.styles[i]});
    }
    sketch.detail = plan.texts.detail;
    sketch.numbered = plan.texts.numbered;
    return sketch;
}

plot_result draw_plot(const std::vector<plot_input>& inputs, const std::string& output,
                      const plot_options& options, text_measures* measures)
{
    plot_result result;
    image_plan plan;
    result.error = plan_image(inputs, output, options, plan, measures);
    result.left_out = plan.data.left_out;
    if (!result.error.empty()) return result;
    result.numbered = plan.texts.numbered;
    const page& p = *plan.p;
    result.image = drawn_image(
        plan.format, p, plan.data.colours,
        [&](plstream& pls) { render(pls, p, plan.data, plan.texts, plan.layout); }, result.error);
    return result;
}

} // namespace resdump

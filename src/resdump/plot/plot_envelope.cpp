/*
 * Draws the envelope of one or more groups of noise curves with PLplot, as one image.
 * draw_envelope checks the output name and the options, then has gather turn the envelope and the
 * outliers' curves into pieces over log10 of the offset and settle the window and ticks. The texts
 * and a layout measured from them follow, and render draws from all of these. Series indices tie
 * the steps together: group k takes colour k, and the outliers take the colours after the last
 * group's. A problem found on the way ends up as text in the result's error.
 */
#include "plot_envelope.hpp"

#include "plot_axes.hpp"
#include "plot_layout.hpp"
#include "plot_svg.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace resdump {

namespace {

// Line widths in points: the medians stand out; an outlier's own curve, drawn over them, is
// thinner (dashes would vanish in its noise).
constexpr double median_line = 1.8, outlier_line = 1.0, key_line = 1.8;
// The spread is shaded in its group's colour, this opaque, so that spreads that overlap and the
// grid stay visible through it.
constexpr double spread_alpha = 0.25;

// x and y run in parallel, one entry of each per vertex: x is log10 of the offset in Hz, y a level
// in dB.
struct polyline {
    std::vector<PLFLT> x, y;
};

// Filled by gather and only read by render. spreads[k] and medians[k] belong to group k of the
// envelope; a group with nothing to draw keeps an empty entry, so that the index still gives the
// colour.
struct envelope_drawing {
    std::vector<std::vector<polyline>> spreads, medians; // per group, a piece per measured run
    std::vector<std::vector<polyline>> outliers;         // per outlier, a piece per span
    axes ticks;
    plot_window window;
};

// The colour of an outlier: those after the groups'.
PLINT outlier_colour(std::size_t groups, std::size_t i)
{
    return series_colour(static_cast<int>(groups + i));
}

// The translucent copy of a series colour: the copies follow the `count` series, in their order.
PLINT spread_colour(PLINT series, int count)
{
    // With 2 groups and 1 outlier count is 3, so a group's shading sits 3 places after its
    // median's colour. The outlier has a copy too, so that one step serves the whole series.
    return series + count;
}

// The pieces of each group and outlier, in log10 of the offset, and the window that holds them.
std::string gather(const trcx::population_envelope& e, const std::vector<double>& percentiles,
                   const std::vector<envelope_plot_outlier>& outliers, const plot_options& options,
                   envelope_drawing& d)
{
    if (percentiles.empty()) return "no percentiles to draw";
    // Positions in the caller's list, not levels: g.levels is indexed by percentile in that same
    // order, so the list need not be sorted. For 90, 50, 10 low is 2 and high is 0.
    const auto low = static_cast<std::size_t>(
        std::min_element(percentiles.begin(), percentiles.end()) - percentiles.begin());
    const auto high = static_cast<std::size_t>(
        std::max_element(percentiles.begin(), percentiles.end()) - percentiles.begin());
    // An exact comparison: medians are drawn just when the list holds 50.0 itself. texts_of makes
    // the same test, so the legend agrees with the drawing.
    const auto median_at = std::find(percentiles.begin(), percentiles.end(), 50.0);
    // The ranges start inverted, from +inf to -inf: the first level taken sets both ends, and a
    // range nothing has touched can still be told from a filled one.
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
    double ymin = xmin, ymax = -xmin;
    const bool given_x = !options.xlim.empty();
    // Widens the window's ranges by one level. With x limits given, offsets outside them are
    // passed over, so a level that is off the image can't stretch the y axis; the pieces keep
    // those vertices all the same.
    const auto take = [&](double f, double db) {
        if (given_x && (f < options.xlim[0] || f > options.xlim[1])) return;
        xmin = std::min(xmin, f), xmax = std::max(xmax, f);
        ymin = std::min(ymin, db), ymax = std::max(ymax, db);
    };
    for (const trcx::envelope_group& g : e.groups) {
        std::vector<polyline>& spread = d.spreads.emplace_back();
        std::vector<polyline>& median = d.medians.emplace_back();
        // Each pass takes one run of neighbouring offsets with files behind them, from i up to but
        // not including end. Counts of 0, 3, 2, 0, 4 give the runs 1 to 3 and 4 to 5, so nothing
        // is drawn across a gap.
        for (std::size_t i = 0; i < g.offset_hz.size();) {
            if (g.count[i] == 0) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < g.offset_hz.size() && g.count[end] > 0)
                ++end;
            polyline area, line;
            for (std::size_t k = i; k < end; ++k) {
                area.x.push_back(std::log10(g.offset_hz[k]));
                area.y.push_back(g.levels[high][k]);
                take(g.offset_hz[k], g.levels[high][k]);
                take(g.offset_hz[k], g.levels[low][k]);
                if (median_at != percentiles.end()) {
                    line.x.push_back(std::log10(g.offset_hz[k]));
                    line.y.push_back(
                        g.levels[static_cast<std::size_t>(median_at - percentiles.begin())][k]);
                }
            }
            // The outline went forward along the highest percentile and now comes back along the
            // lowest: 3 offsets give 6 vertices, high 0, 1, 2 and then low 2, 1, 0. Going forward
            // twice would make the outline cut across itself. k is lowered in the test, before the
            // body, so the unsigned index stops correctly even where i is 0.
            for (std::size_t k = end; k-- > i;) {
                area.x.push_back(std::log10(g.offset_hz[k]));
                area.y.push_back(g.levels[low][k]);
            }
            // A lone offset between gaps is no area: PLplot refuses one of two vertices.
            if (end - i > 1) spread.push_back(std::move(area));
            if (!line.x.empty()) median.push_back(std::move(line));
            i = end;
        }
    }
    // Nothing was taken: each offset had a count of 0 or lay outside the x limits. Returning here
    // also keeps the infinite ranges out of the logarithms and the axes below.
    if (!(xmin <= xmax)) return "no offset of the envelope to plot";
    for (const envelope_plot_outlier& o : outliers) {
        std::vector<polyline>& pieces = d.outliers.emplace_back();
        // Outliers are cut to the offsets taken from the envelope, xmin to xmax, and never widen
        // that range. They do widen the y range, so that a curve far above its group still fits
        // when no y limits are given. Each span becomes its own piece, which leaves the curve's
        // gaps open.
        for (const trcx::curve_gap& span : trcx::curve_spans(o.curve)) {
            polyline piece;
            for (const trcx::curve_point& p : o.curve.points)
                if (p.freq >= span.from_hz && p.freq <= span.to_hz && p.freq >= xmin &&
                    p.freq <= xmax) {
                    piece.x.push_back(std::log10(p.freq));
                    piece.y.push_back(p.db);
                    ymin = std::min(ymin, p.db), ymax = std::max(ymax, p.db);
                }
            // One point makes no line, but its level has already counted towards the y range.
            if (piece.x.size() > 1) pieces.push_back(std::move(piece));
        }
    }
    plot_window& w = d.window;
    // Limits that were given win over the data, which may fill just a part of them.
    w.xlow = std::log10(given_x ? options.xlim[0] : xmin);
    w.xhigh = std::log10(given_x ? options.xlim[1] : xmax);
    // A window of no width can't be scaled. A single offset of 1000 Hz gives 3 at both ends and
    // becomes 2.5 to 3.5, half a decade to each side.
    if (w.xlow == w.xhigh) w.xlow -= 0.5, w.xhigh += 0.5;
    d.ticks.x = log_axis(w.xlow, w.xhigh);
    if (!options.ylim.empty()) {
        w.ylow = options.ylim[0], w.yhigh = options.ylim[1];
    } else {
        // Rounded outwards to whole tens with at least 1 dB to spare: levels from -150 to -90 give
        // -160 and -80, as -15.1 rounds down to -16 and -8.9 up to -8.
        w.ylow = 10 * std::floor((ymin - 1) / 10);
        w.yhigh = 10 * std::ceil((ymax + 1) / 10);
    }
    d.ticks.y = amplitude_ticks(w.ylow, w.yhigh);
    return {};
}

// Words the title, the detail line and the legend. It must run after gather has accepted the
// percentiles, since the lowest and highest are read here without a test for an empty list.
plot_texts texts_of(const trcx::population_envelope& e, const std::vector<double>& percentiles,
                    const std::vector<envelope_plot_outlier>& outliers, const plot_options& options,
                    const page& p)
{
    plot_texts t;
    std::size_t files = 0;
    for (const trcx::envelope_group& g : e.groups)
        files += g.files;
    const std::string low =
        trcx::percentile_column(*std::min_element(percentiles.begin(), percentiles.end()));
    const std::string high =
        trcx::percentile_column(*std::max_element(percentiles.begin(), percentiles.end()));
    const bool median =
        std::find(percentiles.begin(), percentiles.end(), 50.0) != percentiles.end();
    t.title = trcx::shown_name(options.title);
    if (t.title.empty())
        t.title = "Envelope of " + std::to_string(files) + (files == 1 ? " unit" : " units") +
                  (e.groups.size() == 1 ? ", " + e.groups[0].name
                                        : " in " + std::to_string(e.groups.size()) + " groups");
    t.detail = (median ? "median, and " : "") + low + " to " + high +
               " shaded; each file counts only where it was measured";
    t.entries_of = "entries"; // a group's median and its spread
    for (std::size_t g = 0; g < e.groups.size(); ++g) {
        const trcx::envelope_group& group = e.groups[g];
        const PLINT colour = series_colour(static_cast<int>(g));
        const std::string name = trcx::shown_name(group.name) + ", " + files_count(group.files);
        if (median) t.files.add(name + ": median", PL_LEGEND_LINE, colour, p.line(key_line));
        // The box in the series colour: render shades it as the spread is, with a colour the
        // ruler's streams do not have.
        t.files.add(name + ": " + low + " to " + high, PL_LEGEND_COLOR_BOX, colour, 1);
    }
    for (std::size_t i = 0; i < outliers.size(); ++i) {
        const envelope_plot_outlier& o = outliers[i];
        // found.group indexes the envelope's groups, so an outlier has to come from this same
        // envelope. Its excess is worded against the highest percentile, the upper edge of the
        // shading.
        t.figures.add("outlier " + o.label + " (" + trcx::shown_name(e.groups[o.found.group].name) +
                          "): " + with_decimals(o.found.excess_db, 2) + " dB above " + high +
                          " at " + readable_frequency(o.found.offset_hz),
                      PL_LEGEND_LINE, outlier_colour(e.groups.size(), i), p.line(key_line));
    }
    return t;
}

// Draws from back to front: shading, grid, medians, outliers, then the frame with the legend. The
// colour map has to be filled first, because col0 picks its entries by index.
void render(plstream& pls, const page& p, const envelope_drawing& d, const plot_texts& t,
            const plot_layout& l, std::size_t groups, const std::vector<rgb>& series)
{
    // The page's colours, the series', and a translucent copy of each series colour after them.
    const int count = static_cast<int>(series.size());
    std::vector<rgb> colours(std::begin(page_colours), std::end(page_colours));
    colours.insert(colours.end(), series.begin(), series.end());
    colours.insert(colours.end(), series.begin(), series.end());
    std::vector<PLINT> r, g, b;
    std::vector<PLFLT> alpha;
    for (const rgb& c : colours) {
        const int i = static_cast<int>(r.size());
        r.push_back(c.r), g.push_back(c.g), b.push_back(c.b);
        // The index alone decides: with 3 series, entries from first_series_colour + 3 on are the
        // copies for shading. The series colours before them stay opaque for the lines.
        alpha.push_back(i >= first_series_colour + count ? spread_alpha
                        : i == above_mask_colour         ? above_mask_alpha
                                                         : 1.0);
    }
    pls.scmap0n(static_cast<PLINT>(colours.size()));
    pls.scmap0a(r.data(), g.data(), b.data(), alpha.data(), static_cast<PLINT>(colours.size()));

    // The window's x limits are log10 values just as the pieces' x are, so the vertices go to
    // PLplot as they stand.
    open_window(pls, p, l, d.window);
    for (std::size_t k = 0; k < d.spreads.size(); ++k) {
        pls.col0(spread_colour(series_colour(static_cast<int>(k)), count));
        for (const polyline& area : d.spreads[k])
            pls.fill(static_cast<PLINT>(area.x.size()), area.x.data(), area.y.data());
    }
    draw_grid(pls, p, d.ticks);
    for (std::size_t k = 0; k < d.medians.size(); ++k) {
        pls.col0(series_colour(static_cast<int>(k)));
        pls.width(p.line(median_line));
        for (const polyline& line : d.medians[k])
            pls.line(static_cast<PLINT>(line.x.size()), line.x.data(), line.y.data());
    }

    for (std::size_t i = 0; i < d.outliers.size(); ++i) {
        pls.col0(outlier_colour(groups, i));
        pls.width(p.line(outlier_line));
        for (const polyline& piece : d.outliers[i])
            pls.line(static_cast<PLINT>(piece.x.size()), piece.x.data(), piece.y.data());
    }
    // Each spread's legend entry is a box of its translucent colour.
    legend_entries shaded = t.files;
    // Only the copy is recoloured. The median entries are lines, not boxes, and so keep the opaque
    // colour their curves have.
    for (int i = 0; i < shaded.size(); ++i)
        if (shaded.opts[static_cast<std::size_t>(i)] == PL_LEGEND_COLOR_BOX)
            shaded.colours[static_cast<std::size_t>(i)] =
                spread_colour(shaded.colours[static_cast<std::size_t>(i)], count);
    draw_frame(pls, p, l, d.ticks, t, shaded, frequency_axis_label(d.ticks.x, true),
               "Phase noise L(f) (dBc/Hz)");
}

} // namespace

// The first problem found ends the call with its text in error, before anything is drawn.
plot_result draw_envelope(const trcx::population_envelope& envelope,
                          const std::vector<double>& percentiles,
                          const std::vector<envelope_plot_outlier>& outliers,
                          const std::string& output, const plot_options& options)
{
    plot_result result;
    result.error = image_name_problem(output);
    if (result.error.empty()) result.error = plot_options_problem(options);
    if (!result.error.empty()) return result;
    envelope_drawing drawing;
    result.error = gather(envelope, percentiles, outliers, options, drawing);
    if (!result.error.empty()) return result;

    // Both were checked by image_name_problem and plot_options_problem.
    image_format format = image_format::png;
    format_for(output, format);
    int pixels_wide = 0, pixels_high = 0;
    parse_size(options.size, pixels_wide, pixels_high);
    const page p(format, pixels_wide, pixels_high);
    // A colour for each group and each outlier, no two alike.
    const std::vector<rgb> series =
        colours_for(static_cast<int>(envelope.groups.size() + outliers.size()));
    // The ruler gets the format, page and series of the final image, so that the text it measures
    // matches what render draws.
    ruler measure(format, p, series);
    if (!measure.ok()) {
        result.error = std::string("cannot measure the image's text: ") + std::strerror(errno);
        return result;
    }
    plot_texts texts = texts_of(envelope, percentiles, outliers, options, p);
    const plot_layout layout = arrange(measure, p, drawing.ticks, drawing.window, texts);
    // The callback refers to locals of this call, such as drawing and layout, so it must not be
    // run after draw_envelope has returned.
    result.image = drawn_image(
        format, p, series,
        [&](plstream& pls) {
            render(pls, p, drawing, texts, layout, envelope.groups.size(), series);
        },
        result.error);
    return result;
}

} // namespace resdump

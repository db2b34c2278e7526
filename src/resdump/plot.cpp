#include "plot.hpp"

#include "record_text.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <plstream.h>

namespace resdump {

namespace {

enum class image_format { svg, png, pdf };

bool format_for(const std::string& output, image_format& format)
{
    const std::string ext =
        trcx::folded_name(trcx::name_of(trcx::path_from_name(output).extension()));
    if (ext == ".svg")
        format = image_format::svg;
    else if (ext == ".png")
        format = image_format::png;
    else if (ext == ".pdf")
        format = image_format::pdf;
    else
        return false;
    return true;
}

const char* device_name(image_format format)
{
    switch (format) {
    case image_format::svg:
        return "svg";
    case image_format::png:
        return "pngcairo";
    case image_format::pdf:
        return "pdfcairo";
    }
    return nullptr;
}

constexpr int smallest_side = 200, largest_side = 10000;

bool parse_size(const std::string& text, int& width, int& height)
{
    const char* end = text.data() + text.size();
    int w = 0, h = 0;
    const auto [x, wrong_width] = std::from_chars(text.data(), end, w);
    if (wrong_width != std::errc() || x == end || *x != 'x') return false;
    const auto [rest, wrong_height] = std::from_chars(x + 1, end, h);
    if (wrong_height != std::errc() || rest != end) return false;
    if (w < smallest_side || h < smallest_side || w > largest_side || h > largest_side)
        return false;
    width = w, height = h;
    return true;
}

bool valid_range(const std::vector<double>& range)
{
    return range.empty() || (range.size() == 2 && std::isfinite(range[0]) &&
                             std::isfinite(range[1]) && range[0] < range[1]);
}

// PLplot reads '#' as the start of an escape sequence.
std::string plain(std::string text)
{
    for (std::size_t at = 0; (at = text.find('#', at)) != std::string::npos; at += 2)
        text.insert(at, 1, '#');
    return text;
}

// The page and the sizes on it. Everything is laid out for the default page, 8 by 5 inches
// (1200 by 750 pixels) with 10-point text, and scaled with the page, so that every size shows
// the same picture. PLplot counts both drivers' units as 1/72 inch: pixels for PNG, points for
// SVG and PDF. Its character height is a capital letter's; the fonts it asks for are 1.34 times
// that from top to bottom.
struct page {
    int width = 0, height = 0;  // in the driver's units
    double units_per_point = 1; // of the default page

    static constexpr double mm_per_unit = 25.4 / 72;
    static constexpr double em_per_character = 1.34;

    page(image_format format, int pixels_wide, int pixels_high)
    {
        const double zoom = std::min(pixels_wide / 1200.0, pixels_high / 750.0);
        if (format == image_format::png) {
            width = pixels_wide, height = pixels_high;
            units_per_point = zoom * 150 / 72;
        } else {
            width = static_cast<int>(std::lround(pixels_wide * 72 / 150.0));
            height = static_cast<int>(std::lround(pixels_high * 72 / 150.0));
            units_per_point = zoom;
        }
    }
    double width_mm() const { return width * mm_per_unit; }
    double height_mm() const { return height * mm_per_unit; }
    // PLplot's character height, in mm, for text of `points` points. The SVG driver truncates
    // font sizes to whole points; a hair more keeps 12 from becoming 11.
    double character(double points) const
    {
        return (points * units_per_point + 1e-3) * mm_per_unit / em_per_character;
    }
    // A line `points` wide, in the driver's units.
    double line(double points) const { return points * units_per_point; }
};

constexpr double text_points = 10, title_points = 12;

// cmap0: background, text and axes, major and minor grid, the key's lines and marks, then one
// colour per series: FFT and HF of a single file, or each file of an overlay.
constexpr PLINT palette[][3] = {
    {255, 255, 255}, {0, 0, 0},     {200, 200, 200}, {232, 232, 232}, {64, 64, 64},
    {31, 119, 180},  {214, 39, 40}, {44, 160, 44},   {148, 103, 189}, {255, 127, 14},
    {23, 190, 207},  {140, 86, 75}, {227, 119, 194}, {188, 189, 34},  {127, 127, 127},
};
constexpr int palette_size = sizeof palette / sizeof palette[0];
enum : PLINT { text_colour = 1, grid_colour = 2, minor_grid_colour = 3, key_colour = 4 };
constexpr int first_series_colour = 5;

PLINT series_colour(int series)
{
    return first_series_colour + series % (palette_size - first_series_colour);
}

// Line widths in points: in an overlay, where the colour names the file, the weight tells FFT
// from HF (dashes vanish in dense noise).
constexpr double single_line = 0.8, overlay_fft_line = 0.7, overlay_hf_line = 1.8;
constexpr double key_line = 1.8;

// Spur marks: a Hershey circle that has no Unicode counterpart, so that every driver draws its
// strokes rather than a character of whatever font the viewer has. The legend's key can only
// write a character: the Unicode circle.
constexpr PLINT spur_mark = 903;
constexpr const char* spur_key = "#(840)";

void start_stream(plstream& pls, image_format format, const page& p, std::FILE* file)
{
    pls.sdev(device_name(format));
    // PLplot closes the file it writes to unless its name is "-": this one stays ours to read
    // back.
    pls.sfnam("-");
    pls.sfile(file);
    pls.spage(0, 0, p.width, p.height, 0, 0);
    PLINT r[palette_size], g[palette_size], b[palette_size];
    for (int i = 0; i < palette_size; ++i)
        r[i] = palette[i][0], g[i] = palette[i][1], b[i] = palette[i][2];
    pls.scmap0(r, g, b, palette_size);
    pls.init();
    pls.adv(0);
    pls.vpor(0, 1, 0, 1);
    pls.wind(0, 1, 0, 1);
}

using file_handle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

// One legend's entries and how each is drawn.
struct legend_entries {
    std::vector<std::string> texts;
    std::vector<PLINT> opts, colours, styles, symbol_numbers;
    std::vector<PLFLT> widths, symbol_scales;

    void add(std::string text, PLINT opt, PLINT colour, PLFLT width)
    {
        texts.push_back(std::move(text));
        opts.push_back(opt);
        colours.push_back(colour);
        styles.push_back(1);
        widths.push_back(width);
        symbol_scales.push_back(1.0);
        symbol_numbers.push_back(1);
    }
    // The first `count` entries only.
    void keep(int count)
    {
        const auto n = static_cast<std::size_t>(count);
        texts.resize(n), opts.resize(n), colours.resize(n), styles.resize(n);
        symbol_numbers.resize(n), widths.resize(n), symbol_scales.resize(n);
    }
    int size() const { return static_cast<int>(texts.size()); }
    int rows(int columns) const { return (size() + columns - 1) / columns; }
};

// A legend in rows of `columns`, with line samples `line_mm` long; its width in normalised
// page coordinates goes to `width`.
void draw_legend(plstream& pls, const legend_entries& e, int columns, double line_mm, const page& p,
                 PLINT position, double x, double y, PLFLT* width)
{
    std::vector<std::string> plain_texts;
    std::vector<const char*> texts, symbols(e.texts.size(), spur_key);
    for (const std::string& t : e.texts)
        plain_texts.push_back(plain(t));
    for (const std::string& t : plain_texts)
        texts.push_back(t.c_str());
    std::vector<PLINT> text_colours(e.texts.size(), text_colour);
    PLFLT height = 0;
    pls.legend(width, &height, PL_LEGEND_ROW_MAJOR, position, x, y, line_mm / p.width_mm(), 0, 0, 0,
               e.rows(columns), columns, e.size(), e.opts.data(), 0.8, 1.0, 1.8, 0.0,
               text_colours.data(), texts.data(), nullptr, nullptr, nullptr, nullptr,
               e.colours.data(), e.styles.data(), e.widths.data(), e.colours.data(),
               e.symbol_scales.data(), e.symbol_numbers.data(), symbols.data());
}

// How wide text and legends come out, found on streams of their own: PLplot has no public
// measure of text, but a legend reports the width it drew. The SVG driver has no font to measure
// with: it lays its legends out by the Hershey fonts' widths, while a viewer writes them in its
// sans-serif font, which the PDF driver measures on the same page in points. An SVG's text must
// fit by both.
class ruler {
  public:
    ruler(image_format format, const page& p) : page_(p)
    {
        add(format);
        if (format == image_format::svg) add(image_format::pdf);
    }
    bool ok() const { return ok_; }

    double legend_mm(const legend_entries& e, int columns, double line_mm)
    {
        return widest([&](plstream& pls) { return legend(pls, e, columns, line_mm, text_points); });
    }
    // Text `points` tall in one line, in mm: what writing it twice adds to a legend of it. (An
    // empty text is no baseline: cairo then reports the length of the text it measured last.)
    double text_mm(const std::string& text, double points, bool bold)
    {
        legend_entries once, twice;
        once.add(text, PL_LEGEND_NONE, text_colour, 1);
        twice.add(text + text, PL_LEGEND_NONE, text_colour, 1);
        return widest([&](plstream& pls) {
            pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, bold ? PL_FCI_BOLD : PL_FCI_MEDIUM);
            const double width = legend(pls, twice, 1, 0, points) - legend(pls, once, 1, 0, points);
            pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_MEDIUM);
            return width;
        });
    }
    // The text, shortened with "..." where it needs more than `room` mm.
    std::string fitted(std::string text, double room, double points, bool bold)
    {
        if (text_mm(text, points, bold) <= room) return text;
        while (!text.empty()) {
            text.resize(trcx::utf8_cut(text, text.size() - 1)); // a whole character at a time
            if (text_mm(text + "...", points, bold) <= room) break;
        }
        return text + "...";
    }
    // The most columns whose legend fits `room` mm, with its rows balanced.
    int columns(const legend_entries& e, double room, double line_mm)
    {
        if (e.size() == 0) return 1;
        int columns = e.size();
        while (columns > 1 && legend_mm(e, columns, line_mm) > room)
            --columns;
        const int rows = e.rows(columns);
        return (e.size() + rows - 1) / rows;
    }

  private:
    struct stream {
        explicit stream(std::FILE* f) : file(f, &std::fclose) {}
        file_handle file; // declared before the stream that writes to it, so it outlives it
        plstream pls;
    };

    void add(image_format format)
    {
        // Only the widths a stream reports are wanted, not its page.
        auto s = std::make_unique<stream>(std::fopen("/dev/null", "wb"));
        ok_ = ok_ && s->file;
        if (!s->file) return;
        start_stream(s->pls, format, page_, s->file.get());
        streams_.push_back(std::move(s));
    }
    template <typename Measure> double widest(Measure measure)
    {
        double mm = 0;
        for (const auto& s : streams_)
            mm = std::max(mm, measure(s->pls) * page_.width_mm());
        return mm;
    }
    double legend(plstream& pls, const legend_entries& e, int columns, double line_mm,
                  double points)
    {
        PLFLT width = 0;
        pls.schr(page_.character(points), 1.0);
        draw_legend(pls, e, columns, line_mm, page_,
                    PL_POSITION_SUBPAGE | PL_POSITION_INSIDE | PL_POSITION_TOP | PL_POSITION_LEFT,
                    0, 0, &width);
        return width;
    }

    const page& page_;
    bool ok_ = true;
    std::vector<std::unique_ptr<stream>> streams_;
};

// The frequency axis: logarithmic (x is log10 of the frequency, a major tick every `step`
// decades), or linear in Hz (a major tick every `step` Hz) labelled in a unit of its own.
struct frequency_axis {
    bool log = true;
    double step = 1;
    double unit = 1; // Hz per unit of a linear axis's labels
    const char* unit_name = "Hz";
    bool powers = false; // a linear axis's labels as powers of ten, where digits would run long
    int decimals = 0;    // of a linear axis's labels
};

// The smallest step of 1, 2 or 5 times a power of ten that crosses `span` in `count` steps or
// fewer.
double nice_step(double span, int count)
{
    const double rough = span / count;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double mantissa = rough / power;
    return (mantissa <= 1 ? 1 : mantissa <= 2 ? 2 : mantissa <= 5 ? 5 : 10) * power;
}

frequency_axis log_axis(double low, double high)
{
    frequency_axis axis;
    axis.step = std::max(1.0, nice_step(high - low, 8));
    return axis;
}

frequency_axis linear_axis(double low, double high)
{
    frequency_axis axis;
    axis.log = false;
    const double largest = std::max(std::fabs(low), std::fabs(high));
    static constexpr std::pair<double, const char*> units[] = {
        {1e9, "GHz"}, {1e6, "MHz"}, {1e3, "kHz"}, {1, "Hz"}};
    for (const auto& [hz, name] : units)
        if (largest >= hz || hz == 1) {
            axis.unit = hz, axis.unit_name = name;
            break;
        }
    axis.step = nice_step(high - low, 6);
    axis.decimals =
        std::max(0, static_cast<int>(-std::floor(std::log10(axis.step / axis.unit) + 1e-9)));
    if (largest >= 1e12 || axis.decimals > 4) {
        axis.unit = 1, axis.unit_name = "Hz", axis.powers = true;
        axis.decimals = std::clamp(
            static_cast<int>(std::floor(std::log10(largest)) - std::floor(std::log10(axis.step))),
            0, 15);
    }
    return axis;
}

// The amplitude axis: a major tick every `step` dBc.
struct amplitude_axis {
    double step = 10;
    int decimals = 0; // of its labels
};

amplitude_axis amplitude_ticks(double low, double high)
{
    amplitude_axis axis;
    axis.step = nice_step(high - low, 10);
    axis.decimals = std::max(0, static_cast<int>(-std::floor(std::log10(axis.step) + 1e-9)));
    return axis;
}

struct axes {
    frequency_axis x;
    amplitude_axis y;
};

std::string tick_label(const axes& a, PLINT which, double value)
{
    char label[64];
    if (which != PL_X_AXIS) {
        std::snprintf(label, sizeof label, "%.*f", a.y.decimals,
                      std::fabs(value) < a.y.step * 1e-6 ? 0.0 : value);
        return label;
    }
    if (a.x.log) {
        const long decade = std::lround(value);
        if (decade >= -3 && decade < 12)
            return readable_frequency(std::pow(10.0, static_cast<double>(decade)));
        std::snprintf(label, sizeof label, "1e%+03ld Hz", decade);
        return label;
    }
    const double shown = std::fabs(value) < a.x.step * 1e-6 ? 0.0 : value / a.x.unit;
    if (a.x.powers && shown != 0)
        std::snprintf(label, sizeof label, "%.*e", a.x.decimals, shown);
    else
        std::snprintf(label, sizeof label, "%.*f", a.x.powers ? 0 : a.x.decimals, shown);
    return label;
}

void label_tick(PLINT which, PLFLT value, char* label, PLINT length, PLPointer data)
{
    std::snprintf(label, static_cast<std::size_t>(length), "%s",
                  plain(tick_label(*static_cast<const axes*>(data), which, value)).c_str());
}

struct curve {
    std::vector<PLFLT> x, y;   // a segment's points as drawn (log10 of the frequency on a
    std::vector<PLFLT> sx, sy; // logarithmic axis); its spurs
    trcx::segment_kind kind = trcx::segment_kind::fft;
    PLINT colour = 0, spur_colour = 0;
    double width = 0; // in points
};

// What is drawn, and the window onto it in the axes' coordinates.
struct plot_data {
    std::vector<curve> curves;
    axes ticks;
    double xlow = 0, xhigh = 0, ylow = 0, yhigh = 0;
    long left_out = 0;

    bool inside(double x, double y) const
    {
        return x >= xlow && x <= xhigh && y >= ylow && y <= yhigh;
    }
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

// The curves, the axes and the window; an error for people when there is nothing to draw.
std::string collect(const std::vector<plot_input>& inputs, const plot_options& options,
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
    // Without --linear the axis shows frequencies above 0 Hz, logarithmically; PLplot labels
    // such an axis at its decades only, so one with fewer than two of them, which would have no
    // scale to read, is drawn linear.
    const bool positive_only = !options.linear;
    if (positive_only && positive.empty())
        return "no points above 0 Hz to plot on a logarithmic frequency axis";
    const bool log =
        positive_only && std::floor(std::log10(xhigh)) - std::ceil(std::log10(xlow)) >= 1;

    span shown; // in Hz and dBc
    for (std::size_t f = 0; f < inputs.size(); ++f)
        for (int i = 0; i < inputs[f].plan.count; ++i) {
            const trcx::printed_segment& s = inputs[f].plan.segments[i];
            const bool hf = s.kind == trcx::segment_kind::hf;
            const int series = overlay ? static_cast<int>(f) : hf ? 1 : 0;
            curve c;
            c.kind = s.kind;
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

    if (log) {
        d.xlow = std::log10(xlow), d.xhigh = std::log10(xhigh);
        d.ticks.x = log_axis(d.xlow, d.xhigh);
    } else {
        // PLplot's grid loop never ends where the window's span overflows.
        if (!std::isfinite(std::fabs(xlow) + std::fabs(xhigh) + (xhigh - xlow)))
            return "the frequencies lie too far out for a linear axis";
        if (xlow == xhigh) {
            const double pad = std::max(std::fabs(xlow) * 1e-3, 0.5);
            xlow -= pad, xhigh += pad;
        }
        d.xlow = xlow, d.xhigh = xhigh;
        d.ticks.x = linear_axis(xlow, xhigh);
    }
    // Amplitudes on whole 10 dB, with room above the highest point for its spur mark.
    if (!options.ylim.empty()) {
        d.ylow = options.ylim[0], d.yhigh = options.ylim[1];
    } else if (shown.empty()) {
        d.ylow = -170, d.yhigh = -90;
    } else {
        d.ylow = 10 * std::floor((shown.ymin - 1) / 10);
        d.yhigh = 10 * std::ceil((shown.ymax + 2) / 10);
    }
    d.ticks.y = amplitude_ticks(d.ylow, d.yhigh);
    return {};
}

// Every input shares the value `of` gives, or not.
template <typename Of> bool shared(const std::vector<plot_input>& inputs, Of of)
{
    return std::all_of(inputs.begin(), inputs.end(),
                       [&](const plot_input& in) { return of(in) == of(inputs[0]); });
}

// The words on the image: a heading of the title and what the files share; below the plot,
// one legend entry per file of an overlay, then a key to what the window shows.
struct plot_texts {
    std::string title, detail;
    legend_entries files, key;
};

plot_texts describe(const std::vector<plot_input>& inputs, const plot_options& options,
                    const plot_data& d, const page& p)
{
    const bool overlay = inputs.size() > 1;
    const bool same_title =
        shared(inputs, [](const plot_input& in) { return display_title(*in.record); });
    const bool same_carrier =
        shared(inputs, [](const plot_input& in) { return readable_frequency(in.record->Carrier); });
    const trcx::MEASUREMENT& first = *inputs[0].record;
    plot_texts t;
    t.title = options.title;
    if (t.title.empty() && same_title) t.title = display_title(first);
    if (t.title.empty() && !overlay) t.title = inputs[0].label;
    if (t.title.empty()) t.title = std::to_string(inputs.size()) + " result files";
    if (same_carrier) t.detail = "carrier " + readable_frequency(first.Carrier);
    if (!overlay) t.detail += ", started " + date_time(first.Starttime);

    if (overlay)
        for (std::size_t f = 0; f < inputs.size(); ++f) {
            const trcx::MEASUREMENT& m = *inputs[f].record;
            std::string text = inputs[f].label;
            if (!same_title) text += ": " + display_title(m);
            if (!same_carrier) text += ", carrier " + readable_frequency(m.Carrier);
            t.files.add(text + ", " + date_time(m.Starttime), PL_LEGEND_LINE,
                        series_colour(static_cast<int>(f)), p.line(key_line));
        }
    bool fft = false, hf = false, spur = false;
    for (const curve& c : d.curves) {
        for (std::size_t i = 0; i < c.x.size(); ++i)
            if (d.inside(c.x[i], c.y[i])) {
                (c.kind == trcx::segment_kind::hf ? hf : fft) = true;
                break;
            }
        for (std::size_t i = 0; i < c.sx.size(); ++i)
            spur = spur || d.inside(c.sx[i], c.sy[i]);
    }
    if (fft)
        t.key.add("FFT segments", PL_LEGEND_LINE, overlay ? key_colour : series_colour(0),
                  p.line(overlay ? overlay_fft_line : key_line));
    if (hf)
        t.key.add("HF segments", PL_LEGEND_LINE, overlay ? key_colour : series_colour(1),
                  p.line(overlay ? overlay_hf_line : key_line));
    if (spur) t.key.add("spur", PL_LEGEND_SYMBOL, overlay ? key_colour : text_colour, 1);
    return t;
}

// Where everything goes, in mm of the page; most distances in character heights `c` of the
// body text.
struct plot_layout {
    double c = 0;
    double left = 0, right = 0, top = 0, bottom = 0; // the plot window's margins
    double line_mm = 0, row_mm = 0;                  // a legend's line samples and rows
    int file_columns = 1, key_columns = 1;
    double title_points = 0;

    double amplitude_label = 0; // left of the window

    static constexpr double axis_label = 3.2, legends = 4.6; // below the window
    static constexpr double detail_line = 1.3;               // above
};

// Fits the texts to the page (shortening what cannot fit) and lays it out.
plot_layout arrange(ruler& measure, const page& p, const plot_data& d, plot_texts& t)
{
    plot_layout l;
    const double c = l.c = p.character(text_points), ct = p.character(title_points);
    l.line_mm = 2.8 * c, l.row_mm = 1.8 * c;
    // PLplot ends the amplitude labels half a character from the window; the axis label, a
    // character's height tall, follows them.
    double widest = 0;
    for (double y = std::ceil(d.ylow / d.ticks.y.step) * d.ticks.y.step; y <= d.yhigh;
         y += d.ticks.y.step)
        widest = std::max(widest,
                          measure.text_mm(tick_label(d.ticks, PL_Y_AXIS, y), text_points, false));
    l.amplitude_label = 0.5 + widest / c + 1.2;
    l.left = (l.amplitude_label + 1.6) * c;
    // The last tick's label is centred on its tick and may reach past the window's right edge.
    l.right = 3.0 * c;
    const double last_tick = std::floor(d.xhigh / d.ticks.x.step) * d.ticks.x.step;
    const double window_mm = p.width_mm() - l.left - l.right;
    l.right = std::max(
        l.right,
        measure.text_mm(tick_label(d.ticks, PL_X_AXIS, last_tick), text_points, false) / 2 -
            (d.xhigh - last_tick) / (d.xhigh - d.xlow) * window_mm + c);

    // Headings and legends are centred on the plot window, which sits right of the page's
    // centre.
    const double room = p.width_mm() - std::fabs(l.left - l.right) - 2 * c;
    l.title_points = title_points;
    while (l.title_points > 0.75 * title_points &&
           measure.text_mm(t.title, l.title_points, true) > room)
        l.title_points -= 0.25;
    t.title = measure.fitted(t.title, room, l.title_points, true);
    t.detail = measure.fitted(t.detail, room, text_points, false);
    l.top = (plot_layout::detail_line + 2.0) * c + 0.7 * ct + 0.8 * c;

    for (legend_entries* e : {&t.files, &t.key})
        for (std::string& text : e->texts)
            text = measure.fitted(text, room - l.line_mm - 2 * c, text_points, false);
    l.file_columns = measure.columns(t.files, room, l.line_mm);
    l.key_columns = measure.columns(t.key, room, l.line_mm);
    // The plot window keeps two fifths of the page: files beyond what the legend then holds are
    // counted in its last entry.
    const double fixed =
        l.top + (plot_layout::legends + 1.4) * c + t.key.rows(l.key_columns) * l.row_mm + 0.4 * c;
    const int most_rows = std::max(1, static_cast<int>((0.6 * p.height_mm() - fixed) / l.row_mm));
    if (t.files.rows(l.file_columns) > most_rows) {
        const int kept = most_rows * l.file_columns - 1;
        const int more = t.files.size() - kept;
        t.files.keep(kept);
        t.files.add("and " + std::to_string(more) + " more files", PL_LEGEND_NONE, text_colour, 1);
    }
    l.bottom = (plot_layout::legends + 1.4) * c + t.files.rows(l.file_columns) * l.row_mm +
               (t.files.size() ? 0.4 * c : 0) + t.key.rows(l.key_columns) * l.row_mm;
    return l;
}

void render(plstream& pls, const page& p, const plot_data& d, const plot_texts& t,
            const plot_layout& l)
{
    const double c = l.c;
    pls.smaj(0.8 * c, 1.0);
    pls.smin(0.45 * c, 1.0);
    pls.ssym(1.5 * c, 1.0);
    pls.schr(c, 1.0);
    const double vp_bottom = l.bottom / p.height_mm(), vp_top = 1 - l.top / p.height_mm();
    pls.vpor(l.left / p.width_mm(), 1 - l.right / p.width_mm(), vp_bottom, vp_top);
    pls.wind(d.xlow, d.xhigh, d.ylow, d.yhigh);

    // PLplot's logarithmic axis has a major tick every decade and a light grid at 2 to 9 times
    // each (drawn only with the major grid, which is drawn over it). Over more decades than
    // labels fit, the axis is linear in the decades instead, labelled as frequencies.
    const bool decades = d.ticks.x.log && d.ticks.x.step == 1;
    pls.width(p.line(0.5));
    if (decades) {
        pls.col0(minor_grid_colour);
        pls.box("ghl", 0, 0, "", 0, 0);
    }
    pls.col0(grid_colour);
    pls.box(decades ? "gl" : "g", d.ticks.x.step, 0, "g", d.ticks.y.step, 0);

    // HF first: where an overlay's heavier HF lines cross FFT lines, both stay visible.
    for (const trcx::segment_kind kind : {trcx::segment_kind::hf, trcx::segment_kind::fft})
        for (const curve& cv : d.curves)
            if (cv.kind == kind) {
                pls.col0(cv.colour);
                pls.width(p.line(cv.width));
                pls.line(static_cast<PLINT>(cv.x.size()), cv.x.data(), cv.y.data());
            }
    pls.width(p.line(0.9));
    for (const curve& cv : d.curves)
        if (!cv.sx.empty()) {
            pls.col0(cv.spur_colour);
            pls.sym(static_cast<PLINT>(cv.sx.size()), cv.sx.data(), cv.sy.data(), spur_mark);
        }

    pls.col0(text_colour);
    pls.width(p.line(0.8));
    axes ticks = d.ticks;
    pls.slabelfunc(label_tick, &ticks);
    pls.box(decades ? "bcnstlo" : "bcnsto", d.ticks.x.step, 0, "bcnstvo", d.ticks.y.step, 0);
    pls.slabelfunc(nullptr, nullptr);
    const std::string xlabel =
        d.ticks.x.log ? "Frequency" : std::string("Frequency (") + d.ticks.x.unit_name + ")";
    pls.mtex("b", plot_layout::axis_label, 0.5, 0.5, xlabel.c_str());
    pls.mtex("l", l.amplitude_label, 0.5, 0.5, "Amplitude (dBc)");
    pls.mtex("t", plot_layout::detail_line, 0.5, 0.5, plain(t.detail).c_str());
    const double title_c = p.character(l.title_points);
    pls.schr(title_c, 1.0);
    pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_BOLD);
    const double title_mm = (plot_layout::detail_line + 1.1) * c + 0.7 * p.character(title_points);
    pls.mtex("t", title_mm / title_c, 0.5, 0.5, plain(t.title).c_str());
    pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_MEDIUM);

    pls.schr(c, 1.0);
    pls.width(p.line(0.8));
    const double window_mm = (vp_top - vp_bottom) * p.height_mm();
    const PLINT below = PL_POSITION_VIEWPORT | PL_POSITION_OUTSIDE | PL_POSITION_BOTTOM;
    double at = plot_layout::legends * c;
    PLFLT width = 0;
    if (t.files.size()) {
        draw_legend(pls, t.files, l.file_columns, l.line_mm, p, below, 0, at / window_mm, &width);
        at += t.files.rows(l.file_columns) * l.row_mm + 0.4 * c;
    }
    if (t.key.size())
        draw_legend(pls, t.key, l.key_columns, l.line_mm, p, below, 0, at / window_mm, &width);
}

// What PLplot wrote, as the image file holds it. Its SVG driver writes every character of text
// as a character reference; written as themselves the labels can be read and searched.
std::string image_bytes(std::string bytes, image_format format)
{
    if (format != image_format::svg) return bytes;
    std::string text;
    text.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t ref = bytes.find("&#x", at);
        const std::size_t end = ref == std::string::npos ? ref : bytes.find(';', ref);
        if (end == std::string::npos) {
            text.append(bytes, at, std::string::npos);
            break;
        }
        text.append(bytes, at, ref - at);
        const unsigned long c = std::strtoul(bytes.c_str() + ref + 3, nullptr, 16);
        if (c == '&')
            text += "&amp;";
        else if (c == '<')
            text += "&lt;";
        else if (c == '>')
            text += "&gt;";
        else
            trcx::append_utf8(text, c <= 0x10FFFF ? static_cast<char32_t>(c) : U'\uFFFD');
        at = end + 1;
    }
    return text;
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
    return {};
}

std::string image_name_problem(const std::string& output)
{
    image_format format;
    if (format_for(output, format)) return {};
    return "cannot tell the image format of " + trcx::shown_name(output) +
           " (use .svg, .png or .pdf)";
}

plot_result draw_plot(const std::vector<plot_input>& inputs, const std::string& output,
                      const plot_options& options)
{
    plot_result result;
    image_format format;
    if (!format_for(output, format)) {
        result.error = image_name_problem(output);
        return result;
    }
    result.error = plot_options_problem(options);
    if (!result.error.empty()) return result;
    plot_data data;
    result.error = collect(inputs, options, data);
    result.left_out = data.left_out;
    if (!result.error.empty()) return result;

    int pixels_wide = 0, pixels_high = 0;
    parse_size(options.size, pixels_wide, pixels_high);
    const page p(format, pixels_wide, pixels_high);
    ruler measure(format, p);
    if (!measure.ok()) {
        result.error = std::string("cannot measure the image's text: ") + std::strerror(errno);
        return result;
    }
    plot_texts texts = describe(inputs, options, data, p);
    const plot_layout layout = arrange(measure, p, data, texts);
    // Drawn in memory: the image goes to its file whole, through the same checks as every file.
    char* drawn = nullptr;
    std::size_t drawn_size = 0;
    file_handle image(open_memstream(&drawn, &drawn_size), &std::fclose);
    if (!image) {
        result.error = std::string("cannot draw the image: ") + std::strerror(errno);
        return result;
    }
    {
        plstream pls;
        start_stream(pls, format, p, image.get());
        render(pls, p, data, texts, layout);
    } // the image is complete when its stream ends
    const bool failed = std::fflush(image.get()) != 0 || std::ferror(image.get()) != 0;
    std::string bytes(drawn, drawn_size);
    image.reset();
    std::free(drawn);
    if (failed || bytes.empty()) {
        result.error = "cannot draw the image: not enough memory";
        return result;
    }
    result.image = image_bytes(std::move(bytes), format);
    return result;
}

} // namespace resdump

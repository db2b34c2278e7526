/*
 * Works out where everything on a plot's page goes before any of it is drawn, then draws the frame
 * around the curves. The ruler draws legends on throwaway streams to learn their widths, and
 * arrange turns those widths into margins, column counts and shortened texts, writing the texts
 * back into the plot_texts it was given. open_window, draw_grid and draw_frame then work from that
 * finished layout, in that order, on a stream that start_stream has set up. drawn_image runs such
 * a drawing into memory and hands back its bytes.
 */
#include "plot_layout.hpp"

#include "plot_svg.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace resdump {

namespace {

// PLplot's names for its drivers. Null is reached only by a value outside the enum.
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

using file_handle = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

} // namespace

page::page(image_format format, int pixels_wide, int pixels_high)
{
    // The tighter side decides the scale, so the default layout fits in both directions: 1200x750
    // gives 1, and 2400x750 also gives 1, with the extra width going to the plot.
    const double zoom = std::min(pixels_wide / 1200.0, pixels_high / 750.0);
    if (format == image_format::png) {
        width = pixels_wide, height = pixels_high;
        // The default page counts 150 pixels to the inch while a point is 1/72 inch, so at zoom 1
        // a point is about 2.08 pixels.
        units_per_point = zoom * 150 / 72;
    } else {
        // Pixels become points at 150 to the inch: 1200 by 750 gives 576 by 360, which is 8 by 5
        // inches.
        width = static_cast<int>(std::lround(pixels_wide * 72 / 150.0));
        height = static_cast<int>(std::lround(pixels_high * 72 / 150.0));
        units_per_point = zoom;
    }
}

std::string plain(std::string text)
{
    // The step of two passes both the inserted '#' and the one it doubles; a step of one would
    // find the same '#' again for ever. "a#b" becomes "a##b".
    for (std::size_t at = 0; (at = text.find('#', at)) != std::string::npos; at += 2)
        text.insert(at, 1, '#');
    return text;
}

std::vector<rgb> colours_for(int count)
{
    return series_colours(count, {std::begin(page_colours), std::end(page_colours)});
}

void start_stream(plstream& pls, image_format format, const page& p, std::FILE* file,
                  const std::vector<rgb>& series)
{
    pls.sdev(device_name(format));
    // PLplot closes the file it writes to unless its name is "-": this one stays ours to read
    // back.
    pls.sfnam("-");
    // The file, page size and colour map must all be set before init, which opens the device with
    // them.
    pls.sfile(file);
    pls.spage(0, 0, p.width, p.height, 0, 0);
    std::vector<rgb> colours(std::begin(page_colours), std::end(page_colours));
    colours.insert(colours.end(), series.begin(), series.end());
    std::vector<PLINT> r, g, b;
    std::vector<PLFLT> alpha;
    for (const rgb& c : colours) {
        r.push_back(c.r), g.push_back(c.g), b.push_back(c.b);
        // The size of alpha before the push is the index of the colour being added, so only the
        // above-mask colour is made translucent.
        alpha.push_back(alpha.size() == above_mask_colour ? above_mask_alpha : 1.0);
    }
    pls.scmap0a(r.data(), g.data(), b.data(), alpha.data(), static_cast<PLINT>(colours.size()));
    pls.init();
    // Starts the page and covers it with a window from 0 to 1, so that a legend can be placed or
    // measured before open_window sets the real one.
    pls.adv(0);
    pls.vpor(0, 1, 0, 1);
    pls.wind(0, 1, 0, 1);
}

// Each vector gets one element per entry, so an index means the same entry in all of them. The
// symbol is kept as a pointer, so its characters must outlive the entries.
void legend_entries::add(std::string text, PLINT opt, PLINT colour, PLFLT width, PLINT style,
                         const char* symbol)
{
    texts.push_back(std::move(text));
    opts.push_back(opt);
    colours.push_back(colour);
    styles.push_back(style);
    widths.push_back(width);
    symbol_scales.push_back(1.0);
    symbol_numbers.push_back(1);
    symbols.push_back(symbol);
}

// Every vector is cut alike to keep them parallel. The count must not be negative or above size(),
// since a larger one would pad with blank entries.
void legend_entries::keep(int count)
{
    const auto n = static_cast<std::size_t>(count);
    texts.resize(n), opts.resize(n), colours.resize(n), styles.resize(n);
    symbol_numbers.resize(n), widths.resize(n), symbol_scales.resize(n), symbols.resize(n);
}

// Both measuring and drawing come through here, so a width the ruler finds is the width drawn. The
// text spacing of 1.8 has to agree with the row_mm that arrange computes, or the space reserved
// for the rows would be wrong.
void draw_legend(plstream& pls, const legend_entries& e, int columns, double line_mm, const page& p,
                 PLINT position, double x, double y, PLFLT* width)
{
    std::vector<std::string> plain_texts;
    std::vector<const char*> texts;
    for (const std::string& t : e.texts)
        plain_texts.push_back(plain(t));
    // Pointers are taken only once plain_texts is complete, because a growing vector may move its
    // strings and leave earlier pointers dangling.
    for (const std::string& t : plain_texts)
        texts.push_back(t.c_str());
    const std::size_t n = e.texts.size();
    std::vector<PLINT> text_colours(n, text_colour), box_patterns(n, 0);
    std::vector<PLFLT> box_scales(n, 0.8), box_widths(n, 1.0);
    PLFLT height = 0;
    pls.legend(width, &height, PL_LEGEND_ROW_MAJOR, position, x, y, line_mm / p.width_mm(), 0, 0, 0,
               e.rows(columns), columns, e.size(), e.opts.data(), 0.8, 1.0, 1.8, 0.0,
               text_colours.data(), texts.data(), e.colours.data(), box_patterns.data(),
               box_scales.data(), box_widths.data(), e.colours.data(), e.styles.data(),
               e.widths.data(), e.colours.data(), e.symbol_scales.data(), e.symbol_numbers.data(),
               e.symbols.data());
}

struct ruler::stream {
    explicit stream(std::FILE* f) : file(f, &std::fclose) {}
    file_handle file; // declared before the stream that writes to it, so it outlives it
    plstream pls;
};

ruler::ruler(image_format format, const page& p, const std::vector<rgb>& series)
    : format_(format), page_(p)
{
    add(format, series);
    // PDF shares SVG's unit, the point, so the same page serves both streams and their widths can
    // be compared directly.
    if (format == image_format::svg) add(image_format::pdf, series);
}

ruler::~ruler() = default;

void ruler::add(image_format format, const std::vector<rgb>& series)
{
    // Only the widths a stream reports are wanted, not its page.
    auto s = std::make_unique<stream>(std::fopen("/dev/null", "wb"));
    // One failure leaves ok_ false for good. The stream that failed is not kept, and with no
    // streams at all every width measures as 0.
    ok_ = ok_ && s->file;
    if (!s->file) return;
    start_stream(s->pls, format, page_, s->file.get(), series);
    streams_.push_back(std::move(s));
}

// Runs the measure on each stream and keeps the largest result. The measure returns a fraction of
// the page's width, which is turned into mm here.
template <typename Measure> double ruler::widest(Measure measure)
{
    double mm = 0;
    for (const auto& s : streams_)
        mm = std::max(mm, measure(s->pls) * page_.width_mm());
    return mm;
}

// Sets the character height first, since a legend's text scales with it, then draws at the page's
// top left corner merely to read back the width, a fraction of the page's.
double ruler::legend(plstream& pls, const legend_entries& e, int columns, double line_mm,
                     double points)
{
    PLFLT width = 0;
    pls.schr(page_.character(points), 1.0);
    draw_legend(pls, e, columns, line_mm, page_,
                PL_POSITION_SUBPAGE | PL_POSITION_INSIDE | PL_POSITION_TOP | PL_POSITION_LEFT, 0, 0,
                &width);
    return width;
}

// Widths are remembered for the ruler's lifetime, which is sound because its format and page never
// change. A field added to legend_entries that affects the width must join the key too, or two
// different legends would share one result.
double ruler::legend_mm(const legend_entries& e, int columns, double line_mm)
{
    // The legend as a key: every entry's every field, numbers in all their bits.
    const auto exact = [](double x) {
        char bits[40];
        std::snprintf(bits, sizeof bits, "%a", x);
        return std::string(bits);
    };
    std::string key = std::to_string(columns) + ' ' + exact(line_mm);
    // The control characters mark where an entry and its text end, so that a text ending in digits
    // cannot run into the numbers after it.
    for (std::size_t i = 0; i < e.texts.size(); ++i)
        key += '\x1e' + e.texts[i] + '\x1f' + std::to_string(e.opts[i]) + ' ' +
               std::to_string(e.colours[i]) + ' ' + std::to_string(e.styles[i]) + ' ' +
               std::to_string(e.symbol_numbers[i]) + ' ' + exact(e.widths[i]) + ' ' +
               exact(e.symbol_scales[i]) + ' ' + (e.symbols[i] ? e.symbols[i] : "");
    if (const auto known = legend_widths_.find(key); known != legend_widths_.end())
        return known->second;
    const double mm =
        widest([&](plstream& pls) { return legend(pls, e, columns, line_mm, text_points); });
    legend_widths_.emplace(std::move(key), mm);
    return mm;
}

double ruler::text_mm(const std::string& text, double points, bool bold)
{
    const auto key = std::make_tuple(text, points, bold);
    if (const auto known = text_widths_.find(key); known != text_widths_.end())
        return known->second;
    // A legend's width is its text plus fixed padding. With padding 5 and text 30, twice gives 65
    // and once 35, and the difference of 30 is the text alone.
    legend_entries once, twice;
    once.add(text, PL_LEGEND_NONE, text_colour, 1);
    twice.add(text + text, PL_LEGEND_NONE, text_colour, 1);
    const double mm = widest([&](plstream& pls) {
        pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, bold ? PL_FCI_BOLD : PL_FCI_MEDIUM);
        const double width = legend(pls, twice, 1, 0, points) - legend(pls, once, 1, 0, points);
        // Back to medium, because legend_mm sets no font and would otherwise measure its entries
        // in bold.
        pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_MEDIUM);
        return width;
    });
    text_widths_.emplace(key, mm);
    return mm;
}

// Cuts one character at a time from the end until the rest and the dots fit. When not even the
// dots fit they are returned all the same, so the result can be wider than the room.
std::string ruler::fitted(std::string text, double room, double points, bool bold)
{
    if (text_mm(text, points, bold) <= room) return text;
    while (!text.empty()) {
        text.resize(trcx::utf8_cut(text, text.size() - 1)); // a whole character at a time
        if (text_mm(text + "...", points, bold) <= room) break;
    }
    return text + "...";
}

int ruler::columns(const legend_entries& e, double room, double line_mm)
{
    if (e.size() == 0) return 1;
    // A legend widens by a column's width with each column: the most that fit, by halves.
    int columns = 1;
    // One column is taken to fit without being measured, and size() + 1 is an upper bound that is
    // never tried. With 7 entries of which 5 columns fit, it tries 4, 6 and 5.
    for (int above = e.size() + 1; above - columns > 1;) {
        const int middle = columns + (above - columns) / 2;
        (legend_mm(e, middle, line_mm) <= room ? columns : above) = middle;
    }
    // Uses the fewest columns that keep the same number of rows: 7 entries in 5 columns need 2
    // rows, which 4 columns also give, as 4 and 3 instead of 5 and 2.
    const int rows = e.rows(columns);
    return (e.size() + rows - 1) / rows;
}

// The steps depend on one another: the side margins give the room for text, the room gives the
// legends' columns, and the columns give the rows that set the bottom margin. The texts in t are
// changed on the way, so draw with t as it stands afterwards.
plot_layout arrange(ruler& measure, const page& p, const axes& ticks, const plot_window& w,
                    plot_texts& t)
{
    plot_layout l;
    const double c = l.c = p.character(text_points), ct = p.character(title_points);
    l.line_mm = 2.8 * c, l.row_mm = 1.8 * c;
    // PLplot ends the amplitude labels half a character from the window; the axis label, a
    // character's height tall, follows them.
    double widest = 0;
    for (const double y : tick_values(w.ylow, w.yhigh, ticks.y.step))
        widest = std::max(widest, measure.text_mm(tick_label(ticks, axis_name::amplitude, y),
                                                  text_points, false));
    l.amplitude_label = 0.5 + widest / c + 1.2;
    l.left = (l.amplitude_label + 1.6) * c;
    // The last tick's label is centred on its tick and may reach past the window's right edge.
    l.right = 3.0 * c;
    const double last_tick = std::floor(w.xhigh / ticks.x.step) * ticks.x.step;
    const double window_mm = p.width_mm() - l.left - l.right;
    // Half the label's width, less the distance from its tick to the window's edge, is what sticks
    // out. A label 20 mm wide on a tick 4 mm inside the edge needs 6 mm, plus a character height
    // to spare.
    l.right = std::max(l.right, measure.text_mm(tick_label(ticks, axis_name::frequency, last_tick),
                                                text_points, false) /
                                        2 -
                                    (w.xhigh - last_tick) / (w.xhigh - w.xlow) * window_mm + c);

    // Headings and legends are centred on the plot window, which sits right of the page's
    // centre.
    const double room = p.width_mm() - std::fabs(l.left - l.right) - 2 * c;
    l.title_points = title_points;
    // The title shrinks by quarter points from 12 down to 9 at the least, and only then is it
    // shortened.
    while (l.title_points > 0.75 * title_points &&
           measure.text_mm(t.title, l.title_points, true) > room)
        l.title_points -= 0.25;
    t.title = measure.fitted(t.title, room, l.title_points, true);
    t.detail = measure.fitted(t.detail, room, text_points, false);
    // Uses the full title size even when the title was shrunk; draw_frame places the title by the
    // same size, so the two must change together.
    l.top = (plot_layout::detail_line + 2.0) * c + 0.7 * ct + 0.8 * c;

    // An entry's text shares its column with the line sample and the spacing around it.
    const double entry_room = room - l.line_mm - 2 * c;
    const auto fit = [&](legend_entries& e) {
        for (std::string& text : e.texts)
            text = measure.fitted(text, entry_room, text_points, false);
        return measure.columns(e, room, l.line_mm);
    };
    // These two column counts come before the lambdas below are called, since most_rows and
    // file_rows read them.
    l.figure_columns = fit(t.figures);
    l.key_columns = fit(t.key);
    // The plot window keeps two fifths of the page: the figures take up to half of the rest,
    // the files what is left. Figures beyond what their legend holds are counted in its last
    // entry.
    const auto most_rows = [&] {
        const double fixed = l.top + (plot_layout::legends + 1.4) * c +
                             t.key.rows(l.key_columns) * l.row_mm + plot_layout::legend_gap * c;
        return std::max(1, static_cast<int>((0.6 * p.height_mm() - fixed) / l.row_mm));
    };
    const auto file_rows = [&] {
        // With 10 rows in all, 7 rows of figures leave 5 for the files, while 2 rows of figures
        // leave 8.
        return std::max(1,
                        most_rows() - std::min(t.figures.rows(l.figure_columns), most_rows() / 2));
    };
    const auto limit = [](legend_entries& e, int columns, int rows, const char* what) {
        if (e.rows(columns) <= rows) return;
        // The last cell is given to the count. 9 entries in 3 rows of 2 keep 5 and add "and 4
        // more"; the count is at least 2, so the plural is right.
        const int kept = rows * columns - 1;
        const int more = e.size() - kept;
        e.keep(kept);
        e.add("and " + std::to_string(more) + " more " + what, PL_LEGEND_NONE, text_colour, 1);
    };
    // The files' entries as they are, else their names alone, else their numbers.
    legend_entries files = t.files;
    l.file_columns = fit(files);
    // Names replace texts by index, so this needs exactly one name for each entry.
    if (files.rows(l.file_columns) > file_rows() &&
        t.file_names.size() == static_cast<std::size_t>(t.files.size())) {
        files = t.files;
        files.texts = t.file_names;
        l.file_columns = fit(files);
        if (files.rows(l.file_columns) > file_rows()) {
            for (int f = 0; f < files.size(); ++f) {
                files.texts[f] = std::to_string(f + 1);
                // The list takes the names in full, not as fit shortened them for the legend.
                t.numbered.push_back(files.texts[f] + " " + t.file_names[f]);
            }
            t.detail = measure.fitted((t.detail.empty() ? "" : t.detail + ", ") +
                                          "files numbered as resdump lists them on standard output",
                                      room, text_points, false);
            l.file_columns = fit(files);
        }
    }
    // The entry that counts the files left out may widen every column: then fewer fit.
    const int file_count = files.size();
    // With 50 files in 4 rows of 5, 19 stay and the entry says 31 more. If that entry leaves room
    // for only 4 columns, the next pass keeps 15 and says 35 more, counted from the original
    // total. The previous count entry is always among those cut, and a single column ends the
    // loop.
    while (files.rows(l.file_columns) > file_rows()) {
        const int kept = file_rows() * l.file_columns - 1;
        files.keep(kept);
        files.add("and " + std::to_string(file_count - kept) + " more " + t.entries_of,
                  PL_LEGEND_NONE, text_colour, 1);
        l.file_columns = measure.columns(files, room, l.line_mm);
    }
    t.files = std::move(files);
    // The figures may now use whatever rows the files did not need, which can be more than the
    // half they were first held to.
    limit(t.figures, l.figure_columns,
          std::max(1, most_rows() - (t.files.size() ? t.files.rows(l.file_columns) : 0)),
          "figures");
    const double figure_rows_mm =
        t.figures.size() ? t.figures.rows(l.figure_columns) * l.row_mm + plot_layout::legend_gap * c
                         : 0;
    // Adds up the same blocks that draw_frame stacks below the window, with a gap only after a
    // legend that has entries. A change to either must be made in both.
    l.bottom = (plot_layout::legends + 1.4) * c + t.files.rows(l.file_columns) * l.row_mm +
               (t.files.size() ? plot_layout::legend_gap * c : 0) + figure_rows_mm +
               t.key.rows(l.key_columns) * l.row_mm;
    for (const std::string& label : t.spot_labels)
        l.spot_label_mm.push_back(measure.text_mm(label, text_points, false));
    return l;
}

// The format is left as it was when the extension is not one of the three.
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

bool parse_size(const std::string& text, int& width, int& height)
{
    const char* end = text.data() + text.size();
    int w = 0, h = 0;
    const auto [x, wrong_width] = std::from_chars(text.data(), end, w);
    // The end is tested before x is read, so "1200" alone is refused without looking past the
    // text.
    if (wrong_width != std::errc() || x == end || *x != 'x') return false;
    const auto [rest, wrong_height] = std::from_chars(x + 1, end, h);
    // Nothing may follow the height, so "1200x750px" is refused. A number too large for an int is
    // an error here as well, and the two outputs are written only after every check has passed.
    if (wrong_height != std::errc() || rest != end) return false;
    if (w < smallest_side || h < smallest_side || w > largest_side || h > largest_side)
        return false;
    width = w, height = h;
    return true;
}

void label_tick(PLINT which, PLFLT value, char* label, PLINT length, PLPointer data)
{
    const axis_name name = which == PL_X_AXIS ? axis_name::frequency : axis_name::amplitude;
    // Cut to PLplot's buffer and always terminated. The '#' signs are doubled because PLplot reads
    // escapes in labels from this function too.
    std::snprintf(label, static_cast<std::size_t>(length), "%s",
                  plain(tick_label(*static_cast<const axes*>(data), name, value)).c_str());
}

void open_window(plstream& pls, const page& p, const plot_layout& l, const plot_window& w)
{
    const double c = l.c;
    pls.smaj(0.8 * c, 1.0);
    pls.smin(0.45 * c, 1.0);
    pls.schr(c, 1.0);
    // PLplot measures the viewport in fractions of the page from its bottom left corner, hence the
    // right and top margins taken from 1.
    pls.vpor(l.left / p.width_mm(), 1 - l.right / p.width_mm(), l.bottom / p.height_mm(),
             1 - l.top / p.height_mm());
    pls.wind(w.xlow, w.xhigh, w.ylow, w.yhigh);
}

void draw_grid(plstream& pls, const page& p, const axes& ticks)
{
    // PLplot's logarithmic axis has a major tick every decade and a light grid at 2 to 9 times
    // each (drawn only with the major grid, which is drawn over it).
    const bool decades = ticks.x.decades();
    // Drawn in the current viewport and window, so open_window has to come first.
    pls.width(p.line(0.5));
    if (decades) {
        pls.col0(minor_grid_colour);
        pls.box("ghl", 0, 0, "", 0, 0);
    }
    pls.col0(grid_colour);
    pls.box(decades ? "gl" : "g", ticks.x.step, 0, "g", ticks.y.step, 0);
}

void draw_frame(plstream& pls, const page& p, const plot_layout& l, const axes& ticks,
                const plot_texts& t, const legend_entries& files, const std::string& x_label,
                const char* y_label)
{
    const double c = l.c;
    pls.col0(text_colour);
    pls.width(p.line(0.8));
    // PLplot takes a pointer to non-const data, so the callback gets a local copy. It is unset
    // right after the box is drawn, before the copy goes out of scope.
    axes labelled = ticks;
    pls.slabelfunc(label_tick, &labelled);
    pls.box(ticks.x.decades() ? "bcnstlo" : "bcnsto", ticks.x.step, 0, "bcnstvo", ticks.y.step, 0);
    pls.slabelfunc(nullptr, nullptr);
    // The axis labels go to PLplot as given, so '#' escapes in them take effect, unlike those in
    // the title and the detail.
    pls.mtex("b", plot_layout::axis_label, 0.5, 0.5, x_label.c_str());
    pls.mtex("l", l.amplitude_label, 0.5, 0.5, y_label);
    pls.mtex("t", plot_layout::detail_line, 0.5, 0.5, plain(t.detail).c_str());
    const double title_c = p.character(l.title_points);
    pls.schr(title_c, 1.0);
    pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_BOLD);
    const double title_mm = (plot_layout::detail_line + 1.1) * c + 0.7 * p.character(title_points);
    // mtex counts its distance in current character heights, which are now the title's, so the
    // distance in mm is divided by that height.
    pls.mtex("t", title_mm / title_c, 0.5, 0.5, plain(t.title).c_str());
    pls.sfont(PL_FCI_SANS, PL_FCI_UPRIGHT, PL_FCI_MEDIUM);

    pls.schr(c, 1.0);
    pls.width(p.line(0.8));
    const double window_mm = p.height_mm() - l.top - l.bottom;
    const PLINT below = PL_POSITION_VIEWPORT | PL_POSITION_OUTSIDE | PL_POSITION_BOTTOM;
    double at = plot_layout::legends * c;
    PLFLT width = 0;
    for (const auto& [legend, columns] : {std::pair{&files, l.file_columns},
                                          {&t.figures, l.figure_columns},
                                          {&t.key, l.key_columns}}) {
        if (legend->size() == 0) continue;
        // The offset from the viewport is a fraction of its height, so the running distance in mm
        // is divided by the window's height.
        draw_legend(pls, *legend, columns, l.line_mm, p, below, 0, at / window_mm, &width);
        at += legend->rows(columns) * l.row_mm + plot_layout::legend_gap * c;
    }
}

std::string drawn_image(image_format format, const page& p, const std::vector<rgb>& series,
                        const std::function<void(plstream&)>& render, std::string& error)
{
    char* drawn = nullptr;
    std::size_t drawn_size = 0;
    std::FILE* image = open_memstream(&drawn, &drawn_size);
    if (image == nullptr) {
        error = std::string("cannot draw the image: ") + std::strerror(errno);
        return {};
    }
    {
        plstream pls;
        start_stream(pls, format, p, image, series);
        render(pls);
    } // the image is complete when its stream ends
    // Flushing brings the buffer's pointer and size up to date and shows a failed write, which
    // must be read before the file is closed.
    const bool failed = std::fflush(image) != 0 || std::ferror(image) != 0;
    std::fclose(image);
    // The buffer outlives fclose and belongs to the caller, so it is copied by its size, since
    // image data may hold zero bytes, and then freed.
    std::string bytes(drawn, drawn_size);
    std::free(drawn);
    if (failed || bytes.empty()) {
        error = "cannot draw the image: not enough memory";
        return {};
    }
    return format == image_format::svg ? svg_with_plain_text(bytes) : bytes;
}

} // namespace resdump

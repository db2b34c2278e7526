// The page a plot is drawn on and the words on it: the page's sizes, the PLplot streams that draw
// and measure, legends, how wide text comes out, and where the window, headings and legends go
// so that every label stays on the page and no legend hides data.
#pragma once

#include "plot_axes.hpp"
#include "plot_colours.hpp"

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <plstream.h>
#include <string>
#include <tuple>
#include <vector>

namespace resdump {

enum class image_format { svg, png, pdf };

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

    page(image_format format, int pixels_wide, int pixels_high);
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

inline constexpr double text_points = 10, title_points = 12;

// cmap0: background, text and axes, major and minor grid, the key's lines and marks, a limit
// line, the stretches of a curve above it (translucent), the band integrated, a gap in the curve,
// then one colour per series (series_colours): FFT and HF of a single file, or each file of an
// overlay.
inline constexpr rgb page_colours[] = {
    {255, 255, 255}, {0, 0, 0},   {200, 200, 200}, {232, 232, 232}, {64, 64, 64},
    {17, 17, 17},    {255, 0, 0}, {214, 226, 240}, {246, 236, 206},
};
inline constexpr int first_series_colour = sizeof page_colours / sizeof page_colours[0];
enum : PLINT {
    text_colour = 1,
    grid_colour = 2,
    minor_grid_colour = 3,
    key_colour = 4,
    mask_colour = 5,
    above_mask_colour = 6,
    band_colour = 7,
    gap_colour = 8,
};
inline constexpr double above_mask_alpha = 0.3;

// The colours of `count` series, none of them a page colour.
std::vector<rgb> colours_for(int count);

inline PLINT series_colour(int series)
{
    return first_series_colour + series;
}

// The format an image's name asks for (.svg, .png or .pdf in any case); false for another.
bool format_for(const std::string& output, image_format& format);
// "1200x750": false unless each side is from smallest_side to largest_side pixels.
inline constexpr int smallest_side = 200, largest_side = 10000;
bool parse_size(const std::string& text, int& width, int& height);

// PLplot's label function for axes: `data` is the plot's axes.
void label_tick(PLINT which, PLFLT value, char* label, PLINT length, PLPointer data);

// PLplot reads '#' as the start of an escape sequence.
std::string plain(std::string text);

// Starts a stream that draws `format` onto `file`, which stays open: PLplot does not close it.
// Its colours are the page's and then `series`.
void start_stream(plstream& pls, image_format format, const page& p, std::FILE* file,
                  const std::vector<rgb>& series);

// The character a legend's key writes for a spur: the Unicode circle.
inline constexpr const char* spur_key = "#(840)";

// One legend's entries and how each is drawn: a line (`width` wide in the driver's units, in
// PLplot's line `style`), a symbol (a character), a box of colour, or nothing but the text.
struct legend_entries {
    std::vector<std::string> texts;
    std::vector<PLINT> opts, colours, styles, symbol_numbers;
    std::vector<PLFLT> widths, symbol_scales;
    std::vector<const char*> symbols;

    void add(std::string text, PLINT opt, PLINT colour, PLFLT width, PLINT style = 1,
             const char* symbol = spur_key);
    // The first `count` entries only.
    void keep(int count);
    int size() const { return static_cast<int>(texts.size()); }
    int rows(int columns) const { return (size() + columns - 1) / columns; }
};

// A legend in rows of `columns`, with line samples `line_mm` long; its width in normalised
// page coordinates goes to `width`.
void draw_legend(plstream& pls, const legend_entries& e, int columns, double line_mm, const page& p,
                 PLINT position, double x, double y, PLFLT* width);

// How wide text and legends come out, found on streams of their own: PLplot has no public
// measure of text, but a legend reports the width it drew. The SVG driver has no font to measure
// with: it lays its legends out by the Hershey fonts' widths, while a viewer writes them in its
// sans-serif font, which the PDF driver measures on the same page in points. An SVG's text must
// fit by both.
class ruler {
  public:
    // Its streams hold the `series` colours the legends' samples are drawn in.
    ruler(image_format format, const page& p, const std::vector<rgb>& series);
    ~ruler();
    bool ok() const { return ok_; }
    // Whether it measures as one made for `format` and `p` would (the series' colours change no
    // width), so that the images of a run can share it.
    bool measures_for(image_format format, const page& p) const
    {
        return format == format_ && p.width == page_.width && p.height == page_.height &&
               p.units_per_point == page_.units_per_point;
    }

    double legend_mm(const legend_entries& e, int columns, double line_mm);
    // Text `points` tall in one line, in mm: what writing it twice adds to a legend of it. (An
    // empty text is no baseline: cairo then reports the length of the text it measured last.)
    double text_mm(const std::string& text, double points, bool bold);
    // The text, shortened with "..." where it needs more than `room` mm.
    std::string fitted(std::string text, double room, double points, bool bold);
    // The most columns whose legend fits `room` mm, with its rows balanced.
    int columns(const legend_entries& e, double room, double line_mm);

  private:
    struct stream;
    void add(image_format format, const std::vector<rgb>& series);
    template <typename Measure> double widest(Measure measure);
    double legend(plstream& pls, const legend_entries& e, int columns, double line_mm,
                  double points);

    image_format format_;
    page page_;
    bool ok_ = true;
    // A text's width is asked for again and again (the ticks' labels, the key, the spot values):
    // measured once.
    std::map<std::tuple<std::string, double, bool>, double> text_widths_;
    std::map<std::string, double> legend_widths_; // by every field of the legend
    std::vector<std::unique_ptr<stream>> streams_;
};

// The words on the image: a heading of the title and what the files share; the spot values
// inside the window; below the plot, one legend entry per file of an overlay, the figures
// (integrated noise, the mask's verdict), then a key to what the window shows.
//
// An overlay's legend names every file. Its entries (`files`) give what tells the files apart,
// and `file_names` each file's name alone, which the entries become when they need more rows
// than the legend has room for; where even the names do not fit, each entry is the file's number
// in `numbered`, the list resdump writes on standard output, and the key says so. Only where
// even the numbers need more rows does the legend end in "and N more files".
struct plot_texts {
    std::string title, detail;
    std::vector<std::string> spot_labels;
    legend_entries files, figures, key;
    std::vector<std::string> file_names;
    std::vector<std::string> numbered; // "1 SCAN01.RES", one a file, when the entries are numbers
    // What `files` holds an entry of each, for "and N more files" (an envelope's: "entries").
    std::string entries_of = "files";
};

// Where everything goes, in mm of the page; most distances in character heights `c` of the
// body text.
struct plot_layout {
    double c = 0;
    double left = 0, right = 0, top = 0, bottom = 0; // the plot window's margins
    double line_mm = 0, row_mm = 0;                  // a legend's line samples and rows
    int file_columns = 1, figure_columns = 1, key_columns = 1;
    double title_points = 0;
    std::vector<double> spot_label_mm; // how wide each spot label is

    double amplitude_label = 0; // left of the window

    static constexpr double axis_label = 3.2, legends = 4.6; // below the window
    static constexpr double detail_line = 1.3;               // above
    static constexpr double legend_gap = 0.4;                // between two legends

    // The plot window's size in mm.
    double window_width(const page& p) const { return p.width_mm() - left - right; }
    double window_height(const page& p) const { return p.height_mm() - top - bottom; }
};

// Fits the texts to the page (shortening what cannot fit) and lays it out.
plot_layout arrange(ruler& measure, const page& p, const axes& ticks, const plot_window& w,
                    plot_texts& t);

// The plot window where the layout puts it, `w` its ranges, and the body text's size.
void open_window(plstream& pls, const page& p, const plot_layout& l, const plot_window& w);

// The grid: a light line at 2 to 9 times each decade of a logarithmic axis, under the major one.
void draw_grid(plstream& pls, const page& p, const axes& ticks);

// What frames the curves: the box with its ticks labelled, the axes' labels, the title and the
// line of detail above, then below the window the legends: `files` (the texts' own, or a copy
// drawn otherwise), the figures and the key.
void draw_frame(plstream& pls, const page& p, const plot_layout& l, const axes& ticks,
                const plot_texts& t, const legend_entries& files, const std::string& x_label,
                const char* y_label);

// The image `render` draws on a stream of `format` (the page's colours and `series`), drawn in
// memory so that it goes to its file whole, through the same checks as every file; SVG's text as
// plain as viewers want it. Empty, and `error` said, when it could not be drawn.
std::string drawn_image(image_format format, const page& p, const std::vector<rgb>& series,
                        const std::function<void(plstream&)>& render, std::string& error);

} // namespace resdump

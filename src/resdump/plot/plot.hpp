// Amplitude against frequency of one or several loaded files, drawn by PLplot into an SVG, PNG
// or PDF file (chosen by the output's extension), or sketched: what the image would show, its
// curves' colours and its legend, without drawing it.
#pragma once

#include "plot_colours.hpp"
#include "trcx/code_page.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/record.hpp"
#include "trcx/segments.hpp"

#include <memory>
#include <string>
#include <vector>

namespace resdump {

struct plot_input {
    std::string label; // the legend's name for the file when several share a plot
    const trcx::MEASUREMENT* record;
    trcx::translation_plan plan; // accepted: its segments are drawn
};

// How the plot subcommand's options shape an image.
struct plot_options {
    bool linear = false;           // a linear frequency axis, which can show 0 Hz
    std::string title;             // the heading in place of the files' title, when given
    std::vector<double> xlim;      // empty, or the frequency axis from xlim[0] to xlim[1] Hz
    std::vector<double> ylim;      // empty, or the amplitude axis from ylim[0] to ylim[1] dBc
    std::string size = "1200x750"; // WIDTHxHEIGHT in pixels; 150 pixels to the inch on a page
    // The code page the files' titles are stored in.
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437;
    // The amplitudes as phase noise L(f) in dBc/Hz: the spot noise at each decade offset and
    // the noise and jitter integrated over `band` (from band[0] to band[1] Hz; empty, the whole
    // curve).
    bool annotate = false;
    std::vector<double> band;
    bool bridge_gaps = false; // the band integrated across gaps of the curve
    // The limit lines, read as --mask is parsed: each file is judged against its carrier's.
    trcx::limit_lines masks;
};

// Why the options cannot shape an image, for people; empty when they can.
std::string plot_options_problem(const plot_options& options);

// Why `output` names no image format ("cannot tell the image format of x.jpg (use .svg, .png or
// .pdf)"); empty when its extension names one.
std::string image_name_problem(const std::string& output);

struct plot_result {
    std::string image; // the image file's bytes, when drawn
    std::string error; // why it was not drawn
    long left_out = 0; // points at 0 Hz or below, which a logarithmic axis cannot show
    // "1 SCAN01.RES", a line a file, when an overlay's legend numbers the files it has no room
    // to name.
    std::vector<std::string> numbered;
};

// Why this build cannot plot ("this build has no plotting (...)"), or null when it can.
const char* plotting_unavailable();

// What an image shows, worked out as for drawing it but not drawn: its curves in the order they
// are drawn, the overlay legend's entries as laid out on the page, and the heading's detail.
struct plot_sketch {
    struct line {
        std::size_t input; // which of the inputs it belongs to
        trcx::segment_kind kind;
        rgb colour;
        int style;    // PLplot's line style (1: solid)
        double width; // in points
    };
    struct entry {
        std::string text;
        bool sample; // drawn with a line sample, in `colour` and `style`
        rgb colour;
        int style;
    };
    std::vector<line> curves;
    std::vector<entry> files;
    std::string detail;
    std::vector<std::string> numbered; // as plot_result gives it
    std::string error;                 // why the image could not be drawn
};

plot_sketch sketch_plot(const std::vector<plot_input>& inputs, const std::string& output,
                        const plot_options& options);

// What the images a process draws one after another measure of their text, kept from one to
// the next: measuring text is the most of what drawing an image costs, and the images of a run
// share most of their words. Each image is the same with it as without.
class text_measures {
  public:
    text_measures();
    ~text_measures();
    text_measures(const text_measures&) = delete;
    text_measures& operator=(const text_measures&) = delete;

    struct held;
    std::unique_ptr<held> kept;
};

// Draws the image in memory; `output`, the name it will have, chooses its format. With
// `measures`, its text is measured as the images before it were.
plot_result draw_plot(const std::vector<plot_input>& inputs, const std::string& output,
                      const plot_options& options, text_measures* measures = nullptr);

} // namespace resdump

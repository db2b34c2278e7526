#include "plot.hpp"

#include "record_export.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <plstream.h>

namespace resdump {

namespace {

struct curve {
    std::vector<PLFLT> x, y;   // a segment's points as drawn (log10 of the frequency on a
    std::vector<PLFLT> sx, sy; // logarithmic axis); its spurs
    trcx::segment_kind kind;
    int file;
};

const char* device_for(const std::string& output)
{
    std::string ext = std::filesystem::path(output).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (ext == ".svg") return "svg";
    if (ext == ".png") return "pngcairo";
    if (ext == ".pdf") return "pdfcairo";
    return nullptr;
}

// PLplot reads '#' as the start of an escape sequence.
std::string plain(std::string text)
{
    for (std::size_t at = 0; (at = text.find('#', at)) != std::string::npos; at += 2)
        text.insert(at, 1, '#');
    return text;
}

// cmap0: background, axes and text, the grid, spur marks, then the series: FFT and HF of a single
// file, or one colour per overlaid file.
constexpr PLINT palette[][3] = {
    {255, 255, 255}, {0, 0, 0},       {200, 200, 200}, {0, 0, 0},      {31, 119, 180},
    {214, 39, 40},   {44, 160, 44},   {148, 103, 189}, {255, 127, 14}, {23, 190, 207},
    {140, 86, 75},   {227, 119, 194}, {127, 127, 127}, {188, 189, 34},
};
constexpr int palette_size = sizeof palette / sizeof palette[0];
constexpr int first_series_colour = 4;

int colour_for(int file, trcx::segment_kind kind, bool overlay)
{
    if (!overlay) return first_series_colour + (kind == trcx::segment_kind::hf ? 1 : 0);
    return first_series_colour + file % (palette_size - first_series_colour);
}

} // namespace

const char* plotting_unavailable()
{
    return nullptr;
}

plot_result draw_plot(const std::vector<plot_input>& inputs, const std::string& output, bool linear)
{
    plot_result result;
    const char* device = device_for(output);
    if (device == nullptr) {
        result.error = "cannot tell the image format of " + output + " (use .svg, .png or .pdf)";
        return result;
    }

    std::vector<curve> curves;
    double xmin = std::numeric_limits<double>::infinity(), xmax = -xmin;
    double ymin = xmin, ymax = -xmin;
    for (std::size_t f = 0; f < inputs.size(); ++f) {
        for (int i = 0; i < inputs[f].plan.count; ++i) {
            const trcx::printed_segment& s = inputs[f].plan.segments[i];
            curve c{{}, {}, {}, {}, s.kind, static_cast<int>(f)};
            for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
                const trcx::trace_point p = trcx::point_at(*inputs[f].record, s, bin);
                if (!linear && !(p.freq > 0)) {
                    ++result.left_out;
                    continue;
                }
                const double x = linear ? p.freq : std::log10(p.freq);
                c.x.push_back(x);
                c.y.push_back(p.ampl);
                if (p.spur) c.sx.push_back(x), c.sy.push_back(p.ampl);
                xmin = std::min(xmin, x), xmax = std::max(xmax, x);
                ymin = std::min(ymin, p.ampl), ymax = std::max(ymax, p.ampl);
            }
            if (!c.x.empty()) curves.push_back(std::move(c));
        }
    }
    if (curves.empty()) {
        result.error = "no points to plot";
        return result;
    }
    // PLplot rounds the window out to whole ticks, about a span beyond each end; where that
    // overflows, its grid loop never ends. Only a linear axis can come near.
    if (!std::isfinite(std::fabs(xmin) + std::fabs(xmax) + (xmax - xmin))) {
        result.error = "the frequencies lie too far out for a linear axis";
        return result;
    }
    if (xmin == xmax) {
        const double pad = std::max(std::fabs(xmin) * 1e-3, 0.5);
        xmin -= pad, xmax += pad;
    }
    const double margin = std::max((ymax - ymin) * 0.05, 1.0);
    ymin -= margin, ymax += margin;

    // PLplot ends the process when it cannot open its output: find out first.
    if (std::FILE* probe = std::fopen(output.c_str(), "wb"))
        std::fclose(probe);
    else {
        result.error = "cannot create " + output;
        return result;
    }

    const bool overlay = inputs.size() > 1;
    plstream pls;
    pls.sdev(device);
    pls.sfnam(output.c_str());
    pls.spage(0, 0, 1400, 900, 0, 0);
    PLINT r[palette_size], g[palette_size], b[palette_size];
    for (int i = 0; i < palette_size; ++i)
        r[i] = palette[i][0], g[i] = palette[i][1], b[i] = palette[i][2];
    pls.scmap0(r, g, b, palette_size);
    pls.init();
    pls.adv(0);
    pls.vpor(0.1, 0.97, 0.1, overlay ? 0.82 : 0.86);
    pls.wind(xmin, xmax, ymin, ymax);
    pls.col0(2);
    pls.box(linear ? "g" : "gl", 0, 0, "g", 0, 0);
    pls.col0(1);
    pls.box(linear ? "bcnst" : "bcnstl", 0, 0, "bcnstv", 0, 0);
    pls.lab("Frequency (Hz)", "Amplitude", "");

    const trcx::MEASUREMENT& first = *inputs[0].record;
    std::string heading =
        overlay ? std::to_string(inputs.size()) + " result files" : display_title(first);
    pls.mtex("t", overlay ? 4.0 : 2.6, 0.5, 0.5, plain(heading).c_str());
    if (!overlay) {
        const std::string detail = "carrier " + readable_frequency(first.Carrier) + ", started " +
                                   date_time(first.Starttime);
        pls.mtex("t", 1.0, 0.5, 0.5, plain(detail).c_str());
    }

    for (const curve& c : curves) {
        pls.col0(colour_for(c.file, c.kind, overlay));
        // In an overlay the colour names the file and the line style the kind.
        pls.lsty(overlay && c.kind == trcx::segment_kind::hf ? 2 : 1);
        pls.width(1.5);
        pls.line(static_cast<PLINT>(c.x.size()), c.x.data(), c.y.data());
        pls.lsty(1);
        if (!c.sx.empty()) {
            pls.col0(3);
            pls.poin(static_cast<PLINT>(c.sx.size()), c.sx.data(), c.sy.data(), 4);
        }
    }

    std::vector<std::string> texts;
    std::vector<PLINT> opts, line_colours, line_styles, symbol_colours, symbol_numbers;
    std::vector<PLFLT> line_widths, symbol_scales;
    auto entry = [&](const std::string& text, bool line, PLINT colour, PLINT style) {
        texts.push_back(plain(text));
        opts.push_back(line ? PL_LEGEND_LINE : PL_LEGEND_SYMBOL);
        line_colours.push_back(colour);
        line_styles.push_back(style);
        line_widths.push_back(1.5);
        symbol_colours.push_back(3);
        symbol_scales.push_back(1.0);
        symbol_numbers.push_back(1);
    };
    if (overlay) {
        for (std::size_t f = 0; f < inputs.size(); ++f)
            entry(inputs[f].label + ": " + display_title(*inputs[f].record) + ", " +
                      date_time(inputs[f].record->Starttime),
                  true, colour_for(static_cast<int>(f), trcx::segment_kind::fft, true), 1);
        entry("FFT segments", true, 1, 1);
        entry("HF segments", true, 1, 2);
    } else {
        entry("FFT segments", true, colour_for(0, trcx::segment_kind::fft, false), 1);
        entry("HF segments", true, colour_for(0, trcx::segment_kind::hf, false), 1);
    }
    entry("spur", false, 3, 1);
    std::vector<const char*> text_ptrs, symbols(texts.size(), "#(840)");
    for (const std::string& t : texts)
        text_ptrs.push_back(t.c_str());
    std::vector<PLINT> text_colours(texts.size(), 1);
    PLFLT width = 0, height = 0;
    pls.legend(&width, &height, PL_LEGEND_BACKGROUND | PL_LEGEND_BOUNDING_BOX,
               PL_POSITION_TOP | PL_POSITION_RIGHT | PL_POSITION_INSIDE, 0.01, 0.01, 0.05, 0, 1, 1,
               0, 0, static_cast<PLINT>(texts.size()), opts.data(), 1.0, 0.8, 1.6, 0.0,
               text_colours.data(), text_ptrs.data(), nullptr, nullptr, nullptr, nullptr,
               line_colours.data(), line_styles.data(), line_widths.data(), symbol_colours.data(),
               symbol_scales.data(), symbol_numbers.data(), symbols.data());
    result.drawn = true;
    return result;
}

} // namespace resdump

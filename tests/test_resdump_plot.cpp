// Runs the built resdump's plot on generated files and reads the SVG it writes back: its texts
// and where they lie on the page, the plot window, the colours of its lines and marks; PNG and
// PDF files by their signatures and sizes; messages and exit statuses.

#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using res_builder::description;

class ResdumpPlot : public ResdumpRunner {};

#ifdef RESDUMP_HAS_PLOT
description truncated_file()
{
    description d = noise_file();
    d.cut_at = res_builder::tags_offset(d) + 50;
    return d;
}

// Frequencies with long expansions: a third of a hertz per bin from an odd start.
description awkward_frequencies()
{
    description d = noise_file();
    d.fft_tags[0] = {0, 2, 1.0 / 3.0, 1234.5678901};
    return d;
}

// A segment that prints one point, bin 0 at exactly `freq`, with a step ten times the frequency:
// wider than the decade to the next point, so that such points join up without a gap.
void add_point(description& d, bool fft, int index, double freq, double dbc, bool spur = false)
{
    std::vector<std::int16_t> row(fft ? 401 : 1001);
    row[0] = res_builder::amplitude_word(dbc, spur);
    const auto i = static_cast<std::size_t>(index);
    const auto last = static_cast<std::int16_t>(index);
    if (fft) {
        d.fft_tags[i] = {0, 0, freq, freq + 4000 * freq};
        d.fft_rows[index] = row;
        d.ff1 = 0, d.ff2 = std::max(d.ff2, last);
    } else {
        d.hf_tags[i] = {0, 0, freq, freq + 10 * freq * d.rfa_bins_used, 0};
        d.hf_rows[index] = row;
        d.rf1 = 0, d.rf2 = std::max(d.rf2, last);
    }
}

// Phase noise on a power law, L(f) = -60 dBc/Hz + shift - 20 log10(f / 1 Hz), 10^-6 f^-2 without
// the shift, at each decade from 10 Hz to 1 MHz (FFT segments to 1 kHz, HF ones above), and a
// spur of -90 dBc + shift at 3 kHz; the carrier at 10 MHz.
description power_law_file(double shift)
{
    description d;
    d.title = "POWER LAW";
    d.carrier = 1e7;
    for (int k = 1; k <= 6; ++k)
        add_point(d, k <= 3, k <= 3 ? k - 1 : k - 4, std::pow(10.0, k), -60 + shift - 20.0 * k);
    add_point(d, true, 3, 3000, -90 + shift, true);
    return d;
}

// What an SVG from PLplot's driver shows, on its page (y downward, in points): each text with
// the box it covers, the plot window, which the major grid spans, and the colours of its lines
// and of its marks (closed strokes, such as a drawn circle).
struct svg_box {
    double left = 1e300, top = 1e300, right = -1e300, bottom = -1e300;
    void take(double x, double y)
    {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    bool overlaps(const svg_box& b) const
    {
        return left < b.right && b.left < right && top < b.bottom && b.top < bottom;
    }
};

// A character's advance in em, about 95% of DejaVu Sans's (the sans-serif of a Debian viewer;
// Helvetica and Arial run narrower), so that only text that truly reaches past an edge fails.
double advance(unsigned char c, bool bold)
{
    double em = 0.66;
    if (c == ' ')
        em = 0.3;
    else if (c == 'W' || c == 'M' || c == 'm')
        em = 0.88;
    else if (c == 'w')
        em = 0.78;
    else if (c == 'I' || c == 'J' || c == 'i' || c == 'j' || c == 'l')
        em = 0.26;
    else if (c == 'f' || c == 'r' || c == 't')
        em = 0.38;
    else if (c >= 'A' && c <= 'Z')
        em = 0.68;
    else if (c >= '0' && c <= '9')
        em = 0.6;
    else if (c >= 'a' && c <= 'z')
        em = 0.57;
    else if (c < 0x80)
        em = 0.36;
    return bold ? em * 1.1 : em;
}

struct svg_text {
    std::string text;
    svg_box box;
};

// A stroke or a filled area: its colour and its points on the page.
struct svg_shape {
    std::string colour;
    std::vector<std::pair<double, double>> points;
    svg_box box;
};

struct svg_page {
    double width = 0, height = 0;
    std::vector<svg_text> texts;
    svg_box window;
    std::set<std::string> line_colours, mark_colours;
    std::vector<svg_shape> strokes, fills;

    std::vector<std::string> words() const
    {
        std::vector<std::string> all;
        for (const svg_text& t : texts)
            all.push_back(t.text);
        return all;
    }
    const svg_text* find(const std::string& text) const
    {
        for (const svg_text& t : texts)
            if (t.text == text) return &t;
        return nullptr;
    }
};

std::string attribute(const std::string& element, const std::string& name)
{
    const std::size_t at = element.find(" " + name + "=\"");
    if (at == std::string::npos) return {};
    const std::size_t start = at + name.size() + 3;
    return element.substr(start, element.find('"', start) - start);
}

// The numbers in "matrix(1 0 0 -1 4.5 6)", "0 0 576 360" or "1.5,2 3,4".
std::vector<double> numbers(std::string text)
{
    for (char& c : text)
        if (std::string("0123456789.+-e").find(c) == std::string::npos) c = ' ';
    std::istringstream in(text);
    return {std::istream_iterator<double>(in), {}};
}

svg_page parse_svg(const std::string& svg)
{
    svg_page page;
    const std::vector<double> view = numbers(attribute(svg, "viewBox"));
    page.width = view.at(2), page.height = view.at(3);
    // The drawing's y runs upward: the driver's group flips it.
    const auto page_y = [&](double y) { return page.height - y; };
    for (std::size_t at = 0; (at = svg.find("<polyline", at)) != std::string::npos; ++at) {
        const std::string element = svg.substr(at, svg.find("/>", at) - at);
        const std::string colour = attribute(element, "stroke");
        const std::string fill = attribute(element, "fill");
        const std::vector<double> xy = numbers(attribute(element, "points"));
        svg_shape shape{fill.empty() || fill == "none" ? colour : fill, {}, {}};
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2) {
            shape.points.emplace_back(xy[i], page_y(xy[i + 1]));
            shape.box.take(xy[i], page_y(xy[i + 1]));
        }
        if (!fill.empty() && fill != "none") {
            page.fills.push_back(shape);
            continue;
        }
        page.strokes.push_back(shape);
        const bool closed = xy.size() > 4 && xy[0] == xy[xy.size() - 2] && xy[1] == xy.back();
        (closed ? page.mark_colours : page.line_colours).insert(colour);
        if (colour != "#C8C8C8") continue;
        for (std::size_t i = 0; i + 1 < xy.size(); i += 2)
            page.window.take(xy[i], page_y(xy[i + 1]));
    }
    for (std::size_t at = 0; (at = svg.find("<text", at)) != std::string::npos; ++at) {
        const std::size_t open_end = svg.find('>', at);
        const std::string element = svg.substr(at, open_end - at);
        const std::size_t close = svg.find("</text>", open_end);
        std::string text, raw = svg.substr(open_end + 1, close - open_end - 1);
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '<')
                i = raw.find('>', i);
            else
                text += raw[i];
        }
        for (const auto& [entity, c] : {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&amp;", "&"}})
            for (std::size_t e; (e = text.find(entity)) != std::string::npos;)
                text.replace(e, std::string(entity).size(), c);
        if (text.empty()) continue;
        const double em = std::stod(attribute(element, "font-size"));
        // matrix(a b c d e f): (a, b) runs along the text, (c, d) down its glyphs.
        const std::vector<double> m = numbers(attribute(element, "transform"));
        const double along_x = m.at(0), along_y = -m.at(1), down_x = m.at(2), down_y = -m.at(3);
        const bool bold = raw.find("font-weight=\"bold\"") != std::string::npos;
        double width = 0;
        for (unsigned char c : text)
            if ((c & 0xC0) != 0x80) width += advance(c, bold) * em;
        const std::string anchor = attribute(element, "text-anchor");
        const double before = anchor == "middle" ? width / 2 : anchor == "end" ? width : 0;
        const double baseline = std::stod(attribute(element, "y"));
        svg_text t{text, {}};
        for (const double a : {-before, width - before})
            for (const double d : {baseline - 0.8 * em, baseline + 0.25 * em})
                t.box.take(m.at(4) + a * along_x + d * down_x,
                           page_y(m.at(5)) + a * along_y + d * down_y);
        page.texts.push_back(t);
    }
    return page;
}

bool contains(const std::vector<std::string>& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

std::pair<int, int> png_size(const std::string& png)
{
    auto be32 = [&](std::size_t at) {
        return (static_cast<unsigned char>(png.at(at)) << 24) |
               (static_cast<unsigned char>(png.at(at + 1)) << 16) |
               (static_cast<unsigned char>(png.at(at + 2)) << 8) |
               static_cast<unsigned char>(png.at(at + 3));
    };
    return {be32(16), be32(20)};
}

TEST_F(ResdumpPlot, SvgWithItsHeadingAxesAndKey)
{
    put("GOOD.RES", res_builder::encode(noise_file()));
    const run_result r = run("plot GOOD.RES -o plot.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    // The FFT segment starts at 0 Hz, which a logarithmic axis cannot show.
    EXPECT_EQ(r.err,
              text_mode("GOOD.RES: 1 point at 0 Hz or below left out of the logarithmic frequency "
                        "axis (--linear shows them)\n"));
    const std::string svg = contents("plot.svg");
    EXPECT_EQ(svg.rfind("<?xml", 0), 0u);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
    // A page for a report, 8 by 5 inches, its text written as text.
    EXPECT_NE(svg.find("width=\"576pt\"\n  height=\"360pt\""), std::string::npos);
    EXPECT_EQ(svg.find("&#x"), std::string::npos);
    const std::vector<std::string> words = parse_svg(svg).words();
    for (const char* expected :
         {"NOISE TEST", "carrier 5 MHz, started 1994-04-15 06:05:09", "Frequency",
          "Amplitude (dBc)", "0.1 Hz", "1 Hz", "100 kHz", "FFT segments", "HF segments", "spur"})
        EXPECT_TRUE(contains(words, expected)) << expected;

    const run_result linear = run("plot GOOD.RES --linear -o linear.svg");
    EXPECT_EQ(linear.err, "");
    const std::vector<std::string> linear_words = parse_svg(contents("linear.svg")).words();
    for (const char* expected : {"Frequency (kHz)", "0", "100"})
        EXPECT_TRUE(contains(linear_words, expected)) << expected;
}

// Every text inside the image, the legend below the plot window, for a table of plots that once
// reached past the page: a linear axis's exponent, an overlay's legend over the data, the
// longest title.
TEST_F(ResdumpPlot, KeepsItsTextOnThePageAndItsLegendOffThePlot)
{
    description wide = noise_file();
    wide.hf_tags[2] = {0, 1, 1e7, 4e10, 0};
    put("WIDE.RES", res_builder::encode(wide));
    description titled = noise_file();
    titled.title = std::string(81, 'W');
    put("TITLED.RES", res_builder::encode(titled));
    for (const char* name :
         {"A_MEASUREMENT_WITH_A_LONG_NAME.RES", "ANOTHER_MEASUREMENT.RES", "THIRD.RES"})
        put(name, res_builder::encode(awkward_frequencies()));
    const std::vector<std::string> legends = {"FFT segments", "HF segments", "spur"};
    struct plot_case {
        std::string args;
        std::vector<std::string> entries; // beyond the key
    } cases[] = {
        {"WIDE.RES --linear", {}},
        {"WIDE.RES", {}},
        {"TITLED.RES", {}},
        {"TITLED.RES --size 600x400", {}},
        {"A_MEASUREMENT_WITH_A_LONG_NAME.RES ANOTHER_MEASUREMENT.RES THIRD.RES WIDE.RES "
         "--overlay",
         {"A_MEASUREMENT_WITH_A_LONG_NAME.RES, 1994-04-15 06:05:09",
          "WIDE.RES, 1994-04-15 06:05:09"}},
    };
    for (const plot_case& c : cases) {
        const run_result r = run("plot " + c.args + " -o plot.svg --overwrite");
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        const svg_page page = parse_svg(contents("plot.svg"));
        ASSERT_LT(page.window.left, page.window.right) << c.args;
        for (const svg_text& t : page.texts) {
            EXPECT_GE(t.box.left, 0) << c.args << ": " << t.text;
            EXPECT_LE(t.box.right, page.width) << c.args << ": " << t.text;
            EXPECT_GE(t.box.top, 0) << c.args << ": " << t.text;
            EXPECT_LE(t.box.bottom, page.height) << c.args << ": " << t.text;
        }
        std::vector<std::string> entries = legends;
        entries.insert(entries.end(), c.entries.begin(), c.entries.end());
        for (const std::string& entry : entries) {
            const svg_text* t = page.find(entry);
            ASSERT_NE(t, nullptr) << c.args << ": " << entry;
            EXPECT_FALSE(t->box.overlaps(page.window)) << c.args << ": " << entry;
            EXPECT_GT(t->box.top, page.window.bottom) << c.args << ": " << entry;
        }
        // Spur marks are drawn symbols: the only circle written as a character is the key's.
        int circles = 0;
        for (const svg_text& t : page.texts)
            circles += t.text == "\u25cb";
        EXPECT_EQ(circles, 1) << c.args;
    }
}

TEST_F(ResdumpPlot, OverlayNamesEachFileAndTheSharedTitleOnce)
{
    put("A.RES", res_builder::encode(noise_file()));
    put("B.RES", res_builder::encode(awkward_frequencies()));
    description other = noise_file();
    other.title = "OTHER";
    other.carrier = 1e9;
    put("C.RES", res_builder::encode(other));

    // A window wider than the points, so that no spur mark is cut at its edge.
    run_result r = run("plot A.RES B.RES --overlay --xlim 0.01,1e7 -o same.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    const svg_page page = parse_svg(contents("same.svg"));
    // Each file's spur marks take the colour of its lines.
    EXPECT_EQ(page.mark_colours.size(), 2u);
    for (const std::string& colour : page.mark_colours) {
        EXPECT_TRUE(page.line_colours.count(colour)) << colour;
        EXPECT_NE(colour, "#000000");
    }
    const std::vector<std::string> same = page.words();
    EXPECT_EQ(std::count(same.begin(), same.end(), "NOISE TEST"), 1);
    for (const char* expected :
         {"carrier 5 MHz", "A.RES, 1994-04-15 06:05:09", "B.RES, 1994-04-15 06:05:09"})
        EXPECT_TRUE(contains(same, expected)) << expected;

    r = run("plot A.RES B.RES C.RES --overlay -o mixed.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> mixed = parse_svg(contents("mixed.svg")).words();
    for (const char* expected :
         {"3 result files", "A.RES: NOISE TEST, carrier 5 MHz, 1994-04-15 06:05:09",
          "C.RES: OTHER, carrier 1 GHz, 1994-04-15 06:05:09"})
        EXPECT_TRUE(contains(mixed, expected)) << expected;

    // A file that cannot be drawn is left out of the overlay and counted as failed.
    put("EMPTY.RES", std::string());
    r = run("plot A.RES EMPTY.RES --overlay -o partial.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_text_mode(r.out), "1 written, 0 unchanged, 0 kept, 1 failed, 0 skipped\n");
    EXPECT_EQ(from_text_mode(r.err).substr(0, 22), "EMPTY.RES: empty file\n");

    r = run("plot A.RES B.RES -o plots.png");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char* name : {"plots-A.png", "plots-B.png"})
        EXPECT_EQ(contents(name).substr(0, 8), "\x89PNG\r\n\x1a\n") << name;
}

// Every file of a large overlay is named in the image, or numbered in it and named in the list
// on standard output, and no two files share a colour.
TEST_F(ResdumpPlot, LargeOverlayNamesOrNumbersEveryFile)
{
    std::string names, long_names;
    for (int i = 1; i <= 22; ++i) {
        description d = noise_file();
        d.carrier = 5e6 + 1e3 * i;
        const std::string number = (i < 10 ? "0" : "") + std::to_string(i);
        put("S" + number + ".RES", res_builder::encode(d));
        put("PN_OCXO4417_RUN" + number + ".RES", res_builder::encode(d));
        names += " S" + number + ".RES";
        long_names += " PN_OCXO4417_RUN" + number + ".RES";
    }
    run_result r = run("plot --overlay --xlim=0.01,1e7 -o short.svg" + names);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(from_text_mode(r.out), "1 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
    svg_page page = parse_svg(contents("short.svg"));
    for (int i = 1; i <= 22; ++i) {
        const std::string name = std::string(i < 10 ? "S0" : "S") + std::to_string(i) + ".RES";
        EXPECT_TRUE(contains(page.words(), name)) << name;
    }
    // Each file's spur marks in its colour.
    EXPECT_EQ(page.mark_colours.size(), 22u);

    r = run("plot --overlay" + long_names + " -o long.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    std::string listed;
    for (int i = 1; i <= 22; ++i)
        listed += std::to_string(i) + " PN_OCXO4417_RUN" + (i < 10 ? "0" : "") + std::to_string(i) +
                  ".RES\n";
    EXPECT_EQ(from_text_mode(r.out),
              listed + "1 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
    page = parse_svg(contents("long.svg"));
    for (int i = 1; i <= 22; ++i)
        EXPECT_TRUE(contains(page.words(), std::to_string(i))) << i;
    EXPECT_TRUE(contains(page.words(), "files numbered as resdump lists them on standard output"));
    // --quiet keeps the list, which the image is read by.
    r = run("plot --overlay --quiet --overwrite" + long_names + " -o long.svg");
    EXPECT_EQ(from_text_mode(r.out), listed);
}

// Legend entries too long for the page are shortened between characters, never inside one, and
// a name that is not UTF-8 is shown escaped: PLplot draws no malformed text.
TEST_F(ResdumpPlot, LegendShortensNamesBetweenCharacters)
{
    std::string accents;
    for (int i = 0; i < 70; ++i)
        accents += "\xc3\xa9";
    std::vector<std::string> args = {"plot", "--overlay", "-o", "names.svg"};
    for (const std::string& stem : {accents, "\xe6\x97\xa5" + accents, std::string("X\xffY")}) {
#ifdef _WIN32
        if (stem == "X\xffY") continue; // a Windows name is always UTF-8
#endif
        put(stem + ".RES", res_builder::encode(noise_file()));
        args.push_back(stem + ".RES");
    }
    const run_result r = run_command(resdump, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("malformed"), std::string::npos) << r.err;
    int shortened = 0, escaped = 0;
    for (const std::string& word : parse_svg(contents("names.svg")).words()) {
        EXPECT_EQ(word.find('\xff'), std::string::npos) << word;
        shortened += word.ends_with("...") && word.find("\xc3\xa9") != std::string::npos;
        escaped += word.find("X\\xffY.RES") != std::string::npos;
    }
    EXPECT_EQ(shortened, 2);
#ifndef _WIN32
    EXPECT_EQ(escaped, 1);
#endif
}

TEST_F(ResdumpPlot, OptionsShapeTheImage)
{
    put("GOOD.RES", res_builder::encode(noise_file()));
    run_result r = run_command(resdump, {"plot", "GOOD.RES", "--title", "Close-in noise", "--xlim",
                                         "1,1000", "--ylim=-150,-100", "-o", "z.svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> words = parse_svg(contents("z.svg")).words();
    for (const char* expected : {"Close-in noise", "1 Hz", "10 Hz", "1 kHz", "-150", "-100"})
        EXPECT_TRUE(contains(words, expected)) << expected;
    for (const char* absent : {"NOISE TEST", "0.1 Hz", "10 kHz", "-160", "-90", "HF segments"})
        EXPECT_FALSE(contains(words, absent)) << absent;

    EXPECT_EQ(run("plot GOOD.RES -o default.png").status, 0);
    EXPECT_EQ(png_size(contents("default.png")), std::make_pair(1200, 750));
    EXPECT_EQ(run("plot GOOD.RES --size 600x400 -o small.png").status, 0);
    EXPECT_EQ(png_size(contents("small.png")), std::make_pair(600, 400));

    for (const char* bad : {"--size 12x", "--size 100x100", "--xlim 0,10", "--xlim 5,1", "--xlim 5",
                            "--ylim=-2000,0"}) {
        r = run(std::string("plot GOOD.RES ") + bad + " -o bad.svg");
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_FALSE(exists("bad.svg")) << bad;
    }
}

// Titles are bytes in the code page of the DOS machine that wrote them; the heading and the
// legends show them decoded, and no control character is drawn as itself.
TEST_F(ResdumpPlot, TitlesInTheirCodePage)
{
    description d = noise_file();
    d.title = "PR\x9a"
              "FLING \x99L 25\xf8"
              "C";
    put("DE.RES", res_builder::encode(d));
    d.title = "LINE ONE\nLINE TWO";
    put("LF.RES", res_builder::encode(d));
    const struct {
        std::vector<std::string> args;
        std::string heading;
    } cases[] = {
        {{"DE.RES"}, "PR\u00dcFLING \u00d6L 25\u00b0C"},
        {{"DE.RES", "--title-encoding", "437"}, "PR\u00dcFLING \u00d6L 25\u00b0C"},
        {{"DE.RES", "--title-encoding", "IBM437"}, "PR\u00dcFLING \u00d6L 25\u00b0C"},
        // 0x9A and 0x99 are C1 controls in Latin-1.
        {{"DE.RES", "--title-encoding", "latin-1"}, "PR\\x9aFLING \\x99L 25\u00f8C"},
        {{"LF.RES"}, "LINE ONE\\x0aLINE TWO"},
        {{"DE.RES", "--title", "A\tB"}, "A\\x09B"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"plot", "-o", "title.svg", "--overwrite"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const std::string what = joined(c.args);
        const run_result r = run_command(resdump, args);
        ASSERT_EQ(r.status, 0) << what << r.err;
        const svg_page page = parse_svg(contents("title.svg"));
        const svg_text* heading = page.find(c.heading);
        ASSERT_NE(heading, nullptr) << what;
        const svg_text* detail = page.find("carrier 5 MHz, started 1994-04-15 06:05:09");
        ASSERT_NE(detail, nullptr) << what;
        EXPECT_FALSE(heading->box.overlaps(detail->box)) << what;
        for (const svg_text& t : page.texts)
            for (const unsigned char ch : t.text)
                EXPECT_TRUE(ch >= 0x20 && ch != 0x7f) << what << ": " << t.text;
    }

    // An overlay's legend names each title the same way.
    const run_result r = run("plot DE.RES LF.RES --overlay -o overlay.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> legend = parse_svg(contents("overlay.svg")).words();
    for (const char* entry : {"DE.RES: PR\u00dcFLING \u00d6L 25\u00b0C, 1994-04-15 06:05:09",
                              "LF.RES: LINE ONE\\x0aLINE TWO, 1994-04-15 06:05:09"})
        EXPECT_TRUE(contains(legend, entry)) << entry;

    const run_result unknown = run("plot DE.RES --title-encoding ebcdic -o never.svg");
    EXPECT_EQ(unknown.status, 2);
    EXPECT_NE(unknown.err.find("unknown text encoding \"ebcdic\""), std::string::npos)
        << unknown.err;
    EXPECT_FALSE(exists("never.svg"));
}

// Where a frequency and a level lie on the page of a plot drawn with --xlim 10,1e6 and
// --ylim=-190,-70.
double page_x(const svg_page& page, double hz)
{
    return page.window.left + (std::log10(hz) - 1) / 5 * (page.window.right - page.window.left);
}

double page_y(const svg_page& page, double db)
{
    return page.window.top + (-70 - db) / 120 * (page.window.bottom - page.window.top);
}

// The shapes of a colour in the plot window (not the legend's samples below it).
std::vector<svg_shape> shapes_of(const svg_page& page, const std::vector<svg_shape>& shapes,
                                 const std::string& colour)
{
    std::vector<svg_shape> of;
    std::copy_if(shapes.begin(), shapes.end(), std::back_inserter(of), [&](const svg_shape& s) {
        return s.colour == colour && s.box.top < page.window.bottom;
    });
    return of;
}

const char* const band_fill = "#D6E2F0";
const char* const above_mask_fill = "#FF0000";
const char* const mask_stroke = "#111111";
const std::string window = " --xlim 10,1e6 --ylim=-190,-70";

// The figures of a power law worked out by hand: 10^-6 (1/10 - 1/10^6) is -70.0 dBc; the square
// root of twice that, 4.4721e-4 rad, is 0.0256 degrees and, at 10 MHz, 7.12 ps.
TEST_F(ResdumpPlot, AnnotatesSpotNoiseAndTheIntegratedBand)
{
    put("PL.RES", res_builder::encode(power_law_file(0)));
    const std::vector<std::string> spots = {"-80.0",  "-100.0", "-120.0",
                                            "-140.0", "-160.0", "-180.0"};
    const struct {
        std::string args, band;
        double from, to; // the band's shading, Hz; none when 0
        bool shortened = false;
    } cases[] = {
        {"", "integrated 10 Hz to 1 MHz: -70.0 dBc, 0.0256\u00b0 rms, 7.12 ps rms jitter", 10, 1e6},
        // 10^-6 (10^-2 - 10^-4) = 9.9e-9
        {" --band 100:10000",
         "integrated 100 Hz to 10 kHz: -80.0 dBc, 0.00806\u00b0 rms, 2.24 ps rms jitter", 100, 1e4},
        // Shortened to the page's width.
        {" --band 1:1e6", "not integrated over 1 Hz to 1 MHz: the offset or band reaches beyond", 0,
         0, true},
    };
    for (const auto& c : cases) {
        const run_result r =
            run("plot PL.RES --annotate" + window + c.args + " -o a.svg --overwrite");
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        const svg_page page = parse_svg(contents("a.svg"));
        const std::vector<std::string> words = page.words();
        for (const char* expected :
             {"Phase noise L(f) (dBc/Hz)", "Offset frequency", "spur (dBc)", "L(f) at each decade"})
            EXPECT_TRUE(contains(words, expected)) << c.args << ": " << expected;
        EXPECT_TRUE(std::any_of(words.begin(), words.end(), [&](const std::string& w) {
            return c.shortened ? w.starts_with(c.band) && w.ends_with("...") : w == c.band;
        })) << c.args;
        for (const std::string& spot : spots)
            EXPECT_TRUE(contains(words, spot)) << c.args << ": " << spot;
        EXPECT_FALSE(contains(words, "Amplitude (dBc)")) << c.args;
        const std::vector<svg_shape> band = shapes_of(page, page.fills, band_fill);
        ASSERT_EQ(band.size(), c.from > 0 ? 1u : 0u) << c.args;
        if (c.from > 0) {
            EXPECT_NEAR(band[0].box.left, page_x(page, c.from), 0.5) << c.args;
            EXPECT_NEAR(band[0].box.right, page_x(page, c.to), 0.5) << c.args;
            // Under the curve: at the band's ends it reaches the curve's level.
            EXPECT_NEAR(band[0].box.top, page_y(page, -60 - 20 * std::log10(c.from)), 0.5)
                << c.args;
        }
    }
    // Without --annotate, nothing of it.
    ASSERT_EQ(run("plot PL.RES" + window + " -o plain.svg").status, 0);
    const svg_page plain = parse_svg(contents("plain.svg"));
    EXPECT_TRUE(contains(plain.words(), "Amplitude (dBc)"));
    for (const std::string& spot : spots)
        EXPECT_FALSE(contains(plain.words(), spot)) << spot;
    EXPECT_TRUE(plain.fills.empty());
}

TEST_F(ResdumpPlot, MaskMarksWhereTheCurveLiesAboveIt)
{
    put("PL.RES", res_builder::encode(power_law_file(0)));
    // The margin -5 + 5 log10(f / 10 Hz): above from 10 Hz to 100 Hz.
    put("FAIL.CSV", std::string("offset_hz,dbc\n10,-85\n10000,-130\n"));
    // The margin 10 - log10(f / 10 Hz), least at 1 MHz; the spur at 3 kHz lies above it.
    put("PASS.CSV", std::string("10, -70\r\n\r\n1e6, -175\r\n"));
    const struct {
        std::string args, verdict;
        bool above;
    } cases[] = {
        {"--mask FAIL.CSV", "mask fails, worst margin -5.0 dB at 10 Hz, 1 spur above it", true},
        {"--annotate --mask FAIL.CSV", "mask fails, worst margin -5.0 dB at 10 Hz, 1 spur above it",
         true},
        {"--mask PASS.CSV", "mask passes, worst margin 5.0 dB at 1 MHz, 1 spur above it", false},
    };
    for (const auto& c : cases) {
        const run_result r = run("plot PL.RES " + c.args + window + " -o m.svg --overwrite");
        ASSERT_EQ(r.status, 0) << c.args << r.err;
        const svg_page page = parse_svg(contents("m.svg"));
        const std::vector<std::string> words = page.words();
        EXPECT_TRUE(contains(words, c.verdict)) << c.args;
        EXPECT_TRUE(contains(words, "Phase noise L(f) (dBc/Hz)")) << c.args;
        EXPECT_TRUE(contains(words, "mask from " + c.args.substr(c.args.find("--mask ") + 7)))
            << c.args;
        EXPECT_EQ(contains(words, "above the mask"), c.above) << c.args;
        const std::vector<svg_shape> above = shapes_of(page, page.fills, above_mask_fill);
        ASSERT_EQ(above.size(), c.above ? 1u : 0u) << c.args;
        if (c.above) {
            EXPECT_NEAR(above[0].box.left, page_x(page, 10), 0.5) << c.args;
            EXPECT_NEAR(above[0].box.right, page_x(page, 100), 0.5) << c.args;
            // From the curve, 5 dB above the mask at 10 Hz, to where they meet at -100.
            EXPECT_NEAR(above[0].box.top, page_y(page, -80), 0.5) << c.args;
            EXPECT_NEAR(above[0].box.bottom, page_y(page, -100), 0.5) << c.args;
        }
    }

    // The failing mask, dashed: every piece on the straight line from (10 Hz, -85) to (10 kHz,
    // -130), from one end to the other.
    ASSERT_EQ(run("plot PL.RES --mask FAIL.CSV" + window + " -o m.svg --overwrite").status, 0);
    const svg_page page = parse_svg(contents("m.svg"));
    const std::vector<svg_shape> dashes = shapes_of(page, page.strokes, mask_stroke);
    ASSERT_GT(dashes.size(), 10u);
    const double x0 = page_x(page, 10), y0 = page_y(page, -85);
    const double x1 = page_x(page, 1e4), y1 = page_y(page, -130);
    svg_box extent;
    for (const svg_shape& dash : dashes)
        for (const auto& [x, y] : dash.points) {
            extent.take(x, y);
            EXPECT_NEAR(y, y0 + (x - x0) / (x1 - x0) * (y1 - y0), 0.3) << x;
        }
    EXPECT_NEAR(extent.left, x0, 0.3);
    EXPECT_NEAR(extent.right, x1, 8.0); // a dash's gap may come last
    EXPECT_LE(extent.right, x1 + 0.3);
}

// In an overlay the marks annotate the first file and the legend gives every file's figures.
TEST_F(ResdumpPlot, OverlayGivesEachFilesFigures)
{
    put("A.RES", res_builder::encode(power_law_file(0)));
    put("B.RES", res_builder::encode(power_law_file(10)));
    put("FAIL.CSV", std::string("offset_hz,dbc\n10,-85\n10000,-130\n"));
    run_result r =
        run("plot A.RES B.RES --overlay --annotate --mask FAIL.CSV" + window + " -o o.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    const svg_page page = parse_svg(contents("o.svg"));
    const std::vector<std::string> words = page.words();
    // 10 dB more noise: ten times the integral, -60.0 dBc, 0.0810 degrees, 22.5 ps.
    for (const char* expected :
         {"carrier 10 MHz, integrated 10 Hz to 1 MHz",
          "A.RES: -70.0 dBc, 0.0256\u00b0 rms, 7.12 ps rms jitter",
          "B.RES: -60.0 dBc, 0.0810\u00b0 rms, 22.5 ps rms jitter",
          "A.RES: mask fails, worst margin -5.0 dB at 10 Hz, 1 spur above it",
          "B.RES: mask fails, worst margin -15.0 dB at 10 Hz, 1 spur above it",
          "L(f) of A.RES at each decade", "-80.0", "-180.0"})
        EXPECT_TRUE(contains(words, expected)) << expected;
    for (const char* absent : {"-70.0", "-90.0", "-170.0"}) // B's spot values
        EXPECT_FALSE(contains(words, absent)) << absent;
    // Each file's stretch above the mask: A's to 100 Hz, B's to the mask's end.
    std::vector<double> ends;
    for (const svg_shape& s : shapes_of(page, page.fills, above_mask_fill))
        ends.push_back(s.box.right);
    std::sort(ends.begin(), ends.end());
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_NEAR(ends[0], page_x(page, 100), 0.5);
    EXPECT_NEAR(ends[1], page_x(page, 1e4), 0.5);

    // Drawn one by one in processes of their own, each image has its own file's figures; B's
    // band is 10^-5 (10^-2 - 10^-4), -70.0 dBc.
    r = run("plot A.RES B.RES --annotate --band 100:10000 --mask FAIL.CSV --jobs 2 -o each.svg");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> b = parse_svg(contents("each-B.svg")).words();
    for (const char* expected :
         {"integrated 100 Hz to 10 kHz: -70.0 dBc, 0.0255\u00b0 rms, 7.08 ps rms jitter",
          "mask fails, worst margin -15.0 dB at 10 Hz, 1 spur above it"})
        EXPECT_TRUE(contains(b, expected)) << expected;
    EXPECT_TRUE(contains(parse_svg(contents("each-A.svg")).words(),
                         "integrated 100 Hz to 10 kHz: -80.0 dBc, 0.00806\u00b0 rms, 2.24 ps rms "
                         "jitter"));
}

TEST_F(ResdumpPlot, RefusesABadMaskOrBand)
{
    put("PL.RES", res_builder::encode(power_law_file(0)));
    put("BAD.CSV", std::string("offset_hz,dbc\n10,-85\nabc,-90\n"));
    put("ONE.CSV", std::string("10,-85\n"));
    put("DOWN.CSV", std::string("100,-85\n10,-90\n"));
    std::filesystem::create_directory(path("SUB"));
    const struct {
        std::string args, message; // empty: CLI11's own
    } cases[] = {
        {"--mask BAD.CSV", "--mask BAD.CSV: line 3: the offset is not a finite number"},
        {"--mask ONE.CSV", "--mask ONE.CSV: the limit line has fewer than two points"},
        {"--mask DOWN.CSV", "--mask DOWN.CSV: line 2: the offset is not above the one before"},
        {"--mask NONE.CSV", "--mask NONE.CSV: cannot read it: No such file or directory"},
        {"--mask SUB", "--mask SUB: cannot read it: Is a directory"},
        {"--annotate --band 0:10", "0 is no frequency above 0 Hz"},
        {"--annotate --band 100,10", "--band needs FROM:TO in Hz, not 100,10"},
        {"--annotate --band 100:10",
         "--band needs FROM:TO in Hz with 0 below FROM and FROM below TO"},
        {"--band 100:10000", ""}, // --band needs --annotate
    };
    for (const auto& c : cases) {
        const run_result r = run("plot PL.RES " + c.args + " -o never.svg");
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        EXPECT_FALSE(exists("never.svg")) << c.args;
    }
}

// Regression: PLplot's grid never finished for a window near the largest double.
TEST_F(ResdumpPlot, RefusesFrequenciesTooFarOutForALinearAxis)
{
    description d = noise_file();
    d.fft_tags[0] = {0, 2, -1.7e308, 1.7e308};
    put("FAR.RES", res_builder::encode(d));
    const run_result r = run("plot FAR.RES --linear -o far.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, text_mode("FAR.RES: the frequencies lie too far out for a linear axis\n"));
    EXPECT_EQ(run("plot FAR.RES -o far.svg").status, 0);
}

// A run of several images draws each in a resdump of its own: every option that shapes an image
// reaches it, so that the images are those one resdump draws alone, and each child's outcome
// (written, unchanged, kept) counts as the run's own.
TEST_F(ResdumpPlot, ImagesDrawnSideBySideAreThoseDrawnOneByOne)
{
    description one = power_law_file(0);
    one.title = "\x81"
                "BER"; // u with diaeresis in code page 437, a control in Latin-1
    put("ONE.RES", res_builder::encode(one));
    // FFT segments to 1 kHz and an HF segment from 1 MHz: a gap between.
    description gapped;
    gapped.carrier = 1e9;
    for (int k = 0; k <= 3; ++k)
        res_builder::add_segment(gapped, false, k, std::pow(10.0, k), 9 * std::pow(10.0, k), 0, 1,
                                 [](double f) { return -80 - 10 * std::log10(f); });
    res_builder::add_segment(gapped, true, 0, 1e6, 1e5, 0, 90, [](double) { return -150.0; });
    put("GAP.RES", res_builder::encode(gapped));
    put("MASK.CSV", std::string("10,-85\n1e4,-130\n"));
    ASSERT_EQ(run("plot ONE.RES GAP.RES -o plain/p.svg").status, 0);
    for (const std::string options :
         {"--linear", "--title Close-in", "--title-encoding latin-1", "--xlim 10,1M",
          "--ylim=-150,-100", "--size 600x400", "--annotate", "--annotate --band 100:100k",
          "--annotate --band 100:100k --bridge-gaps", "--mask MASK.CSV", "--mask 1G=MASK.CSV"}) {
        for (const char* jobs : {"1", "3"}) {
            const run_result r = run("plot ONE.RES GAP.RES --jobs " + std::string(jobs) + " " +
                                     options + " -o j" + jobs + "/p.svg");
            EXPECT_EQ(r.status, 0) << options << r.err;
            EXPECT_EQ(from_text_mode(r.out),
                      "2 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n")
                << options;
        }
        const std::string gap_image = contents("j3/p-GAP.svg");
        EXPECT_EQ(contents("j1/p-ONE.svg"), contents("j3/p-ONE.svg")) << options;
        EXPECT_EQ(contents("j1/p-GAP.svg"), gap_image) << options;
        // Each option shows: it cannot be lost on the way unseen.
        EXPECT_TRUE(contents("j3/p-ONE.svg") != contents("plain/p-ONE.svg") ||
                    gap_image != contents("plain/p-GAP.svg"))
            << options;
        std::filesystem::remove_all(dir() / "j1");
        std::filesystem::remove_all(dir() / "j3");
    }
    // An empty title reaches them too: as --title= it would take the next argument.
    const run_result empty = run_command(
        resdump, {"plot", "ONE.RES", "GAP.RES", "--jobs", "3", "--title", "", "-o", "empty/p.svg"});
    EXPECT_EQ(empty.status, 0) << empty.err;
    EXPECT_EQ(from_text_mode(empty.out), "2 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
    const std::string linear = "plot ONE.RES GAP.RES --jobs 3 --linear -o again/p.svg";
    ASSERT_EQ(run(linear).status, 0);
    EXPECT_EQ(from_text_mode(run(linear).out),
              "0 written, 2 unchanged, 0 kept, 0 failed, 0 skipped\n");
    const run_result kept = run("plot ONE.RES GAP.RES --jobs 3 -o again/p.svg");
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(from_text_mode(kept.out), "0 written, 0 unchanged, 2 kept, 0 failed, 0 skipped\n");
    EXPECT_EQ(from_text_mode(run("plot ONE.RES GAP.RES --jobs 3 --overwrite -o again/p.svg").out),
              "2 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
    EXPECT_EQ(contents("again/p-ONE.svg"), contents("plain/p-ONE.svg"));
}

TEST_F(ResdumpPlot, WritesAWholeImageOrNone)
{
    put("A.RES", res_builder::encode(awkward_frequencies()));
    // Beneath a file, where no folder can be made.
    run_result r = run("plot A.RES -o A.RES/plot.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, text_mode("resdump: cannot create folder A.RES: a file of that name is there; "
                               "1 file not written\n"));
    EXPECT_EQ(run("plot A.RES -o plot.gif").status, 2);
    put("CUT.RES", res_builder::encode(truncated_file()));
    r = run("plot CUT.RES -o cut.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              text_mode("CUT.RES: Fft_tags cut short at byte 3717: 480 bytes needed, 50 there\n"));
    EXPECT_EQ(run("plot A.RES -o plot.pdf").status, 0);
    EXPECT_EQ(contents("plot.pdf").substr(0, 5), "%PDF-");
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir()))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"A.RES", "CUT.RES", "plot.pdf"}));
}
#else
TEST_F(ResdumpPlot, SaysThisBuildHasNoPlotting)
{
    put("A.RES", res_builder::encode(noise_file()));
    const run_result r = run("plot A.RES -o plot.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              text_mode("resdump: this build has no plotting (it was built without PLplot)\n"));
    EXPECT_FALSE(exists("plot.svg"));
    EXPECT_EQ(run("check A.RES").status, 0);
}
#endif

} // namespace

// What an overlay of many files shows, worked out as for drawing it: a legend that names every
// file (or numbers every file in a list of them), and curves no two files of which share a
// colour and line style.

#include "plot/plot.hpp"
#include "plot/plot_layout.hpp"
#include "res_builder.hpp"
#include "trcx/file_reading.hpp"

#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using resdump::plot_sketch;

// Files of a noise curve in an FFT and an HF segment each, on carriers of their own so that the
// legend's full entries differ, named LONGER_NAME_01.RES and on.
struct overlay {
    std::vector<trcx::read_result> files;
    std::vector<resdump::plot_input> inputs;

    overlay(int count, const std::string& stem)
    {
        files.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            res_builder::description d;
            d.title = "NOISE TEST";
            d.carrier = 1e7 + 1e4 * i;
            d.ff1 = 0, d.ff2 = 0, d.rf1 = 0, d.rf2 = 0;
            d.fft_rows[0] = {res_builder::amplitude_word(-100 - 0.1 * i, false),
                             res_builder::amplitude_word(-110, true),
                             res_builder::amplitude_word(-120, false)};
            d.fft_tags[0] = {0, 2, 10.0, 30.0};
            d.hf_rows[0] = {res_builder::amplitude_word(-140, false),
                            res_builder::amplitude_word(-150, false)};
            d.hf_tags[0] = {0, 1, 1e5, 1e6, 0};
            const std::vector<unsigned char> bytes = res_builder::encode(d);
            files.push_back(trcx::read_result_bytes(bytes.data(), bytes.size(), bytes.size()));
            const std::string number = (i < 9 ? "0" : "") + std::to_string(i + 1);
            inputs.push_back(
                {stem + number + ".RES", files.back().file.record.get(), files.back().file.plan});
        }
    }
};

std::vector<std::string> texts(const plot_sketch& s)
{
    std::vector<std::string> all;
    for (const plot_sketch::entry& e : s.files)
        all.push_back(e.text);
    return all;
}

// Every curve's look belongs to one file alone, and the file's legend sample shows it.
void expect_one_look_a_file(const plot_sketch& s, const overlay& o)
{
    std::map<std::tuple<int, int, int, int>, std::set<std::size_t>> files_of;
    for (const plot_sketch::line& c : s.curves)
        files_of[{c.colour.r, c.colour.g, c.colour.b, c.style}].insert(c.input);
    EXPECT_EQ(files_of.size(), o.inputs.size());
    for (const auto& [look, files] : files_of)
        EXPECT_EQ(files.size(), 1u) << "files sharing colour " << std::get<0>(look) << ","
                                    << std::get<1>(look) << "," << std::get<2>(look);
    for (const plot_sketch::line& c : s.curves) {
        if (c.input >= s.files.size() || !s.files[c.input].sample) continue;
        EXPECT_EQ(s.files[c.input].colour, c.colour) << c.input;
        EXPECT_EQ(s.files[c.input].style, c.style) << c.input;
    }
}

TEST(PlotSketch, AFewFilesKeepWhatTellsThemApart)
{
    const overlay o(3, "SCAN");
    const plot_sketch s = resdump::sketch_plot(o.inputs, "x.svg", {});
    ASSERT_EQ(s.error, "");
    EXPECT_EQ(texts(s),
              (std::vector<std::string>{"SCAN01.RES, carrier 10 MHz, 1994-04-15 06:05:09",
                                        "SCAN02.RES, carrier 10.01 MHz, 1994-04-15 06:05:09",
                                        "SCAN03.RES, carrier 10.02 MHz, 1994-04-15 06:05:09"}));
    EXPECT_TRUE(s.numbered.empty());
    expect_one_look_a_file(s, o);
}

// The overlay a user met, whose legend named three files of 22 and whose colours repeated.
TEST(PlotSketch, TwentyTwoFilesAreEachNamed)
{
    const overlay o(22, "SCAN");
    std::vector<std::string> names;
    for (const resdump::plot_input& in : o.inputs)
        names.push_back(in.label);
    for (const char* image : {"x.svg", "x.png", "x.pdf"}) {
        const plot_sketch s = resdump::sketch_plot(o.inputs, image, {});
        ASSERT_EQ(s.error, "") << image;
        EXPECT_EQ(texts(s), names) << image;
        for (const plot_sketch::entry& e : s.files)
            EXPECT_TRUE(e.sample) << e.text;
        EXPECT_TRUE(s.numbered.empty()) << image;
        // An FFT and an HF curve a file.
        EXPECT_EQ(s.curves.size(), 44u) << image;
        expect_one_look_a_file(s, o);
    }
}

// Names too long for the legend to hold 22 of them: each file has its number, and the list
// names them all.
TEST(PlotSketch, TwentyTwoLongerNamesAreEachNumbered)
{
    const overlay o(22, "PN_OCXO4417_RUN");
    for (const char* image : {"x.svg", "x.png"}) {
        const plot_sketch s = resdump::sketch_plot(o.inputs, image, {});
        ASSERT_EQ(s.error, "") << image;
        ASSERT_EQ(s.files.size(), 22u) << image;
        ASSERT_EQ(s.numbered.size(), 22u) << image;
        for (std::size_t f = 0; f < 22; ++f) {
            EXPECT_EQ(s.files[f].text, std::to_string(f + 1)) << image;
            EXPECT_EQ(s.numbered[f], std::to_string(f + 1) + " " + o.inputs[f].label) << image;
        }
        expect_one_look_a_file(s, o);
    }
}

// Where not even the names fit, the legend numbers the files and the list says which is which;
// the files beyond what the numbers hold are counted.
TEST(PlotSketch, FilesBeyondTheLegendsRoomAreNumberedInAList)
{
    for (const int count : {60, 150}) {
        const overlay o(count, "PN_OCXO4417_RUN");
        resdump::plot_options small;
        small.size = "900x600";
        const plot_sketch s = resdump::sketch_plot(o.inputs, "x.png", small);
        ASSERT_EQ(s.error, "");
        ASSERT_EQ(s.numbered.size(), static_cast<std::size_t>(count));
        for (int f = 0; f < count; ++f)
            EXPECT_EQ(s.numbered[static_cast<std::size_t>(f)],
                      std::to_string(f + 1) + " " + o.inputs[static_cast<std::size_t>(f)].label);
        EXPECT_NE(s.detail.find("files numbered as resdump lists them on standard output"),
                  std::string::npos)
            << s.detail;
        ASSERT_FALSE(s.files.empty());
        std::size_t numbers = s.files.size();
        if (!s.files.back().sample) {
            --numbers;
            EXPECT_EQ(s.files.back().text,
                      "and " + std::to_string(count - static_cast<int>(numbers)) + " more files");
        } else {
            EXPECT_EQ(s.files.size(), static_cast<std::size_t>(count));
        }
        for (std::size_t i = 0; i < numbers; ++i)
            EXPECT_EQ(s.files[i].text, std::to_string(i + 1));
        expect_one_look_a_file(s, o);
    }
}

TEST(PlotSketch, OneFilesFftAndHfApart)
{
    const overlay o(1, "SCAN");
    const plot_sketch s = resdump::sketch_plot(o.inputs, "x.svg", {});
    ASSERT_EQ(s.error, "");
    ASSERT_EQ(s.curves.size(), 2u);
    EXPECT_TRUE(s.files.empty());
    EXPECT_NE(s.curves[0].colour, s.curves[1].colour);
}

} // namespace

namespace {

// Text measured for the images before is measured as it would be again: images drawn one after
// another with measures kept are byte for byte those drawn alone, whatever their size, format
// and words.
TEST(TextMeasures, ImagesDrawnWithThoseBeforeAreTheSameAsAlone)
{
    const overlay a(3, "FIRST_");
    const overlay b(2, "SECOND_WITH_A_LONGER_NAME_");
    const overlay many(22, "LONGER_NAME_"); // a legend of several columns
    resdump::plot_options plain, annotated, small;
    annotated.annotate = true;
    small.size = "600x400";
    small.title = "A HEADING OF ITS OWN, LONGER THAN THE SMALL PAGE HAS ROOM FOR IN ONE LINE";
    struct image {
        std::vector<resdump::plot_input> inputs;
        const char* output;
        const resdump::plot_options* options;
    };
    const std::vector<image> images = {
        {{a.inputs[0]}, "a.svg", &annotated}, {{a.inputs[1]}, "b.svg", &annotated},
        {a.inputs, "c.svg", &plain},          {{b.inputs[0]}, "d.svg", &small},
        {{a.inputs[2]}, "e.png", &annotated}, {b.inputs, "f.svg", &annotated},
        {{a.inputs[0]}, "g.svg", &annotated}, {many.inputs, "h.svg", &plain},
        {many.inputs, "i.svg", &small},
    };
    resdump::text_measures kept;
    // A ruler measures a legend again for each of its layouts, as a new one would.
    const resdump::page p(resdump::image_format::svg, 1200, 750);
    resdump::ruler once(resdump::image_format::svg, p, resdump::colours_for(2));
    resdump::legend_entries legend;
    for (const char* text : {"FIRST", "SECOND, LONGER", "THIRD", "FOURTH", "FIFTH", "SIXTH"})
        legend.add(text, PL_LEGEND_LINE, resdump::series_colour(0), 1);
    const double one_column = once.legend_mm(legend, 1, 8), three = once.legend_mm(legend, 3, 8);
    EXPECT_GT(three, one_column);
    EXPECT_EQ(once.legend_mm(legend, 1, 8), one_column);
    EXPECT_EQ(resdump::ruler(resdump::image_format::svg, p, resdump::colours_for(2))
                  .legend_mm(legend, 3, 8),
              three);
    for (const image& i : images) {
        const resdump::plot_result alone = resdump::draw_plot(i.inputs, i.output, *i.options);
        const resdump::plot_result after =
            resdump::draw_plot(i.inputs, i.output, *i.options, &kept);
        ASSERT_EQ(alone.error, "") << i.output;
        EXPECT_EQ(after.error, "") << i.output;
        EXPECT_GT(alone.image.size(), 1000u) << i.output;
        EXPECT_TRUE(after.image == alone.image) << i.output;
    }
}

} // namespace

// The colours of a plot's series: every one its own, none a colour of the page, and neighbours
// around the hue circle apart in lightness as well as in hue.

#include "plot/plot_colours.hpp"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

using resdump::rgb;

const std::vector<rgb> page = {{255, 255, 255}, {0, 0, 0}, {200, 200, 200}, {64, 64, 64}};

// Relative luminance, 0 for black to 1 for white.
double luminance(const rgb& c)
{
    const auto linear = [](int v) {
        const double x = v / 255.0;
        return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

TEST(PlotColours, EverySeriesHasAColourOfItsOwn)
{
    for (const int count : {1, 2, 3, 9, 10, 11, 12, 21, 22, 23, 40, 64, 100, 250, 1000, 3000}) {
        const std::vector<rgb> colours = resdump::series_colours(count, page);
        ASSERT_EQ(colours.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const rgb& c = colours[i];
            EXPECT_TRUE(c.r >= 0 && c.r <= 255 && c.g >= 0 && c.g <= 255 && c.b >= 0 && c.b <= 255)
                << count << " " << i;
            EXPECT_EQ(std::count(page.begin(), page.end(), c), 0) << count << " " << i;
            EXPECT_EQ(std::count(colours.begin() + static_cast<long>(i) + 1, colours.end(), c), 0)
                << count << " series share the colour of series " << i;
        }
    }
}

TEST(PlotColours, TenOrFewerFromThePalette)
{
    const std::vector<rgb> two = resdump::series_colours(2, page);
    EXPECT_EQ(two[0], (rgb{31, 119, 180}));
    EXPECT_EQ(two[1], (rgb{214, 39, 40}));
    const std::vector<rgb> ten = resdump::series_colours(10, page);
    EXPECT_EQ(std::vector<rgb>(ten.begin(), ten.begin() + 2), two);
    EXPECT_EQ(ten[9], (rgb{127, 127, 127}));
    // A palette colour the page has already is passed over.
    const std::vector<rgb> without_grey = resdump::series_colours(10, {{127, 127, 127}});
    EXPECT_NE(without_grey[9], (rgb{127, 127, 127}));
}

// Generated colours next to each other on the hue circle, the last beside the first, differ in
// lightness so that two neighbouring curves do not read as one.
TEST(PlotColours, NeighboursInHueDifferInLightness)
{
    for (int count = 11; count <= 61; ++count) {
        const std::vector<rgb> colours = resdump::series_colours(count, page);
        for (int i = 0; i < count; ++i) {
            const rgb& a = colours[static_cast<std::size_t>(i)];
            const rgb& b = colours[static_cast<std::size_t>((i + 1) % count)];
            EXPECT_GT(std::fabs(luminance(a) - luminance(b)), 0.04)
                << count << " series: " << i << " and the next";
        }
        // Dark enough for a thin line on white.
        for (const rgb& c : colours)
            EXPECT_LT(luminance(c), 0.6) << count;
    }
}

} // namespace

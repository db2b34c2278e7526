// The colours a plot's curves are drawn in: the ten of a qualitative palette for up to ten
// series, and beyond that as many hues as there are series, evenly spaced around the OKLCH
// circle at three lightnesses in turn. No two series share a colour, nor any series a colour
// of the page's own (text, grid, marks).
#pragma once

#include <vector>

namespace resdump {

struct rgb {
    int r = 0, g = 0, b = 0; // 0 to 255
    bool operator==(const rgb&) const = default;
};

// `count` colours, each unlike every other and every colour of `taken`.
std::vector<rgb> series_colours(int count, const std::vector<rgb>& taken);

} // namespace resdump

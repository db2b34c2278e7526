#include "plot_colours.hpp"

#include <algorithm>
#include <cmath>

namespace resdump {

namespace {

// Tableau's ten, which stay apart for readers of every kind of colour vision.
constexpr rgb qualitative[] = {
    {31, 119, 180}, {214, 39, 40}, {44, 160, 44},   {148, 103, 189}, {255, 127, 14},
    {23, 190, 207}, {140, 86, 75}, {227, 119, 194}, {188, 189, 34},  {127, 127, 127},
};
constexpr int qualitative_size = sizeof qualitative / sizeof qualitative[0];

// Dark enough for a thin line on white, and far enough apart that neighbours in hue differ in
// lightness too: the last hue, next to the first around the circle, takes the middle lightness
// where the turn would give it the first's.
constexpr double lightness[] = {0.48, 0.62, 0.76};
constexpr double chroma = 0.15;
constexpr double pi = 3.14159265358979323846;

double encoded(double linear)
{
    return linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

// OKLab to sRGB (Ottosson's matrices); false where the colour lies outside sRGB.
bool to_srgb(double l, double a, double b, double out[3])
{
    const double l_ = l + 0.3963377774 * a + 0.2158037573 * b;
    const double m_ = l - 0.1055613458 * a - 0.0638541728 * b;
    const double s_ = l - 0.0894841775 * a - 1.2914855480 * b;
    const double L = l_ * l_ * l_, M = m_ * m_ * m_, S = s_ * s_ * s_;
    const double linear[3] = {4.0767416621 * L - 3.3077115913 * M + 0.2309699292 * S,
                              -1.2684380046 * L + 2.6097574011 * M - 0.3413193965 * S,
                              -0.0041960863 * L - 0.7034186147 * M + 1.7076147010 * S};
    for (int i = 0; i < 3; ++i) {
        if (linear[i] < 0 || linear[i] > 1) return false;
        out[i] = encoded(linear[i]);
    }
    return true;
}

// The colour of lightness `l` and hue `hue` (radians) with the most chroma up to `chroma` that
// sRGB holds.
rgb from_oklch(double l, double hue)
{
    double c = chroma, v[3] = {l, l, l};
    while (c > 0 && !to_srgb(l, c * std::cos(hue), c * std::sin(hue), v))
        c -= 0.002;
    if (c <= 0) to_srgb(l, 0, 0, v);
    const auto byte = [](double x) {
        return static_cast<int>(std::lround(std::clamp(x, 0.0, 1.0) * 255));
    };
    return {byte(v[0]), byte(v[1]), byte(v[2])};
}

} // namespace

std::vector<rgb> series_colours(int count, const std::vector<rgb>& taken)
{
    std::vector<rgb> colours;
    const auto used = [&](const rgb& c) {
        return std::find(colours.begin(), colours.end(), c) != colours.end() ||
               std::find(taken.begin(), taken.end(), c) != taken.end();
    };
    for (int i = 0; i < count; ++i) {
        if (count <= qualitative_size && !used(qualitative[i])) {
            colours.push_back(qualitative[i]);
            continue;
        }
        // Hues from a blue, as the palette starts. A colour that rounds to one already used
        // (very many series) walks through the RGB cube a unit at a time until it is new: the
        // walk reaches every colour, so it ends.
        const int level = i == count - 1 && count % 3 == 1 ? 1 : i % 3;
        const rgb first = from_oklch(lightness[level], 4.0 + 2 * pi * i / count);
        rgb c = first;
        for (int step = 1; used(c); ++step)
            c = {(first.r + step / 65536) % 256, (first.g + step / 256) % 256,
                 (first.b + step) % 256};
        colours.push_back(c);
    }
    return colours;
}

} // namespace resdump

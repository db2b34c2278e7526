// What --annotate and --mask add to a plot, from curves and limit lines laid out by hand so that
// every figure can be worked out on paper: a power law of -20 dB per decade, 10^-6 f^-2, from
// 10 Hz to 1 MHz integrates to 10^-6 (1/10 - 1/10^6).

#include "file_figures.hpp"
#include "plot/plot_figures.hpp"
#include "record_text.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using trcx::curve_point;

// Builds small noise curves from hand-set points and compares the texts, spot values, stretches
// above a mask and outlines made from them with values known beforehand. The integrals and mask
// checks come from trcx, and the resdump functions under test turn those results into words or
// ranges. This helper sets the points and the carrier alone, so a test that needs a gap or a spur
// adds it to the returned curve.
trcx::noise_curve curve_of(std::vector<curve_point> points, double carrier = 1e7)
{
    trcx::noise_curve curve;
    curve.points = std::move(points);
    curve.carrier = carrier;
    return curve;
}

// L(f) = -60 dBc/Hz - 20 log10(f / 1 Hz) from 10 Hz to 1 MHz.
const std::vector<curve_point> power_law = {{10, -80}, {1e6, -180}};

// Rounding comes before the choice of digits or unit, so the tables hold values just below a step:
// 999.96 has to give 1000.
TEST(PlotFigures, NumbersForPeople)
{
    const struct {
        double v;
        const char* digits;
    } digits[] = {
        {0.0256233, "0.0256"}, {12.345, "12.3"},   {999.96, "1000"}, {0.000812, "0.000812"},
        {-4.4449, "-4.44"},    {12345.6, "12346"}, {0, "0"}};
    for (const auto& c : digits)
        EXPECT_EQ(resdump::three_digits(c.v), c.digits) << c.v;
    // Every digit before the point, however many: none cut off.
    EXPECT_EQ(resdump::three_digits(1e300).size(), 301u);
    // 305 characters: the sign, 301 digits, the point and two decimals.
    EXPECT_EQ(resdump::with_decimals(-1e300, 2).size(), 305u);

    // 9.9996e-10 s is 999.96 ps, which rounds to 1000 ps and so moves up to 1.00 ns. Below an
    // attosecond, and for 2500 s, the text turns to powers of ten. Trailing zeros stay, as in
    // 1.50.
    const struct {
        double s;
        const char* text;
    } times[] = {{7.11763e-12, "7.12 ps"}, {2.25078e-11, "22.5 ps"}, {1.5e-6, "1.50 \u00b5s"},
                 {9.9996e-10, "1.00 ns"},  {1.2e-18, "1.20 as"},     {1.2e-19, "1.20e-19 s"},
                 {25, "25.0 s"},           {2500, "2.50e+03 s"},     {0.000999, "999 \u00b5s"}};
    for (const auto& c : times)
        EXPECT_EQ(resdump::readable_seconds(c.s), c.text) << c.s;

    // Here trailing zeros are dropped, unlike in the times: 10 Hz, not 10.0 Hz. 999999 Hz would
    // round to 1000 kHz and is written 1 MHz.
    const struct {
        double hz;
        const char* text;
    } frequencies[] = {{40198800, "40.2 MHz"},
                       {0.0625, "0.0625 Hz"},
                       {129938, "130 kHz"},
                       {999999, "1 MHz"},
                       {10, "10 Hz"}};
    for (const auto& c : frequencies)
        EXPECT_EQ(resdump::short_frequency(c.hz), c.text) << c.hz;
}

TEST(PlotFigures, SpotValuesAtEachDecade)
{
    // The curve has points at 10 Hz and 1 MHz alone, so the four spots between them are
    // interpolated; both end points count as spots too.
    const std::vector<resdump::spot_value> spots =
        resdump::spot_values(resdump::spots_of(curve_of(power_law)));
    const std::vector<std::string> labels = {"-80.0",  "-100.0", "-120.0",
                                             "-140.0", "-160.0", "-180.0"};
    // An assertion that stops the test, since the loop indexes labels by the number of spots.
    ASSERT_EQ(spots.size(), labels.size());
    for (std::size_t k = 0; k < spots.size(); ++k) {
        EXPECT_DOUBLE_EQ(spots[k].freq, std::pow(10.0, static_cast<double>(k + 1)));
        EXPECT_DOUBLE_EQ(spots[k].dbc, -80.0 - 20.0 * static_cast<double>(k));
        EXPECT_EQ(spots[k].label, labels[k]);
    }
    // Between decades: the curve's own points are no spots.
    EXPECT_EQ(resdump::spot_values(resdump::spots_of(curve_of({{20, -80}, {90, -90}}))).size(), 0u);
}

TEST(PlotFigures, BandTexts)
{
    // The whole curve: 10^-6 (0.1 - 10^-6) is -70.0 dBc; its square root of twice, 4.4721e-4 rad,
    // is 0.0256 degrees, and at 10 MHz 7.12 ps.
    const trcx::noise_curve curve = curve_of(power_law);
    EXPECT_EQ(resdump::band_text(trcx::integrate_whole_curve(curve)),
              "integrated 10 Hz to 1 MHz: -70.0 dBc, 0.0256\u00b0 rms, 7.12 ps rms jitter");
    // 100 Hz to 10 kHz: 10^-6 (10^-2 - 10^-4) = 9.9e-9.
    EXPECT_EQ(resdump::band_text(trcx::integrate_band(curve, 100, 1e4)),
              "integrated 100 Hz to 10 kHz: -80.0 dBc, 0.00806\u00b0 rms, 2.24 ps rms jitter");
    // The figures and the range are the two parts that band_text joins, each checked alone.
    EXPECT_EQ(resdump::band_figures(trcx::integrate_band(curve, 100, 1e4)),
              "-80.0 dBc, 0.00806\u00b0 rms, 2.24 ps rms jitter");
    EXPECT_EQ(resdump::band_range(trcx::integrate_band(curve, 100, 1e4)), "100 Hz to 10 kHz");
    // Jitter is the phase divided by 2 pi times the carrier, so a carrier of 0 leaves it without a
    // value, while the dBc and degrees stand unchanged.
    EXPECT_EQ(resdump::band_text(trcx::integrate_whole_curve(curve_of(power_law, 0))),
              "integrated 10 Hz to 1 MHz: -70.0 dBc, 0.0256\u00b0 rms, no jitter: the carrier "
              "frequency is not a finite number above 0 Hz");
    // The band starts at 1 Hz, below the first point at 10 Hz. It is refused whole, not cut to the
    // part the curve covers.
    EXPECT_EQ(resdump::band_text(trcx::integrate_band(curve, 1, 1e6)),
              "not integrated over 1 Hz to 1 MHz: the offset or band reaches beyond the noise "
              "curve's first or last point");
    EXPECT_EQ(resdump::band_text(trcx::integrate_whole_curve(curve_of({{10, -80}}))),
              "not integrated: the noise curve has fewer than two points");
}

TEST(PlotFigures, MaskTexts)
{
    // Not const, because a spur is added once the table has been run through.
    trcx::noise_curve curve = curve_of(power_law);
    const struct {
        std::vector<curve_point> mask;
        const char* text;
    } cases[] = {
        // The margin -5 + 5 log10(f / 10 Hz): worst at 10 Hz.
        {{{10, -85}, {1e4, -130}}, "mask fails, worst margin -5.0 dB at 10 Hz"},
        // The margin 10 - log10(f / 10 Hz): worst at the end.
        {{{10, -70}, {1e6, -175}}, "mask passes, worst margin 5.0 dB at 1 MHz"},
        {{{2e6, -100}, {3e6, -100}},
         "mask not checked: the noise curve and the limit line share no range of offsets"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resdump::mask_text(trcx::check_mask(curve, c.mask)), c.text) << c.text;
    // A spur is judged apart from the curve: this one lies above a mask the curve passes.
    curve.spurs.push_back({3000, -90, trcx::segment_kind::fft, 3, 0});
    // At 3 kHz this mask lies at -70 - 21 log10(300), about -122 dB, so the spur at -90 is some 32
    // dB above it. The verdict and the worst margin still come from the curve alone.
    EXPECT_EQ(resdump::mask_text(trcx::check_mask(curve, cases[1].mask)),
              "mask passes, worst margin 5.0 dB at 1 MHz, 1 spur above it");
}

TEST(PlotFigures, StretchesAboveTheMask)
{
    // The slope is -20 dB per decade with a vertex at each decade, so a mask can meet it exactly
    // at a vertex. A stretch that runs over several vertices must still come out as one range.
    const std::vector<curve_point> falling = {{10, -80}, {100, -100}, {1e3, -120}, {1e4, -140}};
    const struct {
        const char* what;
        std::vector<curve_point> curve, mask;
        std::vector<resdump::offset_range> above;
    } cases[] = {
        {"meeting at a vertex", falling, {{10, -85}, {1e4, -130}}, {{10, 100}}},
        {"crossing between vertices",
         {{10, -80}, {1e3, -120}},
         {{10, -90}, {1e3, -110}},
         {{10, 100}}},
        {"over the whole common range", falling, {{10, -82}, {1e4, -142}}, {{10, 1e4}}},
        {"a zigzag crossing a flat mask",
         {{10, -100}, {100, -80}, {1e3, -100}, {1e4, -80}},
         {{10, -90}, {1e4, -90}},
         {{std::pow(10, 1.5), std::pow(10, 2.5)}, {std::pow(10, 3.5), 1e4}}},
        {"a mask over part of the curve",
         falling,
         {{100, -130}, {1e5, -130}},
         {{100, std::pow(10, 3.5)}}},
        {"a mask the curve passes", falling, {{10, -70}, {1e4, -130}}, {}},
    };
    for (const auto& c : cases) {
        const trcx::noise_curve curve = curve_of(c.curve);
        const std::vector<resdump::offset_range> above =
            resdump::stretches_above(curve, c.mask, trcx::check_mask(curve, c.mask));
        // Stops here on a wrong count, so that the loop below can index both lists.
        ASSERT_EQ(above.size(), c.above.size()) << c.what;
        for (std::size_t i = 0; i < above.size(); ++i) {
            // The tolerance is relative because the offsets span decades and the crossings are
            // worked out through logarithms.
            EXPECT_NEAR(above[i].from_hz, c.above[i].from_hz, 1e-9 * c.above[i].from_hz) << c.what;
            EXPECT_NEAR(above[i].to_hz, c.above[i].to_hz, 1e-9 * c.above[i].to_hz) << c.what;
        }
    }
}

TEST(PlotFigures, OutlinesOfTheCurveAndTheMask)
{
    const trcx::noise_curve curve = curve_of({{10, -80}, {100, -100}, {1e3, -120}, {1e4, -140}});
    // Both cut ends are interpolated in log f: 10^1.5 Hz is halfway from -80 to -100, and 5 kHz,
    // half of 10 kHz, lies 20 log10(2), about 6 dB, above -140. The vertices between them are
    // kept.
    const std::vector<curve_point> expected_curve = {
        {std::pow(10, 1.5), -90}, {100, -100}, {1e3, -120}, {5e3, -140 + 20 * std::log10(2.0)}};
    const std::vector<curve_point> curve_part =
        resdump::curve_between(curve, std::pow(10, 1.5), 5e3);
    ASSERT_EQ(curve_part.size(), expected_curve.size());
    for (std::size_t i = 0; i < curve_part.size(); ++i) {
        EXPECT_NEAR(curve_part[i].freq, expected_curve[i].freq, 1e-9 * expected_curve[i].freq) << i;
        EXPECT_NEAR(curve_part[i].db, expected_curve[i].db, 1e-9) << i;
    }
    // A range that starts before the first point gives nothing, not a shortened outline.
    EXPECT_TRUE(resdump::curve_between(curve, 1, 100).empty());

    // A band that starts in a gap is drawn only as far as it is integrated: bridged.
    trcx::noise_curve gapped = curve_of({{10, -80}, {100, -100}, {1e4, -140}});
    // The whole stretch from 100 Hz to 10 kHz is marked as a gap, so the default rule yields no
    // outline there.
    gapped.gaps = {{100, 1e4}};
    EXPECT_TRUE(resdump::curve_between(gapped, 1e3, 1e4).empty());
    const std::vector<curve_point> bridged =
        resdump::curve_between(gapped, 1e3, 1e4, trcx::gap_rule::bridge);
    ASSERT_EQ(bridged.size(), 2u);
    // 1 kHz is midway in log f between -100 at 100 Hz and -140 at 10 kHz.
    EXPECT_NEAR(bridged[0].db, -120, 1e-9);
    EXPECT_EQ(bridged[1].freq, 1e4);
    EXPECT_EQ(bridged[1].db, -140);

    // Two steps to each piece, equal in log f.
    const std::vector<curve_point> mask = {{10, -85}, {1e3, -115}, {1e4, -130}};
    const std::vector<curve_point> expected_mask = {
        {10, -85}, {100, -100}, {1e3, -115}, {std::pow(10, 3.5), -122.5}, {1e4, -130}};
    // Two pieces of two steps each give five points, as the shared vertex at 1 kHz appears once.
    const std::vector<curve_point> mask_part = resdump::mask_between(mask, 10, 1e4, 2);
    ASSERT_EQ(mask_part.size(), expected_mask.size());
    for (std::size_t i = 0; i < mask_part.size(); ++i) {
        EXPECT_NEAR(mask_part[i].freq, expected_mask[i].freq, 1e-9 * expected_mask[i].freq) << i;
        EXPECT_NEAR(mask_part[i].db, expected_mask[i].db, 1e-9) << i;
    }
}

} // namespace

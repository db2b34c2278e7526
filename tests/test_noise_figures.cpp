/*
 * Tests the figures taken from a phase noise curve: spot noise, band integrals, the spur table,
 * limit lines and the two power-law formulas under them. Most tests fill a description segment by
 * segment with the add_ helpers, then curve_of encodes it to bytes, loads those and builds the
 * curve, so the file format and the loader are exercised too. Expected values come from closed
 * forms of power laws, or from a numerical integral written here, and not from the library.
 * Refusals are tested as closely as results: a refused figure must give its reason and hold NaN.
 * The limit line and power-law tests at the end mostly call their functions directly, without a
 * file.
 */
#include "res_builder.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/result_file.hpp"
#include "trcx/result_reader.hpp"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

namespace {

using res_builder::description;
using trcx::curve_point;
using trcx::figure_refusal;
using trcx::segment_kind;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();
const double pi = std::numbers::pi;
const double ln10 = std::numbers::ln10;

// The curve of a file, loaded as every tool loads one.
trcx::noise_curve curve_of(const description& d)
{
    const std::vector<unsigned char> bytes = res_builder::encode(d);
    const trcx::result_file file = trcx::load_result_file(bytes.data(), bytes.size());
    // EXPECT and not ASSERT, because GoogleTest's fatal assertions return without a value and this
    // function returns a curve.
    EXPECT_TRUE(file.loaded()) << trcx::describe(file.report);
    return trcx::build_noise_curve(*file.record, file.plan);
}

std::int16_t word(double dbc, bool spur = false)
{
    return res_builder::amplitude_word(dbc, spur);
}

// Bins first..last of a segment at startf + bin * step, each bin's word from `word_of`.
void add_segment(description& d, segment_kind kind, int index, double startf, double step,
                 int first, int last, const std::function<std::int16_t(int)>& word_of)
{
    // The two kinds differ in row length, 401 words against 1001, and in the tag layout below. The
    // bins first..last must fit the row; words outside that range stay 0.
    const bool fft = kind == segment_kind::fft;
    std::vector<std::int16_t> row(fft ? 401 : 1001);
    for (int bin = first; bin <= last; ++bin)
        row[static_cast<std::size_t>(bin)] = word_of(bin);
    // The tags carry no step, only a start and an end frequency, so the end is that of the row's
    // full length and not of bin `last`. An FFT segment from 100 Hz in steps of 50 Hz with last =
    // 2 still gets 100 + 50 * 400 = 20100 Hz.
    const double lastf = startf + step * (fft ? 400 : d.rfa_bins_used);
    const auto i = static_cast<std::size_t>(index);
    if (fft) {
        d.fft_tags[i] = {double(first), double(last), startf, lastf};
        d.fft_rows[index] = row;
        d.ff1 = 0;
        // The segment range runs from 0 to the highest index added, so segments may be added in
        // any order. It takes in each index between, which is why the tests number the segments of
        // each kind from 0 without a hole.
        d.ff2 = std::max<std::int16_t>(d.ff2, static_cast<std::int16_t>(index));
    } else {
        d.hf_tags[i] = {double(first), double(last), startf, lastf, 0.0};
        d.hf_rows[index] = row;
        d.rf1 = 0;
        d.rf2 = std::max<std::int16_t>(d.rf2, static_cast<std::int16_t>(index));
    }
}

// A segment with the same level in each bin from first to last and no spur. Where two such
// segments overlap, giving them different levels shows which one the curve took.
void add_flat(description& d, segment_kind kind, int index, double startf, double step, int first,
              int last, double dbc)
{
    add_segment(d, kind, index, startf, step, first, last, [dbc](int) { return word(dbc); });
}

// A segment that prints one point, bin 0 at exactly `freq`. Its step is wider than any stretch
// between such points, so that they join up into one curve of these vertices, with no gap.
void add_point(description& d, segment_kind kind, int index, double freq, double dbc,
               bool spur = false)
{
    // Bin 0 lies at freq + 0 * step, so its offset is exact however large the step. The step must
    // also leave the end tag finite: 400 * 1e200 = 4e202 for an FFT segment is well inside a
    // double.
    add_segment(d, kind, index, freq, 1e200, 0, 0, [=](int) { return word(dbc, spur); });
}

// The tolerance is relative, a part in 1e9 of the expected value, so one helper serves jitter near
// 1e-13 s and levels near -100 dBc. An expected value of exactly 0 would allow no error at all.
// The ASSERT leaves only this helper; the calling test goes on.
void expect_figure(const trcx::figure& f, double expected, const std::string& what)
{
    ASSERT_TRUE(f.ok()) << what << ": " << trcx::describe(f.refusal());
    EXPECT_NEAR(f.value(), expected, 1e-9 * std::fabs(expected)) << what;
}

// Checks both halves of a refusal: the reason, and a value of NaN, so that a caller who reads the
// value without asking ok() cannot take it for a number.
void expect_refused(const trcx::figure& f, figure_refusal reason, const std::string& what)
{
    EXPECT_EQ(f.refusal(), reason) << what << ": " << trcx::describe(f.refusal());
    EXPECT_TRUE(std::isnan(f.value())) << what;
}

// The figures of a band whose integrals of 10^(L/10) and of f^2 10^(L/10) are `noise` and `fm`,
// with spurs of total power `spur_power` in it.
void expect_band(const trcx::band_noise& b, double noise, double fm, double carrier,
                 double spur_power, const std::string& what)
{
    // Both sidebands carry the noise, hence the factor 2. A flat -120 dBc/Hz over 10 MHz
    // integrates to 1e-12 * 1e7 = 1e-5, which is -50 dBc and sqrt(2e-5) = 4.47e-3 rad; on a 10 MHz
    // carrier that is 4.47e-3 / (2 pi 1e7) = 7.1e-11 s.
    const double rad = std::sqrt(2 * noise);
    expect_figure(b.integrated_dbc, 10 * std::log10(noise), what + " dBc");
    expect_figure(b.rms_phase_rad, rad, what + " radians");
    expect_figure(b.rms_phase_deg, rad * 180 / pi, what + " degrees");
    expect_figure(b.rms_jitter_s, rad / (2 * pi * carrier), what + " jitter");
    expect_figure(b.residual_fm_hz, std::sqrt(2 * fm), what + " residual FM");
    // Spurs join as powers under the root and not as jitters added up afterwards. With spur_power
    // 0 the total must equal the plain RMS jitter.
    expect_figure(b.total_jitter_s, std::sqrt(2 * (noise + spur_power)) / (2 * pi * carrier),
                  what + " total jitter");
}

// For a band refused as a whole: the six figures must share one reason. A carrier that cannot be
// used refuses only the two jitters, so that test checks its figures one by one instead.
void expect_band_refused(const trcx::band_noise& b, figure_refusal reason, const std::string& what)
{
    for (const trcx::figure* f : {&b.integrated_dbc, &b.rms_phase_rad, &b.rms_phase_deg,
                                  &b.rms_jitter_s, &b.residual_fm_hz, &b.total_jitter_s})
        expect_refused(*f, reason, what);
    // A refused band counts no spurs even where the curve has some between its edges, as with 1 Hz
    // to 20 MHz on the piecewise curve, which holds two.
    EXPECT_EQ(b.spurs_in_band, 0) << what;
}

// Points at each decade from 1 Hz to 10 MHz, FFT segments up to 1 kHz and HF ones above, on
// L(f) = -80 dBc/Hz - 10 n log10(f / 1 Hz): a power law 10^-8 f^-n throughout.
description decades_on_power_law(int n)
{
    description d;
    for (int k = 0; k <= 7; ++k) {
        // k = 0..3 become FFT segments at 1 Hz to 1 kHz and k = 4..7 HF segments at 10 kHz to 10
        // MHz; k % 4 restarts the index at 0 for the second kind. With n = 2, k = 3 is 1 kHz at
        // -80 - 60 = -140 dBc/Hz.
        const segment_kind kind = k < 4 ? segment_kind::fft : segment_kind::hf;
        add_point(d, kind, k % 4, std::pow(10.0, k), -80.0 - 10.0 * n * k);
    }
    return d;
}

// Straight lines on log axes are what the curve is made of, so a power law sampled once a decade
// must integrate to its closed form. The slopes include both logarithmic cases, n = 1 for the
// noise and n = 3 for the residual FM, where the usual power formula would divide by zero.
TEST(NoiseFigures, PowerLawsInClosedForm)
{
    // The level at 1 Hz as a power ratio, 10^(-80 / 10), matching the -80 in decades_on_power_law.
    const double a = 1e-8;
    // The integrals of a f^-n and of f^2 a f^-n from f1 to f2, worked out for each n.
    const struct {
        int n;
        std::function<double(double, double)> noise, fm;
    } laws[] = {
        {0, [=](double f1, double f2) { return a * (f2 - f1); },
         [=](double f1, double f2) { return a * (f2 * f2 * f2 - f1 * f1 * f1) / 3; }},
        {1, [=](double f1, double f2) { return a * std::log(f2 / f1); },
         [=](double f1, double f2) { return a * (f2 * f2 - f1 * f1) / 2; }},
        {2, [=](double f1, double f2) { return a * (1 / f1 - 1 / f2); },
         [=](double f1, double f2) { return a * (f2 - f1); }},
        {3, [=](double f1, double f2) { return a * (1 / (f1 * f1) - 1 / (f2 * f2)) / 2; },
         [=](double f1, double f2) { return a * std::log(f2 / f1); }},
    };
    // The edges fall differently on the vertices: the whole curve, edges inside two pieces with
    // whole pieces between, both edges inside one piece, and exactly one piece. Cutting a piece at
    // a band edge is tested by 3 Hz to 2 MHz and 20 Hz to 30 Hz.
    const struct {
        double from, to;
    } bands[] = {{1, 1e7}, {3, 2e6}, {20, 30}, {1e6, 1e7}};
    for (const auto& law : laws) {
        const std::string what = "-" + std::to_string(10 * law.n) + " dB/decade";
        const trcx::noise_curve curve = curve_of(decades_on_power_law(law.n));
        ASSERT_EQ(curve.points.size(), 8u) << what;
        for (const auto& band : bands) {
            const std::string in = what + " over " + std::to_string(band.from) + " Hz to " +
                                   std::to_string(band.to) + " Hz";
            const trcx::band_noise b = trcx::integrate_band(curve, band.from, band.to);
            EXPECT_EQ(b.spurs_in_band, 0) << in;
            expect_band(b, law.noise(band.from, band.to), law.fm(band.from, band.to), 1e7, 0, in);
        }
        expect_band(trcx::integrate_whole_curve(curve), law.noise(1, 1e7), law.fm(1, 1e7), 1e7, 0,
                    what + " whole");
        // The first and last offsets are the curve's end points, which belong to it; the others
        // but 20 kHz, 123456 Hz and the like would lie on a vertex only at a whole decade.
        for (const double f : {1.0, 5.0, 31.6, 2e4, 123456.0, 1e7})
            expect_figure(trcx::spot_noise(curve, f), -80 - 10 * law.n * std::log10(f),
                          what + " at " + std::to_string(f) + " Hz");
    }
}

// Compares with EXPECT_EQ and no tolerance: at a vertex the stored level must come back to the
// bit, not a value interpolated to nearly that.
TEST(NoiseFigures, SpotNoiseAtAPointIsItsLevel)
{
    const trcx::noise_curve decades = curve_of(decades_on_power_law(2));
    for (int k = 0; k <= 7; ++k)
        EXPECT_EQ(trcx::spot_noise(decades, std::pow(10.0, k)).value(), -80.0 - 20.0 * k) << k;

    // -160 + (-59.12 - -160) is not -59.12 in doubles.
    description d;
    // The -59.12 at 4 kHz is the last point, so it can only be reached as the far end of the piece
    // from -160. The one at 2 kHz also begins a piece. Together they test the exact level at
    // either end.
    const curve_point points[] = {{1e3, -100.28}, {2e3, -59.12}, {3e3, -160}, {4e3, -59.12}};
    for (int i = 0; i < 4; ++i)
        add_point(d, segment_kind::fft, i, points[i].freq, points[i].db);
    const trcx::noise_curve curve = curve_of(d);
    for (const curve_point& p : points)
        EXPECT_EQ(trcx::spot_noise(curve, p.freq).value(), p.db) << p.freq;
}

// Segments laid out as a real file lays them out, every point at -120 dBc/Hz but those that
// another segment owns, which are loud, so that a wrong owner shows in the figures.
description real_layout()
{
    description d;
    // Makes a word function that is loud, -60, where the predicate holds and -120 elsewhere. The
    // returned lambda outlives this call, so it holds its own copy of the predicate.
    const auto flat_but = [](std::function<bool(int)> loud) {
        return [loud](int bin) { return word(loud(bin) ? -60 : -120); };
    };
    // FFT 0 starts at 0 Hz, which has no place on a log axis.
    add_segment(d, segment_kind::fft, 0, 0.0, 0.0625, 0, 400,
                flat_but([](int b) { return b == 0; }));
    // Segment 1 has steps of 0.625 Hz, so its bin 40 is at 25 Hz, the same offset as bin 400 of
    // segment 0 (400 * 0.0625). That shared bin is the loud one in each of these segments, as the
    // segment below already owns the offset.
    for (int seg = 1; seg <= 4; ++seg) // each from the 25 * 10^(seg-1) Hz where the one before ends
        add_segment(d, segment_kind::fft, seg, 0.0, 0.0625 * std::pow(10.0, seg), 40, 400,
                    flat_but([](int b) { return b == 40; }));
    // HF 0 from 100 kHz, below FFT 4's end at 250 kHz, in steps of 900 Hz; HF 1 from its end.
    add_segment(d, segment_kind::hf, 0, 1e5, 900, 0, 1000,
                flat_but([](int b) { return 1e5 + 900 * b <= 2.5e5; }));
    // Bin 0 repeats the last point of HF 0, 1e5 + 900 * 1000 = 1 MHz, so it is loud and must be
    // dropped.
    add_segment(d, segment_kind::hf, 1, 1e6, 9000, 0, 1000, flat_but([](int b) { return b == 0; }));
    return d;
}

TEST(NoiseFigures, OverlapGoesToTheSegmentThatStartsLower)
{
    const trcx::noise_curve curve = curve_of(real_layout());
    // FFT 0: 400 points above 0 Hz; FFT 1 to 4: 360 each above the 25, 250, 2500, 25000 Hz
    // before; HF 0: bins 167 to 1000 above 250 kHz; HF 1: bins 1 to 1000 above 1 MHz.
    EXPECT_EQ(curve.at_or_below_zero, 1);
    // The 4 are bin 40 of FFT 1 to 4, the 167 are bins 0 to 166 of HF 0 (bin 166 is at 249400 Hz,
    // bin 167 at 250300 Hz), and the 1 is bin 0 of HF 1.
    EXPECT_EQ(curve.already_covered, 4 + 167 + 1);
    ASSERT_EQ(curve.points.size(), 400u + 4 * 360 + 834 + 1000);
    EXPECT_TRUE(curve.spurs.empty());
    EXPECT_EQ(curve.points.front().freq, 0.0625);
    EXPECT_EQ(curve.points.back().freq, 1e7);
    for (std::size_t i = 0; i < curve.points.size(); ++i) {
        EXPECT_EQ(curve.points[i].db, -120.0) << curve.points[i].freq;
        // Offsets must rise strictly. Two points at one offset would make a piece of no width,
        // whose slope on log axes is undefined.
        if (i > 0) {
            EXPECT_GT(curve.points[i].freq, curve.points[i - 1].freq) << i;
        }
    }
    // 200 kHz lies where FFT 4 and HF 0 overlap. HF 0 is at -60 there, so -120 shows that FFT 4
    // alone was read.
    EXPECT_EQ(trcx::spot_noise(curve, 2e5).value(), -120.0);
    // A flat level integrates to power times width, and f^2 to a third of the difference of cubes.
    // One loud point at -60 has a million times the power of its neighbours and would upset both.
    expect_band(trcx::integrate_whole_curve(curve), 1e-12 * (1e7 - 0.0625),
                1e-12 * (1e21 - 0.0625 * 0.0625 * 0.0625) / 3, 1e7, 0, "whole curve");
}

TEST(NoiseFigures, DecadesAndCommonBandsInsideTheCurve)
{
    const trcx::noise_curve curve = curve_of(real_layout());
    // Decades run from the first at or above 0.0625 Hz to 10 MHz, which is the last point itself
    // and still counts.
    EXPECT_EQ(trcx::decade_offsets(curve),
              (std::vector<double>{0.1, 1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7}));

    // 0.0625 Hz to 10 MHz holds the first two bands whole, not 12 kHz to 20 MHz.
    const std::vector<trcx::named_band> bands = trcx::common_bands_on(curve);
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_STREQ(bands[0].name, "10 Hz to 1 MHz");
    EXPECT_STREQ(bands[1].name, "1 kHz to 10 MHz");
    const std::vector<trcx::band_edges> edges = {{bands[0].from_hz, bands[0].to_hz},
                                                 {bands[1].from_hz, bands[1].to_hz}};
    // The results come back in the order of the edges passed in, which lets the two checks below
    // go by index.
    const std::vector<trcx::band_noise> noise = trcx::integrate_bands(curve, edges);
    expect_band(noise[0], 1e-12 * (1e6 - 10), 1e-12 * (1e18 - 1e3) / 3, 1e7, 0, "10 Hz");
    expect_band(noise[1], 1e-12 * (1e7 - 1e3), 1e-12 * (1e21 - 1e9) / 3, 1e7, 0, "1 kHz");

    // The curve begins exactly at 12 kHz, so a band that starts on the first point counts as held.
    // The other two common bands start below it. The first decade is 100 kHz, since 10 kHz is off
    // the curve.
    description narrow;
    add_point(narrow, segment_kind::fft, 0, 12e3, -120);
    add_point(narrow, segment_kind::hf, 0, 20e6, -120);
    add_point(narrow, segment_kind::hf, 1, 21e6, -120);
    EXPECT_EQ(trcx::decade_offsets(curve_of(narrow)), (std::vector<double>{1e5, 1e6, 1e7}));
    const auto only_sonet = trcx::common_bands_on(curve_of(narrow));
    ASSERT_EQ(only_sonet.size(), 1u);
    EXPECT_STREQ(only_sonet[0].name, "12 kHz to 20 MHz");
}

// Each case gives the offsets and levels the curve must hold, and how many points were dropped
// because another segment owns their stretch. Points that ought to lose are mostly at -60 and the
// winners near -100, so a wrong choice shows in the level as well as in the count.
TEST(NoiseFigures, WhichPointsTheCurveTakes)
{
    using points = std::vector<curve_point>;
    const struct {
        const char* what;
        std::function<void(description&)> build;
        points expected;
        int already_covered;
    } cases[] = {
        {"a segment of step 0 keeps its first bin",
         [](description& d) {
             // With step 0 the four bins all lie at 100 Hz. Bin 0 stays and the three loud ones
             // after it count as already covered.
             add_segment(d, segment_kind::fft, 0, 100, 0, 0, 3,
                         [](int b) { return word(b == 0 ? -100 : -60); });
             add_point(d, segment_kind::fft, 1, 1000, -110);
         },
         {{100, -100}, {1000, -110}},
         3},
        {"at an equal start the finer step owns",
         [](description& d) {
             // FFT has 100, 200 and 300 Hz, HF the same three and 150 and 250 between. The finer
             // HF segment owns the whole stretch, so the three FFT points go.
             add_flat(d, segment_kind::fft, 0, 100, 100, 0, 2, -60);
             add_flat(d, segment_kind::hf, 0, 100, 50, 0, 4, -100);
         },
         {{100, -100}, {150, -100}, {200, -100}, {250, -100}, {300, -100}},
         3},
        {"at an equal start and step FFT goes first",
         [](description& d) {
             // Start and step are equal, so only the kind can decide. FFT keeps 100 to 200 Hz, and
             // HF, which runs further, supplies 250 and 300 Hz.
             add_flat(d, segment_kind::fft, 0, 100, 50, 0, 2, -100);
             add_flat(d, segment_kind::hf, 0, 100, 50, 0, 4, -60);
         },
         {{100, -100}, {150, -100}, {200, -100}, {250, -60}, {300, -60}},
         3},
        {"a negative step runs downwards",
         [](description& d) {
             // Bin 0 is at 500 Hz and bin 4 at 100 Hz. The level falls by 1 dB a bin, so the
             // expected list shows that levels move with their offsets when the order is turned
             // round.
             add_segment(d, segment_kind::fft, 0, 500, -100, 0, 4,
                         [](int b) { return word(-100 - b); });
         },
         {{100, -104}, {200, -103}, {300, -102}, {400, -101}, {500, -100}},
         0},
        {"a segment inside another's part adds nothing",
         [](description& d) {
             // HF covers 150 to 350 Hz in 21 bins, most of them between FFT points and not on
             // them. All 21 are dropped: a segment owns the stretch it spans, not just its own
             // offsets.
             add_flat(d, segment_kind::fft, 0, 100, 100, 0, 3, -100);
             add_flat(d, segment_kind::hf, 0, 150, 10, 0, 20, -60);
         },
         {{100, -100}, {200, -100}, {300, -100}, {400, -100}},
         21},
        {"an HF segment that starts lower owns over an FFT one",
         [](description& d) {
             // HF holds 50 to 250 Hz, so FFT loses 100, 150, 200 and 250 Hz and goes on from 300
             // Hz. The lower start decides, even against a finer step.
             add_flat(d, segment_kind::hf, 0, 50, 100, 0, 2, -100);
             add_flat(d, segment_kind::fft, 0, 100, 50, 0, 6, -60);
         },
         {{50, -100}, {150, -100}, {250, -100}, {300, -60}, {350, -60}, {400, -60}},
         4},
        {"points at 0 Hz and below are left out",
         [](description& d) { add_flat(d, segment_kind::fft, 0, -100, 50, 0, 4, -100); },
         {{50, -100}, {100, -100}},
         0},
    };
    for (const auto& c : cases) {
        description d;
        c.build(d);
        const trcx::noise_curve curve = curve_of(d);
        ASSERT_EQ(curve.points.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(curve.points[i].freq, c.expected[i].freq) << c.what << " point " << i;
            EXPECT_EQ(curve.points[i].db, c.expected[i].db) << c.what << " point " << i;
        }
        // Points left out for lying at or below 0 Hz must not be counted here, which is why the
        // last case expects 0 although it drops three.
        EXPECT_EQ(curve.already_covered, c.already_covered) << c.what;
    }
}

TEST(NoiseFigures, PointsAtOrBelowZeroAreCounted)
{
    description d;
    // FFT gives -100, -50 and 0 Hz, three points to leave out, and HF adds its bin at 0 Hz for a
    // total of 4. That bin is a spur: it is counted with the others and must not reach the spur
    // list.
    add_flat(d, segment_kind::fft, 0, -100, 50, 0, 4, -100);
    add_segment(d, segment_kind::hf, 0, 0, 25, 0, 2,
                [](int b) { return word(-100, b == 0); }); // the spur at 0 Hz too
    const trcx::noise_curve curve = curve_of(d);
    EXPECT_EQ(curve.at_or_below_zero, 4);
    EXPECT_TRUE(curve.spurs.empty());
}

TEST(NoiseFigures, SpursInAnotherSegmentsPartAreLeftOut)
{
    description d;
    add_flat(d, segment_kind::fft, 0, 100, 100, 0, 2, -100);
    // HF bins lie at 200, 300, 400 and 500 Hz, with spurs at the first and last. FFT owns the
    // curve up to 300 Hz, so the spur at 200 Hz goes with its stretch and the one at 500 Hz stays.
    add_segment(d, segment_kind::hf, 0, 200, 100, 0, 3, [](int b) {
        return word(b == 0 ? -50 : b == 3 ? -55 : -100, b == 0 || b == 3);
    });
    const trcx::noise_curve curve = curve_of(d);
    ASSERT_EQ(curve.points.size(), 4u);
    // The curve ends at 400 Hz although a spur follows at 500 Hz: a spur is listed on its own and
    // is no point of the curve.
    EXPECT_EQ(curve.points.back().freq, 400.0);
    ASSERT_EQ(curve.spurs.size(), 1u);
    EXPECT_EQ(curve.spurs[0].freq, 500.0);
    EXPECT_EQ(curve.spurs[0].dbc, -55.0);
    EXPECT_EQ(curve.spurs[0].kind, segment_kind::hf);
    EXPECT_EQ(curve.spurs[0].bin, 3);
}

// FFT points at 1 Hz to 10 kHz falling 30, 20, 10 and 10 dB a decade, and 10 more to a flat
// -140 dBc/Hz from 100 kHz to 10 MHz in two dense HF segments, with a spur in each. The power law
// is 1e-6 f^-3 to 10 Hz, 1e-7 f^-2 to 100 Hz, 1e-9 f^-1 to 100 kHz, 1e-14 above.
description piecewise(double carrier = 1e7)
{
    description d;
    d.carrier = carrier;
    const double levels[] = {-60, -90, -110, -120, -130};
    for (int k = 0; k < 5; ++k)
        add_point(d, segment_kind::fft, k, std::pow(10.0, k), levels[k]);
    add_segment(d, segment_kind::hf, 0, 1e5, 900, 0, 1000,
                [](int b) { return b == 500 ? word(-100, true) : word(-140); }); // 550 kHz
    // Starts at bin 1, 1.009 MHz, because HF 0 already ends at 1 MHz; no point is repeated, and HF
    // 1 gives 1000 bins. Bin 111 is at 1e6 + 9000 * 111 = 1.999 MHz.
    add_segment(d, segment_kind::hf, 1, 1e6, 9000, 1, 1000,
                [](int b) { return b == 111 ? word(-95, true) : word(-140); }); // 1.999 MHz
    return d;
}

// The integrals of the piecewise law, decade by decade, from 1 Hz.
const double piecewise_noise[] = {1e-6 * (1 - 1e-2) / 2, 1e-7 * (1e-1 - 1e-2), 1e-9 * ln10,
                                  1e-9 * ln10, 1e-9 * ln10};
// The same five decades multiplied by f^2: from 1 to 10 Hz the f^-3 law becomes 1e-6 / f and gives
// a logarithm, the f^-2 law becomes a constant over 90 Hz, and the f^-1 law becomes 1e-9 f, whose
// integral is half the difference of squares.
const double piecewise_fm[] = {1e-6 * ln10, 1e-7 * 90, 1e-9 * (1e6 - 1e4) / 2,
                               1e-9 * (1e8 - 1e6) / 2, 1e-9 * (1e10 - 1e8) / 2};
// A spur's level in dBc as a power ratio, 10^(-100 / 10); the one at -95 dBc is about 3.16e-10.
// These must match the spur levels in piecewise.
const double spur_550k = 1e-10;
const double spur_1999k = std::pow(10.0, -9.5);

TEST(NoiseFigures, PiecewiseAcrossFftAndHf)
{
    const trcx::noise_curve curve = curve_of(piecewise());
    // Each HF segment loses its spur bin, so 1001 becomes 1000 and 1000 becomes 999. The
    // neighbours of the 550 kHz spur are then 1800 Hz apart, two steps, and the integrals below
    // still require that to be joined up and not refused as a gap.
    ASSERT_EQ(curve.points.size(), 5u + 1000 + 999);
    ASSERT_EQ(curve.spurs.size(), 2u);
    const double floor = 1e-14;
    double noise = floor * (1e7 - 1e5);
    double fm = floor * (1e21 - 1e15) / 3;
    for (int k = 0; k < 5; ++k) {
        noise += piecewise_noise[k];
        fm += piecewise_fm[k];
    }
    expect_band(trcx::integrate_whole_curve(curve), noise, fm, 1e7, spur_550k + spur_1999k,
                "whole");
    EXPECT_EQ(trcx::integrate_whole_curve(curve).spurs_in_band, 2);

    // Chosen for their edges: 550 kHz to 1.999 MHz has a spur exactly on each edge and must count
    // both, 500 to 600 kHz holds one, and 100 Hz to 10 kHz holds none. The last runs from a vertex
    // in the FFT part across into the HF part.
    const struct {
        double from, to;
        double noise, fm, spurs;
        int spurs_in_band;
    } bands[] = {
        {1e5, 1e7, floor * (1e7 - 1e5), floor * (1e21 - 1e15) / 3, spur_550k + spur_1999k, 2},
        {5e5, 6e5, floor * 1e5, floor * (2.16e17 - 1.25e17) / 3, spur_550k, 1},
        {550e3, 1999e3, floor * 1449e3,
         floor * (1999e3 * 1999e3 * 1999e3 - 550e3 * 550e3 * 550e3) / 3, spur_550k + spur_1999k, 2},
        {1e2, 1e4, 2e-9 * ln10, 1e-9 * (1e8 - 1e4) / 2, 0, 0},
        {10, 1e6, piecewise_noise[1] + 3e-9 * ln10 + floor * (1e6 - 1e5),
         piecewise_fm[1] + piecewise_fm[2] + piecewise_fm[3] + piecewise_fm[4] +
             floor * (1e18 - 1e15) / 3,
         spur_550k, 1},
    };
    for (const auto& b : bands) {
        const std::string what = std::to_string(b.from) + " Hz to " + std::to_string(b.to) + " Hz";
        const trcx::band_noise n = trcx::integrate_band(curve, b.from, b.to);
        EXPECT_EQ(n.spurs_in_band, b.spurs_in_band) << what;
        expect_band(n, b.noise, b.fm, 1e7, b.spurs, what);
    }

    // Read along the slope of the piece it falls in: 20 Hz is on the -20 dB a decade piece from 10
    // Hz, at -90 - 6.02 = -96.02 dBc/Hz.
    expect_figure(trcx::spot_noise(curve, 20), -90 - 20 * std::log10(2.0), "20 Hz");
    expect_figure(trcx::spot_noise(curve, 3e4), -130 - 10 * std::log10(3.0), "30 kHz");
    EXPECT_EQ(trcx::spot_noise(curve, 550e3).value(), -140.0); // the spur is not on the curve
}

// L(f) = -80 - 10 log10(f) to 1 MHz, 10^(L/10) = 1e-8 / f, and a flat -140 dBc/Hz from there to
// 10 MHz, measured two ways. Both: FFT segments of two bins each, 1 Hz to 10 kHz, and an HF
// segment of 100 kHz steps from 1 MHz to 10 MHz. `measured` adds an FFT segment with points at
// 100 kHz and 1 MHz, whose step of 900 kHz is wider than the stretch from 10 kHz; without it,
// 10 kHz to 1 MHz is wider than the steps either side (9 kHz, 100 kHz): a gap.
description law_with_gap(bool measured)
{
    description d;
    d.carrier = 1e9;
    for (int k = 0; k < 4; ++k) {
        const double f = std::pow(10.0, k);
        // Bins 0 and 1 lie at f and f + 9f = 10f, so each segment spans one decade. Its upper
        // point coincides with the next segment's lower one at the same level, and which of them
        // is kept makes no difference.
        add_segment(d, segment_kind::fft, k, f, 9 * f, 0, 1,
                    [k](int bin) { return word(-80.0 - 10 * (k + bin)); });
    }
    if (measured)
        add_segment(d, segment_kind::fft, 4, 1e5, 9e5, 0, 1,
                    [](int bin) { return word(bin == 0 ? -130.0 : -140.0); });
    // Bins 0 to 90 reach 1e6 + 90 * 1e5 = 10 MHz. Bin 0 shares 1 MHz and -140 with the last point
    // of the added FFT segment, so both curves pass through the same point there.
    add_flat(d, segment_kind::hf, 0, 1e6, 1e5, 0, 90, -140);
    return d;
}

TEST(NoiseFigures, AGapIsNamedAndNothingIsReadAcrossIt)
{
    const trcx::noise_curve full = curve_of(law_with_gap(true));
    const trcx::noise_curve gapped = curve_of(law_with_gap(false));
    EXPECT_TRUE(full.gaps.empty());
    // The measured stretches use the same from/to type as the gaps. Without a gap there is a
    // single span from the first point to the last; each gap splits it, and its two edges belong
    // to the spans.
    EXPECT_EQ(trcx::curve_spans(full), (std::vector<trcx::curve_gap>{{1, 1e7}}));
    ASSERT_EQ(gapped.gaps, (std::vector<trcx::curve_gap>{{1e4, 1e6}}));
    EXPECT_EQ(trcx::curve_spans(gapped), (std::vector<trcx::curve_gap>{{1, 1e4}, {1e6, 1e7}}));

    // 1e-8 ln(1e6) below 1 MHz, 1e-14 * 9 MHz above; the residual FM 1e-8 (1e12 - 1) / 2 and
    // 1e-14 (1e21 - 1e18) / 3.
    const double noise = 1e-8 * 6 * ln10 + 1e-14 * 9e6;
    const double fm = 1e-8 * (1e12 - 1) / 2 + 1e-14 * (1e21 - 1e18) / 3;
    expect_band(trcx::integrate_whole_curve(full), noise, fm, 1e9, 0, "measured");
    EXPECT_TRUE(trcx::integrate_whole_curve(full).bridged.empty());

    // Across the gap: refused, naming it, unless bridged; the line between 10 kHz and 1 MHz is
    // the power law itself, so the bridged band is the measured one.
    const trcx::band_noise refused = trcx::integrate_whole_curve(gapped);
    expect_band_refused(refused, figure_refusal::crosses_gap, "gapped");
    // A figure refused for a gap carries the gap's edges, which describe() turns into the text
    // expected below.
    EXPECT_EQ(refused.integrated_dbc.gap(), (trcx::curve_gap{1e4, 1e6}));
    EXPECT_EQ(trcx::describe(refused.rms_jitter_s),
              "the band crosses a gap in the noise curve, 10 kHz to 1 MHz, that no segment "
              "measured");
    const trcx::band_noise bridged = trcx::integrate_whole_curve(gapped, trcx::gap_rule::bridge);
    expect_band(bridged, noise, fm, 1e9, 0, "bridged");
    EXPECT_EQ(bridged.bridged, (std::vector<trcx::curve_gap>{{1e4, 1e6}}));

    // A band may end or begin exactly at an edge of the gap, since both edges were measured. The
    // last two rows go past an edge by one double and must already be refused.
    const struct {
        double from, to;
        bool crosses;
    } bands[] = {
        {1, 1e4, false},
        {1e6, 1e7, false},
        {1e4, 1e6, true},
        {12e3, 20e6, true},
        {1e3, 2e6, true},
        {2e4, 5e5, true},
        {1e4, std::nextafter(1e4, inf), true},
        {std::nextafter(1e6, 0.0), 2e6, true},
    };
    for (const auto& b : bands) {
        const std::string what = std::to_string(b.from) + " to " + std::to_string(b.to);
        // The band 12 kHz to 20 MHz both crosses the gap and runs off the curve at 10 MHz. It must
        // be refused for leaving the curve, so that check takes precedence over the gap.
        if (b.to > 1e7) {
            expect_band_refused(trcx::integrate_band(gapped, b.from, b.to),
                                figure_refusal::outside_curve, what);
            continue;
        }
        const trcx::band_noise g = trcx::integrate_band(gapped, b.from, b.to);
        const trcx::band_noise f = trcx::integrate_band(full, b.from, b.to);
        if (b.crosses) {
            expect_band_refused(g, figure_refusal::crosses_gap, what);
            // The points measured at 100 kHz and 1 MHz lie on the straight line across the gap, so
            // the bridged result may be compared with the full curve's.
            const trcx::band_noise across =
                trcx::integrate_band(gapped, b.from, b.to, trcx::gap_rule::bridge);
            expect_figure(across.integrated_dbc, f.integrated_dbc.value(), what + " bridged");
            EXPECT_EQ(across.bridged.size(), 1u) << what;
        } else {
            // Exact equality: for a band clear of the gap, the gap elsewhere must not change a
            // single bit.
            EXPECT_EQ(g.integrated_dbc.value(), f.integrated_dbc.value()) << what;
            EXPECT_TRUE(g.bridged.empty()) << what;
        }
    }

    // Spot noise at the gap's edges is measured; inside it, refused and the gap named.
    expect_figure(trcx::spot_noise(gapped, 1e4), -120, "10 kHz");
    expect_figure(trcx::spot_noise(gapped, 1e6), -140, "1 MHz");
    for (const double offset : {std::nextafter(1e4, inf), 1e5, 5e5, std::nextafter(1e6, 0.0)}) {
        const trcx::figure f = trcx::spot_noise(gapped, offset);
        expect_refused(f, figure_refusal::in_gap, std::to_string(offset));
        EXPECT_EQ(f.gap(), (trcx::curve_gap{1e4, 1e6}));
    }
    expect_figure(trcx::spot_noise(full, 1e5), -130, "100 kHz measured");
    // 100 kHz stays in the list although it lies in the gap. Decades are taken between the first
    // and last points, and it is for spot_noise to refuse the ones inside a gap.
    EXPECT_EQ(trcx::decade_offsets(gapped), trcx::decade_offsets(full));

    // A limit line is judged where the curve was measured: its vertex in the gap is not.
    const curve_point mask[] = {{1e3, -100}, {1e5, -160}, {1e7, -130}};
    // At 100 kHz the limit is -160 against a measured -130, a margin of -30 dB.
    EXPECT_LT(trcx::check_mask(full, mask).worst_margin_db, -20);
    const trcx::mask_check judged = trcx::check_mask(gapped, mask);
    ASSERT_EQ(judged.refusal, figure_refusal::none);
    // With the gap only its edges count: the limit is -130 against -120 at 10 kHz, and -145
    // against -140 at 1 MHz. The 30 dB excess at 100 kHz was never measured and must not be
    // reported.
    EXPECT_NE(judged.worst_offset_hz, 1e5);
    const curve_point inside[] = {{2e4, -100}, {5e5, -160}};
    EXPECT_EQ(trcx::check_mask(gapped, inside).refusal, figure_refusal::mask_in_gap);
    EXPECT_EQ(trcx::check_mask(full, inside).refusal, figure_refusal::none);
}

// Which holes between two segments are gaps: wider than the step on either side, by more than a
// millionth of it (an HF segment that starts one of its own steps above the last FFT point is
// joined up). FFT points every `fft_step` Hz up to 400 of them, HF points from 400 + hole.
TEST(NoiseFigures, AGapIsWiderThanTheStepsOnBothSides)
{
    // The wider of the two steps decides. A hole of 3 Hz is joined with steps of 1 and 5 Hz
    // whichever side has the 5, and 5.001 Hz is a gap. With 1 Hz steps, 1 + 1e-7 is within the
    // millionth allowed and 1 + 1e-5 is beyond it.
    const struct {
        double fft_step, hf_step, hole;
        bool gap;
    } cases[] = {
        {1, 1, 1, false},    {1, 1, 1 + 1e-7, false},   {1, 1, 1 + 1e-5, true},
        {1, 1, 2, true},     {1, 5, 3, false},          {5, 1, 3, false},
        {1, 5, 5.001, true}, {0.25, 0.25, 0.25, false},
    };
    for (const auto& c : cases) {
        description d;
        // Starts at 0 Hz but from bin 1, so that no point at 0 Hz has to be left out and bin 400
        // ends at 400 steps.
        add_flat(d, segment_kind::fft, 0, 0, c.fft_step, 1, 400, -100);
        const double end = 400 * c.fft_step;
        add_flat(d, segment_kind::hf, 0, end + c.hole, c.hf_step, 0, 10, -110);
        const trcx::noise_curve curve = curve_of(d);
        const std::string what = std::to_string(c.fft_step) + " " + std::to_string(c.hf_step) +
                                 " " + std::to_string(c.hole);
        ASSERT_EQ(curve.gaps.size(), c.gap ? 1u : 0u) << what;
        if (c.gap) {
            EXPECT_EQ(curve.gaps[0], (trcx::curve_gap{end, end + c.hole})) << what;
        }
    }
}

TEST(NoiseFigures, SpurTable)
{
    const std::vector<trcx::spur_entry> table = trcx::spur_table(curve_of(piecewise()));
    const struct {
        double freq, dbc, power;
        int index, bin;
    } expected[] = {{550e3, -100, spur_550k, 0, 500}, {1999e3, -95, spur_1999k, 1, 111}};
    ASSERT_EQ(table.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& e = expected[i];
        EXPECT_EQ(table[i].spur.freq, e.freq);
        EXPECT_EQ(table[i].spur.dbc, e.dbc);
        EXPECT_EQ(table[i].spur.kind, segment_kind::hf);
        EXPECT_EQ(table[i].spur.index, e.index);
        EXPECT_EQ(table[i].spur.bin, e.bin);
        // A single spur's jitter comes from its own power alone: at -100 dBc on a 10 MHz carrier,
        // sqrt(2e-10) / (2 pi 1e7) = 2.25e-13 s.
        expect_figure(table[i].jitter_s, std::sqrt(2 * e.power) / (2 * pi * 1e7),
                      "spur " + std::to_string(i));
    }
}

// The carrier enters only where phase is turned into time. Zero of either sign, a negative value,
// NaN and infinity must refuse the jitters, while the other four figures match those of a good
// carrier exactly.
TEST(NoiseFigures, CarrierThatIsNoFrequencyRefusesOnlyTheJitter)
{
    const trcx::noise_curve good = curve_of(piecewise());
    const trcx::band_noise reference = trcx::integrate_whole_curve(good);
    for (const double carrier : {0.0, -0.0, -1e7, nan, inf}) {
        const std::string what = "carrier " + std::to_string(carrier);
        const trcx::noise_curve curve = curve_of(piecewise(carrier));
        const trcx::band_noise b = trcx::integrate_whole_curve(curve);
        expect_refused(b.rms_jitter_s, figure_refusal::carrier_unusable, what);
        expect_refused(b.total_jitter_s, figure_refusal::carrier_unusable, what);
        for (const trcx::spur_entry& s : trcx::spur_table(curve))
            expect_refused(s.jitter_s, figure_refusal::carrier_unusable, what + " spur");
        ASSERT_TRUE(b.integrated_dbc.ok() && b.rms_phase_rad.ok() && b.rms_phase_deg.ok() &&
                    b.residual_fm_hz.ok())
            << what;
        EXPECT_EQ(b.integrated_dbc.value(), reference.integrated_dbc.value()) << what;
        EXPECT_EQ(b.rms_phase_rad.value(), reference.rms_phase_rad.value()) << what;
        EXPECT_EQ(b.rms_phase_deg.value(), reference.rms_phase_deg.value()) << what;
        EXPECT_EQ(b.residual_fm_hz.value(), reference.residual_fm_hz.value()) << what;
    }
}

// Where several reasons apply, the order matters: 1 Hz to infinity also leaves the curve, but is
// refused as not finite. Equal edges and reversed edges both count as an empty band. The nextafter
// rows show that the curve's range has no tolerance at its ends.
TEST(NoiseFigures, BandsAndOffsetsOffTheCurveAreRefused)
{
    const trcx::noise_curve curve = curve_of(piecewise());
    const struct {
        double from, to;
        figure_refusal reason;
    } bands[] = {
        {0.5, 10, figure_refusal::outside_curve},
        {1, 2e7, figure_refusal::outside_curve},
        {0, 1e7, figure_refusal::outside_curve},
        {std::nextafter(1.0, 0.0), 10, figure_refusal::outside_curve},
        {10, 10, figure_refusal::empty_band},
        {100, 10, figure_refusal::empty_band},
        {nan, 10, figure_refusal::not_finite},
        {1, inf, figure_refusal::not_finite},
        {-inf, 10, figure_refusal::not_finite},
        {10, nan, figure_refusal::not_finite},
    };
    for (const auto& b : bands)
        expect_band_refused(trcx::integrate_band(curve, b.from, b.to), b.reason,
                            std::to_string(b.from) + " to " + std::to_string(b.to));

    const struct {
        double offset;
        figure_refusal reason;
    } offsets[] = {
        {0.999, figure_refusal::outside_curve},
        {std::nextafter(1e7, inf), figure_refusal::outside_curve},
        {0, figure_refusal::outside_curve},
        {-10, figure_refusal::outside_curve},
        {nan, figure_refusal::not_finite},
        {inf, figure_refusal::not_finite},
    };
    for (const auto& o : offsets)
        expect_refused(trcx::spot_noise(curve, o.offset), o.reason, std::to_string(o.offset));
}

TEST(NoiseFigures, CurvesOfFewerThanTwoPointsRefuseEverything)
{
    const curve_point mask[] = {{1, -50}, {1e7, -50}};
    const struct {
        const char* what;
        std::function<void(description&)> build;
        figure_refusal reason;
    } cases[] = {
        {"no segments", [](description&) {}, figure_refusal::too_few_points},
        {"one point", [](description& d) { add_point(d, segment_kind::fft, 0, 100, -100); },
         figure_refusal::too_few_points},
        {"one point and a spur",
         [](description& d) {
             // Two usable bins, but only one point on the curve: a spur does not make up the
             // number.
             add_point(d, segment_kind::fft, 0, 100, -100);
             add_point(d, segment_kind::hf, 0, 200, -100, true);
         },
         figure_refusal::too_few_points},
        {"one point above 0 Hz",
         [](description& d) { add_flat(d, segment_kind::fft, 0, -100, 100, 0, 2, -100); },
         figure_refusal::too_few_points},
        {"a refused translation",
         [](description& d) {
             add_flat(d, segment_kind::fft, 0, 1, 1, 0, 100, -100);
             // Spoils the first-bin tag of a segment that would otherwise give 101 points.
             // curve_of still expects the file to load, so this separates a file whose translation
             // is refused from one that cannot be loaded, and the reason must not be too few
             // points.
             d.fft_tags[0][0] = nan;
         },
         figure_refusal::translation_refused},
    };
    for (const auto& c : cases) {
        description d;
        c.build(d);
        const trcx::noise_curve curve = curve_of(d);
        // 100 Hz is the very offset of the single point in three of these cases. Its level is
        // known there, yet a curve of one point must answer nothing.
        expect_refused(trcx::spot_noise(curve, 100), c.reason, c.what);
        expect_band_refused(trcx::integrate_band(curve, 50, 150), c.reason, c.what);
        expect_band_refused(trcx::integrate_whole_curve(curve), c.reason, c.what);
        EXPECT_TRUE(trcx::decade_offsets(curve).empty()) << c.what;
        EXPECT_TRUE(trcx::common_bands_on(curve).empty()) << c.what;
        const trcx::mask_check m = trcx::check_mask(curve, mask);
        EXPECT_EQ(m.refusal, c.reason) << c.what;
        EXPECT_FALSE(m.pass) << c.what;
        EXPECT_TRUE(std::isnan(m.worst_margin_db)) << c.what;
    }
}

TEST(NoiseFigures, ResultsBeyondADoubleAreRefused)
{
    description d;
    add_point(d, segment_kind::hf, 0, 1e100, 0);
    add_point(d, segment_kind::hf, 1, 1e120, 0);
    const trcx::band_noise b = trcx::integrate_whole_curve(curve_of(d));
    // The noise, 1e120 - 1e100, fits; the integral of f^2 towards 1e360 / 3 does not.
    expect_figure(b.integrated_dbc, 1200, "dBc");
    // Each figure is refused for itself: the square root of 2e120 is about 1.4e60 and must be
    // given, although the residual FM of the same band is out of range.
    expect_figure(b.rms_phase_rad, std::sqrt(2e120), "radians");
    expect_refused(b.residual_fm_hz, figure_refusal::not_representable, "residual FM");
}

// The piecewise curve against limit lines: its vertices are 1, 10, 100, 1 k, 10 k Hz at -60,
// -90, -110, -120, -130 dBc/Hz and -140 from 100 kHz to 10 MHz, every 900 Hz to 1 MHz.
TEST(NoiseFigures, MaskCheck)
{
    const trcx::noise_curve curve = curve_of(piecewise());
    const struct {
        const char* what;
        std::vector<curve_point> mask;
        double from, to;
        bool pass;
        double worst_margin, worst_offset;
    } cases[] = {
        {"10 dB above but 3 dB at 1 kHz",
         {{1, -50}, {10, -80}, {100, -100}, {1e3, -117}, {1e4, -120}, {1e5, -130}, {1e7, -130}},
         1,
         1e7,
         true,
         3,
         1e3},
        {"a dip to -145 at 300 kHz, between the curve's vertices",
         {{1, -50}, {1e5, -130}, {3e5, -145}, {1e7, -130}},
         1,
         1e7,
         false,
         -5,
         3e5},
        {"wider than the curve, closest at its last point",
         {{0.1, -40}, {1e8, -145}},
         1,
         1e7,
         true,
         -40 - 105.0 * 8 / 9 + 140,
         1e7},
        // The curve bends upwards on log axes, so a chord stays above it between its ends.
        {"narrower than the curve, 1 dB above it at 20 Hz and 2 dB at 30 kHz",
         {{20, -89 - 20 * std::log10(2.0)}, {3e4, -128 - 10 * std::log10(3.0)}},
         20,
         3e4,
         true,
         1,
         20},
    };
    for (const auto& c : cases) {
        // A margin is the limit minus the curve, so a negative one fails. It is judged only where
        // mask and curve overlap: the mask from 0.1 Hz to 100 MHz falls 105 dB in 9 decades, is at
        // -133.33 at 10 MHz, and leaves 6.67 dB above -140.
        const trcx::mask_check m = trcx::check_mask(curve, c.mask);
        ASSERT_EQ(m.refusal, figure_refusal::none) << c.what;
        EXPECT_EQ(m.from_hz, c.from) << c.what;
        EXPECT_EQ(m.to_hz, c.to) << c.what;
        EXPECT_EQ(m.pass, c.pass) << c.what;
        EXPECT_NEAR(m.worst_margin_db, c.worst_margin, 1e-9) << c.what;
        // No tolerance on the offset, as the worst place is reported as a vertex of the mask or of
        // the curve, not as a computed position. In the dip case it is the mask's own 300 kHz,
        // where the curve has no point.
        EXPECT_EQ(m.worst_offset_hz, c.worst_offset) << c.what;
    }
}

// The flat mask has no vertex inside the curve, so the worst place can only be found by looking at
// the curve's points. The margins are 15, 5 and 35 dB, and the peak at 100 Hz must be named.
TEST(NoiseFigures, MaskWorstAtAPeakOfTheCurve)
{
    description d;
    add_point(d, segment_kind::fft, 0, 10, -100);
    add_point(d, segment_kind::fft, 1, 100, -90);
    add_point(d, segment_kind::fft, 2, 1000, -120);
    const curve_point flat[] = {{1, -85}, {1e4, -85}};
    const trcx::mask_check m = trcx::check_mask(curve_of(d), flat);
    EXPECT_EQ(m.from_hz, 10.0);
    EXPECT_EQ(m.to_hz, 1000.0);
    EXPECT_TRUE(m.pass);
    EXPECT_EQ(m.worst_margin_db, 5.0);
    EXPECT_EQ(m.worst_offset_hz, 100.0);

    // 5 dB at 10 Hz and at 100 Hz: the lower offset is named.
    const curve_point tie[] = {{10, -95}, {100, -85}, {1000, -110}};
    const trcx::mask_check t = trcx::check_mask(curve_of(d), tie);
    EXPECT_EQ(t.worst_margin_db, 5.0);
    EXPECT_EQ(t.worst_offset_hz, 10.0);
}

// Noise and spurs get separate verdicts. Noise is a density in dBc/Hz and a spur a level in dBc,
// so a spur over the line must not fail the noise.
TEST(NoiseFigures, MaskJudgesSpursApart)
{
    const trcx::noise_curve curve = curve_of(piecewise());
    const curve_point passes_noise[] = {{1, -50}, {1e5, -130}, {1e7, -130}};
    const trcx::mask_check m = trcx::check_mask(curve, passes_noise);
    EXPECT_TRUE(m.pass);
    EXPECT_FALSE(m.spurs_pass);
    ASSERT_EQ(m.spurs.size(), 2u);
    EXPECT_EQ(m.spurs[0].spur.freq, 550e3);
    // The limit is -130 at both spurs, against -100 and -95 dBc.
    EXPECT_EQ(m.spurs[0].margin_db, -30.0);
    EXPECT_EQ(m.spurs[1].spur.freq, 1999e3);
    EXPECT_EQ(m.spurs[1].margin_db, -35.0);
    EXPECT_FALSE(m.spurs[0].pass || m.spurs[1].pass);

    // A spur limit of -97 dBc from 1 MHz: only the second spur lies in its range, and fails.
    const curve_point spur_limit[] = {{1e6, -97}, {1e7, -97}};
    const trcx::mask_check s = trcx::check_mask(curve, spur_limit);
    ASSERT_EQ(s.spurs.size(), 1u);
    EXPECT_EQ(s.spurs[0].spur.freq, 1999e3);
    EXPECT_EQ(s.spurs[0].margin_db, -2.0);
    EXPECT_FALSE(s.spurs_pass);

    // A spur above the curve's last point is still inside the mask's range.
    description beyond;
    add_point(beyond, segment_kind::fft, 0, 100, -100);
    add_point(beyond, segment_kind::fft, 1, 200, -100);
    add_point(beyond, segment_kind::fft, 2, 300, -50, true);
    const curve_point wide[] = {{10, -40}, {1000, -40}};
    const trcx::mask_check w = trcx::check_mask(curve_of(beyond), wide);
    // Noise is judged up to the curve's last point at 200 Hz, but the spur at 300 Hz is judged
    // wherever the mask reaches: -40 - -50 = 10 dB.
    EXPECT_EQ(w.to_hz, 200.0);
    ASSERT_EQ(w.spurs.size(), 1u);
    EXPECT_EQ(w.spurs[0].margin_db, 10.0);
    EXPECT_TRUE(w.spurs_pass);

    const curve_point loose[] = {{1, -40}, {1e7, -90}};
    const trcx::mask_check l = trcx::check_mask(curve, loose);
    // This mask falls 50 dB in seven decades, so it is near -81 at 550 kHz and -85 at 1.999 MHz,
    // above both spurs.
    EXPECT_TRUE(l.spurs_pass);
    ASSERT_EQ(l.spurs.size(), 2u);
    EXPECT_TRUE(l.spurs[0].pass && l.spurs[1].pass);
}

// A mask needs at least two points, finite levels and finite offsets above 0 Hz that rise
// strictly. One that is well formed may still have nothing to judge: sharing only the offset 10
// MHz with the curve is no common range.
TEST(NoiseFigures, MasksThatCannotBeChecked)
{
    const trcx::noise_curve curve = curve_of(piecewise());
    const struct {
        const char* what;
        std::vector<curve_point> mask;
        figure_refusal reason;
    } cases[] = {
        {"no points", {}, figure_refusal::mask_unusable},
        {"one point", {{10, -80}}, figure_refusal::mask_unusable},
        {"descending", {{100, -80}, {10, -90}}, figure_refusal::mask_unusable},
        {"a repeated offset", {{10, -80}, {10, -90}, {100, -90}}, figure_refusal::mask_unusable},
        {"an offset at 0 Hz", {{0, -80}, {10, -90}}, figure_refusal::mask_unusable},
        {"an infinite offset", {{10, -80}, {inf, -90}}, figure_refusal::mask_unusable},
        {"a NaN level", {{10, nan}, {100, -90}}, figure_refusal::mask_unusable},
        {"above the curve", {{2e7, -80}, {3e7, -90}}, figure_refusal::no_common_range},
        {"touching its last point", {{1e7, -80}, {3e7, -90}}, figure_refusal::no_common_range},
    };
    for (const auto& c : cases) {
        const trcx::mask_check m = trcx::check_mask(curve, c.mask);
        EXPECT_EQ(m.refusal, c.reason) << c.what;
        EXPECT_FALSE(m.pass) << c.what;
        EXPECT_TRUE(std::isnan(m.worst_margin_db)) << c.what;
        // No spurs are judged against a refused mask, though this curve has two, so a caller
        // cannot find verdicts beside a refusal.
        EXPECT_TRUE(m.spurs.empty()) << c.what;
    }
}

// Keeps the messages apart, so that a user can tell one refusal from another. The list is written
// by hand: a new reason has to be added here to be checked.
TEST(NoiseFigures, EveryRefusalHasItsOwnWords)
{
    const figure_refusal reasons[] = {
        figure_refusal::translation_refused, figure_refusal::too_few_points,
        figure_refusal::not_finite,          figure_refusal::outside_curve,
        figure_refusal::empty_band,          figure_refusal::carrier_unusable,
        figure_refusal::not_representable,   figure_refusal::mask_unusable,
        figure_refusal::no_common_range,     figure_refusal::in_gap,
        figure_refusal::crosses_gap,         figure_refusal::mask_in_gap,
    };
    // Starts with the words for no refusal, so that no reason can share them either. insert()
    // reports false in `second` when the text was already there.
    std::set<std::string> seen{trcx::describe(figure_refusal::none)};
    for (const figure_refusal r : reasons) {
        const std::string words = trcx::describe(r);
        EXPECT_NE(words, "unknown reason");
        EXPECT_TRUE(seen.insert(words).second) << words;
    }
    EXPECT_EQ(trcx::describe(figure_refusal::too_few_points),
              "the noise curve has fewer than two points");
}

// The header is optional and may be worded freely; blank lines are skipped even before it, and
// CRLF endings, blanks and tabs round a field, and a last line without a newline are accepted.
TEST(LimitLine, ParsesCsvText)
{
    using points = std::vector<curve_point>;
    const struct {
        const char* text;
        points expected;
    } cases[] = {
        {"offset_hz,dbc\n10,-80\n100,-90\n", {{10, -80}, {100, -90}}},
        {"offset_hz,dbc\r\n10,-80\r\n1e3, -100.5\r\n\r\n", {{10, -80}, {1000, -100.5}}},
        {"  10 ,\t-80\n100,-90", {{10, -80}, {100, -90}}},
        {"\n\nOffset (Hz), L (dBc/Hz)\n1,-50\n\n10,-60\n", {{1, -50}, {10, -60}}},
        {"0.5,-40\n2.5e7,-160", {{0.5, -40}, {2.5e7, -160}}},
    };
    for (const auto& c : cases) {
        const trcx::limit_line_parse p = trcx::parse_limit_line(c.text);
        ASSERT_TRUE(p.ok()) << c.text << ": " << trcx::describe(p);
        ASSERT_EQ(p.points.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(p.points[i].freq, c.expected[i].freq) << c.text;
            EXPECT_EQ(p.points[i].db, c.expected[i].db) << c.text;
        }
    }
}

TEST(LimitLine, RefusesBadLinesByNumber)
{
    const struct {
        const char* text;
        int line;
        const char* refusal;
    } cases[] = {
        {"offset_hz,dbc\n10,-80\n100\n", 3, "the line does not hold two fields, offset_hz,dbc"},
        {"10,-80,5\n100,-90", 1, "the line does not hold two fields, offset_hz,dbc"},
        {"\n\n10,-80\n20;-90", 4, "the line does not hold two fields, offset_hz,dbc"},
        {"10,-80\nabc,-90\n", 2, "the offset is not a finite number"},
        {"1O0,-80\n1000,-90\n", 1, "the offset is not a finite number"},
        {"offset_hz,dbc\nfreq,level\n10,-80\n100,-90", 2, "the offset is not a finite number"},
        {"1e999,-80\n1e1000,-90", 1, "the offset is not a finite number"},
        // A first line of mistyped numbers is no header: a header's fields hold no digit.
        {"l0,-8O\n100,-90\n1000,-100", 1, "the offset is not a finite number"},
        {"10 -80\n100,-90\n1000,-100", 1, "the line does not hold two fields, offset_hz,dbc"},
        {"10,-80\n100,\n", 2, "the level is not a finite number"},
        {"10,-80\n100,nan\n", 2, "the level is not a finite number"},
        {"10,-80\n100,-9 0\n", 2, "the level is not a finite number"},
        {"0,-80\n100,-90", 1, "the offset is not above 0 Hz"},
        {"-10,-80\n100,-90", 1, "the offset is not above 0 Hz"},
        {"100,-80\n10,-90", 2, "the offset is not above the one before"},
        {"100,-80\n100,-90", 2, "the offset is not above the one before"},
        {"offset_hz,dbc\n10,-80\n", 0, "the limit line has fewer than two points"},
        {"", 0, "the limit line has fewer than two points"},
    };
    for (const auto& c : cases) {
        const trcx::limit_line_parse p = trcx::parse_limit_line(c.text);
        EXPECT_FALSE(p.ok()) << c.text;
        EXPECT_EQ(p.line, c.line) << c.text;
        EXPECT_EQ(p.refusal, c.refusal) << c.text;
        // Good lines before the bad one are given up too, so a limit line cut short is never
        // handed on.
        EXPECT_TRUE(p.points.empty()) << c.text;
    }
    // The line number is put in front only when there is one; the refusal of the whole text,
    // below, goes without.
    EXPECT_EQ(trcx::describe(trcx::parse_limit_line("10,-80\nabc,-90\n")),
              "line 2: the offset is not a finite number");
    EXPECT_EQ(trcx::describe(trcx::parse_limit_line("10,-80")),
              "the limit line has fewer than two points");
}

// Takes the mask with the dip at 300 kHz from the MaskCheck test as text, and must reach the same
// -5 dB at the same offset.
TEST(LimitLine, ParsedLineChecksACurve)
{
    const trcx::limit_line_parse p =
        trcx::parse_limit_line("offset_hz,dbc\n1,-50\n100000,-130\n300000,-145\n10000000,-130\n");
    ASSERT_TRUE(p.ok()) << trcx::describe(p);
    const trcx::mask_check m = trcx::check_mask(curve_of(piecewise()), p.points);
    EXPECT_FALSE(m.pass);
    EXPECT_EQ(m.worst_offset_hz, 3e5);
    EXPECT_NEAR(m.worst_margin_db, -5, 1e-9);
}

TEST(PowerLawLevel, StraightOnLogAxes)
{
    const struct {
        double fa, la, fb, lb, f, level;
    } cases[] = {
        {1, -100, 100, -120, 1, -100},
        {1, -100, 100, -120, 100, -120},
        {1, -100, 100, -120, 10, -110},
        {1, -100, 1e4, -60, 1e3, -70},
        {1e6, -150.28, 1.0009e6, -150.22, 1e6, -150.28},
        {1e6, -150.28, 1.0009e6, -150.22, 1.0009e6, -150.22},
        {4, -80, 16, -80, 9, -80},
        {1e-10, 10, 1e300, -3090, 1, -90}, // 310 decades, a ratio beyond a double
    };
    // Levels are linear in log f: from -100 at 1 Hz to -120 at 100 Hz, 10 Hz is halfway and gives
    // -110. In the last row fb / fa would overflow, so the decades cannot be had from the ratio
    // itself.
    for (const auto& c : cases)
        EXPECT_NEAR(trcx::power_law_level(c.fa, c.la, c.fb, c.lb, c.f), c.level,
                    1e-12 * std::fabs(c.level))
            << c.fa << ".." << c.fb << " at " << c.f;
    // A vertex's own level, to the bit, where la + (lb - la) rounds away from lb.
    EXPECT_EQ(trcx::power_law_level(1e3, -160, 2e3, -59.12, 2e3), -59.12);
    EXPECT_EQ(trcx::power_law_level(1e3, -160, 2e3, -59.12, 1e3), -160.0);
}

// The integral of f^weight 10^(L(f)/10) from fa to fb by composite Simpson in t = ln f, in long
// double, L read off the straight line at each node: no closed form, no logarithmic mean.
long double simpson(double fa, double la, double fb, double lb, int weight, int intervals)
{
    // In t = ln f a power law becomes a single exponential, smooth over any number of decades, so
    // evenly spaced nodes serve a wide piece as well as a narrow one.
    const long double ta = std::log(static_cast<long double>(fa));
    const long double tb = std::log(static_cast<long double>(fb));
    const long double h = (tb - ta) / intervals;
    const long double ln10_l = std::log(10.0L);
    const auto g = [&](long double t) {
        const long double level = la + (static_cast<long double>(lb) - la) * (t - ta) / (tb - ta);
        // df = f dt adds one power of f, hence weight + 1: weight 0 integrates 10^(L/10) f dt.
        return std::exp(level / 10 * ln10_l + (weight + 1) * t);
    };
    // Simpson's weights are 1 at both ends and 4, 2, 4 ... 4 between, which holds only for an even
    // number of intervals.
    long double sum = g(ta) + g(tb);
    for (int i = 1; i < intervals; ++i)
        sum += (i % 2 == 1 ? 4 : 2) * g(ta + i * h);
    return sum * h / 3;
}

TEST(PowerLawIntegral, AgreesWithSimpsonOverASweepOfSlopes)
{
    // b is the exponent of f in 10^(L/10): -1 is -10 dB a decade.
    const double slopes[] = {-1,   -1 - 1e-12, -1 + 1e-12, -1 + 1e-6,  -1 - 1e-3, 0,
                             1,    -2,         -3,         -3 + 1e-12, 2,         0.5,
                             -0.5, -10,        10,         -20,        20,        -40};
    const struct {
        double fa, fb, la;
    } pieces[] = {{1, 10, -80}, {0.0625, 25, -40}, {2.5e5, 1e6, -150}, {1e6, 1.0009e6, -150.28}};
    for (const double b : slopes) {
        for (const auto& p : pieces) {
            // Gives the level at fb for exponent b: with b = -1, 1 to 10 Hz falls from -80 to -90.
            const double lb = p.la + 10 * b * std::log10(p.fb / p.fa);
            // Weight 0 is the integral behind the phase noise and jitter, weight 2 the one behind
            // the residual FM. The slopes put b close to or at -1 and -3, where each turns into a
            // logarithm.
            for (const int weight : {0, 2}) {
                // Simpson's error falls with the fourth power of the nodes per e-fold: 80 leave
                // about 1e-10.
                const double efolds = std::fabs((b + weight + 1) * std::log(p.fb / p.fa));
                // Doubling after the cast keeps the count even, as Simpson's rule needs. A flat
                // piece from 1 to 10 Hz with weight 0 spans 2.303 e-folds and gets 2 * 192 = 384
                // intervals; near the logarithmic case the e-folds vanish and 200 remain.
                const int intervals = 2 * static_cast<int>(40 * efolds + 100);
                const double reference =
                    static_cast<double>(simpson(p.fa, p.la, p.fb, lb, weight, intervals));
                EXPECT_NEAR(trcx::power_law_integral(p.fa, p.la, p.fb, lb, weight), reference,
                            1e-9 * reference)
                    << "b " << b << " weight " << weight << " over " << p.fa << ".." << p.fb;
            }
        }
    }
}

TEST(PowerLawIntegral, FlatPieceIsItsPowerTimesItsWidth)
{
    // Narrow pieces too, where ln(fb / fa) has to keep the digits of fb - fa.
    const struct {
        double fa, fb;
    } pieces[] = {{1, 10}, {0.0625, 0.125}, {1e6, 1.0009e6}, {1e9, 1e9 + 1}, {25e3, 25e3 + 0.0625}};
    for (const auto& p : pieces) {
        const double width = p.fb - p.fa;
        // The difference of cubes is factored to keep its digits. For 1e9 and 1e9 + 1 the cubes
        // are near 1e27, where doubles lie about 1.4e11 apart, and subtracting them would leave
        // 3e18 wrong in about the eighth digit, far outside the tolerance.
        const double cubes = width * (p.fb * p.fb + p.fb * p.fa + p.fa * p.fa); // fb^3 - fa^3
        // The two equal factors in the tolerance differ in meaning: one is the relative error
        // allowed, the other the power ratio of -120 dB.
        EXPECT_NEAR(trcx::power_law_integral(p.fa, -120, p.fb, -120, 0), 1e-12 * width,
                    1e-12 * 1e-12 * width)
            << p.fa << ".." << p.fb;
        EXPECT_NEAR(trcx::power_law_integral(p.fa, -120, p.fb, -120, 2), 1e-12 * cubes / 3,
                    1e-12 * 1e-12 * cubes / 3)
            << p.fa << ".." << p.fb;
    }
}

TEST(PowerLawIntegral, NearTheLogarithmicCaseAgreesWithItsLimit)
{
    // At b = -1 - weight the integral is a fa^(weight+1) ln(fb / fa), a the level at fa as a
    // power ratio: close to it the closed form must not lose its digits to cancellation.
    const struct {
        double fa, fb, la;
    } pieces[] = {{1, 10, -80}, {3e3, 7e6, -120}, {1e6, 1.0009e6, -150.28}};
    for (const auto& p : pieces) {
        for (const int weight : {0, 2}) {
            const double limit =
                std::pow(10.0, p.la / 10) * std::pow(p.fa, weight + 1) * std::log(p.fb / p.fa);
            // Offset 0 is the logarithmic case itself. The others approach it from both sides,
            // down to a few roundings of a double, where a formula dividing by b + 1 + weight
            // would take a small difference over a small number.
            for (const double offset : {0.0, 1e-15, -1e-15, 1e-12, -1e-12, 1e-9, -1e-9}) {
                const double b = -1 - weight + offset;
                const double lb = p.la + 10 * b * std::log10(p.fb / p.fa);
                const double got = trcx::power_law_integral(p.fa, p.la, p.fb, lb, weight);
                // The exact integral moves from the limit by about offset ln(fb/fa) / 2.
                const double moved = std::fabs(offset) * std::log(p.fb / p.fa);
                EXPECT_NEAR(got, limit, (1e-12 + moved) * limit)
                    << "b " << b << " weight " << weight << " over " << p.fa << ".." << p.fb;
            }
        }
    }
}

} // namespace

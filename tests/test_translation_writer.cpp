/*
 * Checks the way from a measurement to its text step by step: decoding and formatting single trace
 * words, planning which segments can be printed, and writing the lines to a sink. with_fft and
 * with_hf build files with one segment, translate loads and plans them and keeps the text, and a
 * test then looks at the lines or at the refusal. A refusal belongs to the plan, not to the load,
 * so the load status stays ok for a file that cannot be printed. Large inputs are compared with
 * lines recomputed in long double and printf, which the tests skip without x87 arithmetic.
 */
#include "example_measurement.hpp"
#include "translate_in_memory.hpp"
#include "trcx/amplitude.hpp"
#include "trcx/fixed_format.hpp"
#include "x87.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>
#include <random>
#include <string>

namespace {

using res_builder::description;
using trcx::refusal_reason;
using trcx::segment_kind;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The expected text comes from format_fixed itself, so tests using this helper check that two
// paths agree; the literal strings elsewhere pin down the format.
std::string field(double value, int width, int precision)
{
    char out[trcx::fixed_field_capacity];
    return std::string(out, trcx::format_fixed(out, value, width, precision));
}

// The sign of the word carries the spur mark: 0 and up is a spur and decodes as (word - 15001) /
// 50, below 0 as (word + 15001) / 50. So 11001 gives -80 with the mark, and both 15001 and -15001
// give 0. Between -1 and 0 the amplitude jumps from 300.00 to -300.02.
TEST(UnscaleTraceData, WordTable)
{
    const struct {
        int word;
        const char* amplitude;
        int spur;
    } words[] = {
        {-20001, "-100.00", 0}, {11001, "-80.00", 1}, {-15001, " 0.00", 0},   {15001, " 0.00", 1},
        {0, "-300.02", 1},      {-1, "300.00", 0},    {-32768, "-355.34", 0}, {32767, "355.32", 1},
    };
    for (const auto& w : words) {
        double ampl = 0;
        EXPECT_EQ(trcx::unscale_trace_data(w.word, &ampl), w.spur) << w.word;
        EXPECT_EQ(field(ampl, 5, 2), w.amplitude) << w.word;
        EXPECT_EQ(ampl, (w.word + (w.spur ? -15001.0 : 15001.0)) / 50) << w.word;
    }
}

TEST(FormatAmplitude, SameAsTheDecodedAmplitudeForEveryWord)
{
    // The counter is an int because a 16-bit one could not pass 32767 and the loop would not end.
    for (int word = -32768; word <= 32767; ++word) {
        double ampl = 0;
        trcx::unscale_trace_data(word, &ampl);
        char out[16];
        const std::string text(out, trcx::format_amplitude(out, static_cast<std::int16_t>(word)));
        ASSERT_EQ(text, field(ampl, 5, 2)) << word;
    }
}

// The shortcut for exports against the general shortest conversion of the decoded double.
TEST(ShortestAmplitude, SameAsToCharsForEveryWord)
{
    for (int word = -32768; word <= 32767; ++word) {
        double ampl = 0;
        trcx::unscale_trace_data(word, &ampl);
        char out[16], reference[32];
        const std::string text(out, trcx::shortest_amplitude(out, static_cast<std::int16_t>(word)));
        // to_chars without a precision gives the fewest digits that read back as the same double,
        // so word 11001 becomes -80 here and not -80.00. The string ends at the returned pointer,
        // as to_chars writes no NUL.
        const std::string expected(
            reference, std::to_chars(reference, reference + sizeof reference, ampl).ptr);
        ASSERT_EQ(text, expected) << word;
    }
}

// A file whose FFT range is segment 0 alone. The tags are first bin, last bin, frequency at bin 0
// and frequency at bin 400; the last two set the step whichever bins are printed.
description with_fft(std::array<double, 4> tags)
{
    description d;
    d.ff1 = 0, d.ff2 = 0;
    d.fft_tags[0] = tags;
    return d;
}

// The HF counterpart, with a fifth tag that the translation does not use. rfa_bins_used takes the
// place of the fixed 400 as divisor of the step, so 0 leads to a refusal if the segment has bins
// to print.
description with_hf(std::array<double, 5> tags, std::int16_t rfa_bins_used)
{
    description d;
    d.rf1 = 0, d.rf2 = 0;
    d.hf_tags[0] = tags;
    d.rfa_bins_used = rfa_bins_used;
    return d;
}

// Only for files that should load and be planned: a failure is recorded, but the lines are still
// returned. The minimum covers a text shorter than the six header lines.
std::vector<std::string> data_lines(const description& d)
{
    const translation t = translate(d);
    EXPECT_EQ(t.report.status, trcx::load_status::ok);
    EXPECT_FALSE(t.plan.refused);
    return {t.lines.begin() + std::min<std::size_t>(6, t.lines.size()), t.lines.end()};
}

// A stored 200 shows that month and second are read as signed bytes, 200 - 256 = -56, and print
// without a range check. With the segment ranges left at their defaults, the header is the whole
// text.
TEST(Translation, Header)
{
    description d;
    d.title = "NOISE TEST          ";
    d.starttime = {1994, 4, 15, 6, 5, 9};
    d.stoptime = {1995, 200, 1, 23, 59, 200};
    const translation t = translate(d);
    EXPECT_EQ(t.text, "GRAPH TITLE: NOISE TEST\n"
                      "CARRIER FREQUENCY:    10000000.000 Hz.\n"
                      "START DATE:  4/15/1994\n"
                      "STOP  DATE:  -56/1/1995\n"
                      "START TIME:  6:5:9\n"
                      "STOP  TIME:  23:59:-56\n");
}

// The title field holds 81 characters. Trailing spaces are cut even when they fill it to the end,
// as 79 letters and two spaces show, but a trailing tab is kept.
TEST(Translation, TitleKeepsAllButTrailingSpaces)
{
    const struct {
        std::string stored;
        std::string printed;
    } titles[] = {
        {"   ", ""},
        {"  TAB\t", "  TAB\t"},
        {"A  B  ", "A  B"},
        {std::string(81, 'X'), std::string(81, 'X')}, // no NUL: cut at the field's end
        {std::string(79, 'Y') + "  ", std::string(79, 'Y')},
    };
    for (const auto& title : titles) {
        description d;
        d.title = title.stored;
        EXPECT_EQ(translate(d).lines[0], "GRAPH TITLE: " + title.printed);
    }
}

TEST(Translation, CarrierField)
{
    // The least width is 15 columns, which also pads INF and NAN. 1e20 needs 25 characters and
    // pushes the unit to the right without losing digits.
    const struct {
        double carrier;
        const char* line;
    } carriers[] = {
        {10000000.0, "CARRIER FREQUENCY:    10000000.000 Hz."},
        {inf, "CARRIER FREQUENCY:            +INF Hz."},
        {-nan, "CARRIER FREQUENCY:            -NAN Hz."},
        {1e20, "CARRIER FREQUENCY: 100000000000000000000.000 Hz."},
        {-0.0, "CARRIER FREQUENCY:          -0.000 Hz."},
    };
    for (const auto& c : carriers) {
        description d;
        d.carrier = c.carrier;
        EXPECT_EQ(translate(d).lines[1], c.line);
    }
}

// Both ends are included, so 400 steps of 100000 / 400 = 250 make 401 lines.
TEST(Translation, FftSegmentSpansItsTagsInFourHundredSteps)
{
    const auto lines = data_lines(with_fft({0, 400, 0.0, 100000.0}));
    ASSERT_EQ(lines.size(), 401u);
    // A row the file did not fill holds words 0: spurs at -300.02.
    EXPECT_EQ(lines[0], " 0.000, -300.02, ***SPUR***");
    EXPECT_EQ(frequency_field(lines[1]), "250.000");
    EXPECT_EQ(frequency_field(lines[400]), "100000.000");
}

// A step of 25 / 400 = 0.0625 has an exact binary form, so bin 1 and bin 5 are real ties. Rounding
// halves up would print 0.063 and 0.313 instead.
TEST(Translation, FrequencyTiesGoToEven)
{
    const auto lines = data_lines(with_fft({0, 5, 0.0, 25.0}));
    const char* expected[] = {" 0.000", " 0.062", " 0.125", " 0.188", " 0.250", " 0.312"};
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(frequency_field(lines[i]), expected[i]);
}

// Worked in decimal, bin 100 lies at 268728.488 + 100 * 4237.169065 = 692445.3945, a tie at three
// decimals. Which way it goes depends on the rounding of the steps before, so this one line is
// sensitive to the precision used.
TEST(Translation, FrequencyInExtendedPrecision)
{
    const auto lines = data_lines(with_fft({100, 100, 268728.488, 1963596.114}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(frequency_field(lines[0]), "692445.395");
}

TEST(Translation, SpurAndOrdinaryLines)
{
    description d = with_fft({1, 2, 0.0, 100000.0});
    // The row starts at bin 0, so its first word is passed over and bins 1 and 2 take the second
    // and third.
    d.fft_rows[0] = {0, res_builder::amplitude_word(-80, true), -20001};
    const auto lines = data_lines(d);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "250.000, -80.00, ***SPUR***");
    EXPECT_EQ(lines[1], "500.000, -100.00");

    const translation t = translate(d);
    // The last argument is the bin number, not the offset from the segment's first bin, which is 1
    // here.
    const trcx::trace_point spur = trcx::point_at(*t.record, t.plan.segments[0], 1);
    EXPECT_EQ(spur.freq, 250.0);
    EXPECT_EQ(spur.ampl, -80.0);
    EXPECT_TRUE(spur.spur);
    EXPECT_FALSE(trcx::point_at(*t.record, t.plan.segments[0], 2).spur);
}

TEST(Translation, BinTagsAreTruncatedTowardZero)
{
    // The step is 1, so the first frequency printed equals the first bin. Truncation takes -0.5 to
    // 0, where rounding down would give -1 and a refusal.
    const struct {
        double first, last;
        int lines, first_bin;
    } cases[] = {
        {10.9, 20.9, 11, 10},
        {-0.5, 3, 4, 0},
        {5, 4, 0, 0},
        {1e299, 3, 0, 0},
        // Just below the unused mark the tag still counts: its segment is empty here.
        {std::nextafter(1e300, 0.0), 400, 0, 0},
    };
    for (const auto& c : cases) {
        const auto lines = data_lines(with_fft({c.first, c.last, 0.0, 400.0}));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.lines)) << c.first;
        if (c.lines > 0) {
            EXPECT_EQ(frequency_field(lines[0]), field(c.first_bin, 6, 3));
        }
    }
}

// The unused mark is tested on the first tag before anything else, so neither the NaNs of segment
// 1 nor the infinity of segment 2 is refused. The other two have a step of 400 / 400 = 1 and give
// one and two lines.
TEST(Translation, UnusedAndNegativeSegmentsAreSkipped)
{
    description d;
    d.ff1 = -1, d.ff2 = 3;
    d.fft_tags[0] = {0, 0, 1.0, 401.0};
    d.fft_tags[1] = {1e300, nan, nan, nan};
    d.fft_tags[2] = {inf, 0, 0, 0};
    d.fft_tags[3] = {0, 1, 3.0, 403.0};
    const auto lines = data_lines(d);
    // No trace rows were read, so every point is a zero word: a spur at -300.02.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " 1.000, -300.02, ***SPUR***");
    EXPECT_EQ(lines[1], " 3.000, -300.02, ***SPUR***");
    EXPECT_EQ(lines[2], " 4.000, -300.02, ***SPUR***");
}

TEST(Translation, HfSegmentsFollowFftSegments)
{
    description d = with_hf({0, 1000, 1000000.0, 2000000.0, 0}, 1000);
    d.ff1 = 1, d.ff2 = 1;
    d.fft_tags[1] = {400, 400, 0.0, 10.0};
    d.fft_rows[1].assign(401, -15001);
    d.hf_rows[0].assign(1001, -20001);
    const translation t = translate(d);
    ASSERT_EQ(t.lines.size(), 6u + 1u + 1001u);
    EXPECT_EQ(t.lines[6], "10.000,  0.00");
    EXPECT_EQ(t.lines[7], "1000000.000, -100.00");
    EXPECT_EQ(frequency_field(t.lines[8]), "1001000.000");
    EXPECT_EQ(t.lines.back(), "2000000.000, -100.00");
}

// With -1000 as divisor the step is -1000 and the frequencies go down. The HF field is 11 columns
// wide, so 999000.000 gets one space in front.
TEST(Translation, HfStepDividesBySignedRfaBinsUsed)
{
    const auto lines = data_lines(with_hf({0, 2, 1000000.0, 2000000.0, 0}, -1000));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(frequency_field(lines[0]), "1000000.000");
    EXPECT_EQ(frequency_field(lines[1]), " 999000.000");
    EXPECT_EQ(frequency_field(lines[2]), " 998000.000");
}

// One file and the refusal its plan must report; what labels the case in a failure message.
struct refusal_case {
    const char* what;
    description file;
    segment_kind kind;
    int index;
    refusal_reason reason;
};

TEST(PlanTranslation, RefusesSegmentsThatCannotBePrintedFaithfully)
{
    // Segment 0 can be printed and segment 2 reaches one bin past its row, so the plan has to pass
    // over the earlier segments and name index 2.
    description third_bad;
    third_bad.ff1 = 0, third_bad.ff2 = 3;
    third_bad.fft_tags[0] = {0, 1, 0, 400};
    third_bad.fft_tags[2] = {0, 401, 0, 400};
    // Bin 65536 would turn into 0 if cut to 16 bits and pass as valid, so the range must be judged
    // on the full value. A divisor of 0 fails both ways: 1000000 / 0 is infinite and 0 / 0 is NaN.
    // In the overflow case the step 1e306 is finite, but bin 1000 would lie at 1e309, beyond the
    // largest double of about 1.8e308, so the frequencies need a check of their own.
    const refusal_case cases[] = {
        {"NaN first bin", with_fft({nan, 5, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bin_tags_not_numbers},
        {"NaN last bin", with_hf({0, nan, 0, 1, 0}, 1000), segment_kind::hf, 0,
         refusal_reason::bin_tags_not_numbers},
        {"FFT bin 401", with_fft({0, 401, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"FFT bin -1", with_fft({-1, 5, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"bin past 16 bits", with_fft({65536, 65537, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"-INF first bin", with_fft({-inf, 5, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"+INF last bin", with_fft({0, inf, 0, 1}), segment_kind::fft, 0,
         refusal_reason::bins_outside_row},
        {"HF bin 1001", with_hf({0, 1001, 0, 1, 0}, 1000), segment_kind::hf, 0,
         refusal_reason::bins_outside_row},
        {"Rfa_bins_used 0", with_hf({0, 10, 1e6, 2e6, 0}, 0), segment_kind::hf, 0,
         refusal_reason::step_not_finite},
        {"equal frequencies over 0 bins", with_hf({0, 10, 1e6, 1e6, 0}, 0), segment_kind::hf, 0,
         refusal_reason::step_not_finite},
        {"NaN start", with_fft({0, 1, nan, 1}), segment_kind::fft, 0,
         refusal_reason::step_not_finite},
        {"infinite last", with_fft({0, 1, 0, inf}), segment_kind::fft, 0,
         refusal_reason::step_not_finite},
        {"frequency overflow", with_hf({0, 1000, 0, 1e306, 0}, 1), segment_kind::hf, 0,
         refusal_reason::frequency_not_finite},
        {"first refused in order", third_bad, segment_kind::fft, 2,
         refusal_reason::bins_outside_row},
    };
    for (const refusal_case& c : cases) {
        const translation t = translate(c.file);
        ASSERT_EQ(t.report.status, trcx::load_status::ok) << c.what;
        ASSERT_TRUE(t.plan.refused) << c.what;
        EXPECT_EQ(t.plan.refusal.kind, c.kind) << c.what;
        EXPECT_EQ(t.plan.refusal.index, c.index) << c.what;
        EXPECT_EQ(t.plan.refusal.reason, c.reason) << c.what;
    }
}

TEST(PlanTranslation, SegmentsThatPrintNothingAreNotRefused)
{
    // Being empty or unused counts before the checks on row and step: bins 500 to 401 lie past the
    // row and a divisor of 0 gives no step, yet with nothing to print neither matters.
    const description files[] = {
        with_hf({10, 5, 1e6, 2e6, 0}, 0),        // first bin above last, no step
        with_fft({1e300, nan, nan, nan}),        // unused
        with_fft({500, 401, 0, 1}),              // empty, though past the row
        with_hf({0, 1000, 1e6, 2e6, nan}, 1000), // the fifth tag is not used
    };
    for (const description& d : files)
        EXPECT_FALSE(translate(d).plan.refused);
}

// The range named in the text depends on the kind of segment: an HF row ends at bin 1000.
TEST(PlanTranslation, DescribesTheRefusal)
{
    EXPECT_EQ(trcx::describe({segment_kind::hf, 3, refusal_reason::bins_outside_row}),
              "HF segment 3: it selects bins outside 0..1000");
    EXPECT_EQ(trcx::describe({segment_kind::fft, 14, refusal_reason::step_not_finite}),
              "FFT segment 14: its frequency step is not a finite number");
}

TEST(PlanTranslation, IndicesBeyondTheTablesAreRefusedNotRead)
{
    const auto record = std::make_unique<trcx::MEASUREMENT>();
    // FFT indices run from 0 to 14, so 15 is the first one past the table and must be refused
    // before its tags are read. The range -1 to -1 selects no HF segment.
    const trcx::translation_plan plan = trcx::plan_translation(*record, {0, 15, -1, -1});
    ASSERT_TRUE(plan.refused);
    EXPECT_EQ(plan.refusal.index, 15);
    EXPECT_EQ(plan.refusal.reason, refusal_reason::no_such_segment);
}

// A sink that fills up fails the translation where it fills: in the header, in the first
// output piece, at its end, in the middle of the second, at the last byte. Nothing is written
// after the failure, so the sink holds exactly the text up to its capacity.
TEST(WriteTranslation, FailsWhereverTheSinkFills)
{
    const translation full = translate(example_measurement(true));
    constexpr std::size_t piece = 262144;
    // Makes sure that the capacity piece + 30000 is still short of the whole text; otherwise that
    // round could not fail.
    ASSERT_GT(full.text.size(), piece + 40000);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{100}, piece - 1,
                                       piece, piece + 1, piece + 30000, full.text.size() - 1}) {
        trcx::memory_sink sink(capacity);
        EXPECT_FALSE(trcx::write_translation(*full.record, full.plan, sink)) << capacity;
        EXPECT_EQ(sink.text(), full.text.substr(0, capacity)) << capacity;
    }
    // Filling the sink to its last byte is still a success, which sets the limit against the round
    // with one byte less.
    trcx::memory_sink exact(full.text.size());
    EXPECT_TRUE(trcx::write_translation(*full.record, full.plan, exact));
    EXPECT_EQ(exact.text(), full.text);
}

// The last piece may sit in the stream's buffer until the close: a failure there counts.
TEST(CloseStream, ReportsAFailedLastFlush)
{
    // Writes to this device fail for lack of space, but 14 bytes fit in the stream's buffer, so
    // the write reports success and the error first shows when the buffer is flushed.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "this system has no /dev/full";
    trcx::stream_sink sink(full);
    EXPECT_TRUE(sink.write("GRAPH TITLE: \n", 14));
    EXPECT_FALSE(trcx::close_stream(full));
}

TEST(TranslationLines, CountsTheHeaderTheTitlesLineFeedsAndThePoints)
{
    description d = with_fft({3, 7, 0.0, 400.0});
    // Cutting the trailing spaces leaves the second line feed at the end, so an empty line follows
    // LINES. That makes two extra header lines, and bins 3 to 7 make five points.
    d.title = "TWO\nLINES\n   ";
    const translation t = translate(d);
    ASSERT_FALSE(t.plan.refused);
    EXPECT_EQ(trcx::translation_lines(*t.record, t.plan), 6 + 2 + 5);
    EXPECT_EQ(static_cast<long>(t.lines.size()), 6 + 2 + 5);
}

// The data lines recomputed with x87 long double arithmetic and the C library's printf, which
// agree with the translation for frequencies below 10^15 and bin tags inside their rows.
std::vector<std::string> x87_printf_lines(const trcx::MEASUREMENT& r,
                                          const trcx::segment_ranges& ranges)
{
    std::vector<std::string> lines;
    auto add_segments = [&](int first, int last, bool hf) {
        for (int seg = std::max(first, 0); seg <= last; ++seg) {
            const double* tags = hf ? r.Hf_tags[seg] : r.Fft_tags[seg];
            if (tags[0] >= 1e300) continue;
            // The difference and later the product and sum are held in long double, but the step
            // and the final frequency are rounded to double. These roundings in this order decide
            // near ties, so the expression must not be merged into one.
            const long double difference = static_cast<long double>(tags[3]) - tags[2];
            const double resol = static_cast<double>(difference / (hf ? r.Rfa_bins_used : 400));
            for (int bin = static_cast<int>(tags[0]); bin <= static_cast<int>(tags[1]); ++bin) {
                const double freq =
                    static_cast<double>(tags[2] + static_cast<long double>(bin) * resol);
                const int word = hf ? r.Hf_plot[seg][bin] : r.Fft_plot[seg][bin];
                const double ampl = (word >= 0 ? word - 15001.0 : word + 15001.0) / 50;
                char line[128];
                // The widths are minimums: 6 columns for an FFT frequency, 11 for HF and 5 for the
                // amplitude, so -100.00 simply takes more room.
                std::snprintf(line, sizeof line, hf ? "%11.3f, %5.2f%s" : "%6.3f, %5.2f%s", freq,
                              ampl, word >= 0 ? ", ***SPUR***" : "");
                lines.push_back(line);
            }
        }
    };
    add_segments(ranges.ff1, ranges.ff2, false);
    add_segments(ranges.rf1, ranges.rf2, true);
    return lines;
}

// Needs a header of exactly six lines. The sizes are compared first, which keeps the loop inside
// both vectors; on a failed ASSERT only this helper returns.
void expect_x87_printf_lines(const translation& t)
{
    ASSERT_EQ(t.report.status, trcx::load_status::ok);
    ASSERT_FALSE(t.plan.refused);
    const std::vector<std::string> expected = x87_printf_lines(*t.record, t.report.ranges);
    ASSERT_EQ(t.lines.size(), 6 + expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(t.lines[6 + i], expected[i]) << "line " << 6 + i;
}

TEST(Translation, ExampleAgreesWithX87AndPrintf)
{
    SKIP_UNLESS_X87();
    std::ifstream in(EXAMPLE_RES, std::ios::binary);
    // istreambuf_iterator hands over the raw bytes, where istream_iterator would skip white space.
    const translation t =
        translate(std::vector<unsigned char>{std::istreambuf_iterator<char>(in), {}});
    expect_x87_printf_lines(t);
    EXPECT_GT(t.lines.size(), 3000u);
}

// Random files: three-decimal frequencies of either sign, bins anywhere in their rows, a signed
// HF divisor, any words.
TEST(Translation, FullSizeFileAgreesWithX87AndPrintf)
{
    SKIP_UNLESS_X87();
    const translation t = translate(example_measurement(true));
    expect_x87_printf_lines(t);
    // 15 * 401 + 10 * 1001 = 16025 points, after six header lines.
    EXPECT_EQ(t.lines.size(), 6u + 16025u);
}

TEST(Translation, RandomFilesAgreeWithX87AndPrintf)
{
    SKIP_UNLESS_X87();
    std::mt19937_64 rng(42);
    // Both signs occur, and since the fourth tag is the third plus another such value, steps can
    // be negative too.
    auto frequency = [&] {
        const double f = static_cast<double>(rng() % 50000000000ULL) / 1000.0;
        return (rng() % 8 == 0) ? -f : f;
    };
    for (int file = 0; file < 200; ++file) {
        description d;
        // Starts below 0 are included on purpose of the range rule: they count as 0. The ends stay
        // at or below 14 and 9, the last segments of the two tables.
        d.ff1 = static_cast<std::int16_t>(static_cast<int>(rng() % 4) - 1);
        d.ff2 = static_cast<std::int16_t>(3 + rng() % 12);
        d.rf1 = static_cast<std::int16_t>(static_cast<int>(rng() % 4) - 1);
        d.rf2 = static_cast<std::int16_t>(3 + rng() % 7);
        d.rfa_bins_used = static_cast<std::int16_t>(static_cast<int>(rng() % 2001) - 1000);
        // Replaces the one divisor that would have the plan refused.
        if (d.rfa_bins_used == 0) d.rfa_bins_used = 1000;
        auto fill = [&](auto& tags, int bins, auto& rows, int seg) {
            const double first = static_cast<double>(rng() % bins);
            tags[0] = rng() % 10 == 0 ? res_builder::unused : first + 0.5;
            tags[1] = first + static_cast<double>(rng() % 50);
            // Keeps the last bin inside the row. It cannot fall below the first bin, which is at
            // most bins - 1 itself, so a segment in use prints at least one line.
            if (tags[1] > bins - 1) tags[1] = bins - 1;
            tags[2] = frequency();
            tags[3] = tags[2] + frequency();
            auto& row = rows[seg];
            row.resize(static_cast<std::size_t>(bins));
            for (auto& w : row)
                w = static_cast<std::int16_t>(rng());
        };
        for (int seg = 0; seg < 15; ++seg)
            fill(d.fft_tags[static_cast<std::size_t>(seg)], 401, d.fft_rows, seg);
        for (int seg = 0; seg < 10; ++seg)
            fill(d.hf_tags[static_cast<std::size_t>(seg)], 1001, d.hf_rows, seg);
        SCOPED_TRACE(file);
        expect_x87_printf_lines(translate(d));
    }
}

} // namespace

/*
 * Checks the text a translation makes from a measurement, literally for small cases and against
 * recomputed lines for large ones. A test fills in a description, translate returns the load
 * report, the plan, the record and the text split into lines, and data_lines drops the header. The
 * sink tests call write_translation again with that record and plan and look at what reaches the
 * sink. Data lines are recomputed in two ways: x87_printf_lines uses long double and printf,
 * expect_general_path_lines the library's own formatters. Both comparisons take the header to be
 * six lines, so they need titles without line feeds.
 */
#include "example_measurement.hpp"
#include "translate_in_memory.hpp"
#include "trcx/amplitude.hpp"
#include "trcx/extended_precision.hpp"
#include "trcx/fixed_format.hpp"
#include "x87.hpp"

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
using trcx::segment_kind;

const double inf = std::numeric_limits<double>::infinity();
const double nan = std::numeric_limits<double>::quiet_NaN();

// The value format_fixed returns bounds the string, so the buffer needs no closing NUL.
std::string field(double value, int width, int precision)
{
    char out[trcx::fixed_field_capacity];
    return std::string(out, trcx::format_fixed(out, value, width, precision));
}

// Returns the lines after the six of the header; a title with line feeds would leave part of a
// longer header in the result. The checks are EXPECT because ASSERT only works in a function
// returning void, so the return is reached even after a failure.
std::vector<std::string> data_lines(const description& d)
{
    const translation t = translate(d);
    EXPECT_EQ(t.report.status, trcx::load_status::ok);
    EXPECT_FALSE(t.plan.refused);
    // A failed translation may have fewer than six lines; the minimum keeps the start from passing
    // the end.
    return {t.lines.begin() + std::min<std::size_t>(6, t.lines.size()), t.lines.end()};
}

// The fields are stored year first but dates print as month/day/year. Month and second print as
// signed bytes, so a stored 200 comes out as 200 - 256 = -56.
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

// Spaces alone are cut, and only at the end: a final tab stays, as do leading and inner spaces.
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

// The step is the difference of the frequency tags over 400, here 100000 / 400 = 250. Bins 0 to
// 400 make 401 points, and the last lands on the fourth tag.
TEST(Translation, FftSegmentSpansItsTagsInFourHundredSteps)
{
    const auto lines = data_lines(with_fft({0, 400, 0.0, 100000.0}));
    ASSERT_EQ(lines.size(), 401u);
    // A row the file did not fill holds words 0: spurs at -300.02.
    EXPECT_EQ(lines[0], " 0.000, -300.02, ***SPUR***");
    EXPECT_EQ(frequency_field(lines[1]), "250.000");
    EXPECT_EQ(frequency_field(lines[400]), "100000.000");
}

// The step 25 / 400 = 0.0625 is exact in a double, so bins 1, 3 and 5 are true ties: 0.0625 goes
// down to 0.062, 0.1875 up to 0.188 and 0.3125 down to 0.312.
TEST(Translation, FrequencyTiesGoToEven)
{
    const auto lines = data_lines(with_fft({0, 5, 0.0, 25.0}));
    const char* expected[] = {" 0.000", " 0.062", " 0.125", " 0.188", " 0.250", " 0.312"};
    ASSERT_EQ(lines.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(frequency_field(lines[i]), expected[i]);
}

// In decimal the step is 1694867.626 / 400 = 4237.169065, which puts bin 100 at 692445.3945,
// halfway between two printed values. The rounding of the intermediate results decides the last
// digit, so the precision they are held in matters.
TEST(Translation, FrequencyInExtendedPrecision)
{
    const auto lines = data_lines(with_fft({100, 100, 268728.488, 1963596.114}));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(frequency_field(lines[0]), "692445.395");
}

TEST(Translation, SpurAndOrdinaryLines)
{
    description d = with_fft({1, 2, 0.0, 100000.0});
    // Rows are indexed by bin number, not by position in the segment, so word 0 is not printed
    // when the first tag is 1. Word -20001 decodes to (-20001 + 15001) / 50 = -100.
    d.fft_rows[0] = {0, res_builder::amplitude_word(-80, true), -20001};
    const auto lines = data_lines(d);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "250.000, -80.00, ***SPUR***");
    EXPECT_EQ(lines[1], "500.000, -100.00");

    const translation t = translate(d);
    const trcx::trace_point spur = trcx::point_at(*t.record, t.plan.segments[0], 1);
    EXPECT_EQ(spur.freq, 250.0);
    EXPECT_EQ(spur.ampl, -80.0);
    EXPECT_TRUE(spur.spur);
    EXPECT_FALSE(trcx::point_at(*t.record, t.plan.segments[0], 2).spur);
}

TEST(Translation, BinTagsAreTruncatedTowardZero)
{
    // Frequencies 0 to 400 give a step of 1, so the first line's frequency is the first bin
    // itself. Tags 10.9 and 20.9 become 10 and 20, hence 11 lines, and -0.5 becomes 0, which is
    // inside the row. A first bin above the last gives no lines, but no refusal either.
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

// A range starting at -1 begins in effect at segment 0. A first tag of 1e300 or more, infinity
// included, marks a segment unused before its other tags are judged, so the NaNs in segment 1
// cause no refusal.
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

// FFT comes first even though its segment index is the higher one. Its bin 400 lies at 400 * (10 /
// 400) = 10, and word -15001 decodes to 0. The HF step is 1000000 / 1000 = 1000.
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

// The divisor keeps its sign: 1000000 / -1000 = -1000, so the frequencies fall from the third tag,
// away from the fourth.
TEST(Translation, HfStepDividesBySignedRfaBinsUsed)
{
    const auto lines = data_lines(with_hf({0, 2, 1000000.0, 2000000.0, 0}, -1000));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(frequency_field(lines[0]), "1000000.000");
    EXPECT_EQ(frequency_field(lines[1]), " 999000.000");
    EXPECT_EQ(frequency_field(lines[2]), " 998000.000");
}

// A sink that fills up fails the translation where it fills: in the header, in the first
// output piece, at its end, in the middle of the second, at the last byte. Nothing is written
// after the failure, so the sink holds exactly the text up to its capacity.
TEST(WriteTranslation, FailsWhereverTheSinkFills)
{
    const translation full = translate(example_measurement(true));
    constexpr std::size_t piece = 262144;
    ASSERT_GT(full.text.size(), piece + 40000);
    for (const std::size_t capacity : {std::size_t{0}, std::size_t{1}, std::size_t{100}, piece - 1,
                                       piece, piece + 1, piece + 30000, full.text.size() - 1}) {
        trcx::memory_sink sink(capacity);
        EXPECT_FALSE(trcx::write_translation(*full.record, full.plan, sink)) << capacity;
        EXPECT_EQ(sink.text(), full.text.substr(0, capacity)) << capacity;
    }
    // A sink of exactly the text's size must succeed; being full is a failure only when another
    // byte comes.
    trcx::memory_sink exact(full.text.size());
    EXPECT_TRUE(trcx::write_translation(*full.record, full.plan, exact));
    EXPECT_EQ(exact.text(), full.text);
}

// Records each piece the translation hands on.
class piece_sink final : public trcx::byte_sink {
  public:
    // The copy keeps a piece intact whatever the writer does with its buffer afterwards, and
    // returning true lets the translation go on.
    bool write(const char* data, std::size_t count) override
    {
        pieces.emplace_back(data, count);
        return true;
    }
    std::vector<std::string> pieces;
};

// Every piece but the last ends at the first line end at or past the piece size, wherever that
// falls among the lines of a segment: the full-size file with its first segment cut short by
// one line after another moves it across all of a second segment's lines.
TEST(WriteTranslation, PiecesEndAtTheFirstLineEndPastTheirSize)
{
    constexpr std::size_t piece = 262144;
    for (int cut = 0; cut <= 400; cut += 3) {
        SCOPED_TRACE(cut);
        description d = example_measurement(true);
        // Only the last bin moves, from 400 down to 1. The step does not depend on it, so the
        // remaining lines keep their text and merely shift against the piece boundary.
        d.fft_tags[0][1] = 400 - cut;
        const translation t = translate(d);
        piece_sink sink;
        ASSERT_TRUE(trcx::write_translation(*t.record, t.plan, sink));
        std::string joined;
        for (std::size_t i = 0; i < sink.pieces.size(); ++i) {
            const std::string& p = sink.pieces[i];
            joined += p;
            // The last piece holds whatever is left, so the size checks below do not apply to it.
            if (i + 1 == sink.pieces.size()) break;
            ASSERT_GE(p.size(), piece) << i;
            ASSERT_EQ(p.back(), '\n') << i;
            // The search starts before the closing line feed and so finds the end of the line
            // before. If that end had already reached the piece size, the piece was handed on a
            // line too late.
            ASSERT_LT(p.rfind('\n', p.size() - 2) + 1, piece) << i;
        }
        ASSERT_EQ(joined, t.text);
    }
}

// The trailing spaces go but the line feeds before them stay, so the title adds two lines to the
// header's six, the second of them empty. Bins 3 to 7 add five.
TEST(TranslationLines, CountsTheHeaderTheTitlesLineFeedsAndThePoints)
{
    description d = with_fft({3, 7, 0.0, 400.0});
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
        // A negative start is raised to 0; the upper index is used as it stands and must lie
        // inside the tables.
        for (int seg = std::max(first, 0); seg <= last; ++seg) {
            const double* tags = hf ? r.Hf_tags[seg] : r.Fft_tags[seg];
            if (tags[0] >= 1e300) continue;
            // The order of roundings is part of the result: difference in long double, step
            // rounded to double, product and sum in long double, frequency rounded to double
            // before printing. Moving one of them can change the last digit of a near tie.
            const long double difference = static_cast<long double>(tags[3]) - tags[2];
            const double resol = static_cast<double>(difference / (hf ? r.Rfa_bins_used : 400));
            for (int bin = static_cast<int>(tags[0]); bin <= static_cast<int>(tags[1]); ++bin) {
                const double freq =
                    static_cast<double>(tags[2] + static_cast<long double>(bin) * resol);
                const int word = hf ? r.Hf_plot[seg][bin] : r.Fft_plot[seg][bin];
                const double ampl = (word >= 0 ? word - 15001.0 : word + 15001.0) / 50;
                char line[128];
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

// The size check comes before the loop so that no index passes the end. A failed ASSERT leaves
// only this function; the calling test goes on.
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
    const translation t =
        translate(std::vector<unsigned char>{std::istreambuf_iterator<char>(in), {}});
    expect_x87_printf_lines(t);
    // Keeps agreement over a handful of lines from counting as success.
    EXPECT_GT(t.lines.size(), 3000u);
}

TEST(Translation, FullSizeFileAgreesWithX87AndPrintf)
{
    SKIP_UNLESS_X87();
    const translation t = translate(example_measurement(true));
    expect_x87_printf_lines(t);
    // 15 FFT segments of 401 points and 10 HF segments of 1001 make 6015 + 10010 = 16025.
    EXPECT_EQ(t.lines.size(), 6u + 16025u);
}

// Random files: three-decimal frequencies of either sign, bins anywhere in their rows, a signed
// HF divisor, any words.
description random_file(std::mt19937_64& rng)
{
    // Gives up to 49999999.999. Even at bin 1000 with an HF divisor of 1, a frequency stays near 5
    // * 10^10, far below the 10^15 where the comparison with printf stops holding.
    auto frequency = [&] {
        const double f = static_cast<double>(rng() % 50000000000ULL) / 1000.0;
        return (rng() % 8 == 0) ? -f : f;
    };
    description d;
    // Starts run from -1 to 2 and ends from 3 to 14 (FFT) or 3 to 9 (HF), so a range is never
    // empty and never leaves the tables.
    d.ff1 = static_cast<std::int16_t>(static_cast<int>(rng() % 4) - 1);
    d.ff2 = static_cast<std::int16_t>(3 + rng() % 12);
    d.rf1 = static_cast<std::int16_t>(static_cast<int>(rng() % 4) - 1);
    d.rf2 = static_cast<std::int16_t>(3 + rng() % 7);
    d.rfa_bins_used = static_cast<std::int16_t>(static_cast<int>(rng() % 2001) - 1000);
    // A divisor of 0 gives no finite step, and the whole file would be refused.
    if (d.rfa_bins_used == 0) d.rfa_bins_used = 1000;
    auto fill = [&](auto& tags, int bins, auto& rows, int seg) {
        const double first = static_cast<double>(rng() % bins);
        // The added half is cut off again by truncation, so the first bin printed is first itself.
        tags[0] = rng() % 10 == 0 ? res_builder::unused : first + 0.5;
        tags[1] = first + static_cast<double>(rng() % 50);
        // Without this cap a segment starting near the end of its row would select bins outside it
        // and be refused.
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
    return d;
}

TEST(Translation, RandomFilesAgreeWithX87AndPrintf)
{
    SKIP_UNLESS_X87();
    // One generator runs through all the files, so they differ from each other, while the fixed
    // seed gives the same 200 on each run.
    std::mt19937_64 rng(42);
    for (int file = 0; file < 200; ++file) {
        SCOPED_TRACE(file);
        expect_x87_printf_lines(translate(random_file(rng)));
    }
}

// The data lines written one by one along the general path: each bin's frequency from
// frequency_series through format_fixed, its amplitude through format_amplitude.
void expect_general_path_lines(const translation& t)
{
    ASSERT_EQ(t.report.status, trcx::load_status::ok);
    ASSERT_FALSE(t.plan.refused);
    std::size_t line = 6;
    for (int i = 0; i < t.plan.count; ++i) {
        const trcx::printed_segment& s = t.plan.segments[i];
        const trcx::frequency_series frequencies(s.startf, s.resol);
        const std::int16_t* words = trcx::trace_row(*t.record, s.kind, s.index);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin, ++line) {
            char amplitude[16];
            std::string expected =
                field(frequencies.at(bin), s.kind == segment_kind::fft ? 6 : 11, 3) + ", " +
                std::string(amplitude, trcx::format_amplitude(amplitude, words[bin]));
            if (trcx::is_spur(words[bin])) expected += ", ***SPUR***";
            // Stops before reading past the end when lines are missing; the comparison after the
            // loops catches lines too many.
            ASSERT_LT(line, t.lines.size());
            ASSERT_EQ(t.lines[line], expected) << "line " << line;
        }
    }
    EXPECT_EQ(line, t.lines.size());
}

// The full-size file, the example and random files, on every machine: their text passes more
// than one output piece, so lines are checked on both sides of a flush.
TEST(Translation, AgreesWithTheGeneralPathLineByLine)
{
    expect_general_path_lines(translate(example_measurement(true)));
    std::ifstream in(EXAMPLE_RES, std::ios::binary);
    expect_general_path_lines(
        translate(std::vector<unsigned char>{std::istreambuf_iterator<char>(in), {}}));
    std::mt19937_64 rng(1996);
    for (int file = 0; file < 100; ++file) {
        SCOPED_TRACE(file);
        expect_general_path_lines(translate(random_file(rng)));
    }
}

} // namespace

// Runs the built resdump on generated files and checks what it writes: text, CSV read back to
// the same doubles, JSON parsed back field by field, messages and exit statuses.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"
#include "translate_in_memory.hpp"
#include "trcx/fixed_format.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

using nlohmann::json;
using res_builder::description;

// Adds nothing to the runner it derives from; a fixture type of its own gives the tests below
// their own suite name, while run, put, contents and the like come from the base.
class ResdumpCli : public ResdumpRunner {};

// The noise file with every other field set to something a mix-up would show.
description valid_file()
{
    // Most tests start from this description and change a field or two, so a new value here shows
    // up in valid_info, in the check messages and in the JSON field test as well.
    description d = noise_file();
    d.rfa_bins_used = 1000;
    for (std::size_t i = 0; i < d.mstate.size(); ++i)
        d.mstate[i] = 0.1 * static_cast<double>(i);
    // JSON has no number for NaN or the infinities, so these two entries exercise the strings
    // "NaN" and "-Infinity" that the json subcommand writes in their place.
    d.mstate[3] = std::numeric_limits<double>::quiet_NaN();
    d.mstate[4] = -std::numeric_limits<double>::infinity();
    // The third device has an empty name and a NUL control character, which must come back as a
    // string of one character and not as an empty one.
    d.devices = {{{"OCXO 10M", 'U'}, {"HP8662A", 'R'}, {"", '\0'}, {"HP11729C", 'C'}}};
    d.caltones = {1000, -60, 10000, -61, 0, 0, 0, 0, 0, 0, 0, 0};
    // Just the first five of the twelve doubles go into the file, ending inside the table. The
    // file still reads, with the note "5 of its 12 doubles", and the JSON holds those five values.
    d.caltones_written = 5;
    return d;
}

description truncated_file()
{
    description d = valid_file();
    // The fft_tags table takes 15 segments * 4 doubles * 8 bytes = 480 bytes. Ending the file 50
    // bytes into it leaves six whole doubles and two bytes, hence "480 bytes needed, 50 there".
    d.cut_at = res_builder::tags_offset(d) + 50;
    return d;
}

description refused_file()
{
    description d = valid_file();
    // Segment 1 lies inside the file's FFT range 0..1, so its NaN first bin makes the translation
    // refuse the file. The bytes are complete, though: the file still loads, and info and json can
    // describe it.
    d.fft_tags[1] = {std::numeric_limits<double>::quiet_NaN(), 3, 0.0, 25.0};
    return d;
}

// What info prints for valid_file. The 11 lines of the translation are six header lines, three
// points of FFT 0 and two of HF 2. The gap note follows from FFT 0 ending at 0.125 Hz and HF 2,
// the next segment with points, starting at 100 kHz.
const char* const valid_info =
    "GOOD.RES\n"
    "  title:    NOISE TEST\n"
    "  carrier:  5 MHz\n"
    "  start:    1994-04-15 06:05:09\n"
    "  stop:     1994-04-15 06:17:42\n"
    "  ranges:   FFT 0..1, HF 2..2, Rfa_bins_used 1000\n"
    "  segment  bins     from         to        step  points  spurs  min dBc  max dBc\n"
    "  FFT 0    0..2    0 Hz   0.125 Hz   0.0625 Hz        3      1  -112.00  -100.50\n"
    "  FFT 1    unused\n"
    "  HF 2     0..1  100 kHz  100.9 kHz     900 Hz        2      1  -140.00  -131.00\n"
    "  note:     Caltones table only in part: 5 of its 12 doubles\n"
    "  note:     gap in the noise curve from 0.125 Hz to 100 kHz: no segment measured it\n"
    "  trcxlate: accepts the file (11 lines)\n";

TEST_F(ResdumpCli, InfoSummarisesEachFileAndGoesOnAfterAFailure)
{
    put("GOOD.RES", res_builder::encode(valid_file()));
    put("CUT.RES", res_builder::encode(truncated_file()));
    put("NAN.RES", res_builder::encode(refused_file()));
    const run_result r = run("info GOOD.RES CUT.RES NAN.RES");
    // CUT.RES alone causes the failure status: info counts a file that the translation refuses as
    // summarised, as the extreme file below shows by ending with 0.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              text_mode("CUT.RES: Fft_tags cut short at byte 3717: 480 bytes needed, 50 there\n"));
    // Output follows the order of the inputs, so the text for GOOD.RES can be compared as a
    // prefix, whatever the files after it add.
    EXPECT_EQ(r.out.substr(0, text_mode(valid_info).size()), text_mode(valid_info));
    EXPECT_NE(r.out.find(text_mode("  FFT 1    refused: its bin tags are not numbers\n"
                                   "  HF 2     0..1")),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find(text_mode("  trcxlate: refuses the file: FFT segment 1: its bin tags are "
                                   "not numbers\n")),
              std::string::npos);

    EXPECT_EQ(run("info GOOD.RES").status, 0);
}

// A range with a negative bound stores no trace rows, yet the translation prints the segments
// from 0 up to the other bound, their words zero: info shows the bounds and says so.
TEST_F(ResdumpCli, InfoOfARangeWithANegativeBound)
{
    description d = valid_file();
    // One bound below zero is enough for a range to count as storing no rows. FFT -1..0 still
    // gives segment 0, while HF 2..-3 gives no segment, so the translation has 6 + 3 = 9 lines and
    // no gap between segments to report.
    d.ff1 = -1, d.ff2 = 0, d.rf1 = 2, d.rf2 = -3;
    put("NEG.RES", res_builder::encode(d));
    const run_result r = run("info NEG.RES");
    EXPECT_EQ(r.status, 0) << r.err;
    // A stored word of zero translates to -300.02 and is flagged as a spur, which is why the three
    // points of FFT 0 count three spurs and share one minimum and maximum.
    EXPECT_EQ(r.out, text_mode("NEG.RES\n"
                               "  title:    NOISE TEST\n"
                               "  carrier:  5 MHz\n"
                               "  start:    1994-04-15 06:05:09\n"
                               "  stop:     1994-04-15 06:17:42\n"
                               "  ranges:   FFT -1..0 (no rows stored), HF 2..-3 (no rows stored), "
                               "Rfa_bins_used 1000\n"
                               "  segment  bins   from         to        step  points  spurs  min "
                               "dBc  max dBc\n"
                               "  FFT 0    0..2  0 Hz   0.125 Hz   0.0625 Hz        3      3  "
                               "-300.02  -300.02\n"
                               "  note:     Caltones table only in part: 5 of its 12 doubles\n"
                               "  trcxlate: accepts the file (9 lines)\n"));
}

// Every cell of the segment table at its widest: magnitudes from the largest double to the
// smallest, negative frequencies, the widest bin ranges and amplitudes, notes beside them.
description extreme_file()
{
    description d = valid_file();
    d.carrier = -std::numeric_limits<double>::max();
    // The ranges now span both whole tables, 15 FFT and 10 HF segments, so rows must be supplied
    // for the lot: 401 words for an FFT segment, 1001 for an HF one.
    d.ff1 = 0, d.ff2 = 14, d.rf1 = 0, d.rf2 = 9;
    for (int s = 0; s < 15; ++s)
        d.fft_rows[s] = std::vector<std::int16_t>(401, -32768);
    for (int s = 0; s < 10; ++s)
        d.hf_rows[s] = std::vector<std::int16_t>(1001, 32767);
    d.fft_tags[0] = {0, 400, -1.7e308, 1.7e308};
    d.fft_tags[1] = {0, 400, -1.2345678901234567e-300, 1.2345678901234567e-300};
    d.fft_tags[2] = {400, 400, -987654321.123456789, -987654321.0};
    // A first bin after the last one leaves the segment without points. It gets no row of figures
    // in the table, but it is no reason to refuse the file.
    d.fft_tags[3] = {5, 2, 0.0, 25.0};
    // NaN as first bin makes this segment a refused one, so the table mixes refusal text with the
    // widest rows and the columns have to hold for both.
    d.fft_tags[4] = {std::numeric_limits<double>::quiet_NaN(), 3, 0.0, 25.0};
    d.fft_tags[14] = {0, 400, 123456789012345.0, 123456789012345.4};
    d.hf_tags[0] = {1000, 1000, -8.888888888888e17, 9.999999999999e17, 0};
    d.hf_tags[1] = {0, 1000, 1e-320, 2e-320, 0};
    d.hf_tags[2] = {0, 1000, -0.0, 999.9999999, 0};
    return d;
}

TEST_F(ResdumpCli, InfoKeepsColumnsApartForExtremeValues)
{
    put("EXTREME.RES", res_builder::encode(extreme_file()));
    const run_result r = run("info EXTREME.RES");
    EXPECT_EQ(r.status, 0) << r.err;
    // The expected text lives in a data file, so a deliberate change to the layout of info has to
    // be made there too.
    EXPECT_EQ(r.out, text_mode(read_all(TEST_DATA "/EXTREME_INFO.txt")));
    // Each printed segment's row splits, at runs of two spaces or more, into its nine cells.
    std::istringstream lines(from_text_mode(r.out));
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        // rfind with position 0 matches at the start of the line only, so this keeps the segment
        // rows and drops the "ranges:" line, which also mentions FFT and HF.
        if (line.rfind("  FFT ", 0) != 0 && line.rfind("  HF ", 0) != 0) continue;
        // Rows of unused or refused segments show no bin range, so the absence of ".." tells them
        // from rows with figures.
        if (line.find("..") == std::string::npos) continue;
        std::vector<std::string> cells;
        for (std::size_t at = line.find_first_not_of(' '); at != std::string::npos;) {
            // A single space belongs to a cell, as in "HF 2" or "900 Hz"; two or more separate
            // cells. For the last cell gap is npos, and npos - at is still large enough for substr
            // to run to the end of the line.
            const std::size_t gap = line.find("  ", at);
            cells.push_back(line.substr(at, gap - at));
            at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
        }
        // Two columns that touched or had one space between them would merge here and give eight
        // cells instead of nine.
        EXPECT_EQ(cells.size(), 9u) << line;
        ++rows;
    }
    // The rows with figures are FFT 0, 1, 2 and 14 and HF 0, 1 and 2. The count also guards the
    // loop: if the filters matched nothing, the cell check would pass without having run.
    EXPECT_EQ(rows, 7);
}

TEST_F(ResdumpCli, InfoJsonHoldsTheSameSummary)
{
    put("GOOD.RES", res_builder::encode(valid_file()));
    const run_result r = run("info --json GOOD.RES");
    ASSERT_EQ(r.status, 0) << r.err;
    // One file named alone is its object, as json gives it.
    const json j = json::array({json::parse(r.out)});
    ASSERT_TRUE(j[0].is_object());
    EXPECT_EQ(j[0]["file"], "GOOD.RES");
    EXPECT_EQ(j[0]["title"], "NOISE TEST");
    // Unused segments inside the ranges are listed as well: FFT 0, FFT 1 and HF 2 make three.
    EXPECT_EQ(j[0]["segments"].size(), 3u);
    EXPECT_EQ(j[0]["segments"][0]["points"], 3);
    EXPECT_EQ(j[0]["segments"][0]["spurs"], 1);
    EXPECT_EQ(j[0]["segments"][0]["min_amplitude"], -112.0);
    EXPECT_EQ(j[0]["segments"][1]["state"], "unused");
    EXPECT_EQ(j[0]["segments"][2]["from_hz"], 100000.0);
    EXPECT_EQ(j[0]["trcxlate"], json({{"accepts", true}, {"lines", 11}}));

    // Every input has its object; one that cannot be read says why.
    put("EMPTY.RES", std::string());
    const run_result with_failure = run("info --json GOOD.RES EMPTY.RES");
    EXPECT_EQ(with_failure.status, 1);
    EXPECT_EQ(with_failure.err, text_mode("EMPTY.RES: empty file\n"));
    const json both = json::parse(with_failure.out);
    ASSERT_EQ(both.size(), 2u);
    // Comparing the whole object also proves that a failed input carries nothing besides its name
    // and the reason.
    EXPECT_EQ(both[1], json({{"file", "EMPTY.RES"}, {"error", "empty file"}}));
    const run_result alone = run("info --json EMPTY.RES");
    EXPECT_EQ(alone.status, 1);
    // Without other inputs there is no array to hold an error object, so standard output stays
    // empty and the reason goes to standard error.
    EXPECT_EQ(alone.out, "");
    // A folder's files are an array, one of them too.
    std::filesystem::create_directories(dir() / "one");
    put("one/GOOD.RES", res_builder::encode(valid_file()));
    EXPECT_TRUE(json::parse(run("info --json one").out).is_array());
}

// A file name need not be UTF-8; the JSON still must be.
TEST_F(ResdumpCli, InfoJsonForANameThatIsNotUtf8)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows file names are UTF-16: every name a program gets here is UTF-8";
#else
    // Two such names read the same once U+FFFD stands in; their bytes tell them apart.
    put("BAD\xff.RES", res_builder::encode(valid_file()));
    put("BAD\xfe.RES", res_builder::encode(valid_file()));
    put("GOOD.RES", res_builder::encode(valid_file()));
    for (const char* sub : {"info --json", "analyze --json", "json"}) {
        const run_result named = run(std::string(sub) + " BAD\xff.RES BAD\xfe.RES GOOD.RES");
        ASSERT_EQ(named.status, 0) << named.err;
        const json out = json::parse(named.out);
        ASSERT_EQ(out.size(), 3u) << sub;
        EXPECT_EQ(out[0]["file"], "BAD\xef\xbf\xbd.RES") << sub;
        // file_bytes is the whole name in hexadecimal, not just the bad byte: 42 41 44 is "BAD",
        // then ff, then 2e 52 45 53 for ".RES".
        EXPECT_EQ(out[0]["file_bytes"], "424144ff2e524553") << sub;
        EXPECT_EQ(out[1]["file_bytes"], "424144fe2e524553") << sub;
        // The member appears only for names that needed a replacement character, so its presence
        // tells a reader that "file" is not the exact name.
        EXPECT_FALSE(out[2].contains("file_bytes")) << sub;
    }
#endif
}

TEST_F(ResdumpCli, CheckGivesOneLinePerFileAndASummary)
{
    put("GOOD.RES", res_builder::encode(valid_file()));
    put("CUT.RES", res_builder::encode(truncated_file()));
    put("NAN.RES", res_builder::encode(refused_file()));
    description unfit = valid_file();
    // Reversed bounds are an error when both are zero or more. Compare the range 2..-3 above,
    // which is accepted because a negative bound means that no rows are stored.
    unfit.rf1 = 4, unfit.rf2 = 2;
    put("UNFIT.RES", res_builder::encode(unfit));

    run_result r = run("check GOOD.RES CUT.RES NAN.RES UNFIT.RES MISSING.RES");
    EXPECT_EQ(r.status, 1);
    // For check, the verdict on a bad file is the result itself, so it goes to standard output in
    // input order and standard error stays empty, unlike the error messages of info.
    EXPECT_EQ(r.out,
              text_mode("GOOD.RES: ok\n"
                        "GOOD.RES: note: Caltones table only in part: 5 of its 12 doubles\n"
                        "GOOD.RES: note: gap in the noise curve from 0.125 Hz to 100 kHz: no "
                        "segment measured it\n"
                        "CUT.RES: Fft_tags cut short at byte 3717: 480 bytes needed, 50 there\n"
                        "NAN.RES: trcxlate refuses FFT segment 1: its bin tags are not numbers\n"
                        "UNFIT.RES: HF range 4..2 does not fit the table of 10 segments\n"
                        "MISSING.RES: cannot open: No such file or directory\n"
                        "5 files: 1 ok, 4 not ok, 1 with notes, 0 skipped\n"));
    EXPECT_EQ(r.err, "");

    // Odd but readable is ok, unless --strict.
    r = run("check GOOD.RES");
    EXPECT_EQ(r.status, 0);
    // The two notes, the short Caltones table and the gap, turn the same file into a failure, and
    // the count moves from ok to not ok while "1 with notes" stays.
    r = run("check GOOD.RES --strict");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, text_mode("GOOD.RES: not ok under --strict: 2 notes\n"
                               "GOOD.RES: note: Caltones table only in part: 5 of its 12 doubles\n"
                               "GOOD.RES: note: gap in the noise curve from 0.125 Hz to 100 kHz: "
                               "no segment measured it\n"
                               "1 file: 0 ok, 1 not ok, 1 with notes, 0 skipped\n"));
}

// Redirected, standard error stayed empty above; on a terminal (`script` gives one) the bar runs
// there, and each result line is written after erasing it.
TEST_F(ResdumpCli, ProgressBarOnlyOnATerminal)
{
#ifdef _WIN32
    GTEST_SKIP() << "no script on Windows to give the program a terminal";
#else
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
    std::string names;
    for (const char* name : {"A.RES", "B.RES", "C.RES", "D.RES", "E.RES"}) {
        put(name, res_builder::encode(valid_file()));
        names += std::string(" ") + name;
    }
    // script runs the command on a pseudo-terminal: -q drops its own messages, -e passes on the
    // exit status, -c gives the command, and /dev/null takes the recording it would otherwise keep
    // in a file.
    const run_result r =
        shell("script -qec \"" + joined(resdump) + " check" + jobs + names + "\" /dev/null");
    // Carriage return and ESC [ K go to the start of the line and erase it; the bracket and dots
    // after them are a bar with nothing done yet.
    EXPECT_NE(r.out.find("\r\x1b[K[......"), std::string::npos) << r.out;
    // The bar shows four of five files finished with E.RES named, then is erased before the result
    // line, so no remains of the bar are left beside "E.RES: ok".
    EXPECT_NE(r.out.find("] 4/5 E.RES\r\x1b[KE.RES: ok"), std::string::npos) << r.out;

    // On a narrow terminal the bar keeps to one line, a long name cut at its start, between
    // characters.
    const std::string long_name = "\xc3\xa9" + std::string(60, 'x') + ".RES";
    put(long_name, res_builder::encode(valid_file()));
    const run_result narrow = shell("script -qec \"stty cols 40; " + joined(resdump) + " check" +
                                    jobs + names + " '" + long_name + "'\" /dev/null");
    std::size_t bars = 0;
    // Looking for the opening bracket right after the erase sequence counts bars only, since a
    // result line is also written after an erase but starts with a file name.
    for (std::size_t at = 0; (at = narrow.out.find("\x1b[K[", at)) != std::string::npos; ++bars) {
        // Skips ESC, [ and K, so that at stands on the bar's own bracket and the length below
        // leaves the escape sequence out.
        at += 3;
        const std::size_t end = narrow.out.find_first_of("\r\n", at);
        // One column less than the terminal has: text that reaches the last column may wrap, and
        // then a carriage return would no longer lead back to the start of the bar. If no line end
        // follows, end is npos and the check fails.
        EXPECT_LE(end - at, 39u) << narrow.out.substr(at, end - at);
    }
    // One bar for each of the six files. More would mean redraws this loop does not expect, fewer
    // that some bar was not erased first.
    EXPECT_EQ(bars, 6u) << narrow.out;
    EXPECT_NE(narrow.out.find("] 5/6 ...xxx"), std::string::npos) << narrow.out;
#endif
}

// One point of a trace, filled either from a line of CSV or from the library, so that the two
// sources can be compared field by field.
struct csv_row {
    std::string kind;
    int segment, bin;
    double frequency, amplitude;
    bool spur;
};

// Returns the data rows and puts the first line into header. Fields are split at plain commas with
// no regard for quotes, so a table with a leading file column must lose that column first. An
// empty text gives an empty header and no rows; a segment or bin that is not a number makes stoi
// throw.
std::vector<csv_row> parse_csv(const std::string& text, std::string& header)
{
    std::istringstream in(text);
    std::getline(in, header);
    std::vector<csv_row> rows;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string kind, segment, bin, frequency, amplitude, spur;
        std::getline(fields, kind, ',');
        std::getline(fields, segment, ',');
        std::getline(fields, bin, ',');
        std::getline(fields, frequency, ',');
        std::getline(fields, amplitude, ',');
        std::getline(fields, spur, ',');
        // strtod keeps the full precision of the text, which the bit comparison in
        // expect_same_points depends on. It also reads subnormals such as 1e-320, for which
        // std::stod may throw out_of_range.
        rows.push_back({kind, std::stoi(segment), std::stoi(bin),
                        std::strtod(frequency.c_str(), nullptr),
                        std::strtod(amplitude.c_str(), nullptr), spur == "1"});
    }
    return rows;
}

// The points as the library gives them, in translation order.
std::vector<csv_row> library_points(const description& d)
{
    // The record is dereferenced below, so this is for descriptions that load; a truncated one has
    // no points to offer.
    const translation t = translate(d);
    std::vector<csv_row> points;
    for (int i = 0; i < t.plan.count; ++i) {
        const trcx::printed_segment& s = t.plan.segments[i];
        // Both bounds belong to the segment, so bins 0..2 give three points. A first bin after the
        // last one, as in {5, 2}, gives none.
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trcx::trace_point p = trcx::point_at(*t.record, s, bin);
            points.push_back({trcx::kind_name(s.kind), s.index, bin, p.freq, p.ampl, p.spur});
        }
    }
    return points;
}

void expect_same_points(const std::vector<csv_row>& got, const std::vector<csv_row>& want)
{
    // The loop indexes want by the size of got, so a mismatch must end here. ASSERT leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].kind, want[i].kind) << i;
        EXPECT_EQ(got[i].segment, want[i].segment) << i;
        EXPECT_EQ(got[i].bin, want[i].bin) << i;
        // Comparing bits and not values separates -0.0 from 0.0, which == would treat as equal,
        // and accepts no difference in the last digit.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].frequency),
                  std::bit_cast<std::uint64_t>(want[i].frequency))
            << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got[i].amplitude),
                  std::bit_cast<std::uint64_t>(want[i].amplitude))
            << i;
        EXPECT_EQ(got[i].spur, want[i].spur) << i;
    }
}

// Frequencies with long expansions: a third of a hertz per bin from an odd start.
description awkward_frequencies()
{
    description d = valid_file();
    // Neither 1/3 nor 1234.5678901 is exact in binary, so the frequencies need long decimal texts
    // to read back to the same bits. Numbers such as 0.0625 would pass even with a few digits.
    d.fft_tags[0] = {0, 2, 1.0 / 3.0, 1234.5678901};
    return d;
}

TEST_F(ResdumpCli, CsvReadsBackToTheSameDoubles)
{
    const description d = awkward_frequencies();
    put("GOOD.RES", res_builder::encode(d));
    const run_result r = run("csv GOOD.RES");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string header;
    const std::vector<csv_row> rows = parse_csv(from_text_mode(r.out), header);
    EXPECT_EQ(header, "kind,segment,bin,frequency_hz,amplitude,spur");
    expect_same_points(rows, library_points(d));
}

// A file that translates with every point's fields at their extremes: frequencies near the
// largest double and among the subnormals, negative and -0 ones, ties at the third decimal,
// and across the rows every amplitude word, spurs among them.
description extreme_translated_file()
{
    description d = valid_file();
    d.title = "EXTREMES";
    d.ff1 = 0, d.ff2 = 14, d.rf1 = 0, d.rf2 = 9;
    // Unsigned, so that adding 7 past 65535 wraps in a defined way. As 7 is odd, no value repeats
    // within 65536 steps, and the 15 * 401 + 10 * 1001 = 16025 words made here differ from one
    // another, with both signs among them.
    std::uint16_t word = 0;
    // The assignment in the range expression sizes the row and yields the row itself, so w refers
    // to the stored words and not to a temporary.
    for (int s = 0; s < 15; ++s)
        for (std::int16_t& w : d.fft_rows[s] = std::vector<std::int16_t>(401))
            w = static_cast<std::int16_t>(word += 7);
    for (int s = 0; s < 10; ++s)
        for (std::int16_t& w : d.hf_rows[s] = std::vector<std::int16_t>(1001))
            w = static_cast<std::int16_t>(word += 7);
    // The two ends of the 16-bit range are set by hand, in bins that segment 0 prints, because
    // counting by sevens from 7 does not land on -32768 within these rows.
    d.fft_rows[0][0] = -32768, d.fft_rows[0][1] = 32767;
    // Finite tags for the whole table come first and the special ones replace some of them
    // afterwards. The file must stay one that the translation accepts, so no NaN or infinity may
    // appear here.
    for (int s = 0; s < 15; ++s)
        d.fft_tags[s] = {0, 400, 1.0 + s, 1.0 / 3.0};
    d.fft_tags[0] = {0, 400, -1e300, 1e297};
    d.fft_tags[1] = {0, 400, -1.2345678901234567e-300, 1.2345678901234567e-300};
    // Frequencies 0.0005, 0.0015, 0.0025 and so on lie next to the midpoint between two values of
    // three decimals, where rounding the decimal text and rounding the exact double can disagree.
    d.fft_tags[2] = {0, 400, 0.0005, 0.001};
    d.fft_tags[3] = {5, 2, 0.0, 25.0};
    d.fft_tags[4] = {400, 400, -987654321.123456789, -987654321.0};
    d.fft_tags[14] = {0, 400, 123456789012345.0, 123456789012345.4};
    for (int s = 0; s < 10; ++s)
        d.hf_tags[s] = {0, 1000, 1e5 * (s + 1), 999.9999999, 0};
    d.hf_tags[0] = {1000, 1000, -8.888888888888e17, 9.999999999999e17, 0};
    d.hf_tags[1] = {0, 1000, 1e-320, 2e-320, 0};
    d.hf_tags[2] = {0, 1000, -0.0, 999.9999999, 0};
    // The step is negative to stay in range: 1000 bins down from 1.7e308 end near 7e307, while a
    // step of +1e305 would pass the largest double, about 1.797e308, near bin 98.
    d.hf_tags[3] = {0, 1000, 1.7e308, -1e305, 0};
    return d;
}

// The data lines of a translation, the header's six left out.
std::vector<std::string> data_lines(const translation& t)
{
    // Needs a translation that got past its header, as the iterator arithmetic is undefined with
    // fewer than six lines. The 11 lines of valid_file leave five, one for each point.
    return {t.lines.begin() + 6, t.lines.end()};
}

// A point's line as the translation prints it, from the values an export gives.
std::string translation_line(bool fft, double frequency, double amplitude, bool spur)
{
    // Fixed notation writes a magnitude near 1.7e308 with 309 digits; sign, point and three
    // decimals make 314, and the separator and amplitude still fit in 400.
    char line[400];
    // The first number after the value is the width, which differs between FFT and HF lines, the
    // second the count of decimals. The function returns the end of what it wrote, and the text
    // has no terminator, so the string is built from the two pointers.
    char* end = trcx::format_fixed(line, frequency, fft ? 6 : 11, 3);
    end = std::copy_n(", ", 2, end);
    end = trcx::format_fixed(end, amplitude, 5, 2);
    return std::string(line, end) + (spur ? ", ***SPUR***" : "");
}

void expect_same_lines(const std::vector<std::string>& got, const std::vector<std::string>& want)
{
    EXPECT_EQ(got.size(), want.size());
    // The form with four iterators stops at the end of the shorter list. Reporting just the first
    // difference keeps one shifted line from producing thousands of failures; if one list is the
    // start of the other, the size check alone reports it.
    const auto [g, w] = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    if (g != got.end() && w != want.end())
        ADD_FAILURE() << "line " << (g - got.begin()) << ": " << *g << "\nnot " << *w;
}

// The points csv and json give, printed as the translation prints them, are its data lines,
// byte for byte, for the full-size file and for one at the extremes, compact or indented.
TEST_F(ResdumpCli, ExportedPointsPrintAsTheTranslationLines)
{
    // The first pair fixes the element type and the braced second one is converted to it.
    for (const auto& [name, d] :
         {std::pair{"FULL", example_measurement(true)}, {"EXTREME", extreme_translated_file()}}) {
        SCOPED_TRACE(name);
        const translation t = translate(d);
        // A refused or unloaded file would have no data lines to compare with, so the test stops
        // before trusting them.
        ASSERT_TRUE(t.loaded() && !t.plan.refused);
        const std::vector<std::string> want = data_lines(t);
        put(std::string(name) + ".RES", res_builder::encode(d));

        const run_result csv = run("csv " + std::string(name) + ".RES");
        ASSERT_EQ(csv.status, 0) << csv.err;
        std::string header;
        std::vector<std::string> from_csv;
        for (const csv_row& p : parse_csv(from_text_mode(csv.out), header))
            from_csv.push_back(translation_line(p.kind == "FFT", p.frequency, p.amplitude, p.spur));
        expect_same_lines(from_csv, want);

        const run_result js = run("json " + std::string(name) + ".RES");
        ASSERT_EQ(js.status, 0) << js.err;
        const json file = json::parse(js.out);
        std::vector<std::string> from_json;
        // A segment without points may lack the member, so value supplies an empty array, and the
        // loop then adds no lines for it.
        for (const json& segment : file["segments"])
            for (const json& p : segment.value("points", json::array())) {
                from_json.push_back(translation_line(segment["kind"] == "FFT", p["frequency_hz"],
                                                     p["amplitude"], p["spur"]));
                // Every reader takes them for floating point, whole numbers too.
                EXPECT_TRUE(p["frequency_hz"].is_number_float() && p["amplitude"].is_number_float())
                    << p;
            }
        expect_same_lines(from_json, want);
        // Indented for people, the same values.
        const run_result indented = run("json --indent 1 " + std::string(name) + ".RES");
        EXPECT_EQ(json::parse(indented.out), file);
    }
}

// Texts of megabytes: where they first differ, and a little of each around it.
void expect_same_text(const std::string& got, const std::string& want)
{
    // EXPECT_EQ would print both texts in full on a failure, so equality is settled here and only
    // the differing spot is reported.
    if (got == want) return;
    const auto at = static_cast<std::size_t>(
        std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin());
    // Guards the unsigned subtraction: a difference at byte 10 starts the excerpt at 0 instead of
    // wrapping around. At byte 1000 the excerpt is bytes 940 to 1059.
    const std::size_t from = at < 60 ? 0 : at - 60;
    ADD_FAILURE() << "byte " << at << " of " << got.size() << " (" << want.size()
                  << " wanted): " << got.substr(from, 120) << "\nnot " << want.substr(from, 120);
}

// A table's rows as the library's points give them, each number the shortest text that reads
// back to its double; `file`, when not empty, leads each row.
std::string library_rows(const description& d, const std::string& file = "")
{
    std::string rows;
    for (const csv_row& p : library_points(d)) {
        // Without a precision, to_chars writes the shortest text that reads back to the same
        // double. That takes at most 24 characters, as in -1.2345678901234567e-300, and no
        // terminator is written, hence the end pointer it returns.
        char frequency[32], amplitude[32];
        rows += file + p.kind + "," + std::to_string(p.segment) + "," + std::to_string(p.bin) +
                "," +
                std::string(frequency, std::to_chars(frequency, frequency + 32, p.frequency).ptr) +
                "," +
                std::string(amplitude, std::to_chars(amplitude, amplitude + 32, p.amplitude).ptr) +
                (p.spur ? ",1\n" : ",0\n");
    }
    return rows;
}

// The rows csv writes, byte for byte, for points at their extremes, alone and after a file
// column, one file after another of several sizes and one that gives no rows.
TEST_F(ResdumpCli, CsvRowsAreTheShortestTextOfEachPoint)
{
    const std::string header = "kind,segment,bin,frequency_hz,amplitude,spur\n";
    const std::pair<const char*, description> files[] = {
        {"EXTREME.RES", extreme_translated_file()},
        {"A.RES", valid_file()},
        {"NAN.RES", refused_file()},
        {"a,b.RES", awkward_frequencies()},
        {"FULL.RES", example_measurement(true)},
    };
    // names collects the inputs for the shared runs below, each with a leading space, while table
    // grows into the text expected from them in the same order.
    std::string table = "file," + header, names;
    for (const auto& [name, d] : files) {
        SCOPED_TRACE(name);
        put(name, res_builder::encode(d));
        names += std::string(" ") + name;
        const bool refused = translate(d).plan.refused;
        // A refused file gives no table when named alone, so only its effect on the shared table
        // is checked.
        if (!refused) {
            const run_result alone = run("csv " + std::string(name));
            ASSERT_EQ(alone.status, 0) << alone.err;
            expect_same_text(from_text_mode(alone.out), header + library_rows(d));
        }
        // A name with a comma has to be quoted or it would read as two fields: a,b.RES leads its
        // rows as "a,b.RES" in double quotes.
        const std::string column = std::string(name).find(',') == std::string::npos
                                       ? std::string(name) + ","
                                       : "\"" + std::string(name) + "\",";
        table += refused ? "" : library_rows(d, column);
    }
    // One worker: each file's text is made where the one before it was.
    const run_result shared = run("csv --jobs 1" + names);
    // NAN.RES alone fails the run. The rows of the files before and after it must still be there,
    // without a gap or a partial row between them.
    EXPECT_EQ(shared.status, 1);
    expect_same_text(from_text_mode(shared.out), table);
    // The same failure status with an output file: the table is written all the same, because
    // other inputs contributed to it.
    ASSERT_EQ(run("csv" + names + " -o all.csv").status, 1);
    expect_same_text(contents("all.csv"), table);
}

// JSON without the spaces and line breaks between its tokens.
std::string compacted(const std::string& text)
{
    std::string out;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string && c == '\\') {
            // A backslash and the character after it are copied together and i moves past both, so
            // an escaped quote does not end the string. In "a\" b" the space after the escaped
            // quote is therefore kept.
            out += text.substr(i++, 2);
        } else if (c == '"') {
            in_string = !in_string;
            // Outside strings, spaces and line feeds are dropped. Carriage returns are not, so the
            // text must have passed through from_text_mode first.
            out += c;
        } else if (in_string || (c != ' ' && c != '\n')) {
            out += c;
        }
    }
    return out;
}

// The compact JSON of a file, written a segment's words and points at a time, is the text the
// indented form writes member by member, its spaces and line breaks left out: for files whose
// numbers are at their extremes, or are not numbers, and for several files at once.
TEST_F(ResdumpCli, CompactJsonIsTheIndentedJsonWithoutItsSpaces)
{
    const std::pair<const char*, description> files[] = {
        {"EXTREME.RES", extreme_translated_file()},
        {"A.RES", valid_file()},
        {"NAN.RES", refused_file()},
        {"FULL.RES", example_measurement(true)},
        {"CUT.RES", truncated_file()},
    };
    std::string names;
    for (const auto& [name, d] : files) {
        SCOPED_TRACE(name);
        put(name, res_builder::encode(d));
        names += std::string(" ") + name;
        // This file cannot be read, so alone it gives no document to compare. Its name is already
        // in the list, and the runs over several files below meet it.
        if (std::string(name) == "CUT.RES") continue;
        const run_result compact = run("json " + std::string(name));
        const run_result indented = run("json --indent 3 " + std::string(name));
        ASSERT_EQ(compact.status, 0) << compact.err;
        // The compact form ends with a line break, which compacted removes from the indented form,
        // so it is added back.
        expect_same_text(from_text_mode(compact.out),
                         compacted(from_text_mode(indented.out)) + "\n");
    }
    const run_result compact = run("json --jobs 1" + names);
    const run_result lines = run("json --jobs 1 --jsonl" + names);
    const run_result indented = run("json --indent 2" + names);
    EXPECT_EQ(compact.status, 1);
    // Here both sides are compacted, so line breaks between the elements of the array do not
    // matter to the comparison.
    expect_same_text(compacted(from_text_mode(compact.out)),
                     compacted(from_text_mode(indented.out)));
    // JSON Lines: the array's elements, compact, one a line.
    std::string elements = from_text_mode(lines.out);
    ASSERT_FALSE(elements.empty());
    // The last line break goes before the others become commas, otherwise the rebuilt array would
    // end in a stray comma. A line break inside a JSON string is written as an escape, so those
    // replaced are the separators between elements.
    elements.pop_back();
    std::replace(elements.begin(), elements.end(), '\n', ',');
    expect_same_text("[" + elements + "]", compacted(from_text_mode(indented.out)));
}

// Several inputs on standard output share one table, a file column first.
TEST_F(ResdumpCli, CsvForSeveralInputsGoesToOneTableOrAFolder)
{
    put("A.RES", res_builder::encode(valid_file()));
    put("B.RES", res_builder::encode(awkward_frequencies()));
    put("NAN.RES", res_builder::encode(refused_file()));
    const run_result table = run("csv A.RES B.RES");
    ASSERT_EQ(table.status, 0) << table.err;
    std::string without_file_column;
    std::istringstream lines(from_text_mode(table.out));
    std::vector<std::string> files;
    for (std::string line; std::getline(lines, line);) {
        // Cutting at the first comma is enough because neither A.RES nor B.RES needs quotes. What
        // remains of the line, header included, has the layout that parse_csv reads.
        files.push_back(line.substr(0, line.find(',')));
        without_file_column += line.substr(line.find(',') + 1) + "\n";
    }
    EXPECT_EQ(files.front(), "file");
    EXPECT_EQ(files[1], "A.RES");
    EXPECT_EQ(files.back(), "B.RES");
    std::string header;
    std::vector<csv_row> want = library_points(valid_file());
    for (const csv_row& p : library_points(awkward_frequencies()))
        want.push_back(p);
    // Also shows that the header is written once: a second one in the middle of the table would
    // make stoi throw.
    expect_same_points(parse_csv(without_file_column, header), want);

    // The slash at the end asks for a folder, where each input gets a file under its own name with
    // the new extension.
    const run_result r = run("csv A.RES B.RES NAN.RES -o out/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              text_mode("NAN.RES: trcxlate refuses FFT segment 1: its bin tags are not numbers\n"));
    expect_same_points(parse_csv(contents("out/A.csv"), header), library_points(valid_file()));
    expect_same_points(parse_csv(contents("out/B.csv"), header),
                       library_points(awkward_frequencies()));
    // A refused input leaves no file at all, so an empty table cannot be mistaken for a
    // measurement without points.
    EXPECT_FALSE(exists("out/NAN.csv"));

    // A shared file that no input contributed to is not written, and replaces nothing.
    put("CUT.RES", res_builder::encode(truncated_file()));
    ASSERT_EQ(run("csv A.RES -o kept.csv").status, 0);
    const std::string kept = contents("kept.csv");
    for (const char* sub : {"csv", "json"}) {
        SCOPED_TRACE(sub);
        // The same input named twice counts twice, hence "2 failed".
        const run_result none = run(std::string(sub) + " CUT.RES CUT.RES -o none.out");
        EXPECT_EQ(none.status, 1);
        EXPECT_EQ(from_text_mode(none.out),
                  "0 written, 0 unchanged, 0 kept, 2 failed, 0 skipped\n");
        EXPECT_FALSE(exists("none.out"));
        // Even permission to overwrite must not cost the user the old file when the run has
        // nothing to put in its place.
        EXPECT_EQ(run(std::string(sub) + " CUT.RES -o kept.csv --overwrite").status, 1);
        EXPECT_EQ(contents("kept.csv"), kept);
    }
}

// Names with a space, "\xc3\xa9" (e acute) and "\xe6\xb8\xac" (a CJK character) in UTF-8, as
// inputs, output files and an output folder.
TEST_F(ResdumpCli, NamesOutsideAscii)
{
    const std::string name = "mesur\xc3\xa9 \xe6\xb8\xac", folder = "\xe6\xb8\xac-out";
    put(name + ".RES", res_builder::encode(valid_file()));
    put("A.RES", res_builder::encode(awkward_frequencies()));

    // The arguments are passed as a list, so the space in the name needs no quoting here.
    run_result r = run_command(resdump, {"check", name + ".RES"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the first line is compared, because the notes on the file follow it.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), text_mode(name + ".RES: ok\n"));

    r = run_command(resdump, {"info", "--json", name + ".RES"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(r.out)["file"], name + ".RES");

    r = run_command(resdump, {"csv", name + ".RES", "-o", name + ".csv"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string header;
    expect_same_points(parse_csv(contents(name + ".csv"), header), library_points(valid_file()));

    r = run_command(resdump, {"json", name + ".RES", "A.RES", "-o", folder + "/"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(json::parse(contents(folder + "/" + name + ".json"))["title"], valid_file().title);
    EXPECT_EQ(json::parse(contents(folder + "/A.json"))["carrier"], 5e6);
}

double json_double(const json& v)
{
    if (v.is_string()) {
        // These three strings are how the json subcommand writes values that JSON numbers cannot
        // express. Any other string is recorded as a failure, after which get throws, since
        // nlohmann does not turn strings into numbers.
        if (v == "NaN") return std::numeric_limits<double>::quiet_NaN();
        if (v == "Infinity") return std::numeric_limits<double>::infinity();
        if (v == "-Infinity") return -std::numeric_limits<double>::infinity();
        ADD_FAILURE() << "not a number: " << v;
    }
    return v.get<double>();
}

void expect_same_double(const json& v, double want, const std::string& where)
{
    const double got = json_double(v);
    // NaN differs from itself and has many bit patterns, so it is only asked to be NaN again.
    // Other values must match in their bits, which keeps the sign of a zero.
    if (std::isnan(want))
        EXPECT_TRUE(std::isnan(got)) << where;
    else
        EXPECT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(want)) << where;
}

TEST_F(ResdumpCli, JsonHoldsEveryFieldWrittenIntoTheFile)
{
    description d = valid_file();
    d.fft_tags[0][3] = std::numeric_limits<double>::infinity(); // a refused segment
    put("GOOD.RES", res_builder::encode(d));
    const run_result r = run("json GOOD.RES -o GOOD.json");
    ASSERT_EQ(r.status, 0) << r.err;
    const json j = json::parse(contents("GOOD.json"));

    EXPECT_EQ(j["title"], d.title);
    EXPECT_EQ(j["starttime"],
              json({{"yr", 1994}, {"mo", 4}, {"day", 15}, {"hr", 6}, {"min", 5}, {"sec", 9}}));
    EXPECT_EQ(j["stoptime"]["sec"], 42);
    expect_same_double(j["carrier"], d.carrier, "carrier");
    EXPECT_EQ(j["ranges"], json({{"ff1", 0}, {"ff2", 1}, {"rf1", 2}, {"rf2", 2}}));
    // Covers the whole table, including segments outside the file's ranges, whose tags are stored
    // too.
    for (std::size_t s = 0; s < 15; ++s)
        for (std::size_t c = 0; c < 4; ++c)
            expect_same_double(j["fft_tags"][s][c], d.fft_tags[s][c], "fft_tags");
    for (std::size_t s = 0; s < 10; ++s)
        for (std::size_t c = 0; c < 5; ++c)
            expect_same_double(j["hf_tags"][s][c], d.hf_tags[s][c], "hf_tags");
    EXPECT_EQ(j["rfa_bins_used"], 1000);
    ASSERT_EQ(j["mstate"].size(), 50u);
    for (std::size_t i = 0; i < 50; ++i)
        expect_same_double(j["mstate"][i], d.mstate[i], "mstate " + std::to_string(i));
    EXPECT_EQ(j["mstate"][3], "NaN");
    EXPECT_EQ(j["mstate"][4], "-Infinity");
    EXPECT_EQ(j["devices"]["MUut"], json({{"dev", "OCXO 10M"}, {"ctrl", "U"}}));
    // The string is built from a count and a character because the literal "\0" would convert to
    // an empty string and hide a lost control character.
    EXPECT_EQ(j["devices"]["MExt"], json({{"dev", ""}, {"ctrl", std::string(1, '\0')}}));
    EXPECT_EQ(j["devices"]["MCnv"]["dev"], "HP11729C");
    // Five values and not twelve: the export gives what the file holds and does not pad the table
    // with zeros.
    EXPECT_EQ(j["caltones"], json({1000.0, -60.0, 10000.0, -61.0, 0.0}));

    // Both segments of the range 0..1 have their stored words exported, in full rows of 401,
    // although segment 0 is refused and segment 1 is unused.
    ASSERT_EQ(j["fft_plot"].size(), 2u);
    EXPECT_EQ(j["fft_plot"][0]["segment"], 0);
    ASSERT_EQ(j["fft_plot"][0]["words"].size(), 401u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(j["fft_plot"][0]["words"][i], d.fft_rows[0][i]);
    // Rows are listed from the start of the range, so index 0 is HF segment 2; the segment member
    // gives the number, not the position.
    EXPECT_EQ(j["hf_plot"][0]["segment"], 2);
    EXPECT_EQ(j["hf_plot"][0]["words"][1], d.hf_rows[2][1]);

    // One refused segment refuses the file, yet json ended with 0 above: the export holds the
    // stored fields and reports the refusal as data.
    EXPECT_EQ(j["trcxlate"],
              json({{"accepts", false},
                    {"refusal", "FFT segment 0: its frequency step is not a finite number"}}));
    ASSERT_EQ(j["segments"].size(), 3u);
    EXPECT_EQ(j["segments"][0]["state"], "refused");
    EXPECT_EQ(j["segments"][1]["state"], "unused");
    const json& hf = j["segments"][2];
    EXPECT_EQ(hf["state"], "printed");
    // The expected points come from the unchanged description, since the one written is refused.
    // The changed FFT step does not touch the HF points.
    const std::vector<csv_row> want = library_points(valid_file());
    ASSERT_EQ(hf["points"].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The first three expected points belong to FFT 0, so the two of HF 2 start at index 3.
        const csv_row& p = want[3 + i];
        EXPECT_EQ(hf["points"][i]["bin"], p.bin);
        expect_same_double(hf["points"][i]["frequency_hz"], p.frequency, "frequency");
        expect_same_double(hf["points"][i]["amplitude"], p.amplitude, "amplitude");
        EXPECT_EQ(hf["points"][i]["spur"], p.spur);
    }
}

TEST_F(ResdumpCli, CommandLineConventions)
{
    run_result r = run("--version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, text_mode("resdump " TRCX_VERSION "\n"));
    // plot is in this list unconditionally, so its help must work even in a build that cannot draw
    // and does not list it.
    for (const char* sub : {"info", "check", "csv", "json", "plot", "translate", "verify"}) {
        r = run(std::string(sub) + " --help");
        EXPECT_EQ(r.status, 0) << sub;
        EXPECT_NE(r.out.find("INPUT"), std::string::npos) << sub;
    }
    // The list of subcommands holds plot where this build can draw, and only there, and catalog
    // offers SQLite where it can write it.
    r = run("--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("  analyze"), std::string::npos) << r.out;
#ifdef RESDUMP_HAS_PLOT
    EXPECT_NE(r.out.find("  plot"), std::string::npos) << r.out;
#else
    EXPECT_EQ(r.out.find("  plot"), std::string::npos) << r.out;
#endif
    r = run("catalog --help");
#ifdef RESDUMP_HAS_SQLITE
    EXPECT_NE(r.out.find(".sqlite"), std::string::npos) << r.out;
#else
    EXPECT_EQ(r.out.find(".sqlite"), std::string::npos) << r.out;
#endif
    // Status 2 is for a command line that cannot be used, apart from 1 for inputs that failed.
    // X.RES is never created, so these calls also show that the arguments are judged before the
    // input is opened.
    EXPECT_EQ(run("").status, 2);
    EXPECT_EQ(run("info").status, 2);
    EXPECT_EQ(run("frobnicate X.RES").status, 2);
    EXPECT_EQ(run("translate X.RES").status, 2); // -o is needed
    // Zero workers could process nothing, so it is refused as a usage error, as is asking for both
    // kinds of line ending at once.
    EXPECT_EQ(run("translate X.RES -o out --jobs 0").status, 2);
    EXPECT_EQ(run("translate X.RES -o out --crlf --lf").status, 2);
}

} // namespace

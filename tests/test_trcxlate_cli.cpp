// Runs the built trcxlate in a temporary folder and checks standard output, standard error,
// exit status and the files it leaves.

#include "example_measurement.hpp"
#include "program_runner.hpp"
#include "res_builder.hpp"
#include "trcx/file_name.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const usage = "USAGE:\n       TRCXLATE.EXE [*.RES filename] [output filename]\n";
const char* const opening = "Opening input file ...\n";
const char* const loading = "Loading input file data ... \n";
const char* const opening_output = "Opening output file ...\n";
const char* const generating = "Generating ASCII translation ...\n";
const char* const complete = "File translation complete.  Have a nice day !!!\n";

// The program's command; a cross build runs it under its emulator.
const std::vector<std::string> trcxlate = program_command(RUN_PREFIX, TRCXLATE);

class TrcxlateCli : public ProgramRunner {
  protected:
    run_result run(const std::string& args) const { return run_command(trcxlate, words(args)); }
};

// Two FFT points, one of them a spur, and one HF point.
res_builder::description small_file()
{
    res_builder::description d;
    d.title = "NOISE TEST    ";
    d.ff1 = 0, d.ff2 = 0, d.rf1 = 1, d.rf2 = 1;
    d.fft_tags[0] = {1, 2, 0.0, 100000.0};
    d.fft_rows[0] = {0, res_builder::amplitude_word(-80, true), -20001};
    d.hf_tags[1] = {1000, 1000, 1000000.0, 2000000.0, 0};
    d.hf_rows[1].assign(1001, -15001);
    return d;
}

const char* const small_translation = "GRAPH TITLE: NOISE TEST\n"
                                      "CARRIER FREQUENCY:    10000000.000 Hz.\n"
                                      "START DATE:  4/15/1994\n"
                                      "STOP  DATE:  4/15/1994\n"
                                      "START TIME:  6:5:9\n"
                                      "STOP  TIME:  6:17:42\n"
                                      "250.000, -80.00, ***SPUR***\n"
                                      "500.000, -100.00\n"
                                      "2000000.000,  0.00\n";

TEST_F(TrcxlateCli, TranslatesAndReportsProgress)
{
    put("SCAN01.RES", res_builder::encode(small_file()));
    put("SCAN01.TXT", std::string(100000, 'x')); // an existing output is emptied first
    const run_result r = run("SCAN01 SCAN01.TXT");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out,
              text_mode(std::string(opening) + loading + opening_output + generating + complete));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(contents("SCAN01.TXT"), text_mode(small_translation));
}

TEST_F(TrcxlateCli, FewerThanTwoArgumentsPrintUsage)
{
    for (const char* args : {"", "SCAN01.RES"}) {
        const run_result r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text_mode(opening));
        EXPECT_EQ(r.err, text_mode(usage));
    }
}

TEST_F(TrcxlateCli, CompletesTheInputName)
{
    const struct {
        const char* argument;
        const char* opened;
    } names[] = {
        {"DATA", "DATA.RES"},
        {"data.res", "data.res"},
        {"DATA.RES", "DATA.RES"},
        {"AB.Res", "AB.Res.RES"},
        {"A.RESX", "A.RESX"},
        {"x.resume", "x.resume"},
        {"long-name-of-a-measurement", "long-name-of-a-measurement.RES"},
    };
    for (const auto& n : names) {
        put(n.opened, res_builder::encode(small_file()));
        const run_result r = run(std::string(n.argument) + " out.txt ignored");
        EXPECT_EQ(r.status, 0) << n.argument << ": " << r.err;
        EXPECT_EQ(contents("out.txt"), text_mode(small_translation)) << n.argument;
        fs::remove(path(n.opened));
    }
}

TEST_F(TrcxlateCli, MissingInputNamesTheCompletedName)
{
    for (auto [argument, message] : {std::pair{"NOFILE", "UNABLE TO OPEN NOFILE.RES\n"},
                                     {"nofile.res", "UNABLE TO OPEN nofile.res\n"}}) {
        const run_result r = run(std::string(argument) + " out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text_mode(opening));
        EXPECT_EQ(r.err, text_mode(message));
        EXPECT_FALSE(exists("out.txt"));
    }
}

// Files cut short in each part of the layout, and ranges that do not fit the tables.
std::vector<res_builder::description> unreadable_files()
{
    const res_builder::description d = small_file();
    const std::size_t u = res_builder::tags_offset(d);
    std::vector<res_builder::description> files;
    for (std::size_t cut : {std::size_t{0}, std::size_t{21}, std::size_t{110}, std::size_t{112},
                            res_builder::hf_block_offset(d) + 2001, u + 479, u + 1333}) {
        files.push_back(d);
        files.back().cut_at = cut;
    }
    files.push_back(d);
    files.back().rf2 = 10;
    files.push_back(d);
    files.back().ff1 = 5, files.back().ff2 = 3;
    return files;
}

TEST_F(TrcxlateCli, UnreadableFileLeavesTheOutputAlone)
{
    for (const auto& d : unreadable_files()) {
        put("BAD.RES", res_builder::encode(d));
        for (bool existing : {false, true}) {
            if (existing)
                put("out.txt", "keep me");
            else
                fs::remove(path("out.txt"));
            const run_result r = run("BAD out.txt");
            EXPECT_EQ(r.status, 1) << d.cut_at.value_or(0);
            EXPECT_EQ(r.out, text_mode(std::string(opening) + loading +
                                       "Error encountered in reading file\n"));
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(exists("out.txt"), existing);
            if (existing) {
                EXPECT_EQ(contents("out.txt"), "keep me");
            }
        }
    }
}

// Only the rows the ranges name are read, each into its own place; a segment whose row the file
// did not carry prints from zero words, spurs at -300.02.
TEST_F(TrcxlateCli, ReadsTheRowsTheRangesName)
{
    res_builder::description d;
    d.ff1 = 1, d.ff2 = 1, d.rf1 = -1, d.rf2 = 4;
    d.fft_rows[1] = {0, -5};
    d.fft_tags[1] = {0, 1, 0.0, 400.0};
    d.hf_tags[4] = {0, 0, 1000000.0, 2000000.0, 0};
    put("ROWS.RES", res_builder::encode(d));
    const run_result r = run("ROWS out.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = contents("out.txt");
    EXPECT_NE(text.find(text_mode("STOP  TIME:  6:17:42\n"
                                  " 0.000, -300.02, ***SPUR***\n"
                                  " 1.000, 299.92\n"
                                  "1000000.000, -300.02, ***SPUR***\n")),
              std::string::npos)
        << text;
}

TEST_F(TrcxlateCli, CaltonesAreOptional)
{
    res_builder::description d = small_file();
    for (std::size_t cut : {std::size_t{0}, std::size_t{9}, std::size_t{95}}) {
        d.cut_at = res_builder::tags_offset(d) + 1334 + cut;
        put("SCAN01.RES", res_builder::encode(d));
        EXPECT_EQ(run("SCAN01 out.txt").status, 0) << cut;
        EXPECT_EQ(contents("out.txt"), text_mode(small_translation));
    }
}

TEST_F(TrcxlateCli, RefusedSegmentLeavesTheOutputAlone)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct refusal {
        std::function<void(res_builder::description&)> damage;
        const char* message;
    };
    const refusal refusals[] = {
        {[&](auto& d) { d.fft_tags[0][1] = nan; },
         "Cannot translate FFT segment 0: its bin tags are not numbers\n"},
        {[](auto& d) { d.hf_tags[1][1] = 1001; },
         "Cannot translate HF segment 1: it selects bins outside 0..1000\n"},
        {[](auto& d) { d.rfa_bins_used = 0; },
         "Cannot translate HF segment 1: its frequency step is not a finite number\n"},
        {[](auto& d) {
             d.rfa_bins_used = 1;
             d.hf_tags[1][3] = 1e306;
         },
         "Cannot translate HF segment 1: a frequency is not a finite number\n"},
    };
    for (const refusal& f : refusals) {
        res_builder::description d = small_file();
        f.damage(d);
        put("BAD.RES", res_builder::encode(d));
        put("out.txt", "keep me");
        const run_result r = run("BAD out.txt");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, text_mode(std::string(opening) + loading));
        EXPECT_EQ(r.err, text_mode(f.message));
        EXPECT_EQ(contents("out.txt"), "keep me");
    }
}

TEST_F(TrcxlateCli, OutputThatCannotBeCreated)
{
    put("SCAN01.RES", res_builder::encode(small_file()));
    const run_result r = run("SCAN01 no-such-folder/out.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, text_mode(std::string(opening) + loading + opening_output));
    EXPECT_EQ(r.err, text_mode("UNABLE TO OPEN no-such-folder/out.txt\n"));
}

TEST_F(TrcxlateCli, RefusesToWriteOverTheInput)
{
    const auto bytes = res_builder::encode(small_file());
    put("SCAN01.RES", bytes);
    fs::create_hard_link(path("SCAN01.RES"), path("LINK.RES"));
    std::vector<std::string> outputs = {"SCAN01.RES", "./SCAN01.RES", "LINK.RES",
                                        trcx::name_of(fs::absolute(path("SCAN01.RES")))};
#ifdef _WIN32
    outputs.push_back("scan01.res"); // the file system ignores the letter case
#endif
    for (const std::string& output : outputs) {
        const run_result r = run_command(trcxlate, {"SCAN01", output});
        EXPECT_EQ(r.status, 1) << output;
        EXPECT_EQ(r.out, text_mode(std::string(opening) + loading));
        EXPECT_EQ(r.err, text_mode("Output file " + output + " is the input file\n"));
        EXPECT_EQ(contents("SCAN01.RES"), std::string(bytes.begin(), bytes.end()));
    }
}

// Names with a space, "\xc3\xa9" (e acute) and "\xe6\xb8\xac" (a CJK character) in UTF-8, the
// bytes a Linux shell passes and a Windows program with the UTF-8 code page receives (through a
// command line that quotes the name).
TEST_F(TrcxlateCli, NamesOutsideAscii)
{
    const std::string name = "mesur\xc3\xa9 \xe6\xb8\xac";
    put(name + ".RES", res_builder::encode(small_file()));
    run_result r = run_command(trcxlate, {name, name + ".TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents(name + ".TXT"), text_mode(small_translation));

    r = run_command(trcxlate, {name, "./" + name + ".RES"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, text_mode("Output file ./" + name + ".RES is the input file\n"));

    r = run_command(trcxlate, {"\xe6\xb8\xac", "out.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, text_mode("UNABLE TO OPEN \xe6\xb8\xac.RES\n"));
}

// /dev/full as this system names it, or nothing. Under Wine it is Z:\dev\full, which the C
// library opens although std::filesystem does not see it; a Windows machine has none.
std::string device_full()
{
#ifdef _WIN32
    const std::string name = trcx::name_of(fs::absolute("/dev/full"));
    std::FILE* probe = std::fopen(name.c_str(), "r");
    if (probe == nullptr) return "";
    std::fclose(probe);
    return name;
#else
    return fs::exists("/dev/full") ? "/dev/full" : "";
#endif
}

// A small translation fails only at the close, when its one piece is flushed (where Wine's
// fclose returns 0 all the same); the full-size one (more than one output piece) fails at its
// first write.
TEST_F(TrcxlateCli, FailedWriteIsNotASuccess)
{
    const std::string full = device_full();
    if (full.empty()) GTEST_SKIP() << "this system has no /dev/full";
    put("SMALL.RES", res_builder::encode(small_file()));
    put("FULL.RES", res_builder::encode(example_measurement(true)));
    for (const char* input : {"SMALL", "FULL"}) {
        const run_result r = run_command(trcxlate, {input, full});
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.out, text_mode(std::string(opening) + loading + opening_output + generating))
            << input;
        EXPECT_EQ(r.err, text_mode("Error encountered in writing file\n")) << input;
    }
}

#ifndef _WIN32
// A file grown past the shell's `ulimit -f` is a write that fails, answered as a full disk is,
// not a death by SIGXFSZ.
TEST_F(TrcxlateCli, AFileSizeLimitIsAFailedWrite)
{
    if (!std::string(RUN_PREFIX).empty()) GTEST_SKIP() << "the limit would be the emulator's";
    put("FULL.RES", res_builder::encode(example_measurement(true)));
    std::string command = "ulimit -f 16 && exec";
    for (const std::string& word : trcxlate)
        command += " '" + word + "'";
    const run_result r = run_command({"/bin/sh", "-c", command + " FULL out.txt"}, {});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, std::string(opening) + loading + opening_output + generating);
    EXPECT_EQ(r.err, "Error encountered in writing file\n");
}
#endif

// On a terminal the screen is cleared first; `script` gives the program one.
TEST_F(TrcxlateCli, ClearsTheScreenOnlyOnATerminal)
{
#ifdef _WIN32
    GTEST_SKIP() << "no script on Windows to give the program a terminal";
#else
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script";
    const run_result r = shell("script -qec \"" + joined(trcxlate) + "\" /dev/null");
    EXPECT_EQ(r.out.rfind("\x1b[H\x1b[2JOpening input file ...", 0), 0u) << r.out;
    EXPECT_EQ(run("").out, opening);
#endif
}

} // namespace

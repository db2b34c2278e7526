// The parts of resdump that decide things without a command line: comparing an old translation
// with today's, answering work done on many threads in order, and where outputs go.

#include "compare_text.hpp"
#include "in_order.hpp"
#include "outputs.hpp"

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string today = "GRAPH TITLE: A\rB\n"
                          " 1.000, -100.28\n"
                          " 1.062, -100.22\n";

TEST(CompareTranslation, AcceptsEitherLineEndThroughout)
{
    EXPECT_TRUE(resdump::compare_translation(today, today).same);
    EXPECT_TRUE(resdump::compare_translation(today, "GRAPH TITLE: A\rB\r\n"
                                                    " 1.000, -100.28\r\n"
                                                    " 1.062, -100.22\r\n")
                    .same);
}

TEST(CompareTranslation, NamesTheFirstLineThatDiffers)
{
    const struct {
        const char* what;
        std::string found;
        long line;
        std::string expected_line, found_line;
        bool expected_end, found_end, unended;
    } cases[] = {
        {"a digit", "GRAPH TITLE: A\rB\n 1.000, -100.28\n 1.062, -100.23\n", 3, " 1.062, -100.22",
         " 1.062, -100.23", false, false, false},
        {"a digit, CR LF", "GRAPH TITLE: A\rB\r\n 1.000, -100.29\r\n 1.062, -100.22\r\n", 2,
         " 1.000, -100.28", " 1.000, -100.29", false, false, false},
        {"mixed line ends", "GRAPH TITLE: A\rB\n 1.000, -100.28\r\n 1.062, -100.22\n", 2,
         " 1.000, -100.28", " 1.000, -100.28\r", false, false, false},
        {"cut short", "GRAPH TITLE: A\rB\n", 2, " 1.000, -100.28", "", false, true, false},
        {"a line more", today + "x\n", 4, "", "x", true, false, false},
        {"no last line end", today.substr(0, today.size() - 1), 3, " 1.062, -100.22",
         " 1.062, -100.22", false, false, true},
        {"empty", "", 1, "GRAPH TITLE: A\rB", "", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const resdump::text_difference d = resdump::compare_translation(today, c.found);
        EXPECT_FALSE(d.same);
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(d.expected, c.expected_line);
        EXPECT_EQ(d.found, c.found_line);
        EXPECT_EQ(d.expected_end, c.expected_end);
        EXPECT_EQ(d.found_end, c.found_end);
        EXPECT_EQ(d.found_unended, c.unended);
    }
    EXPECT_EQ(resdump::shown_line("A\r\t\\\x01\xe9"), "A\\r\\t\\\\\\x01\\xe9");
}

TEST(RunInOrder, DeliversInOrderWhateverOrderTheWorkEnds)
{
    if (!THREADS_WORK) GTEST_SKIP() << "threads cannot be started under this emulator";
    std::vector<std::size_t> delivered;
    resdump::run_in_order(
        200, 8,
        [](std::size_t i) {
            // Early items take longest, so later ones finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((200 - i) % 7 * 100));
            return i * i;
        },
        [&](std::size_t i, std::size_t square) {
            EXPECT_EQ(square, i * i);
            delivered.push_back(i);
        },
        [] { return false; });
    ASSERT_EQ(delivered.size(), 200u);
    for (std::size_t i = 0; i < delivered.size(); ++i)
        EXPECT_EQ(delivered[i], i);
}

TEST(RunInOrder, AFailureReachesTheCallerAfterTheResultsBeforeIt)
{
    for (const unsigned jobs : {1u, 4u}) {
        if (jobs > 1 && !THREADS_WORK) continue;
        std::vector<std::size_t> delivered;
        EXPECT_THROW(resdump::run_in_order(
                         50, jobs,
                         [](std::size_t i) {
                             if (i == 20) throw std::runtime_error("no");
                             return i;
                         },
                         [&](std::size_t i, std::size_t) { delivered.push_back(i); },
                         [] { return false; }),
                     std::runtime_error);
        EXPECT_EQ(delivered.size(), 20u) << jobs;
    }
}

// A stop (a signal, in resdump) starts no more work; what was finished is delivered, in order
// and without a gap, and the count says how far it got.
TEST(RunInOrder, AStopDeliversWhatWasDoneWithoutAGap)
{
    for (const unsigned jobs : {1u, 8u}) {
        if (jobs > 1 && !THREADS_WORK) continue;
        std::atomic<bool> stop{false};
        std::vector<std::size_t> delivered;
        const std::size_t done = resdump::run_in_order(
            1000, jobs,
            [&](std::size_t i) {
                if (i == 300) stop = true;
                std::this_thread::sleep_for(std::chrono::microseconds(i % 5 * 50));
                return i;
            },
            [&](std::size_t i, std::size_t) { delivered.push_back(i); },
            [&] { return stop.load(); });
        EXPECT_GE(done, 301u) << jobs;
        EXPECT_LT(done, 1000u) << jobs;
        ASSERT_EQ(delivered.size(), done) << jobs;
        for (std::size_t i = 0; i < done; ++i)
            EXPECT_EQ(delivered[i], i);
    }
}

TEST(Outputs, MirroredPathsAndDestinations)
{
    const resdump::input_file in{"archive/a/SCAN01.RES", "a/SCAN01.RES"};
    EXPECT_EQ(resdump::mirrored("out", in, ".TXT"), std::filesystem::path("out/a/SCAN01.TXT"));
    using kind = resdump::destination_kind;
    for (const auto& [output, expected] : {std::pair{"", kind::standard_output},
                                           {"-", kind::standard_output},
                                           {"/dev/stdout", kind::standard_output},
                                           {"x.csv", kind::file},
                                           {"newdir/", kind::folder},
                                           {".", kind::folder}})
        EXPECT_EQ(resdump::destination_for(output).kind, expected) << output;
}

} // namespace

// The parts of resdump that decide things without a command line: comparing an old translation
// with today's, answering work done on many threads in order, and where outputs go.

#include "compare_text.hpp"
#include "in_order.hpp"
#include "in_processes.hpp"
#include "name_folding.hpp"
#include "outputs.hpp"
#include "record_export.hpp"
#include "run.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Printable ASCII from the space to the tilde as it is; DEL, the C0 and the C1 controls (as bytes
// or as UTF-8) and every other byte escaped.
TEST(ShownLine, EscapesWhatATerminalCannotShow)
{
    const struct {
        std::string line, shown;
    } cases[] = {
        {"A\r\t\\\x01\xe9", "A\\r\\t\\\\\\x01\\xe9"},
        {" ~", " ~"},
        {"~\x7f", "~\\x7f"},
        {"\x1f\n\x1b[2J", "\\x1f\\x0a\\x1b[2J"},
        {"\x80\x9f", "\\x80\\x9f"},
        {"\xc2\x85\xc2\x9b", "\\xc2\\x85\\xc2\\x9b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resdump::shown_line(c.line), c.shown) << c.shown;
}

// A field is quoted where a comma, a quote or either line end would otherwise end it or its row
// early (a CR alone too: spreadsheets end a row there); nothing else is.
TEST(CsvField, QuotedWhereItWouldOtherwiseEndEarly)
{
    const struct {
        std::string text, field;
    } cases[] = {
        {"SCAN01.RES", "SCAN01.RES"},
        {"", ""},
        {" a b\t\x01", " a b\t\x01"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"A\rB", "\"A\rB\""},
        {"A\nB", "\"A\nB\""},
        {"A\r\n", "\"A\r\n\""},
        {"\r", "\"\r\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resdump::csv_field(c.text), c.field) << resdump::shown_line(c.text);
}

using resdump::line_end;

// Today's translation, in short; its title ends in CR, which only the line ends around it tell
// apart from a CR LF.
const std::vector<std::string> audit_lines = {
    "GRAPH TITLE: A\rB\r",    "CARRIER FREQUENCY:    10000000.000 Hz.",
    "START DATE:  3/14/1996", "STOP  DATE:  3/14/1996",
    "START TIME:  9:27:5",    "STOP  TIME:  9:41:38",
    " 1.000, -100.28",        " 1.062, -100.22, ***SPUR***",
};

// `lines` with the ends `ends` spells, a letter a line: c CR LF, l LF, n none; lines past its
// length left out.
std::string with_ends(const std::vector<std::string>& lines, const std::string& ends)
{
    std::string text;
    for (std::size_t i = 0; i < ends.size(); ++i)
        text += lines.at(i) + (ends[i] == 'c' ? "\r\n" : ends[i] == 'l' ? "\n" : "");
    return text;
}

std::vector<std::string> changed(std::size_t index, const std::string& line)
{
    std::vector<std::string> lines = audit_lines;
    lines.at(index) = line;
    return lines;
}

const std::string audit_today = with_ends(audit_lines, "llllllll");

TEST(CompareOldTranslation, LineEndsOfATextThatIsTheSame)
{
    const struct {
        const char* what;
        std::string old;
        line_end ends;
        long change_line; // 0 for none
        line_end from, to;
        bool dos_eof;
        std::string summary;
    } cases[] = {
        {"LF", with_ends(audit_lines, "llllllll"), line_end::lf, 0, line_end::none, line_end::none,
         false, "LF"},
        {"CR LF", with_ends(audit_lines, "cccccccc"), line_end::crlf, 0, line_end::none,
         line_end::none, false, "CR LF"},
        {"CR LF, LF from line 4", with_ends(audit_lines, "ccclllll"), line_end::crlf, 4,
         line_end::crlf, line_end::lf, false, "line ends change from CR LF to LF at line 4"},
        {"LF, CR LF from line 3", with_ends(audit_lines, "llcccccc"), line_end::lf, 3, line_end::lf,
         line_end::crlf, false, "line ends change from LF to CR LF at line 3"},
        {"the last line LF", with_ends(audit_lines, "cccccccl"), line_end::crlf, 8, line_end::crlf,
         line_end::lf, false, "line ends change from CR LF to LF at line 8"},
        {"each line otherwise", with_ends(audit_lines, "clclclcl"), line_end::crlf, 2,
         line_end::crlf, line_end::lf, false, "line ends change from CR LF to LF at line 2"},
        {"CR LF and ^Z", with_ends(audit_lines, "cccccccc") + "\x1a", line_end::crlf, 0,
         line_end::none, line_end::none, true, "CR LF, ends with ^Z"},
        {"LF and ^Z", with_ends(audit_lines, "llllllll") + "\x1a", line_end::lf, 0, line_end::none,
         line_end::none, true, "LF, ends with ^Z"},
        {"CR LF, LF from line 5, and ^Z", with_ends(audit_lines, "ccccllll") + "\x1a",
         line_end::crlf, 5, line_end::crlf, line_end::lf, true,
         "line ends change from CR LF to LF at line 5, ends with ^Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const resdump::translation_comparison r =
            resdump::compare_old_translation(audit_today, c.old);
        EXPECT_FALSE(r.difference.has_value());
        EXPECT_EQ(r.ends, c.ends);
        EXPECT_EQ(r.dos_eof, c.dos_eof);
        EXPECT_EQ(r.same(), c.change_line == 0);
        ASSERT_EQ(r.ends_change.has_value(), c.change_line != 0);
        if (r.ends_change) {
            EXPECT_EQ(r.ends_change->line, c.change_line);
            EXPECT_EQ(r.ends_change->from, c.from);
            EXPECT_EQ(r.ends_change->to, c.to);
        }
        EXPECT_EQ(resdump::line_ends_summary(r), c.summary);
    }
}

// A CR LF translation of thousands of lines whose end was written again with LF.
TEST(CompareOldTranslation, TheLineWhereCrLfGivesWayToLf)
{
    std::string today, old;
    for (int i = 1; i <= 6000; ++i) {
        const std::string line = std::to_string(i) + ".000, -" + std::to_string(i % 97) + ".50";
        today += line + "\n";
        old += line + (i < 4321 ? "\r\n" : "\n");
    }
    const resdump::translation_comparison r = resdump::compare_old_translation(today, old);
    EXPECT_FALSE(r.difference.has_value());
    ASSERT_TRUE(r.ends_change.has_value());
    EXPECT_EQ(r.ends_change->line, 4321);
    EXPECT_EQ(resdump::line_ends_summary(r), "line ends change from CR LF to LF at line 4321");
}

TEST(CompareOldTranslation, TheFirstLineWhoseTextDiffers)
{
    const std::string spur_line = " 1.062, -100.22, ***SPUR***";
    const struct {
        const char* what;
        std::string old;
        long line, column;
        std::string expected, found;
        bool expected_end, found_end, unended;
        line_end ends;
        long change_line;
    } cases[] = {
        {"a digit, LF", with_ends(changed(6, " 1.000, -100.29"), "llllllll"), 7, 15,
         " 1.000, -100.28", " 1.000, -100.29", false, false, false, line_end::lf, 0},
        {"a digit, CR LF", with_ends(changed(6, " 1.000, -100.29"), "cccccccc"), 7, 15,
         " 1.000, -100.28", " 1.000, -100.29", false, false, false, line_end::crlf, 0},
        {"LF from line 4, a digit at line 7", with_ends(changed(6, " 1.000, -100.29"), "ccclllll"),
         7, 15, " 1.000, -100.28", " 1.000, -100.29", false, false, false, line_end::crlf, 4},
        {"a date at line 3, LF from line 6",
         with_ends(changed(2, "START DATE:  3/15/1996"), "ccccclll"), 3, 17,
         "START DATE:  3/14/1996", "START DATE:  3/15/1996", false, false, false, line_end::crlf,
         6},
        {"cut short", with_ends(audit_lines, "ccccc"), 6, 0, "STOP  TIME:  9:41:38", "", false,
         true, false, line_end::crlf, 0},
        {"a line more", audit_today + "x\n", 9, 0, "", "x", true, false, false, line_end::lf, 0},
        {"no last line end, LF", with_ends(audit_lines, "llllllln"), 8, 28, spur_line, spur_line,
         false, false, true, line_end::lf, 0},
        {"no last line end, CR LF", with_ends(audit_lines, "cccccccn"), 8, 28, spur_line, spur_line,
         false, false, true, line_end::crlf, 0},
        {"a CR alone at the end", with_ends(audit_lines, "cccccccn") + "\r", 8, 28, spur_line,
         spur_line + "\r", false, false, true, line_end::crlf, 0},
        {"empty", "", 1, 0, "GRAPH TITLE: A\rB\r", "", false, true, false, line_end::none, 0},
        {"^Z alone", "\x1a", 1, 0, "GRAPH TITLE: A\rB\r", "", false, true, false, line_end::none,
         0},
        {"^Z not at the end", with_ends(changed(4, "\x1aSTART TIME:  9:27:5"), "cccccccc"), 5, 1,
         "START TIME:  9:27:5", "\x1aSTART TIME:  9:27:5", false, false, false, line_end::crlf, 0},
        {"title without its CR, LF", with_ends(changed(0, "GRAPH TITLE: A\rB"), "llllllll"), 1, 17,
         "GRAPH TITLE: A\rB\r", "GRAPH TITLE: A\rB", false, false, false, line_end::lf, 0},
        {"title without its CR, CR LF", with_ends(changed(0, "GRAPH TITLE: A\rB"), "cccccccc"), 1,
         17, "GRAPH TITLE: A\rB\r", "GRAPH TITLE: A\rB", false, false, false, line_end::crlf, 0},
        // The same bytes as the case before: the line after the title tells how to read it.
        {"LF after the title, then CR LF", with_ends(audit_lines, "lccccccc"), 1, 17,
         "GRAPH TITLE: A\rB\r", "GRAPH TITLE: A\rB", false, false, false, line_end::crlf, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const resdump::translation_comparison r =
            resdump::compare_old_translation(audit_today, c.old);
        EXPECT_FALSE(r.same());
        ASSERT_TRUE(r.difference.has_value());
        const resdump::line_difference& d = *r.difference;
        EXPECT_EQ(d.line, c.line);
        EXPECT_EQ(d.column, c.column);
        EXPECT_EQ(d.expected.text, c.expected);
        EXPECT_EQ(d.found.text, c.found);
        EXPECT_FALSE(d.expected.cut_before || d.expected.cut_after || d.found.cut_before ||
                     d.found.cut_after);
        EXPECT_EQ(d.expected_end, c.expected_end);
        EXPECT_EQ(d.found_end, c.found_end);
        EXPECT_EQ(d.found_unended, c.unended);
        EXPECT_EQ(r.ends, c.ends);
        EXPECT_EQ(r.ends_change ? r.ends_change->line : 0, c.change_line);
    }
}

// A line of 5,000 characters, every stretch of it unlike any other, that differs at one column:
// both quotes keep to 100 characters, hold that column with what leads up to it, sit at the same
// place in their lines, and say where they were cut.
TEST(CompareOldTranslation, ALongLineIsQuotedAroundItsColumn)
{
    std::string long_line;
    for (int i = 0; long_line.size() < 5000; ++i) {
        char group[16];
        std::snprintf(group, sizeof group, "%04d,", i);
        long_line += group;
    }
    ASSERT_EQ(long_line.size(), 5000u);
    const auto check = [](const resdump::excerpt& e, const std::string& line, long column) {
        ASSERT_EQ(e.text.size(), resdump::excerpt_characters);
        const std::size_t offset = line.find(e.text);
        ASSERT_NE(offset, std::string::npos);
        const std::size_t at = static_cast<std::size_t>(column - 1);
        EXPECT_LE(offset, at);
        if (at < line.size()) {
            EXPECT_LT(at, offset + e.text.size());
        }
        EXPECT_GE(at - offset, std::min<std::size_t>(at, 30));
        EXPECT_EQ(e.cut_before, offset > 0);
        EXPECT_EQ(e.cut_after, offset + e.text.size() < line.size());
    };
    for (const long column : {1L, 2L, 30L, 31L, 40L, 41L, 42L, 100L, 101L, 2500L, 4900L, 4940L,
                              4941L, 4960L, 4961L, 4999L, 5000L}) {
        SCOPED_TRACE(column);
        std::string other = long_line;
        other[static_cast<std::size_t>(column - 1)] = '#';
        const std::string today = "GRAPH TITLE: X\n" + long_line + "\n 1.000, -100.28\n";
        const std::string old = "GRAPH TITLE: X\r\n" + other + "\r\n 1.000, -100.28\r\n";
        const resdump::translation_comparison r = resdump::compare_old_translation(today, old);
        ASSERT_TRUE(r.difference.has_value());
        EXPECT_EQ(r.difference->line, 2);
        EXPECT_EQ(r.difference->column, column);
        check(r.difference->expected, long_line, column);
        check(r.difference->found, other, column);
        EXPECT_EQ(long_line.find(r.difference->expected.text),
                  other.find(r.difference->found.text));
        EXPECT_LE(resdump::shown_excerpt(r.difference->found).size(),
                  resdump::excerpt_characters + 6);
    }

    // The old line stops at 3,000 characters: its quote is its end, today's the same place.
    const resdump::translation_comparison r =
        resdump::compare_old_translation("GRAPH TITLE: X\n" + long_line + "\n",
                                         "GRAPH TITLE: X\n" + long_line.substr(0, 3000) + "\n");
    ASSERT_TRUE(r.difference.has_value());
    EXPECT_EQ(r.difference->column, 3001);
    EXPECT_EQ(r.difference->found.text, long_line.substr(2900, 100));
    EXPECT_TRUE(r.difference->found.cut_before);
    EXPECT_FALSE(r.difference->found.cut_after);
    check(r.difference->expected, long_line, 3001);
}

TEST(CompareOldTranslation, ColumnsCountCharacters)
{
    const struct {
        const char* what;
        std::string expected, found;
        long column;
    } cases[] = {
        {"ASCII", "ABC", "ABD", 3},
        {"after a DOS byte", "PR\232FLING", "PR\232FLANG", 6},
        {"after a UTF-8 character", "PR\303\234FLING", "PR\303\234FLANG", 6},
        {"a DOS byte against its UTF-8", "PR\232FLING", "PR\303\234FLING", 3},
        {"within a UTF-8 character", "\303\234X", "\303\235X", 1},
        {"a UTF-8 character against a byte of it", "\303\234X", "\303X", 1},
        {"the line end", "25\370C", "25\370C!", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const resdump::translation_comparison r =
            resdump::compare_old_translation(c.expected + "\n", c.found + "\n");
        ASSERT_TRUE(r.difference.has_value());
        EXPECT_EQ(r.difference->column, c.column);
    }

    // 3,000 characters of two bytes each, and 3,000 DOS bytes: cut between characters.
    const struct {
        std::string character, other;
        std::size_t bytes;
    } lines[] = {{"\303\251", "\303\250", 2}, {"\202", "\212", 1}};
    for (const auto& l : lines) {
        std::string expected, found;
        for (int i = 0; i < 3000; ++i) {
            expected += l.character;
            found += i == 1499 ? l.other : l.character;
        }
        const resdump::translation_comparison r =
            resdump::compare_old_translation(expected + "\n", found + "\n");
        ASSERT_TRUE(r.difference.has_value());
        EXPECT_EQ(r.difference->column, 1500);
        for (const resdump::excerpt* e : {&r.difference->expected, &r.difference->found}) {
            EXPECT_EQ(e->text.size(), resdump::excerpt_characters * l.bytes);
            EXPECT_EQ(e->text.substr(0, l.bytes), l.character);
            EXPECT_TRUE(e->cut_before && e->cut_after);
        }
        EXPECT_NE(r.difference->found.text.find(l.other), std::string::npos);
    }
}

TEST(CompareOldTranslation, NamesAndQuotesForPeople)
{
    EXPECT_STREQ(resdump::line_end_name(line_end::lf), "LF");
    EXPECT_STREQ(resdump::line_end_name(line_end::crlf), "CR LF");
    EXPECT_STREQ(resdump::line_end_name(line_end::none), "no line end");
    const struct {
        resdump::excerpt e;
        std::string shown;
    } cases[] = {
        {{"A\rB", false, false}, "A\\rB"},
        {{"1.000", true, false}, "...1.000"},
        {{"1.000", false, true}, "1.000..."},
        {{"\x1a", true, true}, "...\\x1a..."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resdump::shown_excerpt(c.e), c.shown);
    EXPECT_EQ(resdump::line_ends_summary(resdump::compare_old_translation(audit_today, "")),
              "no line end");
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

// However long one file takes, no work starts more than twice `jobs` places ahead of the last
// result delivered: the results waiting behind a slow file stay few however many files follow.
TEST(RunInOrder, NoWorkStartsMoreThanTwiceJobsAheadOfWhatWasDelivered)
{
    if (!THREADS_WORK) GTEST_SKIP() << "threads cannot be started under this emulator";
    constexpr unsigned jobs = 4;
    constexpr std::size_t ahead = 2 * jobs;
    for (const std::size_t slow : {0u, 37u}) {
        std::atomic<std::size_t> delivered{0};
        std::mutex m;
        std::condition_variable started;
        std::size_t furthest = 0; // under m
        resdump::run_in_order(
            100, jobs,
            [&](std::size_t i) {
                // Set before run_in_order counts a result delivered: never behind its count.
                EXPECT_LT(i, delivered.load() + ahead) << "slow " << slow;
                std::unique_lock lock(m);
                furthest = std::max(furthest, i);
                started.notify_all();
                if (i == slow) {
                    // Until the others have gone as far as they may, then a while longer, for
                    // one that would go further.
                    started.wait_for(lock, std::chrono::seconds(5),
                                     [&] { return furthest >= slow + ahead - 1; });
                    lock.unlock();
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                }
                return i;
            },
            [&](std::size_t i, std::size_t) { delivered = i + 1; }, [] { return false; });
    }
}

// A stop that comes while the last file is worked on stops nothing: the run never asks again
// once no work is left to start, so it ends as it would have without the stop.
TEST(RunInOrder, AStopDuringTheLastFileStopsNothing)
{
    for (const unsigned jobs : {1u, 4u}) {
        if (jobs > 1 && !THREADS_WORK) continue;
        std::atomic<bool> stop{false};
        std::atomic<int> asked_after{0};
        const std::size_t done = resdump::run_in_order(
            40, jobs,
            [&](std::size_t i) {
                if (i == 39) stop = true;
                return i;
            },
            [](std::size_t, std::size_t) {},
            [&] {
                if (stop) ++asked_after;
                return stop.load();
            });
        EXPECT_EQ(done, 40u) << jobs;
        EXPECT_EQ(asked_after.load(), 0) << jobs;
    }
}

// Where the system starts fewer threads than asked (a limit on a container's tasks), the run goes
// on with those it has, the calling thread at least, says so once, and delivers every result in
// order.
struct few_threads {
    std::size_t allowed;
    std::shared_ptr<std::size_t> started = std::make_shared<std::size_t>(0);
    std::shared_ptr<std::vector<std::string>> said = std::make_shared<std::vector<std::string>>();

    template <class Body> std::jthread start(Body body) const
    {
        if (*started == allowed)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        ++*started;
        return std::jthread(std::move(body));
    }
    void short_of(const std::string& line) const { said->push_back(line); }
};

TEST(RunInOrder, ThreadsThatCannotBeStartedLeaveTheRunToThoseThatCan)
{
    if (!THREADS_WORK) GTEST_SKIP() << "threads cannot be started under this emulator";
    for (const std::size_t allowed : {0u, 2u, 7u}) {
        const few_threads threads{allowed};
        std::vector<std::size_t> delivered;
        const std::size_t done = resdump::run_in_order(
            100, 8, [](std::size_t i) { return i; },
            [&](std::size_t i, std::size_t v) {
                EXPECT_EQ(v, i);
                delivered.push_back(i);
            },
            [] { return false; }, threads);
        EXPECT_EQ(done, 100u) << allowed;
        ASSERT_EQ(delivered.size(), 100u) << allowed;
        for (std::size_t i = 0; i < delivered.size(); ++i)
            EXPECT_EQ(delivered[i], i);
        ASSERT_EQ(threads.said->size(), allowed == 7 ? 0u : 1u) << allowed;
        if (allowed == 2) {
            EXPECT_EQ(
                threads.said->front(),
                "resdump: 5 of 8 threads could not be started (" +
                    std::make_error_code(std::errc::resource_unavailable_try_again).message() +
                    "); going on with 3");
        }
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

// Names fold as folding file systems compare them: letter case beyond ASCII, and an accent
// composed or combined; bytes that are not UTF-8 by their ASCII letters alone.
TEST(FoldedFileName, FoldsAsFoldingFileSystemsCompare)
{
    using resdump::folded_file_name;
    EXPECT_EQ(folded_file_name("SCAN01.RES"), folded_file_name("scan01.res"));
    if (!resdump::unicode_folding) GTEST_SKIP() << "built to compare ASCII letters alone";
    const struct {
        const char *a, *b;
        bool same;
    } pairs[] = {
        {"\xc3\x89T\xc3\x89.RES", "\xc3\xa9t\xc3\xa9.res", true}, // ÉTÉ, été
        {"\xce\xa3\xce\x97\xce\x9c\xce\x91", "\xcf\x83\xce\xb7\xce\xbc\xce\xb1", true}, // Greek
        {"caf\xc3\xa9", "cafe\xcc\x81", true}, // composed, combined
        {"caf\xc3\xa9", "cafe", false},
        {"\xe6\xb8\xac", "\xe6\xb8\xac", true},
        {"A\xff.RES", "a\xff.res", true}, // not UTF-8: ASCII letters alone
        {"\xc3\x89\xff", "\xc3\xa9\xff", false},
        {"\xe2\x84\xaa.RES", "k.res", true}, // the Kelvin sign folds to an ASCII letter
    };
    for (const auto& p : pairs)
        EXPECT_EQ(folded_file_name(p.a) == folded_file_name(p.b), p.same) << p.a << " " << p.b;
}

// A name of ASCII alone folds by its ASCII letters, as the Unicode folding folds it: every
// character, alone and between letters of both cases.
TEST(FoldedFileName, AsciiAloneFoldsAsUnicodeFoldsIt)
{
    for (int c = 1; c < 0x80; ++c)
        for (const std::string& name : {std::string(1, static_cast<char>(c)),
                                        "A" + std::string(1, static_cast<char>(c)) + "z.RES"})
            EXPECT_EQ(resdump::folded_file_name(name), resdump::unicode_folded_file_name(name))
                << "character " << c;
}

// A file's failure is its answer's `failure`, never its output, and an answer that came is
// that answer.
TEST(Guarded, TheFailureGoesWhereTheAnswerKeepsIt)
{
    struct answer {
        std::string text, failure;
    };
    const answer a = resdump::guarded<answer>([]() -> answer { throw std::bad_alloc(); });
    EXPECT_EQ(a.text, "");
    EXPECT_EQ(a.failure, "not enough memory");
    EXPECT_EQ(
        resdump::guarded<answer>([]() -> answer { throw std::runtime_error("broken"); }).failure,
        "broken");
    const answer came = resdump::guarded<answer>([] { return answer{"ok", ""}; });
    EXPECT_EQ(came.text, "ok");
    EXPECT_EQ(came.failure, "");
}

// A folder's names tell which names are not there only when every one of them was read.
TEST(Outputs, AFolderReadWholeOrNot)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "resdump-folded-names";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "X.TXT") << "x";
    const resdump::folded_names read(folder);
    EXPECT_TRUE(read.complete());
    EXPECT_EQ(read.folding_as("x.txt"), std::vector<std::string>{"X.TXT"});
    EXPECT_TRUE(read.folding_as("Y.TXT").empty());
    std::filesystem::remove_all(folder);
    EXPECT_FALSE(resdump::folded_names(folder).complete());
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

#ifndef _WIN32
// Work in forked processes: every item answered once with its own line, whichever process
// took it; a line cut where a pipe would no longer keep it whole; a process that dies named.
// (qemu-i386, where threads cannot be started, hangs in a forked process too.)
TEST(InProcesses, EveryItemIsAnsweredOnceWithItsLine)
{
    const int parent = getpid();
    for (const unsigned jobs : {1u, 4u}) {
        if (jobs > 1 && !THREADS_WORK) continue;
        std::vector<std::string> answers(200);
        std::set<std::string> workers;
        const resdump::processes_outcome o = resdump::in_processes(
            answers.size(), jobs,
            [&](std::size_t i) {
                return "item " + std::to_string(i) + " by " + std::to_string(getpid()) +
                       "\nnot this";
            },
            [&](std::size_t i, const std::string& answer) {
                EXPECT_TRUE(answers[i].empty()) << i;
                answers[i] = answer;
            });
        EXPECT_EQ(o.answered, answers.size());
        EXPECT_EQ(o.lost, "");
        for (std::size_t i = 0; i < answers.size(); ++i) {
            const std::string head = "item " + std::to_string(i) + " by ";
            ASSERT_EQ(answers[i].substr(0, head.size()), head);
            workers.insert(answers[i].substr(head.size()));
        }
        if (jobs == 1)
            EXPECT_EQ(workers, std::set<std::string>{std::to_string(parent)});
        else
            EXPECT_EQ(workers.count(std::to_string(parent)), 0u);
    }
}

TEST(InProcesses, ALongAnswerIsCutWhereAPipeKeepsItWhole)
{
    if (!THREADS_WORK) GTEST_SKIP() << "processes forked under this emulator hang, as threads do";
    // A two-byte character across the cut is left out whole.
    const std::string long_answer = std::string(5000, 'b');
    std::string wide;
    for (int i = 0; i < 3000; ++i)
        wide += "\xc3\xa9";
    std::vector<std::string> answers(2);
    resdump::in_processes(
        2, 2, [&](std::size_t i) { return i == 0 ? long_answer : wide; },
        [&](std::size_t i, const std::string& answer) { answers[i] = answer; });
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string& whole = i == 0 ? long_answer : wide;
        EXPECT_LT(answers[i].size(), std::size_t{PIPE_BUF} - 16) << i;
        EXPECT_GT(answers[i].size(), std::size_t{400}) << i;
        EXPECT_EQ(whole.compare(0, answers[i].size(), answers[i]), 0) << i;
    }
    EXPECT_EQ(answers[1].size() % 2, 0u);
}

TEST(InProcesses, AProcessThatDiesIsNamedAndItsItemsAreNotAnswered)
{
    if (!THREADS_WORK) GTEST_SKIP() << "processes forked under this emulator hang, as threads do";
    std::size_t answered = 0;
    const resdump::processes_outcome o = resdump::in_processes(
        50, 3,
        [](std::size_t i) {
            if (i == 7) std::raise(SIGKILL);
            return std::string("done");
        },
        [&](std::size_t, const std::string&) { ++answered; });
    EXPECT_EQ(o.answered, answered);
    EXPECT_LT(o.answered, 50u);
    EXPECT_EQ(o.lost, "a process working on them ended by signal 9");
}
#endif

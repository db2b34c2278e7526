// What resdump leaves under the names it writes, whatever happens: the right bytes or what was
// there before, never another file's text, a part of a file, a file it did not decide to replace,
// a leftover, or a success that was not one; and inputs and names that cannot hang or garble it.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// The tests that start a shell need one, and a native build that bash can run directly.
#ifndef _WIN32
bool native_posix()
{
    return std::string(RUN_PREFIX).empty() && fs::exists("/bin/bash");
}
#endif

class ResdumpSafety : public ResdumpRunner {
  protected:
    // Every entry below a folder, hidden ones and links included, so that anything left shows.
    std::vector<std::string> tree(const std::string& folder) const
    {
        std::vector<std::string> names;
        if (!fs::exists(dir() / folder)) return names;
        for (const auto& e : fs::recursive_directory_iterator(dir() / folder))
            if (!e.is_directory())
                names.push_back(fs::relative(e.path(), dir() / folder).generic_string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// A temporary name that is also a final name let one file's translation land under another's.
TEST_F(ResdumpSafety, TemporaryNamesNeverMeetFinalNames)
{
    fs::create_directories(dir() / "in");
    const std::vector<std::string> stems = {"A", "A.part-0", "A.part-1", ".A.TXT.trcx-1-0", "B"};
    for (const std::string& stem : stems)
        put("in/" + stem + ".RES", text_of(small_file("FILE " + stem)));
    for (int round = 0; round < 5; ++round) {
        fs::remove_all(dir() / "out");
        const run_result r = run("translate in -o out" + jobs);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(from_text_mode(r.out),
                  "5 translated, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
        for (const std::string& stem : stems)
            EXPECT_EQ(contents("out/" + stem + ".TXT"), trcxlate_text("in/" + stem + ".RES"))
                << stem;
        EXPECT_EQ(tree("out").size(), stems.size());
    }
}

// Translations beside the files, where the DOS program put them: the old ones stay unless
// --overwrite; the same bytes are left untouched (not even their time changes), so that a re-run
// writes nothing.
TEST_F(ResdumpSafety, OldTranslationsAreKeptAndReRunsWriteNothing)
{
    fs::create_directories(dir() / "arch");
    put("arch/SCAN01.RES", text_of(small_file("FIRST")));
    put("arch/SCAN02.RES", text_of(small_file("SECOND")));
    const std::string old = dos_text(from_text_mode(trcxlate_text("arch/SCAN01.RES")));
    put("arch/SCAN01.TXT", old);

    run_result r = run("translate arch -o arch --lf" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_text_mode(r.out), "1 translated, 0 unchanged, 1 kept, 0 failed, 0 skipped\n");
    EXPECT_EQ(plain(r.err), "arch/SCAN01.RES: kept arch/SCAN01.TXT: it exists and "
                            "differs; --overwrite replaces it\n");
    EXPECT_EQ(contents("arch/SCAN01.TXT"), old);

    // The same bytes again: nothing is written, the files keep their times.
    const auto long_ago = fs::last_write_time(dir() / "arch/SCAN01.TXT") - std::chrono::hours(24);
    for (const char* name : {"arch/SCAN01.TXT", "arch/SCAN02.TXT"})
        fs::last_write_time(dir() / name, long_ago);
    r = run("translate arch -o arch --crlf" + jobs);
    EXPECT_EQ(r.status, 1); // SCAN02.TXT has LF line ends
    EXPECT_EQ(from_text_mode(r.out), "0 translated, 1 unchanged, 1 kept, 0 failed, 0 skipped\n");
    for (const char* name : {"arch/SCAN01.TXT", "arch/SCAN02.TXT"})
        EXPECT_EQ(fs::last_write_time(dir() / name), long_ago) << name;

    r = run("translate arch -o arch --lf --overwrite" + jobs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(from_text_mode(r.out), "1 translated, 1 unchanged, 0 kept, 0 failed, 0 skipped\n");
    EXPECT_EQ(contents("arch/SCAN01.TXT"), from_text_mode(trcxlate_text("arch/SCAN01.RES")));
    EXPECT_EQ(fs::last_write_time(dir() / "arch/SCAN02.TXT"), long_ago);
    EXPECT_EQ(tree("arch"),
              (std::vector<std::string>{"SCAN01.RES", "SCAN01.TXT", "SCAN02.RES", "SCAN02.TXT"}));

    // Exports and images decide the same way.
    put("exported.csv", std::string("not this file's points\n"));
    r = run("csv arch/SCAN01.RES -o exported.csv");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contents("exported.csv"), "not this file's points\n");
    EXPECT_EQ(run("csv arch/SCAN01.RES -o exported.csv --overwrite").status, 0);
    EXPECT_EQ(run("csv arch/SCAN01.RES -o exported.csv").status, 0);
    EXPECT_EQ(contents("exported.csv").substr(0, 5), "kind,");
}

// Names that differ only in letter case are one file on many file systems (vfat, exFAT, SMB,
// casefolded folders): one of them is refused before anything is written, on every system.
TEST_F(ResdumpSafety, NamesThatFoldTogetherClash)
{
    fs::create_directories(dir() / "in");
    put("in/SCAN.RES", text_of(small_file("UPPER")));
    put("in/scan.res", text_of(small_file("LOWER")));
    if (std::distance(fs::directory_iterator(dir() / "in"), {}) == 1)
        GTEST_SKIP() << "this file system ignores letter case itself";
    const run_result r = run("translate in -o out" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(from_text_mode(r.out), "1 translated, 0 unchanged, 0 kept, 1 failed, 0 skipped\n");
    EXPECT_EQ(plain(r.err),
              "in/scan.res: not written: out/scan.TXT is also the output of in/SCAN.RES, as "
              "SCAN.TXT (names that differ only in letter case are one file on many file "
              "systems)\n");
    EXPECT_EQ(tree("out"), std::vector<std::string>{"SCAN.TXT"});
}

#ifdef RESDUMP_FOLDS_UNICODE
// Beyond ASCII the same: names that a folding file system takes as one (letter case in Latin and
// Greek, an accent composed or combined) clash where this one keeps them apart.
TEST_F(ResdumpSafety, NamesThatFoldTogetherBeyondAsciiClash)
{
    const struct {
        const char *first, *second;
    } pairs[] = {
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9"},                               // ÉTÉ, été
        {"\xce\xa3\xce\x97\xce\x9c\xce\x91", "\xcf\x83\xce\xb7\xce\xbc\xce\xb1"}, // ΣΗΜΑ, σημα
        {"caf\xc3\xa9", "cafe\xcc\x81"}, // café composed, combined
        {"STRASSE", "stra\xc3\x9f"
                    "e"}, // ß folds to ss
    };
    for (const auto& p : pairs) {
        fs::remove_all(dir() / "in");
        fs::remove_all(dir() / "out");
        fs::create_directories(dir() / "in");
        put(std::string("in/") + p.first + ".RES", text_of(small_file("FIRST")));
        put(std::string("in/") + p.second + ".RES", text_of(small_file("SECOND")));
        if (std::distance(fs::directory_iterator(dir() / "in"), {}) == 1)
            GTEST_SKIP() << "this file system folds names itself";
        const run_result r = run("translate in -o out" + jobs);
        EXPECT_EQ(r.status, 1) << p.second;
        EXPECT_EQ(from_text_mode(r.out), "1 translated, 0 unchanged, 0 kept, 1 failed, 0 skipped\n")
            << p.second;
        EXPECT_NE(plain(r.err).find("is also the output of in/"), std::string::npos)
            << plain(r.err);
        EXPECT_NE(plain(r.err).find("or in how an accent is written, are one file"),
                  std::string::npos)
            << plain(r.err);
        EXPECT_EQ(tree("out").size(), 1u) << p.second;
    }
}
#endif

TEST_F(ResdumpSafety, AFolderThatCannotBeMadeIsToldOnce)
{
    fs::create_directories(dir() / "in/sub");
    for (const char* name : {"in/sub/A.RES", "in/sub/B.RES", "in/sub/C.RES", "in/D.RES"})
        put(name, text_of(small_file(name)));
    fs::create_directories(dir() / "out");
    put("out/sub", std::string("a file where a folder should go"));
    const run_result r = run("translate in -o out" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.err),
              "resdump: cannot create folder out/sub: a file of that name is there; 3 files "
              "not written\n");
    EXPECT_EQ(from_text_mode(r.out), "1 translated, 0 unchanged, 0 kept, 3 failed, 0 skipped\n");
}

#ifndef _WIN32
// Only regular files are written in the folders a run names: a link to a device or a FIFO
// there is refused, not written through or waited on; a FIFO or a device named as an input is
// not opened.
TEST_F(ResdumpSafety, LinksToDevicesAndFifosAreRefusedNotOpened)
{
    fs::create_directories(dir() / "in");
    fs::create_directories(dir() / "out");
    for (const char* name : {"in/DEV.RES", "in/FIFO.RES", "in/GOOD.RES"})
        put(name, text_of(small_file(name)));
    fs::create_symlink("/dev/null", dir() / "out/DEV.TXT");
    ASSERT_EQ(mkfifo(path("out/FIFO.TXT").c_str(), 0600), 0);
    run_result r = run("translate in -o out" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "in/DEV.RES: not written: out/DEV.TXT is not a regular file (a character device)\n"
              "in/FIFO.RES: not written: out/FIFO.TXT is not a regular file (a FIFO)\n");
    EXPECT_EQ(r.out, "1 translated, 0 unchanged, 0 kept, 2 failed, 0 skipped\n");
    EXPECT_TRUE(fs::is_fifo(dir() / "out/FIFO.TXT"));
#ifdef RESDUMP_HAS_PLOT
    // The same for images drawn several at a time, each in a process of its own.
    if (THREADS_WORK) {
        ASSERT_EQ(mkfifo(path("out/g-FIFO.png").c_str(), 0600), 0);
        r = run("plot in/FIFO.RES in/GOOD.RES -o out/g.png --jobs 2");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err,
                  "in/FIFO.RES: not written: out/g-FIFO.png is not a regular file (a FIFO)\n");
        EXPECT_EQ(r.out, "1 written, 0 unchanged, 0 kept, 1 failed, 0 skipped\n");
    }
#endif

    ASSERT_EQ(mkfifo(path("in/PIPE.RES").c_str(), 0600), 0);
    r = run("check in/PIPE.RES /dev/zero in/GOOD.RES");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "in/PIPE.RES: not a regular file (a FIFO)\n"
                     "/dev/zero: not a regular file (a character device)\n"
                     "in/GOOD.RES: ok\n"
                     "3 files: 1 ok, 2 not ok, 0 with notes, 0 skipped\n");
    // Named on purpose with -o, standard output and /dev/null are written as they are.
    EXPECT_EQ(run("csv in/GOOD.RES -o /dev/null").status, 0);
    r = run("csv in/GOOD.RES -o /dev/stdout");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(0, 5), "kind,");
}

// Names are shown so that each file keeps to its one line and no terminal is sent a control
// sequence, whatever bytes they hold.
TEST_F(ResdumpSafety, NamesWithControlCharactersAreEscaped)
{
    const std::string name = "A\x1b]0;owned\x07\nB\xff\xc3\xa9.RES";
    put(name, text_of(small_file("NAMED")));
    const run_result r = run_command(resdump, {"check", name, "MISSING\x1b[2J.RES"});
    EXPECT_EQ(r.out, "A\\x1b]0;owned\\x07\\x0aB\\xff\xc3\xa9.RES: ok\n"
                     "MISSING\\x1b[2J.RES: cannot open: No such file or directory\n"
                     "2 files: 1 ok, 1 not ok, 0 with notes, 0 skipped\n");
}

// Every write is checked, standard output's too: a full disk is a failure, never exit 0.
TEST_F(ResdumpSafety, AFullStandardOutputIsAFailure)
{
    if (!native_posix() || !fs::exists("/dev/full")) GTEST_SKIP() << "needs bash and /dev/full";
    put("A.RES", text_of(small_file("A")));
    for (const char* command : {"csv A.RES", "json A.RES A.RES", "info A.RES", "info --json A.RES",
                                "check A.RES", "translate A.RES -o out"}) {
        const run_result r = shell("(" + joined(resdump) + " " + command + " > /dev/full)");
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.err, "resdump: cannot write standard output: No space left on device\n")
            << command;
    }
}

// An image that cannot be written whole leaves the one that was there; none is made in a
// temporary folder that may be full.
TEST_F(ResdumpSafety, AnImageIsWrittenWholeOrNotAtAll)
{
#ifdef RESDUMP_HAS_PLOT
    if (!native_posix()) GTEST_SKIP() << "needs bash, for the file size limit";
    put("A.RES", text_of(example_measurement(false)));
    put("B.RES", text_of(small_file("OTHER")));
    ASSERT_EQ(run("plot A.RES -o g.png").status, 0);
    const std::string good = contents("g.png");
    run_result r =
        shell("ulimit -f 20; exec " + joined(resdump) + " plot B.RES -o g.png --overwrite");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "B.RES: cannot write g.png: File too large\n");
    EXPECT_EQ(contents("g.png"), good);
    r = shell("ulimit -f 20; exec " + joined(resdump) + " plot A.RES -o n.svg");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists("n.svg"));
    EXPECT_EQ(tree("."), (std::vector<std::string>{"A.RES", "B.RES", "g.png"}));
#else
    GTEST_SKIP() << "built without plotting";
#endif
}

// --overwrite writes nothing where the same bytes are there, however little room is left; a
// replacement that cannot be written whole leaves the old file.
TEST_F(ResdumpSafety, OverwriteWritesOnlyWhatDiffers)
{
    if (!native_posix()) GTEST_SKIP() << "needs bash, for the file size limit";
    put("A.RES", text_of(example_measurement(false)));
    ASSERT_EQ(run("translate A.RES -o out").status, 0);
    const std::string good = contents("out/A.TXT");
    ASSERT_GT(good.size(), 20u * 512);
    const std::string limited = "ulimit -f 20; exec " + joined(resdump) + " translate" + jobs;
    run_result r = shell(limited + " A.RES -o out --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(plain(r.out), "0 translated, 1 unchanged, 0 kept, 0 failed, 0 skipped\n");
    for (const std::string& old : {good.substr(0, good.size() - 1), good + "x", "x" + good}) {
        put("out/A.TXT", old);
        r = shell(limited + " A.RES -o out --overwrite");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "A.RES: cannot write out/A.TXT: File too large\n");
        EXPECT_EQ(contents("out/A.TXT"), old);
        ASSERT_EQ(run("translate A.RES -o out --overwrite").status, 0);
        EXPECT_EQ(contents("out/A.TXT"), good);
    }
    EXPECT_EQ(tree("out"), (std::vector<std::string>{"A.TXT"}));
}

// An old translation is read only as far as it could match, so that a huge or unreadable one
// is that file's answer and the files after it are still compared.
TEST_F(ResdumpSafety, VerifyIsBoundedAndNeverStopsAtAFile)
{
    if (!native_posix()) GTEST_SKIP() << "needs /proc and a sparse file";
    fs::create_directories(dir() / "arch");
    for (const char* name : {"A", "B", "C"})
        put(std::string("arch/") + name + ".RES", text_of(small_file(name)));
    fs::create_symlink("/proc/self/mem", dir() / "arch/A.TXT");
    // 3 GiB of NUL bytes, sparse, without a line end: read whole, it would not fit the limit.
    put("arch/B.TXT", std::string());
    fs::resize_file(path("arch/B.TXT"), 3ull << 30);
    put("arch/C.TXT", trcxlate_text("arch/C.RES"));
#ifdef __SANITIZE_ADDRESS__
    const std::string limit; // the sanitizer reserves more address space than any limit allows
#else
    const std::string limit = "ulimit -v 2000000; ";
#endif
    const run_result r = shell(limit + "exec " + joined(resdump) + " verify arch" + jobs);
    std::string nul_bytes;
    for (int i = 0; i < 100; ++i)
        nul_bytes += "\\x00";
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "arch/A.RES: cannot read arch/A.TXT: Input/output error\n"
                     "arch/B.RES: line 1 of arch/B.TXT differs at column 1: expected \"GRAPH "
                     "TITLE: B\", found \"" +
                         nul_bytes +
                         "...\"\n"
                         "arch/C.RES: ok (LF)\n"
                         "3 files: 1 ok, 1 differ, 0 without translation, 1 failed, 0 "
                         "skipped\n")
        << r.err;
}

#endif

// Links that meet again (each level's two links lead to the next level) would make the walk
// visit the last folder 2^20 times; each folder is walked once.
TEST_F(ResdumpSafety, EachFolderIsWalkedOnce)
{
    std::error_code ec;
    constexpr int depth = 20;
    for (int level = 0; level < depth; ++level) {
        const fs::path here = dir() / ("L" + std::to_string(level));
        fs::create_directories(here);
        for (const char* link : {"a", "b"}) {
            fs::create_directory_symlink("../L" + std::to_string(level + 1), here / link, ec);
            if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
        }
    }
    fs::create_directories(dir() / ("L" + std::to_string(depth)));
    put("L" + std::to_string(depth) + "/X.RES", text_of(small_file("DEEP")));
    const run_result r = run("check L0");
    EXPECT_EQ(r.status, 0);
    const std::string out = plain(r.out), err = plain(r.err);
    // Depth first: the deepest folder's second link is met first.
    std::string path = "L0", expected;
    for (int level = 0; level < depth; ++level) {
        expected = "resdump: " + path + "/b: the same folder as " + path +
                   "/a, not walked again\n" + expected;
        path += "/a";
    }
    EXPECT_EQ(out, path + "/X.RES: ok\n1 file: 1 ok, 0 not ok, 0 with notes, " +
                       std::to_string(depth) + " skipped\n");
    EXPECT_EQ(err, expected);
}

#ifndef _WIN32
// A run waiting for a reader of the FIFO it was told to write ends at the first SIGTERM; one
// that waits on a pipe no one reads, at the second.
TEST_F(ResdumpSafety, ASignalEndsARunThatWaitsOnAPipe)
{
    if (!native_posix()) GTEST_SKIP() << "needs bash";
    fs::create_directories(dir() / "arch");
    for (int n = 0; n < 40; ++n)
        put("arch/F" + std::to_string(n) + ".RES", text_of(example_measurement(true)));
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    const std::string program = joined(resdump);
    run_result r = shell("timeout -s KILL 20 bash -c '" + program +
                         " csv arch/F0.RES -o fifo & p=$!; sleep 0.5; kill -TERM $p; wait $p; "
                         "echo status $?'");
    EXPECT_EQ(r.out, "0 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\nstatus 143\n");
    EXPECT_EQ(r.err, "resdump: stopped by SIGTERM; 1 file not done\n");
    r = shell("timeout -s KILL 20 bash -c '(exec 3<fifo; sleep 10) & " + program +
              " csv arch > fifo & p=$!; sleep 1; kill -TERM $p; sleep 0.5; "
              "kill -0 $p && echo waits; kill -TERM $p; wait $p; echo status $?'");
    EXPECT_EQ(r.out, "waits\nstatus 143\n");
}

// SIGINT, SIGTERM and SIGHUP end a run between files, SIGKILL anywhere: whenever it comes,
// every name holds its whole translation or nothing, nothing else is left, and a re-run
// finishes the job. Where the system has no unnamed files (here: without /proc, in a mount
// namespace of its own) a killed run leaves hidden files, which the next run removes and names.
TEST_F(ResdumpSafety, StoppedAnywhereLeavesOnlyWholeFiles)
{
    if (!native_posix()) GTEST_SKIP() << "needs bash, to send signals";
    fs::create_directories(dir() / "in");
    constexpr int files = 300;
    const std::string full = text_of(example_measurement(true));
    for (int i = 0; i < files; ++i)
        put("in/F" + std::to_string(1000 + i) + ".RES", full);
    const std::string expected = trcxlate_text("in/F1000.RES");
#ifdef __SANITIZE_ADDRESS__
    const bool private_mounts = false; // the sanitizer cannot run without /proc
#else
    const bool private_mounts =
        shell("unshare -m bash -c 'mount -t tmpfs none /proc && ! test -e /proc/self'").status == 0;
#endif

    struct attempt {
        const char* signal;
        int status; // bash reports a process a signal ended as 128 + its number
        bool without_proc;
    };
    const std::vector<attempt> attempts = {{"INT", 130, false}, {"TERM", 143, false},
                                           {"HUP", 129, false}, {"KILL", 137, false},
                                           {"KILL", 137, true}, {"INT", 130, true}};
    for (const attempt& a : attempts) {
        if (a.without_proc && !private_mounts) continue;
        for (const char* delay : {"0.01", "0.04", "0.1"}) {
            fs::remove_all(dir() / "out");
            const std::string command = joined(resdump) + " translate in -o out --jobs 2";
            const std::string wrapped =
                a.without_proc
                    ? "exec unshare -m bash -c 'mount -t tmpfs none /proc && exec " + command + "'"
                    : "exec " + command;
            // Job control, so that the background run does not start with SIGINT ignored.
            const run_result r =
                shell("bash -mc \"(" + wrapped + ") > run.out 2> run.err & sleep " + delay +
                      "; kill -" + a.signal + " \\$!; wait \\$!; echo \\$?\"");
            const int status = std::stoi(r.out);
            // The run may have finished before the signal came.
            EXPECT_TRUE(status == a.status || status == 0)
                << a.signal << " " << delay << ": " << status << " " << contents("run.err");
            // Stopped after it started to work (a signal before it can catch one ends it at
            // once, as the system does), it says what it did and what it left undone.
            const std::string said = contents("run.out");
            if (status != 0 && a.status != 137 && !said.empty()) {
                EXPECT_EQ(status, a.status);
                EXPECT_NE(
                    contents("run.err").find("resdump: stopped by SIG" + std::string(a.signal)),
                    std::string::npos)
                    << contents("run.err");
                EXPECT_NE(said.find(" translated, 0 unchanged, 0 kept, 0 failed, 0 skipped\n"),
                          std::string::npos)
                    << said;
            }
            std::size_t whole = 0;
            for (const std::string& name : tree("out")) {
                if (name[0] == '.') continue; // what a killed run may leave, looked at below
                EXPECT_EQ(contents("out/" + name), expected) << a.signal << " " << name;
                ++whole;
            }
            const std::vector<std::string> before = tree("out");
            const run_result again = run("translate in -o out" + jobs);
            EXPECT_EQ(again.status, 0) << again.err;
            EXPECT_EQ(again.out, std::to_string(files - whole) + " translated, " +
                                     std::to_string(whole) +
                                     " unchanged, 0 kept, 0 failed, 0 skipped\n");
            for (const std::string& name : before) {
                if (name[0] != '.') continue;
                EXPECT_NE(again.err.find("resdump: removed out/" + name +
                                         ", left by an interrupted run\n"),
                          std::string::npos)
                    << again.err;
            }
            EXPECT_EQ(tree("out").size(), static_cast<std::size_t>(files));
        }
    }
}

#endif

} // namespace

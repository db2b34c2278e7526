// Files written whole or not at all, and never over what the caller did not decide to replace.

#include "trcx/file_identity.hpp"
#include "trcx/output_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using trcx::output_outcome;

namespace {

class OutputFile : public testing::Test {
  protected:
    void SetUp() override
    {
        dir_ =
            fs::temp_directory_path() / ("trcx-output-" + std::to_string(std::random_device{}()));
        ASSERT_TRUE(fs::create_directory(dir_));
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string read(const fs::path& p) const
    {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void put(const fs::path& p, const std::string& text) const
    {
        std::ofstream(p, std::ios::binary) << text;
    }
    // Everything in the folder, so that a temporary file left behind shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
    output_outcome write(const fs::path& target, const std::string& text,
                         trcx::output_settings settings = {}) const
    {
        trcx::output_file out(target, settings);
        out.write(text.data(), text.size());
        return out.commit();
    }

    fs::path dir_;
};

TEST_F(OutputFile, AppearsUnderItsNameOnlyWhenCommitted)
{
    const fs::path target = dir_ / "SCAN01.TXT";
    {
        trcx::output_file out(target);
        ASSERT_TRUE(out.ok()) << out.error();
        ASSERT_TRUE(out.write("GRAPH TITLE: \n", 14));
        EXPECT_FALSE(fs::exists(target));
        // Unfinished, the file has no name at all or a hidden one: no glob takes it.
        for (const std::string& name : names())
            EXPECT_EQ(name[0], '.') << name;
        ASSERT_EQ(out.commit(), output_outcome::written) << out.error();
        EXPECT_EQ(out.identity(), trcx::identity_of(target));
    }
    EXPECT_EQ(read(target), "GRAPH TITLE: \n");
    EXPECT_EQ(names(), std::vector<std::string>{"SCAN01.TXT"});
}

TEST_F(OutputFile, AbandonedLeavesTheTargetAsItWasAndNothingElse)
{
    for (const bool overwrite : {false, true}) {
        const fs::path target = dir_ / "SCAN01.TXT";
        put(target, "the translation of 1996");
        {
            trcx::output_file out(target, {overwrite, false, {}});
            ASSERT_TRUE(out.ok());
            ASSERT_TRUE(out.write("half", 4));
        }
        EXPECT_EQ(read(target), "the translation of 1996");
        EXPECT_EQ(names(), std::vector<std::string>{"SCAN01.TXT"});
        {
            trcx::output_file never(dir_ / "NEW.TXT", {overwrite, false, {}});
            ASSERT_TRUE(never.write("half", 4));
        }
        EXPECT_EQ(names(), std::vector<std::string>{"SCAN01.TXT"});
    }
}

// What is under the name decides: the same bytes are left alone, other bytes kept unless
// replacing was asked for, whether the new text is longer, shorter or as long.
TEST_F(OutputFile, WhatIsThereDecides)
{
    struct case_ {
        std::string there, text;
        bool overwrite;
        output_outcome outcome;
    } cases[] = {
        {"same text\n", "same text\n", false, output_outcome::unchanged},
        {"same text\n", "same text\n", true, output_outcome::unchanged},
        {"", "", false, output_outcome::unchanged},
        {"old text\n", "new text\n", false, output_outcome::kept},
        {"old text\n", "new text\n", true, output_outcome::replaced},
        {"text\nand more\n", "text\n", false, output_outcome::kept},
        {"text\n", "text\nand more\n", false, output_outcome::kept},
        {"text\nand more\n", "text\n", true, output_outcome::replaced},
        {"text\n", "text\nand more\n", true, output_outcome::replaced},
        {"", "text\n", false, output_outcome::kept},
        {std::string(300000, 'a'), std::string(300000, 'a'), false, output_outcome::unchanged},
        {std::string(300000, 'a'), std::string(299999, 'a') + "b", true, output_outcome::replaced},
    };
    for (const case_& c : cases) {
        const fs::path target = dir_ / "X.TXT";
        put(target, c.there);
        const auto before = trcx::identity_of(target);
        const auto written_at = fs::last_write_time(target);
        trcx::output_file out(target, {c.overwrite, false, {}});
        // In pieces, as a translation arrives.
        for (std::size_t at = 0; at < c.text.size(); at += 70000)
            out.write(c.text.data() + at, std::min<std::size_t>(70000, c.text.size() - at));
        EXPECT_EQ(out.commit(), c.outcome) << c.there.size() << " " << out.error();
        EXPECT_EQ(out.identity(), trcx::identity_of(target));
        if (c.outcome == output_outcome::replaced) {
            EXPECT_TRUE(read(target) == c.text) << c.there.size();
        } else {
            EXPECT_TRUE(read(target) == c.there) << c.there.size();
            EXPECT_EQ(trcx::identity_of(target), before);
            EXPECT_EQ(fs::last_write_time(target), written_at);
        }
        EXPECT_EQ(names(), std::vector<std::string>{"X.TXT"});
    }
}

TEST_F(OutputFile, NamesThatCannotBeWritten)
{
    trcx::output_file missing(dir_ / "missing" / "X.TXT");
    EXPECT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("cannot create"), std::string::npos) << missing.error();
    EXPECT_EQ(missing.error_number(), ENOENT);
    EXPECT_EQ(missing.commit(), output_outcome::failed);

    ASSERT_TRUE(fs::create_directory(dir_ / "SCAN01.TXT"));
    put(dir_ / "SCAN01.TXT" / "KEPT", "kept");
    trcx::output_file folder(dir_ / "SCAN01.TXT", {true, true, {}});
    EXPECT_FALSE(folder.ok());
    EXPECT_EQ(folder.error_number(), EISDIR) << folder.error();
    EXPECT_FALSE(folder.write("text", 4));
    EXPECT_EQ(folder.commit(), output_outcome::failed);
    EXPECT_EQ(read(dir_ / "SCAN01.TXT" / "KEPT"), "kept");
}

#ifndef _WIN32
// Names at the limit of the file system: a long one is written (its temporary name shortened
// to fit), one beyond the limit is refused with the limit named.
TEST_F(OutputFile, NamesAtTheLengthLimit)
{
    const long limit = pathconf(dir_.c_str(), _PC_NAME_MAX);
    if (limit <= 0 || limit > 1000) GTEST_SKIP() << "no name length limit here";
    // Multi-byte characters, so that a shortened hidden name must end between two of them.
    std::string longest;
    while (longest.size() + 2 + 4 <= static_cast<std::size_t>(limit))
        longest += "\xc3\xa9";
    longest += ".TXT";
    for (const bool overwrite : {false, true}) {
        put(dir_ / longest, "old");
        EXPECT_EQ(write(dir_ / longest, "new", {overwrite, false, {}}),
                  overwrite ? output_outcome::replaced : output_outcome::kept);
        EXPECT_EQ(read(dir_ / longest), overwrite ? "new" : "old");
        EXPECT_EQ(names(), std::vector<std::string>{longest});
    }
    const std::string beyond = std::string(static_cast<std::size_t>(limit) - 3, 'A') + ".TXT";
    trcx::output_file out(dir_ / beyond);
    EXPECT_EQ(out.error_number(), ENAMETOOLONG);
    EXPECT_NE(out.error().find("its name is " + std::to_string(beyond.size()) +
                               " bytes, more than the " + std::to_string(limit)),
              std::string::npos)
        << out.error();
}

// A name that leads to no regular file is not written, unless it is named on purpose: then a
// pipe or a device is written in place, never replaced.
TEST_F(OutputFile, OnlyRegularFilesUnlessNamedOnPurpose)
{
    ASSERT_EQ(mkfifo((dir_ / "FIFO.TXT").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", dir_ / "NULL.TXT");
    fs::create_symlink(dir_ / "nowhere", dir_ / "DANGLING.TXT");
    for (const char* name : {"FIFO.TXT", "NULL.TXT", "DANGLING.TXT"}) {
        trcx::output_file out(dir_ / name, {true, false, {}});
        EXPECT_TRUE(out.not_regular()) << name;
        EXPECT_NE(out.error().find("is not a regular file ("), std::string::npos) << out.error();
        EXPECT_EQ(out.commit(), output_outcome::failed);
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "FIFO.TXT"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));

    EXPECT_EQ(write(dir_ / "NULL.TXT", "text", {false, true, {}}), output_outcome::written);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    if (fs::exists("/dev/full")) {
        trcx::output_file full("/dev/full", {false, true, {}});
        full.write("text", 4);
        EXPECT_EQ(full.commit(), output_outcome::failed);
        EXPECT_EQ(full.error_number(), ENOSPC) << full.error();
    }
}

// Another writer gives the file its name first: what it wrote then decides, as a file found
// at the start would have.
TEST_F(OutputFile, ANameTakenMeanwhile)
{
    for (const bool same : {true, false}) {
        const fs::path target = dir_ / (same ? "SAME.TXT" : "OTHER.TXT");
        trcx::output_file out(target);
        ASSERT_TRUE(out.write("mine\n", 5));
        put(target, same ? "mine\n" : "theirs\n");
        EXPECT_EQ(out.commit(), same ? output_outcome::unchanged : output_outcome::kept);
        EXPECT_EQ(read(target), same ? "mine\n" : "theirs\n");
    }
    const fs::path target = dir_ / "REPLACED.TXT";
    trcx::output_file out(target, {true, false, {}});
    ASSERT_TRUE(out.write("mine\n", 5));
    put(target, "theirs\n");
    EXPECT_EQ(out.commit(), output_outcome::replaced);
    EXPECT_EQ(read(target), "mine\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"OTHER.TXT", "REPLACED.TXT", "SAME.TXT"}));
}

// A caller that read the folder and found no file of the name makes the new one without a
// look at the name; whatever came there since decides when it is given the name, as it would
// have at the start: a file, by what it holds; anything else is left as it is.
TEST_F(OutputFile, ANameThatCameAfterTheFolderWasRead)
{
    const auto absent = [](bool overwrite) {
        trcx::output_settings s;
        s.overwrite = overwrite;
        s.absent = true;
        return s;
    };
    const struct {
        const char* name;
        const char* there; // nullptr: nothing comes
        bool overwrite;
        output_outcome outcome;
        const char* after;
    } files[] = {
        {"NEW.TXT", nullptr, false, output_outcome::written, "mine\n"},
        {"SAME.TXT", "mine\n", false, output_outcome::unchanged, "mine\n"},
        {"OTHER.TXT", "theirs\n", false, output_outcome::kept, "theirs\n"},
        {"REPLACED.TXT", "theirs\n", true, output_outcome::replaced, "mine\n"},
    };
    for (const auto& f : files) {
        const fs::path target = dir_ / f.name;
        trcx::output_file out(target, absent(f.overwrite));
        ASSERT_TRUE(out.write("mine\n", 5));
        if (f.there != nullptr) put(target, f.there);
        EXPECT_EQ(out.commit(), f.outcome) << f.name;
        EXPECT_EQ(read(target), f.after) << f.name;
    }
    ASSERT_EQ(mkfifo((dir_ / "FIFO.TXT").c_str(), 0600), 0);
    fs::create_directory(dir_ / "FOLDER.TXT");
    fs::create_symlink(dir_ / "nowhere", dir_ / "DANGLING.TXT");
    for (const char* name : {"FIFO.TXT", "FOLDER.TXT", "DANGLING.TXT"}) {
        trcx::output_file out(dir_ / name, absent(true));
        ASSERT_TRUE(out.write("mine\n", 5));
        EXPECT_EQ(out.commit(), output_outcome::failed) << name;
        EXPECT_TRUE(out.not_regular()) << name;
        EXPECT_NE(out.error().find("is not a regular file ("), std::string::npos) << out.error();
    }
    EXPECT_TRUE(fs::is_fifo(dir_ / "FIFO.TXT"));
    EXPECT_TRUE(fs::is_directory(dir_ / "FOLDER.TXT"));
    EXPECT_TRUE(fs::is_symlink(dir_ / "DANGLING.TXT"));
    EXPECT_FALSE(fs::exists(dir_ / "nowhere"));
    EXPECT_EQ(names(),
              (std::vector<std::string>{"DANGLING.TXT", "FIFO.TXT", "FOLDER.TXT", "NEW.TXT",
                                        "OTHER.TXT", "REPLACED.TXT", "SAME.TXT"}));
}

// A process number no process has: a child's, once it has ended.
pid_t ended_process()
{
    pid_t pid = 0;
    char arg0[] = "true";
    char* argv[] = {arg0, nullptr};
    if (posix_spawnp(&pid, "true", nullptr, nullptr, argv, environ) != 0) return 0;
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// Hidden names a planted link takes are passed over, and what the link leads to stays.
TEST_F(OutputFile, NeverWritesThroughAPlantedLink)
{
    put(dir_ / "VICTIM", "untouched");
    const std::string pid = std::to_string(getpid());
    for (int n = 0; n < 3; ++n)
        fs::create_symlink(dir_ / "VICTIM",
                           dir_ / (".SCAN01.TXT.trcx-" + pid + "-" + std::to_string(n)));
    put(dir_ / "SCAN01.TXT", "old");
    EXPECT_EQ(write(dir_ / "SCAN01.TXT", "new", {true, false, {}}), output_outcome::replaced);
    EXPECT_EQ(read(dir_ / "SCAN01.TXT"), "new");
    EXPECT_EQ(read(dir_ / "VICTIM"), "untouched");
    EXPECT_EQ(names().size(), 5u);
}

// Only what a killed writer left goes: a file of a running process, or one a writer still
// holds locked, stays, as does every other name.
TEST_F(OutputFile, AbandonedTemporariesAreRemovedAndNamed)
{
    const pid_t ended = ended_process();
    if (ended == 0) GTEST_SKIP() << "cannot start a process";
    const std::string dead = std::to_string(ended), alive = std::to_string(getpid());
    const std::vector<std::string> kept = {
        ".A.TXT.trcx-" + alive + "-0",
        ".B.TXT.trcx-" + dead + "-1",
        ".C.TXT.trcx-x-0",
        ".trcx-" + dead + "-0",
        "D.TXT.trcx-" + dead + "-0",
        "E.TXT",
        ".F.TXT.trcx-99999999999999999999999-0"}; // no process number anywhere
    const std::string left = ".E.TXT.trcx-" + dead + "-0";
    for (const std::string& name : kept)
        put(dir_ / name, "x");
    put(dir_ / left, "half a translation");
    // A writer on another machine, whose number means nothing here, holds its file locked.
    const int held = open((dir_ / kept[1]).c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    EXPECT_EQ(trcx::remove_abandoned_temporaries(dir_), std::vector<fs::path>{dir_ / left});
    close(held);
    std::vector<std::string> sorted = kept;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names(), sorted);
}
#endif

} // namespace

#include "trcx/output_file.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>
#include <string>

namespace fs = std::filesystem;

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
    // Everything in the folder, so that a temporary file left behind shows.
    std::vector<std::string> names() const
    {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(dir_))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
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
        // The unfinished file says so in its name, beside the target, with its extension.
        const std::vector<std::string> unfinished = names();
        ASSERT_EQ(unfinished.size(), 1u);
        EXPECT_EQ(unfinished[0].rfind("SCAN01.part-", 0), 0u) << unfinished[0];
        EXPECT_TRUE(unfinished[0].ends_with(".TXT")) << unfinished[0];
        ASSERT_TRUE(out.commit()) << out.error();
    }
    EXPECT_EQ(read(target), "GRAPH TITLE: \n");
    EXPECT_EQ(names(), std::vector<std::string>{"SCAN01.TXT"});
}

TEST_F(OutputFile, AbandonedLeavesTheTargetAsItWas)
{
    const fs::path target = dir_ / "SCAN01.TXT";
    std::ofstream(target) << "the translation of 1996";
    {
        trcx::output_file out(target);
        ASSERT_TRUE(out.ok());
        ASSERT_TRUE(out.write("half", 4));
    }
    EXPECT_EQ(read(target), "the translation of 1996");
    EXPECT_EQ(names(), std::vector<std::string>{"SCAN01.TXT"});

    trcx::output_file replacing(target);
    ASSERT_TRUE(replacing.write("new", 3));
    ASSERT_TRUE(replacing.commit());
    EXPECT_EQ(read(target), "new");
}

// What a killed run left, or a link planted where the temporary file would go, is passed over
// and left as it is.
TEST_F(OutputFile, NeverWritesThroughAnotherName)
{
    const fs::path target = dir_ / "SCAN01.TXT";
    std::ofstream(dir_ / "VICTIM") << "untouched";
    std::error_code ec;
    fs::create_symlink(dir_ / "VICTIM", dir_ / "SCAN01.part-0.TXT", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    std::ofstream(dir_ / "SCAN01.part-1.TXT") << "left by a killed run";
    trcx::output_file out(target);
    ASSERT_TRUE(out.write("new", 3));
    ASSERT_TRUE(out.commit()) << out.error();
    EXPECT_EQ(read(target), "new");
    EXPECT_EQ(read(dir_ / "VICTIM"), "untouched");
    EXPECT_EQ(read(dir_ / "SCAN01.part-1.TXT"), "left by a killed run");
    EXPECT_EQ(names(), (std::vector<std::string>{"SCAN01.TXT", "SCAN01.part-0.TXT",
                                                 "SCAN01.part-1.TXT", "VICTIM"}));
}

TEST_F(OutputFile, FolderThatDoesNotExist)
{
    trcx::output_file out(dir_ / "missing" / "X.TXT");
    EXPECT_FALSE(out.ok());
    EXPECT_NE(out.error().find("cannot create"), std::string::npos) << out.error();
    EXPECT_EQ(out.error_number(), ENOENT);
    EXPECT_FALSE(out.commit());
}

TEST_F(OutputFile, TargetThatIsAFolder)
{
    const fs::path target = dir_ / "SCAN01.TXT";
    ASSERT_TRUE(fs::create_directory(target));
    std::ofstream(target / "KEPT") << "kept";
    trcx::output_file out(target);
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_EQ(out.error_number(), 0);
    ASSERT_TRUE(out.write("text", 4));
    EXPECT_FALSE(out.commit());
    EXPECT_NE(out.error_number(), 0) << out.error();
#ifndef _WIN32
    EXPECT_EQ(out.error_number(), EISDIR) << out.error();
#endif
    EXPECT_EQ(read(target / "KEPT"), "kept");
}

// A rename over /dev/null would replace the device with a file; it is written in place.
TEST(OutputFileOnADevice, IsWrittenInPlace)
{
    if (!fs::exists("/dev/null") || !fs::is_character_file("/dev/null"))
        GTEST_SKIP() << "this system has no /dev/null device";
    trcx::output_file out("/dev/null");
    ASSERT_TRUE(out.ok()) << out.error();
    EXPECT_TRUE(out.write("GRAPH TITLE: \n", 14));
    EXPECT_TRUE(out.commit()) << out.error();
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(CrlfSink, EveryLineFeedBecomesCarriageReturnLineFeed)
{
    trcx::memory_sink text;
    trcx::crlf_sink crlf(text);
    ASSERT_TRUE(crlf.write("A\nB", 3));
    ASSERT_TRUE(crlf.write("\n\n", 2));
    ASSERT_TRUE(crlf.write("", 0));
    ASSERT_TRUE(crlf.write("C\r\n", 3)); // a CR already there stays, as DOS text mode kept it
    EXPECT_EQ(text.text(), "A\r\nB\r\n\r\nC\r\r\n");

    trcx::memory_sink full(4);
    trcx::crlf_sink failing(full);
    EXPECT_FALSE(failing.write("AB\nC", 4));
}

} // namespace

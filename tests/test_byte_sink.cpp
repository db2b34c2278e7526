#include "trcx/byte_sink.hpp"

#include <cstdio>
#include <gtest/gtest.h>

namespace {

// The last piece may sit in the stream's buffer until the close: a failure there counts.
TEST(CloseStream, ReportsAFailedLastFlush)
{
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "this system has no /dev/full";
    trcx::stream_sink sink(full);
    EXPECT_TRUE(sink.write("GRAPH TITLE: \n", 14));
    EXPECT_FALSE(trcx::close_stream(full));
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

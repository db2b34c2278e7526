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

} // namespace

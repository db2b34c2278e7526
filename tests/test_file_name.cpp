/*
 * Checks which leading part of a path counts as its root, using the spellings of the platform the
 * test is built for.
 */
#include "trcx/file_name.hpp"

#include <gtest/gtest.h>
#include <string>

namespace {

// Where a path is rooted, which no folder maker may try to make.
TEST(FileName, TheRootOfAPath)
{
    const struct {
        const char* path;
        // Compared character for character, separators included: "d:/archive" gives "d:/", but
        // "D:archive", with none after the colon, gives "D:". A relative path has an empty root.
        const char* root;
    } cases[] = {
#ifdef _WIN32
        {"D:\\archive\\1996", "D:\\"},
        {"d:/archive", "d:/"},
        {"D:archive", "D:"},
        {"D:", "D:"},
        {"\\archive", "\\"},
        {"\\\\server\\share\\archive\\x", "\\\\server\\share\\"},
        {"//server/share", "//server/share"},
        {"\\\\?\\D:\\archive", "\\\\?\\D:\\"},
        {"\\\\?\\UNC\\server\\share\\archive", "\\\\?\\UNC\\server\\share\\"},
        {"\\\\.\\COM1", "\\\\.\\COM1"},
        {"archive\\1996", ""},
#else
        {"/srv/archive", "/"},
        {"archive/1996", ""},
#endif
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::name_of(trcx::root_of(trcx::path_from_name(c.path))), c.root) << c.path;
}

} // namespace

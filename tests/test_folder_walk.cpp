#include "trcx/folder_walk.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

#ifndef _WIN32
// A tree as deep as a path can hold walked on a thread of 64 KiB of stack: the walk keeps its own
// stack, so depth costs it none of the machine's.
TEST(FolderWalk, ADeepTreeNeedsNoDeepStack)
{
    if (!THREADS_WORK) GTEST_SKIP() << "threads cannot be started under this emulator";
    const fs::path root = fs::temp_directory_path() / ("trcx-deep-" + std::to_string(getpid()));
    fs::path deep = root, middle;
    constexpr int depth = 1000; // "d/" each: 2000 characters, within any path's limit
    fs::create_directory(root);
    for (int i = 0; i < depth; ++i) {
        deep /= "d";
        fs::create_directory(deep);
        if (i == depth / 2) middle = deep;
    }
    for (const fs::path& folder : {middle, deep})
        std::ofstream(folder / "A.RES") << "x";

    struct walk {
        std::string root;
        trcx::found_files found;
    } w{root.string(), {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 64 * 1024);
    pthread_t thread;
    const auto body = [](void* arg) -> void* {
        auto* w = static_cast<walk*>(arg);
        w->found = trcx::find_result_files({w->root});
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, &w), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    fs::remove_all(root);

    ASSERT_EQ(w.found.files.size(), 2u);
    EXPECT_EQ(w.found.files[0].path, middle / "A.RES");
    EXPECT_EQ(w.found.files[1].path, deep / "A.RES");
    EXPECT_EQ(w.found.files[1].relative, deep.lexically_relative(root) / "A.RES");
    EXPECT_TRUE(w.found.skipped.empty());
    EXPECT_TRUE(w.found.complete);
}
#endif

} // namespace

#include "trcx/folder_walk.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <pthread.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// Names ending in ".res" in any case after more than the dot are result files, as their
// extension says; each found file keeps its path and the path below the folder named, whether
// the folder was named with a separator at its end or not, and links lead to what they name.
TEST(FolderWalk, TakesTheNamesOfResultFiles)
{
    const fs::path root =
        fs::temp_directory_path() / ("trcx-names-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "in" / "sub");
    for (const char* name : {"a.RES", "b.res", "c.rEs", "..res", "d.x.res", ".res", "res",
                             "e.res.txt", "f.RE", "sub/g.Res"})
        std::ofstream(root / "in" / name) << "x";
#ifndef _WIN32
    fs::create_symlink("a.RES", root / "in" / "h.res");
    fs::create_symlink("nowhere", root / "in" / "i.res");
#endif
    for (const std::string& named : {(root / "in").string(), (root / "in").string() + "/"}) {
        const trcx::found_files found = trcx::find_result_files({named});
        std::vector<std::string> relative;
        for (const trcx::found_file& f : found.files) {
            relative.push_back(f.relative.generic_string());
            EXPECT_EQ(f.path.native(), (fs::path(named).make_preferred() / f.relative).native())
                << named;
            EXPECT_TRUE(fs::exists(f.path)) << f.path;
        }
        std::vector<std::string> expected = {"..res", "a.RES", "b.res", "c.rEs", "d.x.res"};
#ifndef _WIN32
        expected.push_back("h.res");
#endif
        expected.push_back("sub/g.Res");
        EXPECT_EQ(relative, expected) << named;
#ifndef _WIN32
        ASSERT_EQ(found.skipped.size(), 1u);
        EXPECT_NE(found.skipped[0].find("i.res: a link that leads nowhere"), std::string::npos)
            << found.skipped[0];
        EXPECT_FALSE(found.complete);
#endif
    }
    fs::remove_all(root);
}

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

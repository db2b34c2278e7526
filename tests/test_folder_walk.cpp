#include "trcx/folder_walk.hpp"

#include <algorithm>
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

// A tree of folders, files and links to folders below a fresh temporary folder, and what the
// walk finds of it.
struct linked_tree {
    fs::path root =
        fs::temp_directory_path() / ("trcx-links-" + std::to_string(std::random_device{}()));

    linked_tree(const std::vector<std::string>& files,
                const std::vector<std::pair<std::string, std::string>>& links)
    {
        for (const std::string& name : files) {
            fs::create_directories((root / name).parent_path());
            std::ofstream(root / name) << "x";
        }
        for (const auto& [name, target] : links) {
            fs::create_directories((root / name).parent_path());
            std::error_code ec;
            fs::create_directory_symlink(fs::path(target).make_preferred(), root / name, ec);
            if (ec) links_made = false;
        }
    }
    ~linked_tree() { fs::remove_all(root); }
    bool links_made = true;

    // The files found below the folders named, relative to the tree's root, and what was
    // skipped with the root's path left out.
    std::pair<std::vector<std::string>, std::vector<std::string>>
    walk(const std::vector<std::string>& named, bool& complete) const
    {
        std::vector<std::string> names;
        for (const std::string& name : named)
            names.push_back((root / name).string());
        const trcx::found_files found = trcx::find_result_files(names);
        std::vector<std::string> files, skipped;
        for (const trcx::found_file& f : found.files)
            files.push_back(f.path.lexically_relative(root).generic_string());
        const std::string prefix = (root / "").string();
        for (std::string line : found.skipped) {
            for (std::size_t at; (at = line.find(prefix)) != std::string::npos;)
                line.erase(at, prefix.size());
            std::replace(line.begin(), line.end(), '\\', '/');
            skipped.push_back(line);
        }
        complete = found.complete;
        return {files, skipped};
    }
};

// A folder reached both where it is and through a link in the folders named is walked where it
// is, whether the link's name sorts before the folder's or after it; a link out of the folders
// named is followed, its files named through it. Passing a link over hides nothing.
TEST(FolderWalk, WalksAFolderWhereItIs)
{
    const linked_tree tree(
        {"archive/2002/A.RES", "archive/2003/B.RES", "archive/2004/C.RES", "outside/D.RES"},
        {{"archive/2002/ZU_2003", "../2003"},
         {"archive/2004/ZU_2003", "../2003"},
         {"archive/2004/OUT", "../../outside"}});
    if (!tree.links_made) GTEST_SKIP() << "no symbolic links here";
    struct walk_case {
        std::vector<std::string> named, files, skipped;
    };
    const std::vector<walk_case> cases = {
        {{"archive"},
         {"archive/2002/A.RES", "archive/2003/B.RES", "archive/2004/C.RES",
          "archive/2004/OUT/D.RES"},
         {"archive/2002/ZU_2003: a link to archive/2003, walked there",
          "archive/2004/ZU_2003: a link to archive/2003, walked there"}},
        // Through another folder named, before it on the command line or after it.
        {{"archive/2002", "archive/2003"},
         {"archive/2002/A.RES", "archive/2003/B.RES"},
         {"archive/2002/ZU_2003: a link to archive/2003, walked there"}},
        {{"archive/2004", "archive/2003"},
         {"archive/2004/C.RES", "archive/2004/OUT/D.RES", "archive/2003/B.RES"},
         {"archive/2004/ZU_2003: a link to archive/2003, walked there"}},
        // Out of the folders named, the link is the way in.
        {{"archive/2002"}, {"archive/2002/A.RES", "archive/2002/ZU_2003/B.RES"}, {}},
        // Named twice, walked once.
        {{"archive", "archive/2003"},
         {"archive/2002/A.RES", "archive/2003/B.RES", "archive/2004/C.RES",
          "archive/2004/OUT/D.RES"},
         {"archive/2002/ZU_2003: a link to archive/2003, walked there",
          "archive/2004/ZU_2003: a link to archive/2003, walked there",
          "archive/2003: the same folder as archive/2003, not walked again"}},
    };
    for (const walk_case& c : cases) {
        bool complete = false;
        const auto [files, skipped] = tree.walk(c.named, complete);
        EXPECT_EQ(files, c.files) << c.named[0];
        EXPECT_EQ(skipped, c.skipped) << c.named[0];
        EXPECT_TRUE(complete) << c.named[0];
    }
}

// A link to a folder that holds a folder named, or to that folder itself, is not followed: the
// walk keeps to the folders named. Where what is beside a folder named is then walked nowhere
// (archive/2000 through other/TOP), the walk may have hidden result files.
TEST(FolderWalk, KeepsToTheFoldersNamed)
{
    const linked_tree tree({"archive/1999/A.RES", "archive/2000/B.RES", "other/C.RES"},
                           {{"archive/1999/12/01/UP", ".."},
                            {"archive/1999/LOOP", ".."},
                            {"archive/1999/SELF", "../1999"},
                            {"archive/1999/UP", "../../other/.."},
                            {"other/TOP", "../archive"}});
    if (!tree.links_made) GTEST_SKIP() << "no symbolic links here";
    struct walk_case {
        std::vector<std::string> named, files, skipped;
        bool complete;
    };
    const std::vector<walk_case> cases = {
        {{"archive/1999"},
         {"archive/1999/A.RES"},
         {"archive/1999/12/01/UP: a link back to a folder above it, not followed",
          "archive/1999/LOOP: a link back to a folder above it, not followed",
          "archive/1999/SELF: a link back to a folder above it, not followed",
          "archive/1999/UP: a link back to a folder above it, not followed"},
         true},
        {{"other", "archive/1999"},
         {"other/C.RES", "archive/1999/A.RES"},
         {"other/TOP: a link to a folder above archive/1999, not followed",
          "archive/1999/12/01/UP: a link back to a folder above it, not followed",
          "archive/1999/LOOP: a link back to a folder above it, not followed",
          "archive/1999/SELF: a link back to a folder above it, not followed",
          "archive/1999/UP: a link back to a folder above it, not followed"},
         false},
    };
    for (const walk_case& c : cases) {
        bool complete = !c.complete;
        const auto [files, skipped] = tree.walk(c.named, complete);
        EXPECT_EQ(files, c.files) << c.named[0];
        EXPECT_EQ(skipped, c.skipped) << c.named[0];
        EXPECT_EQ(complete, c.complete) << c.named[0];
    }
}

} // namespace

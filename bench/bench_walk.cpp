// Benchmarks: the folder walk over 10,000 result files in 100 folders, against a bare listing
// of the same folders with opendir and readdir, and the same walk with a link in each folder to
// a folder beside it, which costs a look at where each link leads.

#include "trcx/folder_walk.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int folders = 100, files_each = 100;

std::string folder_name(int n)
{
    return "F" + std::to_string(100 + n);
}

// Two trees alike but for the links of the second, made once and removed at the end.
struct trees {
    fs::path root =
        fs::temp_directory_path() / ("trcx-walk-bench-" + std::to_string(std::random_device{}()));
    fs::path plain = root / "plain", linked = root / "linked";

    trees()
    {
        for (const fs::path& tree : {plain, linked})
            for (int f = 0; f < folders; ++f) {
                const fs::path folder = tree / folder_name(f);
                fs::create_directories(folder);
                for (int n = 0; n < files_each; ++n)
                    std::ofstream(folder / ("S" + std::to_string(n) + ".RES"));
            }
        for (int f = 0; f < folders; ++f)
            fs::create_directory_symlink("../" + folder_name((f + 1) % folders),
                                         linked / folder_name(f) / "NEXT");
    }
    ~trees() { fs::remove_all(root); }
};

const trees& work()
{
    static const trees t;
    return t;
}

void walk(benchmark::State& state, const fs::path& tree)
{
    std::size_t found = 0;
    for (auto _ : state) {
        const trcx::found_files f = trcx::find_result_files({tree.string()});
        found = f.files.size();
        benchmark::DoNotOptimize(f.files.data());
    }
    if (found != folders * files_each) std::abort();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * found));
}

// Every entry of the tree read, each folder's names kept, folders told by d_type: the least
// any walk of it does.
std::size_t list(const std::string& folder)
{
    std::size_t entries = 0;
    std::vector<std::string> names, below;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) std::abort();
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        ++entries;
        names.push_back(name);
        if (entry->d_type == DT_DIR) below.push_back(folder + "/" + name);
    }
    closedir(listing);
    for (const std::string& inner : below)
        entries += list(inner);
    return entries;
}

void readdir_floor(benchmark::State& state)
{
    std::size_t entries = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(entries = list(work().plain.string()));
    if (entries != folders * (files_each + 1)) std::abort();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * folders * files_each));
}

} // namespace

int main(int argc, char** argv)
{
    work();
    benchmark::RegisterBenchmark("walk/plain", [](benchmark::State& s) {
        walk(s, work().plain);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("walk/linked", [](benchmark::State& s) {
        walk(s, work().linked);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("walk/readdir_floor", readdir_floor)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

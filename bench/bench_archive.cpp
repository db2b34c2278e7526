// Whole archives: `resdump translate` of 1,000 full-size result files in 10 folders, against,
// in the same run, `cp -r` of the same translations and `xargs -P CORES trcxlate` over the same
// files; and resdump's peak memory over 100 files and over 1,000.

#include "example_measurement.hpp"
#include "res_builder.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int folders = 10;
constexpr int files_per_folder = 100;

const std::string cores = std::to_string(std::max(1u, std::thread::hardware_concurrency()));

struct workspace {
    fs::path root;
    fs::path archive;      // folder NN/ of files NNN.RES
    fs::path small;        // its first folder alone: 100 files
    fs::path translations; // what resdump translate makes of the archive, for cp -r
    fs::path pairs;        // "INPUT OUTPUT" lines for xargs and trcxlate

    workspace()
    {
        root = fs::temp_directory_path() /
               ("trcx-archive-bench-" + std::to_string(std::random_device{}()));
        archive = root / "archive";
        small = archive / "00";
        translations = root / "translations";
        pairs = root / "pairs";
        const std::vector<unsigned char> bytes = res_builder::encode(example_measurement(true));
        fs::create_directories(root / "xargs");
        std::ofstream list(pairs);
        for (int f = 0; f < folders; ++f) {
            char folder[8];
            std::snprintf(folder, sizeof folder, "%02d", f);
            fs::create_directories(archive / folder);
            for (int n = 0; n < files_per_folder; ++n) {
                char name[16];
                std::snprintf(name, sizeof name, "%03d", n);
                const fs::path input = archive / folder / (std::string(name) + ".RES");
                if (!res_builder::write_file(input.string(), bytes)) std::abort();
                list << input.string() << ' '
                     << (root / "xargs" / (std::string(folder) + name + ".TXT")).string() << '\n';
            }
        }
    }
    ~workspace() { fs::remove_all(root); }
};

workspace& work()
{
    static workspace w;
    return w;
}

struct child_run {
    int status;
    long peak_kib; // the child's largest resident size
};

child_run run(const std::vector<std::string>& command)
{
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int raw = 0;
    rusage usage{};
    wait4(pid, &raw, 0, &usage);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, usage.ru_maxrss};
}

std::vector<std::string> translate_command(const fs::path& input, const fs::path& output)
{
    return {RESDUMP, "translate", input.string(), "-o", output.string(), "--jobs", cores};
}

// Each run writes into a folder of its own, which is removed untimed afterwards.
template <class Command> void timed_runs(benchmark::State& state, Command command)
{
    const fs::path out = work().root / "out";
    for (auto _ : state) {
        if (run(command(out)).status != 0) state.SkipWithError("the command failed");
        state.PauseTiming();
        fs::remove_all(out);
        fs::create_directories(work().root / "xargs");
        state.ResumeTiming();
    }
}

void resdump_translate(benchmark::State& state)
{
    timed_runs(state, [](const fs::path& out) { return translate_command(work().archive, out); });
}

void copy_of_translations(benchmark::State& state)
{
    if (!fs::exists(work().translations) &&
        run(translate_command(work().archive, work().translations)).status != 0)
        state.SkipWithError("resdump translate failed");
    timed_runs(state, [](const fs::path& out) -> std::vector<std::string> {
        return {"cp", "-r", work().translations.string(), out.string()};
    });
}

void xargs_trcxlate(benchmark::State& state)
{
    timed_runs(state, [](const fs::path&) -> std::vector<std::string> {
        return {"xargs", "-a", work().pairs.string(), "-P", cores, "-n", "2", TRCXLATE};
    });
}

// The largest resident size of one resdump translate, over 100 files and over 1,000.
void peak_memory(benchmark::State& state)
{
    const fs::path out = work().root / "peak";
    long peak_small = 0, peak_archive = 0;
    for (auto _ : state) {
        peak_small = run(translate_command(work().small, out)).peak_kib;
        fs::remove_all(out);
        peak_archive = run(translate_command(work().archive, out)).peak_kib;
        fs::remove_all(out);
    }
    state.counters["peak_MiB_100_files"] = static_cast<double>(peak_small) / 1024;
    state.counters["peak_MiB_1000_files"] = static_cast<double>(peak_archive) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    work();
    for (auto* b : {benchmark::RegisterBenchmark("archive/resdump_translate", resdump_translate),
                    benchmark::RegisterBenchmark("archive/cp_r", copy_of_translations),
                    benchmark::RegisterBenchmark("archive/xargs_trcxlate", xargs_trcxlate)})
        b->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
    benchmark::RegisterBenchmark("archive/peak_memory", peak_memory)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

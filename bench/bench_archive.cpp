// Whole archives: 1,000 full-size result files, each of its own title and carrier, laid out in
// one folder and in 10 folders of 100. In the same run, for each layout: `resdump translate`
// against a parallel write floor (the same 1,000 translations, prepared in memory, written by as
// many threads as there are cores with plain open and write, and whole or not at all), against
// `cp -r` of the translations and against `xargs -P CORES trcxlate` over the same files; a
// re-run of `resdump translate` over outputs that are already there and the same; `resdump csv`
// and `resdump json` into a folder, `resdump csv` into one file against the floor of that file
// (its bytes written by one thread, a file's part at a time) and `resdump hdf5` of them into one
// HDF5 file, each with the size of its file, `resdump analyze` and
// `resdump catalog`, of the same files; `resdump catalog` of 10,000 files against
// `resdump translate` of them; `resdump envelope` of 10,000 full-size files that differ, in 100
// folders, against `resdump catalog` of them; `resdump report` of the 1,000 files and of the
// 10,000 that differ, against `resdump catalog` of the same files; and resdump's peak memory over
// 100 files and over 1,000.

#include "example_measurement.hpp"
#include "res_builder.hpp"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int files_in_all = 1000;

const unsigned core_count = std::max(1u, std::thread::hardware_concurrency());
const std::string cores = std::to_string(core_count);

// One layout of the archive: its result files, the translations resdump makes of them, and
// "INPUT OUTPUT" lines for xargs and trcxlate.
struct layout {
    fs::path archive;
    fs::path translations;
    fs::path pairs;
    fs::path xargs;                 // where xargs and trcxlate write
    std::vector<fs::path> relative; // each translation's path below an output folder
    std::vector<std::string> texts; // each translation, in memory
};

struct workspace {
    fs::path root;
    layout flat, folders;
    fs::path small; // the first folder of `folders`: 100 files
    fs::path large; // 10,000 files in 100 folders, made when first asked for
    fs::path lot;   // 10,000 files that differ, in 100 folders, made when first asked for

    workspace()
    {
        root = fs::temp_directory_path() /
               ("trcx-archive-bench-" + std::to_string(std::random_device{}()));
        make(flat, "flat", 1);
        make(folders, "folders", 10);
        small = folders.archive / "00";
    }
    ~workspace() { fs::remove_all(root); }

    // Files that differ, as an archive's do: no two outputs the same bytes, no file's text a
    // copy of the one before that a cache could take for it.
    static std::vector<unsigned char> nth_file(int n)
    {
        res_builder::description d = example_measurement(true);
        char title[32];
        std::snprintf(title, sizeof title, "NOISE TEST %04d", n);
        d.title = title;
        d.carrier += 1.25 * n;
        return res_builder::encode(d);
    }

    void make(layout& l, const std::string& name, int folder_count)
    {
        l.archive = root / name;
        l.translations = root / (name + "-translations");
        l.pairs = root / (name + "-pairs");
        l.xargs = root / (name + "-xargs");
        fs::create_directories(l.xargs);
        std::ofstream list(l.pairs);
        for (int f = 0; f < folder_count; ++f) {
            char folder[8];
            std::snprintf(folder, sizeof folder, "%02d", f);
            const fs::path in = folder_count == 1 ? l.archive : l.archive / folder;
            fs::create_directories(in);
            for (int n = 0; n < files_in_all / folder_count; ++n) {
                char stem[16];
                std::snprintf(stem, sizeof stem, "%04d", n);
                const fs::path input = in / (std::string(stem) + ".RES");
                if (!res_builder::write_file(input.string(),
                                             nth_file(f * (files_in_all / folder_count) + n)))
                    std::abort();
                l.relative.push_back(fs::relative(in, l.archive) / (std::string(stem) + ".TXT"));
                list << input.string() << ' '
                     << (l.xargs / (std::string(folder) + stem + ".TXT")).string() << '\n';
            }
        }
    }
};

workspace& work()
{
    static workspace w;
    return w;
}

struct child_run {
    int status;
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
    waitpid(pid, &raw, 0);
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

std::vector<std::string> resdump(const std::string& sub, const fs::path& input,
                                 const fs::path& output)
{
    return {RESDUMP, sub, input.string(), "-o", output.string(), "--jobs", cores};
}

const fs::path& large_archive()
{
    workspace& w = work();
    if (w.large.empty()) {
        w.large = w.root / "large";
        const std::vector<unsigned char> bytes = res_builder::encode(example_measurement(true));
        for (int f = 0; f < 100; ++f) {
            const fs::path folder = w.large / std::to_string(100 + f);
            fs::create_directories(folder);
            for (int n = 0; n < 100; ++n)
                if (!res_builder::write_file((folder / (std::to_string(n) + ".RES")).string(),
                                             bytes))
                    std::abort();
        }
    }
    return w.large;
}

// Each file of its own bytes, title and carrier: no copy the envelope would count once.
const fs::path& distinct_archive()
{
    workspace& w = work();
    if (w.lot.empty()) {
        w.lot = w.root / "lot";
        for (int f = 0; f < 100; ++f) {
            const fs::path folder = w.lot / std::to_string(100 + f);
            fs::create_directories(folder);
            for (int n = 0; n < 100; ++n)
                if (!res_builder::write_file((folder / (std::to_string(n) + ".RES")).string(),
                                             workspace::nth_file(f * 100 + n)))
                    std::abort();
        }
    }
    return w.lot;
}

// The translations of a layout, on disk for cp -r and in memory for the write floor.
const layout& translated(layout& l)
{
    if (l.texts.empty()) {
        if (run(resdump("translate", l.archive, l.translations)).status != 0) std::abort();
        for (const fs::path& r : l.relative) {
            std::ifstream in(l.translations / r, std::ios::binary);
            l.texts.emplace_back(std::istreambuf_iterator<char>(in),
                                 std::istreambuf_iterator<char>());
        }
    }
    return l;
}

layout& layout_of(const benchmark::State& state)
{
    return state.range(0) == 1 ? work().flat : work().folders;
}

// Each run writes into a folder of its own, which is removed untimed afterwards.
template <class Command> void timed_runs(benchmark::State& state, Command command)
{
    const fs::path out = work().root / "out";
    for (auto _ : state) {
        if (run(command(out)).status != 0) state.SkipWithError("the command failed");
        state.PauseTiming();
        fs::remove_all(out);
        for (const layout* l : {&work().flat, &work().folders}) {
            fs::remove_all(l->xargs);
            fs::create_directories(l->xargs);
        }
        state.ResumeTiming();
    }
}

void resdump_translate(benchmark::State& state)
{
    const layout& l = layout_of(state);
    timed_runs(state, [&](const fs::path& out) { return resdump("translate", l.archive, out); });
}

// How a floor gives each file its text: plainly, or whole or not at all as resdump does.
enum class floor_write {
    plain,   // opened under its name, written, closed
    unnamed, // an unnamed file (O_TMPFILE) written, then linked under its name
    renamed, // written under a name of its own, then renamed over its name
};

void write_one(floor_write how, const fs::path& target, std::string_view text)
{
    const auto written = [&](int fd) {
        return fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    };
    switch (how) {
    case floor_write::plain: {
        const int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (!written(fd) || close(fd) != 0) std::abort();
        return;
    }
    case floor_write::unnamed: {
        const int fd = open(target.parent_path().c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        const std::string name = "/proc/self/fd/" + std::to_string(fd);
        if (!written(fd) ||
            linkat(AT_FDCWD, name.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0 ||
            close(fd) != 0)
            std::abort();
        return;
    }
    case floor_write::renamed: {
        fs::path hidden = target;
        hidden.replace_extension(".new");
        const int fd = open(hidden.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (!written(fd) || close(fd) != 0 || rename(hidden.c_str(), target.c_str()) != 0)
            std::abort();
        return;
    }
    }
}

// Each text written below `out` as `how` says, by as many threads as cores, nothing else; its
// folders made, and what an earlier round wrote removed, before the clock starts.
void parallel_floor(benchmark::State& state, const fs::path& out,
                    const std::vector<std::pair<fs::path, std::string_view>>& texts,
                    floor_write how)
{
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        for (const auto& [r, text] : texts)
            fs::create_directories((out / r).parent_path());
        state.ResumeTiming();
        std::atomic<std::size_t> next{0};
        std::vector<std::jthread> threads;
        for (unsigned t = 0; t < core_count; ++t)
            threads.emplace_back([&] {
                for (std::size_t i; (i = next++) < texts.size();)
                    write_one(how, out / texts[i].first, texts[i].second);
            });
        threads.clear();
    }
    fs::remove_all(out);
}

// The floor: the same texts written by as many threads as cores, each file written as `how`
// says and nothing else.
void write_floor(benchmark::State& state, floor_write how)
{
    const layout& l = translated(layout_of(state));
    std::vector<std::pair<fs::path, std::string_view>> texts;
    for (std::size_t i = 0; i < l.texts.size(); ++i)
        texts.emplace_back(l.relative[i], l.texts[i]);
    parallel_floor(state, work().root / "floor", texts, how);
}

void copy_of_translations(benchmark::State& state)
{
    const layout& l = translated(layout_of(state));
    timed_runs(state, [&](const fs::path& out) -> std::vector<std::string> {
        return {"cp", "-r", l.translations.string(), out.string()};
    });
}

void xargs_trcxlate(benchmark::State& state)
{
    const layout& l = layout_of(state);
    timed_runs(state, [&](const fs::path&) -> std::vector<std::string> {
        return {"xargs", "-a", l.pairs.string(), "-P", cores, "-n", "2", TRCXLATE};
    });
}

// Outputs already there with the same bytes: nothing is written.
void rerun_unchanged(benchmark::State& state)
{
    const layout& l = translated(layout_of(state));
    for (auto _ : state)
        if (run(resdump("translate", l.archive, l.translations)).status != 0)
            state.SkipWithError("resdump translate failed");
}

void resdump_export(benchmark::State& state, const char* sub)
{
    const layout& l = layout_of(state);
    timed_runs(state,
               [&](const fs::path& out) { return resdump(sub, l.archive, out.string() + "/"); });
}

// The floor of json -o FOLDER/: as many bytes as each file's JSON, written by as many threads
// as cores, each file opened, written and closed; the JSON is several times the translation,
// and writing it is much of what json costs.
void json_floor(benchmark::State& state)
{
    const layout& l = layout_of(state);
    const fs::path made = work().root / "json-sizes";
    fs::remove_all(made);
    if (run(resdump("json", l.archive, made.string() + "/")).status != 0) std::abort();
    std::vector<std::pair<fs::path, std::size_t>> files;
    std::size_t largest = 0;
    for (fs::path r : l.relative) {
        r.replace_extension(".json");
        files.emplace_back(r, fs::file_size(made / r));
        largest = std::max(largest, files.back().second);
    }
    fs::remove_all(made);
    const std::string filler(largest, 'x');
    std::vector<std::pair<fs::path, std::string_view>> texts;
    for (const auto& [r, size] : files)
        texts.emplace_back(r, std::string_view(filler).substr(0, size));
    parallel_floor(state, work().root / "floor-json", texts, floor_write::plain);
}

// The size of the one file `resdump SUB ARCHIVE -o NAME` writes, in MiB, from a run of its own.
double one_file_size(const std::string& sub, const fs::path& archive, const std::string& name)
{
    const fs::path out = work().root / "sized", file = out / name;
    fs::create_directories(out);
    if (run(resdump(sub, archive, file)).status != 0) std::abort();
    const double size = static_cast<double>(fs::file_size(file)) / (1 << 20);
    fs::remove_all(out);
    return size;
}

// All the files in one table, the one file -o names.
void resdump_csv_one(benchmark::State& state)
{
    const layout& l = layout_of(state);
    timed_runs(state, [&](const fs::path& out) {
        return resdump("csv", l.archive, (out / "all.csv").string());
    });
    state.counters["file_MiB"] = one_file_size("csv", l.archive, "all.csv");
}

// All the files in one HDF5 file: a group each, their points chunked and deflated.
void resdump_hdf5(benchmark::State& state)
{
    const layout& l = layout_of(state);
    timed_runs(state, [&](const fs::path& out) {
        return resdump("hdf5", l.archive, (out / "archive.h5").string());
    });
    state.counters["file_MiB"] = one_file_size("hdf5", l.archive, "archive.h5");
}

// The floor of one file: the bytes of resdump's table written by one thread, a file's share at a
// time, into a file made before the clock starts; a file's text can be written only once those
// before it are, so its writes are one after another whatever the cores.
void one_file_floor(benchmark::State& state)
{
    const layout& l = layout_of(state);
    const fs::path out = work().root / "floor-one", table = out / "all.csv";
    fs::remove_all(out);
    if (run(resdump("csv", l.archive, table)).status != 0) std::abort();
    std::string text;
    {
        std::ifstream in(table, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::size_t share = text.size() / files_in_all + 1;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(table);
        state.ResumeTiming();
        const int fd = open(table.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0) std::abort();
        for (std::size_t at = 0; at < text.size(); at += share) {
            const std::size_t n = std::min(share, text.size() - at);
            if (write(fd, text.data() + at, n) != static_cast<ssize_t>(n)) std::abort();
        }
        close(fd);
    }
    fs::remove_all(out);
}

void resdump_analyze(benchmark::State& state)
{
    const layout& l = layout_of(state);
    for (auto _ : state)
        if (run({RESDUMP, "analyze", l.archive.string(), "--jobs", cores}).status != 0)
            state.SkipWithError("resdump analyze failed");
}

void resdump_catalog(benchmark::State& state)
{
    const layout& l = layout_of(state);
    timed_runs(state, [&](const fs::path& out) {
        return resdump("catalog", l.archive, (out / "archive.sqlite").string());
    });
}

void large_catalog(benchmark::State& state)
{
    const fs::path& archive = large_archive();
    timed_runs(state, [&](const fs::path& out) {
        return resdump("catalog", archive, (out / "archive.sqlite").string());
    });
}

// By folder: each file's carrier is its own.
void distinct_envelope(benchmark::State& state)
{
    const fs::path& archive = distinct_archive();
    timed_runs(state, [&](const fs::path& out) {
        fs::create_directories(out);
        return std::vector<std::string>{RESDUMP,
                                        "envelope",
                                        archive.string(),
                                        "--by",
                                        "folder",
                                        "--json",
                                        "-o",
                                        (out / "envelope.json").string(),
                                        "--jobs",
                                        cores};
    });
}

void distinct_catalog(benchmark::State& state)
{
    const fs::path& archive = distinct_archive();
    timed_runs(state, [&](const fs::path& out) {
        return resdump("catalog", archive, (out / "archive.sqlite").string());
    });
}

// The report's folder: an index and a page per file with its curve drawn.
void resdump_report(benchmark::State& state)
{
    const layout& l = layout_of(state);
    timed_runs(state, [&](const fs::path& out) { return resdump("report", l.archive, out / "r"); });
}

void distinct_report(benchmark::State& state)
{
    const fs::path& archive = distinct_archive();
    timed_runs(state, [&](const fs::path& out) { return resdump("report", archive, out / "r"); });
}

void large_translate(benchmark::State& state)
{
    const fs::path& archive = large_archive();
    timed_runs(state, [&](const fs::path& out) { return resdump("translate", archive, out); });
}

// The largest resident size of one resdump translate, over 100 files and over 1,000.
// The peak resident size, in KiB, of resdump translate of `input`, measured by peak_rss.
long peak_of_translate(const fs::path& input)
{
    const fs::path out = work().root / "peak", peak = work().root / "peak.kib";
    std::vector<std::string> command = resdump("translate", input, out);
    command.insert(command.begin(), {PEAK_RSS, peak.string()});
    if (run(command).status != 0) std::abort();
    fs::remove_all(out);
    std::ifstream in(peak);
    long kib = 0;
    if (!(in >> kib)) std::abort();
    return kib;
}

void peak_memory(benchmark::State& state)
{
    long peak_small = 0, peak_archive = 0;
    for (auto _ : state) {
        peak_small = peak_of_translate(work().small);
        peak_archive = peak_of_translate(work().folders.archive);
    }
    state.counters["peak_MiB_100_files"] = static_cast<double>(peak_small) / 1024;
    state.counters["peak_MiB_1000_files"] = static_cast<double>(peak_archive) / 1024;
}

} // namespace

int main(int argc, char** argv)
{
    work();
    // The argument is the number of folders: 1 (one folder of 1,000) or 10 (10 of 100).
    const std::pair<const char*, void (*)(benchmark::State&)> timed[] = {
        {"archive/resdump_translate", resdump_translate},
        {"archive/write_floor", [](benchmark::State& s) { write_floor(s, floor_write::plain); }},
        {"archive/write_floor_unnamed",
         [](benchmark::State& s) { write_floor(s, floor_write::unnamed); }},
        {"archive/write_floor_renamed",
         [](benchmark::State& s) { write_floor(s, floor_write::renamed); }},
        {"archive/cp_r", copy_of_translations},
        {"archive/xargs_trcxlate", xargs_trcxlate},
        {"archive/rerun_unchanged", rerun_unchanged},
        {"archive/resdump_csv", [](benchmark::State& s) { resdump_export(s, "csv"); }},
        {"archive/resdump_json", [](benchmark::State& s) { resdump_export(s, "json"); }},
        {"archive/json_floor", json_floor},
        {"archive/resdump_csv_one", resdump_csv_one},
        {"archive/one_file_floor", one_file_floor},
        {"archive/resdump_hdf5", resdump_hdf5},
        {"archive/resdump_analyze", resdump_analyze},
        {"archive/resdump_catalog", resdump_catalog},
        {"archive/resdump_report", resdump_report},
    };
    for (const auto& [name, function] : timed)
        benchmark::RegisterBenchmark(name, function)
            ->Arg(1)
            ->Arg(10)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(5);
    const std::pair<const char*, void (*)(benchmark::State&)> large[] = {
        {"archive_10000/resdump_catalog", large_catalog},
        {"archive_10000/resdump_translate", large_translate},
        {"archive_10000_distinct/resdump_envelope", distinct_envelope},
        {"archive_10000_distinct/resdump_catalog", distinct_catalog},
        {"archive_10000_distinct/resdump_report", distinct_report},
    };
    for (const auto& [name, function] : large)
        benchmark::RegisterBenchmark(name, function)
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime()
            ->Iterations(3);
    benchmark::RegisterBenchmark("archive/peak_memory", peak_memory)->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

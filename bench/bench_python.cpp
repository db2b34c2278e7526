// Benchmarks of the Python module, run in an embedded interpreter: trcx.load plus points() of
// the full-size file against the C++ loop over point_at that gives the same values; an archive
// of such files loaded from a thread pool against a serial loop (each file's points counted and
// let go: NumPy work on them would hold the interpreter's lock); and one DataFrame of an archive
// of 1,000 full-size files in 10 folders, to_dataframe(load_many(find(ARCHIVE))), here and in a
// fresh process, against `resdump csv ARCHIVE -o all.csv` of the same files in the same run; and
// that fresh process's peak resident size beside the size of the frame it made.

#include "example_measurement.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/segments.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <pybind11/embed.h>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

constexpr int archive_files = 200;
constexpr int big_archive_folders = 10;
constexpr int big_archive_files = 1000;

// The full-size file, and an archive of copies of it, in a folder of their own.
struct bench_files {
    fs::path folder;
    std::string full;
    py::object archive; // list of the copies' paths
    fs::path big_archive;

    bench_files()
    {
        folder = fs::temp_directory_path() /
                 ("trcx-python-bench-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder);
        const auto bytes = res_builder::encode(example_measurement(true));
        py::list paths;
        for (int i = 0; i <= archive_files; ++i) {
            const fs::path p = folder / (std::to_string(i) + ".RES");
            if (!res_builder::write_file(p.string(), bytes)) std::abort();
            if (i == 0)
                full = p.string();
            else
                paths.append(p.string());
        }
        archive = paths;
        big_archive = folder / "archive";
        for (int f = 0; f < big_archive_folders; ++f) {
            const fs::path in = big_archive / std::to_string(f);
            fs::create_directories(in);
            for (int n = 0; n < big_archive_files / big_archive_folders; ++n)
                if (!res_builder::write_file((in / (std::to_string(n) + ".RES")).string(), bytes))
                    std::abort();
        }
    }
};

bench_files* files;

// Python code, compiled once; the interpreter's lock is held by the benchmark thread.
py::object python(const char* source)
{
    py::dict scope;
    py::exec("import concurrent.futures, trcx\n"
             "def count(path):\n"
             "    return trcx.load(path).points().size\n",
             scope);
    return py::eval(source, scope);
}

void load_points(benchmark::State& state)
{
    const py::object run = python("lambda path: trcx.load(path).points()");
    const py::str path(files->full);
    std::size_t points = 0;
    for (auto _ : state)
        points = py::len(run(path));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * points));
}

// The translation's points of a loaded file, as the library gives them.
std::size_t collect(const trcx::result_file& file, std::vector<trcx::trace_point>& out)
{
    out.clear();
    for (int i = 0; i < file.plan.count; ++i) {
        const trcx::printed_segment& s = file.plan.segments[i];
        const trcx::segment_points points(*file.record, s);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin)
            out.push_back(points.at(bin));
    }
    benchmark::DoNotOptimize(out.data());
    return out.size();
}

// The loop over the points alone, the file already loaded.
void cpp_point_at(benchmark::State& state)
{
    const trcx::read_result read = trcx::read_result_file(fs::path(files->full));
    std::vector<trcx::trace_point> points;
    std::size_t count = 0;
    for (auto _ : state)
        count = collect(read.file, points);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

// What trcx.load does before Python sees anything: read by name, load, plan, and the loop.
void cpp_load_point_at(benchmark::State& state)
{
    std::vector<trcx::trace_point> points;
    std::size_t count = 0;
    for (auto _ : state)
        count = collect(trcx::read_result_file(fs::path(files->full)).file, points);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

void archive_serial(benchmark::State& state)
{
    const py::object run = python("lambda paths: [count(p) for p in paths]");
    for (auto _ : state)
        run(files->archive);
    state.SetItemsProcessed(state.iterations() * archive_files);
}

void archive_threads(benchmark::State& state)
{
    const py::object pool = python("concurrent.futures.ThreadPoolExecutor")(state.range(0));
    const py::object run = python("lambda pool, paths: list(pool.map(count, paths))");
    for (auto _ : state)
        run(pool, files->archive);
    pool.attr("shutdown")();
    state.SetItemsProcessed(state.iterations() * archive_files);
}

// Both name the archive from the folder it lies in, so that the file column resdump writes on
// every row is as short as a user's would be.
class in_folder {
  public:
    explicit in_folder(const fs::path& folder) : before_(fs::current_path())
    {
        fs::current_path(folder);
    }
    ~in_folder() { fs::current_path(before_); }
    in_folder(const in_folder&) = delete;
    in_folder& operator=(const in_folder&) = delete;

  private:
    fs::path before_;
};

// Every point of the archive in one pandas DataFrame, as a Python user makes it: run again and
// again, so on memory the process has used before.
void archive_dataframe(benchmark::State& state)
{
    const in_folder here(files->folder);
    const py::object run = python("lambda root: len(trcx.to_dataframe(trcx.load_many("
                                  "trcx.find(root))))");
    const py::str root(files->big_archive.filename().string());
    std::size_t rows = 0;
    for (auto _ : state)
        rows = run(root).cast<std::size_t>();
    state.counters["rows"] = static_cast<double>(rows);
}

// The same in a process of its own, as a script does it once: its memory is fresh pages. The
// child times the one call itself, after the imports, and prints the seconds it took.
void archive_dataframe_fresh_process(benchmark::State& state)
{
    const in_folder here(files->folder);
    const std::string command = "PYTHONPATH=" TRCX_MODULE_DIR " " PYTHON_EXECUTABLE
                                " -c 'import time, pandas, trcx; t = time.perf_counter(); "
                                "trcx.to_dataframe(trcx.load_many(trcx.find(\"" +
                                files->big_archive.filename().string() +
                                "\"))); print(time.perf_counter() - t)'";
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        double seconds = -1;
        if (child == nullptr || std::fscanf(child, "%lf", &seconds) != 1 || pclose(child) != 0)
            std::abort();
        state.SetIterationTime(seconds);
    }
}

// The same fresh process's peak resident size, beside the frame's own size as pandas counts it
// (memory_usage(deep=True)): all it holds besides the frame is the interpreter, the files as
// loaded and what the filling left behind. peak_rss starts the child from a small process, so
// that the peak counted is the child's own.
void archive_dataframe_peak_memory(benchmark::State& state)
{
    const in_folder here(files->folder);
    const std::string peak_file = "peak_rss.txt";
    const std::string command =
        "PYTHONPATH=" TRCX_MODULE_DIR " " PEAK_RSS " " + peak_file +
        " " PYTHON_EXECUTABLE " -c 'import pandas, trcx; print(trcx.to_dataframe("
        "trcx.load_many(trcx.find(\"" +
        files->big_archive.filename().string() + "\"))).memory_usage(deep=True).sum())'";
    double frame_bytes = 0, peak_kib = 0;
    for (auto _ : state) {
        std::FILE* child = popen(command.c_str(), "r");
        if (child == nullptr || std::fscanf(child, "%lf", &frame_bytes) != 1 || pclose(child) != 0)
            std::abort();
        std::FILE* peak = std::fopen(peak_file.c_str(), "r");
        if (peak == nullptr || std::fscanf(peak, "%lf", &peak_kib) != 1) std::abort();
        std::fclose(peak);
    }
    state.counters["frame_MB"] = frame_bytes / 1e6;
    state.counters["peak_MB"] = peak_kib * 1024 / 1e6;
}

// The same points as CSV text in one file, by resdump on as many threads as there are cores.
void resdump_csv(benchmark::State& state)
{
    const in_folder here(files->folder);
    const fs::path out = "all.csv";
    const std::string root = files->big_archive.filename().string(), target = out.string();
    std::vector<char*> argv;
    for (const char* a : {RESDUMP, "csv", root.c_str(), "-o", target.c_str(), "-q"})
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        pid_t pid = 0;
        if (posix_spawn(&pid, RESDUMP, nullptr, nullptr, argv.data(), environ) != 0) std::abort();
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(out));
}

} // namespace

int main(int argc, char** argv)
{
    py::scoped_interpreter interpreter;
    py::module_::import("sys").attr("path").attr("insert")(0, TRCX_MODULE_DIR);
    {
        bench_files made;
        files = &made;
        benchmark::RegisterBenchmark("python/load_points", load_points)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("python/cpp_point_at", cpp_point_at)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("python/cpp_load_point_at", cpp_load_point_at)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark("python/archive_serial", archive_serial)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("python/archive_threads", archive_threads)
            ->Arg(2)
            ->Arg(4)
            ->Arg(8)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("python/archive_dataframe", archive_dataframe)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("python/archive_dataframe_fresh_process",
                                     archive_dataframe_fresh_process)
            ->Iterations(3)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("python/archive_dataframe_peak_memory",
                                     archive_dataframe_peak_memory)
            ->Iterations(1)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("python/resdump_csv", resdump_csv)
            ->Iterations(3)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        fs::remove_all(made.folder);
        files = nullptr;
    }
    return 0;
}

// Benchmarks of the Python module, run in an embedded interpreter: trcx.load plus points() of
// the full-size file against the C++ loop over point_at that gives the same values, and an
// archive of such files loaded from a thread pool against a serial loop (each file's points
// counted and let go: NumPy work on them would hold the interpreter's lock).

#include "example_measurement.hpp"
#include "trcx/byte_source.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/segments.hpp"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <pybind11/embed.h>
#include <random>
#include <string>
#include <vector>

namespace py = pybind11;
namespace fs = std::filesystem;

namespace {

constexpr int archive_files = 200;

// The full-size file, and an archive of copies of it, in a folder of their own.
struct bench_files {
    fs::path folder;
    std::string full;
    py::object archive; // list of the copies' paths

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

// The translation's points of a loaded record, as the library gives them.
std::size_t collect(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan,
                    std::vector<trcx::trace_point>& out)
{
    out.clear();
    for (int i = 0; i < plan.count; ++i)
        for (int bin = plan.segments[i].first_bin; bin <= plan.segments[i].last_bin; ++bin)
            out.push_back(trcx::point_at(record, plan.segments[i], bin));
    benchmark::DoNotOptimize(out.data());
    return out.size();
}

// The loop over point_at alone, the record already loaded.
void cpp_point_at(benchmark::State& state)
{
    auto record = std::make_unique<trcx::MEASUREMENT>();
    std::FILE* stream = std::fopen(files->full.c_str(), "rb");
    trcx::stream_source source(stream);
    const trcx::load_report report = trcx::read_results(source, *record);
    std::fclose(stream);
    const trcx::translation_plan plan = trcx::plan_translation(*record, report.ranges);
    std::vector<trcx::trace_point> points;
    std::size_t count = 0;
    for (auto _ : state)
        count = collect(*record, plan, points);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * count));
}

// What trcx.load does before Python sees anything: open, read, plan, and the loop; the record
// and the points' memory reused from one file to the next, as a C++ program would.
void cpp_load_point_at(benchmark::State& state)
{
    auto record = std::make_unique<trcx::MEASUREMENT>();
    std::vector<trcx::trace_point> points;
    std::size_t count = 0;
    for (auto _ : state) {
        std::FILE* stream = std::fopen(files->full.c_str(), "rb");
        trcx::stream_source source(stream);
        const trcx::load_report report = trcx::read_results(source, *record);
        std::fclose(stream);
        const trcx::translation_plan plan = trcx::plan_translation(*record, report.ranges);
        count = collect(*record, plan, points);
    }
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
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        fs::remove_all(made.folder);
        files = nullptr;
    }
    return 0;
}

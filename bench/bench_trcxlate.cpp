// Benchmarks: the number fields against snprintf and std::to_chars, the extended-precision
// frequency against x87 long double, and the whole translation of a full-size file against a
// single fwrite of the same bytes, and into memory against a memcpy of them.

#include "example_measurement.hpp"
#include "trcx/extended_precision.hpp"
#include "trcx/fixed_format.hpp"
#include "trcx/result_file.hpp"
#include "trcx/segments.hpp"
#include "trcx/translation.hpp"

#include <benchmark/benchmark.h>
#include <cfloat>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

// The full-size measurement, loaded once.
struct loaded_file : trcx::result_file {
    // The whole translation, made once in memory. Its length sets the byte and line rates of the
    // four whole-file benchmarks, and it is what the two floors copy out.
    std::string text;
    std::string path;
};

// Built on the first call and shared from then on, so loading costs nothing in later calls. Aborts
// when the example does not load or is refused, since nothing could be measured then.
const loaded_file& full_file()
{
    static const loaded_file file = [] {
        loaded_file f;
        const auto bytes = res_builder::encode(example_measurement(true));
        // Only the base part is assigned. The text and the path belong to the derived struct and
        // are filled in below.
        static_cast<trcx::result_file&>(f) = trcx::load_result_file(bytes.data(), bytes.size());
        if (!f.loaded() || f.plan.refused) std::abort();
        // The random number keeps two runs at the same time from sharing a file. Nothing is
        // created here: the first benchmark that opens the path does that.
        f.path = (std::filesystem::temp_directory_path() /
                  ("trcx-bench-" + std::to_string(std::random_device{}()) + ".TXT"))
                     .string();
        trcx::memory_sink text;
        if (!trcx::write_translation(*f.record, f.plan, text)) std::abort();
        f.text = text.text();
        return f;
    }();
    return file;
}

// Values as the fields meet them: a power-of-two count, cycled through.
std::vector<double> field_values(int field)
{
    // The field number is an index into the table of fields: 0 takes FFT frequencies, 1 HF
    // frequencies, 2 made-up values and 3 amplitudes of both kinds. A new row in that table needs
    // a source of values here.
    const loaded_file& f = full_file();
    std::vector<double> values;
    // A fixed seed gives the same values on every run, so timings of two builds can be compared.
    std::mt19937_64 rng(5);
    for (int i = 0; i < f.plan.count; ++i) {
        const trcx::printed_segment& s = f.plan.segments[i];
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trcx::trace_point p = trcx::point_at(*f.record, s, bin);
            if (field == 0 && s.kind == trcx::segment_kind::fft) values.push_back(p.freq);
            if (field == 1 && s.kind == trcx::segment_kind::hf) values.push_back(p.freq);
            if (field == 3) values.push_back(p.ampl);
        }
    }
    // These values run from 0 to 9999999999.999 in steps of a thousandth. The longest takes 14
    // characters and so fits the width of 15.
    if (field == 2)
        for (int i = 0; i < 4096; ++i)
            values.push_back(static_cast<double>(rng() % 10000000000000ULL) / 1000.0);
    // Cuts a longer list, or pads a shorter one with zeros, to the exact length that the index
    // mask in the timing loop relies on.
    values.resize(4096);
    return values;
}

// The printf format repeats the width and precision as text, so the three must be changed together
// for the formatters to be timed on the same field.
struct field_format {
    const char* name;
    const char* printf_format;
    int width;
    int precision;
};

const field_format fields[] = {
    {"%6.3f", "%6.3f", 6, 3},
    {"%11.3f", "%11.3f", 11, 3},
    {"%15.3f", "%15.3f", 15, 3},
    {"%5.2f", "%5.2f", 5, 2},
};

// One field's values through one formatter, a value per iteration.
template <class Formatter> void format_values(benchmark::State& state, int field, Formatter format)
{
    const std::vector<double> values = field_values(field);
    char out[trcx::fixed_field_capacity];
    std::size_t i = 0;
    for (auto _ : state) {
        // The mask wraps 4096 back to 0 without a division, which works because the count is a
        // power of two. Handing over the result keeps the call from being optimised away.
        benchmark::DoNotOptimize(format(out, values[i++ & 4095], fields[field]));
        benchmark::ClobberMemory();
    }
}

char* format_ours(char* out, double v, const field_format& f)
{
    return trcx::format_fixed(out, v, f.width, f.precision);
}

// The format string is parsed at run time on every call, and that is part of the cost measured
// here.
int format_snprintf(char* out, double v, const field_format& f)
{
    return std::snprintf(out, trcx::fixed_field_capacity, f.printf_format, v);
}

// Pads nothing: 1.5 with precision 3 comes out as 1.500, where the printf field of width 6 has a
// space before it. This formatter therefore does slightly less work than the other two.
char* format_to_chars(char* out, double v, const field_format& f)
{
    return std::to_chars(out, out + trcx::fixed_field_capacity, v, std::chars_format::fixed,
                         f.precision)
        .ptr;
}

// Steps and bins as the HF segments of the full-size file use them.
struct frequency_case {
    double startf, resol;
    int bin;
};

std::vector<frequency_case> frequency_cases()
{
    const loaded_file& f = full_file();
    std::vector<frequency_case> cases;
    // Goes round the plan's segments, whatever their kind, until 4096 cases are gathered. It needs
    // at least one segment with a bin to print, or it would not end.
    for (int i = 0; cases.size() < 4096; i = (i + 1) % f.plan.count) {
        const trcx::printed_segment& s = f.plan.segments[i];
        // Taking every seventh bin spreads the cases over more segments: bins 0 to 20 give 0, 7
        // and 14.
        for (int bin = s.first_bin; bin <= s.last_bin && cases.size() < 4096; bin += 7)
            cases.push_back({s.startf, s.resol, bin});
    }
    return cases;
}

// As the translation computes them: a segment's series set up once, then one call per bin.
void frequency_extended(benchmark::State& state)
{
    const std::vector<frequency_case> cases = frequency_cases();
    // One series per case rather than per segment, so that one index finds both a series and its
    // bin. Building them here leaves only the call for a bin in the timed loop.
    std::vector<trcx::frequency_series> series;
    for (const frequency_case& c : cases)
        series.emplace_back(c.startf, c.resol);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::size_t k = i++ & 4095;
        benchmark::DoNotOptimize(series[k].at(cases[k].bin));
    }
}

#if LDBL_MANT_DIG == 64
// Only where long double is the x87 type does this compute what the translation computes.
void frequency_long_double(benchmark::State& state)
{
    const std::vector<frequency_case> cases = frequency_cases();
    std::size_t i = 0;
    for (auto _ : state) {
        const frequency_case& c = cases[i++ & 4095];
        // Making the bin a long double carries the product and the sum in that type too. The only
        // rounding to double is the outer cast.
        benchmark::DoNotOptimize(
            static_cast<double>(c.startf + static_cast<long double>(c.bin) * c.resol));
    }
}
#endif

std::size_t line_count(const std::string& text)
{
    std::size_t n = 0;
    for (char c : text)
        n += c == '\n';
    return n;
}

void translation(benchmark::State& state)
{
    const loaded_file& f = full_file();
    for (auto _ : state) {
        std::FILE* out = std::fopen(f.path.c_str(), "w");
        trcx::stream_sink sink(out);
        const bool written = trcx::write_translation(*f.record, f.plan, sink);
        // The stream is closed first and the result of the write looked at second, so a failed
        // write still closes its file.
        if (!trcx::close_stream(out) || !written) state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count(f.text)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// Opens, writes and closes the same path as the translation benchmark, so the difference between
// the two is the cost of making the text.
void fwrite_floor(benchmark::State& state)
{
    const loaded_file& f = full_file();
    for (auto _ : state) {
        std::FILE* out = std::fopen(f.path.c_str(), "w");
        if (std::fwrite(f.text.data(), 1, f.text.size(), out) != f.text.size() ||
            std::fclose(out) != 0)
            state.SkipWithError("write failed");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count(f.text)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

// Memory allocated once and written again on every run, so that what is timed is the
// translation alone, not a file system or the growth of a string.
class reused_buffer_sink final : public trcx::byte_sink {
  public:
    explicit reused_buffer_sink(std::size_t capacity) : data_(capacity) {}
    // Takes a block whole or not at all. Comparing with the room left avoids an overflowing sum,
    // and the room cannot go below zero because the used size never passes the capacity: with 8 of
    // 10 bytes used, a block of 3 is refused.
    bool write(const char* data, std::size_t count) override
    {
        if (count > data_.size() - size_) return false;
        std::memcpy(data_.data() + size_, data, count);
        size_ += count;
        return true;
    }
    // Forgets the contents but keeps the memory, so the next run overwrites the same bytes.
    void rewind() { size_ = 0; }
    std::size_t size() const { return size_; }

  private:
    std::vector<char> data_;
    std::size_t size_ = 0;
};

void translation_to_memory(benchmark::State& state)
{
    const loaded_file& f = full_file();
    reused_buffer_sink sink(f.text.size());
    for (auto _ : state) {
        sink.rewind();
        // The sink is exactly as large as the expected text, so a longer translation fails in the
        // write and a shorter one is caught by the size.
        if (!trcx::write_translation(*f.record, f.plan, sink) || sink.size() != f.text.size())
            state.SkipWithError("write failed");
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count(f.text)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

void memcpy_floor(benchmark::State& state)
{
    const loaded_file& f = full_file();
    std::vector<char> buffer(f.text.size());
    for (auto _ : state) {
        // Showing the buffer's address to the compiler, together with the clobber after the copy,
        // makes it carry out the copy although nobody reads the result.
        benchmark::DoNotOptimize(buffer.data());
        std::memcpy(buffer.data(), f.text.data(), f.text.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * line_count(f.text)));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.text.size()));
}

} // namespace

int main(int argc, char** argv)
{
    for (int field = 0; field < 4; ++field) {
        const std::string name = std::string("format/") + fields[field].name;
        // The formatter type is spelled out because a template's address is passed here. The field
        // number and the function follow as arguments and reach the benchmark after its state.
        benchmark::RegisterBenchmark((name + "/ours").c_str(),
                                     format_values<decltype(&format_ours)>, field, &format_ours);
        benchmark::RegisterBenchmark((name + "/snprintf").c_str(),
                                     format_values<decltype(&format_snprintf)>, field,
                                     &format_snprintf);
        benchmark::RegisterBenchmark((name + "/to_chars").c_str(),
                                     format_values<decltype(&format_to_chars)>, field,
                                     &format_to_chars);
    }
    benchmark::RegisterBenchmark("frequency/extended", frequency_extended);
#if LDBL_MANT_DIG == 64
    benchmark::RegisterBenchmark("frequency/long_double", frequency_long_double);
#endif
    benchmark::RegisterBenchmark("translation/full_file", translation)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("translation/fwrite_floor", fwrite_floor)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("translation/reused_buffer", translation_to_memory)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("translation/memcpy_floor", memcpy_floor)
        ->Unit(benchmark::kMicrosecond);
    // Reads the library's own options, such as a filter, from the command line, so it has to come
    // before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the last benchmark that could write the file. If a filter left out all that do,
    // there is nothing to remove and the failure is ignored.
    std::remove(full_file().path.c_str());
    return 0;
}

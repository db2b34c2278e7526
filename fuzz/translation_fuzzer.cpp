// Feeds arbitrary bytes through the whole path a result file takes: load, segment checks,
// translation. Beyond "no crash" it asserts what must hold for every input: a file is either
// refused with a consistent report or translated into exactly the lines its tags select.

#include "trcx/result_file.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/segments.hpp"
#include "trcx/translation.hpp"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

void require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

struct selection {
    long lines = 0;
    long spurs = 0;
};

// Counts, straight from the tags, the bins the translation must print: every segment of the
// range from index 0 up whose first-bin tag is below 1e300, from its first to its last bin.
void count_selected(const trcx::MEASUREMENT& m, trcx::segment_kind kind, int first, int last,
                    selection& s)
{
    for (int seg = first < 0 ? 0 : first; seg <= last; ++seg) {
        const bool fft = kind == trcx::segment_kind::fft;
        const double* tags = fft ? m.Fft_tags[seg] : m.Hf_tags[seg];
        if (tags[0] >= 1e300 || std::trunc(tags[0]) > std::trunc(tags[1])) continue;
        for (long bin = static_cast<long>(tags[0]); bin <= static_cast<long>(tags[1]); ++bin) {
            ++s.lines;
            if ((fft ? m.Fft_plot[seg][bin] : m.Hf_plot[seg][bin]) >= 0) ++s.spurs;
        }
    }
}

long count_lines_in_title(const trcx::MEASUREMENT& m)
{
    long lf = 0;
    for (int i = 0; i < trcx::gtitle_size && m.Gtitle[i] != '\0'; ++i)
        lf += m.Gtitle[i] == '\n';
    return lf;
}

long count(std::string_view text, std::string_view needle)
{
    long n = 0;
    for (auto at = text.find(needle); at != text.npos; at = text.find(needle, at + needle.size()))
        ++n;
    return n;
}

void check_refused_load(const trcx::load_report& r, std::size_t size)
{
    if (r.status == trcx::load_status::cut_short) {
        require(r.field != nullptr, "a cut-short report names its field");
        require(r.found < r.expected, "a cut-short field has fewer bytes than it needs");
        require(r.offset + r.found == size, "a cut-short field ends where the file ends");
    }
}

// A loaded file's fields and the part of Caltones that was there are what the reader took: all
// of a short file, and nothing beyond a whole Caltones table.
void check_loaded_size(const trcx::load_report& r, std::size_t size)
{
    require(r.caltones_bytes <= 8 * trcx::caltones_count, "Caltones holds at most 96 bytes");
    require(r.caltones_read == static_cast<int>(r.caltones_bytes / 8),
            "the Caltones doubles read are its whole doubles");
    require(r.bytes_read <= size, "no more is read than the file holds");
    require(r.caltones_bytes == 8 * trcx::caltones_count || r.bytes_read == size,
            "a file that ends inside Caltones is read to its end");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const trcx::result_file file = trcx::load_result_file(data, size);
    const trcx::load_report& report = file.report;
    if (!file.loaded()) {
        check_refused_load(report, size);
        return 0;
    }
    check_loaded_size(report, size);
    const trcx::translation_plan& plan = file.plan;
    if (plan.refused) return 0;
    const trcx::MEASUREMENT& record = *file.record;

    // Only a refused segment may hold bins outside the row, so counting is safe from here on.
    selection expected;
    count_selected(record, trcx::segment_kind::fft, report.ranges.ff1, report.ranges.ff2, expected);
    count_selected(record, trcx::segment_kind::hf, report.ranges.rf1, report.ranges.rf2, expected);

    trcx::memory_sink out;
    require(trcx::write_translation(record, plan, out), "the translation is written");
    const std::string_view written = out.text();
    require(written.ends_with('\n'), "the translation ends with a line");
    const long header_lines = 6 + count_lines_in_title(record);
    require(count(written, "\n") == header_lines + expected.lines,
            "the translation has 6 header lines and one line per selected bin");
    std::size_t data_start = 0;
    for (long i = 0; i < header_lines; ++i)
        data_start = written.find('\n', data_start) + 1;
    require(count(written.substr(data_start), ", ***SPUR***\n") == expected.spurs,
            "every spur word, and nothing else, is marked a spur");

    // A sink that fills up part way stops the translation there, holding what came before.
    trcx::memory_sink short_sink(size % written.size());
    require(!trcx::write_translation(record, plan, short_sink), "a full sink fails the write");
    require(written.starts_with(short_sink.text()), "a full sink holds a prefix of the text");
    return 0;
}

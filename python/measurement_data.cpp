#include "measurement_data.hpp"

#include "trcx/byte_source.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace trcx_python {

namespace {

void plan(measurement_data& data)
{
    if (data.loaded()) data.plan = trcx::plan_translation(*data.record, data.report.ranges);
}

} // namespace

void read_file(const std::string& path, measurement_data& data)
{
    trcx::opened_file file = trcx::open_regular_file(path);
    if (!file.stream) {
        data.system_error = file.error;
        data.kind = file.kind;
        return;
    }
    trcx::stream_source source(file.stream.get());
    errno = 0;
    data.report = trcx::read_results(source, *data.record);
    if (std::ferror(file.stream.get()) != 0) data.system_error = errno != 0 ? errno : EIO;
    plan(data);
}

void read_bytes(const unsigned char* bytes, std::size_t size, measurement_data& data)
{
    trcx::memory_source source(bytes, size);
    data.report = trcx::read_results(source, *data.record);
    plan(data);
}

void collect_points(measurement_data& data)
{
    const trcx::segment_ranges& ranges = data.report.ranges;
    std::size_t total = 0;
    for (const trcx::segment_kind kind : {trcx::segment_kind::fft, trcx::segment_kind::hf}) {
        for (int seg = std::max(trcx::range_first(ranges, kind), 0);
             seg <= trcx::range_last(ranges, kind); ++seg) {
            const trcx::segment_judgement j = trcx::judge_segment(*data.record, kind, seg);
            if (j.state == trcx::segment_state::printed)
                total += static_cast<std::size_t>(j.printed.last_bin - j.printed.first_bin + 1);
            data.segments.push_back(j);
        }
    }
    data.rows.reserve(total);
    for (const trcx::segment_judgement& j : data.segments) {
        data.first_row.push_back(data.rows.size());
        if (j.state != trcx::segment_state::printed) continue;
        const trcx::printed_segment& s = j.printed;
        const bool fft = s.kind == trcx::segment_kind::fft;
        const trcx::segment_points points(*data.record, s);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin) {
            const trcx::trace_point p = points.at(bin);
            data.rows.push_back({{fft ? U'F' : U'H', U'F', fft ? U'T' : U'\0'},
                                 s.index,
                                 bin,
                                 p.freq,
                                 p.ampl,
                                 p.spur});
        }
    }
    data.first_row.push_back(data.rows.size());
}

} // namespace trcx_python

#include "measurement_data.hpp"

#include "trcx/file_name.hpp"

#include <algorithm>

namespace trcx_python {

void read_file(const std::string& path, measurement_data& data)
{
    data.read = trcx::read_result_file(trcx::path_from_name(path));
}

void read_bytes(const unsigned char* bytes, std::size_t size, measurement_data& data)
{
    data.read = trcx::read_result_bytes(bytes, size, size);
}

void collect_points(measurement_data& data)
{
    const trcx::MEASUREMENT& record = data.record();
    data.segments = trcx::judge_segments(record, data.report().ranges);
    std::size_t total = 0;
    for (const trcx::segment_judgement& j : data.segments)
        if (j.state == trcx::segment_state::printed)
            total += static_cast<std::size_t>(j.printed.last_bin - j.printed.first_bin + 1);
    data.rows.reserve(total);
    for (const trcx::segment_judgement& j : data.segments) {
        data.first_row.push_back(data.rows.size());
        if (j.state != trcx::segment_state::printed) continue;
        const trcx::printed_segment& s = j.printed;
        const bool fft = s.kind == trcx::segment_kind::fft;
        const trcx::segment_points points(record, s);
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

#include "measurement_data.hpp"

#include "trcx/file_name.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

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
    // Made zero, padding and all, before any field is set: the rows are handed out as bytes
    // (points().tobytes(), a pickle of the array), which are then the same for the same file.
    static_assert(std::is_trivially_copyable_v<point_row>);
    data.rows.resize(total);
    if (total != 0) std::memset(data.rows.data(), 0, total * sizeof(point_row));
    std::size_t row = 0;
    for (const trcx::segment_judgement& j : data.segments) {
        data.first_row.push_back(row);
        if (j.state != trcx::segment_state::printed) continue;
        const trcx::printed_segment& s = j.printed;
        const bool fft = s.kind == trcx::segment_kind::fft;
        const trcx::segment_points points(record, s);
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin, ++row) {
            const trcx::trace_point p = points.at(bin);
            point_row& r = data.rows[row];
            r.kind[0] = fft ? U'F' : U'H';
            r.kind[1] = U'F';
            r.kind[2] = fft ? U'T' : U'\0';
            r.segment = s.index;
            r.bin = bin;
            r.frequency_hz = p.freq;
            r.amplitude = p.ampl;
            r.spur = p.spur;
        }
    }
    data.first_row.push_back(row);
}

} // namespace trcx_python

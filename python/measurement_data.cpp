#include "measurement_data.hpp"

#include "trcx/file_name.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace trcx_python {

void read_file(const std::string& path, measurement_data& data)
{
    data.read = trcx::read_result_file(trcx::path_from_name(path));
    // Read into room for the largest result file; a Measurement keeps the bytes for as long as
    // it lives (they are what it pickles as), in room of their own size.
    data.read.bytes.shrink_to_fit();
}

void read_bytes(const unsigned char* bytes, std::size_t size, measurement_data& data)
{
    data.read = trcx::read_result_bytes(bytes, size, size);
}

void collect_points(measurement_data& data)
{
    data.segments = trcx::judge_segments(data.record(), data.report().ranges);
    data.first_row.clear();
    std::size_t row = 0;
    for (const trcx::segment_judgement& j : data.segments) {
        data.first_row.push_back(row);
        if (j.state == trcx::segment_state::printed)
            row += static_cast<std::size_t>(j.printed.last_bin - j.printed.first_bin + 1);
    }
    data.first_row.push_back(row);
}

const std::vector<point_row>& measurement_data::rows() const
{
    if (rows_made()) return rows_;
    const std::lock_guard held(rows_lock_);
    if (rows_made()) return rows_;
    // Made zero, padding and all, before any field is set: the rows are handed out as bytes
    // (points().tobytes(), a pickle of the array), which are then the same for the same file.
    static_assert(std::is_trivially_copyable_v<point_row>);
    const std::size_t total = point_count();
    rows_.resize(total);
    if (total != 0) std::memset(rows_.data(), 0, total * sizeof(point_row));
    for_each_point(*this, [&](std::size_t row, const trcx::printed_segment& s, int bin,
                              const trcx::trace_point& p) {
        const bool fft = s.kind == trcx::segment_kind::fft;
        point_row& r = rows_[row];
        r.kind[0] = fft ? U'F' : U'H';
        r.kind[1] = U'F';
        r.kind[2] = fft ? U'T' : U'\0';
        r.segment = s.index;
        r.bin = bin;
        r.frequency_hz = p.freq;
        r.amplitude = p.ampl;
        r.spur = p.spur;
    });
    rows_made_.store(true, std::memory_order_release);
    return rows_;
}

} // namespace trcx_python

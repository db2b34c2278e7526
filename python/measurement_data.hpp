// What the module keeps of one result file, worked out without the interpreter so that the GIL
// can be released meanwhile: the file as the library reads it (record, report, plan, or why
// there is none), every segment the ranges name, and the points of the printable ones as rows
// laid out as the NumPy structured type of Measurement.points(). A full file's rows take 23
// times its record's room, and one DataFrame of an archive is filled from the records without
// them: they are made when first asked for.
#pragma once

#include "trcx/file_reading.hpp"
#include "trcx/record.hpp"
#include "trcx/result_file.hpp"
#include "trcx/segments.hpp"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace trcx_python {

struct point_row {
    char32_t kind[3]; // "FFT" or "HF" as NumPy's fixed-width Unicode ("<U3") holds it
    std::int32_t segment;
    std::int32_t bin;
    double frequency_hz;
    double amplitude;
    bool spur;
};

struct measurement_data {
    trcx::read_result read;

    // Filled by collect_points: the segments from index 0 up within the ranges, FFT before HF,
    // each judged on its own; rows first_row[i] up to first_row[i + 1] are the points of
    // segments[i], so when the plan is not refused all rows are the translation's points.
    std::vector<trcx::segment_judgement> segments;
    std::vector<std::size_t> first_row;

    const trcx::MEASUREMENT& record() const { return *read.file.record; }
    const trcx::load_report& report() const { return read.file.report; }
    const trcx::translation_plan& plan() const { return read.file.plan; }
    bool loaded() const
    {
        return read.error == 0 && read.kind == trcx::file_kind::regular && read.file.loaded();
    }
    std::size_t point_count() const { return first_row.empty() ? 0 : first_row.back(); }
    // Made by the first call; a call on another thread meanwhile waits for them. The module
    // calls it with the interpreter's lock released until they are made (rows_of), so that
    // no thread holds that lock while it waits here.
    const std::vector<point_row>& rows() const;
    bool rows_made() const { return rows_made_.load(std::memory_order_acquire); }

  private:
    mutable std::mutex rows_lock_;
    mutable std::atomic<bool> rows_made_{false};
    mutable std::vector<point_row> rows_;
};

// Loads the file at `path` (bytes as the system takes them), as every tool reads a file.
void read_file(const std::string& path, measurement_data& data);
// The same for bytes in memory, of which it keeps as many as a result file can hold.
void read_bytes(const unsigned char* bytes, std::size_t size, measurement_data& data);

// Judges every segment of a loaded file and counts the points of the printable ones.
void collect_points(measurement_data& data);

// Calls f(row, segment, bin, point) for each point of the printable segments of `data`, row
// its place among them all as first_row lays them out: the one loop that gives both the rows
// and the columns of to_dataframe().
template <typename F> void for_each_point(const measurement_data& data, F&& f)
{
    for (std::size_t i = 0; i < data.segments.size(); ++i) {
        const trcx::segment_judgement& j = data.segments[i];
        if (j.state != trcx::segment_state::printed) continue;
        const trcx::printed_segment& s = j.printed;
        const trcx::segment_points points(data.record(), s);
        std::size_t row = data.first_row[i];
        for (int bin = s.first_bin; bin <= s.last_bin; ++bin, ++row)
            f(row, s, bin, points.at(bin));
    }
}

} // namespace trcx_python

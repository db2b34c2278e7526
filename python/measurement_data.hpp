// What the module keeps of one result file, worked out without the interpreter so that the GIL
// can be released meanwhile: the file as the library reads it (record, report, plan, or why
// there is none), every segment the ranges name, and the points of the printable ones as rows
// laid out as the NumPy structured type of Measurement.points().
#pragma once

#include "trcx/file_reading.hpp"
#include "trcx/record.hpp"
#include "trcx/result_file.hpp"
#include "trcx/segments.hpp"

#include <cstddef>
#include <cstdint>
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
    std::vector<point_row> rows;

    const trcx::MEASUREMENT& record() const { return *read.file.record; }
    const trcx::load_report& report() const { return read.file.report; }
    const trcx::translation_plan& plan() const { return read.file.plan; }
    bool loaded() const
    {
        return read.error == 0 && read.kind == trcx::file_kind::regular && read.file.loaded();
    }
};

// Loads the file at `path` (bytes as the system takes them), as every tool reads a file.
void read_file(const std::string& path, measurement_data& data);
// The same for bytes in memory, of which it keeps as many as a result file can hold.
void read_bytes(const unsigned char* bytes, std::size_t size, measurement_data& data);

// Judges every segment of a loaded file and computes the points of the printable ones.
void collect_points(measurement_data& data);

} // namespace trcx_python

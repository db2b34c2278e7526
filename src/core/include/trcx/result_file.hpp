// A result file as every tool holds it: its record, the reader's report and, once it loaded,
// the translation's plan, from a byte source or from bytes in memory. The record (about 30 KB)
// lives on the heap, so that the value moves cheaply and many can be held at once.
#pragma once

#include "trcx/byte_source.hpp"
#include "trcx/record.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/segments.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace trcx {

// The most bytes a result file's fields take: the header, 15 FFT and 10 HF rows, the tags and
// tables, each at its largest; the reader never reads beyond them.
inline constexpr std::size_t largest_result_file =
    111 + 2 * (fft_segments * fft_bins + hf_segments * hf_bins) +
    8 * (4 * fft_segments + 5 * hf_segments) + 2 + 8 * 50 + 4 * 13 + 8 * caltones_count;

struct result_file {
    std::unique_ptr<MEASUREMENT> record = std::make_unique<MEASUREMENT>();
    load_report report;
    translation_plan plan; // when loaded
    // Bytes after a whole Caltones table, where the size of the whole is known (bytes in memory,
    // a file read by name), not read.
    std::uint64_t trailing_bytes = 0;

    bool loaded() const { return report.status == load_status::ok; }
};

result_file load_result_file(byte_source& source);
// `size` bytes at `bytes`, of a file of `total` bytes (the bytes given may be its start only).
result_file load_result_file(const unsigned char* bytes, std::size_t size, std::uint64_t total);
inline result_file load_result_file(const unsigned char* bytes, std::size_t size)
{
    return load_result_file(bytes, size, size);
}

} // namespace trcx

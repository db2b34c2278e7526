// The reader that fills a measurement record from a .RES result file's bytes: every field in
// the file's fixed order, each required in full. It reports what went wrong (which field was cut
// short, where, and by how much, or which segment range does not fit the tables); it never
// prints or exits.
#pragma once

#include "trcx/byte_source.hpp"
#include "trcx/record.hpp"

#include <cstddef>
#include <string>

namespace trcx {

enum class load_status {
    ok,
    cut_short,   // a required field ends early: field, offset, expected, found
    range_unfit, // the ranges of unfit_kind name rows the tables do not have
};

struct load_report {
    load_status status = load_status::ok;
    segment_ranges ranges{}; // as read; valid once the header is in
    const char* field = nullptr;
    std::size_t offset = 0;   // where the field starts in the file
    std::size_t expected = 0; // its size in bytes
    std::size_t found = 0;    // the bytes of it that were there
    segment_kind unfit_kind = segment_kind::fft;
    int caltones_read = 0;          // how many of the 12 Caltones doubles were present
    std::size_t caltones_bytes = 0; // how many of its 96 bytes were, a part of a double too
    // Loaded: how many bytes the file held up to the end of what was read (its fields and the
    // part of Caltones that was there); what it holds beyond that follows its last table.
    std::size_t bytes_read = 0;
};

// Resets `record` to zero and fills it from `source`, front to back. A range whose indices are
// above the table (14 FFT, 9 HF), or whose last index lies more than one below its first when
// both are 0 or more, fails before any trace word is read. Nothing after the Caltones table is
// read.
load_report read_results(byte_source& source, MEASUREMENT& record);

// What went wrong, for people: "Fft_tags cut short at byte 2965: 480 bytes needed, 50 there",
// "FFT range 3..1 does not fit the table of 15 segments", "empty file" for a file of no bytes;
// "loaded" for a report that is ok.
std::string describe(const load_report& report);

} // namespace trcx

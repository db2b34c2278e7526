// The ASCII translation of a loaded record: six header lines, then one frequency-amplitude line
// per displayed bin of every printed FFT segment, then HF segment, spur points marked
// "***SPUR***". The text goes to a byte sink in large pieces; line ends are LF bytes.
#pragma once

#include "trcx/byte_sink.hpp"
#include "trcx/record.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/segments.hpp"

#include <string>
#include <string_view>

namespace trcx {

// Writes the header and the lines of a plan that was not refused; false at the first write the
// sink refuses, after which nothing more is written.
bool write_translation(const MEASUREMENT& record, const translation_plan& plan, byte_sink& out);

// How many lines that text holds: the six header lines, a line more for each LF byte of the
// printed title, and one per point.
long translation_lines(const MEASUREMENT& record, const translation_plan& plan);

// The title as the header prints it: the stored bytes up to the first NUL, or all 81 when there
// is none, without trailing spaces (only spaces, only at the end).
std::string_view printed_title(const MEASUREMENT& record);

} // namespace trcx

// The ASCII translation of a loaded record: six header lines, then one frequency-amplitude line
// per displayed bin of every printed FFT segment, then HF segment, spur points marked
// "***SPUR***". The text goes to a byte sink in large pieces; line ends are LF bytes.
#pragma once

#include "trcx/byte_sink.hpp"
#include "trcx/record.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/segments.hpp"

#include <string>

namespace trcx {

// Writes the header and the lines of a plan that was not refused; false at the first write the
// sink refuses, after which nothing more is written.
bool write_translation(const MEASUREMENT& record, const translation_plan& plan, byte_sink& out);

// How many lines that text holds: the six header lines, a line more for each LF byte of the
// printed title, and one per point.
long translation_lines(const MEASUREMENT& record, const translation_plan& plan);

// What keeps a file from being translated, in one line: the load's failure as describe words
// it, or "trcxlate refuses FFT segment 3: its bin tags are not numbers"; empty when nothing
// does. `plan` is only read when the load succeeded.
std::string translation_obstacle(const load_report& report, const translation_plan& plan);

} // namespace trcx

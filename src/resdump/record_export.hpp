// A loaded record in the forms today's tools read: CSV of the translated points, JSON of the
// whole record. Numbers are written so that they read back to the same double.
#pragma once

#include "trcx/result_reader.hpp"
#include "trcx/segment_survey.hpp"
#include "trcx/segments.hpp"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

namespace resdump {

using json = nlohmann::ordered_json;

// The shortest text that reads back to v: "1e+07", "0.0625"; "nan", "inf", "-inf" otherwise.
std::string shortest(double v);

// A frequency for a person: six significant digits in Hz, kHz, MHz or GHz ("10 MHz",
// "250.3 kHz", "0.0625 Hz"), as a power of ten beyond them ("1.79769e+308 Hz"); "nan Hz",
// "inf Hz", "-inf Hz" for what is not a number.
std::string readable_frequency(double hz);

// A double as JSON: a number, or "NaN", "Infinity", "-Infinity", which JSON has no number for.
json number(double v);

// Stored bytes up to the first NUL (or all of them), each byte read as Latin-1, as UTF-8.
std::string latin1_text(const char* bytes, std::size_t size);

// The title as a person reads it: latin1_text without its trailing spaces.
std::string display_title(const trcx::MEASUREMENT& record);

// "1996-03-14 09:27:05", the stored fields as they are.
std::string date_time(const trcx::TIMEDATE& t);

// The header row kind,segment,bin,frequency_hz,amplitude,spur, after a file column when the
// rows of several files share one table.
std::string csv_header(bool with_file);

// One row per translated point of a plan that was not refused; `file`, when not empty, leads
// each row (quoted where CSV needs it).
void write_csv_rows(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan,
                    std::ostream& out, const std::string& file = {});

// Every field of the record, how the translation judges the file, and per segment its state
// and, when printable, its points.
json record_json(const trcx::MEASUREMENT& record, const trcx::load_report& report,
                 const std::vector<trcx::segment_summary>& segments,
                 const trcx::translation_plan& plan);

// {"kind": "FFT", "segment": 3, "state": "refused", "reason": "its bin tags are not numbers"}
json segment_identity(const trcx::segment_summary& s);

// {"accepts": true, "lines": N} or {"accepts": false, "refusal": "FFT segment 3: ..."}
json verdict_json(const trcx::MEASUREMENT& record, const trcx::translation_plan& plan);

// {"ff1": 0, "ff2": 5, "rf1": 0, "rf2": 2}
json ranges_json(const trcx::segment_ranges& ranges);

} // namespace resdump

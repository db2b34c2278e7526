// The `resdump info` summary of one loaded file: as text for people, as JSON for scripts.
#pragma once

#include "record_export.hpp"

#include <string>

namespace resdump {

// A file that loaded: its record, the reader's report, the translation's plan, and (for the
// summary) survey_segments of its ranges.
struct loaded_file {
    std::string path;
    const trcx::MEASUREMENT* record;
    trcx::load_report report;
    std::vector<trcx::segment_summary> segments;
    trcx::translation_plan plan;
};

std::string info_text(const loaded_file& file);
json info_json(const loaded_file& file);

} // namespace resdump

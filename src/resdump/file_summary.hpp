// The `resdump info` summary of one loaded file: as text for people, as JSON for scripts.
#pragma once

#include "json_writer.hpp"
#include "trcx/code_page.hpp"
#include "trcx/result_file.hpp"
#include "trcx/segment_survey.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace resdump {

// The file's bytes among the run's: their SHA-256 (empty when none was taken), and the earlier
// file with the same bytes, by name and as a message shows it (both empty when there is none).
struct copy_of {
    std::string sha256;
    std::string first;
    std::string first_shown;
};

// `segments`: survey_segments of the file's ranges; `name`: the file as the summary names it;
// `encoding`: the code page its title is read in. What is odd but readable is flagged beside the
// value it concerns.
std::string info_text(std::string_view name, const trcx::result_file& file,
                      const std::vector<trcx::segment_summary>& segments, const copy_of& copy,
                      trcx::text_encoding encoding);
void write_info_json(json_writer& out, std::string_view name, const trcx::result_file& file,
                     const std::vector<trcx::segment_summary>& segments, const copy_of& copy,
                     trcx::text_encoding encoding);

} // namespace resdump

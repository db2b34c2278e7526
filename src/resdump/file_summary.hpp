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

// `segments`: survey_segments of the file's ranges; `name`: the file as the summary names it;
// `encoding`: the code page its title is read in. What is odd but readable is flagged beside the
// value it concerns.
std::string info_text(std::string_view name, const trcx::result_file& file,
                      const std::vector<trcx::segment_summary>& segments,
                      trcx::text_encoding encoding);
void write_info_json(json_writer& out, std::string_view name, const trcx::result_file& file,
                     const std::vector<trcx::segment_summary>& segments,
                     trcx::text_encoding encoding);

} // namespace resdump

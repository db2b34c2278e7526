// The `resdump info` summary of one loaded file: as text for people, as JSON for scripts.
#pragma once

#include "json_writer.hpp"
#include "trcx/code_page.hpp"
#include "trcx/result_file.hpp"
#include "trcx/segment_survey.hpp"

#include <cstddef>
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
// The same as JSON, with "sha256" (null when empty) and "duplicate_of" null; returns where in the
// writer's text that null stands, for mark_copy_in_json.
std::size_t write_info_json(json_writer& out, std::string_view name, const trcx::result_file& file,
                            const std::vector<trcx::segment_summary>& segments,
                            const std::string& sha256, trcx::text_encoding encoding);

// A summary made so, once the run knows the file copies `first` (named as messages name files,
// or as JSON names them): the note among the notes, the name in "duplicate_of".
void mark_copy_in_text(std::string& text, const std::string& first_shown);
void mark_copy_in_json(std::string& json, std::size_t at, const std::string& first);

} // namespace resdump

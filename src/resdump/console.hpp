// What resdump tells people: results on standard output, every write checked, and names shown
// so that whatever bytes they hold, each file keeps to its one line and no terminal is sent a
// control sequence.
#pragma once

#include "trcx/file_name.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace resdump {

// Writes to standard output. A closed pipe asks the run to stop (quietly, as a pipeline
// expects); any other failure is kept for finish_output to report.
void say(std::string_view text);

// The same, byte for byte: where Windows would write each LF of a text as CR LF, a file's exact
// bytes are written as they are.
void say_bytes(std::string_view bytes);

// Passes what was said on at once (a line people or a pipeline wait for).
void flush_output();

// Flushes and closes standard output; the failure of any write to it for people ("No space left
// on device"), or empty. A closed pipe is no failure to report.
std::string finish_output();

using trcx::shown;

} // namespace resdump

/*
 * Reads a bounded prefix of the named file and parses it into points, or reports the first check
 * that fails in `problem`.
 */
#include "trcx/limit_line_file.hpp"

#include "trcx/file_reading.hpp"

#include <cstring>

namespace trcx {

limit_line_file read_limit_line(const std::filesystem::path& path)
{
    constexpr std::size_t largest = 1 << 20;
    const file_prefix file = read_prefix(path, largest);
    limit_line_file line;
    // A folder is left to the error check below.
    if (file.kind != file_kind::regular && file.kind != file_kind::folder) {
        line.problem = not_a_regular_file(file.kind);
    } else if (file.error != 0) {
        line.error = file.error;
        line.problem = std::string("cannot read it: ") + std::strerror(file.error);
    } else if (file.longer) {
        // Tested before parsing: the bytes stop at the limit, and a text cut there could still
        // parse, with points lost.
        line.problem = "longer than a limit line can be (1 MiB)";
    } else if (const limit_line_parse parse = parse_limit_line(file.bytes); !parse.ok()) {
        line.problem = describe(parse);
    } else {
        line.points = parse.points;
    }
    return line;
}

} // namespace trcx

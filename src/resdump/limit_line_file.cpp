/*
 * Turns a file into a limit line or a message: kind, read error and length are checked in that
 * order before parsing, and a failure returns no points.
 */
#include "limit_line_file.hpp"

#include "trcx/file_reading.hpp"

#include <cstring>

namespace resdump {

limit_line_file read_limit_line(const std::filesystem::path& path)
{
    constexpr std::size_t largest = 1 << 20;
    const trcx::file_prefix file = trcx::read_prefix(path, largest);
    if (file.kind != trcx::file_kind::regular && file.kind != trcx::file_kind::folder)
        return {{}, std::string("not a regular file (") + trcx::kind_phrase(file.kind) + ")"};
    if (file.error != 0) return {{}, std::string("cannot read it: ") + std::strerror(file.error)};
    // Refused outright, since parsing only the first mebibyte would give a line cut short.
    if (file.longer) return {{}, "longer than a limit line can be (1 MiB)"};
    const trcx::limit_line_parse parse = trcx::parse_limit_line(file.bytes);
    if (!parse.ok()) return {{}, trcx::describe(parse)};
    return {parse.points, {}};
}

} // namespace resdump

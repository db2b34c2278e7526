/*
 * Loads a measurement and, only if it was read successfully, plans its translation; the in-memory
 * form also counts what total holds beyond a complete Caltones table, which may exceed the bytes
 * given.
 */
#include "trcx/result_file.hpp"

namespace trcx {

result_file load_result_file(byte_source& source)
{
    result_file f;
    f.report = read_results(source, *f.record);
    if (f.loaded()) f.plan = plan_translation(*f.record, f.report.ranges);
    return f;
}

result_file load_result_file(const unsigned char* bytes, std::size_t size, std::uint64_t total)
{
    memory_source source(bytes, size);
    result_file f = load_result_file(source);
    if (f.loaded() && f.report.caltones_bytes == 8 * caltones_count && total > f.report.bytes_read)
        f.trailing_bytes = total - f.report.bytes_read;
    return f;
}

} // namespace trcx

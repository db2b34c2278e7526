#include "translate_in_memory.hpp"

#include <cstdio>
#include <stdexcept>

translation translate(const std::vector<unsigned char>& bytes)
{
    translation t;
    trcx::memory_source source(bytes.data(), bytes.size());
    t.report = trcx::read_results(source, *t.record);
    if (t.report.status != trcx::load_status::ok) return t;
    t.plan = trcx::plan_translation(*t.record, t.report.ranges);
    if (t.plan.refused) return t;

    std::FILE* out = std::tmpfile();
    if (out == nullptr) throw std::runtime_error("no temporary file");
    const bool written = trcx::write_translation(*t.record, t.plan, out);
    std::rewind(out);
    for (int c; (c = std::fgetc(out)) != EOF;)
        t.text.push_back(static_cast<char>(c));
    std::fclose(out);
    if (!written) throw std::runtime_error("write_translation failed");

    std::size_t start = 0;
    for (std::size_t end; (end = t.text.find('\n', start)) != std::string::npos; start = end + 1)
        t.lines.push_back(t.text.substr(start, end - start));
    return t;
}

std::string frequency_field(const std::string& line)
{
    return line.substr(0, line.find(','));
}

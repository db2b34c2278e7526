#include "translate_in_memory.hpp"


#include <stdexcept>

translation translate(const std::vector<unsigned char>& bytes)
{
    translation t;
    static_cast<trcx::result_file&>(t) = trcx::load_result_file(bytes.data(), bytes.size());
    if (!t.loaded() || t.plan.refused) return t;

    trcx::memory_sink out;
    if (!trcx::write_translation(*t.record, t.plan, out))
        throw std::runtime_error("write_translation failed");
    t.text = out.text();
    std::size_t start = 0;
    for (std::size_t end; (end = t.text.find('\n', start)) != std::string::npos; start = end + 1)
        t.lines.push_back(t.text.substr(start, end - start));
    return t;
}

std::string frequency_field(const std::string& line)
{
    return line.substr(0, line.find(','));
}

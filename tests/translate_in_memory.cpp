/*
 * Turns result-file bytes into a translation held in memory and builds small descriptions to feed
 * it, each naming a single segment.
 */
#include "translate_in_memory.hpp"

#include <stdexcept>

translation translate(const std::vector<unsigned char>& bytes)
{
    translation t;
    // Assigns only the base part, so text and lines stay empty on the early return below.
    static_cast<trcx::result_file&>(t) = trcx::load_result_file(bytes.data(), bytes.size());
    if (!t.loaded() || t.plan.refused) return t;

    trcx::memory_sink out;
    if (!trcx::write_translation(*t.record, t.plan, out))
        throw std::runtime_error("write_translation failed");
    t.text = out.text();
    std::size_t start = 0;
    // Only text ended by a newline becomes a line: "a\nb\n" gives "a" and "b", with no empty third
    // entry.
    for (std::size_t end; (end = t.text.find('\n', start)) != std::string::npos; start = end + 1)
        t.lines.push_back(t.text.substr(start, end - start));
    return t;
}

res_builder::description with_fft(std::array<double, 4> tags)
{
    res_builder::description d;
    d.ff1 = 0, d.ff2 = 0;
    d.fft_tags[0] = tags;
    return d;
}

res_builder::description with_hf(std::array<double, 5> tags, std::int16_t rfa_bins_used)
{
    res_builder::description d;
    d.rf1 = 0, d.rf2 = 0;
    d.hf_tags[0] = tags;
    d.rfa_bins_used = rfa_bins_used;
    return d;
}

std::string frequency_field(const std::string& line)
{
    return line.substr(0, line.find(','));
}

// A result file loaded from bytes in memory with its translation, written to a memory sink.
#pragma once

#include "res_builder.hpp"
#include "trcx/byte_sink.hpp"
#include "trcx/result_file.hpp"
#include "trcx/translation.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct translation : trcx::result_file {
    std::string text; // empty unless loaded and not refused
    std::vector<std::string> lines;
};

translation translate(const std::vector<unsigned char>& bytes);
inline translation translate(const res_builder::description& d)
{
    return translate(res_builder::encode(d));
}

// A file whose ranges name FFT segment 0 alone, or HF segment 0 alone, with these tags.
res_builder::description with_fft(std::array<double, 4> tags);
res_builder::description with_hf(std::array<double, 5> tags, std::int16_t rfa_bins_used);

// The frequency field of a data line: the text before its first comma, leading spaces kept.
std::string frequency_field(const std::string& line);

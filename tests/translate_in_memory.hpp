// Loads result-file bytes from memory, plans and writes the translation to a memory sink.
#pragma once

#include "res_builder.hpp"
#include "trcx/result_reader.hpp"
#include "trcx/translation.hpp"

#include <memory>
#include <string>
#include <vector>

struct translation {
    std::unique_ptr<trcx::MEASUREMENT> record = std::make_unique<trcx::MEASUREMENT>();
    trcx::load_report report;
    trcx::translation_plan plan;
    std::string text; // empty unless loaded and not refused
    std::vector<std::string> lines;
};

translation translate(const std::vector<unsigned char>& bytes);
inline translation translate(const res_builder::description& d)
{
    return translate(res_builder::encode(d));
}

// The frequency field of a data line: the text before its first comma, leading spaces kept.
std::string frequency_field(const std::string& line);

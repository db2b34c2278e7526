// Result files as one MATLAB file (level 5, compressed), through matio: the struct array
// `measurements`, an element a file, its fields the file's place, its points as column vectors
// (spur logical, kind a char matrix of "FFT" and "HF " rows) and its other fields, texts as
// char, lists of texts as cells; and the struct `made_by` of what made the file. A field a file
// has not (a figure the catalogue leaves empty) is [] in its element. Only in a build with
// matio (TRCX_MATIO).
#pragma once

#include "trcx/exported_file.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace trcx {

// Writes the file at `path`, by name (matio writes no other way: see scratch_file); false, and
// why in `error`, when it cannot.
bool write_mat_file(const std::filesystem::path& path, const std::vector<exported_field>& made_by,
                    const std::vector<exported_file>& files, std::string& error);

} // namespace trcx

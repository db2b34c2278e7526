// Where each input's output goes, worked out for the whole run before anything is written, and
// the outputs that must not be written: one that is an input file (under any spelling or link)
// or that another input's output already takes.
#pragma once

#include "inputs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace resdump {

// Where -o sends a subcommand's output.
enum class destination_kind { standard_output, file, folder };
struct destination {
    destination_kind kind = destination_kind::standard_output;
    std::filesystem::path path;
};

// "-" and no -o at all mean standard output; a path that is a folder, or ends in a separator,
// or any path when several files are to be written, is a folder.
destination destination_for(const std::string& output, bool several);

// The input's path below `folder`, with its extension replaced: "a/X.RES" gives FOLDER/a/X.csv.
std::filesystem::path mirrored(const std::filesystem::path& folder, const input_file& input,
                               const std::string& extension);

// One output per input, in the inputs' order; `refusal` is set for one that must not be written,
// naming the input or the other output it would take the place of.
struct planned_output {
    std::filesystem::path target;
    std::string refusal;
};

void refuse_clashes(const std::vector<input_file>& inputs, std::vector<planned_output>& outputs);

// The device and file number that make a file itself, whatever its name; empty when it cannot
// be read (most often: it does not exist).
struct file_identity {
    unsigned long long device, file;
    auto operator<=>(const file_identity&) const = default;
};
std::optional<file_identity> identity_of(const std::filesystem::path& path);

} // namespace resdump

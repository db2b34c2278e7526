// Where each input's output goes, worked out for the whole run before anything is written, and
// the outputs that must not be written: one that is an input file (under any spelling or link)
// or that another input's output already takes.
#pragma once

#include "inputs.hpp"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace resdump {

// Where -o sends a subcommand's output.
enum class destination_kind { standard_output, file, folder };
struct destination {
    destination_kind kind = destination_kind::standard_output;
    std::filesystem::path path;
};

// "-", a name of standard output itself (/dev/stdout) and no -o at all mean standard output; a
// path that is a folder or ends in a separator is a folder; any other path is a file, which
// several inputs share as they would share standard output.
destination destination_for(const std::string& output);

// The input's path below `folder`, with its extension replaced: "a/X.RES" gives FOLDER/a/X.csv.
std::filesystem::path mirrored(const std::filesystem::path& folder, const input_file& input,
                               const std::string& extension);

// One output per input, in the inputs' order; `refusal` is set for one that must not be written,
// naming the input or the other output it would take the place of. `reported` marks a refusal
// already told once for many outputs (a folder that could not be made).
struct planned_output {
    std::filesystem::path target;
    std::string refusal;
    bool reported = false;
    bool absent = false; // its folder, when prepare_folders read it, held no file of its name
};

// Names that differ only in letter case clash too: on many file systems they are one file.
void refuse_clashes(const std::vector<input_file>& inputs, std::vector<planned_output>& outputs);

// A folder's names, read once, by their folded form, each group in byte order: the names an
// output or an old translation may have in another letter case.
class folded_names {
  public:
    explicit folded_names(const std::filesystem::path& folder);
    // The folder's names that fold as `name` does, `name` itself among them when it is there.
    const std::vector<std::string>& folding_as(const std::string& name) const;
    // Every name was read: a folder that can be entered but not read gives none, and says so.
    bool complete() const { return complete_; }

  private:
    std::map<std::string, std::vector<std::string>> groups_;
    bool complete_ = false;
};

// Makes the folders the outputs go to, each once, and removes there the temporary files that
// killed runs left. Outputs in a folder that cannot be made are refused, with `reported` set.
// Returns what people are told: each folder that could not be made and why, once, with the
// number of files not written; each abandoned file removed.
std::vector<std::string> prepare_folders(std::vector<planned_output>& outputs);

} // namespace resdump

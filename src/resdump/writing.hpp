// How the subcommands write their files and count what became of them: whole or not at all,
// never over a file that differs unless --overwrite, and a file that turns out to be another
// output of the run (a file system that folds names as no rule here foresaw) a failure.
#pragma once

#include "options.hpp"
#include "outputs.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/output_file.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace resdump {

// What became of one file written: how, or why not, and the file now under its name.
struct written_file {
    trcx::output_outcome outcome = trcx::output_outcome::failed;
    std::string error; // for people, when it was kept or failed
    std::optional<trcx::file_identity> identity;
};

// Ends `out` and words what became of it.
written_file finish(const std::filesystem::path& target, trcx::output_file& out);

// The settings for a target: `named` when -o names it itself, which may then be a pipe or a
// device written in place; `absent` when planning found no file of its name in its folder
// (planned_output::absent), so that it is made without a look at the name first.
trcx::output_settings settings_for(bool overwrite, bool named, bool absent = false);

// Writes `text` whole to `target`.
written_file write_file(const std::filesystem::path& target, std::string_view text, bool overwrite,
                        bool named, bool absent = false);

// The files of this run written under their names so far.
class written_files {
  public:
    // Why `w` is a failure after all, or empty; `input` is the file it was written for.
    std::string clash(const std::filesystem::path& target, const written_file& w,
                      const std::filesystem::path& input);

  private:
    std::map<trcx::file_identity, std::pair<std::filesystem::path, std::filesystem::path>> seen_;
};

// Counts of what became of the files a subcommand wrote, for its summary line.
struct write_counts {
    std::size_t written = 0, unchanged = 0, kept = 0, failed = 0;

    void add(trcx::output_outcome outcome);
    // "4 translated, 0 unchanged, 1 kept, 2 failed"
    std::string summary(const char* done) const;
    bool all_good() const { return kept == 0 && failed == 0; }
};

// Makes the folders outputs go to, telling people what could not be made or was cleaned up,
// then refuses the outputs that would be an input or another output. In that order: an old
// output in another letter case becomes the target first, and that name is the one checked.
void prepare(const std::vector<input_file>& inputs, std::vector<planned_output>& outputs);

// The one file -o names for every input: its folder made, then refused if it is an input. False
// when it must not be written; `untold` is then why, unless that was told already.
bool prepare_one(const std::vector<input_file>& inputs, const std::filesystem::path& target,
                 std::string& untold);

using trcx::outcome_word;

// Where each input's output goes below `folder`, with `extension`, the clashes refused and the
// folders made.
std::vector<planned_output> plan_outputs(const std::vector<input_file>& files,
                                         const std::filesystem::path& folder,
                                         const std::string& extension);

// Where the text of several files goes when they share one stream: standard output, or the one
// file -o names (written whole or not at all, as every output).
class shared_output {
  public:
    shared_output(const destination& dest, bool overwrite);
    void write(std::string_view text);
    // What became of the file; standard output counts as written (its failures are told at the
    // end of the run).
    written_file finish();
    bool to_file() const { return file_.has_value(); }

  private:
    std::filesystem::path target_;
    std::optional<trcx::output_file> file_;
};

// Several files' JSON values on one stream: an array, one value a line (indented for people
// when asked), or JSON Lines.
class json_sequence {
  public:
    json_sequence(shared_output& out, int indent, bool lines)
        : out_(out), indent_(indent), lines_(lines)
    {
    }
    // `value` is written with one level of indentation already, as json_writer(text, indent, 1)
    // writes it.
    void add(std::string_view value);
    void finish();

  private:
    shared_output& out_;
    int indent_;
    bool lines_;
    bool first_ = true;
};

} // namespace resdump

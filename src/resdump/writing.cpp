/*
 * Turns finished text into output files and reports what became of each. Targets are planned
 * first, with folders made and clashing names refused; each text then goes through a
 * trcx::output_file, and the commit in finish yields the outcome and file identity that the clash
 * check and the counters work from. Several inputs can instead share one stream, where
 * json_sequence supplies the punctuation between values and its finish must come before the
 * stream's own.
 */
#include "writing.hpp"

#include "console.hpp"
#include "run.hpp"

#include <cstdio>

namespace fs = std::filesystem;

namespace resdump {

written_file finish(const fs::path& target, trcx::output_file& out)
{
    written_file w;
    w.outcome = out.commit();
    // Asked for after the commit, so that it describes the file the commit left under the name.
    w.identity = out.identity();
    if (w.outcome == trcx::output_outcome::kept)
        w.error = "kept " + shown(target) + ": it exists and differs; --overwrite replaces it";
    else if (w.outcome == trcx::output_outcome::failed)
        w.error = out.error();
    return w;
}

trcx::output_settings settings_for(bool overwrite, bool named, bool absent)
{
    return {overwrite, named, [] { return !stopping(); }, absent};
}

written_file write_file(const fs::path& target, std::string_view text, bool overwrite, bool named,
                        bool absent)
{
    trcx::output_file out(target, settings_for(overwrite, named, absent));
    out.write(text.data(), text.size());
    return finish(target, out);
}

std::string written_files::clash(const fs::path& target, const written_file& w,
                                 const fs::path& input)
{
    // A result with an error is a failure or a kept file already, so it is neither checked nor
    // remembered.
    if (!w.identity || !w.error.empty()) return {};
    // try_emplace leaves an existing entry alone: if A.txt and a.txt are one file, the second call
    // still finds A.txt and its input here.
    const auto [at, added] = seen_.try_emplace(*w.identity, target, input);
    if (added) return {};
    return "not written: " + shown(target) + " turned out to be the same file as " +
           shown(at->second.first) + ", the output of " + shown(at->second.second);
}

void write_counts::add(trcx::output_outcome outcome)
{
    switch (outcome) {
    case trcx::output_outcome::written:
    case trcx::output_outcome::replaced:
        ++written;
        return;
    case trcx::output_outcome::unchanged:
        ++unchanged;
        return;
    case trcx::output_outcome::kept:
        ++kept;
        return;
    case trcx::output_outcome::failed:
        ++failed;
        return;
    }
}

std::string write_counts::summary(const char* done) const
{
    return std::to_string(written) + " " + done + ", " + std::to_string(unchanged) +
           " unchanged, " + std::to_string(kept) + " kept, " + std::to_string(failed) + " failed";
}

void prepare(const std::vector<input_file>& inputs, std::vector<planned_output>& outputs)
{
    for (const std::string& line : prepare_folders(outputs))
        std::fprintf(stderr, "resdump: %s\n", line.c_str());
    refuse_clashes(inputs, outputs);
}

bool prepare_one(const std::vector<input_file>& inputs, const fs::path& target, std::string& untold)
{
    std::vector<planned_output> one = {{target, ""}};
    prepare(inputs, one);
    // Emptied when the refusal was reported already, so the caller doesn't tell it twice; the
    // return value still says no.
    untold = one[0].reported ? "" : one[0].refusal;
    return one[0].refusal.empty();
}

std::vector<planned_output> plan_outputs(const std::vector<input_file>& files,
                                         const fs::path& folder, const std::string& extension)
{
    std::vector<planned_output> outputs;
    for (const input_file& in : files)
        outputs.push_back({mirrored(folder, in, extension), ""});
    // The whole list goes in at once, since outputs are also checked against one another.
    prepare(files, outputs);
    return outputs;
}

shared_output::shared_output(const destination& dest, bool overwrite) : target_(dest.path)
{
    // For any other destination file_ stays empty, which sends write to say and makes finish count
    // as written.
    if (dest.kind == destination_kind::file)
        file_.emplace(dest.path, settings_for(overwrite, true));
}

void shared_output::write(std::string_view text)
{
    if (file_)
        file_->write(text.data(), text.size());
    else
        say(text);
}

written_file shared_output::finish()
{
    if (!file_) return {trcx::output_outcome::written, "", std::nullopt};
    return resdump::finish(target_, *file_);
}

void json_sequence::add(std::string_view value)
{
    if (lines_) {
        out_.write(value);
        out_.write("\n");
        return;
    }
    // A negative indent counts as 0; converted to size_t unchecked it would ask for a huge string.
    const std::string pad(indent_ > 0 ? static_cast<std::size_t>(indent_) : 0, ' ');
    // The separator goes before each value, so no comma trails: 1 and 2 with indent 2 give "[\n
    // 1", then ",\n  2", and finish adds "\n]\n".
    out_.write((first_ ? "[\n" : ",\n") + pad);
    out_.write(value);
    first_ = false;
}

void json_sequence::finish()
{
    if (!lines_) out_.write(first_ ? "[]\n" : "\n]\n");
}

} // namespace resdump

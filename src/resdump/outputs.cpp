#include "outputs.hpp"

#include "console.hpp"
#include "name_folding.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/output_file.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <compare>
#include <map>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace resdump {

destination destination_for(const std::string& output)
{
    // Names of standard output itself are standard output, not a file to replace.
    if (output.empty() || output == "-" || output == "/dev/stdout" || output == "/dev/fd/1" ||
        output == "/proc/self/fd/1")
        return {};
    const fs::path path = trcx::path_from_name(output);
    std::error_code ec;
    const bool folder = fs::is_directory(path, ec) || !path.has_filename();
    return {folder ? destination_kind::folder : destination_kind::file, path};
}

fs::path mirrored(const fs::path& folder, const input_file& input, const std::string& extension)
{
    fs::path target = folder / input.relative;
    target.replace_extension(extension);
    return target;
}

namespace {

// Two targets are the same file when their names are, once links in the folders above are
// resolved (a file is given its name in the last place itself, not through a link there) and
// letter case is set aside, Unicode's beyond ASCII too, as many file systems do. A run's outputs
// share few folders, each resolved once.
class target_names {
  public:
    std::string of(const fs::path& folder, const fs::path& target)
    {
        const auto [at, added] = folders_.try_emplace(folder.native());
        if (added) {
            std::error_code ec;
            fs::path resolved = fs::weakly_canonical(fs::absolute(folder, ec), ec);
            if (ec) resolved = fs::absolute(folder, ec).lexically_normal();
            // A separator composes with nothing and folds to itself: the folder's part of a
            // name folds alone, once.
            at->second = folded_file_name(trcx::name_of(resolved / "x"));
            at->second.pop_back();
        }
        return at->second + folded_file_name(trcx::name_of(target.filename()));
    }

  private:
    // Keyed by the folder's spelling: paths compared part by part cost far more.
    std::map<fs::path::string_type, std::string> folders_;
};

} // namespace

void refuse_clashes(const std::vector<input_file>& inputs, std::vector<planned_output>& outputs)
{
    // Only a target that exists can be an input: the inputs are looked at only when one does,
    // and a target in a folder that does not exist yet (a new output folder) is no file at all.
    std::map<trcx::file_identity, std::size_t> input_files; // the file, the first input naming it
    bool inputs_known = false;
    std::map<fs::path::string_type, bool> folder_exists;
    target_names names;
    std::map<std::string, std::size_t> taken; // comparable target name, the input writing it
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        planned_output& out = outputs[i];
        if (!out.refusal.empty()) continue;
        const fs::path parent = out.target.parent_path();
        const auto [folder, added] = folder_exists.try_emplace(parent.native());
        if (added) {
            std::error_code ec;
            folder->second = parent.empty() || fs::is_directory(parent, ec);
        }
        // A name its folder did not hold when it was read (a folder this run made, most often)
        // is no input: the inputs were there before it.
        const auto id =
            folder->second && !out.absent ? trcx::identity_of(out.target) : std::nullopt;
        if (id && !inputs_known) {
            for (std::size_t n = 0; n < inputs.size(); ++n)
                if (const auto input = trcx::identity_of(inputs[n].path))
                    input_files.emplace(*input, n);
            inputs_known = true;
        }
        if (id) {
            if (const auto hit = input_files.find(*id); hit != input_files.end()) {
                out.refusal = "not written: " + shown(out.target) + " is the input file " +
                              shown(inputs[hit->second].path);
                continue;
            }
        }
        const auto [at, fresh] = taken.emplace(names.of(parent, out.target), i);
        if (fresh) continue;
        const fs::path& other = outputs[at->second].target;
        out.refusal = "not written: " + shown(out.target) + " is also the output of " +
                      shown(inputs[at->second].path);
        const std::string spelt = trcx::name_of(other.filename());
        const std::string this_one = trcx::name_of(out.target.filename());
        if (spelt != this_one)
            out.refusal += ", as " + shown(other.filename()) +
                           (trcx::folded_name(spelt) == trcx::folded_name(this_one)
                                ? " (names that differ only in letter case are one file on many "
                                  "file systems)"
                                : " (names that differ only in letter case, or in how an accent "
                                  "is written, are one file on many file systems)");
    }
}

namespace {

// Makes `folder` and the folders above it that are missing; why one cannot be made, with the
// first that could not, or empty.
std::string make_folder(const fs::path& folder, fs::path& failed)
{
    // From the root on: a drive or a share is there or not, and no one makes it.
    const fs::path root = trcx::root_of(folder);
    fs::path built = root;
    for (const fs::path& part : fs::path(folder.native().substr(root.native().size()))) {
        if (part.empty()) continue;
        built /= part;
        std::error_code ec;
        const fs::file_status status = fs::status(built, ec);
        if (fs::is_directory(status)) continue;
        failed = built;
        if (fs::exists(status)) return "a file of that name is there";
        if (ec && ec != std::errc::no_such_file_or_directory) return ec.message();
        if (!fs::create_directory(built, ec) && ec) {
            std::error_code again;
            if (fs::is_directory(built, again)) continue; // made meanwhile
            return ec.message();
        }
    }
    failed.clear();
    return {};
}

// The old file whose name differs from `name` only in letter case, the first in byte order, if
// none is spelt as `name` is.
std::optional<std::string> spelling_of(const folded_names& names, const std::string& name)
{
    const std::vector<std::string>& group = names.folding_as(name);
    if (group.empty() || std::find(group.begin(), group.end(), name) != group.end())
        return std::nullopt;
    return group.front();
}

} // namespace

folded_names::folded_names(const fs::path& folder)
{
    std::error_code ec;
    std::vector<std::string> names;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(trcx::name_of(it->path().filename()));
    complete_ = !ec;
    std::sort(names.begin(), names.end());
    for (std::string& name : names)
        groups_[folded_file_name(name)].push_back(std::move(name));
}

const std::vector<std::string>& folded_names::folding_as(const std::string& name) const
{
    static const std::vector<std::string> none;
    const auto at = groups_.find(folded_file_name(name));
    return at == groups_.end() ? none : at->second;
}

std::vector<std::string> prepare_folders(std::vector<planned_output>& outputs)
{
    struct failure {
        std::string reason;
        std::size_t files = 0;
    };
    // Keyed by the folders' spellings, but for the failures, told in the order of their paths.
    std::map<fs::path::string_type, fs::path> made; // each folder wanted, and what failed it
    std::map<fs::path, failure> failures;           // each folder that could not be made
    std::map<fs::path::string_type, folded_names> spellings; // of each folder made
    std::vector<std::string> told;
    for (planned_output& out : outputs) {
        if (!out.refusal.empty()) continue;
        const fs::path folder = out.target.has_parent_path() ? out.target.parent_path() : ".";
        auto [at, added] = made.try_emplace(folder.native());
        if (added) {
            fs::path failed;
            const std::string reason = make_folder(folder, failed);
            if (reason.empty()) {
                for (const fs::path& left : trcx::remove_abandoned_temporaries(folder))
                    told.push_back("removed " + shown(left) + ", left by an interrupted run");
                spellings.try_emplace(folder.native(), folder);
            } else {
                at->second = failed;
                failures.try_emplace(failed, failure{reason});
            }
        }
        if (at->second.empty()) {
            // An old file whose name differs only in letter case (x.txt for X.TXT, as DOS tools
            // wrote them) is the output, as it is on a file system that folds case.
            const folded_names& names = spellings.at(folder.native());
            const std::string name = trcx::name_of(out.target.filename());
            if (const auto spelt = spelling_of(names, name))
                out.target = folder / trcx::path_from_name(*spelt);
            out.absent = names.complete() && names.folding_as(name).empty();
            continue;
        }
        failure& f = failures[at->second];
        ++f.files;
        out.refusal = "not written: folder " + shown(at->second) + " cannot be made";
        out.reported = true;
    }
    for (const auto& [folder, f] : failures)
        told.push_back("cannot create folder " + shown(folder) + ": " + f.reason + "; " +
                       std::to_string(f.files) + (f.files == 1 ? " file" : " files") +
                       " not written");
    return told;
}

} // namespace resdump

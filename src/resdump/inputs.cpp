/*
 * Turns the arguments into the list of files to read, walking folders recursively. A file named
 * outright is taken as it is; inside a folder the extension decides. Folders are remembered by
 * identity rather than path, so one reached by a second path is reported instead of walked again.
 * Trouble is noted in the list and the walk goes on, with the list marked incomplete where files
 * may have been missed.
 */
#include "inputs.hpp"

#include "console.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace resdump {

namespace {

bool named_as_result_file(const fs::path& name)
{
    return trcx::folded_name(trcx::name_of(name.extension())) == ".res";
}

// Each folder is walked once, however many links lead to it: a link back to a folder the walk
// is in would never end, and links that meet again would walk the same files over and over.
class walker {
  public:
    explicit walker(input_list& out) : out_(out) {}

    void walk(const fs::path& folder, const fs::path& relative)
    {
        const std::optional<trcx::file_identity> id = trcx::identity_of(folder);
        if (id) {
            // Tested before walked_, which holds the ancestors as well; the other way round, a
            // loop would be reported as a mere repeat.
            if (std::find(ancestors_.begin(), ancestors_.end(), *id) != ancestors_.end()) {
                out_.problems.push_back(shown(folder) +
                                        ": a link back to a folder above it, not followed");
                return;
            }
            if (const auto seen = walked_.find(*id); seen != walked_.end()) {
                out_.problems.push_back(shown(folder) + ": the same folder as " +
                                        shown(seen->second) + ", not walked again");
                return;
            }
            walked_.emplace(*id, folder);
        }
        std::error_code ec;
        std::vector<fs::path> names;
        // Names are gathered before any is followed, so no folder stays open during the recursion.
        // If reading fails midway, the names already read are dropped.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path().filename());
        if (ec) {
            out_.problems.push_back("cannot read folder " + shown(folder) + ": " +
                                    reason(folder, ec));
            out_.complete = false;
            return;
        }
        // Directory order is unspecified; comparing native characters gives the same order on each
        // run, with "B.res" before "a.res".
        std::sort(names.begin(), names.end(),
                  [](const fs::path& a, const fs::path& b) { return a.native() < b.native(); });
        // Comes after the last early return, so that each push meets its pop below.
        if (id) ancestors_.push_back(*id);
        for (const fs::path& name : names) {
            const fs::path path = folder / name;
            std::error_code status_error;
            // Follows links: a link to a folder is walked, a link to a file counts as that file.
            const fs::file_status status = fs::status(path, status_error);
            if (fs::is_directory(status))
                walk(path, relative / name);
            else if (fs::is_regular_file(status) && named_as_result_file(name))
                out_.files.push_back({path, relative / name});
            else if (status_error && status_error != std::errc::no_such_file_or_directory) {
                // A name that leads nowhere, such as a dangling link, is passed over; other errors
                // may hide files.
                out_.problems.push_back("cannot tell what " + shown(path) +
                                        " is: " + reason(path, status_error));
                out_.complete = false;
            }
        }
        if (id) ancestors_.pop_back();
    }

  private:
    static std::string reason(const fs::path& path, const std::error_code& ec)
    {
        if (ec == std::errc::filename_too_long)
            return "its path is too long to reach (" + std::to_string(path.native().size()) +
                   " bytes)";
        return ec.message();
    }

    input_list& out_;
    std::vector<trcx::file_identity> ancestors_;
    std::map<trcx::file_identity, fs::path> walked_;
};

} // namespace

input_list gather_inputs(const std::vector<std::string>& arguments)
{
    input_list out;
    // One walker for all arguments: after "a", the argument "a/b" is reported as already walked.
    walker w(out);
    for (const std::string& argument : arguments) {
        const fs::path path = trcx::path_from_name(argument);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            out.walked = true;
            w.walk(path, {});
        } else {
            // Neither existence nor extension is tested here; a path that cannot be examined also
            // lands in the list.
            out.files.push_back({path, path.filename()});
        }
    }
    return out;
}

} // namespace resdump

#include "trcx/folder_walk.hpp"

#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <system_error>

namespace fs = std::filesystem;

namespace trcx {

namespace {

std::string shown(const fs::path& path)
{
    return shown_name(name_of(path));
}

bool named_as_result_file(const fs::path& name)
{
    return folded_name(name_of(name.extension())) == ".res";
}

std::string reason(const fs::path& path, const std::error_code& ec)
{
    if (ec == std::errc::filename_too_long)
        return "its path is too long to reach (" + std::to_string(path.native().size()) + " bytes)";
    return ec.message();
}

// Each folder is walked once, however many links lead to it: a link back to a folder the walk
// is in would never end, and links that meet again would walk the same files over and over.
// Folders are told apart by what they are, not by their names, on Windows too.
class walker {
  public:
    explicit walker(found_files& out) : out_(out) {}

    void walk(const fs::path& folder, const fs::path& relative)
    {
        const std::optional<file_identity> id = identity_of(folder);
        if (id) {
            if (std::find(ancestors_.begin(), ancestors_.end(), *id) != ancestors_.end()) {
                skip(shown(folder) + ": a link back to a folder above it, not followed");
                return;
            }
            if (const auto seen = walked_.find(*id); seen != walked_.end()) {
                skip(shown(folder) + ": the same folder as " + shown(seen->second) +
                     ", not walked again");
                return;
            }
            walked_.emplace(*id, folder);
        }
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec) {
            skip("cannot read folder " + shown(folder) + ": " + reason(folder, ec), true);
            return;
        }
        std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
            return a.path().filename().native() < b.path().filename().native();
        });
        if (id) ancestors_.push_back(*id);
        for (const fs::directory_entry& entry : entries)
            visit(entry, relative / entry.path().filename());
        if (id) ancestors_.pop_back();
    }

  private:
    void visit(const fs::directory_entry& entry, const fs::path& relative)
    {
        const fs::path& path = entry.path();
        // The kind the listing gave; only a link needs a look at what it leads to.
        std::error_code ec;
        fs::file_status status = entry.symlink_status(ec);
        const bool link = fs::is_symlink(status);
        if (link) status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            walk(path, relative);
        } else if (fs::is_regular_file(status)) {
            if (named_as_result_file(path.filename())) out_.files.push_back({path, relative});
        } else if (ec == std::errc::no_such_file_or_directory && link) {
            skip("skipped " + shown(path) + ": a link that leads nowhere", true);
        } else if (ec) {
            skip("cannot tell what " + shown(path) + " is: " + reason(path, ec), true);
        } else if (named_as_result_file(path.filename())) {
            const file_kind kind = kind_of_status(status);
            skip("skipped " + shown(path) + ": not a regular file (" + kind_phrase(kind) + ")");
        }
    }

    void skip(std::string line, bool may_hide_files = false)
    {
        out_.skipped.push_back(std::move(line));
        if (may_hide_files) out_.complete = false;
    }

    found_files& out_;
    std::vector<file_identity> ancestors_;
    std::map<file_identity, fs::path> walked_;
};

// The name a folder's files keep below an output folder when several inputs are named: its
// last name, as it is spelt ("1994" of "archive/1994/" or of "../1994").
fs::path own_name(const fs::path& folder)
{
    fs::path name = folder.lexically_normal();
    if (!name.has_filename()) name = name.parent_path();
    if (name.filename() == "." || name.filename() == ".." || name.empty()) {
        std::error_code ec;
        name = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    }
    return name.filename();
}

} // namespace

found_files find_result_files(const std::vector<std::string>& names)
{
    found_files out;
    walker w(out);
    for (const std::string& argument : names) {
        // One separator throughout what is shown, "/" on POSIX, "\\" on Windows.
        const fs::path path = path_from_name(argument).make_preferred();
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            out.walked = true;
            w.walk(path, names.size() > 1 ? own_name(path) : fs::path());
        } else {
            out.files.push_back({path, path.filename()});
        }
    }
    return out;
}

} // namespace trcx

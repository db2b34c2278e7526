#include "trcx/folder_walk.hpp"

#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>

#ifdef _WIN32
#include "windows_error.hpp"

#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#endif

namespace fs = std::filesystem;

namespace trcx {

namespace {

// Whether a file's name ends in ".res", in any case, after more than the dot: as its extension
// would say, without making a path of it.
template <typename Char> bool named_as_result_file(const std::basic_string<Char>& name)
{
    if (name.size() <= 4) return false;
    const Char* end = name.data() + name.size();
    const auto lower = [](Char c) { return c >= 'A' && c <= 'Z' ? Char(c - 'A' + 'a') : c; };
    return end[-4] == '.' && lower(end[-3]) == 'r' && lower(end[-2]) == 'e' &&
           lower(end[-1]) == 's';
}

// `folder`/`name`, as a path's / joins them: a separator between, unless the folder is empty or
// ends in one. Joined as strings on POSIX, where that is all it does, so that a file found
// costs no splitting of its path into parts.
fs::path::string_type joined(const fs::path::string_type& folder, const fs::path::string_type& name)
{
#ifdef _WIN32
    return (fs::path(folder) / name).native();
#else
    fs::path::string_type path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    return path;
#endif
}

std::string reason(const fs::path& path, const std::error_code& ec)
{
    if (ec == std::errc::filename_too_long)
        return "its path is too long to reach (" + std::to_string(path.native().size()) + " bytes)";
    return ec.message();
}

// An entry of a folder, with what the listing says it is: a regular file, a folder or a link
// where the system tells it without a look at the entry itself, none where it does not.
struct folder_entry {
    fs::path::string_type name;
    fs::file_type listed = fs::file_type::none;

    bool operator<(const folder_entry& other) const { return name < other.name; }
};

// The entries of a folder, "." and ".." left out. On Windows from the system itself: the C
// library's listing keeps to MAX_PATH, so a folder nested deeper than that could not be read.
std::vector<folder_entry> names_in(const fs::path& folder, std::error_code& ec)
{
    std::vector<folder_entry> names;
#ifdef _WIN32
    std::wstring pattern = system_path(folder).native();
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    WIN32_FIND_DATAW entry;
    const HANDLE listing = FindFirstFileExW((pattern + L"*").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, 0);
    if (listing == INVALID_HANDLE_VALUE) {
        const DWORD why = GetLastError();
        if (why != ERROR_FILE_NOT_FOUND)
            ec = std::error_code(errno_of_windows_error(why), std::generic_category());
        return names;
    }
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        // The C++ library here takes every link for what it leads to, so a link is told by its
        // reparse tag: a symbolic link or a junction (Wine gives the host's links no tag).
        fs::file_type listed = fs::file_type::none;
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            (entry.dwReserved0 == IO_REPARSE_TAG_SYMLINK ||
             entry.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT || entry.dwReserved0 == 0))
            listed = fs::file_type::symlink;
        names.push_back({std::wstring(name), listed});
    } while (FindNextFileW(listing, &entry) != 0);
    const DWORD why = GetLastError();
    FindClose(listing);
    if (why != ERROR_NO_MORE_FILES)
        ec = std::error_code(errno_of_windows_error(why), std::generic_category());
#else
    // The listing's own type of each entry (d_type), where the file system gives one: a regular
    // file or a link is then known without a look at the entry itself.
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr) {
        ec = std::error_code(errno, std::generic_category());
        return names;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = readdir(listing);
        if (entry == nullptr) {
            if (errno != 0) ec = std::error_code(errno, std::generic_category());
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        fs::file_type listed = fs::file_type::none;
#ifdef _DIRENT_HAVE_D_TYPE
        if (entry->d_type == DT_REG) listed = fs::file_type::regular;
        if (entry->d_type == DT_LNK) listed = fs::file_type::symlink;
        if (entry->d_type == DT_DIR) listed = fs::file_type::directory;
#endif
        names.push_back({std::string(name), listed});
    }
    closedir(listing);
#endif
    return names;
}

// Where a path leads on disk, every link on the way followed.
std::optional<fs::path> real_path_of(const fs::path& path)
{
#ifdef _WIN32
    const HANDLE h = CreateFileW(system_path(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::wstring real(MAX_PATH, L'\0');
    DWORD length = 0;
    while ((length = GetFinalPathNameByHandleW(h, real.data(), static_cast<DWORD>(real.size()),
                                               FILE_NAME_NORMALIZED | VOLUME_NAME_DOS)) >=
           real.size())
        real.resize(length + 1);
    CloseHandle(h);
    if (length == 0) return std::nullopt;
    real.resize(length);
    // Without its long form's "\\?\", so that its folders end at the drive or share.
    if (real.starts_with(L"\\\\?\\UNC\\")) return L"\\" + real.substr(7);
    if (real.starts_with(L"\\\\?\\")) return real.substr(4);
    return real;
#else
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) return std::nullopt;
    return real;
#endif
}

// Each folder is walked once, however many links lead to it: a link back to a folder the walk
// is in would never end, and links that meet again would walk the same files over and over.
// Folders are told apart by what they are, not by their names, on Windows too.
//
// A folder is walked under its own path wherever it is reached from: a link to a folder in one
// of the folders named is not followed, since the walk of that folder takes it where it is (were
// the link followed, whichever came first in byte order would have the files, and a query by
// path would miss them where they are). Nor is a link to a folder that holds a folder named:
// the walk would leave the folders named for all that is beside them. Only a link's target needs
// a look at the folders above it, and the folders named a look at theirs only once a link
// is met.
//
// The walk keeps a stack of its own, not the machine's, so that however deep a tree is it never
// runs out of stack; and what it holds grows with the folders open at once and their entries,
// not with the square of the depth: one path for the folder it is in, and each folder it met
// named by its parent and its own name.
class walker {
  public:
    walker(found_files& out, std::vector<fs::path> named) : out_(out)
    {
        for (fs::path& folder : named)
            named_.push_back({std::move(folder), {}});
    }

    // The folder named `named`th.
    void walk(std::size_t named, const fs::path& relative)
    {
        const fs::path& folder = named_[named].path;
        root_ = named;
        path_ = folder.native();
        relative_ = relative.native();
        enter(no_parent, folder.native(), folder);
        while (!open_.empty()) {
            open_folder& here = open_.back();
            if (here.next == here.names.size()) {
                folders_[here.folder].open = false;
                open_.pop_back();
                continue;
            }
            path_.resize(here.path_size);
            relative_.resize(here.relative_size);
            visit(here.folder, here.names[here.next++]);
        }
    }

  private:
    using name_type = fs::path::string_type;
    static constexpr std::size_t no_parent = -1;

    // A folder the walk met, for the message that names it when a link leads there again.
    struct met_folder {
        std::size_t parent; // no_parent for a folder named, whose name is then its path
        name_type name;
        bool open = false; // its entries are being visited
    };

    // A folder and what holds it on disk: what each folder at and above it is, its own first.
    struct held_folder {
        fs::path path;
        std::vector<file_identity> at_and_above;
    };

    // With its real path.
    static std::optional<held_folder> real_folder_of(const fs::path& path)
    {
        std::optional<fs::path> found = real_path_of(path);
        if (!found) return std::nullopt;
        held_folder real{std::move(*found), {}};
        for (fs::path up = real.path;; up = up.parent_path()) {
            const std::optional<file_identity> id = identity_of(system_path(up));
            // Above a share's root (\\server) there is no folder to open.
            if (!id && !real.at_and_above.empty()) break;
            if (!id) return std::nullopt;
            real.at_and_above.push_back(*id);
            if (!up.has_relative_path()) break;
        }
        return real;
    }

    void look_above_the_folders_named()
    {
        if (looked_above_named_) return;
        looked_above_named_ = true;
        for (std::size_t n = 0; n < named_.size(); ++n) {
            std::optional<held_folder> real = real_folder_of(named_[n].path);
            if (!real) continue;
            named_[n].at_and_above = std::move(real->at_and_above);
            named_at_.emplace(named_[n].at_and_above.front(), n);
            for (const file_identity& id : named_[n].at_and_above)
                above_named_.emplace(id, n);
        }
    }

    // Whether the link `path` to a folder is passed over, for the folder it leads to is reached
    // where it is, or holds a folder named; said in `skipped` if it is.
    bool passed_over(const fs::path& path)
    {
        const std::optional<held_folder> target = real_folder_of(path);
        if (!target) return false;
        look_above_the_folders_named();
        const file_identity& id = target->at_and_above.front();
        const std::vector<file_identity>& above_root = named_[root_].at_and_above;
        const auto open = walked_.find(id);
        if ((open != walked_.end() && folders_[open->second].open) ||
            std::find(above_root.begin(), above_root.end(), id) != above_root.end()) {
            skip(shown(path) + ": a link back to a folder above it, not followed");
            return true;
        }
        // Below the first folder named that holds it, which is walked first.
        std::optional<std::size_t> within, depth;
        for (std::size_t up = 0; up < target->at_and_above.size(); ++up)
            if (const auto n = named_at_.find(target->at_and_above[up]); n != named_at_.end())
                if (!within || n->second < *within) within = n->second, depth = up;
        if (within) {
            fs::path top = target->path;
            for (std::size_t up = 0; up < *depth; ++up)
                top = top.parent_path();
            fs::path there = named_[*within].path;
            if (*depth > 0) there /= target->path.lexically_relative(top);
            skip(shown(path) + ": a link to " + shown(there) + ", walked there");
            return true;
        }
        // What lies beside the folder named there is in none of the folders named but through
        // this link: not walked, it may hide result files.
        if (const auto n = above_named_.find(id); n != above_named_.end()) {
            skip(shown(path) + ": a link to a folder above " + shown(named_[n->second].path) +
                 ", not followed");
            out_.complete = false;
            return true;
        }
        return false;
    }

    // A folder whose entries are being visited, in byte order of their names.
    struct open_folder {
        std::size_t folder; // in folders_
        std::vector<folder_entry> names;
        std::size_t next = 0;
        std::size_t path_size, relative_size; // of path_ and relative_ for this folder
    };

    fs::path path_of(std::size_t folder) const
    {
        std::vector<std::size_t> chain;
        for (std::size_t f = folder; f != no_parent; f = folders_[f].parent)
            chain.push_back(f);
        fs::path path(folders_[chain.back()].name);
        for (auto f = chain.rbegin() + 1; f != chain.rend(); ++f)
            path /= folders_[*f].name;
        return path;
    }

    // With path_ and relative_ the folder's.
    void enter(std::size_t parent, name_type name, const fs::path& folder)
    {
        const std::optional<file_identity> id = identity_of(folder);
        if (id) {
            if (const auto seen = walked_.find(*id); seen != walked_.end()) {
                if (folders_[seen->second].open)
                    skip(shown(folder) + ": a link back to a folder above it, not followed");
                else
                    skip(shown(folder) + ": the same folder as " + shown(path_of(seen->second)) +
                         ", not walked again");
                return;
            }
        }
        const std::size_t met = folders_.size();
        folders_.push_back({parent, std::move(name)});
        if (id) walked_.emplace(*id, met);
        std::error_code ec;
        std::vector<folder_entry> names = names_in(folder, ec);
        if (ec) {
            skip("cannot read folder " + shown(folder) + ": " + reason(folder, ec), true);
            return;
        }
        std::sort(names.begin(), names.end());
        folders_[met].open = true;
        open_.push_back({met, std::move(names), 0, path_.size(), relative_.size()});
    }

    void visit(std::size_t parent, const folder_entry& entry)
    {
        const name_type& name = entry.name;
        if (entry.listed == fs::file_type::regular) {
            if (named_as_result_file(name))
                out_.files.push_back(
                    {fs::path(joined(path_, name)), fs::path(joined(relative_, name))});
            return;
        }
        const fs::path path = joined(path_, name);
        // Only a link needs a look at what it leads to, and only an entry the listing did not
        // name a regular file or a link a look at itself.
        std::error_code ec;
        const fs::path system = system_path(path);
        fs::file_status status = entry.listed == fs::file_type::none
                                     ? fs::symlink_status(system, ec)
                                     : fs::file_status(entry.listed);
        const bool link = fs::is_symlink(status);
        if (link) status = fs::status(system, ec);
        if (fs::is_directory(status)) {
            if (link && passed_over(path)) return;
            relative_ = joined(relative_, name);
            path_ = path.native();
            enter(parent, name, path);
        } else if (fs::is_regular_file(status)) {
            if (named_as_result_file(name)) out_.files.push_back({path, joined(relative_, name)});
        } else if (ec == std::errc::no_such_file_or_directory && link) {
            skip("skipped " + shown(path) + ": a link that leads nowhere", true);
        } else if (ec) {
            skip("cannot tell what " + shown(path) + " is: " + reason(path, ec), true);
        } else if (named_as_result_file(name)) {
            const file_kind kind = kind_of_status(status);
            skip("skipped " + shown(path) + ": " + not_a_regular_file(kind));
        }
    }

    void skip(std::string line, bool may_hide_files = false)
    {
        out_.skipped.push_back(std::move(line));
        if (may_hide_files) out_.complete = false;
    }

    found_files& out_;
    std::vector<held_folder> named_; // as named
    std::size_t root_ = 0;           // in named_, the folder being walked
    bool looked_above_named_ = false;
    std::map<file_identity, std::size_t> named_at_, above_named_; // the first in named_
    name_type path_, relative_; // of the folder whose entries are visited
    std::vector<open_folder> open_;
    std::vector<met_folder> folders_;
    std::map<file_identity, std::size_t> walked_; // in folders_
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
    // One separator throughout what is shown, "/" on POSIX, "\\" on Windows.
    std::vector<fs::path> paths, folders;
    std::vector<bool> folder;
    for (const std::string& argument : names) {
        paths.push_back(path_from_name(argument).make_preferred());
        std::error_code ec;
        folder.push_back(fs::is_directory(paths.back(), ec));
        if (folder.back()) folders.push_back(paths.back());
    }
    walker w(out, std::move(folders));
    std::size_t named = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (folder[i]) {
            out.walked = true;
            w.walk(named++, names.size() > 1 ? own_name(paths[i]) : fs::path());
        } else {
            out.files.push_back({paths[i], paths[i].filename()});
        }
    }
    return out;
}

} // namespace trcx

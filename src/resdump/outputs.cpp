#include "outputs.hpp"

#include "trcx/file_name.hpp"

#include <compare>
#include <map>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace resdump {

destination destination_for(const std::string& output, bool several)
{
    if (output.empty() || output == "-") return {};
    const fs::path path = trcx::path_from_name(output);
    std::error_code ec;
    const bool folder = several || fs::is_directory(path, ec) || !path.has_filename();
    return {folder ? destination_kind::folder : destination_kind::file, path};
}

fs::path mirrored(const fs::path& folder, const input_file& input, const std::string& extension)
{
    fs::path target = folder / input.relative;
    target.replace_extension(extension);
    return target;
}

std::optional<file_identity> identity_of(const fs::path& path)
{
#ifdef _WIN32
    const HANDLE h =
        CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info;
    const bool got = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!got) return std::nullopt;
    return file_identity{info.dwVolumeSerialNumber,
                         (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) |
                             info.nFileIndexLow};
#else
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return std::nullopt;
    return file_identity{static_cast<unsigned long long>(st.st_dev),
                         static_cast<unsigned long long>(st.st_ino)};
#endif
}

namespace {

// Two targets are the same file when their names are, once links in the folders above are
// resolved: a rename replaces a link in the last place itself, not what it points to. On Windows
// letter case does not tell names apart. A run's outputs share few folders, each resolved once.
class target_names {
  public:
    std::string of(const fs::path& target)
    {
        const auto [at, added] = folders_.try_emplace(target.parent_path());
        if (added) {
            std::error_code ec;
            at->second = fs::weakly_canonical(fs::absolute(target.parent_path(), ec), ec);
            if (ec) at->second = fs::absolute(target.parent_path(), ec).lexically_normal();
        }
        const std::string name = trcx::name_of(at->second / target.filename());
#ifdef _WIN32
        return trcx::folded_name(name);
#else
        return name;
#endif
    }

  private:
    std::map<fs::path, fs::path> folders_;
};

} // namespace

void refuse_clashes(const std::vector<input_file>& inputs, std::vector<planned_output>& outputs)
{
    std::map<file_identity, std::size_t> input_files; // the file, the first input naming it
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (const auto id = identity_of(inputs[i].path)) input_files.emplace(*id, i);

    target_names names;
    std::map<std::string, std::size_t> taken; // comparable target name, the input writing it
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        planned_output& out = outputs[i];
        if (!out.refusal.empty()) continue;
        if (const auto id = identity_of(out.target)) {
            if (const auto hit = input_files.find(*id); hit != input_files.end()) {
                out.refusal = "not written: " + trcx::name_of(out.target) + " is the input file " +
                              trcx::name_of(inputs[hit->second].path);
                continue;
            }
        }
        const auto [at, added] = taken.emplace(names.of(out.target), i);
        if (!added)
            out.refusal = "not written: " + trcx::name_of(out.target) + " is also the output of " +
                          trcx::name_of(inputs[at->second].path);
    }
}

} // namespace resdump

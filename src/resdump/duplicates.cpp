#include "duplicates.hpp"

#include "console.hpp"
#include "trcx/file_name.hpp"

namespace resdump {

const std::filesystem::path* duplicates::first_with(const std::string& sha256,
                                                    const std::filesystem::path& path)
{
    if (sha256.empty()) return nullptr;
    const auto [first, is_new] = first_.try_emplace(sha256, path);
    // The same name twice on a command line is one file, not a copy of itself.
    if (is_new || trcx::name_of(first->second) == trcx::name_of(path)) return nullptr;
    ++count_;
    return &first->second;
}

std::string duplicates::counted() const
{
    if (count_ == 0) return {};
    return ", " + std::to_string(count_) + (count_ == 1 ? " duplicate" : " duplicates");
}

std::string duplicate_note(const std::string& first_shown)
{
    return "duplicate of " + first_shown + " (the same bytes)";
}

} // namespace resdump

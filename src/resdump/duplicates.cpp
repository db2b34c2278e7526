/*
 * Recognises copies by digest as a run goes on, and tells them from one entry named twice. The
 * first path seen with a digest is kept, and later ones are compared with it, by name first and
 * then through the file system.
 */
#include "duplicates.hpp"

#include "console.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

namespace resdump {

const std::filesystem::path* duplicates::first_with(const std::string& sha256,
                                                    const std::filesystem::path& path)
{
    if (sha256.empty()) return nullptr;
    // An existing entry is left as it is: for A, B and C with the same bytes, both B and C are
    // answered with A, and the count reaches 2.
    const auto [first, is_new] = first_.try_emplace(sha256, path);
    // One file named twice is not a copy of itself.
    if (is_new || trcx::name_of(first->second) == trcx::name_of(path) ||
        same_entry(first->second, path))
        return nullptr;
    ++count_;
    // The pointer stays valid as more files are added, since unordered_map does not move its
    // elements when it grows.
    return &first->second;
}

std::string duplicates::counted() const
{
    if (count_ == 0) return {};
    return ", " + std::to_string(count_) + (count_ == 1 ? " duplicate" : " duplicates");
}

bool same_entry(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code ea, eb;
    const std::filesystem::path x = std::filesystem::weakly_canonical(a, ea);
    const std::filesystem::path y = std::filesystem::weakly_canonical(b, eb);
    if (ea || eb) return false;
#ifdef _WIN32
    return trcx::folded_name(trcx::name_of(x)) == trcx::folded_name(trcx::name_of(y));
#else
    return x == y;
#endif
}

std::string duplicate_note(const std::string& first_shown)
{
    return "duplicate of " + first_shown + " (the same bytes)";
}

} // namespace resdump

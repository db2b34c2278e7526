#include "trcx/file_name.hpp"

namespace trcx {

std::filesystem::path path_from_name(const std::string& name)
{
#ifdef _WIN32
    return std::u8string(name.begin(), name.end());
#else
    return name;
#endif
}

std::string name_of(const std::filesystem::path& path)
{
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
#else
    return path.string();
#endif
}

} // namespace trcx

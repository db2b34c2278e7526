// Where the exports make their texts. A row or a value of many pieces is written through a
// pointer into room made once at the end of its string, not appended piece by piece, each piece
// checking the string's size and some of them growing it. And the strings of a run's texts are
// used again, file after file: a text of a megabyte made in a string of its own each time would
// page in fresh memory, a page at a time as it grows, for every file of the archive.
#pragma once

#include <cassert>
#include <cstddef>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace resdump {

// `most` characters of room at the end of `out`, written through the pointer returned and then
// cut back with end_room(out, the end of what was written).
inline char* room(std::string& out, std::size_t most)
{
    const std::size_t at = out.size();
    out.resize(at + most);
    return out.data() + at;
}

inline void end_room(std::string& out, const char* end)
{
    assert(end >= out.data() && end <= out.data() + out.size());
    out.resize(static_cast<std::size_t>(end - out.data()));
}

// Strings whose text was written, kept for the texts of files still to come. Taken and given
// back by any thread: a text made by one worker is written by whichever delivers it.
class text_pool {
  public:
    // An empty string, with the room of one given back when there is one.
    std::string take()
    {
        const std::lock_guard lock(m_);
        if (free_.empty()) return {};
        std::string s = std::move(free_.back());
        free_.pop_back();
        return s;
    }

    void give(std::string&& s)
    {
        s.clear();
        const std::lock_guard lock(m_);
        free_.push_back(std::move(s));
    }

  private:
    std::mutex m_;
    std::vector<std::string> free_;
};

} // namespace resdump

#include "progress.hpp"

#include <cstdio>

namespace resdump {

namespace {
constexpr std::size_t bar_width = 30;
} // namespace

progress_bar::progress_bar(std::size_t total, bool shown) : total_(total), shown_(shown) {}

progress_bar::progress_bar(progress_bar&& other) noexcept
    : total_(other.total_), done_(other.done_), shown_(other.shown_), drawn_(other.drawn_),
      current_(std::move(other.current_))
{
    other.shown_ = false;
    other.drawn_ = false;
}

progress_bar::~progress_bar()
{
    erase();
}

void progress_bar::advance(const std::string& current)
{
    current_ = current;
    draw();
    ++done_;
}

void progress_bar::message(const std::string& line)
{
    erase();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (done_ > 0 && done_ <= total_) draw();
}

void progress_bar::draw()
{
    if (!shown_) return;
    const std::size_t filled = total_ ? bar_width * done_ / total_ : bar_width;
    std::string bar(filled, '#');
    bar.resize(bar_width, '.');
    std::string name = current_;
    if (name.size() > 30) {
        std::size_t from = name.size() - 27; // the start of a whole character
        while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80)
            ++from;
        name = "..." + name.substr(from);
    }
    std::fprintf(stderr, "\r\x1b[K[%s] %zu/%zu %s", bar.c_str(), done_, total_, name.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void progress_bar::erase()
{
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

} // namespace resdump

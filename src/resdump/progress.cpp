#include "progress.hpp"

#include "trcx/text.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace resdump {

namespace {

// The terminal's width in columns, read at each drawing so that the bar follows a resize; 80
// where it cannot be told.
std::size_t terminal_columns()
{
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    return 80;
}

// The end of `name` in at most `columns` characters (a character a column), "..." and the last
// of them when it is longer; cut only between characters.
std::string name_end(const std::string& name, std::size_t columns)
{
    const std::vector<std::size_t> starts = trcx::character_starts(name);
    const std::size_t count = starts.size() - 1;
    if (count <= columns) return name;
    if (columns < 4) return {};
    return "..." + name.substr(starts[count - (columns - 3)]);
}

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
    // "[####......] 4/5 NAME" within one line of the terminal (its last column left free, where
    // some terminals wrap): the bar a third of it, 10 to 30 wide, the name what remains.
    const std::size_t line = terminal_columns() - 1;
    const std::string counts = " " + std::to_string(done_) + "/" + std::to_string(total_) + " ";
    const std::size_t width = std::clamp<std::size_t>(line / 3, 10, 30);
    const std::size_t filled = total_ ? width * done_ / total_ : width;
    std::string bar(filled, '#');
    bar.resize(width, '.');
    const std::size_t used = bar.size() + 2 + counts.size();
    const std::string name = used < line ? name_end(current_, line - used) : std::string();
    std::fprintf(stderr, "\r\x1b[K[%s]%s%s", bar.c_str(), counts.c_str(), name.c_str());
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

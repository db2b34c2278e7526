// A one-line progress bar on standard error. Messages for the same stream go through it, and
// it is erased before anything is written to standard output, so that the bar never runs into
// a line, whatever shares the terminal.
#pragma once

#include <cstddef>
#include <string>

namespace resdump {

class progress_bar {
  public:
    progress_bar(std::size_t total, bool shown);
    ~progress_bar();
    progress_bar(progress_bar&& other) noexcept;
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;

    void advance(const std::string& current); // call before each file
    void message(const std::string& line);    // a line on standard error, "\n" added
    void erase(); // before writing to standard output, which may share the terminal

  private:
    void draw();

    std::size_t total_;
    std::size_t done_ = 0;
    bool shown_;
    bool drawn_ = false;
    std::string current_;
};

} // namespace resdump

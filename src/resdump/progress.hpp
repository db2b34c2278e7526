// A one-line progress bar on standard error, drawn only when that is a terminal and the run
// has enough files to be worth it. Messages for the same stream go through it, so the bar never
// runs into them.
#pragma once

#include <cstddef>
#include <string>

namespace resdump {

class progress_bar {
  public:
    explicit progress_bar(std::size_t total);
    ~progress_bar();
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
    std::string current_;
};

} // namespace resdump

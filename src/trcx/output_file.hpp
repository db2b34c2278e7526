// A file written whole or not at all: the text goes to a new file under a temporary name in the
// target's own folder, and only a complete, flushed and closed file is renamed to the target's
// name. A failure, or a process killed part way, leaves at most the temporary file, never a
// half-written file under the final name. A target that is a device or a pipe (/dev/null,
// /dev/stdout) is written in place, since a rename would replace it.
#pragma once

#include "trcx/byte_sink.hpp"

#include <cstdio>
#include <filesystem>
#include <string>

namespace trcx {

class output_file final : public byte_sink {
  public:
    // Creates the temporary file beside `target`; check ok() and error().
    explicit output_file(const std::filesystem::path& target);
    ~output_file(); // removes the temporary file unless it was committed
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    bool ok() const { return opened_ && !failed_; }
    // Why the file could not be created, written or renamed, for people.
    const std::string& error() const { return error_; }
    // The errno value of that failure (EIO where the system gave none), 0 before any.
    int error_number() const { return error_number_; }

    bool write(const char* data, std::size_t count) override;

    // Flushes and closes the file and renames it to the target, replacing what was there;
    // false, with error() set and the target untouched, when any step failed, a write before
    // included.
    bool commit();

  private:
    void fail(const char* what, int error);
    void close();

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    std::FILE* stream_ = nullptr;
    bool opened_ = false;
    bool failed_ = false;
    std::string error_;
    int error_number_ = 0;
};

// Passes text on with every LF byte written as CR LF, the line ends of DOS text files, each
// piece in one write.
class crlf_sink final : public byte_sink {
  public:
    explicit crlf_sink(byte_sink& out) : out_(out) {}
    bool write(const char* data, std::size_t count) override;

  private:
    byte_sink& out_;
    std::string expanded_;
};

} // namespace trcx

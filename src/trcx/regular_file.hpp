// Inputs read by name are regular files only: a FIFO, a device or a socket named as a result
// file or an old translation is refused before it is opened, so that nothing blocks waiting for
// a writer or reads a device. Every read is checked, and a file can be read only up to a bound,
// so that a huge or endless input costs no more than the bound.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace trcx {

enum class file_kind {
    regular,
    folder,
    fifo,
    character_device,
    block_device,
    socket,
    other,
};

// The kind of file a stat() mode describes.
file_kind kind_of_mode(unsigned mode);

// "a FIFO", "a character device", ... for a message.
const char* kind_phrase(file_kind kind);

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using stream_handle = std::unique_ptr<std::FILE, stream_closer>;

struct opened_file {
    stream_handle stream;                // open for binary reading; empty on failure
    int error = 0;                       // the errno value when it could not be opened
    file_kind kind = file_kind::regular; // what the name is when it is no regular file
};

opened_file open_regular_file(const std::filesystem::path& path);

struct file_prefix {
    std::string bytes;   // the first bytes of the file, at most the limit
    bool longer = false; // the file holds more than the limit
    int error = 0;       // the errno value when it could not be opened or read
    file_kind kind = file_kind::regular;
};

file_prefix read_prefix(const std::filesystem::path& path, std::size_t limit);

} // namespace trcx

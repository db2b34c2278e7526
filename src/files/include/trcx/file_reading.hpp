// Files read by name, as the tools read them: regular files only (a FIFO, a device or a socket
// named as a result file or an old translation is refused before it is opened, so that nothing
// blocks waiting for a writer or reads a device), every read checked, and never more than a
// bound, so that a huge or endless input costs no more than that.
#pragma once

#include "trcx/foreign_file.hpp"
#include "trcx/result_file.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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

// The kind of file a stat() mode, or a std::filesystem status, describes.
file_kind kind_of_mode(unsigned mode);
file_kind kind_of_status(const std::filesystem::file_status& status);

// "a FIFO", "a character device", ... for a message.
const char* kind_phrase(file_kind kind);
// "not a regular file (a folder)", as every tool says it of a name it cannot read as a file.
std::string not_a_regular_file(file_kind kind);

struct stream_closer {
    void operator()(std::FILE* stream) const { std::fclose(stream); }
};
using stream_handle = std::unique_ptr<std::FILE, stream_closer>;

struct opened_file {
    stream_handle stream;                // open for binary reading; empty on failure
    int error = 0;                       // the errno value when it could not be opened
    file_kind kind = file_kind::regular; // what the name is when it is no regular file
    std::uint64_t size = 0;              // the size of the file opened, as it was opened
};

opened_file open_regular_file(const std::filesystem::path& path);

struct file_prefix {
    std::string bytes;   // the first bytes of the file, at most the limit
    bool longer = false; // the file holds more than the limit
    int error = 0;       // the errno value when it could not be opened or read
    file_kind kind = file_kind::regular;
};

file_prefix read_prefix(const std::filesystem::path& path, std::size_t limit);

// A result file read by name and loaded: only as many bytes as a result file can hold are read.
struct read_result {
    result_file file;
    // The bytes read, as the file holds them, so that a copy of the file can travel: loaded again
    // on any machine they give the same record, report and plan (the count of trailing bytes
    // also needs the file's size). A result file's largest size bounds them.
    std::vector<unsigned char> bytes;
    std::uint64_t size = 0;              // the file's size in bytes, once it was read
    int error = 0;                       // the errno value when it could not be opened or read
    bool opened = false;                 // the error came after it was opened, while reading
    file_kind kind = file_kind::regular; // what the name is, when it is no regular file
    // It did not load, and its first bytes are those of another kind of file.
    foreign_kind foreign = foreign_kind::none;
};

read_result read_result_file(const std::filesystem::path& path);
// The same from bytes in memory, the start of a file of `size` bytes (at most
// largest_result_file of them are kept).
read_result read_result_bytes(const unsigned char* bytes, std::size_t count, std::uint64_t size);

// Why it could not be loaded, for people: "cannot open: No such file or directory", "not a
// regular file (a FIFO)", "cannot read: Input/output error", "not a result file (a PNG
// image)" (not_a_result_file), or the report's words; empty when it loaded.
std::string load_failure(const read_result& read);

} // namespace trcx

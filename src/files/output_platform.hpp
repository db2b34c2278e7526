// What an output_file asks of the system, defined once for POSIX (output_platform_posix.cpp)
// and once for Windows (output_platform_windows.cpp): descriptors, hidden names, and the steps
// that put a new file under its name. output_file.cpp decides; these only do. A failure leaves
// its errno value in errno, as the C library's calls do; a file another program holds open
// without sharing it is EBUSY.
#pragma once

#include "trcx/file_identity.hpp"
#include "trcx/file_reading.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trcx::platform {

// What the name leads to, links followed; `error` is stat's errno (ENOENT: nothing there, or a
// link that leads nowhere, as `dangling` says).
struct name_state {
    file_kind kind = file_kind::other;
    int error = 0;
    bool dangling = false;
};
name_state state_of(const std::filesystem::path& path);

unsigned long process_number();
// The longest name a file in `folder` may have, in bytes.
std::size_t name_limit(const std::filesystem::path& folder);

int open_for_compare(const std::filesystem::path& path);
int open_for_reading(const std::filesystem::path& path);
// The FIFO or device the name leads to, opened for writing; a FIFO without a reader is waited
// for while keep_waiting says so (EINTR once it does not).
int open_in_place(const std::filesystem::path& path, file_kind kind,
                  const std::function<bool()>& keep_waiting);
long long read_some(int fd, char* out, std::size_t count);
long long write_some(int fd, const char* data, std::size_t count);
int close_descriptor(int fd);
bool rewind_descriptor(int fd);

// A new file without a name in `folder`, or -1 where the system makes none (it is then made
// under a hidden name instead).
int open_unnamed(const std::filesystem::path& folder);
// Gives such a file `name`; false, EEXIST, when the name is taken.
bool name_unnamed(int fd, const std::filesystem::path& name);
// A new file under `name`, which must not exist (EEXIST); held for as long as it is open, where
// the system can say so, so that no other run takes it for abandoned.
int create_hidden(const std::filesystem::path& name);

// The open file's identity, where the system gives one for a descriptor; empty where files are
// known only by their names (their identity is then taken from the name, once it is in place).
std::optional<file_identity> identity_while_open(int fd);

// Moves the closed file `from` to `to` without replacing anything; false, EEXIST, when `to` is
// taken. `from` is gone when it is true.
bool move_into_place(const std::filesystem::path& from, const std::filesystem::path& to);
// Moves `from` over `to`, which it replaces in one step.
bool move_over(const std::filesystem::path& from, const std::filesystem::path& to);

// The words for an error in a message.
std::string error_phrase(int error);

// The hidden files of `folder` whose writers are gone, removed; `owner` gives the process a
// hidden name names, 0 for a name that is none.
std::vector<std::filesystem::path>
remove_abandoned(const std::filesystem::path& folder,
                 const std::function<unsigned long(const std::string&)>& owner);

} // namespace trcx::platform

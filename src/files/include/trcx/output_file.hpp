// A file written whole or not at all, and never over a file the caller did not decide to
// replace. The text goes to a new file of its own: on Linux an unnamed one in the target's
// folder (O_TMPFILE), which a killed process cannot leave behind; elsewhere a hidden name that
// no walk or glob for the final names takes (".SCAN01.TXT.trcx-PID-N"), held locked while it is
// written. Only a complete file is given the target's name, by a link that cannot replace what
// is there or, to replace a file that differs, by a rename over it.
//
// What is already under the name decides what happens: no file, and the new one is written; the
// same bytes, and it is left untouched (unchanged); other bytes, and it is kept unless the
// caller asked to overwrite. A name that is a folder, a FIFO, a device or a socket (a link to
// one included) is refused, unless the caller names such a target on purpose (standard output,
// /dev/null, a pipe), which is then written in place.
#pragma once

#include "trcx/byte_sink.hpp"
#include "trcx/file_identity.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trcx {

namespace platform {
struct name_state;
}

enum class output_outcome {
    written,   // a new file under the name
    replaced,  // a file that differed, replaced on request
    unchanged, // the same bytes were there, left untouched
    kept,      // other bytes are there and stay, since replacing was not asked for
    failed,    // see error(); nothing under the name changed
};

// "written", "replaced", "unchanged", "kept", "failed": the outcome as every tool names it.
const char* outcome_word(output_outcome outcome);

struct output_settings {
    bool overwrite = false;        // replace a regular file that holds other bytes
    bool special_in_place = false; // write a FIFO or character device the name leads to
    // While a FIFO written in place has no reader yet, asked every few milliseconds whether to
    // go on waiting for one; none: wait as long as it takes.
    std::function<bool()> keep_waiting;
    // The caller read the target's folder and no name there was the target's: the new file is
    // made without a look at the name first. Should one have come since, giving the file its
    // name finds it, and it decides as it would have at the start.
    bool absent = false;
};

class output_file final : public byte_sink {
  public:
    explicit output_file(const std::filesystem::path& target, output_settings settings = {});
    ~output_file(); // a file not committed is removed, whatever it holds
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    bool ok() const { return !failed_; }
    // Why the file could not be created, compared, written or named, for people.
    const std::string& error() const { return error_; }
    // The errno value of that failure (EIO where the system gave none), 0 before any.
    int error_number() const { return error_number_; }
    // The failure is the name's: a FIFO, a device, a socket or a link that leads nowhere.
    bool not_regular() const { return not_regular_; }

    bool write(const char* data, std::size_t count) override;

    // Ends the file and decides it, as above; a failure leaves the name as it was.
    output_outcome commit();

    // The file under the target's name after commit: the new one, or the one left there.
    const std::optional<file_identity>& identity() const { return identity_; }

  private:
    void fail(const char* what, int error);
    void refuse_not_regular(const platform::name_state& there);
    std::size_t name_limit();
    bool create_new_file();
    bool start_replacement(std::uint64_t matched);
    bool compare(const char* data, std::size_t count);
    output_outcome publish();
    output_outcome settle_existing();
    bool replace_target();
    void discard();

    std::filesystem::path target_;
    output_settings settings_;
    std::size_t name_limit_ = 0;      // the longest name the target's folder takes, once asked
    int fd_ = -1;                     // the new file
    bool unnamed_ = false;            // fd_ has no name yet
    std::filesystem::path temporary_; // its hidden name, when it has one
    bool in_place_ = false;           // fd_ is the target itself
    int existing_fd_ = -1;            // the file already under the name, read to compare
    bool same_so_far_ = true;         // what was written equals the start of that file
    std::uint64_t matched_ = 0;       // how many bytes of it, while it does
    bool failed_ = false;
    bool not_regular_ = false;
    bool committed_ = false;
    std::string error_;
    int error_number_ = 0;
    std::optional<file_identity> identity_;
    std::vector<char> scratch_;
};

// A file for a library that writes only by name (matio): a hidden name beside `target`, as an
// output_file's, held while this lives so that no other run takes it for abandoned, and removed
// when it goes (a killed run's is removed as an output_file's is). The caller has the library
// write it, reads it back and gives the bytes to an output_file for the target.
class scratch_file {
  public:
    explicit scratch_file(const std::filesystem::path& target);
    ~scratch_file();
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;

    // Empty when none could be made; error() says why.
    const std::filesystem::path& path() const { return path_; }
    const std::string& error() const { return error_; }
    // What the file holds now, or false (error() says why).
    bool read(std::string& bytes);

  private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::string error_;
};

// The hidden files writers left in `folder` when killed, that no running writer holds; each is
// removed and its path returned, for the caller to name. Nothing else is touched.
std::vector<std::filesystem::path>
remove_abandoned_temporaries(const std::filesystem::path& folder);

} // namespace trcx

/*
 * Sends results to standard output through stdio and remembers the first write that failed in one
 * shared error number. Once that is set, further text is dropped; finish_output closes the stream,
 * so it has to come last, and turns the number into a message.
 */
#include "console.hpp"

#include "stop.hpp"
#include "trcx/file_name.hpp"
#include "trcx/text.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace resdump {

namespace {

int output_error = 0; // the first failed write to standard output

void failed()
{
    if (output_error != 0) return;
    output_error = errno != 0 ? errno : EIO;
#ifdef SIGPIPE
    if (output_error == EPIPE) request_stop(SIGPIPE);
#endif
}

} // namespace

void say(std::string_view text)
{
    if (output_error != 0 || text.empty()) return;
    // Cleared first, so that failed() does not take an errno left by an earlier call for the cause
    // of this failure.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) failed();
}

void say_bytes(std::string_view bytes)
{
#ifdef _WIN32
    // Text still buffered has to go out before the mode changes, or its LFs would be written
    // without their CR.
    flush_output();
    const int mode = _setmode(_fileno(stdout), _O_BINARY);
    say(bytes);
    flush_output();
    if (mode != -1) _setmode(_fileno(stdout), mode);
#else
    say(bytes);
#endif
}

void flush_output()
{
    errno = 0;
    if (output_error == 0 && std::fflush(stdout) != 0) failed();
}

std::string finish_output()
{
    flush_output();
    if (std::ferror(stdout) && output_error == 0) output_error = EIO;
    errno = 0;
    if (std::fclose(stdout) != 0 && output_error == 0) output_error = errno != 0 ? errno : EIO;
    if (output_error == 0 || output_error == EPIPE) return {};
    return std::strerror(output_error);
}

} // namespace resdump

/*
 * Settles what a subcommand needs around its work on files: the inputs and a first exit status, a
 * progress bar or none, and the wording of obstacles and counts. The list from find_inputs comes
 * first, since the bar and the summary take their totals from it. During the run stopping is
 * polled between files, and tell_stopped speaks when some are left undone.
 */
#include "run.hpp"

#include "stop.hpp"

#include <csignal>
#include <cstdio>
#include <sys/stat.h>

#ifndef _WIN32
#include <unistd.h>
#else
#include <io.h>
#endif

namespace resdump {

input_list find_inputs(const common_options& opt, int& status)
{
    input_list in = trcx::find_result_files(opt.inputs);
    for (const std::string& line : in.skipped)
        std::fprintf(stderr, "resdump: %s\n", line.c_str());
    // Nothing here sets status back to 0, so the caller starts it at 0 and an earlier 1 survives.
    if (!in.complete) status = 1;
    if (in.files.empty()) {
        std::fprintf(stderr, "resdump: no result files found\n");
        status = 1;
    }
    return in;
}

namespace {

// Fewer files than this finish before a bar would tell anybody anything.
constexpr std::size_t files_worth_a_bar = 5;

bool output_is_a_pipe()
{
#ifdef _WIN32
    return false;
#else
    struct stat st;
    // A failing fstat counts as no pipe, so it does not hide the bar.
    return fstat(STDOUT_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
#endif
}

bool error_is_a_terminal()
{
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

} // namespace

progress_bar bar_for(const common_options& opt, std::size_t total)
{
    // Tested before opt.progress, so quiet wins even over progress_mode::shown.
    if (opt.quiet) return progress_bar(total, false);
    switch (opt.progress) {
    case progress_mode::shown:
        return progress_bar(total, true);
    case progress_mode::hidden:
        return progress_bar(total, false);
    case progress_mode::automatic:
        break;
    }
    return progress_bar(total,
                        total >= files_worth_a_bar && error_is_a_terminal() && !output_is_a_pipe());
}

bool stopping()
{
    // Asking has an effect: stop_requested also records a pending signal as seen, which is what
    // stop_seen later answers from.
    return stop_requested() != 0;
}

void tell_stopped(progress_bar& bar, std::size_t not_done)
{
    const int signal = stop_requested();
#ifdef SIGPIPE
    if (signal == SIGPIPE) return; // whoever read the output has stopped listening
#endif
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
#ifdef SIGHUP
    // Not every platform defines SIGHUP, so it stays out of the chain above and replaces "a
    // signal" here.
    if (signal == SIGHUP) name = "SIGHUP";
#endif
    bar.message("resdump: stopped by " + std::string(name) + "; " + std::to_string(not_done) +
                (not_done == 1 ? " file" : " files") + " not done");
}

std::string translation_obstacle(const trcx::read_result& read)
{
    // The plan is looked at only once loading is known to have succeeded.
    if (std::string failure = trcx::load_failure(read); !failure.empty()) return failure;
    if (read.file.plan.refused) return trcx::refused_by_trcxlate(read.file.plan.refusal);
    return {};
}

std::string files_count(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " file" : " files");
}

std::string skipped_part(const input_list& in)
{
    return ", " + std::to_string(in.skipped.size()) + " skipped";
}

std::string not_result_part(std::size_t n)
{
    if (n == 0) return {};
    return ", " + std::to_string(n) + (n == 1 ? " not a result file" : " not result files");
}

bool is_foreign(const trcx::read_result& read)
{
    return read.foreign != trcx::foreign_kind::none;
}

} // namespace resdump

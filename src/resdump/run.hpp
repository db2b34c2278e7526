// What every subcommand does around its files: finding them (and saying what the walk passed
// over), the progress bar the options ask for, stopping when asked, and answering for one file
// whatever goes wrong with it.
#pragma once

#include "inputs.hpp"
#include "options.hpp"
#include "progress.hpp"
#include "trcx/file_reading.hpp"

#include <cstddef>
#include <exception>
#include <new>
#include <string>

namespace resdump {

// The files a command line names; each entry the walk passed over is named on standard error.
// `status` becomes 1 when what was passed over may have hidden a result file, or nothing was
// found.
input_list find_inputs(const common_options& opt, int& status);

// The bar for `total` files: on a terminal, for five files or more, unless standard output is a
// pipe (whose reader may write to the same terminal), or as --progress, --no-progress and -q
// say.
progress_bar bar_for(const common_options& opt, std::size_t total);

// A signal (or a closed standard output) asked the run to stop.
bool stopping();

// One line on standard error for a run that a signal stopped, with what it left undone.
void tell_stopped(progress_bar& bar, std::size_t not_done);

// ", 3 skipped": what the walk passed over, for a summary line.
std::string skipped_part(const input_list& in);

// "1 file", "2 files"
std::string files_count(std::size_t n);

// What keeps a file from being translated, as check says it: why it could not be loaded, or
// "trcxlate refuses FFT segment 3: its bin tags are not numbers"; empty when nothing does.
std::string translation_obstacle(const trcx::read_result& read);

// A file's answer, or the failure met instead of one (memory, most often), so that one file's
// trouble is that file's line and never ends the run. The reason goes to the member `reason`
// names, which every caller says: an answer's text is its output in some subcommands.
template <typename Answer, typename Work>
Answer guarded(Work work, Answer failure, std::string Answer::*reason)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        failure.*reason = "not enough memory";
    } catch (const std::exception& e) {
        failure.*reason = e.what();
    }
    return failure;
}

} // namespace resdump

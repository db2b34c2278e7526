// What every subcommand does around its files: finding them (and saying what the walk passed
// over), the progress bar the options ask for, stopping when asked, and answering for one file
// whatever goes wrong with it.
#pragma once

#include "console.hpp"
#include "in_order.hpp"
#include "inputs.hpp"
#include "options.hpp"
#include "progress.hpp"
#include "trcx/file_reading.hpp"

#include <cstddef>
#include <exception>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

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

// ", 2 not result files", ", 1 not a result file": the files that failed to load because they
// are another kind of file (read_result's foreign), for the end of a summary line, after
// skipped_part; empty when there were none, so that a run with none says what it said before.
std::string not_result_part(std::size_t n);

// Whether a file read is one not_result_part counts.
bool is_foreign(const trcx::read_result& read);

// "1 file", "2 files"
std::string files_count(std::size_t n);

// What keeps a file from being translated, as check says it: why it could not be loaded, or
// "trcxlate refuses FFT segment 3: its bin tags are not numbers"; empty when nothing does.
std::string translation_obstacle(const trcx::read_result& read);

// A file's answer, or the failure met instead of one (memory, most often) in its `failure`, so
// that one file's trouble is that file's answer and never ends the run.
template <typename Answer, typename Work> Answer guarded(Work work)
{
    Answer failed{};
    try {
        return work();
    } catch (const std::bad_alloc&) {
        failed.failure = "not enough memory";
    } catch (const std::exception& e) {
        failed.failure = e.what();
    }
    return failed;
}

// Works through `files` as every subcommand does: work(i) for each, on opt.jobs threads and
// guarded, then deliver(i, answer) in the inputs' order once the bar is past the file. Once a
// stop is asked no more work starts, and a line says what was left undone. Returns how many
// files were delivered.
template <typename Work, typename Deliver>
std::size_t for_each_input(const std::vector<input_file>& files, const common_options& opt,
                           progress_bar& bar, Work work, Deliver deliver)
{
    using Answer = std::invoke_result_t<Work&, std::size_t>;
    const std::size_t done = run_in_order(
        files.size(), opt.jobs,
        [&](std::size_t i) { return guarded<Answer>([&] { return work(i); }); },
        [&](std::size_t i, Answer& a) {
            bar.advance(shown(files[i].path));
            deliver(i, a);
        },
        stopping);
    if (done < files.size()) tell_stopped(bar, files.size() - done);
    return done;
}

} // namespace resdump

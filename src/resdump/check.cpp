// resdump check: one line per file, ok or exactly what keeps it from being translated.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "run.hpp"
#include "trcx/file_reading.hpp"

namespace resdump {

int run_check(const options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt, status);
    const std::vector<input_file>& files = in.files;
    progress_bar bar = bar_for(opt, files.size());

    struct answer {
        std::string text;
        bool ok = false;
    };
    auto work = [&](std::size_t i) {
        return guarded(
            [&] {
                const std::string obstacle =
                    translation_obstacle(trcx::read_result_file(files[i].path));
                return obstacle.empty() ? answer{"ok", true} : answer{obstacle, false};
            },
            answer{});
    };
    std::size_t ok = 0;
    const std::size_t done = run_in_order(
        files.size(), opt.jobs, work,
        [&](std::size_t i, const answer& a) {
            bar.advance(shown(files[i].path));
            ok += a.ok;
            bar.erase();
            say(shown(files[i].path) + ": " + a.text + "\n");
            flush_output();
        },
        stopping);
    if ((files.size() > 1 || !in.skipped.empty()) && !opt.quiet)
        say(files_count(done) + ": " + std::to_string(ok) + " ok, " + std::to_string(done - ok) +
            " not ok" + skipped_part(in) + "\n");
    if (stopping()) tell_stopped(bar, files.size() - done);
    return ok == files.size() ? status : 1;
}

} // namespace resdump

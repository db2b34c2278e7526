// resdump check: one line per file, ok or exactly what keeps it from being translated, and a
// line for each thing that is odd but readable.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "run.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/oddities.hpp"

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
        std::vector<trcx::oddity> notes; // odd but readable
    };
    auto work = [&](std::size_t i) {
        return guarded(
            [&] {
                const trcx::read_result r = trcx::read_result_file(files[i].path);
                const std::string obstacle = translation_obstacle(r);
                if (!obstacle.empty()) return answer{obstacle, false, {}};
                answer a{"ok", true, trcx::find_oddities(r.file)};
                if (opt.strict && !a.notes.empty()) {
                    a.ok = false;
                    a.text = "not ok under --strict: " + std::to_string(a.notes.size()) +
                             (a.notes.size() == 1 ? " note" : " notes");
                }
                return a;
            },
            answer{}, &answer::text);
    };
    std::size_t ok = 0, noted = 0;
    const std::size_t done = run_in_order(
        files.size(), opt.jobs, work,
        [&](std::size_t i, const answer& a) {
            bar.advance(shown(files[i].path));
            ok += a.ok;
            noted += !a.notes.empty();
            bar.erase();
            std::string lines = shown(files[i].path) + ": " + a.text + "\n";
            for (const trcx::oddity& note : a.notes)
                lines += shown(files[i].path) + ": note: " + note.note + "\n";
            say(lines);
            flush_output();
        },
        stopping);
    if ((files.size() > 1 || !in.skipped.empty() || noted > 0) && !opt.quiet)
        say(files_count(done) + ": " + std::to_string(ok) + " ok, " + std::to_string(done - ok) +
            " not ok, " + std::to_string(noted) + " with notes" + skipped_part(in) + "\n");
    if (done < files.size()) tell_stopped(bar, files.size() - done);
    return ok == files.size() ? status : 1;
}

} // namespace resdump

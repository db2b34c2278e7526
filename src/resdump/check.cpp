// resdump check: one line per file, ok or exactly what keeps it from being translated, and a
// line for each thing that is odd but readable.

#include "commands.hpp"
#include "console.hpp"
#include "duplicates.hpp"
#include "in_order.hpp"
#include "option_declarations.hpp"
#include "run.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/oddities.hpp"

namespace fs = std::filesystem;

namespace resdump {

namespace {

struct check_options {
    common_options common;
    bool notes_fail = false; // --strict
};

// The work lambda judges one file from its own reading, and the callback given to for_each_input
// counts and prints the answers. The result is 1 unless every file found was ok; then it is
// whatever find_inputs left in status.
int run_check(const check_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    progress_bar bar = bar_for(opt.common, files.size());

    struct answer {
        std::string verdict; // "ok", or what is wrong
        bool ok = false;
        std::vector<trcx::oddity> notes; // odd but readable
        std::string failure;             // met instead of a verdict
        bool foreign = false;            // not loaded: another kind of file
        std::string sha256;
    };
    auto work = [&](std::size_t i) {
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        const std::string obstacle = translation_obstacle(r);
        // An obstacle ends the judging with no notes, so a file that cannot be translated is not
        // counted among those with notes. Its digest still goes along, so that copies of it can be
        // matched.
        if (!obstacle.empty())
            return answer{obstacle, false, {}, "", is_foreign(r), trcx::sha256_of(r)};
        answer a{"ok", true, trcx::find_oddities(r.file), "", false, trcx::sha256_of(r)};
        // Strictness changes the verdict but keeps the notes, so such a file counts both as not ok
        // and as noted, and its notes are still printed.
        if (opt.notes_fail && !a.notes.empty()) {
            a.ok = false;
            a.verdict = "not ok under --strict: " + std::to_string(a.notes.size()) +
                        (a.notes.size() == 1 ? " note" : " notes");
        }
        return a;
    };
    std::size_t ok = 0, noted = 0, foreign = 0;
    duplicates copies;
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, const answer& a) {
            ok += a.ok;
            noted += !a.notes.empty();
            foreign += a.foreign;
            bar.erase();
            // Gathered into one string, so that a file's verdict and its notes go out together in
            // one write.
            std::string lines =
                shown(files[i].path) + ": " + (a.failure.empty() ? a.verdict : a.failure) + "\n";
            for (const trcx::oddity& note : a.notes)
                lines += shown(files[i].path) + ": note: " + note.note + "\n";
            // Comes after the counting, so being a copy changes neither ok nor noted. The order of
            // delivery matters here: the first file with a digest is the one later files name.
            if (const fs::path* first = copies.first_with(a.sha256, files[i].path))
                lines += shown(files[i].path) + ": note: " + duplicate_note(shown(*first)) + "\n";
            say(lines);
            flush_output();
        });
    // A lone file without notes, and with nothing skipped, gets no summary. Because noted overlaps
    // the other two counts, three files can read as 2 ok, 1 not ok, 2 with notes.
    if ((files.size() > 1 || !in.skipped.empty() || noted > 0) && !opt.common.quiet)
        say(files_count(done) + ": " + std::to_string(ok) + " ok, " + std::to_string(done - ok) +
            " not ok, " + std::to_string(noted) + " with notes" + skipped_part(in) +
            copies.counted() + not_result_part(foreign) + "\n");
    // Compared with the files found, not with done: 3 ok out of 3 delivered still gives 1 when 5
    // were found.
    return ok == files.size() ? status : 1;
}

} // namespace

declared_run declare_check(CLI::App& app)
{
    auto opt = std::make_shared<check_options>();
    declare_common(app, opt->common);
    app.add_flag("--strict", opt->notes_fail,
                 "a file with notes (odd but readable: bytes after the last table, a date "
                 "that is no date...) is not ok either");
    // The captured pointer keeps the options alive after this function returns, since the parser
    // writes into them later and the run reads them after that.
    return [opt] { return run_check(*opt); };
}

} // namespace resdump

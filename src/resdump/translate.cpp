// resdump translate: exactly the bytes trcxlate writes, for every file, in a mirrored tree.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "option_declarations.hpp"
#include "outputs.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/text.hpp"
#include "trcx/translation.hpp"
#include "writing.hpp"

#include <cstdio>

namespace fs = std::filesystem;

namespace resdump {

namespace {

struct translate_options {
    common_options common;
    std::string output;
    bool overwrite = false;
    // Starts as the build's default and changes only when one of the two flags is given.
    bool crlf = dos_line_ends; // --crlf, --lf
};

// What a worker hands to the delivery step for one file. The member failure must keep its name and
// type, because guarded assigns the text of a caught exception to it; the other members then hold
// their defaults.
struct translated {
    std::string failure; // for people
    written_file written{};
    bool foreign = false; // not loaded: another kind of file
};

// The translation of one file named alone, on standard output; what keeps it from being made
// (memory too) is that file's failure, as in every run.
int translate_to_standard_output(const translate_options& opt, const input_file& file)
{
    struct answer {
        std::string text;
        std::string failure;
    };
    // The whole text is made in memory before a byte is written, so a failure halfway leaves
    // standard output empty instead of holding part of a translation.
    const answer a = guarded<answer>([&] {
        const trcx::read_result r = trcx::read_result_file(file.path);
        if (std::string obstacle = translation_obstacle(r); !obstacle.empty())
            return answer{"", std::move(obstacle)};
        trcx::memory_sink text;
        trcx::crlf_sink dos(text);
        // The cast gives both branches of the conditional one type. Either way the result ends up
        // in text, since dos writes through to it.
        trcx::write_translation(*r.file.record, r.file.plan,
                                opt.crlf ? static_cast<trcx::byte_sink&>(dos) : text);
        return answer{text.text(), ""};
    });
    if (!a.failure.empty()) {
        std::fprintf(stderr, "%s: %s\n", shown(file.path).c_str(), a.failure.c_str());
        return 1;
    }
    say_bytes(a.text);
    return 0;
}

// Plans every output before any file is read, translates on the workers, and tallies as answers
// are delivered. Returns 2 when standard output is asked to hold anything but one file named
// alone, 1 when the output folder is something else or a file fails, and otherwise the status
// find_inputs left.
int run_translate(const translate_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    // -o is the folder the translations go to; one file named alone may go to standard output
    // (-o -), or to the file -o names when its name ends in .TXT.
    const bool alone = in.one_named_alone();
    const destination dest = destination_for(opt.output);
    if (dest.kind == destination_kind::standard_output) {
        // A status the walk has already made 1 ends the run here with nothing translated.
        if (alone) return status == 0 ? translate_to_standard_output(opt, files[0]) : status;
        std::fprintf(stderr,
                     "resdump translate: -o %s is standard output, which holds one translation: "
                     "name a folder for %s\n",
                     trcx::shown_name(opt.output).c_str(),
                     files.empty() ? "the inputs" : files_count(files.size()).c_str());
        return 2;
    }
    const fs::path output = trcx::path_from_name(opt.output);
    // The extension is compared folded, so OLD.TXT and old.txt can both name the file. With two
    // inputs the same name is taken as a folder.
    const bool one_file = alone && dest.kind == destination_kind::file &&
                          trcx::folded_name(trcx::name_of(output.extension())) == ".txt";
    std::error_code ec;
    // A path that does not exist yet passes, as the folder can still be made. The overloads taking
    // ec return false on an error instead of throwing.
    if (!one_file && fs::exists(output, ec) && !fs::is_directory(output, ec)) {
        std::fprintf(stderr, "resdump: %s is not a folder\n", shown(output).c_str());
        return 1;
    }
    // Folders are made before the workers start, so that no two of them race to make one.
    std::vector<planned_output> outputs;
    if (one_file) {
        outputs = {{output, ""}};
        prepare(files, outputs);
    } else {
        outputs = plan_outputs(files, output, ".TXT");
    }

    // Runs on several threads at once, so it only reads outputs, files and opt, and leaves counts,
    // written and foreign to the delivery step.
    auto translate = [&](std::size_t i) {
        const planned_output& planned = outputs[i];
        // A refusal marked as reported leaves failure empty, so delivery does not print it as this
        // file's message; the file is still not read.
        translated t{planned.reported ? "" : planned.refusal};
        if (!planned.refusal.empty()) return t;
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        t.failure = translation_obstacle(r);
        // Set before the return below, so that a file of another kind reaches the summary's count
        // although it failed.
        t.foreign = is_foreign(r);
        if (!t.failure.empty()) return t;
        trcx::output_file out(planned.target,
                              settings_for(opt.overwrite, one_file, planned.absent));
        trcx::crlf_sink dos(out);
        trcx::byte_sink& sink = opt.crlf ? static_cast<trcx::byte_sink&>(dos) : out;
        if (out.ok()) trcx::write_translation(*r.file.record, r.file.plan, sink);
        // Called even when out could not be opened and nothing was written: the error it returns
        // becomes the file's failure.
        t.written = finish(planned.target, out);
        t.failure = t.written.error;
        return t;
    };
    progress_bar bar = bar_for(opt.common, files.size());
    write_counts counts;
    written_files written;
    std::size_t foreign = 0;
    for_each_input(files, opt.common, bar, translate, [&](std::size_t i, translated& t) {
        foreign += t.foreign;
        if (t.failure.empty()) {
            // Asked at delivery, in the inputs' order, because one worker cannot know what the
            // others wrote. A clash turns the outcome into failed before counts.add sees it, so
            // the file is not counted as translated.
            t.failure = written.clash(outputs[i].target, t.written, files[i].path);
            if (!t.failure.empty()) t.written.outcome = trcx::output_outcome::failed;
        }
        counts.add(t.written.outcome);
        if (!t.failure.empty()) bar.message(shown(files[i].path) + ": " + t.failure);
    });
    if (!opt.common.quiet) {
        bar.erase();
        say(counts.summary("translated") + skipped_part(in) + not_result_part(foreign) + "\n");
    }
    // Good files do not hide a walk that went wrong: status may still be 1 from find_inputs.
    return counts.all_good() ? status : 1;
}

} // namespace

declared_run declare_translate(CLI::App& app)
{
    // Parsing happens after this function returns and writes into these fields, so they cannot be
    // locals. The callbacks and the returned function each hold a copy of the pointer, which keeps
    // the options alive until the run is over.
    auto opt = std::make_shared<translate_options>();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output,
                   "output folder (created if needed); one file named alone: a name ending in "
                   ".TXT is its translation's file, - standard output")
        ->required()
        ->type_name("FOLDER");
    // Both flags set the one field through callbacks, so giving neither leaves the default alone,
    // and excludes below rejects giving both.
    CLI::Option* crlf = app.add_flag_callback(
        "--crlf", [opt] { opt->crlf = true; }, "line ends as DOS wrote them: CR LF for every LF");
    app.add_flag_callback(
           "--lf", [opt] { opt->crlf = false; },
           dos_line_ends ? "line ends as LF (CR LF is this build's default)"
                         : "line ends as LF (this build's default)")
        ->excludes(crlf);
    declare_overwrite(app, opt->overwrite);
    return [opt] { return run_translate(*opt); };
}

} // namespace resdump

// resdump translate: exactly the bytes trcxlate writes, for every file, in a mirrored tree.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "option_declarations.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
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
    bool crlf = dos_line_ends; // --crlf, --lf
};

struct translated {
    std::string text; // why it failed, for people
    written_file written{};
};

int run_translate(const translate_options& opt)
{
    std::error_code ec;
    const fs::path output = trcx::path_from_name(opt.output);
    if (fs::exists(output, ec) && !fs::is_directory(output, ec)) {
        std::fprintf(stderr, "resdump: %s is not a folder\n", shown(output).c_str());
        return 1;
    }
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    // Folders are made before the workers start, so that no two of them race to make one.
    const std::vector<planned_output> outputs = plan_outputs(files, output, ".TXT");

    auto translate = [&](std::size_t i) {
        return guarded(
            [&] {
                const planned_output& planned = outputs[i];
                translated t{planned.reported ? "" : planned.refusal};
                if (!planned.refusal.empty()) return t;
                const trcx::read_result r = trcx::read_result_file(files[i].path);
                t.text = translation_obstacle(r);
                if (!t.text.empty()) return t;
                trcx::output_file out(planned.target, settings_for(opt.overwrite, false));
                trcx::crlf_sink dos(out);
                trcx::byte_sink& sink = opt.crlf ? static_cast<trcx::byte_sink&>(dos) : out;
                if (out.ok()) trcx::write_translation(*r.file.record, r.file.plan, sink);
                t.written = finish(planned.target, out);
                t.text = t.written.error;
                return t;
            },
            translated{}, &translated::text);
    };
    progress_bar bar = bar_for(opt.common, files.size());
    write_counts counts;
    written_files written;
    const std::size_t done = run_in_order(
        files.size(), opt.common.jobs, translate,
        [&](std::size_t i, translated& t) {
            bar.advance(shown(files[i].path));
            if (t.text.empty()) {
                t.text = written.clash(outputs[i].target, t.written, files[i].path);
                if (!t.text.empty()) t.written.outcome = trcx::output_outcome::failed;
            }
            counts.add(t.written.outcome);
            if (!t.text.empty()) bar.message(shown(files[i].path) + ": " + t.text);
        },
        stopping);
    if (!opt.common.quiet) {
        bar.erase();
        say(counts.summary("translated") + skipped_part(in) + "\n");
    }
    if (done < files.size()) tell_stopped(bar, files.size() - done);
    return counts.all_good() ? status : 1;
}

} // namespace

declared_run declare_translate(CLI::App& app)
{
    auto opt = std::make_shared<translate_options>();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output, "output folder (created if needed)")
        ->required()
        ->type_name("FOLDER");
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

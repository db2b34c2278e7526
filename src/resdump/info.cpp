// resdump info: a summary per file, for people or as JSON.

#include "commands.hpp"
#include "console.hpp"
#include "duplicates.hpp"
#include "file_summary.hpp"
#include "in_order.hpp"
#include "json_writer.hpp"
#include "option_declarations.hpp"
#include "run.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "writing.hpp"

namespace resdump {

namespace {

struct info_options {
    common_options common;
    bool json = false;
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437;
};

int run_info(const info_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    progress_bar bar = bar_for(opt.common, files.size());
    shared_output out({}, false);
    json_sequence array(out, 2, false);
    // As json gives them: one file named alone is its object, several inputs (or a folder's
    // files) an array.
    const bool alone = in.one_named_alone();
    const int level = alone ? 0 : 1;

    // The summary is written once the file's turn comes, when the run knows whether an earlier
    // file holds the same bytes.
    struct answer {
        trcx::result_file file;
        std::vector<trcx::segment_summary> segments;
        std::string sha256;
        std::string failure;
    };
    auto work = [&](std::size_t i) {
        trcx::read_result r = trcx::read_result_file(files[i].path);
        answer a{{}, {}, trcx::sha256_of(r), trcx::load_failure(r)};
        if (a.failure.empty()) {
            a.segments = trcx::survey_segments(*r.file.record, r.file.report.ranges);
            a.file = std::move(r.file);
        }
        return a;
    };
    duplicates copies;
    for_each_input(files, opt.common, bar, work, [&](std::size_t i, const answer& a) {
        const std::string name = trcx::name_of(files[i].path);
        const std::filesystem::path* first = copies.first_with(a.sha256, files[i].path);
        const copy_of copy{a.sha256, first ? trcx::name_of(*first) : "",
                           first ? shown(*first) : ""};
        if (!a.failure.empty()) {
            bar.message(shown(files[i].path) + ": " + a.failure);
            status = 1;
        }
        std::string text;
        if (opt.json && a.failure.empty()) {
            json_writer w(text, 2, level);
            write_info_json(w, name, a.file, a.segments, copy, opt.title_encoding);
        } else if (opt.json && !alone) {
            json_writer(text, 2, level)
                .begin_object()
                .file_member(name)
                .member("error", a.failure)
                .end_object();
        }
        if (opt.json && alone) {
            if (!text.empty()) out.write(text + "\n");
        } else if (opt.json) {
            if (!text.empty()) array.add(text);
        } else if (a.failure.empty()) {
            bar.erase();
            say(info_text(shown(files[i].path), a.file, a.segments, copy, opt.title_encoding));
            flush_output();
        }
    });
    if (opt.json && !alone) array.finish();
    return status;
}

} // namespace

declared_run declare_info(CLI::App& app)
{
    auto opt = std::make_shared<info_options>();
    declare_common(app, opt->common);
    app.add_flag("--json", opt->json, "the same as JSON");
    declare_title_encoding(app, opt->title_encoding);
    return [opt] { return run_info(*opt); };
}

} // namespace resdump

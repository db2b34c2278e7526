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

    // The summary is made where the file is read; whether an earlier file holds the same bytes
    // is known once its turn comes, and then said in it.
    struct answer {
        std::string text;        // the summary, or the file's JSON value
        std::size_t copy_at = 0; // in text, where the JSON value says of which file it is a copy
        std::string sha256;
        std::string failure;
    };
    auto work = [&](std::size_t i) {
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        answer a{"", 0, trcx::sha256_of(r), trcx::load_failure(r)};
        const std::string name = trcx::name_of(files[i].path);
        if (a.failure.empty()) {
            const auto segments = trcx::survey_segments(*r.file.record, r.file.report.ranges);
            if (!opt.json) {
                a.text = info_text(shown(files[i].path), r.file, segments, opt.title_encoding);
                return a;
            }
            json_writer w(a.text, 2, level);
            a.copy_at = write_info_json(w, name, r.file, segments, a.sha256, opt.title_encoding);
        } else if (opt.json && !alone) {
            json_writer(a.text, 2, level)
                .begin_object()
                .file_member(name)
                .member("error", a.failure)
                .end_object();
        }
        return a;
    };
    duplicates copies;
    for_each_input(files, opt.common, bar, work, [&](std::size_t i, answer& a) {
        const std::filesystem::path* first = copies.first_with(a.sha256, files[i].path);
        if (!a.failure.empty()) {
            bar.message(shown(files[i].path) + ": " + a.failure);
            status = 1;
        } else if (first != nullptr && opt.json) {
            mark_copy_in_json(a.text, a.copy_at, trcx::name_of(*first));
        } else if (first != nullptr) {
            mark_copy_in_text(a.text, shown(*first));
        }
        if (opt.json && alone) {
            if (!a.text.empty()) out.write(a.text + "\n");
        } else if (opt.json) {
            if (!a.text.empty()) array.add(a.text);
        } else if (a.failure.empty()) {
            bar.erase();
            say(a.text);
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

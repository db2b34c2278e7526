// resdump csv and resdump json: the translated points as CSV, the whole record as JSON; one
// file per input in an output folder, or all inputs in one table or array on standard output or
// in the one file -o names.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "json_writer.hpp"
#include "option_declarations.hpp"
#include "record_export.hpp"
#include "run.hpp"
#include "text_buffers.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "writing.hpp"

namespace fs = std::filesystem;

namespace resdump {

namespace {

struct export_options {
    common_options common;
    std::string output;
    bool overwrite = false;
    int indent = -1; // json: spaces per level, or compact
    bool jsonl = false;
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437; // json
};

// How csv and json differ: the text of one loaded file, alone or as part of a shared stream
// (with the file's name then: a column of the table, a member of the value).
struct export_format {
    std::string extension;
    bool json;
};

// What an export makes of one input.
struct exported {
    std::string text;       // its file, or its part of the shared stream
    std::string failure;    // why the file could not be exported, for people
    written_file written{}; // in an output folder: what became of its file
    bool foreign = false;   // not loaded: another kind of file
};

// Appends the text to `text`, which is empty.
void export_text(std::string& text, const export_format& format, const export_options& opt,
                 const trcx::read_result& r, const std::string& shared_name, std::string& failure)
{
    if (!format.json) {
        failure = translation_obstacle(r);
        if (!failure.empty()) return;
        if (shared_name.empty()) text += csv_header(false);
        append_csv_rows(text, r.file, shared_name);
        return;
    }
    failure = trcx::load_failure(r);
    const bool shared = !shared_name.empty();
    // A file that cannot be read keeps its place in a shared array.
    if (!failure.empty() && !shared) return;
    if (failure.empty()) text.reserve(2 << 20); // a full-size file's JSON, without indentation
    json_writer w(text, opt.jsonl ? -1 : opt.indent, shared && !opt.jsonl ? 1 : 0);
    w.begin_object();
    if (shared) w.file_member(shared_name);
    if (failure.empty())
        write_record_json(w, r.file, trcx::survey_segments(*r.file.record, r.file.report.ranges),
                          opt.title_encoding);
    else
        w.member("error", failure);
    w.end_object();
    if (!shared) text.push_back('\n');
}

int run_export(const export_options& opt, const export_format& format)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    const destination dest = destination_for(opt.output);
    const bool folder = dest.kind == destination_kind::folder;
    // Several inputs, or a folder's, share one table or array; one file named alone is exported
    // as it is.
    const bool shared = !folder && (files.size() > 1 || in.walked);
    std::vector<planned_output> outputs(files.size());
    if (folder) {
        outputs = plan_outputs(files, dest.path, format.extension);
    } else if (dest.kind == destination_kind::file) {
        // One file for all: refused when it is an input, its folder made.
        if (std::string why; !prepare_one(files, dest.path, why)) {
            if (!why.empty())
                std::fprintf(stderr, "%s: %s\n", shown(files[0].path).c_str(), why.c_str());
            return 1;
        }
    }
    shared_output stream(folder ? destination{} : dest, opt.overwrite);
    json_sequence array(stream, opt.indent, opt.jsonl);
    if (shared && !format.json) stream.write(csv_header(true));

    // A file's text is made in a string an earlier file's text was written from: the texts
    // waiting to be written, at most a few per worker, hold all the memory a run pages in.
    text_pool texts;
    auto work = [&](std::size_t i) {
        exported e;
        if (!outputs[i].refusal.empty()) {
            e.failure = outputs[i].reported ? "" : outputs[i].refusal;
            e.written.outcome = trcx::output_outcome::failed;
            return e;
        }
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        e.foreign = is_foreign(r);
        e.text = texts.take();
        export_text(e.text, format, opt, r, shared ? trcx::name_of(files[i].path) : "", e.failure);
        if (folder) {
            if (e.failure.empty()) {
                e.written =
                    write_file(outputs[i].target, e.text, opt.overwrite, false, outputs[i].absent);
                e.failure = e.written.error;
            }
            texts.give(std::move(e.text));
            e.text = {};
        }
        return e;
    };
    progress_bar bar = bar_for(opt.common, files.size());
    write_counts counts;
    written_files written;
    std::size_t contributed = 0; // files whose text went to the shared stream
    std::size_t foreign = 0;
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, exported& e) {
            if (folder && e.failure.empty()) {
                e.failure = written.clash(outputs[i].target, e.written, files[i].path);
                if (!e.failure.empty()) e.written.outcome = trcx::output_outcome::failed;
            }
            if (!e.text.empty()) {
                if (!stream.to_file()) bar.erase();
                if (format.json && shared)
                    array.add(e.text);
                else
                    stream.write(e.text);
                if (!stream.to_file()) flush_output();
            }
            if (!folder) texts.give(std::move(e.text));
            if (folder)
                counts.add(e.written.outcome);
            else if (e.failure.empty())
                ++contributed;
            else
                ++counts.failed;
            if (!e.failure.empty()) bar.message(shown(files[i].path) + ": " + e.failure);
            if (!e.failure.empty()) status = 1;
            foreign += e.foreign;
        });
    if (format.json && shared) array.finish();
    // A run stopped part way leaves no part of a shared file, and one that no file contributed
    // to leaves none at all (nor replaces one that was there): the file not finished is removed.
    if (!folder && done == files.size() && contributed > 0) {
        const written_file w = stream.finish();
        if (!w.error.empty()) bar.message("resdump: " + w.error);
        for (std::size_t n = 0; n < contributed; ++n)
            counts.add(w.outcome);
    }
    if (!counts.all_good()) status = 1;
    if (dest.kind != destination_kind::standard_output && !opt.common.quiet) {
        bar.erase();
        say(counts.summary("written") + skipped_part(in) + not_result_part(foreign) + "\n");
    }
    return status;
}

} // namespace

declared_run declare_csv(CLI::App& app)
{
    auto opt = std::make_shared<export_options>();
    declare_common(app, opt->common);
    declare_export_output(app, opt->output, opt->overwrite);
    return [opt] { return run_export(*opt, {".csv", false}); };
}

declared_run declare_json(CLI::App& app)
{
    auto opt = std::make_shared<export_options>();
    declare_common(app, opt->common);
    declare_export_output(app, opt->output, opt->overwrite);
    CLI::Option* indent = declare_indent(app, opt->indent,
                                         "spaces per level, for people (default: compact, "
                                         "several files one a line)");
    app.add_flag("--jsonl", opt->jsonl, "JSON Lines: one file's object a line, no array")
        ->excludes(indent);
    declare_title_encoding(app, opt->title_encoding);
    return [opt] { return run_export(*opt, {".json", true}); };
}

} // namespace resdump

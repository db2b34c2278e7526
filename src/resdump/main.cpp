// resdump: looks inside .RES result files, translates, checks, exports and plots them, whole
// archives at a time.
//   resdump info|check|csv|json|plot|translate|verify FILE|FOLDER... [options]
//   resdump SUBCOMMAND --help
// Folders are walked for result files. Every file is processed even when another fails; the exit
// status is 0 when all succeeded, 1 when any failed, 2 for a command line that cannot be used,
// 128 plus the signal's number when a signal stopped the run.

#include "compare_text.hpp"
#include "console.hpp"
#include "file_summary.hpp"
#include "in_order.hpp"
#include "inputs.hpp"
#include "outputs.hpp"
#include "plot.hpp"
#include "progress.hpp"
#include "record_export.hpp"
#include "stop.hpp"
#include "trcx/file_name.hpp"
#include "trcx/output_file.hpp"
#include "trcx/regular_file.hpp"
#include "trcx/translation.hpp"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using resdump::input_file;
using resdump::json;
using resdump::say;
using resdump::shown;

namespace {

#ifdef _WIN32
constexpr bool dos_line_ends = true;
#else
constexpr bool dos_line_ends = false;
#endif

struct options {
    std::vector<std::string> inputs;
    std::string output;
    std::string translations;
    bool json = false;
    bool overlay = false;
    bool crlf = false;
    bool lf = false;
    bool overwrite = false;
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    resdump::plot_options plot;
};

bool stopping()
{
    return resdump::stop_requested() != 0;
}

// One line on standard error for a run that a signal stopped, with what it left undone.
void tell_stopped(resdump::progress_bar& bar, std::size_t not_done)
{
    const int signal = resdump::stop_requested();
#ifdef SIGPIPE
    if (signal == SIGPIPE) return; // whoever read the output has stopped listening
#endif
    const char* name = signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal";
#ifdef SIGHUP
    if (signal == SIGHUP) name = "SIGHUP";
#endif
    bar.message("resdump: stopped by " + std::string(name) + "; " + std::to_string(not_done) +
                (not_done == 1 ? " file" : " files") + " not done");
}

// One file read into a record of its own, with the translation's plan; the segment survey is
// left to the subcommands that show it.
struct opened_file {
    std::unique_ptr<trcx::MEASUREMENT> record = std::make_unique<trcx::MEASUREMENT>();
    resdump::loaded_file file;
    std::string failure; // why it could not be loaded, empty when it was
};

opened_file open_file(const fs::path& path)
{
    opened_file o;
    o.file.path = trcx::name_of(path);
    o.file.record = o.record.get();
    const trcx::opened_file in = trcx::open_regular_file(path);
    if (!in.stream) {
        o.failure = in.error != 0
                        ? std::string("cannot open: ") + std::strerror(in.error)
                        : std::string("not a regular file (") + trcx::kind_phrase(in.kind) + ")";
        return o;
    }
    trcx::stream_source source(in.stream.get());
    o.file.report = trcx::read_results(source, *o.record);
    if (std::ferror(in.stream.get()) != 0) {
        o.failure = "read error";
    } else if (o.file.report.status != trcx::load_status::ok) {
        o.failure = trcx::describe(o.file.report);
    } else {
        o.file.plan = trcx::plan_translation(*o.record, o.file.report.ranges);
    }
    return o;
}

// What keeps a file from being translated, empty when nothing does.
std::string refusal(const opened_file& o)
{
    if (!o.failure.empty()) return o.failure;
    return trcx::translation_obstacle(o.file.report, o.file.plan);
}

// File names are bytes and need not be UTF-8; JSON text must be. The record's own strings are
// already UTF-8, so only a name can be replaced here.
std::string json_text(const json& j)
{
    return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

// JSON values on standard output as one array, each written as soon as it is made.
class json_array_output {
  public:
    void add(const json& element)
    {
        std::string text = json_text(element);
        text.pop_back();
        std::string indented = first_ ? "[\n  " : ",\n  ";
        for (const char c : text) {
            indented.push_back(c);
            if (c == '\n') indented += "  ";
        }
        say(indented);
        first_ = false;
    }
    void finish() { say(first_ ? "[]\n" : "\n]\n"); }

  private:
    bool first_ = true;
};

// What became of one file written: how, or why not, and the file now under its name.
struct written_file {
    trcx::output_outcome outcome = trcx::output_outcome::failed;
    std::string error;
    std::optional<trcx::file_identity> identity;
};

// The words for a file that was not written, or empty when it was.
std::string not_written(const fs::path& target, const trcx::output_file& out,
                        trcx::output_outcome outcome)
{
    if (outcome == trcx::output_outcome::kept)
        return "kept " + shown(target) + ": it exists and differs; --overwrite replaces it";
    if (outcome == trcx::output_outcome::failed) return out.error();
    return {};
}

// Writes `text` whole to `target`, as the output file decides; `named` when -o names the target
// itself, which may then be a pipe or device written in place.
written_file write_file(const fs::path& target, const std::string& text, const options& opt,
                        bool named)
{
    trcx::output_file out(target, {opt.overwrite, named});
    out.write(text.data(), text.size());
    const trcx::output_outcome outcome = out.commit();
    return {outcome, not_written(target, out, outcome), out.identity()};
}

// The files of this run written under their names so far, so that one that turns out to be
// the same file as another (a file system that folds names as no rule here foresaw) is a
// failure and not a success.
class written_files {
  public:
    // Why `w` is a failure after all, or empty.
    std::string clash(const fs::path& target, const written_file& w, const fs::path& input)
    {
        if (!w.identity || !w.error.empty()) return {};
        const auto [at, added] = seen_.try_emplace(*w.identity, target, input);
        if (added) return {};
        return "not written: " + shown(target) + " turned out to be the same file as " +
               shown(at->second.first) + ", the output of " + shown(at->second.second);
    }

  private:
    std::map<trcx::file_identity, std::pair<fs::path, fs::path>> seen_;
};

// Counts of what became of the files a subcommand wrote.
struct write_counts {
    std::size_t written = 0, unchanged = 0, kept = 0, failed = 0;

    void add(trcx::output_outcome outcome)
    {
        switch (outcome) {
        case trcx::output_outcome::written:
        case trcx::output_outcome::replaced:
            ++written;
            return;
        case trcx::output_outcome::unchanged:
            ++unchanged;
            return;
        case trcx::output_outcome::kept:
            ++kept;
            return;
        case trcx::output_outcome::failed:
            ++failed;
            return;
        }
    }
    std::string summary(const char* done) const
    {
        return std::to_string(written) + " " + done + ", " + std::to_string(unchanged) +
               " unchanged, " + std::to_string(kept) + " kept, " + std::to_string(failed) +
               " failed\n";
    }
    bool all_good() const { return kept == 0 && failed == 0; }
};

// The files a command line names, with what went wrong while finding them reported; `status`
// becomes 1 when a folder could not be read or nothing was found.
resdump::input_list inputs(const options& opt, int& status)
{
    resdump::input_list in = resdump::gather_inputs(opt.inputs);
    for (const std::string& problem : in.problems)
        std::fprintf(stderr, "resdump: %s\n", problem.c_str());
    if (!in.complete) status = 1;
    if (in.files.empty()) {
        std::fprintf(stderr, "resdump: no result files found\n");
        status = 1;
    }
    return in;
}

// Makes the folders outputs go to, telling people what could not be made or was cleaned up.
void prepare(std::vector<resdump::planned_output>& outputs)
{
    for (const std::string& line : resdump::prepare_folders(outputs))
        std::fprintf(stderr, "resdump: %s\n", line.c_str());
}

// A file's answer, or the failure a worker met instead of one (memory, most often), so that
// one file's trouble is that file's line and never ends the run.
template <typename Answer, typename Work> Answer guarded(Work work, Answer failure)
{
    try {
        return work();
    } catch (const std::bad_alloc&) {
        failure.text = "not enough memory";
    } catch (const std::exception& e) {
        failure.text = e.what();
    }
    return failure;
}

int run_info(const options& opt)
{
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    resdump::progress_bar bar(files.size());
    json_array_output all;
    std::size_t done = 0;
    for (; done < files.size() && !stopping(); ++done) {
        const input_file& in = files[done];
        bar.advance(shown(in.path));
        opened_file o = open_file(in.path);
        if (!o.failure.empty()) {
            bar.message(shown(in.path) + ": " + o.failure);
            if (opt.json) all.add({{"file", trcx::name_of(in.path)}, {"error", o.failure}});
            status = 1;
            continue;
        }
        o.file.segments = trcx::survey_segments(*o.record, o.file.report.ranges);
        if (opt.json) {
            all.add(resdump::info_json(o.file));
        } else {
            bar.erase();
            o.file.path = shown(in.path);
            say(resdump::info_text(o.file));
        }
    }
    if (opt.json) all.finish();
    if (stopping()) tell_stopped(bar, files.size() - done);
    return status;
}

int run_check(const options& opt)
{
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    resdump::progress_bar bar(files.size());
    std::size_t ok = 0, done = 0;
    for (; done < files.size() && !stopping(); ++done) {
        const input_file& in = files[done];
        bar.advance(shown(in.path));
        std::string verdict = refusal(open_file(in.path));
        if (verdict.empty()) {
            verdict = "ok";
            ++ok;
        }
        bar.erase();
        say(shown(in.path) + ": " + verdict + "\n");
        resdump::flush_output();
    }
    if (files.size() > 1)
        say(std::to_string(done) + " files: " + std::to_string(ok) + " ok, " +
            std::to_string(done - ok) + " not ok\n");
    if (stopping()) tell_stopped(bar, files.size() - done);
    return ok == files.size() ? status : 1;
}

// Where each input's export goes: the -o file, or the mirrored path in the -o folder; refused
// where it would take the place of an input or of another input's export.
std::vector<resdump::planned_output> plan_outputs(const std::vector<input_file>& files,
                                                  const resdump::destination& dest,
                                                  const std::string& extension)
{
    std::vector<resdump::planned_output> outputs;
    for (const input_file& in : files)
        outputs.push_back({dest.kind == resdump::destination_kind::folder
                               ? resdump::mirrored(dest.path, in, extension)
                               : dest.path,
                           ""});
    resdump::refuse_clashes(files, outputs);
    prepare(outputs);
    return outputs;
}

// What an export gives for one file: its text, and why it failed (a JSON array shared by several
// files keeps a place for a file that cannot be read, so both may be set).
struct export_result {
    std::string text;
    std::string error;
    json element; // the file's value in a JSON array shared by several files
};

// How csv and json write their files: `make` gives the text of one opened file, with `file` set
// when several share standard output.
struct export_format {
    std::string extension;
    std::string head; // before the rows of several files on standard output
    export_result (*make)(const opened_file& o, const std::string& file);
    bool array = false; // several files on standard output are one JSON array of their elements
};

int run_export(const options& opt, const export_format& format)
{
    int status = 0;
    const resdump::input_list in = inputs(opt, status);
    const std::vector<input_file>& files = in.files;
    const bool several = files.size() > 1 || in.walked;
    const resdump::destination dest = resdump::destination_for(opt.output, several);
    const bool to_stdout = dest.kind == resdump::destination_kind::standard_output;
    const bool shared = to_stdout && several;
    const std::vector<resdump::planned_output> outputs =
        to_stdout ? std::vector<resdump::planned_output>(files.size())
                  : plan_outputs(files, dest, format.extension);

    resdump::progress_bar bar(files.size());
    if (shared && !format.array) say(format.head);
    json_array_output array;
    written_files written;
    std::size_t done = 0;
    for (; done < files.size() && !stopping(); ++done) {
        const fs::path& path = files[done].path;
        bar.advance(shown(path));
        export_result r{"", outputs[done].refusal, {}};
        if (outputs[done].reported) {
            status = 1; // its folder could not be made, which was told once for all its files
            continue;
        }
        if (r.error.empty()) r = format.make(open_file(path), shared ? trcx::name_of(path) : "");
        if (shared && format.array && !r.element.is_null()) {
            array.add(r.element);
        } else if (!r.text.empty()) {
            if (to_stdout) {
                bar.erase();
                say(r.text);
                resdump::flush_output();
            } else if (r.error.empty()) {
                const fs::path& target = outputs[done].target;
                const written_file w =
                    write_file(target, r.text, opt, dest.kind == resdump::destination_kind::file);
                r.error = w.error;
                if (r.error.empty()) r.error = written.clash(target, w, path);
            }
        }
        if (!r.error.empty()) {
            bar.message(shown(path) + ": " + r.error);
            status = 1;
        }
    }
    if (shared && format.array) array.finish();
    if (stopping()) tell_stopped(bar, files.size() - done);
    return status;
}

export_result csv_text(const opened_file& o, const std::string& file)
{
    export_result r{"", refusal(o), {}};
    if (!r.error.empty()) return r;
    std::ostringstream out;
    if (file.empty()) out << resdump::csv_header(false);
    resdump::write_csv_rows(*o.file.record, o.file.plan, out, file);
    r.text = out.str();
    return r;
}

export_result json_text_of(const opened_file& o, const std::string& file)
{
    export_result r{"", o.failure, {}};
    if (!o.failure.empty() && file.empty()) return r;
    json j;
    if (!file.empty()) j["file"] = file;
    if (!o.failure.empty()) {
        j["error"] = o.failure;
    } else {
        const resdump::loaded_file& f = o.file;
        j.update(resdump::record_json(*f.record, f.report,
                                      trcx::survey_segments(*f.record, f.report.ranges), f.plan));
    }
    if (file.empty())
        r.text = json_text(j);
    else
        r.element = std::move(j);
    return r;
}

int run_csv(const options& opt)
{
    return run_export(opt, {".csv", resdump::csv_header(true), csv_text});
}

int run_json(const options& opt)
{
    return run_export(opt, {".json", "", json_text_of, true});
}

// What translate and verify found for one file: the outcome, and why it failed (translate) or
// the file's line (verify).
struct file_answer {
    enum class outcome { ok, differs, missing, failed };
    outcome result = outcome::ok;
    std::string text;
    written_file written{}; // translate: what became of the output
};

int run_translate(const options& opt)
{
    std::error_code ec;
    const fs::path output = trcx::path_from_name(opt.output);
    if (fs::exists(output, ec) && !fs::is_directory(output, ec)) {
        std::fprintf(stderr, "resdump: %s is not a folder\n", shown(output).c_str());
        return 1;
    }
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    const resdump::destination dest{resdump::destination_kind::folder, output};
    // Folders are made before the workers start, so that no two of them race to make one.
    const std::vector<resdump::planned_output> outputs = plan_outputs(files, dest, ".TXT");
    const bool crlf = opt.crlf || (dos_line_ends && !opt.lf);

    using outcome = file_answer::outcome;
    auto translate = [&](std::size_t i) {
        return guarded(
            [&] {
                const resdump::planned_output& planned = outputs[i];
                file_answer a{outcome::failed, planned.refusal};
                if (!a.text.empty()) return a;
                const opened_file o = open_file(files[i].path);
                a.text = refusal(o);
                if (!a.text.empty()) return a;
                trcx::output_file out(planned.target, {opt.overwrite, false});
                trcx::crlf_sink dos(out);
                trcx::byte_sink& sink = crlf ? static_cast<trcx::byte_sink&>(dos) : out;
                if (out.ok()) trcx::write_translation(*o.record, o.file.plan, sink);
                a.written.outcome = out.commit();
                a.written.identity = out.identity();
                a.written.error = not_written(planned.target, out, a.written.outcome);
                a.result = a.written.error.empty() ? outcome::ok : outcome::failed;
                a.text = a.written.error;
                return a;
            },
            file_answer{outcome::failed, ""});
    };
    resdump::progress_bar bar(files.size());
    write_counts counts;
    written_files written;
    const std::size_t done = resdump::run_in_order(
        files.size(), opt.jobs, translate,
        [&](std::size_t i, file_answer& a) {
            bar.advance(shown(files[i].path));
            if (a.result == outcome::ok) {
                a.text = written.clash(outputs[i].target, a.written, files[i].path);
                if (!a.text.empty()) a.written.outcome = trcx::output_outcome::failed;
            } else if (a.written.outcome != trcx::output_outcome::kept) {
                a.written.outcome = trcx::output_outcome::failed;
            }
            counts.add(a.written.outcome);
            if (!a.text.empty() && !outputs[i].reported)
                bar.message(shown(files[i].path) + ": " + a.text);
        },
        stopping);
    bar.erase();
    say(counts.summary("translated"));
    if (stopping()) tell_stopped(bar, files.size() - done);
    return counts.all_good() ? status : 1;
}

// The translation made for `input` before: STEM.TXT beside it, or at its mirrored place under
// `translations`, the name matched in any letter case; empty when there is none.
class translation_finder {
  public:
    explicit translation_finder(const fs::path& translations) : root_(translations) {}

    fs::path find(const input_file& in)
    {
        const fs::path wanted = root_.empty() ? fs::path(in.path).replace_extension(".TXT")
                                              : resdump::mirrored(root_, in, ".TXT");
        const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
        const std::string name = trcx::name_of(wanted.filename());
        const folder_names& names = listing(folder);
        // The name as it is spelt wins; on a file system that ignores case, the spelling there.
        if (names.exact.contains(name)) return wanted;
        const auto hit = names.folded.find(trcx::folded_name(name));
        return hit == names.folded.end() ? fs::path() : folder / hit->second;
    }

  private:
    struct folder_names {
        std::set<std::string> exact;
        std::map<std::string, fs::path> folded; // the first in byte order of each folded name
    };

    // A folder's regular files, read once.
    const folder_names& listing(const fs::path& folder)
    {
        const auto [at, added] = folders_.try_emplace(folder);
        if (!added) return at->second;
        std::error_code ec;
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code type_error;
            if (it->is_regular_file(type_error)) names.push_back(it->path().filename());
        }
        std::sort(names.begin(), names.end());
        for (const fs::path& name : names) {
            at->second.exact.insert(trcx::name_of(name));
            at->second.folded.try_emplace(trcx::folded_name(trcx::name_of(name)), name);
        }
        return at->second;
    }

    fs::path root_;
    std::map<fs::path, folder_names> folders_;
};

// Lines are quoted up to this many bytes: enough to see a difference, never a flood.
constexpr std::size_t quoted_bytes = 100;

std::string quoted(const std::string& line, bool cut)
{
    if (line.size() > quoted_bytes)
        return "\"" + resdump::shown_line(line.substr(0, quoted_bytes)) + "\"...";
    return "\"" + resdump::shown_line(line) + "\"" + (cut ? "..." : "");
}

int run_verify(const options& opt)
{
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    translation_finder finder(trcx::path_from_name(opt.translations));
    std::vector<fs::path> found;
    for (const input_file& in : files)
        found.push_back(finder.find(in));

    using outcome = file_answer::outcome;
    auto compare = [&](std::size_t i) -> file_answer {
        if (found[i].empty()) return {outcome::missing, "no translation found"};
        const opened_file o = open_file(files[i].path);
        const std::string obstacle = refusal(o);
        if (!obstacle.empty()) return {outcome::failed, "cannot be translated: " + obstacle};
        trcx::memory_sink today;
        trcx::write_translation(*o.record, o.file.plan, today);
        // An old translation longer than today's with every line end as CR LF differs: only
        // that much of it (and a byte) is read.
        const std::string& text = today.text();
        const std::size_t longest =
            text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
        const trcx::file_prefix old = trcx::read_prefix(found[i], longest + 1);
        if (old.error != 0 || old.kind != trcx::file_kind::regular)
            return {outcome::failed, "cannot read " + shown(found[i]) + ": " +
                                         (old.error != 0 ? std::strerror(old.error)
                                                         : std::string("not a regular file (") +
                                                               trcx::kind_phrase(old.kind) + ")")};
        const resdump::text_difference d = resdump::compare_translation(text, old.bytes);
        if (d.same) return {outcome::ok, "ok"};
        const bool cut_here = old.longer && d.found_unended; // the line runs past what was read
        const std::string expected =
            d.expected_end ? "the end of the text" : quoted(d.expected, false);
        const std::string got = d.found_end
                                    ? "the end of the text"
                                    : quoted(d.found, cut_here) +
                                          (d.found_unended && !cut_here ? " with no line end" : "");
        return {outcome::differs, "line " + std::to_string(d.line) + " of " + shown(found[i]) +
                                      " differs: expected " + expected + ", found " + got};
    };
    auto verify = [&](std::size_t i) {
        return guarded([&] { return compare(i); }, file_answer{outcome::failed, ""});
    };
    resdump::progress_bar bar(files.size());
    std::map<outcome, std::size_t> counts;
    const std::size_t done = resdump::run_in_order(
        files.size(), opt.jobs, verify,
        [&](std::size_t i, const file_answer& a) {
            bar.advance(shown(files[i].path));
            ++counts[a.result];
            bar.erase();
            say(shown(files[i].path) + ": " + a.text + "\n");
            resdump::flush_output();
        },
        stopping);
    if (files.size() > 1)
        say(std::to_string(done) + " files: " + std::to_string(counts[outcome::ok]) + " ok, " +
            std::to_string(counts[outcome::differs]) + " differ, " +
            std::to_string(counts[outcome::missing]) + " without translation, " +
            std::to_string(counts[outcome::failed]) + " cannot be translated\n");
    if (stopping()) tell_stopped(bar, files.size() - done);
    return counts[outcome::ok] == files.size() ? status : 1;
}

// The image for an input of several drawn one by one: the -o name with the input's name
// added, in the input's mirrored folder: "plots/scan.png" and "A/SCAN01.RES" (found in a folder
// named) give "plots/A/scan-SCAN01.png".
fs::path image_path(const options& opt, std::size_t count, const input_file& input)
{
    const fs::path out = trcx::path_from_name(opt.output);
    if (count == 1 || opt.overlay) return out;
    return out.parent_path() / input.relative.parent_path() /
           (trcx::name_of(out.stem()) + "-" + trcx::name_of(input.relative.stem()) +
            trcx::name_of(out.extension()));
}

int run_plot(const options& opt)
{
    if (const char* why = resdump::plotting_unavailable()) {
        std::fprintf(stderr, "resdump: %s\n", why);
        return 1;
    }
    std::error_code ec;
    if (fs::is_directory(trcx::path_from_name(opt.output), ec)) {
        std::fprintf(stderr, "resdump: %s is a folder; -o names the image file\n",
                     shown(trcx::path_from_name(opt.output)).c_str());
        return 2;
    }
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    std::vector<resdump::planned_output> outputs;
    for (const input_file& in : files)
        outputs.push_back({image_path(opt, files.size(), in), ""});
    if (opt.overlay && !outputs.empty()) outputs.resize(1);
    resdump::refuse_clashes(files, outputs);
    prepare(outputs);

    resdump::progress_bar bar(files.size());
    std::vector<opened_file> kept; // the overlay's inputs
    std::vector<resdump::plot_input> overlaid;
    written_files written;
    auto draw = [&](const std::vector<resdump::plot_input>& what, const std::string& label,
                    const fs::path& target, const fs::path& input) {
        const resdump::plot_result r = resdump::draw_plot(what, trcx::name_of(target), opt.plot);
        if (r.left_out > 0)
            bar.message(label + ": " + std::to_string(r.left_out) +
                        (r.left_out == 1 ? " point" : " points") +
                        " at 0 Hz or below left out of the logarithmic frequency axis "
                        "(--linear shows them)");
        std::string error = r.error;
        if (error.empty()) {
            const written_file w =
                write_file(target, r.image, opt, files.size() == 1 || opt.overlay);
            error = w.error;
            if (error.empty()) error = written.clash(target, w, input);
        }
        if (!error.empty()) {
            bar.message(label + ": " + error);
            status = 1;
        }
    };
    std::size_t done = 0;
    for (; done < files.size() && !stopping(); ++done) {
        const fs::path& path = files[done].path;
        bar.advance(shown(path));
        const resdump::planned_output& planned = outputs[opt.overlay ? 0 : done];
        if (!planned.refusal.empty()) {
            // An overlay has one image: refused, it is refused for every file.
            if (!planned.reported) bar.message(shown(path) + ": " + planned.refusal);
            status = 1;
            if (opt.overlay) return status;
            continue;
        }
        opened_file o = open_file(path);
        if (const std::string error = refusal(o); !error.empty()) {
            bar.message(shown(path) + ": " + error);
            status = 1;
            continue;
        }
        const resdump::plot_input input{shown(path.filename()), o.record.get(), o.file.plan};
        if (opt.overlay) {
            overlaid.push_back(input);
            kept.push_back(std::move(o));
        } else {
            draw({input}, shown(path), planned.target, path);
        }
    }
    if (stopping()) {
        tell_stopped(bar, files.size() - done);
        return status;
    }
    if (opt.overlay && !overlaid.empty())
        draw(overlaid, shown(trcx::path_from_name(opt.output)), outputs[0].target, files[0].path);
    return status;
}

CLI::App* with_inputs(CLI::App* sub, options& opt)
{
    sub->add_option("INPUT", opt.inputs,
                    "result files (.RES), and folders to search for them (names ending in .res "
                    "in any case)")
        ->required();
    return sub;
}

void add_overwrite(CLI::App* sub, options& opt)
{
    sub->add_flag("--overwrite", opt.overwrite,
                  "replace an existing file that differs (by default it is kept, and the run "
                  "fails); one with the same bytes is always left untouched");
}

void add_export_output(CLI::App* sub, options& opt)
{
    sub->add_option("-o,--output", opt.output,
                    "output file for one input, folder for several (mirroring the folders "
                    "named); - or none: standard output");
    add_overwrite(sub, opt);
}

int run(int argc, char** argv)
{
    CLI::App app{"resdump: looks inside .RES result files, translates, checks, exports and plots "
                 "them, whole archives at a time."};
    app.set_version_flag("--version", "resdump " TRCX_VERSION);
    app.require_subcommand(1);
    options opt;

    CLI::App* info = with_inputs(
        app.add_subcommand("info", "summary per file: title, carrier, dates, segments, and "
                                   "whether trcxlate accepts it"),
        opt);
    info->add_flag("--json", opt.json, "the same as JSON");

    CLI::App* check = with_inputs(
        app.add_subcommand("check", "one line per file: ok, or exactly what is wrong"), opt);

    CLI::App* csv =
        with_inputs(app.add_subcommand("csv", "the translated points as CSV "
                                              "(kind,segment,bin,frequency_hz,amplitude,spur)"),
                    opt);
    add_export_output(csv, opt);

    CLI::App* json_sub = with_inputs(
        app.add_subcommand("json", "the whole record and the translated points as JSON"), opt);
    add_export_output(json_sub, opt);

    CLI::App* translate = with_inputs(
        app.add_subcommand("translate", "the text trcxlate writes, for every file, as STEM.TXT "
                                        "in the output folder"),
        opt);
    translate->add_option("-o,--output", opt.output, "output folder (created if needed)")
        ->required();
    translate->add_option("-j,--jobs", opt.jobs, "files translated at once (default: cores)")
        ->check(CLI::Range(1u, 1024u));
    CLI::Option* crlf =
        translate->add_flag("--crlf", opt.crlf, "line ends as DOS wrote them: CR LF for every LF");
    translate
        ->add_flag("--lf", opt.lf,
                   dos_line_ends ? "line ends as LF (CR LF is this build's default)"
                                 : "line ends as LF (this build's default)")
        ->excludes(crlf);
    add_overwrite(translate, opt);

    CLI::App* verify = with_inputs(
        app.add_subcommand("verify", "compare each file's existing translation (STEM.TXT) with "
                                     "what it translates to today"),
        opt);
    verify->add_option("--translations", opt.translations,
                       "folder holding the translations, mirroring the folders named (default: "
                       "beside each file)");
    verify->add_option("-j,--jobs", opt.jobs, "files compared at once (default: cores)")
        ->check(CLI::Range(1u, 1024u));

    CLI::App* plot = with_inputs(
        app.add_subcommand("plot", "amplitude against frequency as SVG, PNG or PDF"), opt);
    plot->add_option("-o,--output", opt.output,
                     "image file; its extension (.svg, .png, .pdf) picks the format. Several "
                     "inputs without --overlay give NAME-INPUT.EXT each")
        ->required();
    plot->add_flag("--linear", opt.plot.linear, "linear frequency axis (shows points at 0 Hz)");
    plot->add_flag("--overlay", opt.overlay, "all inputs on one plot, with a legend");
    plot->add_option("--title", opt.plot.title, "heading in place of the files' title");
    plot->add_option("--xlim", opt.plot.xlim, "frequency axis, LOW,HIGH in Hz (--xlim 10,1e6)")
        ->expected(2)
        ->delimiter(',')
        ->type_name("HZ");
    plot->add_option("--ylim", opt.plot.ylim, "amplitude axis, LOW,HIGH in dBc (--ylim=-170,-100)")
        ->expected(2)
        ->delimiter(',')
        ->type_name("DBC");
    plot->add_option("--size", opt.plot.size,
                     "image size in pixels (default 1200x750; SVG and PDF pages at 150 pixels "
                     "to the inch: 8 by 5 inches)")
        ->type_name("WIDTHxHEIGHT");
    add_overwrite(plot, opt);
    plot->callback([&opt] {
        if (const std::string problem = resdump::plot_options_problem(opt.plot); !problem.empty())
            throw CLI::ValidationError(problem);
    });

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (info->parsed()) return run_info(opt);
    if (check->parsed()) return run_check(opt);
    if (csv->parsed()) return run_csv(opt);
    if (json_sub->parsed()) return run_json(opt);
    if (translate->parsed()) return run_translate(opt);
    if (verify->parsed()) return run_verify(opt);
    return run_plot(opt);
}

} // namespace

int main(int argc, char** argv)
{
    resdump::catch_stop_signals();
    int status = run(argc, argv);
    if (const std::string error = resdump::finish_output(); !error.empty()) {
        std::fprintf(stderr, "resdump: cannot write standard output: %s\n", error.c_str());
        status = 1;
    }
    if (const int signal = resdump::stop_requested()) return resdump::stopped_status(signal);
    return status;
}

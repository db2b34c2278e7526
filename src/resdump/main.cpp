// resdump: looks inside .RES result files, translates, checks, exports and plots them, whole
// archives at a time.
//   resdump info|check|csv|json|plot|translate|verify FILE|FOLDER... [options]
//   resdump SUBCOMMAND --help
// Folders are walked for result files. Every file is processed even when another fails; the exit
// status is 0 when all succeeded, 1 when any failed, 2 for a command line that cannot be used.

#include "compare_text.hpp"
#include "file_summary.hpp"
#include "in_order.hpp"
#include "inputs.hpp"
#include "outputs.hpp"
#include "plot.hpp"
#include "progress.hpp"
#include "record_export.hpp"
#include "trcx/file_name.hpp"
#include "trcx/output_file.hpp"
#include "trcx/translation.hpp"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using resdump::input_file;
using resdump::json;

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
    unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
    resdump::plot_options plot;
};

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
    std::FILE* stream = std::fopen(trcx::name_of(path).c_str(), "rb");
    if (stream == nullptr) {
        o.failure = std::string("cannot open: ") + std::strerror(errno);
        return o;
    }
    trcx::stream_source source(stream);
    o.file.report = trcx::read_results(source, *o.record);
    const bool read_error = std::ferror(stream) != 0;
    std::fclose(stream);
    if (read_error) {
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

// Writes `text` whole to `target`, creating the folders it needs; an error for people, or empty.
std::string write_file(const fs::path& target, const std::string& text)
{
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    trcx::output_file out(target);
    return out.write(text.data(), text.size()) && out.commit() ? "" : out.error();
}

// The files a command line names, with what went wrong while finding them reported; `status`
// becomes 1 when a folder could not be read or nothing was found.
resdump::input_list inputs(const options& opt, int& status)
{
    resdump::input_list in = resdump::gather_inputs(opt.inputs);
    for (const std::string& problem : in.problems)
        std::cerr << "resdump: " << problem << "\n";
    if (!in.complete) status = 1;
    if (in.files.empty()) {
        std::cerr << "resdump: no result files found\n";
        status = 1;
    }
    return in;
}

int run_info(const options& opt)
{
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    resdump::progress_bar bar(files.size());
    json all = json::array();
    for (const input_file& in : files) {
        const std::string path = trcx::name_of(in.path);
        bar.advance(path);
        opened_file o = open_file(in.path);
        if (!o.failure.empty()) {
            bar.message(path + ": " + o.failure);
            if (opt.json) all.push_back({{"file", path}, {"error", o.failure}});
            status = 1;
            continue;
        }
        o.file.segments = trcx::survey_segments(*o.record, o.file.report.ranges);
        if (opt.json) {
            all.push_back(resdump::info_json(o.file));
        } else {
            bar.erase();
            std::cout << resdump::info_text(o.file) << std::flush;
        }
    }
    if (opt.json) std::cout << json_text(all);
    return status;
}

int run_check(const options& opt)
{
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    resdump::progress_bar bar(files.size());
    std::size_t ok = 0;
    for (const input_file& in : files) {
        const std::string path = trcx::name_of(in.path);
        bar.advance(path);
        std::string verdict = refusal(open_file(in.path));
        if (verdict.empty()) {
            verdict = "ok";
            ++ok;
        }
        bar.erase();
        std::cout << path << ": " << verdict << std::endl;
    }
    if (files.size() > 1)
        std::cout << files.size() << " files: " << ok << " ok, " << files.size() - ok
                  << " not ok\n";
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
    return outputs;
}

// What an export gives for one file: its text, and why it failed (a JSON array shared by several
// files keeps a place for a file that cannot be read, so both may be set).
struct export_result {
    std::string text;
    std::string error;
};

// How csv and json write their files: `make` gives the text of one opened file, with `file` set
// when several share standard output, where they go between `head`, `separator` and `tail`.
struct export_format {
    std::string extension;
    std::string head, separator, tail;
    export_result (*make)(const opened_file& o, const std::string& file);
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
    if (shared) std::cout << format.head;
    bool first = true;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = trcx::name_of(files[i].path);
        bar.advance(path);
        export_result r{"", outputs[i].refusal};
        if (r.error.empty()) r = format.make(open_file(files[i].path), shared ? path : "");
        if (!r.text.empty()) {
            if (to_stdout) {
                bar.erase();
                std::cout << (shared && !first ? format.separator : "") << r.text << std::flush;
                first = false;
            } else if (r.error.empty()) {
                r.error = write_file(outputs[i].target, r.text);
            }
        }
        if (!r.error.empty()) {
            bar.message(path + ": " + r.error);
            status = 1;
        }
    }
    if (shared) std::cout << format.tail;
    return status;
}

export_result csv_text(const opened_file& o, const std::string& file)
{
    export_result r{"", refusal(o)};
    if (!r.error.empty()) return r;
    std::ostringstream out;
    if (file.empty()) out << resdump::csv_header(false);
    resdump::write_csv_rows(*o.file.record, o.file.plan, out, file);
    r.text = out.str();
    return r;
}

export_result json_text_of(const opened_file& o, const std::string& file)
{
    export_result r{"", o.failure};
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
    r.text = json_text(j);
    if (file.empty()) return r;
    // An element of the shared array: indented one level more, its line end left to the array.
    r.text.pop_back();
    std::string element = "  ";
    for (const char c : r.text) {
        element.push_back(c);
        if (c == '\n') element += "  ";
    }
    r.text = element;
    return r;
}

int run_csv(const options& opt)
{
    return run_export(opt, {".csv", resdump::csv_header(true), "", "", csv_text});
}

int run_json(const options& opt)
{
    return run_export(opt, {".json", "[\n", ",\n", "\n]\n", json_text_of});
}

// What translate and verify found for one file: the outcome, and why it failed (translate) or
// the file's line (verify).
struct file_answer {
    enum class outcome { ok, differs, missing, failed };
    outcome result = outcome::ok;
    std::string text;
};

int run_translate(const options& opt)
{
    std::error_code ec;
    const fs::path output = trcx::path_from_name(opt.output);
    if (fs::exists(output, ec) && !fs::is_directory(output, ec)) {
        std::cerr << "resdump: " << opt.output << " is not a folder\n";
        return 1;
    }
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    const resdump::destination dest{resdump::destination_kind::folder, output};
    const std::vector<resdump::planned_output> outputs = plan_outputs(files, dest, ".TXT");
    // Folders are made before the workers start, so that no two of them race to make one.
    std::set<fs::path> folders;
    for (const resdump::planned_output& out : outputs)
        if (out.refusal.empty()) folders.insert(out.target.parent_path());
    for (const fs::path& folder : folders)
        fs::create_directories(folder, ec);
    const bool crlf = opt.crlf || (dos_line_ends && !opt.lf);

    auto translate = [&](std::size_t i) {
        file_answer a{file_answer::outcome::failed, outputs[i].refusal};
        if (!a.text.empty()) return a;
        const opened_file o = open_file(files[i].path);
        a.text = refusal(o);
        if (!a.text.empty()) return a;
        trcx::output_file out(outputs[i].target);
        trcx::crlf_sink dos(out);
        trcx::byte_sink& sink = crlf ? static_cast<trcx::byte_sink&>(dos) : out;
        if (out.ok() && trcx::write_translation(*o.record, o.file.plan, sink) && out.commit())
            return file_answer{};
        a.text = out.error();
        return a;
    };
    resdump::progress_bar bar(files.size());
    std::size_t failed = 0;
    resdump::run_in_order(files.size(), opt.jobs, translate,
                          [&](std::size_t i, const file_answer& a) {
                              bar.advance(trcx::name_of(files[i].path));
                              if (a.result == file_answer::outcome::ok) return;
                              bar.message(trcx::name_of(files[i].path) + ": " + a.text);
                              ++failed;
                          });
    bar.erase();
    std::cout << files.size() - failed << " translated, " << failed << " failed\n";
    return failed == 0 ? status : 1;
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

std::string read_whole(const fs::path& path, bool& ok)
{
    std::ifstream in(path, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
    ok = in.good() || in.eof();
    return text;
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
    auto verify = [&](std::size_t i) -> file_answer {
        if (found[i].empty()) return {outcome::missing, "no translation found"};
        const opened_file o = open_file(files[i].path);
        const std::string obstacle = refusal(o);
        if (!obstacle.empty()) return {outcome::failed, "cannot be translated: " + obstacle};
        trcx::memory_sink today;
        trcx::write_translation(*o.record, o.file.plan, today);
        bool read = false;
        const std::string old = read_whole(found[i], read);
        if (!read) return {outcome::failed, "cannot read " + trcx::name_of(found[i])};
        const resdump::text_difference d = resdump::compare_translation(today.text(), old);
        if (d.same) return {outcome::ok, "ok"};
        const std::string expected =
            d.expected_end ? "the end of the text" : "\"" + resdump::shown(d.expected) + "\"";
        const std::string got = d.found_end ? "the end of the text"
                                            : "\"" + resdump::shown(d.found) + "\"" +
                                                  (d.found_unended ? " with no line end" : "");
        return {outcome::differs, "line " + std::to_string(d.line) + " of " +
                                      trcx::name_of(found[i]) + " differs: expected " + expected +
                                      ", found " + got};
    };
    resdump::progress_bar bar(files.size());
    std::map<outcome, std::size_t> counts;
    resdump::run_in_order(files.size(), opt.jobs, verify, [&](std::size_t i, const file_answer& a) {
        bar.advance(trcx::name_of(files[i].path));
        ++counts[a.result];
        bar.erase();
        std::cout << trcx::name_of(files[i].path) << ": " << a.text << std::endl;
    });
    if (files.size() > 1)
        std::cout << files.size() << " files: " << counts[outcome::ok] << " ok, "
                  << counts[outcome::differs] << " differ, " << counts[outcome::missing]
                  << " without translation, " << counts[outcome::failed]
                  << " cannot be translated\n";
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
        std::cerr << "resdump: " << why << "\n";
        return 1;
    }
    std::error_code ec;
    if (fs::is_directory(trcx::path_from_name(opt.output), ec)) {
        std::cerr << "resdump: " << opt.output << " is a folder; -o names the image file\n";
        return 2;
    }
    int status = 0;
    const std::vector<input_file> files = inputs(opt, status).files;
    std::vector<resdump::planned_output> outputs;
    for (const input_file& in : files)
        outputs.push_back({image_path(opt, files.size(), in), ""});
    if (opt.overlay && !outputs.empty()) outputs.resize(1);
    resdump::refuse_clashes(files, outputs);

    resdump::progress_bar bar(files.size());
    std::vector<opened_file> kept; // the overlay's inputs
    std::vector<resdump::plot_input> overlaid;
    auto draw = [&](const std::vector<resdump::plot_input>& what, const std::string& label,
                    const fs::path& target) {
        std::error_code ec;
        if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
        const resdump::plot_result r = resdump::draw_plot(what, trcx::name_of(target), opt.plot);
        if (r.left_out > 0)
            bar.message(label + ": " + std::to_string(r.left_out) +
                        (r.left_out == 1 ? " point" : " points") +
                        " at 0 Hz or below left out of the logarithmic frequency axis "
                        "(--linear shows them)");
        if (!r.drawn) {
            bar.message(label + ": " + r.error);
            status = 1;
        }
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string path = trcx::name_of(files[i].path);
        bar.advance(path);
        const std::string& clash = outputs[opt.overlay ? 0 : i].refusal;
        if (!clash.empty()) {
            // An overlay has one image: refused, it is refused for every file.
            bar.message(path + ": " + clash);
            status = 1;
            if (opt.overlay) return status;
            continue;
        }
        opened_file o = open_file(files[i].path);
        if (const std::string error = refusal(o); !error.empty()) {
            bar.message(path + ": " + error);
            status = 1;
            continue;
        }
        const resdump::plot_input input{trcx::name_of(files[i].path.filename()), o.record.get(),
                                        o.file.plan};
        if (opt.overlay) {
            overlaid.push_back(input);
            kept.push_back(std::move(o));
        } else {
            draw({input}, path, outputs[i].target);
        }
    }
    if (opt.overlay && !overlaid.empty()) draw(overlaid, opt.output, outputs[0].target);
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

void add_export_output(CLI::App* sub, options& opt)
{
    sub->add_option("-o,--output", opt.output,
                    "output file for one input, folder for several (mirroring the folders "
                    "named); - or none: standard output");
}

} // namespace

int main(int argc, char** argv)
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

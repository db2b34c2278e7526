// resdump: looks inside .RES result files, exports and plots them, checks whole archives.
//   resdump info|check|csv|json|plot FILE... [options]      resdump SUBCOMMAND --help
// Every file is processed even when another fails; the exit status is 0 when all succeeded,
// 1 when any failed, 2 for a command line that cannot be used.

#include "file_summary.hpp"
#include "plot.hpp"
#include "progress.hpp"
#include "record_export.hpp"
#include "trcx/translation.hpp"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct options {
    std::vector<std::string> files;
    std::string output;
    bool json = false;
    bool overlay = false;
    resdump::plot_options plot;
};

// One file read into a record of its own, with the translation's verdict; the segment survey is
// left to the subcommands that show it.
struct opened_file {
    std::unique_ptr<trcx::MEASUREMENT> record = std::make_unique<trcx::MEASUREMENT>();
    resdump::loaded_file file;
    std::string failure; // why it could not be loaded, empty when it was
};

opened_file open_file(const std::string& path)
{
    opened_file o;
    o.file.path = path;
    o.file.record = o.record.get();
    std::FILE* stream = std::fopen(path.c_str(), "rb");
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

// Where the export of `input` goes: standard output (empty) for a single input without -o, the
// -o file for a single input, else a file named after the input in the -o folder (which a
// single input may name too).
std::string export_path(const options& opt, const std::string& input, const char* extension)
{
    if (opt.files.size() == 1 && !fs::is_directory(opt.output)) return opt.output;
    return (fs::path(opt.output) / fs::path(input).stem()).string() + extension;
}

void write_text_file(const std::string& path, const std::string& text, std::string& error)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    out.close();
    if (!out) error = "cannot write " + path;
}

// File names are bytes and need not be UTF-8; JSON text must be. The record's own strings are
// already UTF-8, so only a name can be replaced here.
std::string json_text(const resdump::json& j)
{
    return j.dump(2, ' ', false, resdump::json::error_handler_t::replace) + "\n";
}

// What keeps a file from being translated, empty when nothing does.
std::string refusal(const opened_file& o)
{
    if (!o.failure.empty()) return o.failure;
    return trcx::translation_obstacle(o.file.report, o.file.plan);
}

int run_info(const options& opt)
{
    resdump::progress_bar bar(opt.files.size());
    int status = 0;
    resdump::json all = resdump::json::array();
    for (const std::string& path : opt.files) {
        bar.advance(path);
        opened_file o = open_file(path);
        if (!o.failure.empty()) {
            bar.message(path + ": " + o.failure);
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
    resdump::progress_bar bar(opt.files.size());
    std::size_t ok = 0;
    for (const std::string& path : opt.files) {
        bar.advance(path);
        std::string verdict = refusal(open_file(path));
        if (verdict.empty()) {
            verdict = "ok";
            ++ok;
        }
        bar.erase();
        std::cout << path << ": " << verdict << std::endl;
    }
    if (opt.files.size() > 1)
        std::cout << opt.files.size() << " files: " << ok << " ok, " << opt.files.size() - ok
                  << " not ok\n";
    return ok == opt.files.size() ? 0 : 1;
}

// csv and json: one export per input, each written whole or reported.
template <typename Export>
int run_export(const options& opt, const char* extension, Export make_text)
{
    if (opt.files.size() > 1) {
        if (opt.output.empty()) {
            std::cerr << "resdump: several inputs need -o FOLDER\n";
            return 2;
        }
        std::error_code ec;
        fs::create_directories(opt.output, ec);
        if (!fs::is_directory(opt.output)) {
            std::cerr << "resdump: " << opt.output << " is not a folder\n";
            return 1;
        }
    }
    resdump::progress_bar bar(opt.files.size());
    std::set<std::string> written;
    int status = 0;
    for (const std::string& path : opt.files) {
        bar.advance(path);
        const opened_file o = open_file(path);
        std::string error = o.failure;
        std::string text;
        if (error.empty()) make_text(o, text, error);
        const std::string target = export_path(opt, path, extension);
        if (error.empty() && !target.empty() && !written.insert(target).second)
            error = "another input was already written to " + target;
        if (error.empty()) {
            if (target.empty()) {
                bar.erase();
                std::cout << text << std::flush;
            } else
                write_text_file(target, text, error);
        }
        if (!error.empty()) {
            bar.message(path + ": " + error);
            status = 1;
        }
    }
    return status;
}

int run_csv(const options& opt)
{
    return run_export(opt, ".csv", [](const opened_file& o, std::string& text, std::string& error) {
        error = refusal(o);
        if (!error.empty()) return;
        const resdump::loaded_file& f = o.file;
        std::ostringstream out;
        resdump::write_csv(*f.record, f.plan, out);
        text = out.str();
    });
}

int run_json(const options& opt)
{
    return run_export(opt, ".json", [](const opened_file& o, std::string& text, std::string&) {
        const resdump::loaded_file& f = o.file;
        text = json_text(resdump::record_json(
            *f.record, f.report, trcx::survey_segments(*f.record, f.report.ranges), f.plan));
    });
}

// The image for an input of several drawn one by one: the -o name with the input's name
// added, "plots/scan.png" and "A/SCAN01.RES" giving "plots/scan-SCAN01.png".
std::string image_path(const options& opt, const std::string& input)
{
    if (opt.files.size() == 1 || opt.overlay) return opt.output;
    const fs::path out(opt.output);
    return (out.parent_path() / (out.stem().string() + "-" + fs::path(input).stem().string() +
                                 out.extension().string()))
        .string();
}

int run_plot(const options& opt)
{
    if (const char* why = resdump::plotting_unavailable()) {
        std::cerr << "resdump: " << why << "\n";
        return 1;
    }
    resdump::progress_bar bar(opt.files.size());
    int status = 0;
    std::vector<opened_file> kept; // the overlay's inputs
    std::vector<resdump::plot_input> inputs;
    auto draw = [&](const std::vector<resdump::plot_input>& what, const std::string& label,
                    const std::string& out) {
        const resdump::plot_result r = resdump::draw_plot(what, out, opt.plot);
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
    for (const std::string& path : opt.files) {
        bar.advance(path);
        opened_file o = open_file(path);
        const std::string error = refusal(o);
        if (!error.empty()) {
            bar.message(path + ": " + error);
            status = 1;
            continue;
        }
        const resdump::plot_input input{fs::path(path).filename().string(), o.record.get(),
                                        o.file.plan};
        if (opt.overlay) {
            inputs.push_back(input);
            kept.push_back(std::move(o));
        } else {
            draw({input}, path, image_path(opt, path));
        }
    }
    if (opt.overlay && !inputs.empty()) draw(inputs, opt.output, opt.output);
    return status;
}

CLI::App* with_files(CLI::App* sub, options& opt)
{
    sub->add_option("FILE", opt.files, "result files (.RES)")->required();
    return sub;
}

} // namespace

int main(int argc, char** argv)
{
    CLI::App app{"resdump: looks inside .RES result files, exports and plots them, and checks "
                 "whole archives before they are converted."};
    app.set_version_flag("--version", "resdump " TRCX_VERSION);
    app.require_subcommand(1);
    options opt;

    CLI::App* info = with_files(
        app.add_subcommand("info", "summary per file: title, carrier, dates, segments, and "
                                   "whether trcxlate accepts it"),
        opt);
    info->add_flag("--json", opt.json, "the same as JSON");

    CLI::App* check = with_files(
        app.add_subcommand("check", "one line per file: ok, or exactly what is wrong"), opt);

    CLI::App* csv =
        with_files(app.add_subcommand("csv", "the translated points as CSV "
                                             "(kind,segment,bin,frequency_hz,amplitude,spur)"),
                   opt);
    csv->add_option("-o,--output", opt.output,
                    "output file for one input, folder for several (standard output when a "
                    "single input has none)");

    CLI::App* json = with_files(
        app.add_subcommand("json", "the whole record and the translated points as JSON"), opt);
    json->add_option("-o,--output", opt.output,
                     "output file for one input, folder for several (standard output when a "
                     "single input has none)");

    CLI::App* plot = with_files(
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
    if (json->parsed()) return run_json(opt);
    return run_plot(opt);
}

// resdump plot: an image per file, or all files overlaid on one. PLplot keeps its state for
// the whole process, so that images are drawn several at a time only in processes of their own:
// with --jobs, each image of a run is drawn by a resdump started for it alone.

#include "commands.hpp"
#include "console.hpp"
#include "in_order.hpp"
#include "option_declarations.hpp"
#include "plot.hpp"
#include "plot_envelope.hpp"
#include "population_run.hpp"
#include "record_text.hpp"
#include "run.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "writing.hpp"

#include <cstdio>
#include <sstream>

#ifndef _WIN32
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace resdump {

namespace {

struct plot_command_options {
    common_options common;
    std::string output;
    bool overwrite = false;
    bool overlay = false;
    bool one_of_many = false; // the image is one of many a parent resdump draws
    bool envelope = false;    // the population's envelope, one image for every input
    population_options population;
    plot_options plot;
    // What a resdump drawing one image of many is given: the options of this command line that
    // shape the image, as the parser read them.
    std::vector<std::string> image_arguments;
};

// The options a resdump drawing one image of many is not given as they are: those that name
// the inputs and the output, and those about the run itself.
bool about_the_run(const CLI::Option& option)
{
    const std::string& name = option.get_single_name();
    for (const char* run :
         {"output", "jobs", "progress", "no-progress", "quiet", "one-of-many", "help"})
        if (name == run) return true;
    return option.get_positional();
}

std::vector<std::string> image_arguments_of(const CLI::App& app)
{
    std::vector<std::string> args;
    for (const CLI::Option* option : app.get_options()) {
        if (option->count() == 0 || about_the_run(*option)) continue;
        const std::string name = "--" + option->get_single_name();
        if (option->get_type_size_max() == 0) {
            args.push_back(name);
        } else if (option->get_delimiter() != '\0') {
            std::string joined;
            for (const std::string& value : option->results())
                joined += (joined.empty() ? "" : std::string(1, option->get_delimiter())) + value;
            args.push_back(name + "=" + joined);
        } else {
            // --title= would take the next argument for its value: an empty one stands alone.
            for (const std::string& value : option->results())
                if (value.empty())
                    args.insert(args.end(), {name, value});
                else
                    args.push_back(name + "=" + value);
        }
    }
    return args;
}

// The image for an input of several drawn one by one: the -o name with the input's name
// added, in the input's mirrored folder: "plots/scan.png" and "A/SCAN01.RES" (found in a folder
// named) give "plots/A/scan-SCAN01.png".
fs::path image_path(const plot_command_options& opt, std::size_t count, const input_file& input)
{
    const fs::path out = trcx::path_from_name(opt.output);
    if (count == 1 || opt.overlay) return out;
    return out.parent_path() / input.relative.parent_path() /
           (trcx::name_of(out.stem()) + "-" + trcx::name_of(input.relative.stem()) +
            trcx::name_of(out.extension()));
}

// What drawing one image gave: the lines for standard error, and what became of its file.
struct drawn {
    std::vector<std::string> lines;
    written_file written{};
    std::string failure;             // met instead (memory)
    bool foreign = false;            // its input did not load: another kind of file
    std::vector<std::string> listed; // for standard output: the files an overlay numbers
};

std::string left_out_line(const std::string& label, long left_out)
{
    return label + ": " + std::to_string(left_out) + (left_out == 1 ? " point" : " points") +
           " at 0 Hz or below left out of the logarithmic frequency axis (--linear shows them)";
}

// Draws `inputs` into `target` here, in this process.
drawn draw_here(const std::vector<plot_input>& inputs, const std::string& label,
                const fs::path& target, const plot_command_options& opt, bool named)
{
    drawn d;
    const plot_result r = draw_plot(inputs, trcx::name_of(target), opt.plot);
    if (r.left_out > 0) d.lines.push_back(left_out_line(label, r.left_out));
    if (!r.error.empty()) {
        d.lines.push_back(label + ": " + r.error);
        return d;
    }
    d.written = write_file(target, r.image, opt.overwrite, named);
    if (!d.written.error.empty()) d.lines.push_back(label + ": " + d.written.error);
    if (d.written.error.empty()) d.listed = r.numbered;
    return d;
}

drawn draw_file(const input_file& input, const fs::path& target, const plot_command_options& opt,
                bool named)
{
    const trcx::read_result r = trcx::read_result_file(input.path);
    if (const std::string error = translation_obstacle(r); !error.empty())
        return {{shown(input.path) + ": " + error}, {}, "", is_foreign(r), {}};
    return draw_here({{shown(input.path.filename()), r.file.record.get(), r.file.plan}},
                     shown(input.path), target, opt, named);
}

#ifndef _WIN32
// The resdump that is running, to start again for one image.
std::string this_program()
{
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.string();
}

// Draws one input's image in a resdump of its own; its lines and its summary tell what it did.
drawn draw_elsewhere(const std::string& program, const input_file& input, const fs::path& target,
                     const plot_command_options& opt)
{
    std::vector<std::string> args = {program,  "plot", "--no-progress",
                                     "--jobs", "1",    "--one-of-many"};
    args.insert(args.end(), opt.image_arguments.begin(), opt.image_arguments.end());
    args.insert(args.end(), {"-o", trcx::name_of(target), "--", trcx::name_of(input.path)});
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    drawn d;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        d.lines.push_back(shown(input.path) + ": cannot start a process to draw it");
        return d;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (const int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    pid_t pid = 0;
    const int started = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    std::string said[2];
    pollfd open[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int live = 2; started == 0 && live > 0;) {
        if (poll(open, 2, -1) < 0 && errno != EINTR) break;
        for (int k = 0; k < 2; ++k) {
            if (open[k].fd < 0 || open[k].revents == 0) continue;
            char piece[4096];
            const ssize_t n = read(open[k].fd, piece, sizeof piece);
            if (n > 0) {
                said[k].append(piece, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                open[k].fd = -1;
                --live;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    if (started != 0 || waitpid(pid, &status, 0) != pid) {
        d.lines.push_back(shown(input.path) + ": cannot start a process to draw it");
        return d;
    }
    std::istringstream lines(said[1]);
    for (std::string line; std::getline(lines, line);)
        d.lines.push_back(line);
    // Its one word (outcome_word) says what became of the image.
    d.written.outcome = trcx::output_outcome::failed;
    for (const trcx::output_outcome outcome :
         {trcx::output_outcome::written, trcx::output_outcome::replaced,
          trcx::output_outcome::unchanged, trcx::output_outcome::kept})
        if (said[0] == std::string(outcome_word(outcome)) + "\n") d.written.outcome = outcome;
    if (d.written.outcome != trcx::output_outcome::kept &&
        d.written.outcome != trcx::output_outcome::failed)
        d.written.identity = trcx::identity_of(target);
    else
        d.written.error = "not drawn";
    // Its words do not say why it failed; the input, read again, does.
    if (d.written.outcome == trcx::output_outcome::failed)
        d.foreign = is_foreign(trcx::read_result_file(input.path));
    return d;
}
#endif

// plot --envelope: one image of every input's group, as resdump envelope finds them.
int run_envelope_plot(const plot_command_options& opt)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    std::vector<planned_output> outputs{{trcx::path_from_name(opt.output), ""}};
    prepare(files, outputs);
    if (!outputs[0].refusal.empty()) {
        if (!outputs[0].reported && !files.empty())
            std::fprintf(stderr, "%s: %s\n", shown(files[0].path).c_str(),
                         outputs[0].refusal.c_str());
        return 1;
    }
    progress_bar bar = bar_for(opt.common, files.size());
    const population_run run = gather_population(files, opt.common, bar, opt.population.by,
                                                 opt.population.by_text, opt.population.per_decade);
    if (run.failed > 0) status = 1;
    if (!run.finished) return status;
    const trcx::population_envelope e = trcx::envelope_of(run.units, opt.population.request());
    // Each outlier's own curve, read again: the population keeps only its levels on the grid.
    std::vector<envelope_plot_outlier> outliers;
    for (const trcx::envelope_outlier& o : e.outliers) {
        const input_file& f = files[run.input[o.unit]];
        const trcx::read_result r = trcx::read_result_file(f.path);
        if (!translation_obstacle(r).empty()) continue;
        outliers.push_back(
            {shown(f.path.filename()), trcx::build_noise_curve(*r.file.record, r.file.plan), o});
    }
    write_counts counts;
    const fs::path& target = outputs[0].target;
    const plot_result drawn =
        draw_envelope(e, opt.population.percentiles, outliers, trcx::name_of(target), opt.plot);
    if (!drawn.error.empty()) {
        bar.message(shown(target) + ": " + drawn.error);
        ++counts.failed;
    } else {
        const written_file w = write_file(target, drawn.image, opt.overwrite, true);
        if (!w.error.empty()) bar.message(shown(target) + ": " + w.error);
        counts.add(w.outcome);
    }
    if (!counts.all_good()) status = 1;
    if (!opt.common.quiet) {
        bar.erase();
        say(counts.summary("written") + ": " + std::to_string(run.units.size()) +
            (run.units.size() == 1 ? " unit in " : " units in ") + std::to_string(e.groups.size()) +
            (e.groups.size() == 1 ? " group, " : " groups, ") + std::to_string(outliers.size()) +
            (outliers.size() == 1 ? " outlier" : " outliers") + skipped_part(in) +
            not_result_part(run.foreign) + "\n");
    }
    return status;
}

int run_plot(const plot_command_options& opt)
{
    if (opt.envelope) return run_envelope_plot(opt);
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    std::vector<planned_output> outputs;
    for (const input_file& file : files)
        outputs.push_back({image_path(opt, files.size(), file), ""});
    if (opt.overlay && !outputs.empty()) outputs.resize(1);
    prepare(files, outputs);
    // -o names the image itself when there is one image.
    const bool named = (files.size() == 1 || opt.overlay) && !opt.one_of_many;
    progress_bar bar = bar_for(opt.common, files.size());
    write_counts counts;
    written_files written;
    trcx::output_outcome last = trcx::output_outcome::failed; // of the image drawn last
    std::size_t foreign = 0;
    auto tell = [&](const drawn& d) {
        foreign += d.foreign;
        for (const std::string& line : d.lines)
            bar.message(line);
        if (!d.failure.empty()) bar.message(d.failure);
        counts.add(d.written.outcome);
        last = d.written.outcome;
    };

    if (opt.overlay && !outputs.empty() && !outputs[0].refusal.empty()) {
        // An overlay has one image: refused, it is refused for every file.
        if (!outputs[0].reported) bar.message(shown(files[0].path) + ": " + outputs[0].refusal);
        ++counts.failed;
    } else if (opt.overlay) {
        std::vector<trcx::read_result> kept; // the overlay's inputs
        std::vector<plot_input> overlaid;
        std::size_t done = 0;
        for (; done < files.size() && !stopping(); ++done) {
            const fs::path& path = files[done].path;
            bar.advance(shown(path));
            trcx::read_result r = trcx::read_result_file(path);
            if (const std::string error = translation_obstacle(r); !error.empty()) {
                // Counted as csv counts a file left out of its one table.
                bar.message(shown(path) + ": " + error);
                ++counts.failed;
                foreign += is_foreign(r);
                continue;
            }
            kept.push_back(std::move(r));
            overlaid.push_back(
                {shown(path.filename()), kept.back().file.record.get(), kept.back().file.plan});
        }
        if (!overlaid.empty() && done == files.size()) {
            const fs::path target = outputs[0].target;
            const drawn d = draw_here(overlaid, shown(target), target, opt, true);
            tell(d);
            // The legend's numbers, whatever --quiet says: the image is read by them.
            bar.erase();
            for (const std::string& line : d.listed)
                say(line + "\n");
        }
        if (done < files.size()) tell_stopped(bar, files.size() - done);
    } else {
#ifndef _WIN32
        const std::string program = opt.common.jobs > 1 && files.size() > 1 ? this_program() : "";
#else
        const std::string program;
#endif
        auto draw = [&](std::size_t i) {
            const planned_output& planned = outputs[i];
            if (!planned.refusal.empty())
                return drawn{planned.reported ? std::vector<std::string>{}
                                              : std::vector<std::string>{shown(files[i].path) +
                                                                         ": " + planned.refusal},
                             {},
                             "",
                             false,
                             {}};
#ifndef _WIN32
            if (!program.empty()) return draw_elsewhere(program, files[i], planned.target, opt);
#endif
            return draw_file(files[i], planned.target, opt, named);
        };
        // PLplot draws one image at a time in a process: several at once only in children.
        common_options run = opt.common;
        if (program.empty()) run.jobs = 1;
        for_each_input(files, run, bar, draw, [&](std::size_t i, drawn& d) {
            if (const std::string clash =
                    written.clash(outputs[i].target, d.written, files[i].path);
                !clash.empty()) {
                d.lines.push_back(shown(files[i].path) + ": " + clash);
                d.written.outcome = trcx::output_outcome::failed;
            }
            tell(d);
        });
    }
    if (!counts.all_good()) status = 1;
    if (opt.one_of_many) {
        say(std::string(outcome_word(last)) + "\n");
    } else if (!opt.common.quiet) {
        bar.erase();
        say(counts.summary("written") + skipped_part(in) + not_result_part(foreign) + "\n");
    }
    return status;
}

} // namespace

declared_run declare_plot(CLI::App& app)
{
    if (const char* why = plotting_unavailable()) return declare_unavailable(app, why);
    auto opt = std::make_shared<plot_command_options>();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output,
                   "image file; its extension (.svg, .png, .pdf) picks the format. Several "
                   "inputs without --overlay give NAME-INPUT.EXT each")
        ->required()
        ->type_name("IMAGE");
    // A resdump drawing many images gives each to a process of its own with -o naming it: an
    // image among many, not one the user named, so never written in place of a FIFO or a
    // device. Not for people: hidden from --help.
    app.add_flag("--one-of-many", opt->one_of_many)->group("");
    plot_options& plot = opt->plot;
    app.add_flag("--linear", plot.linear, "linear frequency axis (shows points at 0 Hz)");
    CLI::Option* overlay =
        app.add_flag("--overlay", opt->overlay, "all inputs on one plot, with a legend");
    CLI::Option* envelope =
        app.add_flag("--envelope", opt->envelope,
                     "one image of the population, as resdump envelope gives it: per group its "
                     "median and, shaded, its lowest to highest percentile, on a logarithmic "
                     "offset axis; with --outliers each outlier's own curve, named")
            ->excludes(overlay);
    for (CLI::Option* option :
         {declare_population(app, opt->population, false), app.get_option("--percentiles"),
          app.get_option("--per-decade"), app.get_option("--outliers")})
        option->needs(envelope);
    app.add_option("--title", plot.title, "heading in place of the files' title")
        ->type_name("TEXT");
    declare_title_encoding(app, plot.title_encoding);
    app.add_option_function<std::vector<std::string>>(
           "--xlim",
           [&plot](const std::vector<std::string>& range) {
               plot.xlim.clear();
               for (const std::string& hz : range) {
                   const std::optional<double> f = trcx::parse_frequency(hz);
                   if (!f) throw CLI::ValidationError("--xlim: " + not_a_frequency(hz));
                   plot.xlim.push_back(*f);
               }
           },
           "frequency axis, LOW,HIGH in Hz (--xlim 10,1M)")
        ->expected(2)
        ->delimiter(',')
        ->type_name("LOW,HIGH");
    app.add_option("--ylim", plot.ylim, "amplitude axis, LOW,HIGH in dBc (--ylim=-170,-100)")
        ->expected(2)
        ->delimiter(',')
        ->type_name("LOW,HIGH");
    CLI::Option* annotate =
        app.add_flag("--annotate", plot.annotate,
                     "read the amplitudes as phase noise L(f) in dBc/Hz: the spot noise at each "
                     "decade offset, and the noise integrated over the band with its rms phase "
                     "and jitter");
    app.add_option_function<std::string>(
           "--band",
           [&plot](const std::string& text) {
               const auto [from, to] = band_argument(text);
               plot.band = {from, to};
           },
           "the band --annotate integrates, FROM:TO in Hz (default: the whole curve)")
        ->type_name("FROM:TO")
        ->needs(annotate);
    declare_bridge_gaps(app, plot.bridge_gaps)->needs(annotate);
    declare_mask(app, plot.masks,
                 "limit line: a CSV file of offset_hz,dbc lines, drawn with the stretches of the "
                 "curve above it and the worst margin; CARRIER=FILE for the files of that carrier "
                 "only (--mask 1G=pll.csv), repeatable");
    app.add_option("--size", plot.size,
                   "image size in pixels (default 1200x750; SVG and PDF pages at 150 pixels to "
                   "the inch: 8 by 5 inches)")
        ->type_name("WxH");
    declare_overwrite(app, opt->overwrite);
    app.callback([opt, &app] {
        if (const std::string problem = plot_options_problem(opt->plot); !problem.empty())
            throw CLI::ValidationError(problem);
        if (opt->envelope && (opt->plot.linear || opt->plot.annotate || !opt->plot.masks.empty()))
            throw CLI::ValidationError("--envelope draws its own figures on a logarithmic "
                                       "offset axis: not with --linear, --annotate or --mask");
        std::error_code ec;
        if (fs::is_directory(trcx::path_from_name(opt->output), ec))
            throw CLI::ValidationError(opt->output + " is a folder; -o names the image file");
        if (const std::string problem = image_name_problem(opt->output); !problem.empty())
            throw CLI::ValidationError(problem);
        opt->image_arguments = image_arguments_of(app);
    });
    return [opt] { return run_plot(*opt); };
}

} // namespace resdump

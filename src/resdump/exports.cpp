// resdump hdf5 and resdump mat: an archive as one file other tools read, an HDF5 file (a group
// per file, nested as its folders) or a MATLAB file (the struct array `measurements`, an element
// a file). Each holds the points csv writes, every field of the header and the catalogue's
// figures of the file, and is written whole or not at all, once every file is in.

#include "catalog_rows.hpp"
#include "commands.hpp"
#include "console.hpp"
#include "option_declarations.hpp"
#include "run.hpp"
#include "trcx/exported_file.hpp"
#include "trcx/file_name.hpp"
#include "trcx/file_reading.hpp"
#include "writing.hpp"

#ifdef TRCX_HDF5
#include "trcx/hdf5_export.hpp"
#endif
#ifdef TRCX_MATIO
#include "trcx/mat_export.hpp"
#endif

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace resdump {

namespace {

#if defined(TRCX_HDF5) || defined(TRCX_MATIO)
struct binary_export_options {
    std::string command; // "hdf5" or "mat", for its messages
    common_options common;
    std::string output;
    bool overwrite = false;
    figure_options figures;
    trcx::text_encoding title_encoding = trcx::text_encoding::cp437;
};

// How the export's file is made: what each file adds to it, and how it is put under its name.
class binary_sink {
  public:
    virtual ~binary_sink() = default;
    // Work on any thread for one file, before it is added: empty by default.
    virtual std::shared_ptr<void> prepare(const trcx::exported_file&) { return nullptr; }
    // One at a time, in the inputs' order; why not, or empty.
    virtual std::string add(trcx::exported_file&& file, const std::shared_ptr<void>& prepared) = 0;
    // Puts the file under the target's name, whole, or says why not.
    virtual written_file deliver(const std::filesystem::path& target, bool overwrite) = 0;
};

#ifdef TRCX_HDF5
class hdf5_sink final : public binary_sink {
  public:
    explicit hdf5_sink(const std::vector<trcx::exported_field>& root) : file_(root) {}
    std::shared_ptr<void> prepare(const trcx::exported_file& f) override
    {
        return std::make_shared<trcx::hdf5_chunks>(trcx::compress_columns(f));
    }
    std::string add(trcx::exported_file&& f, const std::shared_ptr<void>& prepared) override
    {
        std::string error;
        file_.add(f, *static_cast<const trcx::hdf5_chunks*>(prepared.get()), error);
        return error;
    }
    written_file deliver(const std::filesystem::path& target, bool overwrite) override
    {
        std::string bytes;
        written_file w;
        if (!file_.image(bytes, w.error)) return w;
        return write_file(target, bytes, overwrite, true);
    }

  private:
    trcx::hdf5_export file_;
};
#endif

#ifdef TRCX_MATIO
class mat_sink final : public binary_sink {
  public:
    explicit mat_sink(std::vector<trcx::exported_field> root) : root_(std::move(root)) {}
    std::string add(trcx::exported_file&& f, const std::shared_ptr<void>&) override
    {
        files_.push_back(std::move(f));
        return {};
    }
    // matio writes by name only: into a hidden file of the target's folder, read back and
    // written as every output is.
    written_file deliver(const std::filesystem::path& target, bool overwrite) override
    {
        written_file w;
        trcx::scratch_file scratch(target);
        if (scratch.path().empty()) {
            w.error = scratch.error();
            return w;
        }
        std::string bytes;
        if (!trcx::write_mat_file(scratch.path(), root_, files_, w.error)) return w;
        if (!scratch.read(bytes)) {
            w.error = scratch.error();
            return w;
        }
        return write_file(target, bytes, overwrite, true);
    }

  private:
    std::vector<trcx::exported_field> root_;
    std::vector<trcx::exported_file> files_;
};
#endif

// What made the file: the tool, its version, and the options that shape what it holds.
std::vector<trcx::exported_field> made_by(const CLI::App& app, const binary_export_options& opt)
{
    std::string options =
        std::string("--title-encoding ") + trcx::encoding_name(opt.title_encoding);
    for (const char* name : {"--band", "--spot", "--mask"})
        if (const CLI::Option* o = app.get_option_no_throw(name))
            for (const std::string& value : o->results())
                options += std::string(" ") + name + " " + value;
    if (opt.figures.bridge_gaps) options += " --bridge-gaps";
    return {trcx::text_field("tool", "resdump " + app.get_name()),
            trcx::text_field("version", TRCX_VERSION), trcx::text_field("options", options)};
}

int run_binary_export(const binary_export_options& opt, binary_sink& sink)
{
    int status = 0;
    const input_list in = find_inputs(opt.common, status);
    const std::vector<input_file>& files = in.files;
    const destination dest = destination_for(opt.output);
    if (dest.kind != destination_kind::file) {
        std::fprintf(stderr, "resdump %s: -o names one file to write, not %s\n",
                     opt.command.c_str(),
                     dest.kind == destination_kind::folder ? "a folder" : "standard output");
        return 2;
    }
    if (std::string why; !prepare_one(files, dest.path, why)) {
        if (!why.empty())
            std::fprintf(stderr, "%s: %s\n", shown(files[0].path).c_str(), why.c_str());
        return 1;
    }
    const trcx::catalog_request request = catalog_request_of(opt.figures, opt.title_encoding);

    struct answer {
        std::optional<trcx::exported_file> file;
        std::shared_ptr<void> prepared;
        std::string failure;
        bool foreign = false;
    };
    auto work = [&](std::size_t i) {
        answer a;
        const trcx::read_result r = trcx::read_result_file(files[i].path);
        a.foreign = is_foreign(r);
        a.failure = translation_obstacle(r);
        if (!a.failure.empty()) return a;
        a.file = trcx::exported_file_of(trcx::name_of(files[i].relative),
                                        trcx::name_of(files[i].path), r, request);
        a.prepared = sink.prepare(*a.file);
        return a;
    };
    progress_bar bar = bar_for(opt.common, files.size());
    write_counts counts;
    std::size_t contributed = 0, foreign = 0;
    const std::size_t done =
        for_each_input(files, opt.common, bar, work, [&](std::size_t i, answer& a) {
            if (a.failure.empty()) a.failure = sink.add(std::move(*a.file), a.prepared);
            if (a.failure.empty()) {
                ++contributed;
            } else {
                ++counts.failed;
                status = 1;
                bar.message(shown(files[i].path) + ": " + a.failure);
            }
            foreign += a.foreign;
        });
    // A run stopped part way leaves no file, and one that no file went into leaves none either
    // (nor replaces one that was there).
    if (done == files.size() && contributed > 0) {
        const written_file w = sink.deliver(dest.path, opt.overwrite);
        if (!w.error.empty()) bar.message("resdump: " + w.error);
        for (std::size_t n = 0; n < contributed; ++n)
            counts.add(w.outcome);
    }
    if (!counts.all_good()) status = 1;
    if (!opt.common.quiet) {
        bar.erase();
        say(counts.summary("written") + skipped_part(in) + not_result_part(foreign) + "\n");
    }
    return status;
}

#endif

#if defined(TRCX_HDF5) || defined(TRCX_MATIO)
std::shared_ptr<binary_export_options> declare_binary_export(CLI::App& app, const char* file)
{
    auto opt = std::make_shared<binary_export_options>();
    opt->command = app.get_name();
    declare_common(app, opt->common);
    app.add_option("-o,--output", opt->output, std::string("the ") + file + " to write")
        ->required()
        ->type_name("FILE");
    declare_overwrite(app, opt->overwrite);
    declare_title_encoding(app, opt->title_encoding);
    declare_figures(app, opt->figures,
                    "the catalogue's figures of a band too, as resdump catalog gives them",
                    "the catalogue's spot noise at an offset too");
    return opt;
}
#endif

} // namespace

const char* hdf5_unavailable()
{
#ifdef TRCX_HDF5
    return nullptr;
#else
    return "this build has no HDF5 (it was built without libhdf5)";
#endif
}

const char* mat_unavailable()
{
#ifdef TRCX_MATIO
    return nullptr;
#else
    return "this build has no MATLAB files (it was built without matio)";
#endif
}

declared_run declare_hdf5(CLI::App& app)
{
#ifdef TRCX_HDF5
    auto opt = declare_binary_export(app, "HDF5 file (.h5)");
    return [opt, &app] {
        hdf5_sink sink(made_by(app, *opt));
        return run_binary_export(*opt, sink);
    };
#else
    return declare_unavailable(app, hdf5_unavailable());
#endif
}

declared_run declare_mat(CLI::App& app)
{
#ifdef TRCX_MATIO
    auto opt = declare_binary_export(app, "MATLAB file (.mat)");
    return [opt, &app] {
        mat_sink sink(made_by(app, *opt));
        return run_binary_export(*opt, sink);
    };
#else
    return declare_unavailable(app, mat_unavailable());
#endif
}

} // namespace resdump

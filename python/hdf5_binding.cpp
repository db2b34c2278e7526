// trcx.to_hdf: Measurements as the HDF5 file resdump hdf5 writes, made by the same library code
// (exported_file_of, hdf5_export), so that a notebook and the command give the same groups,
// datasets and attributes.

#include "bound_types.hpp"
#include "trcx/exported_file.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/file_name.hpp"
#include "trcx/output_file.hpp"
#include "trcx/text.hpp"

#ifdef TRCX_HDF5
#include "trcx/hdf5_export.hpp"
#endif

#include <cerrno>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

namespace fs = std::filesystem;

#ifdef TRCX_HDF5
// Each file's place: its path below the folder all of them lie in, as resdump hdf5 places the
// files below the folder it is given (a file alone is at the root).
std::vector<std::string> places_of(const std::vector<std::string>& names)
{
    // The names are normalised as text, so "a/./x.res" and "a/x.res" give the same parts; the disk
    // is not asked and links are not resolved.
    std::vector<fs::path> paths;
    for (const std::string& n : names)
        paths.push_back(trcx::path_from_name(n).lexically_normal());
    // Starts as the first file's folder and shrinks to the leading parts that each further folder
    // shares with it. For a/b/x.res and a/c/y.res it goes from {a, b} to {a}, and the places are
    // b/x.res and c/y.res.
    std::vector<fs::path> common;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        std::vector<fs::path> folder(paths[i].begin(), paths[i].end());
        folder.pop_back();
        if (i == 0) {
            common = folder;
            continue;
        }
        std::size_t n = 0;
        // Whole parts are compared, not characters, so the folders "run1" and "run10" have nothing
        // in common here.
        while (n < common.size() && n < folder.size() && common[n] == folder[n])
            ++n;
        common.resize(n);
    }
    std::vector<std::string> places;
    for (const fs::path& p : paths) {
        fs::path place;
        std::size_t n = 0;
        for (const fs::path& part : p)
            if (n++ >= common.size()) place /= part;
        places.push_back(trcx::name_of(place));
    }
    return places;
}

// Works in three stages: sort the items into files and left-out names, build and write the output
// without the GIL, then turn the recorded outcome into an exception or a word once the GIL is held
// again.
py::str to_hdf(const py::iterable& measurements, const py::object& path, bool overwrite)
{
    const path_argument out = path_of(path);
    // Holds a reference to each Measurement in `files`. When the iterable is a generator, nothing
    // else may keep them alive, and the plain pointers are used after the iteration has ended.
    py::list held;
    std::vector<const measurement*> files;
    std::vector<std::string> names;
    std::set<std::string> encodings;
    std::vector<std::string> left_out; // the files load_many could not load, placed all the same
    for (const py::handle item : measurements) {
        // The name of a file that failed still counts for the common folder. With a/b/x.res loaded
        // and a/c/y.res failed, the place is b/x.res; without the second name it would be x.res.
        if (PyExceptionInstance_Check(item.ptr())) {
            const py::object filename = py::getattr(item, "filename", py::none());
            if (!filename.is_none()) left_out.push_back(path_of(filename).bytes);
            continue;
        }
        if (!py::isinstance<measurement>(item))
            throw py::type_error("to_hdf() takes Measurements (and, left out, the exceptions "
                                 "load_many() gives for the files it could not load)");
        const measurement& m = item.cast<const measurement&>();
        // Tested before the refusal below, so a file left out for its translation needs a filename
        // too: its name takes part in the placing.
        if (m.filename.is_none())
            throw py::value_error("to_hdf() places each file by its filename; a Measurement "
                                  "from loads() needs one (loads(data, filename=...))");
        if (m.data->plan().refused) {
            left_out.push_back(path_of(m.filename).bytes);
            continue;
        }
        held.append(item);
        files.push_back(&m);
        names.push_back(path_of(m.filename).bytes);
        encodings.insert(trcx::encoding_name(m.encoding));
    }
    if (files.empty()) throw py::value_error("to_hdf() has no Measurement to write");
    const fs::path target = trcx::path_from_name(out.bytes);
    std::string options;
    // The set gives each encoding once and sorted, so the text does not depend on the order of the
    // Measurements. Two names A and B give "title_encoding=A,B".
    for (const std::string& e : encodings)
        options += (options.empty() ? "title_encoding=" : ",") + e;
    const std::vector<trcx::exported_field> root = {trcx::text_field("tool", "trcx to_hdf"),
                                                    trcx::text_field("version", TRCX_VERSION),
                                                    trcx::text_field("options", options)};
    std::string bytes, error;
    trcx::output_outcome outcome{};
    int error_number = 0;
    bool is_input = false, not_regular = false;
    {
        py::gil_scoped_release unlocked;
        // Identities are compared, not names, and before anything is written, so that
        // overwrite=True cannot replace an input found here. A target without an identity matches
        // nothing.
        const std::optional<trcx::file_identity> output = trcx::identity_of(target);
        for (const std::string& n : names)
            if (output && trcx::identity_of(trcx::path_from_name(n)) == output) is_input = true;
        // The names of the files to write come first, so places[i] belongs to files[i] and
        // names[i]; the left-out names behind them serve just to find the common folder.
        std::vector<std::string> all = names;
        all.insert(all.end(), left_out.begin(), left_out.end());
        const std::vector<std::string> places = places_of(all);
        trcx::hdf5_export file(root);
        for (std::size_t i = 0; i < files.size() && error.empty() && !is_input; ++i) {
            trcx::catalog_request request;
            request.encoding = files[i]->encoding;
            const trcx::exported_file e =
                trcx::exported_file_of(places[i], names[i], files[i]->data->read, request);
            if (!file.add(e, trcx::compress_columns(e), error))
                error = trcx::shown_name(names[i]) + ": " + error;
        }
        // The whole image is made in memory before output_file is created, so a failure up to this
        // point leaves the target untouched.
        if (error.empty() && !is_input && file.image(bytes, error)) {
            trcx::output_file written(target, {overwrite, false, {}});
            written.write(bytes.data(), bytes.size());
            outcome = written.commit();
            error_number = written.error_number();
            not_regular = written.not_regular();
        }
    }
    // Raising needs the GIL, so the block above just records what happened. The causes that stop
    // the work before commit() are tested first, because `outcome` then still has its initial
    // value.
    if (is_input)
        raise_with(PyExc_ValueError, "output file " + display_name(out.given) + " is an input file",
                   {});
    if (!error.empty()) raise_with(PyExc_ValueError, error, {});
    if (not_regular)
        raise_with(PyExc_ValueError,
                   "output file " + display_name(out.given) + " is not a regular file",
                   {{"filename", out.given}});
    if (outcome == trcx::output_outcome::kept) raise_kept(out.given);
    if (outcome == trcx::output_outcome::failed) raise_os_error(error_number, out.given);
    return trcx::outcome_word(outcome);
}
#else
// Keeps the name and signature in a build without HDF5, so that importing works and the lack shows
// at the call.
py::str to_hdf(const py::iterable&, const py::object&, bool)
{
    throw std::runtime_error("this build of trcx has no HDF5 (it was built without libhdf5)");
}
#endif

} // namespace

void bind_hdf5(py::module_& m)
{
    m.def(
        "to_hdf", &to_hdf, "measurements"_a, "path"_a, py::kw_only(), "overwrite"_a = false,
        R"(to_hdf(measurements: Iterable[Measurement], path: str | bytes | os.PathLike, *, overwrite: bool = False) -> str

Writes the Measurements as one HDF5 file, the file resdump hdf5 writes: a group per file,
placed by its filename below the folder all of them lie in (as resdump hdf5 ARCHIVE places
them below ARCHIVE), holding the datasets frequency_hz, amplitude, spur, kind, segment and bin
(the points resdump csv writes) and the header's fields and the catalogue's figures as
attributes. The exceptions load_many() gives for files it could not load, and the files the
translation refuses, are left out, as resdump hdf5 leaves them out: to_hdf(load_many(find(A)),
path) holds what resdump hdf5 A -o path does. The file is written whole or not at all. Returns
'written', 'unchanged' (the same bytes were there) or 'replaced' (other bytes were, and
overwrite=True).

Raises TypeError for what is neither a Measurement nor such an exception, ValueError when no
Measurement is left, for one without a filename, for two files of one place, for a path that
is an input file or no regular file; FileExistsError when path holds other bytes and overwrite is False
(they are kept); OSError when it cannot be written; RuntimeError in a build without HDF5.)");
}

} // namespace trcx_python

#include "bound_types.hpp"
#include "threads.hpp"
#include "trcx/file_name.hpp"
#include "trcx/folder_walk.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {
// A bytes-like object's memory as one block, which the object may not move or resize while
// this holds it (a bytearray cannot grow meanwhile).
class held_bytes {
  public:
    explicit held_bytes(const py::object& object)
    {
        if (PyObject_GetBuffer(object.ptr(), &view_, PyBUF_SIMPLE) != 0)
            throw py::error_already_set();
    }
    ~held_bytes() { PyBuffer_Release(&view_); }
    held_bytes(const held_bytes&) = delete;
    held_bytes& operator=(const held_bytes&) = delete;

    const unsigned char* data() const { return static_cast<const unsigned char*>(view_.buf); }
    std::size_t size() const { return static_cast<std::size_t>(view_.len); }

  private:
    Py_buffer view_;
};

py::handle found_type; // made once at import, kept for the life of the process

} // namespace

unsigned jobs_argument(const py::object& jobs)
{
    if (jobs.is_none()) return 0;
    const long n = jobs.cast<long>();
    if (n < 1) throw py::value_error("jobs: 1 or more threads, or None for one a core");
    return static_cast<unsigned>(std::min<long>(n, 1024));
}

void bind_loading(py::module_& m)
{
    m.def(
        "load",
        [](py::object path, const std::string& title_encoding) {
            const trcx::text_encoding encoding = encoding_argument(title_encoding);
            const path_argument p = path_of(path);
            return measurement_of(read_path(p, true), p.given, encoding);
        },
        "path"_a, py::kw_only(), "title_encoding"_a = "cp437",
        R"(load(path: str | bytes | os.PathLike, *, title_encoding: str = 'cp437') -> Measurement

Loads the result file at path (the name is used as given: no '.RES' is appended).
title_encoding is how the title and the device names are decoded: 'cp437' (the DOS code
page, the default) or 'latin-1' ('437', 'ibm437', 'latin1', 'iso-8859-1' too).

Raises OSError (FileNotFoundError, IsADirectoryError, ...) with errno and filename when the
file cannot be opened or read, LoadError when it is cut short or its ranges do not fit,
ValueError for an encoding it does not know.)");
    m.def(
        "loads",
        [](py::buffer data, py::object filename, const std::string& title_encoding) {
            const trcx::text_encoding encoding = encoding_argument(title_encoding);
            const held_bytes bytes(data);
            auto loaded = std::make_shared<measurement_data>();
            {
                py::gil_scoped_release unlocked;
                read_bytes(bytes.data(), bytes.size(), *loaded);
                if (loaded->loaded()) collect_points(*loaded);
            }
            return measurement_of(std::move(loaded), std::move(filename), encoding);
        },
        "data"_a, "filename"_a = py::none(), "title_encoding"_a = "cp437",
        R"(loads(data: bytes, filename: str | os.PathLike | None = None, title_encoding: str = 'cp437') -> Measurement

Loads a result file's bytes (bytes, bytearray, memoryview or any contiguous buffer).
filename, when given, is what the Measurement and its errors name it by (where the bytes
came from); title_encoding as for load(). Unpickling a Measurement calls this.

Raises LoadError when they are cut short or their ranges do not fit.)");
    m.def(
        "load_many",
        [](const py::object& paths, const py::object& jobs, const std::string& errors,
           const std::string& title_encoding) {
            if (is_one_path(paths))
                throw py::type_error("load_many() takes a sequence of paths (load() takes one)");
            if (errors != "return" && errors != "raise")
                throw py::value_error("errors: 'return' or 'raise', not '" + errors + "'");
            const trcx::text_encoding encoding = encoding_argument(title_encoding);
            const unsigned threads_asked = jobs_argument(jobs);
            const std::vector<path_argument> given = path_list(paths);
            std::vector<std::shared_ptr<measurement_data>> loaded(given.size());
            {
                py::gil_scoped_release unlocked;
                for_each_index(given.size(), thread_count(threads_asked, given.size()),
                               [&](std::size_t i) {
                                   auto data = std::make_shared<measurement_data>();
                                   read_file(given[i].bytes, *data);
                                   if (data->loaded()) collect_points(*data);
                                   loaded[i] = std::move(data);
                               });
            }
            py::list out;
            for (std::size_t i = 0; i < given.size(); ++i) {
                py::object error = loading_error(*loaded[i], given[i].given);
                if (error.is_none()) {
                    out.append(
                        py::cast(measurement_of(std::move(loaded[i]), given[i].given, encoding)));
                    continue;
                }
                if (errors == "raise") raise_error(error);
                out.append(error);
            }
            return out;
        },
        "paths"_a, "jobs"_a = py::none(), py::kw_only(), "errors"_a = "return",
        "title_encoding"_a = "cp437",
        R"(load_many(paths: Iterable[str | bytes | os.PathLike], jobs: int | None = None, *, errors: str = 'return', title_encoding: str = 'cp437') -> list[Measurement | Exception]

Loads every file of paths (find() gives an archive's) on jobs threads (None: one a core),
inside this one call and with the GIL released, and returns them in the order given.

A file that cannot be loaded keeps its place in the list as the exception load() would raise
for it (OSError, LoadError or ValueError, its filename attribute the path), so that one
damaged file costs the archive nothing; errors='raise' raises the first of them instead,
after every file was read. title_encoding as for load().)");

    found_type =
        py::module_::import("builtins")
            .attr("type")(
                "Found", py::make_tuple(py::module_::import("builtins").attr("list")),
                py::dict(
                    "__module__"_a = "trcx", "__slots__"_a = py::make_tuple("skipped", "complete"),
                    "__doc__"_a =
                        R"(The result files find() found: a list of their paths (str), in the walk's order.

skipped: the lines resdump prints for what its walk passed over, one str each, in the same
    words (names with control characters shown as \xNN): folders that could not be read,
    links back to a folder above, the same folder met again, entries that are no regular
    file or lead nowhere.
complete: False when something passed over may have hidden a result file (a folder that
    could not be read, a link that leads nowhere): resdump exits with status 1 then.)"))
            .release();
    m.add_object("Found", found_type);
    m.def(
        "find",
        [](const py::object& paths) {
            std::vector<std::string> names;
            if (is_one_path(paths))
                names.push_back(path_of(paths).bytes);
            else
                for (const path_argument& p : path_list(paths))
                    names.push_back(p.bytes);
            trcx::found_files found;
            {
                py::gil_scoped_release unlocked;
                found = trcx::find_result_files(names);
            }
            const py::object fsdecode = py::module_::import("os").attr("fsdecode");
            py::list files;
            for (const trcx::found_file& f : found.files)
                files.append(fsdecode(py::bytes(trcx::name_of(f.path))));
            py::object out = found_type(files);
            py::list skipped;
            for (const std::string& line : found.skipped)
                skipped.append(py::str(line));
            out.attr("skipped") = skipped;
            out.attr("complete") = py::bool_(found.complete);
            return out;
        },
        "paths"_a,
        R"(find(paths: str | bytes | os.PathLike | Iterable[str | bytes | os.PathLike]) -> Found

The result files that paths name, found exactly as resdump finds its inputs: a path that is
a folder is walked, depth first, each folder's entries in byte order of their names, taking
the files whose names end in '.res' in any letter case; links to folders are followed, each
folder walked once; a path that is no folder is taken as it is, whatever its name.

Returns a Found: a list of the paths (str, as os.fsdecode gives them), with .skipped, the
lines for what the walk passed over, and .complete. Nothing is raised for a folder that
cannot be read: it is one of the skipped lines.)");
}

} // namespace trcx_python

/*
 * Turns the outcome of reading or planning a file into Python exception objects, and raises them
 * on request. add_exception_types has to run first, since the builders call type handles that stay
 * null until it fills them. loading_error picks a builder by the kind of failure and hands back an
 * object; raise_error makes such an object the current Python error and throws error_already_set,
 * which pybind11 carries back to the interpreter. All of it touches Python objects, so the caller
 * must hold the GIL.
 */
#include "errors.hpp"

#include <cerrno>
#include <cstring>

namespace trcx_python {

namespace {

// Made once at import and kept for the life of the process.
py::handle load_error_type;
py::handle not_a_result_file_type;
py::handle segment_refused_type;

} // namespace

path_argument path_of(const py::object& path)
{
    PyObject* encoded = nullptr;
    // The converter accepts str, bytes and os.PathLike, and returns 0 with a Python error already
    // set for anything else or for an embedded null. On success it gives a new bytes reference,
    // which reinterpret_steal takes over so that it is released once.
    if (PyUnicode_FSConverter(path.ptr(), &encoded) == 0) throw py::error_already_set();
    return {path, std::string(py::reinterpret_steal<py::bytes>(encoded))};
}

bool is_one_path(const py::handle& paths)
{
    // Must be asked before path_list: a str is itself iterable, so "ab" would otherwise be taken
    // as the two paths "a" and "b".
    return py::isinstance<py::str>(paths) || py::isinstance<py::bytes>(paths) ||
           py::hasattr(paths, "__fspath__");
}

std::vector<path_argument> path_list(const py::handle& paths)
{
    std::vector<path_argument> out;
    // Iterating consumes a generator, and the first item that is no path throws, so the caller
    // gets either the whole list or an exception.
    for (const py::handle item : paths)
        out.push_back(path_of(py::reinterpret_borrow<py::object>(item)));
    return out;
}

std::string display_name(const py::object& path)
{
    // fsdecode comes first because str() of a bytes path would give its repr, b'...', rather than
    // the name.
    return py::str(py::module_::import("os").attr("fsdecode")(path));
}

std::string about(const py::object& filename, const std::string& what)
{
    return filename.is_none() ? what : display_name(filename) + ": " + what;
}

py::handle new_exception_type(py::module_& m, const char* name, const char* doc,
                              std::initializer_list<const char*> attributes, py::handle base)
{
    // These become class attributes, so an instance that never sets one still reads None instead
    // of raising AttributeError.
    py::dict defaults;
    for (const char* a : attributes)
        defaults[a] = py::none();
    const std::string qualified = std::string("trcx.") + name;
    PyObject* type = PyErr_NewExceptionWithDoc(
        qualified.c_str(), doc, base ? base.ptr() : PyExc_ValueError, defaults.ptr());
    if (type == nullptr) throw py::error_already_set();
    // add_object takes a reference of its own; the one from the creation call stays with the
    // returned handle and is never dropped, which keeps the type alive.
    m.add_object(name, type);
    return py::handle(type);
}

void add_exception_types(py::module_& m)
{
    auto exception = [&](const char* name, const char* doc,
                         std::initializer_list<const char*> attributes) {
        return new_exception_type(m, name, doc, attributes);
    };
    load_error_type =
        exception("LoadError",
                  "The file is not a result file the reader can load.\n\n"
                  "field: the field cut short ('Gtitle', 'Fft_tags', 'HF trace block', ...), or\n"
                  "    'FFT range' / 'HF range' for segment ranges that do not fit the tables\n"
                  "offset: where that field starts in the file (None for a range)\n"
                  "needed: the field's size in bytes (None for a range)\n"
                  "found: the bytes of it that were there (None for a range)\n"
                  "filename: the path given, None for trcx.loads()",
                  {"field", "offset", "needed", "found", "filename"});
    // Has to follow the LoadError assignment: a null base would silently fall back to ValueError.
    // As a subclass it is caught by "except LoadError" and inherits None for field, offset, needed
    // and found.
    not_a_result_file_type = new_exception_type(
        m, "NotAResultFile",
        "The file did not load, and its first bytes are those of another kind of file: an\n"
        "image, a document, an archive, a translation or other text.\n\n"
        "kind: 'png', 'jpeg', 'gif', 'pdf', 'zip', 'gzip', 'translation' or 'text'\n"
        "field, offset, needed, found: None\n"
        "filename: the path given, None for trcx.loads()",
        {"kind"}, load_error_type);
    segment_refused_type = exception(
        "SegmentRefused",
        "The translation refuses the file: one of its segments cannot be printed faithfully\n"
        "(the first one found, FFT before HF, as trcxlate finds it).\n\n"
        "kind: 'FFT' or 'HF'\n"
        "index: the segment's index\n"
        "reason: why, e.g. 'its bin tags are not numbers'\n"
        "filename: the path given, None for trcx.loads()",
        {"kind", "index", "reason", "filename"});
}

py::object os_error(int error, const py::object& filename)
{
    // OSError(errno, ...) is the subclass open() raises for that errno (FileNotFoundError, ...).
    return py::handle(PyExc_OSError)(error, std::strerror(error), filename);
}

py::object error_with(py::handle type, const std::string& message,
                      std::initializer_list<std::pair<const char*, py::object>> attributes)
{
    // The message is the sole constructor argument, so str(error) shows it alone; the attributes
    // are set on the instance afterwards and hide the class defaults.
    py::object error = type(message);
    for (const auto& [name, value] : attributes)
        error.attr(name) = value;
    return error;
}

py::object refusal_error(const trcx::segment_refusal& refusal, const py::object& filename)
{
    // The message describes the whole refusal, while the reason attribute below holds just the
    // cause, for code that reads the parts separately.
    return error_with(segment_refused_type, about(filename, trcx::describe(refusal)),
                      {{"kind", py::str(trcx::kind_name(refusal.kind))},
                       {"index", py::int_(refusal.index)},
                       {"reason", py::str(trcx::describe(refusal.reason, refusal.kind))},
                       {"filename", filename}});
}

namespace {

py::object report_error(const trcx::load_report& report, const py::object& filename)
{
    const std::string message = about(filename, trcx::describe(report));
    if (report.status == trcx::load_status::cut_short)
        return error_with(load_error_type, message,
                          {{"field", py::str(report.field)},
                           {"offset", py::int_(report.offset)},
                           {"needed", py::int_(report.expected)},
                           {"found", py::int_(report.found)},
                           {"filename", filename}});
    // A range that does not fit has no place in the file, so offset, needed and found are left to
    // their None defaults.
    const char* field = report.unfit_kind == trcx::segment_kind::fft ? "FFT range" : "HF range";
    return error_with(load_error_type, message,
                      {{"field", py::str(field)}, {"filename", filename}});
}

} // namespace

py::object loading_error(const measurement_data& data, const py::object& filename)
{
    // The first failure that applies wins, from the system error to the parse result. The foreign
    // test precedes the loaded one, so a PNG gives NotAResultFile with kind 'png' rather than a
    // plain LoadError.
    const trcx::read_result& read = data.read;
    if (read.error != 0) return os_error(read.error, filename);
    if (read.kind != trcx::file_kind::regular)
        return error_with(PyExc_ValueError, about(filename, trcx::not_a_regular_file(read.kind)),
                          {{"filename", filename}});
    if (read.foreign != trcx::foreign_kind::none)
        return error_with(
            not_a_result_file_type, about(filename, trcx::load_failure(read)),
            {{"kind", py::str(trcx::foreign_name(read.foreign))}, {"filename", filename}});
    if (!read.file.loaded()) return report_error(read.file.report, filename);
    return py::none();
}

void raise_error(const py::object& error)
{
    // The type is taken from the object, so a subclass chosen by OSError survives: ENOENT is
    // raised as FileNotFoundError. error_already_set picks up the pending Python error when
    // constructed, so it must be set first.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

void raise_os_error(int error, const py::object& filename)
{
    raise_error(os_error(error, filename));
}

void raise_kept(const py::object& filename)
{
    // With three arguments OSError fills errno, strerror and filename, so the text built here
    // becomes strerror.
    py::object e = py::handle(PyExc_FileExistsError)(
        EEXIST, display_name(filename) + " exists and differs; overwrite=True replaces it",
        filename);
    PyErr_SetObject(PyExc_FileExistsError, e.ptr());
    throw py::error_already_set();
}

void raise_with(py::handle type, const std::string& message,
                std::initializer_list<std::pair<const char*, py::object>> attributes)
{
    raise_error(error_with(type, message, attributes));
}

void require_loaded(const measurement_data& data, const py::object& filename)
{
    if (py::object error = loading_error(data, filename); !error.is_none()) raise_error(error);
}

void require_translatable(const measurement_data& data, const py::object& filename)
{
    // This throws for a file that did not load, so the plan below is asked for only once loading
    // has succeeded.
    require_loaded(data, filename);
    if (data.plan().refused) raise_error(refusal_error(data.plan().refusal, filename));
}

} // namespace trcx_python

// The Python module `trcx`: result files loaded by the quiet library, their fields and points
// given to Python as NumPy arrays over the library's own values, never decoded a second time.
// The interpreter lock is released while a file is read, judged and translated.

#include "measurement_data.hpp"
#include "trcx/file_identity.hpp"
#include "trcx/output_file.hpp"
#include "trcx/translation.hpp"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace py = pybind11;
using namespace pybind11::literals;

namespace {

using trcx_python::measurement_data;
using trcx_python::point_row;

// The module's own Python types, made once at import and kept for the life of the process.
struct module_types {
    py::handle load_error;
    py::handle segment_refused;
    py::handle time_date;
    py::handle device;
    py::handle ranges;
    py::handle point_dtype;
};
module_types types;

// A path argument as open() takes it: str, bytes or os.PathLike; the object itself is kept for
// the exceptions, as open() keeps it.
struct path_argument {
    py::object given;
    std::string bytes;
};

path_argument path_of(const py::object& path)
{
    PyObject* encoded = nullptr;
    if (PyUnicode_FSConverter(path.ptr(), &encoded) == 0) throw py::error_already_set();
    return {path, std::string(py::reinterpret_steal<py::bytes>(encoded))};
}

// The path as text for a message.
std::string display_name(const py::object& path)
{
    return py::str(py::module_::import("os").attr("fsdecode")(path));
}

[[noreturn]] void raise_os_error(int error, const py::object& filename)
{
    errno = error;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, filename.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raise_with(py::handle type, const std::string& message,
                             std::initializer_list<std::pair<const char*, py::object>> attributes)
{
    py::object error = type(message);
    for (const auto& [name, value] : attributes)
        error.attr(name) = value;
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

// "NAME: what" for a file, "what" for bytes.
std::string about(const py::object& filename, const std::string& what)
{
    return filename.is_none() ? what : display_name(filename) + ": " + what;
}

[[noreturn]] void raise_load_error(const trcx::load_report& report, const py::object& filename)
{
    const std::string message = about(filename, trcx::describe(report));
    if (report.status == trcx::load_status::cut_short)
        raise_with(types.load_error, message,
                   {{"field", py::str(report.field)},
                    {"offset", py::int_(report.offset)},
                    {"needed", py::int_(report.expected)},
                    {"found", py::int_(report.found)},
                    {"filename", filename}});
    const char* field = report.unfit_kind == trcx::segment_kind::fft ? "FFT range" : "HF range";
    raise_with(types.load_error, message, {{"field", py::str(field)}, {"filename", filename}});
}

[[noreturn]] void raise_refusal(const trcx::segment_refusal& refusal, const py::object& filename)
{
    raise_with(types.segment_refused, about(filename, trcx::describe(refusal)),
               {{"kind", py::str(trcx::kind_name(refusal.kind))},
                {"index", py::int_(refusal.index)},
                {"reason", py::str(trcx::describe(refusal.reason, refusal.kind))},
                {"filename", filename}});
}

// Raises what keeps the file from loading.
void require_loaded(const measurement_data& data, const py::object& filename)
{
    if (data.system_error != 0) raise_os_error(data.system_error, filename);
    if (data.kind != trcx::file_kind::regular)
        raise_with(PyExc_ValueError,
                   about(filename,
                         std::string("not a regular file (") + trcx::kind_phrase(data.kind) + ")"),
                   {{"filename", filename}});
    if (!data.loaded()) raise_load_error(data.report, filename);
}

// Raises what keeps the file from being translated.
void require_translatable(const measurement_data& data, const py::object& filename)
{
    require_loaded(data, filename);
    if (data.plan.refused) raise_refusal(data.plan.refusal, filename);
}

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

std::shared_ptr<measurement_data> read_path(const path_argument& path, bool points)
{
    auto data = std::make_shared<measurement_data>();
    {
        py::gil_scoped_release unlocked;
        trcx_python::read_file(path.bytes, *data);
        if (points && data->loaded()) trcx_python::collect_points(*data);
    }
    return data;
}

py::array read_only(py::array a)
{
    py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
    return a;
}

// A read-only array over memory that `owner` keeps alive.
template <typename T>
py::array view(const T* first, std::vector<py::ssize_t> shape, std::vector<py::ssize_t> strides,
               py::handle owner)
{
    return read_only(
        py::array(py::dtype::of<T>(), std::move(shape), std::move(strides), first, owner));
}

template <typename T> py::array view(const T* first, py::ssize_t count, py::handle owner)
{
    return view(first, {count}, {static_cast<py::ssize_t>(sizeof(T))}, owner);
}

py::str latin1(const char* bytes, std::size_t length)
{
    PyObject* text = PyUnicode_DecodeLatin1(bytes, static_cast<py::ssize_t>(length), nullptr);
    if (text == nullptr) throw py::error_already_set();
    return py::reinterpret_steal<py::str>(text);
}

// How many of the stored bytes come before the first NUL (all of them when none is there).
std::size_t up_to_nul(const char* bytes, std::size_t size)
{
    const void* nul = std::memchr(bytes, '\0', size);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
}

// The title as the translation's header prints it, its bytes read as Latin-1.
py::str title_text(const trcx::MEASUREMENT& record)
{
    const std::string_view title = trcx::printed_title(record);
    return latin1(title.data(), title.size());
}

py::object date_time(const trcx::TIMEDATE& t)
{
    try {
        return py::module_::import("datetime")
            .attr("datetime")(t.yr, t.mo, t.day, t.hr, t.min, t.sec);
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError)) throw;
    }
    return types.time_date(t.yr, t.mo, t.day, t.hr, t.min, t.sec);
}

struct segment {
    std::shared_ptr<const measurement_data> data;
    std::size_t position; // in data->segments

    const trcx::segment_judgement& judgement() const { return data->segments[position]; }
    bool printed() const { return judgement().state == trcx::segment_state::printed; }
    const point_row* first_row() const { return data->rows.data() + data->first_row[position]; }
    py::ssize_t points() const
    {
        return static_cast<py::ssize_t>(data->first_row[position + 1] - data->first_row[position]);
    }
    template <typename T> py::array column(T point_row::*field, py::handle owner) const
    {
        if (points() == 0) return view<T>(nullptr, 0, owner);
        return view(&(first_row()->*field), {points()},
                    {static_cast<py::ssize_t>(sizeof(point_row))}, owner);
    }
    template <typename T> py::object if_printed(T value) const
    {
        return printed() ? py::cast(value) : py::none();
    }
};

struct measurement {
    std::shared_ptr<const measurement_data> data;
    py::object filename;
    py::object segments; // the list, made when first asked for

    const trcx::MEASUREMENT& record() const { return *data->record; }

    py::array points(py::handle self) const
    {
        require_translatable(*data, filename);
        const auto dtype = py::reinterpret_borrow<py::dtype>(types.point_dtype);
        return read_only(py::array(dtype, {static_cast<py::ssize_t>(data->rows.size())}, {},
                                   data->rows.empty() ? nullptr : data->rows.data(), self));
    }
};

std::shared_ptr<measurement> measurement_of(std::shared_ptr<measurement_data> data,
                                            py::object filename)
{
    require_loaded(*data, filename);
    auto m = std::make_shared<measurement>();
    m->data = std::move(data);
    m->filename = std::move(filename);
    return m;
}

// The structured type of Measurement.points(), checked against the rows it is laid over.
py::object make_point_dtype()
{
    py::list fields;
    for (const auto& [name, format] : {std::pair{"kind", "<U3"},
                                       {"segment", "<i4"},
                                       {"bin", "<i4"},
                                       {"frequency_hz", "<f8"},
                                       {"amplitude", "<f8"},
                                       {"spur", "?"}})
        fields.append(py::make_tuple(name, format));
    py::object dtype = py::module_::import("numpy").attr("dtype")(fields, "align"_a = true);
    const py::dict offsets = dtype.attr("fields");
    const std::pair<const char*, std::size_t> expected[] = {
        {"kind", offsetof(point_row, kind)},
        {"segment", offsetof(point_row, segment)},
        {"bin", offsetof(point_row, bin)},
        {"frequency_hz", offsetof(point_row, frequency_hz)},
        {"amplitude", offsetof(point_row, amplitude)},
        {"spur", offsetof(point_row, spur)}};
    bool same = dtype.attr("itemsize").cast<std::size_t>() == sizeof(point_row);
    for (const auto& [name, offset] : expected)
        same = same && offsets[name].cast<py::tuple>()[1].cast<std::size_t>() == offset;
    if (!same) throw std::runtime_error("trcx: the point rows are not laid out as NumPy aligns");
    return dtype;
}

py::object to_dataframe(const measurement& m, py::handle self)
{
    py::module_ pandas;
    try {
        pandas = py::module_::import("pandas");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        PyErr_SetString(PyExc_ImportError,
                        "Measurement.to_dataframe() needs pandas, which is not installed "
                        "(Debian: apt-get install python3-pandas; elsewhere: pip install "
                        "pandas); Measurement.points() gives the same as a NumPy array");
        throw py::error_already_set();
    }
    const py::array points = m.points(self);
    std::vector<std::int8_t> codes(m.data->rows.size());
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = m.data->rows[i].kind[0] == U'F' ? 0 : 1;
    py::dict columns;
    columns["kind"] = pandas.attr("Categorical")
                          .attr("from_codes")(py::array(py::ssize_t(codes.size()), codes.data()),
                                              "categories"_a = py::make_tuple("FFT", "HF"));
    for (const char* name : {"segment", "bin", "frequency_hz", "amplitude", "spur"})
        columns[name] = points[name];
    return pandas.attr("DataFrame")(columns);
}

std::string translation_text(const measurement_data& data)
{
    trcx::memory_sink text; // without a capacity it takes every byte, so the write cannot fail
    trcx::write_translation(*data.record, data.plan, text);
    return text.text();
}

const char* outcome_name(trcx::output_outcome outcome)
{
    switch (outcome) {
    case trcx::output_outcome::written:
        return "written";
    case trcx::output_outcome::replaced:
        return "replaced";
    case trcx::output_outcome::unchanged:
        return "unchanged";
    case trcx::output_outcome::kept:
    case trcx::output_outcome::failed:
        break;
    }
    return "";
}

py::str translate_file(const py::object& result, const py::object& output, bool crlf,
                       bool overwrite)
{
    const path_argument in = path_of(result);
    const path_argument out = path_of(output);
    const std::shared_ptr<measurement_data> data = read_path(in, false);
    require_loaded(*data, in.given);
    std::optional<trcx::file_identity> input_file, output_file;
    {
        py::gil_scoped_release unlocked;
        input_file = trcx::identity_of(in.bytes);
        output_file = trcx::identity_of(out.bytes);
    }
    if (input_file && input_file == output_file)
        raise_with(PyExc_ValueError,
                   "output file " + display_name(out.given) + " is the input file", {});
    require_translatable(*data, in.given);
    trcx::output_outcome outcome{};
    int error = 0;
    bool not_regular = false;
    {
        py::gil_scoped_release unlocked;
        trcx::output_file file(out.bytes, {overwrite, false});
        trcx::crlf_sink dos(file);
        trcx::byte_sink& sink = crlf ? static_cast<trcx::byte_sink&>(dos) : file;
        if (file.ok()) trcx::write_translation(*data->record, data->plan, sink);
        outcome = file.commit();
        error = file.error_number();
        not_regular = file.not_regular();
    }
    if (not_regular)
        raise_with(PyExc_ValueError,
                   "output file " + display_name(out.given) +
                       " is not a regular file; translate() gives the text",
                   {{"filename", out.given}});
    if (outcome == trcx::output_outcome::kept) {
        py::object e = py::handle(PyExc_FileExistsError)(
            EEXIST, display_name(out.given) + " exists and differs; overwrite=True replaces it",
            out.given);
        PyErr_SetObject(PyExc_FileExistsError, e.ptr());
        throw py::error_already_set();
    }
    if (outcome == trcx::output_outcome::failed) raise_os_error(error, out.given);
    return outcome_name(outcome);
}

} // namespace

PYBIND11_MODULE(trcx, m)
{
    py::options options;
    options.disable_function_signatures();

    m.doc() = R"(Result files (.RES) read by the library trcxlate and resdump are built on.

    m = trcx.load("examples/SCAN01.RES")
    m.title, m.carrier, m.start       # the record's fields
    m.segments[0].frequency_hz        # one segment's points as NumPy arrays
    m.points()                        # every point the translation prints, in its order
    m.to_dataframe()                  # the same as a pandas DataFrame
    trcx.translate("examples/SCAN01.RES")  # the text trcxlate writes, as bytes

Every frequency and amplitude is the double the translation prints from, bit for bit.
Loading and translating release the GIL, so a thread pool over an archive runs in parallel.
Errors: OSError for a file that cannot be opened or read, LoadError for one that is cut
short or whose segment ranges do not fit, SegmentRefused for a file the translation refuses.)";

    const py::module_ collections = py::module_::import("collections");
    auto named_tuple = [&](const char* name, std::initializer_list<const char*> fields,
                           const char* doc) {
        py::list names;
        for (const char* f : fields)
            names.append(f);
        py::object type = collections.attr("namedtuple")(name, names, "module"_a = "trcx");
        type.attr("__doc__") = doc;
        m.add_object(name, type);
        return type.release();
    };
    types.time_date = named_tuple(
        "TimeDate", {"year", "month", "day", "hour", "minute", "second"},
        "A start or stop time as stored, for fields that make no valid datetime.datetime\n"
        "(a month of 13, a year of 0, a negative second...).");
    types.device = named_tuple(
        "Device", {"name", "control"},
        "A device record: its name (the stored bytes up to the first NUL, read as Latin-1)\n"
        "and its control character (one character, '\\x00' for NUL).");
    types.ranges = named_tuple(
        "Ranges", {"ff1", "ff2", "rf1", "rf2"},
        "The first and last FFT and HF segment index the file names; a negative index means\n"
        "the file carries no trace words of that kind.");
    try {
        py::module_::import("numpy");
    } catch (py::error_already_set& e) {
        if (!e.matches(PyExc_ImportError)) throw;
        throw py::import_error("trcx needs NumPy, which " +
                               py::module_::import("sys").attr("executable").cast<std::string>() +
                               " does not find (the module was built for " TRCX_BUILT_FOR
                               "; Debian's python3-numpy serves /usr/bin/python3)");
    }
    types.point_dtype = make_point_dtype().release();
    m.attr("POINT_DTYPE") = types.point_dtype;

    auto exception = [&](const char* name, const char* doc,
                         std::initializer_list<const char*> attributes) {
        py::dict defaults;
        for (const char* a : attributes)
            defaults[a] = py::none();
        const std::string qualified = std::string("trcx.") + name;
        PyObject* type =
            PyErr_NewExceptionWithDoc(qualified.c_str(), doc, PyExc_ValueError, defaults.ptr());
        if (type == nullptr) throw py::error_already_set();
        m.add_object(name, type);
        return py::handle(type);
    };
    types.load_error =
        exception("LoadError",
                  "The file is not a result file the reader can load.\n\n"
                  "field: the field cut short ('Gtitle', 'Fft_tags', 'HF trace block', ...), or\n"
                  "    'FFT range' / 'HF range' for segment ranges that do not fit the tables\n"
                  "offset: where that field starts in the file (None for a range)\n"
                  "needed: the field's size in bytes (None for a range)\n"
                  "found: the bytes of it that were there (None for a range)\n"
                  "filename: the path given, None for trcx.loads()",
                  {"field", "offset", "needed", "found", "filename"});
    types.segment_refused = exception(
        "SegmentRefused",
        "The translation refuses the file: one of its segments cannot be printed faithfully\n"
        "(the first one found, FFT before HF, as trcxlate finds it).\n\n"
        "kind: 'FFT' or 'HF'\n"
        "index: the segment's index\n"
        "reason: why, e.g. 'its bin tags are not numbers'\n"
        "filename: the path given, None for trcx.loads()",
        {"kind", "index", "reason", "filename"});

    py::class_<segment>(m, "Segment",
                        R"(One segment the file's ranges name, judged as the translation judges it.

state is 'printed' (it prints at least one line), 'unused' (its first-bin tag is 1e300 or
more), 'empty' (its first bin lies above its last) or 'refused' (it cannot be printed
faithfully: reason says why). A segment is judged on its own: a printed segment of a file that
another segment makes the translation refuse still has its points.)")
        .def_property_readonly(
            "kind", [](const segment& s) { return trcx::kind_name(s.judgement().kind); },
            "'FFT' or 'HF'.")
        .def_property_readonly(
            "index", [](const segment& s) { return s.judgement().index; },
            "The segment's index in its kind's table (FFT 0..14, HF 0..9).")
        .def_property_readonly(
            "state", [](const segment& s) { return trcx::segment_state_name(s.judgement().state); },
            "'printed', 'unused', 'empty' or 'refused'.")
        .def_property_readonly(
            "reason",
            [](const segment& s) -> py::object {
                const trcx::segment_judgement& j = s.judgement();
                if (j.state != trcx::segment_state::refused) return py::none();
                return py::str(trcx::describe(j.reason, j.kind));
            },
            "Why a refused segment cannot be printed, e.g. 'its bin tags are not numbers';\n"
            "None otherwise.")
        .def_property_readonly(
            "first_bin",
            [](const segment& s) { return s.if_printed(s.judgement().printed.first_bin); },
            "The first bin printed (its first-bin tag truncated); None unless printed.")
        .def_property_readonly(
            "last_bin",
            [](const segment& s) { return s.if_printed(s.judgement().printed.last_bin); },
            "The last bin printed (its last-bin tag truncated); None unless printed.")
        .def_property_readonly(
            "start_hz", [](const segment& s) { return s.if_printed(s.judgement().printed.startf); },
            "The frequency of bin 0; None unless printed.")
        .def_property_readonly(
            "step_hz", [](const segment& s) { return s.if_printed(s.judgement().printed.resol); },
            "The frequency step from bin to bin; None unless printed.")
        .def_property_readonly(
            "frequency_hz",
            [](py::object self) {
                return self.cast<const segment&>().column(&point_row::frequency_hz, self);
            },
            "The frequency of each printed bin, float64, first_bin to last_bin: the doubles the\n"
            "translation prints. Empty unless printed. Read-only; .copy() for a writable array.")
        .def_property_readonly(
            "amplitude",
            [](py::object self) {
                return self.cast<const segment&>().column(&point_row::amplitude, self);
            },
            "The amplitude of each printed bin, float64, as the translation prints it.\n"
            "Empty unless printed. Read-only.")
        .def_property_readonly(
            "spur",
            [](py::object self) {
                return self.cast<const segment&>().column(&point_row::spur, self);
            },
            "True for each printed bin the file marks as a spur. Empty unless printed. "
            "Read-only.")
        .def_property_readonly(
            "words",
            [](py::object self) {
                const segment& s = self.cast<const segment&>();
                const trcx::segment_judgement& j = s.judgement();
                return view(trcx::trace_row(*s.data->record, j.kind, j.index),
                            trcx::bin_count(j.kind), self);
            },
            "The segment's whole row of raw amplitude words as stored, int16 (401 FFT, 1001 HF),\n"
            "whatever its state. Read-only.")
        .def("__repr__", [](const segment& s) {
            const trcx::segment_judgement& j = s.judgement();
            std::string text = std::string("<trcx.Segment ") + trcx::kind_name(j.kind) + " " +
                               std::to_string(j.index) + " " + trcx::segment_state_name(j.state);
            if (j.state == trcx::segment_state::printed)
                text += " bins " + std::to_string(j.printed.first_bin) + ".." +
                        std::to_string(j.printed.last_bin);
            if (j.state == trcx::segment_state::refused)
                text += ": " + trcx::describe(j.reason, j.kind);
            return text + ">";
        });

    py::class_<measurement, std::shared_ptr<measurement>>(
        m, "Measurement", R"(One loaded result file: trcx.load(path) or trcx.loads(data).

Its arrays are read-only views of the loaded record (.copy() gives a writable one); they keep
the record alive on their own.)")
        .def_property_readonly(
            "filename", [](const measurement& self) { return self.filename; },
            "The path given to trcx.load(), None for trcx.loads().")
        .def_property_readonly(
            "title", [](const measurement& self) { return title_text(self.record()); },
            "The title as the translation's header prints it: the stored bytes up to the first\n"
            "NUL, read as Latin-1, without trailing spaces.")
        .def_property_readonly(
            "title_bytes",
            [](const measurement& self) {
                return py::bytes(self.record().Gtitle, trcx::gtitle_size);
            },
            "All 81 stored bytes of the title field.")
        .def_property_readonly(
            "carrier", [](const measurement& self) { return self.record().Carrier; },
            "The carrier frequency in Hz.")
        .def_property_readonly(
            "start", [](const measurement& self) { return date_time(self.record().Starttime); },
            "The start as a datetime.datetime, or a TimeDate of the stored fields when they make\n"
            "no valid date and time.")
        .def_property_readonly(
            "stop", [](const measurement& self) { return date_time(self.record().Stoptime); },
            "The stop, as start.")
        .def_property_readonly(
            "ranges",
            [](const measurement& self) {
                const trcx::segment_ranges& r = self.data->report.ranges;
                return types.ranges(r.ff1, r.ff2, r.rf1, r.rf2);
            },
            "The segment ranges the file names, a Ranges (ff1, ff2, rf1, rf2).")
        .def_property_readonly(
            "rfa_bins_used", [](const measurement& self) { return self.record().Rfa_bins_used; },
            "The HF bin that lies at each HF segment's last frequency.")
        .def_property_readonly(
            "mstate",
            [](py::object self) {
                return view(self.cast<const measurement&>().record().Mstate, 50, self);
            },
            "The 50 Mstate doubles, float64. Read-only.")
        .def_property_readonly(
            "devices",
            [](const measurement& self) {
                const trcx::MEASUREMENT& r = self.record();
                py::dict devices;
                for (const auto& [name, d] : {std::pair{"MUut", &r.MUut},
                                              {"MRef", &r.MRef},
                                              {"MExt", &r.MExt},
                                              {"MCnv", &r.MCnv}})
                    devices[name] = types.device(latin1(d->dev, up_to_nul(d->dev, sizeof d->dev)),
                                                 latin1(&d->ctrl, 1));
                return devices;
            },
            "The four device records by their names in the file: 'MUut', 'MRef', 'MExt', 'MCnv',\n"
            "each a Device (name, control).")
        .def_property_readonly(
            "caltones",
            [](py::object self) {
                return view(&self.cast<const measurement&>().record().Caltones[0][0], {6, 2},
                            {16, 8}, self);
            },
            "The calibration tones, float64, 6 rows of frequency and level; the doubles the\n"
            "file did not hold are 0 (caltones_count says how many it held). Read-only.")
        .def_property_readonly(
            "caltones_count",
            [](const measurement& self) { return self.data->report.caltones_read; },
            "How many of the 12 Caltones doubles the file held (the field is optional).")
        .def_property_readonly(
            "fft_tags",
            [](py::object self) {
                return view(&self.cast<const measurement&>().record().Fft_tags[0][0],
                            {trcx::fft_segments, 4}, {32, 8}, self);
            },
            "The FFT tag rows, float64, 15 x 4: first bin, last bin, start and last frequency.\n"
            "Read-only.")
        .def_property_readonly(
            "hf_tags",
            [](py::object self) {
                return view(&self.cast<const measurement&>().record().Hf_tags[0][0],
                            {trcx::hf_segments, 5}, {40, 8}, self);
            },
            "The HF tag rows, float64, 10 x 5: as fft_tags, and a fifth column nothing uses. "
            "Read-only.")
        .def_property_readonly(
            "segments",
            [](measurement& self) {
                if (!self.segments) {
                    py::list list;
                    for (std::size_t i = 0; i < self.data->segments.size(); ++i)
                        list.append(segment{self.data, i});
                    self.segments = list;
                }
                return self.segments;
            },
            "Every segment the ranges name from index 0 up, FFT before HF, in index order:\n"
            "a list of Segment.")
        .def(
            "points", [](py::object self) { return self.cast<const measurement&>().points(self); },
            R"(points(self) -> numpy.ndarray

Every point the translation prints, in its order, as one read-only structured array of
POINT_DTYPE: kind ('FFT' or 'HF'), segment, bin, frequency_hz, amplitude (float64, the
doubles the translation prints from) and spur (bool).

Raises SegmentRefused when the translation refuses the file.)")
        .def(
            "to_dataframe",
            [](py::object self) { return to_dataframe(self.cast<const measurement&>(), self); },
            R"(to_dataframe(self) -> pandas.DataFrame

points() as a pandas DataFrame: columns kind (categorical 'FFT', 'HF'), segment, bin,
frequency_hz, amplitude and spur.

Raises SegmentRefused when the translation refuses the file, ImportError when pandas is not
installed.)")
        .def("__repr__", [](const measurement& self) {
            const py::str title = title_text(self.record());
            return "<trcx.Measurement " + py::repr(title).cast<std::string>() + ", " +
                   std::to_string(self.data->segments.size()) + " segments, " +
                   std::to_string(self.data->rows.size()) + " points>";
        });

    m.def(
        "load",
        [](py::object path) {
            const path_argument p = path_of(path);
            return measurement_of(read_path(p, true), p.given);
        },
        "path"_a, R"(load(path: str | bytes | os.PathLike) -> Measurement

Loads the result file at path (the name is used as given: no '.RES' is appended).

Raises OSError (FileNotFoundError, IsADirectoryError, ...) with errno and filename when the
file cannot be opened or read, LoadError when it is cut short or its ranges do not fit.)");
    m.def(
        "loads",
        [](py::buffer data) {
            const held_bytes bytes(data);
            auto loaded = std::make_shared<measurement_data>();
            {
                py::gil_scoped_release unlocked;
                trcx_python::read_bytes(bytes.data(), bytes.size(), *loaded);
                if (loaded->loaded()) trcx_python::collect_points(*loaded);
            }
            return measurement_of(std::move(loaded), py::none());
        },
        "data"_a, R"(loads(data: bytes) -> Measurement

Loads a result file's bytes (bytes, bytearray, memoryview or any contiguous buffer).

Raises LoadError when they are cut short or their ranges do not fit.)");
    m.def(
        "translate",
        [](py::object path) {
            const path_argument p = path_of(path);
            const std::shared_ptr<measurement_data> data = read_path(p, false);
            require_translatable(*data, p.given);
            std::string text;
            {
                py::gil_scoped_release unlocked;
                text = translation_text(*data);
            }
            return py::bytes(text);
        },
        "path"_a, R"(translate(path: str | bytes | os.PathLike) -> bytes

The ASCII translation of the result file at path, byte for byte the text trcxlate writes
(LF line ends).

Raises OSError, LoadError as load() does, SegmentRefused when the translation refuses the file.)");
    m.def(
        "translate_file", &translate_file, "result"_a, "output"_a, "crlf"_a = false,
        "overwrite"_a = false,
        R"(translate_file(result: str | bytes | os.PathLike, output: str | bytes | os.PathLike, crlf: bool = False, overwrite: bool = False) -> str

Writes the translation of result to output, as trcxlate does; with crlf=True every line ends
in CR LF, as DOS text files do. The file is written whole or not at all: output never holds
part of a translation, and a file that was there is never replaced by an unfinished one.
Returns what became of output: 'written' (there was no file), 'unchanged' (the same bytes
were there, and were left untouched) or 'replaced' (other bytes were, and overwrite=True).

Raises OSError, LoadError and SegmentRefused as translate() does (before output is touched);
FileExistsError when output holds other bytes and overwrite is False (they are kept);
ValueError when output is the input file itself (another name for it or a hard link
included) or no regular file (a device, a pipe: translate() gives the bytes for those);
OSError with the output's name when it cannot be written.)");
    m.def(
        "check",
        [](py::object path) {
            const path_argument p = path_of(path);
            const std::shared_ptr<measurement_data> data = read_path(p, false);
            if (data->system_error != 0) raise_os_error(data->system_error, p.given);
            if (data->kind != trcx::file_kind::regular)
                return std::string("not a regular file (") + trcx::kind_phrase(data->kind) + ")";
            if (!data->loaded()) return trcx::describe(data->report);
            if (data->plan.refused) return "trcxlate refuses " + trcx::describe(data->plan.refusal);
            return std::string("ok");
        },
        "path"_a, R"(check(path: str | bytes | os.PathLike) -> str

What resdump check says of the file: 'ok', or in one line why the translation cannot be made
('Fft_tags cut short at byte 2915: 480 bytes needed, 50 there', 'trcxlate refuses FFT segment
0: its bin tags are not numbers', ...).

Raises OSError when the file cannot be opened or read. A FIFO or a device is not opened.)");
}

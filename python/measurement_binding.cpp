/*
 * Turns a loaded result file into Python's Measurement: each property reads the record when asked
 * and hands back plain values, named tuples, decoded text or array views onto the record itself. A
 * load passes through read_path, which works with the GIL released, and then measurement_of, which
 * admits only loaded data and adds the filename and text encoding. The bound lambdas dereference
 * the record without a check, so they depend on that gate. They also use the three named tuple
 * handles below, which bind_measurement sets before it defines a property.
 */
#include "bound_types.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/translation.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

// The named tuples of the fields, made once at import and kept for the life of the process.
py::handle time_date_type;
py::handle device_type;
py::handle ranges_type;

py::object to_dataframe(const measurement& m, py::handle self);

} // namespace

// A name the library does not know becomes a ValueError that opens with the argument's name and
// goes on with the library's own reason.
trcx::text_encoding encoding_argument(const std::string& name)
{
    const trcx::encoding_choice choice = trcx::encoding_named(name);
    if (!choice.encoding) throw py::value_error("title_encoding: " + choice.refusal);
    return *choice.encoding;
}

// py::str takes its input as UTF-8, so the bytes must pass through shown_text, which knows their
// encoding, before Python sees them.
py::str shown(std::string_view bytes, trcx::text_encoding encoding)
{
    return py::str(trcx::shown_text(bytes, encoding));
}

// Both the title property and __repr__ call this, so the two show the same text.
py::str title_text(const trcx::MEASUREMENT& record, trcx::text_encoding encoding)
{
    return shown(trcx::printed_title(record), encoding);
}

// Lets datetime itself judge the stored fields, and falls back to a TimeDate of the same six
// numbers when it refuses them. A month of 13 raises ValueError inside datetime and comes back as
// TimeDate(month=13) with the other fields untouched.
py::object date_time(const trcx::TIMEDATE& t)
{
    try {
        return py::module_::import("datetime")
            .attr("datetime")(t.yr, t.mo, t.day, t.hr, t.min, t.sec);
    } catch (py::error_already_set& e) {
        // Only the two errors that out-of-range numbers cause lead to the fallback; anything else,
        // such as a failed import, goes on to the caller.
        if (!e.matches(PyExc_ValueError) && !e.matches(PyExc_OverflowError)) throw;
    }
    // The values go in by position, so their order must stay that of the field names given to
    // TimeDate in bind_measurement.
    return time_date_type(t.yr, t.mo, t.day, t.hr, t.min, t.sec);
}

namespace {

py::object to_dataframe(const measurement& m, py::handle self)
{
    // Asked for first, so that a missing pandas is reported before the points are computed.
    const py::module_ pandas = pandas_for("Measurement.to_dataframe()",
                                          "; Measurement.points() gives the same as a NumPy array");
    // A file the translation refuses raises here, before any column is built.
    const py::array points = m.points(self);
    const std::vector<point_row>& rows = rows_of(*m.data);
    // One byte a row, where the kind field itself takes three char32_t, 12 bytes.
    std::vector<std::int8_t> codes(rows.size());
    // The first letter is enough to tell FFT from HF. The codes index the categories tuple below,
    // so rows FFT, FFT, HF give 0, 0, 1, and the two orders must change together.
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = rows[i].kind[0] == U'F' ? 0 : 1;
    py::dict columns;
    // py::array is given no owner for the pointer and therefore copies the codes, which die with
    // this function.
    columns["kind"] = pandas.attr("Categorical")
                          .attr("from_codes")(py::array(py::ssize_t(codes.size()), codes.data()),
                                              "categories"_a = py::make_tuple("FFT", "HF"));
    // These must be field names of the structured array; the order here, after kind, is the order
    // of the DataFrame's columns.
    for (const char* name : {"segment", "bin", "frequency_hz", "amplitude", "spur"})
        columns[name] = points[name];
    return pandas.attr("DataFrame")(columns);
}

} // namespace

// Makes a namedtuple type, puts it into the module and returns a handle with a reference of its
// own. Nothing gives that reference back, so the handle stays valid even if Python code deletes
// the name from the module.
py::handle new_named_tuple(py::module_& m, const char* name,
                           std::initializer_list<const char*> fields, const char* doc)
{
    py::list names;
    for (const char* f : fields)
        names.append(f);
    // Pickle finds a class by its module and name. Without the explicit module, namedtuple would
    // take it from whichever Python frame happens to be calling.
    py::object type =
        py::module_::import("collections").attr("namedtuple")(name, names, "module"_a = "trcx");
    type.attr("__doc__") = doc;
    m.add_object(name, type);
    return type.release();
}

// Imports pandas on demand, so the module itself loads without it. The caller's name opens the
// ImportError's message and the hint, if there is one, ends it.
py::module_ pandas_for(const std::string& what, const std::string& hint)
{
    try {
        return py::module_::import("pandas");
    } catch (py::error_already_set& e) {
        // The match includes subclasses, so ModuleNotFoundError is caught as well.
        if (!e.matches(PyExc_ImportError)) throw;
        // error_already_set picks up whatever error the interpreter has pending, so the new one
        // must be set before the throw.
        PyErr_SetString(PyExc_ImportError,
                        (what +
                         " needs pandas, which is not installed (Debian: apt-get install "
                         "python3-pandas; elsewhere: pip install pandas)" +
                         hint)
                            .c_str());
        throw py::error_already_set();
    }
}

// Returns the data whether or not the load worked; the caller must look at loaded() or go through
// measurement_of, which does. With points false the segments stay empty and point_count() is 0.
std::shared_ptr<measurement_data> read_path(const path_argument& path, bool points)
{
    auto data = std::make_shared<measurement_data>();
    {
        // Nothing in this block may touch a Python object. The lock is taken again at the closing
        // brace, also when an exception leaves the block.
        py::gil_scoped_release unlocked;
        read_file(path.bytes, *data);
        // collect_points dereferences the record, which is there only after a successful load.
        if (points && data->loaded()) collect_points(*data);
    }
    return data;
}

std::shared_ptr<measurement> measurement_of(std::shared_ptr<measurement_data> data,
                                            py::object filename, trcx::text_encoding encoding)
{
    // Must come before the moves below, which empty both data and filename.
    require_loaded(*data, filename);
    auto m = std::make_shared<measurement>();
    m->data = std::move(data);
    m->filename = std::move(filename);
    m->encoding = encoding;
    return m;
}

// Replaces the class's __new__ with one that raises TypeError, so that no object comes into being
// without a file behind it. For this class the text reads "a trcx.Measurement is made by
// trcx.load(), loads() or load_many(), not by __new__".
void refuse_new(py::handle cls, const char* makers)
{
    const std::string message = "a trcx." + cls.attr("__name__").cast<std::string>() +
                                " is made by " + makers + ", not by __new__";
    // The lambda takes any arguments, so a call gets this message and not a complaint about its
    // signature. It holds the message by value because it outlives this function.
    cls.attr("__new__") = py::staticmethod(
        py::cpp_function([message](const py::args&, const py::kwargs&) -> py::object {
            throw py::type_error(message);
        }));
}

// Runs at import. The named tuples are made first, then the class with its properties, and
// refuse_new comes after them because it reads the name of the finished class.
void bind_measurement(py::module_& m)
{
    auto named_tuple = [&](const char* name, std::initializer_list<const char*> fields,
                           const char* doc) { return new_named_tuple(m, name, fields, doc); };
    time_date_type = named_tuple(
        "TimeDate", {"year", "month", "day", "hour", "minute", "second"},
        "A start or stop time as stored, for fields that make no valid datetime.datetime\n"
        "(a month of 13, a year of 0, a negative second...).");
    device_type = named_tuple(
        "Device", {"name", "control"},
        "A device record: its name (the stored bytes up to the first NUL, decoded as the\n"
        "title is, control characters shown as \\xNN) and its control character (one\n"
        "character of the same encoding, '\\x00' for NUL).");
    ranges_type = named_tuple(
        "Ranges", {"ff1", "ff2", "rf1", "rf2"},
        "The first and last FFT and HF segment index the file names; a negative index means\n"
        "the file carries no trace words of that kind.");

    measurement_class cls(m, "Measurement",
                          R"(One loaded result file: trcx.load(path) or trcx.loads(data).

Its arrays are read-only views of the loaded record (.copy() gives a writable one); they keep
the record alive on their own. A Measurement pickles as the bytes the load read from its file,
with its filename and title_encoding: it unpickles, on any machine, to the same fields,
segments and points (trcx.loads of those bytes), so it can be sent to worker processes
(concurrent.futures.ProcessPoolExecutor, dask.distributed).)");
    cls.def_property_readonly(
           "filename", [](const measurement& self) { return self.filename; },
           "The path given to trcx.load() or load_many(), the filename given to trcx.loads()\n"
           "(None by default).")
        .def_property_readonly(
            "title",
            [](const measurement& self) { return title_text(self.record(), self.encoding); },
            "The title as the translation's header prints it: the stored bytes up to the first\n"
            "NUL, without trailing spaces, decoded in title_encoding (code page 437 unless the\n"
            "load chose otherwise), each control character shown as \\xNN of its byte (a line\n"
            "feed as \\x0a), never raw. title_bytes has the bytes as stored.")
        .def_property_readonly(
            "title_encoding",
            [](const measurement& self) { return trcx::encoding_name(self.encoding); },
            "'cp437' or 'latin-1': how title and the device names are decoded.")
        .def_property_readonly(
            "title_bytes",
            [](const measurement& self) {
                // The size is passed because the field may hold NUL bytes; without it the result
                // would end at the first one.
                return py::bytes(self.record().Gtitle, trcx::gtitle_size);
            },
            "All 81 stored bytes of the title field.")
        .def_property_readonly(
            "sha256",
            [](const measurement& self) -> py::object {
                // Hashed anew at each access, since nothing here keeps the digest. An empty string
                // means the file was too long to be read whole, and becomes None.
                const std::string hex = trcx::sha256_of(self.data->read);
                if (hex.empty()) return py::none();
                return py::str(hex);
            },
            "The SHA-256 of the file's bytes as 64 hex digits, as the catalogue's sha256 column\n"
            "holds it: two files with the same one hold the same bytes. None for a file of more\n"
            "bytes than a result file can hold (the load reads no further).")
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
                const trcx::segment_ranges& r = self.data->report().ranges;
                return ranges_type(r.ff1, r.ff2, r.rf1, r.rf2);
            },
            "The segment ranges the file names, a Ranges (ff1, ff2, rf1, rf2).")
        .def_property_readonly(
            "rfa_bins_used", [](const measurement& self) { return self.record().Rfa_bins_used; },
            "The HF bin that lies at each HF segment's last frequency.")
        .def_property_readonly(
            "mstate",
            [](py::object self) {
                // The lambda takes the Python object and not the C++ reference because view needs
                // an owner for the array, whose memory is the record's own.
                return view(self.cast<const measurement&>().record().Mstate, 50, self);
            },
            "The 50 Mstate doubles, float64. Read-only.")
        .def_property_readonly(
            "devices",
            [](const measurement& self) {
                const trcx::MEASUREMENT& r = self.record();
                py::dict devices;
                // The first entry spells out std::pair to fix the element type that the bare
                // braces after it take. The name is read with its field's size as the limit, and
                // ctrl as a view of length one, so that a NUL there still gives one character.
                for (const auto& [name, d] : {std::pair{"MUut", &r.MUut},
                                              {"MRef", &r.MRef},
                                              {"MExt", &r.MExt},
                                              {"MCnv", &r.MCnv}})
                    devices[name] = device_type(
                        shown(trcx::stored_string(d->dev, sizeof d->dev), self.encoding),
                        py::str(trcx::decode_text(std::string_view(&d->ctrl, 1), self.encoding)));
                return devices;
            },
            "The four device records by their names in the file: 'MUut', 'MRef', 'MExt', 'MCnv',\n"
            "each a Device (name, control).")
        .def_property_readonly(
            "caltones",
            [](py::object self) {
                // Shape, then strides in bytes: a row is 2 doubles, 16 bytes, so row 3, column 1
                // lies at 3 * 16 + 8 = 56.
                return view(&self.cast<const measurement&>().record().Caltones[0][0], {6, 2},
                            {16, 8}, self);
            },
            "The calibration tones, float64, 6 rows of frequency and level; the doubles the\n"
            "file did not hold are 0 (caltones_count says how many it held). Read-only.")
        .def_property_readonly(
            "caltones_count",
            [](const measurement& self) { return self.data->report().caltones_read; },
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
                // Five doubles make a row of 40 bytes; the last value, row 9, column 4, starts at
                // 392 of 400.
                return view(&self.cast<const measurement&>().record().Hf_tags[0][0],
                            {trcx::hf_segments, 5}, {40, 8}, self);
            },
            "The HF tag rows, float64, 10 x 5: as fft_tags, and a fifth column nothing uses. "
            "Read-only.")
        .def_property_readonly(
            "segments",
            [](measurement& self) {
                // Built at the first access and kept, so later accesses return the same list
                // object.
                if (!self.segments) {
                    py::list list;
                    for (std::size_t i = 0; i < self.data->segments.size(); ++i)
                        list.append(segment{self.data, i});
                    // Stored only when complete: an exception during the loop leaves nothing
                    // behind, and the next access starts over.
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
doubles the translation prints from) and spur (bool). They are computed the first time they
are asked for (here, by a segment's arrays or by to_dataframe()), with the GIL released, and
kept with the Measurement.

Raises SegmentRefused when the translation refuses the file.)")
        .def(
            "to_dataframe",
            [](py::object self) { return to_dataframe(self.cast<const measurement&>(), self); },
            R"(to_dataframe(self) -> pandas.DataFrame

points() as a pandas DataFrame: columns kind (categorical 'FFT', 'HF'), segment, bin,
frequency_hz, amplitude and spur.

Raises SegmentRefused when the translation refuses the file, ImportError when pandas is not
installed.)")
        // Unpickled by trcx._measurement, which loads the bytes again: every protocol, and no
        // Measurement is ever made without its file.
        .def("__reduce__",
             [](const measurement& self) {
                 const std::vector<unsigned char>& bytes = self.data->read.bytes;
                 // Pickle stores the function by reference and calls it with these three arguments
                 // when loading. The encoding travels by name, which _measurement can take as a
                 // load does.
                 return py::make_tuple(
                     py::module_::import("trcx").attr("_measurement"),
                     py::make_tuple(
                         py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                         self.filename, trcx::encoding_name(self.encoding)));
             })
        .def("__repr__", [](const measurement& self) {
            const py::str title = title_text(self.record(), self.encoding);
            // py::repr adds the quotes and escapes, giving for instance <trcx.Measurement 'A', 3
            // segments, 120 points>. The count comes from first_row, so printing a Measurement
            // does not make its rows.
            return "<trcx.Measurement " + py::repr(title).cast<std::string>() + ", " +
                   std::to_string(self.data->segments.size()) + " segments, " +
                   std::to_string(self.data->point_count()) + " points>";
        });
    refuse_new(cls, "trcx.load(), loads() or load_many()");
    add_noise_figures(m, cls);
}

} // namespace trcx_python

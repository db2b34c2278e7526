// Many files at once: one long DataFrame of their points, filled column by column on the
// module's threads; and a catalogue of an archive, one row per file, its figures computed there
// too. Python sees each file once, never each point.

#include "bound_types.hpp"
#include "threads.hpp"
#include "trcx/catalog_entry.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/file_name.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

// Both callers' choices are settled by one exact spelling: any other text raises at once instead
// of quietly counting as one of the two.
bool skips(const std::string& errors)
{
    if (errors != "skip" && errors != "raise")
        throw py::value_error("errors: 'skip' or 'raise', not '" + errors + "'");
    return errors == "skip";
}

// Must be called while the interpreter lock is held, as it works on a Python object. An empty
// column gives null, which is never written through because there are no rows.
template <typename T> T* column_memory(py::array_t<T>& a)
{
    return a.size() == 0 ? nullptr : a.mutable_data();
}

// The codes of a categorical column of `count` rows, in the integer type pandas keeps them in
// for its categories: filled in that type, they are the column itself, where any other would
// be copied into it. A type it might take that is no signed integer is left to pandas to copy.
py::array codes_for(const py::object& categorical, const py::object& dtype, py::ssize_t count)
{
    // Makes an empty categorical of the same dtype and asks which type its codes have. For the two
    // kinds of segment that is an 8-bit integer; more categories take a wider one.
    const py::dtype type = categorical(py::array_t<std::int32_t>(0), "dtype"_a = dtype)
                               .attr("codes")
                               .attr("dtype")
                               .cast<py::dtype>();
    const py::ssize_t size = type.itemsize();
    // The sizes accepted here are the ones that the switch in fill_codes knows, so the two lists
    // must stay in step.
    if (type.kind() == 'i' && (size == 1 || size == 2 || size == 4 || size == 8))
        return py::array(type, std::vector<py::ssize_t>{count}, std::vector<py::ssize_t>{});
    return py::array_t<std::int32_t>(count);
}

// Sets codes [from, to) of such a column to `code`.
void fill_codes(void* column, py::ssize_t size, std::size_t from, std::size_t to, std::int32_t code)
{
    // One body for four integer widths: the pointer passed in decides the type written. An empty
    // span writes nothing, so a null column with no rows does no harm.
    auto fill = [&](auto* codes) {
        using code_type = std::remove_pointer_t<decltype(codes)>;
        // The cast loses nothing, because the type was picked to hold every category's code, and
        // -1 for a missing name is kept by each signed type.
        std::fill(codes + from, codes + to, static_cast<code_type>(code));
    };
    switch (size) {
    case 1:
        return fill(static_cast<std::int8_t*>(column));
    case 2:
        return fill(static_cast<std::int16_t*>(column));
    case 4:
        return fill(static_cast<std::int32_t*>(column));
    // Only 8 bytes is left here, since codes_for hands out no other size.
    default:
        return fill(static_cast<std::int64_t*>(column));
    }
}

// Works in three stages. With the interpreter lock held it sorts out the measurements and gives
// each file its code and its span of rows; without the lock, threads fill the columns; with the
// lock again, the columns become a frame. Everything the threads need is therefore turned into
// plain pointers and numbers beforehand.
py::object points_frame(const py::iterable& measurements, const std::string& errors,
                        const py::object& jobs)
{
    // The options are checked before the first measurement is taken, so a bad one does not use up
    // an iterator that may be read only once.
    const bool skip = skips(errors);
    const unsigned threads_asked = jobs_argument(jobs);
    const py::module_ pandas = pandas_for("trcx.to_dataframe()");
    const py::object fsdecode = py::module_::import("os").attr("fsdecode");

    py::list held; // keeps every file's record alive while its rows are filled in
    // Plain pointers, so the threads can use them without touching a Python reference count. They
    // stay valid as long as the list above holds the measurements.
    std::vector<const measurement_data*> files;
    std::vector<std::int32_t> file_code;
    py::list names;
    py::dict code_of;
    for (const py::handle item : measurements) {
        // Accepts the mixed list that load_many() gives: an exception stands in the place of a
        // file that could not be loaded, and is either passed over or raised itself.
        if (PyExceptionInstance_Check(item.ptr())) {
            if (skip) continue;
            raise_error(py::reinterpret_borrow<py::object>(item));
        }
        if (!py::isinstance<measurement>(item))
            throw py::type_error("to_dataframe() takes Measurements (and, left out, the "
                                 "exceptions load_many() gives for the files it could not load)");
        const measurement& m = item.cast<const measurement&>();
        // A refused plan gets no rows. It is dropped before it receives a code, so its name does
        // not show up as an unused category.
        if (m.data->plan().refused) {
            if (skip) continue;
            require_translatable(*m.data, m.filename);
        }
        std::int32_t code = -1; // a Measurement without a name: NaN in the file column
        if (!m.filename.is_none()) {
            // Decoding first makes a path given as bytes and the same path given as text one name.
            // Categories must be unique, or pandas rejects them.
            const py::object name = fsdecode(m.filename);
            if (!code_of.contains(name)) {
                // The length before the append is the index the name is about to get. Files a, b,
                // a receive the codes 0, 1, 0.
                code_of[name] = py::len(names);
                names.append(name);
            }
            code = code_of[name].cast<std::int32_t>();
        }
        // The next two lists grow together with this one, so one index finds a file's data and its
        // code.
        held.append(item);
        files.push_back(m.data.get());
        file_code.push_back(code);
    }

    // Every column is made once at its full length and filled in place: each file's rows go
    // straight from its record to where they lie in the frame.
    std::vector<std::size_t> first(files.size() + 1, 0);
    // Running sums give each file its span of rows: point counts 3, 0 and 2 make 0, 3, 3, 5. File
    // i owns the rows from entry i up to, but not including, entry i + 1, and the last entry is
    // the total.
    for (std::size_t i = 0; i < files.size(); ++i)
        first[i + 1] = first[i] + files[i]->point_count();
    const auto total = static_cast<py::ssize_t>(first.back());
    const py::object categorical = pandas.attr("Categorical").attr("from_codes");
    // Made only now that the names are complete, because their number decides the width of the
    // codes.
    const py::object file_type = pandas.attr("CategoricalDtype")(names);
    // The order fixes the codes written below: 0 for FFT and 1 for HF.
    const py::object kind_type = pandas.attr("CategoricalDtype")(py::make_tuple("FFT", "HF"));
    py::array file = codes_for(categorical, file_type, total);
    py::array kind = codes_for(categorical, kind_type, total);
    py::array_t<std::int32_t> segment(total), bin(total);
    py::array_t<double> frequency(total), amplitude(total);
    py::array_t<bool> spur(total);
    void* file_out = total == 0 ? nullptr : file.mutable_data();
    void* kind_out = total == 0 ? nullptr : kind.mutable_data();
    // Read here, with the lock held, as the threads may not ask a Python object for it.
    const py::ssize_t file_code_size = file.itemsize(), kind_code_size = kind.itemsize();
    std::int32_t* segment_out = column_memory(segment);
    std::int32_t* bin_out = column_memory(bin);
    double* frequency_out = column_memory(frequency);
    double* amplitude_out = column_memory(amplitude);
    bool* spur_out = column_memory(spur);
    {
        // Nothing inside this block may touch a Python object. The files' spans of rows do not
        // overlap, so the threads write to the shared columns without a lock of their own.
        py::gil_scoped_release unlocked;
        for_each_index(files.size(), thread_count(threads_asked, files.size()), [&](std::size_t i) {
            const measurement_data& data = *files[i];
            const std::size_t at = first[i];
            fill_codes(file_out, file_code_size, at, first[i + 1], file_code[i]);
            // The rows of a segment are counted from the start of its file, hence the added
            // offset. The kind is the same throughout a segment and is filled in one go, not point
            // by point.
            for (std::size_t s = 0; s < data.segments.size(); ++s)
                fill_codes(kind_out, kind_code_size, at + data.first_row[s],
                           at + data.first_row[s + 1],
                           data.segments[s].kind == trcx::segment_kind::fft ? 0 : 1);
            // The row passed in also counts from the start of the file, over all its segments, and
            // the offset moves it to its place in the frame.
            for_each_point(data, [&](std::size_t row, const trcx::printed_segment& s, int b,
                                     const trcx::trace_point& p) {
                segment_out[at + row] = s.index;
                bin_out[at + row] = b;
                frequency_out[at + row] = p.freq;
                amplitude_out[at + row] = p.ampl;
                spur_out[at + row] = p.spur;
            });
        });
    }
    py::dict columns;
    // A code of -1 becomes a missing value here. The order in which the entries are added is the
    // order of the frame's columns.
    columns["file"] = categorical(file, "dtype"_a = file_type);
    columns["kind"] = categorical(kind, "dtype"_a = kind_type);
    columns["segment"] = segment;
    columns["bin"] = bin;
    columns["frequency_hz"] = frequency;
    columns["amplitude"] = amplitude;
    columns["spur"] = spur;
    // Without a copy the frame can take over the filled arrays as they are, which keeps the peak
    // memory near the size of one frame.
    return pandas.attr("DataFrame")(columns, "copy"_a = false);
}

// Turns every Python argument into plain values once, so that the threads can share the request
// read-only without the interpreter lock, and a bad argument is reported before any file is read.
trcx::catalog_request request_of(const std::string& title_encoding, const py::object& bands,
                                 const py::object& spots, const py::object& masks, bool bridge_gaps)
{
    trcx::catalog_request r;
    r.encoding = encoding_argument(title_encoding);
    r.gaps = bridge_gaps ? trcx::gap_rule::bridge : trcx::gap_rule::refuse;
    if (!bands.is_none())
        for (const py::handle band : bands) {
            // This conversion checks nothing; the tests that follow do, and they come before the
            // length is asked for. Text is ruled out by name because it is a sequence too: '12'
            // would otherwise pass as the pair '1' and '2'.
            const py::sequence edges = py::reinterpret_borrow<py::sequence>(band);
            if (!py::isinstance<py::sequence>(band) || py::isinstance<py::str>(band) ||
                py::len(edges) != 2)
                throw py::value_error("bands: each band is one (from_hz, to_hz) pair");
            r.add_band({frequency_of(edges[0], "bands"), frequency_of(edges[1], "bands")});
        }
    if (!spots.is_none())
        for (const py::handle offset : spots)
            r.add_spot(frequency_of(offset, "spots"));
    // A mapping gives a line per carrier, None as the key of the line for every other file;
    // anything else is the one line for every file.
    if (py::isinstance<py::dict>(masks)) {
        // Each line is kept with its own text as its name, and that name is what the attrs of the
        // finished frame report.
        for (const auto& [key, line] : masks.cast<py::dict>()) {
            trcx::limit_line l{py::str(line).cast<std::string>(),
                               limit_line_argument(py::reinterpret_borrow<py::object>(line))};
            // The key None must be tested before the key is read as a frequency, as it is no
            // number.
            if (key.is_none())
                r.masks.every = std::move(l);
            else
                r.masks.by_carrier.emplace_back(frequency_of(key, "masks"), std::move(l));
        }
    } else if (!masks.is_none()) {
        // A single line goes by the fixed name 'mask', since the argument may be an object without
        // a useful text of its own.
        r.masks.every = trcx::limit_line{"mask", limit_line_argument(masks)};
    }
    return r;
}

// Checks the arguments, reads and evaluates the files on threads, looks for copies among them, and
// only then builds Python values. A file that fails becomes a row with its reason rather than an
// exception, so one bad file does not cost the whole table.
py::object catalog(const py::object& paths, const py::object& jobs,
                   const std::string& title_encoding, const py::object& bands,
                   const py::object& spots, const py::object& masks, bool bridge_gaps)
{
    const trcx::catalog_request request =
        request_of(title_encoding, bands, spots, masks, bridge_gaps);
    const unsigned threads_asked = jobs_argument(jobs);
    const py::module_ pandas = pandas_for("trcx.catalog()");
    // A single path given as text could be walked letter by letter as if it were a list, so it is
    // turned away before the list is read.
    if (is_one_path(paths))
        throw py::type_error("catalog() takes a sequence of paths (find() gives an archive's)");
    // Each entry keeps the path in two forms: the bytes used to open and compare files, and the
    // object as passed, used for the names in the frame.
    const std::vector<path_argument> given = path_list(paths);
    const std::vector<trcx::catalog_column> columns =
        trcx::catalog_columns(trcx::catalog_table::wide, request);
    // Two equal names would fall on one key in the dictionary below, and the later column would
    // replace the earlier without a word. Checking here also spares reading the files first.
    if (const std::string twice = trcx::repeated_column(columns); !twice.empty())
        throw py::value_error("bands and spots: two of them are named " + twice +
                              " (the same to six digits)");
    // One slot per path, made before the threads start. Each thread writes only to the slots of
    // its own files, and the rows come out in the order given whichever file is finished first.
    std::vector<std::vector<trcx::catalog_cell>> rows(given.size());
    std::vector<std::string> digests(given.size());
    {
        py::gil_scoped_release unlocked;
        for_each_index(given.size(), thread_count(threads_asked, given.size()), [&](std::size_t i) {
            const trcx::read_result read =
                trcx::read_result_file(trcx::path_from_name(given[i].bytes));
            // The reason is empty for a file that loaded. It goes into the entry with whatever was
            // read, so both outcomes take the same way to a row.
            const std::string failure = trcx::load_failure(read);
            // The path and, until the next line, the size are left out. The path column is filled
            // from the arguments when the frame is built.
            trcx::catalog_file file{"", std::nullopt, trcx::sha256_of(read)};
            // A size is given only for a file that opened and was read without an error; otherwise
            // the cell stays missing instead of showing a partial count.
            if (read.opened && read.error == 0) file.size = static_cast<long long>(read.size);
            rows[i] = trcx::catalog_rows_of(
                          trcx::catalog_entry_of(read.file, failure, request, read.foreign), file,
                          request)
                          .wide;
            digests[i] = file.sha256;
        });
    }
    // The first path given with the same bytes, as the command's catalogue names it; a path
    // given twice is not a copy of itself.
    std::vector<std::optional<std::size_t>> copies(given.size());
    {
        // Done after the threads have ended and in the order given, so which file counts as the
        // first does not depend on timing.
        std::unordered_map<std::string, std::size_t> first_with;
        for (std::size_t i = 0; i < given.size(); ++i) {
            // A file that was not read whole has no digest. Without this test all such files would
            // look like copies of one another.
            if (digests[i].empty()) continue;
            // An entry already present is left alone, so it goes on naming the first path. If a, b
            // and a again hold the same bytes, only b is marked, as a copy of a.
            const auto [first, is_new] = first_with.try_emplace(digests[i], i);
            if (!is_new && given[first->second].bytes != given[i].bytes) copies[i] = first->second;
        }
    }

    // The loop below indexes each row by column number, so a row of another length would be read
    // out of step. The attribute avoids a warning in builds where the assertion is compiled out.
    for ([[maybe_unused]] const std::vector<trcx::catalog_cell>& row : rows)
        assert(row.size() == columns.size());
    // Each column as pandas holds its kind: integers as Int64 (<NA> for none), reals as
    // float64 (NaN), texts as objects (None); the path as os.fsdecode gives the name passed.
    const py::object fsdecode = py::module_::import("os").attr("fsdecode");
    const py::object array = pandas.attr("array");
    py::dict frame;
    // Works column by column, since each column needs a single type, while the rows were made file
    // by file.
    for (std::size_t c = 0; c < columns.size(); ++c) {
        py::list values;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const trcx::catalog_cell& cell = rows[i][c];
            // The path is known by its place, the first column, and the copy by its name. Both
            // cells are taken from the arguments here, so what the row holds in them is not used.
            if (c == 0)
                values.append(fsdecode(given[i].given));
            else if (columns[c].name == "duplicate_of")
                values.append(copies[i] ? fsdecode(given[*copies[i]].given) : py::none());
            else if (cell.type == trcx::catalog_cell::kind::integer)
                values.append(cell.integer);
            else if (cell.type == trcx::catalog_cell::kind::real)
                values.append(cell.real);
            else if (cell.type == trcx::catalog_cell::kind::text)
                values.append(py::str(cell.text));
            else
                values.append(py::none());
        }
        // The column's declared type decides, not its cells, so a column with nothing but missing
        // values still gets the right one.
        const std::string_view type = columns[c].type;
        py::object column = values;
        // The nullable type keeps whole numbers whole beside missing values, where a plain float
        // column would turn them into reals. The reals go through a nullable type as well, which
        // accepts None, and then become ordinary floats with NaN.
        if (type == "INTEGER")
            column = array(values, "dtype"_a = "Int64");
        else if (type == "REAL")
            column = array(values, "dtype"_a = "Float64").attr("astype")("float64");
        frame[py::str(columns[c].name)] = column;
    }
    py::object out = pandas.attr("DataFrame")(frame);
    // What is recorded are the frequencies as understood, in Hz: a band given as '12k' to '20M' is
    // listed as 12000.0 and 20000000.0.
    py::list band_list, spot_list;
    for (const trcx::band_edges& b : request.bands)
        band_list.append(py::make_tuple(b.from_hz, b.to_hz));
    for (const double offset : request.spots)
        spot_list.append(offset);
    py::dict mask_names; // carrier (None: every other) to the line's name
    for (const auto& [carrier, line] : request.masks.by_carrier)
        mask_names[py::float_(carrier)] = line.name;
    // Entered under None, as in the argument, and only if such a line was given.
    if (request.masks.every) mask_names[py::none()] = request.masks.every->name;
    // Stored with the frame itself, so a table passed on still tells which settings produced it.
    out.attr("attrs")["made"] =
        py::dict("version"_a = "trcx " TRCX_VERSION, "title_encoding"_a = title_encoding,
                 "bridge_gaps"_a = bridge_gaps, "bands"_a = band_list, "spots"_a = spot_list,
                 "masks"_a = mask_names);
    return out;
}

} // namespace

void bind_archives(py::module_& m)
{
    // Everything after the measurements must be named by the caller. The signature at the head of
    // the help text is typed by hand and has to follow any change to these arguments.
    m.def(
        "to_dataframe", &points_frame, "measurements"_a, py::kw_only(), "errors"_a = "skip",
        "jobs"_a = py::none(),
        R"(to_dataframe(measurements: Iterable[Measurement | Exception], *, errors: str = 'skip', jobs: int | None = None) -> pandas.DataFrame

Every point of every file, in one long DataFrame: columns file (categorical, each file's
path as os.fsdecode gives it, in the order given; NaN for a Measurement without a
filename), kind (categorical 'FFT', 'HF'), segment, bin, frequency_hz, amplitude, spur;
each file's rows as its to_dataframe() has them, files in the order given. The columns are
filled by C++ on jobs threads (None: one a core), never a Python loop per point.

to_dataframe(load_many(find(archive))) is an archive's points, as resdump csv writes them.
The exceptions load_many() returns for files it could not load, and files the translation
refuses, give no rows (as resdump csv writes none for them); errors='raise' raises the first
of them instead.)");
    // Here the number of jobs may also be given by position, as it stands before the keyword-only
    // mark. The defaults ask for no bands, spots or masks, and so add no columns to the fixed
    // ones.
    m.def(
        "catalog", &catalog, "paths"_a, "jobs"_a = py::none(), py::kw_only(),
        "title_encoding"_a = "cp437", "bands"_a = py::none(), "spots"_a = py::none(),
        "masks"_a = py::none(), "bridge_gaps"_a = false,
        R"(catalog(paths: Iterable[str | bytes | os.PathLike], jobs: int | None = None, *, title_encoding: str = 'cp437', bands: Iterable[tuple[float | str, float | str]] | None = None, spots: Iterable[float | str] | None = None, masks: object = None, bridge_gaps: bool = False) -> pandas.DataFrame

One row per file of paths (find() gives an archive's), read on jobs threads (None: one a
core), in the order given, with the columns of the files table resdump catalog writes: path,
size (bytes), title, carrier_hz, start and stop (ISO 8601 text, None when the stored fields
make no date and time), ff1, ff2, rf1, rf2 (the ranges), segments_printed, points and spurs
(what the translation prints; spurs above 0 Hz), translation ('accepted', 'refused' or 'not
loaded'), refusal (in resdump check's words), the spot noise L(f) in dBc/Hz at each decade
from 1 Hz to 100 MHz (spot_1hz, spot_10hz, ..., spot_100mhz; NaN where the curve does not
reach or in a gap), then integrated_dbc, rms_phase_rad, jitter_s, total_jitter_s and
residual_fm_hz of the whole curve (NaN across a gap unless bridge_gaps), mask_worst_margin_db,
mask_worst_offset_hz and mask_pass, curve_from_hz and curve_to_hz (the curve's first and last
point), gaps (how many), mask_spurs_pass, not_result_file ('png', 'jpeg', 'gif', 'pdf',
'zip', 'gzip', 'translation' or 'text' for a file not loaded because it is another kind of
file, else None), sha256 (of the file's bytes, 64 hex digits; None when not read whole),
duplicate_of (the first path given whose file holds the same bytes; None for the first, and
for a path given again) and gap_list ('from_hz:to_hz' pairs, a space between). Amplitudes are read as single-sideband phase noise L(f) in dBc/Hz.

bands, (from_hz, to_hz) pairs, add for each band the columns band_<from>_<to>_integrated_dbc,
_rms_phase_rad, _rms_jitter_s, _total_jitter_s, _residual_fm_hz, _bridged (the gaps
integrated across) and _refused (why a figure is NaN), e.g. band_12khz_20mhz_rms_jitter_s;
spots, offsets, add spot_at_<f>_dbc_hz and spot_at_<f>_refused: the same band and offsets for
every file, so that files measured over different ranges compare like with like. Frequencies
are numbers in Hz or texts with an SI prefix ('12k', '20M'). masks is a limit line for every
file (as Measurement.mask_check takes one), or a dict from carrier in Hz to a line, the key
None for the line of every other carrier; a file without a line has no mask figures.
bridge_gaps integrates a band across a gap, as resdump catalog --bridge-gaps does. attrs
['made'] says how the table was made.

A file that cannot be read or loaded is a row too, its refusal saying why, the columns it
cannot fill missing (None, NaN or <NA>); nothing is raised for it.)");
}

} // namespace trcx_python

// Many files at once: one long DataFrame of their points, filled column by column on the
// module's threads; and a catalogue of an archive, one row per file, its figures computed there
// too. Python sees each file once, never each point.

#include "bound_types.hpp"
#include "threads.hpp"
#include "trcx/catalog_entry.hpp"
#include "trcx/file_name.hpp"
#include "trcx/translation.hpp"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

bool skips(const std::string& errors)
{
    if (errors != "skip" && errors != "raise")
        throw py::value_error("errors: 'skip' or 'raise', not '" + errors + "'");
    return errors == "skip";
}

template <typename T> T* column_memory(py::array_t<T>& a)
{
    return a.size() == 0 ? nullptr : a.mutable_data();
}

py::object points_frame(const py::iterable& measurements, const std::string& errors,
                        const py::object& jobs)
{
    const bool skip = skips(errors);
    const unsigned threads_asked = jobs_argument(jobs);
    const py::module_ pandas = pandas_for("trcx.to_dataframe()");
    const py::object fsdecode = py::module_::import("os").attr("fsdecode");

    py::list held; // keeps every file's rows alive while they are copied
    std::vector<const measurement_data*> files;
    std::vector<std::int32_t> file_code;
    py::list names;
    py::dict code_of;
    for (const py::handle item : measurements) {
        if (PyExceptionInstance_Check(item.ptr())) {
            if (skip) continue;
            raise_error(py::reinterpret_borrow<py::object>(item));
        }
        if (!py::isinstance<measurement>(item))
            throw py::type_error("to_dataframe() takes Measurements (and, left out, the "
                                 "exceptions load_many() gives for the files it could not load)");
        const measurement& m = item.cast<const measurement&>();
        if (m.data->plan().refused) {
            if (skip) continue;
            require_translatable(*m.data, m.filename);
        }
        std::int32_t code = -1; // a Measurement without a name: NaN in the file column
        if (!m.filename.is_none()) {
            const py::object name = fsdecode(m.filename);
            if (!code_of.contains(name)) {
                code_of[name] = py::len(names);
                names.append(name);
            }
            code = code_of[name].cast<std::int32_t>();
        }
        held.append(item);
        files.push_back(m.data.get());
        file_code.push_back(code);
    }

    std::vector<std::size_t> first(files.size() + 1, 0);
    for (std::size_t i = 0; i < files.size(); ++i)
        first[i + 1] = first[i] + files[i]->rows.size();
    const auto total = static_cast<py::ssize_t>(first.back());
    py::array_t<std::int32_t> file(total), segment(total), bin(total);
    py::array_t<std::int8_t> kind(total);
    py::array_t<double> frequency(total), amplitude(total);
    py::array_t<bool> spur(total);
    std::int32_t* file_out = column_memory(file);
    std::int32_t* segment_out = column_memory(segment);
    std::int32_t* bin_out = column_memory(bin);
    std::int8_t* kind_out = column_memory(kind);
    double* frequency_out = column_memory(frequency);
    double* amplitude_out = column_memory(amplitude);
    bool* spur_out = column_memory(spur);
    {
        py::gil_scoped_release unlocked;
        for_each_index(files.size(), thread_count(threads_asked, files.size()), [&](std::size_t i) {
            const std::vector<point_row>& rows = files[i]->rows;
            for (std::size_t r = 0, at = first[i]; r < rows.size(); ++r, ++at) {
                const point_row& p = rows[r];
                file_out[at] = file_code[i];
                kind_out[at] = p.kind[0] == U'F' ? 0 : 1;
                segment_out[at] = p.segment;
                bin_out[at] = p.bin;
                frequency_out[at] = p.frequency_hz;
                amplitude_out[at] = p.amplitude;
                spur_out[at] = p.spur;
            }
        });
    }
    const py::object categorical = pandas.attr("Categorical").attr("from_codes");
    py::dict columns;
    columns["file"] = categorical(file, "categories"_a = names);
    columns["kind"] = categorical(kind, "categories"_a = py::make_tuple("FFT", "HF"));
    columns["segment"] = segment;
    columns["bin"] = bin;
    columns["frequency_hz"] = frequency;
    columns["amplitude"] = amplitude;
    columns["spur"] = spur;
    return pandas.attr("DataFrame")(columns, "copy"_a = false);
}

// What the catalogue keeps of one file, worked out on a thread of its own: the library's entry,
// which resdump catalog writes too.
struct catalog_row {
    trcx::read_result read;
    std::string failure; // why the file could not be loaded
    trcx::catalog_entry entry;
};

py::object catalog(const py::object& paths, const py::object& jobs,
                   const std::string& title_encoding)
{
    const trcx::text_encoding encoding = encoding_argument(title_encoding);
    const unsigned threads_asked = jobs_argument(jobs);
    const py::module_ pandas = pandas_for("trcx.catalog()");
    if (is_one_path(paths))
        throw py::type_error("catalog() takes a sequence of paths (find() gives an archive's)");
    const std::vector<path_argument> given = path_list(paths);
    std::vector<catalog_row> rows(given.size());
    {
        py::gil_scoped_release unlocked;
        for_each_index(given.size(), thread_count(threads_asked, given.size()), [&](std::size_t i) {
            catalog_row& r = rows[i];
            r.read = trcx::read_result_file(trcx::path_from_name(given[i].bytes));
            r.failure = trcx::load_failure(r.read);
            r.entry = trcx::catalog_entry_of(r.read.file, r.failure, encoding);
        });
    }

    const py::object fsdecode = py::module_::import("os").attr("fsdecode");
    const py::object none = py::none();
    auto number = [&](bool given, auto v) { return given ? py::cast(v) : none; };
    auto value = [&](const trcx::figure& f) { return f.ok() ? py::cast(f.value()) : none; };
    py::list path, size, title, carrier, start, stop, ff1, ff2, rf1, rf2, segments, points, spurs,
        translation, refusal;
    std::vector<py::list> spot(trcx::catalog_decades.size());
    std::vector<py::list> whole(5);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const catalog_row& r = rows[i];
        const trcx::catalog_entry& e = r.entry;
        const bool loaded = r.failure.empty();
        path.append(fsdecode(given[i].given));
        size.append(number(r.read.opened && r.read.error == 0, r.read.size));
        title.append(loaded ? py::object(py::str(e.title)) : none);
        carrier.append(number(loaded, e.carrier));
        start.append(e.start ? py::cast(*e.start) : none);
        stop.append(e.stop ? py::cast(*e.stop) : none);
        ff1.append(number(loaded, e.ranges.ff1)), ff2.append(number(loaded, e.ranges.ff2));
        rf1.append(number(loaded, e.ranges.rf1)), rf2.append(number(loaded, e.ranges.rf2));
        segments.append(number(e.translated, e.segments_printed));
        points.append(number(e.translated, e.points));
        spurs.append(number(e.translated, e.spurs.size()));
        translation.append(e.translated ? "accepted" : loaded ? "refused" : "not loaded");
        refusal.append(e.refusal.empty() ? none
                       : loaded          ? py::cast("trcxlate refuses " + e.refusal)
                                         : py::cast(e.refusal));
        for (std::size_t d = 0; d < spot.size(); ++d)
            spot[d].append(d < e.spot.size() ? value(e.spot[d]) : none);
        using whole_figures = std::array<const trcx::figure*, 5>;
        const whole_figures figures =
            e.whole ? whole_figures{&e.whole->integrated_dbc, &e.whole->rms_phase_rad,
                                    &e.whole->rms_jitter_s, &e.whole->total_jitter_s,
                                    &e.whole->residual_fm_hz}
                    : whole_figures{};
        for (std::size_t k = 0; k < whole.size(); ++k)
            whole[k].append(figures[k] ? value(*figures[k]) : none);
    }
    const py::object array = pandas.attr("array");
    auto integers = [&](const py::list& l) { return array(l, "dtype"_a = "Int64"); };
    auto reals = [&](const py::list& l) {
        return array(l, "dtype"_a = "Float64").attr("astype")("float64");
    };
    py::dict columns;
    columns["path"] = path;
    columns["size"] = integers(size);
    columns["title"] = title;
    columns["carrier_hz"] = reals(carrier);
    columns["start"] = start;
    columns["stop"] = stop;
    columns["ff1"] = integers(ff1);
    columns["ff2"] = integers(ff2);
    columns["rf1"] = integers(rf1);
    columns["rf2"] = integers(rf2);
    columns["segments_printed"] = integers(segments);
    columns["points"] = integers(points);
    columns["spurs"] = integers(spurs);
    columns["translation"] = translation;
    columns["refusal"] = refusal;
    for (std::size_t d = 0; d < spot.size(); ++d)
        columns[py::str(trcx::catalog_decade_column(trcx::catalog_decades[d]))] = reals(spot[d]);
    const char* const whole_names[] = {"integrated_dbc", "rms_phase_rad", "jitter_s",
                                       "total_jitter_s", "residual_fm_hz"};
    for (std::size_t k = 0; k < whole.size(); ++k)
        columns[whole_names[k]] = reals(whole[k]);
    return pandas.attr("DataFrame")(columns);
}

} // namespace

void bind_archives(py::module_& m)
{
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
    m.def(
        "catalog", &catalog, "paths"_a, "jobs"_a = py::none(), py::kw_only(),
        "title_encoding"_a = "cp437",
        R"(catalog(paths: Iterable[str | bytes | os.PathLike], jobs: int | None = None, *, title_encoding: str = 'cp437') -> pandas.DataFrame

One row per file of paths (find() gives an archive's), read on jobs threads (None: one a
core), in the order given, with the columns of the files table resdump catalog writes: path,
size (bytes), title, carrier_hz, start and stop (ISO 8601 text, None when the stored fields
make no date and time), ff1, ff2, rf1, rf2 (the ranges), segments_printed, points and spurs
(what the translation prints; spurs above 0 Hz), translation ('accepted', 'refused' or 'not
loaded'), refusal (in resdump check's words), the spot noise L(f) in dBc/Hz at each decade
from 1 Hz to 100 MHz (spot_1hz, spot_10hz, ..., spot_100mhz; NaN where the curve does not
reach), then integrated_dbc, rms_phase_rad, jitter_s, total_jitter_s and residual_fm_hz of
the whole curve. Amplitudes are read as single-sideband phase noise L(f) in dBc/Hz.

A file that cannot be read or loaded is a row too, its refusal saying why, the columns it
cannot fill missing (None, NaN or <NA>); nothing is raised for it.)");
}

} // namespace trcx_python

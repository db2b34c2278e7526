// Many files at once: one long DataFrame of their points, filled column by column on the
// module's threads; and a catalogue of an archive, one row per file, its figures computed there
// too. Python sees each file once, never each point.

#include "bound_types.hpp"
#include "threads.hpp"
#include "trcx/file_name.hpp"
#include "trcx/translation.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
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

// What the catalogue keeps of one file, worked out on a thread of its own.
struct catalog_entry {
    trcx::read_result read;
    std::string verdict; // "ok", or why the translation cannot be made
    int printed_segments = 0;
    long points = 0;
    long spurs = 0;
    std::vector<double> decades;
    std::vector<double> spot; // at each of decades
    double jitter_s = trcx::no_value;
};

void survey(const std::string& path, catalog_entry& e)
{
    e.read = trcx::read_result_file(trcx::path_from_name(path));
    e.verdict = trcx::load_failure(e.read);
    if (!e.verdict.empty()) return;
    const trcx::translation_plan& plan = e.read.file.plan;
    if (plan.refused) {
        e.verdict = "trcxlate refuses " + trcx::describe(plan.refusal);
        return;
    }
    e.verdict = "ok";
    const trcx::MEASUREMENT& record = *e.read.file.record;
    e.printed_segments = plan.count;
    for (int i = 0; i < plan.count; ++i) {
        const trcx::printed_segment& s = plan.segments[i];
        const trcx::segment_points points(record, s);
        for (int b = s.first_bin; b <= s.last_bin; ++b)
            e.spurs += points.at(b).spur;
        e.points += s.last_bin - s.first_bin + 1;
    }
    const trcx::noise_curve curve = trcx::build_noise_curve(record, plan);
    e.decades = trcx::decade_offsets(curve);
    for (const double d : e.decades)
        e.spot.push_back(trcx::spot_noise(curve, d).value());
    e.jitter_s = trcx::integrate_whole_curve(curve).rms_jitter_s.value();
}

// "spot_1Hz", "spot_10kHz", "spot_100mHz": the column of a decade's spot noise.
std::string decade_column(double decade)
{
    const int k = static_cast<int>(std::lround(std::log10(decade)));
    static const char* const prefixes[] = {"p", "n", "u", "m", "", "k", "M", "G", "T"};
    const int group = k >= 0 ? k / 3 : -((-k + 2) / 3);
    if (group < -4 || group > 4) return "spot_1e" + std::to_string(k) + "Hz";
    std::string digits = "1";
    digits.append(static_cast<std::size_t>(k - 3 * group), '0');
    return "spot_" + digits + prefixes[group + 4] + "Hz";
}

py::object catalog(const py::object& paths, const py::object& jobs,
                   const std::string& title_encoding)
{
    const trcx::text_encoding encoding = encoding_argument(title_encoding);
    const unsigned threads_asked = jobs_argument(jobs);
    const py::module_ pandas = pandas_for("trcx.catalog()");
    if (is_one_path(paths))
        throw py::type_error("catalog() takes a sequence of paths (find() gives an archive's)");
    const std::vector<path_argument> given = path_list(paths);
    std::vector<catalog_entry> entries(given.size());
    {
        py::gil_scoped_release unlocked;
        for_each_index(given.size(), thread_count(threads_asked, given.size()),
                       [&](std::size_t i) { survey(given[i].bytes, entries[i]); });
    }

    std::map<double, std::string> decade_columns;
    for (const catalog_entry& e : entries)
        for (const double d : e.decades)
            decade_columns.emplace(d, decade_column(d));
    const py::object fsdecode = py::module_::import("os").attr("fsdecode");
    const py::object none = py::none();
    py::list path, size, title, carrier, start, stop, ff1, ff2, rf1, rf2, segments, points, spurs,
        verdict, jitter;
    std::map<double, py::list> spot;
    for (const auto& [d, name] : decade_columns)
        spot[d] = py::list();
    auto iso = [](const trcx::TIMEDATE& t) -> py::object {
        const py::object when = date_time(t);
        return py::hasattr(when, "isoformat") ? when.attr("isoformat")() : py::none();
    };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const catalog_entry& e = entries[i];
        const bool loaded =
            e.read.error == 0 && e.read.kind == trcx::file_kind::regular && e.read.file.loaded();
        const bool ok = e.verdict == "ok";
        path.append(fsdecode(given[i].given));
        size.append(e.read.opened && e.read.error == 0 ? py::object(py::int_(e.read.size)) : none);
        verdict.append(e.verdict);
        if (loaded) {
            const trcx::MEASUREMENT& r = *e.read.file.record;
            const trcx::segment_ranges& ranges = e.read.file.report.ranges;
            title.append(title_text(r, encoding));
            carrier.append(r.Carrier);
            start.append(iso(r.Starttime));
            stop.append(iso(r.Stoptime));
            ff1.append(ranges.ff1), ff2.append(ranges.ff2);
            rf1.append(ranges.rf1), rf2.append(ranges.rf2);
        } else {
            for (py::list* column : {&title, &carrier, &start, &stop, &ff1, &ff2, &rf1, &rf2})
                column->append(none);
        }
        segments.append(ok ? py::object(py::int_(e.printed_segments)) : none);
        points.append(ok ? py::object(py::int_(e.points)) : none);
        spurs.append(ok ? py::object(py::int_(e.spurs)) : none);
        jitter.append(std::isnan(e.jitter_s) ? none : py::object(py::float_(e.jitter_s)));
        for (auto& [d, column] : spot) {
            py::object value = none;
            for (std::size_t k = 0; k < e.decades.size(); ++k)
                if (e.decades[k] == d && !std::isnan(e.spot[k])) value = py::float_(e.spot[k]);
            column.append(value);
        }
    }
    const py::object integers = pandas.attr("array");
    py::dict columns;
    columns["path"] = path;
    columns["size"] = integers(size, "dtype"_a = "Int64");
    columns["title"] = title;
    columns["carrier"] = integers(carrier, "dtype"_a = "Float64").attr("astype")("float64");
    columns["start"] = start;
    columns["stop"] = stop;
    columns["ff1"] = integers(ff1, "dtype"_a = "Int64");
    columns["ff2"] = integers(ff2, "dtype"_a = "Int64");
    columns["rf1"] = integers(rf1, "dtype"_a = "Int64");
    columns["rf2"] = integers(rf2, "dtype"_a = "Int64");
    columns["segments_printed"] = integers(segments, "dtype"_a = "Int64");
    columns["points"] = integers(points, "dtype"_a = "Int64");
    columns["spurs"] = integers(spurs, "dtype"_a = "Int64");
    columns["verdict"] = verdict;
    for (const auto& [d, name] : decade_columns)
        columns[py::str(name)] =
            py::module_::import("numpy").attr("array")(spot[d], "dtype"_a = "float64");
    columns["jitter_s"] = py::module_::import("numpy").attr("array")(jitter, "dtype"_a = "float64");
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
core), in the order given: path, size (bytes), title, carrier (Hz), start and stop (ISO 8601
text, None when the stored fields make no date and time), ff1, ff2, rf1, rf2 (the ranges),
segments_printed, points and spurs (what the translation prints), verdict ('ok', or in
resdump check's words why the file cannot be loaded or translated), then the spot noise
L(f) in dBc/Hz at each decade some file's curve covers (columns spot_1Hz, spot_10Hz, ...,
spot_1MHz, ...; NaN where a file's curve does not reach) and jitter_s, the RMS jitter in
seconds of the noise integrated over the whole curve. Amplitudes are read as single-sideband
phase noise L(f) in dBc/Hz, spurs left out of the curve.

A file that cannot be read or loaded is a row too, its verdict saying why, the columns it
cannot fill missing (None, NaN or <NA>); nothing is raised for it.)");
}

} // namespace trcx_python

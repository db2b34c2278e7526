// A population view of many Measurements, as resdump envelope gives it: the library's
// envelope_of over each file's curve on one log-frequency grid, as a DataFrame of a row per group
// and grid offset, and the outliers as another. Both come from the one computation.

#include "trcx/population.hpp"

#include "bound_types.hpp"
#include "threads.hpp"
#include "trcx/file_name.hpp"

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace trcx_python {

using namespace pybind11::literals;

namespace {

// What one computation leaves for either DataFrame. It holds Python objects, so it must be copied
// and destroyed with the GIL held.
struct population_run {
    // In the order given: levels[p] of a group belongs to percentiles[p].
    std::vector<double> percentiles;
    std::vector<py::object> filenames; // of each unit
    trcx::population_envelope envelope;
};

// Reads the percentiles into doubles, keeping their order, and refuses an empty list, a repeated
// value or one outside 0 to 100.
std::vector<double> percentiles_argument(const py::object& given)
{
    std::vector<double> out;
    // A string is iterable too, and float() reads digits: "50" would otherwise pass as the
    // percentiles 5 and 0.
    if (!py::isinstance<py::iterable>(given) || py::isinstance<py::str>(given))
        throw py::type_error("percentiles: a sequence of numbers from 0 to 100");
    for (const py::handle p : given) {
        const double v = py::float_(py::reinterpret_borrow<py::object>(p)).cast<double>();
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(v >= 0 && v <= 100))
            throw py::value_error("percentiles: each lies from 0 to 100, not " +
                                  py::str(py::float_(v)).cast<std::string>());
        // Compared as doubles, so 5 and 5.0 are the same. Two equal percentiles would share a
        // column name, and one would overwrite the other in the DataFrame.
        for (const double before : out)
            if (before == v)
                throw py::value_error("percentiles: " + py::str(py::float_(v)).cast<std::string>() +
                                      " is given twice");
        out.push_back(v);
    }
    if (out.empty()) throw py::value_error("percentiles: at least one");
    return out;
}

// The folder a Measurement's file was found in, as resdump names it; "" without a filename.
std::string folder_of(const py::object& filename, const py::object& fsencode)
{
    // As for trcx.loads() without a filename: such Measurements all share the empty folder.
    if (filename.is_none()) return {};
    // fsencode gives the name's raw bytes, so one that is not valid text survives. parent_path
    // then works on the name alone without a look at the disk: runs/a.bin gives runs, and a bare
    // a.bin gives nothing.
    const std::string bytes = fsencode(filename).cast<std::string>();
    return trcx::name_of(trcx::path_from_name(bytes).parent_path());
}

// Checks the arguments, collects the usable files with the GIL held, reads each one's curve on
// several threads, drops copies and computes the envelope from the rest. Whatever needs Python is
// done before or between the unlocked blocks.
population_run population(const py::iterable& measurements, const std::string& by,
                          const py::object& percentiles, int per_decade,
                          std::optional<double> outlier_db)
{
    trcx::grouping_choice choice = trcx::grouping_named(by);
    if (!choice.chosen) throw py::value_error("by: " + choice.refusal);
    const trcx::grouping grouping = std::move(*choice.chosen);
    if (per_decade < 1 || per_decade > 1000)
        throw py::value_error("per_decade: from 1 to 1000, not " + std::to_string(per_decade));
    population_run run;
    run.percentiles = percentiles_argument(percentiles);

    const py::object fsencode = py::module_::import("os").attr("fsencode");
    py::list held; // keeps every file's data alive while the threads read it
    // This and the two vectors below run in parallel: index i is the same file in each. The
    // pointers are plain ones, and measurements may be a generator that keeps nothing, hence the
    // list above.
    std::vector<const measurement_data*> files;
    std::vector<py::object> filenames;
    std::vector<std::string> folders;
    for (const py::handle item : measurements) {
        // As to_dataframe: what load_many() could not load, and what the translation refuses,
        // has no curve to give.
        if (PyExceptionInstance_Check(item.ptr())) continue;
        if (!py::isinstance<measurement>(item))
            throw py::type_error("envelope() takes Measurements (and, left out, the exceptions "
                                 "load_many() gives for the files it could not load)");
        const measurement& m = item.cast<const measurement&>();
        // Skipped before anything is appended, so the parallel vectors stay in step.
        if (m.data->plan().refused) continue;
        held.append(item);
        files.push_back(m.data.get());
        filenames.push_back(m.filename);
        folders.push_back(folder_of(m.filename, fsencode));
    }

    // Sized beforehand so that each thread writes only to the slots of its own index and needs no
    // lock. A slot stays empty when the grouping leaves the file out, as for a title the
    // expression does not match.
    std::vector<std::optional<trcx::population_unit>> made(files.size());
    std::vector<std::size_t> digests(files.size());
    {
        // The threads read only C++ data, which is why the folders were worked out as strings
        // beforehand.
        py::gil_scoped_release unlocked;
        for_each_index(files.size(), thread_count(0, files.size()), [&](std::size_t i) {
            const measurement_data& d = *files[i];
            made[i] = trcx::unit_of(d.record(), d.plan(), grouping, folders[i], per_decade);
            digests[i] = trcx::bytes_digest(d.read.bytes);
        });
    }
    // Copies among the files the grouping keeps, as resdump envelope finds them.
    std::vector<std::size_t> kept, kept_digests;
    // From here on positions count the kept files, and kept leads back to the file: if made[1] is
    // empty among four, kept is 0, 2, 3.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (made[i]) {
            kept.push_back(i);
            kept_digests.push_back(digests[i]);
        }
    // For each kept file, the position of the first one with the same bytes. The digest only
    // proposes a match and the function below confirms it, since different bytes can share a
    // digest.
    const std::vector<std::size_t> first =
        trcx::first_copies(kept_digests, [&](std::size_t a, std::size_t b) {
            // A load keeps no more bytes than a result file can hold, so two longer files can
            // agree in the bytes kept and still differ in size.
            const trcx::read_result& ra = files[kept[a]]->read;
            const trcx::read_result& rb = files[kept[b]]->read;
            return ra.size == rb.size && ra.bytes == rb.bytes;
        });
    std::vector<trcx::population_unit> units;
    for (std::size_t u = 0; u < kept.size(); ++u) {
        // Only a first copy has its own position here: with the third file a copy of the first,
        // first is 0, 1, 0 and the third is dropped.
        if (first[u] != u) continue;
        // Units and filenames grow together, so a unit's index in the envelope also finds its
        // filename.
        units.push_back(std::move(*made[kept[u]]));
        run.filenames.push_back(filenames[kept[u]]);
    }
    trcx::envelope_request request;
    request.by = grouping.kind;
    request.per_decade = per_decade;
    request.percentiles = run.percentiles;
    // Empty when the call comes from envelope_frame, which reads no outliers.
    request.outlier_db = outlier_db;
    {
        py::gil_scoped_release unlocked;
        run.envelope = trcx::envelope_of(units, request);
    }
    return run;
}

// Goes over the groups twice, once to count the rows and once to fill arrays of that size. Groups
// of 3 and 5 offsets make 8 rows, the second group starting at row 3.
py::object envelope_frame(const py::iterable& measurements, const std::string& by,
                          const py::object& percentiles, int per_decade)
{
    const py::module_ pandas = pandas_for("trcx.envelope()");
    const population_run run = population(measurements, by, percentiles, per_decade, std::nullopt);
    std::size_t rows = 0;
    for (const trcx::envelope_group& g : run.envelope.groups)
        rows += g.offset_hz.size();
    const auto total = static_cast<py::ssize_t>(rows);
    py::list group;
    py::array_t<double> carrier(total), offset(total);
    py::array_t<std::int64_t> count(total);
    std::vector<py::array_t<double>> levels;
    // Each array is constructed separately. Copies of one py::array_t would share a single buffer,
    // and every percentile would show the last one's values.
    for (std::size_t p = 0; p < run.percentiles.size(); ++p)
        levels.emplace_back(total);
    std::size_t row = 0;
    for (const trcx::envelope_group& g : run.envelope.groups) {
        // Made once per group, so its rows refer to one string object.
        const py::str name(g.name);
        for (std::size_t i = 0; i < g.offset_hz.size(); ++i, ++row) {
            group.append(name);
            carrier.mutable_at(row) = g.carrier;
            offset.mutable_at(row) = g.offset_hz[i];
            count.mutable_at(row) = g.count[i];
            for (std::size_t p = 0; p < levels.size(); ++p)
                levels[p].mutable_at(row) = g.levels[p][i];
        }
    }
    py::dict columns;
    // The explicit dtype keeps plain Python strings; left to itself, pandas.array would infer a
    // string type of its own.
    columns["group"] = pandas.attr("array")(group, "dtype"_a = "object");
    columns["carrier_hz"] = carrier;
    columns["offset_hz"] = offset;
    columns["files"] = count;
    for (std::size_t p = 0; p < levels.size(); ++p)
        columns[py::str(trcx::percentile_column(run.percentiles[p]))] = levels[p];
    return pandas.attr("DataFrame")(columns);
}

// Runs the same computation as envelope_frame with the threshold set, then gives one row per
// outlier. With none found the DataFrame still has its four columns.
py::object outlier_frame(const py::iterable& measurements, double db, const std::string& by,
                         const py::object& percentiles, int per_decade)
{
    // Zero is allowed; negative numbers, NaN and infinity are refused before any file is read.
    if (!(db >= 0) || !std::isfinite(db))
        throw py::value_error("db: the excess is a number of dB, 0 or more");
    const py::module_ pandas = pandas_for("trcx.outliers()");
    const population_run run = population(measurements, by, percentiles, per_decade, db);
    const py::object fsdecode = py::module_::import("os").attr("fsdecode");
    const auto total = static_cast<py::ssize_t>(run.envelope.outliers.size());
    py::list file, group;
    py::array_t<double> offset(total), excess(total);
    py::ssize_t row = 0;
    for (const trcx::envelope_outlier& o : run.envelope.outliers) {
        // o.unit counts the files left after copies were dropped, not those passed in, so only
        // run.filenames may be indexed with it. A file given twice appears under the name of its
        // first copy.
        const py::object& name = run.filenames[o.unit];
        // fsdecode raises TypeError for None, so a Measurement without a filename keeps None in
        // the column.
        file.append(name.is_none() ? py::none() : fsdecode(name));
        group.append(py::str(run.envelope.groups[o.group].name));
        offset.mutable_at(row) = o.offset_hz;
        excess.mutable_at(row) = o.excess_db;
        ++row;
    }
    py::dict columns;
    columns["file"] = pandas.attr("array")(file, "dtype"_a = "object");
    columns["group"] = pandas.attr("array")(group, "dtype"_a = "object");
    columns["offset_hz"] = offset;
    columns["excess_db"] = excess;
    return pandas.attr("DataFrame")(columns);
}

} // namespace

void bind_population(py::module_& m)
{
    // The default percentiles are one object made at import and shared by later calls; as a tuple
    // it cannot be changed between them.
    m.def(
        "envelope", &envelope_frame, "measurements"_a, "by"_a = "carrier",
        "percentiles"_a = py::make_tuple(5, 50, 95), "per_decade"_a = trcx::default_per_decade,
        R"(envelope(measurements: Iterable[Measurement | Exception], by: str = 'carrier', percentiles: Iterable[float] = (5, 50, 95), per_decade: int = 10) -> pandas.DataFrame

The population view resdump envelope gives, one row per group and grid offset: columns group,
carrier_hz (the carrier every file of the group shares, NaN when they differ), offset_hz,
files (how many of the group's files were measured at that offset), then p5, p50, p95 (one a
percentile asked, named p<value>: p2.5), in dBc/Hz; the same numbers resdump envelope --csv
writes for the same files.

Each file's noise curve is read on the grid 10^(k/per_decade) Hz with the power law between its
points, as spot_noise reads it; a file counts nowhere in a gap of its curve or beyond its first
or last point, and at an offset no file measured the percentiles are NaN. Percentiles
interpolate linearly between the order statistics, as numpy's default. by groups the files:
'carrier', 'folder' (the folder of each Measurement's filename) or 'title=REGEX' (the
expression's first capture group, or its whole match, in the title read as code page 437; a
file whose title it finds nothing in is left out). Files of the same bytes count once; the
exceptions load_many() returns and files the translation refuses are left out.)");
    // db has no default, so a call has to name its threshold; the other defaults repeat those of
    // envelope, so that both describe the same groups.
    m.def(
        "outliers", &outlier_frame, "measurements"_a, "db"_a, "by"_a = "carrier",
        "percentiles"_a = py::make_tuple(5, 50, 95), "per_decade"_a = trcx::default_per_decade,
        R"(outliers(measurements: Iterable[Measurement | Exception], db: float, by: str = 'carrier', percentiles: Iterable[float] = (5, 50, 95), per_decade: int = 10) -> pandas.DataFrame

The files of envelope(measurements, by, percentiles, per_decade) that lie more than db dB above
their group's highest percentile at some grid offset where 3 or more of the group's files were
measured, as resdump envelope --outliers names them: columns file (the filename as
os.fsdecode gives it), group, offset_hz (where it lies furthest above) and excess_db (by how
much), by group, then in the order given.)");
}

} // namespace trcx_python

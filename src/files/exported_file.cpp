/*
 * Gathers one loaded result file into an exported_file: parallel columns with one entry per
 * printed point, and a list of named, typed fields. Small helpers wrap text, numbers and raw bytes
 * as exported_value, an empty shape marking a scalar. exported_file_of fills the columns first,
 * then the fields taken from the record and its report, and last the wide catalogue columns whose
 * names those fields have not used. That order decides which value a shared name keeps.
 */
#include "trcx/exported_file.hpp"

#include "trcx/content_hash.hpp"
#include "trcx/oddities.hpp"
#include "trcx/segments.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace trcx {

namespace {

exported_value text(std::string t)
{
    exported_value v;
    v.texts.push_back(std::move(t));
    return v;
}

exported_value texts(std::vector<std::string> t)
{
    exported_value v;
    v.type = exported_value::kind::texts;
    v.texts = std::move(t);
    return v;
}

// Copies as many doubles as the product of `shape`, so `first` must point at that many in a row:
// {50} copies 50, {3, 4} copies 12 with the last index running fastest. An empty shape leaves the
// product at 1, which is a scalar.
exported_value reals(const double* first, std::vector<std::size_t> shape)
{
    std::size_t count = 1;
    for (const std::size_t n : shape)
        count *= n;
    exported_value v;
    v.type = exported_value::kind::reals;
    v.reals.assign(first, first + count);
    v.shape = std::move(shape);
    return v;
}

// The address of the parameter is good enough here, since reals copies the value before this
// returns.
exported_value real(double x)
{
    return reals(&x, {});
}

exported_value integers(std::vector<long long> values, std::vector<std::size_t> shape)
{
    exported_value v;
    v.type = exported_value::kind::integers;
    v.integers = std::move(values);
    v.shape = std::move(shape);
    return v;
}

exported_value integer(long long x)
{
    return integers({x}, {});
}

exported_value bytes(const char* first, std::size_t count)
{
    exported_value v;
    v.type = exported_value::kind::bytes;
    v.bytes.assign(first, first + count);
    v.shape = {count};
    return v;
}

// As resdump info says it: the stored fields as they are.
std::string date_time(const TIMEDATE& t)
{
    char out[64];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", t.yr, t.mo, t.day, t.hr, t.min,
                  t.sec);
    return out;
}

// An empty cell gives a default exported_value; exported_file_of passes such cells over before it
// gets here.
exported_value cell_value(const catalog_cell& c)
{
    switch (c.type) {
    case catalog_cell::kind::integer:
        return integer(c.integer);
    case catalog_cell::kind::real:
        return real(c.real);
    case catalog_cell::kind::text:
        return text(c.text);
    case catalog_cell::kind::none:
        break;
    }
    return {};
}

} // namespace

exported_field text_field(std::string name, std::string value)
{
    return {std::move(name), text(std::move(value))};
}

// `read` must hold a loaded record, which is dereferenced at once. `place` is stored as given,
// while `path` becomes a field and also goes to the catalogue.
exported_file exported_file_of(const std::string& place, const std::string& path,
                               const read_result& read, const catalog_request& request)
{
    const result_file& file = read.file;
    const MEASUREMENT& m = *file.record;
    exported_file e;
    e.place = place;
    // Counts the header lines too, at least 6 of them, so as a reservation it is a little more
    // than the bins of the plan; the "lines" field gives the same number.
    const long count = translation_lines(m, file.plan);
    for (auto* column : {&e.frequency_hz, &e.amplitude})
        column->reserve(static_cast<std::size_t>(std::max(0L, count)));
    // Each call appends once to all six columns, which keeps them the same length and lets one
    // index pick out a point across them.
    for_each_printed_point(
        m, file.plan, [](const printed_segment&) {},
        [&](const printed_segment& s, int bin, const trace_point& p, std::int16_t) {
            e.frequency_hz.push_back(p.freq);
            e.amplitude.push_back(p.ampl);
            e.spur.push_back(p.spur ? 1 : 0);
            e.kind.push_back(s.kind == segment_kind::fft ? 0 : 1);
            e.segment.push_back(s.index);
            e.bin.push_back(bin);
        });

    // Empty when the bytes held are not the whole file or no digest could be made; the field is
    // then left out rather than exported blank.
    const std::string sha256 = sha256_of(read);
    std::vector<exported_field>& f = e.fields;
    f.push_back({"path", text(path)});
    f.push_back({"title", text(shown_text(printed_title(m), request.encoding))});
    // The whole stored array, padding included, beside the title above, which is cut at its end,
    // stripped of trailing spaces and decoded.
    f.push_back({"title_bytes", bytes(m.Gtitle, sizeof m.Gtitle)});
    f.push_back({"carrier_hz", real(m.Carrier)});
    f.push_back({"start", text(date_time(m.Starttime))});
    f.push_back({"stop", text(date_time(m.Stoptime))});
    if (!sha256.empty()) f.push_back({"sha256", text(sha256)});
    const segment_ranges& r = file.report.ranges;
    f.push_back({"ranges", integers({r.ff1, r.ff2, r.rf1, r.rf2}, {4})});
    f.push_back({"rfa_bins_used", integer(m.Rfa_bins_used)});
    f.push_back({"lines", integer(count)});
    std::vector<std::string> notes;
    for (const oddity& note : find_oddities(file))
        notes.push_back(note.note);
    f.push_back({"notes", texts(std::move(notes))});
    std::vector<std::string> devices;
    std::vector<char> controls;
    // Both lists are filled in this one order, so that a device's name and its control byte share
    // an index.
    for (const DEVICE* d : {&m.MUut, &m.MRef, &m.MExt, &m.MCnv}) {
        devices.push_back(shown_text(stored_string(d->dev, sizeof d->dev), request.encoding));
        controls.push_back(d->ctrl);
    }
    f.push_back({"devices", texts(std::move(devices))});
    f.push_back({"device_controls", bytes(controls.data(), controls.size())});
    f.push_back({"fft_tags", reals(&m.Fft_tags[0][0], {fft_segments, 4})});
    f.push_back({"hf_tags", reals(&m.Hf_tags[0][0], {hf_segments, 5})});
    f.push_back({"mstate", reals(m.Mstate, {50})});
    // Flattened to one dimension and cut to the number of values the report says were read, which
    // may end partway through a row.
    f.push_back({"caltones",
                 reals(&m.Caltones[0][0], {static_cast<std::size_t>(file.report.caltones_read)})});

    catalog_file as_file{path, std::nullopt, sha256};
    if (read.opened && read.error == 0) as_file.size = static_cast<long long>(read.size);
    const catalog_rows rows =
        catalog_rows_of(catalog_entry_of(file, "", request), as_file, request);
    const std::vector<catalog_column> columns = catalog_columns(catalog_table::wide, request);
    // Marks the end of the fields added above. A catalogue column is compared with those alone,
    // not with columns added by the loop.
    const std::size_t header = f.size();
    for (std::size_t i = 0; i < columns.size() && i < rows.wide.size(); ++i) {
        if (rows.wide[i].type == catalog_cell::kind::none) continue;
        const auto named = [&](const exported_field& x) { return x.name == columns[i].name; };
        if (std::any_of(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(header), named))
            continue;
        f.push_back({columns[i].name, cell_value(rows.wide[i])});
    }
    return e;
}

} // namespace trcx

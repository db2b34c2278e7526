/*
 * Turns one result file into a summary entry, and the entry into typed cells for SQL tables.
 * catalog_entry_of gathers the values, stopping early for a file that did not load or whose
 * translation is refused. The field functions then put each value with its column name and type
 * through row, so one piece of code yields both the column list (catalog_columns, from an empty
 * entry) and the matching cells (catalog_rows_of). Entry, columns and rows must therefore be made
 * from the same request. mark_duplicate works afterwards, on finished rows.
 */
#include "trcx/catalog_entry.hpp"

#include "trcx/frequency_text.hpp"
#include "trcx/oddities.hpp"
#include "trcx/translation.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <set>
#include <string_view>

namespace trcx {

std::optional<std::string> iso_date_time(const TIMEDATE& t)
{
    // A calendar date and time of day, as check's notes judge them; and a year from 0 to 9999,
    // which the four digits of ISO 8601 can write (the stored field reaches 32767).
    if (t.mo < 1 || t.mo > 12 || t.day < 1) return std::nullopt;
    // The month is already known to be 1 to 12 when days_in_month is asked. A second of 60 is
    // refused.
    if (t.day > days_in_month(t.yr, t.mo) || t.hr < 0 || t.hr > 23 || t.min < 0 || t.min > 59 ||
        t.sec < 0 || t.sec > 59 || t.yr < 0 || t.yr > 9999)
        return std::nullopt;
    // The checked ranges hold the text to 19 characters, so it fits with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", t.yr, t.mo, t.day, t.hr,
                  t.min, t.sec);
    return std::string(text);
}

std::string catalog_decade_column(double hz)
{
    return "spot_" + frequency_column_name(hz);
}

// A text such as "1.5 kHz" becomes "1p5khz": the space goes, capitals turn small, the point
// becomes p and other characters an underscore. Frequencies that agree in the six digits and unit
// share a name, which repeated_column can find.
std::string frequency_column_name(double hz)
{
    // readable_frequency's six digits and unit, written as a name can hold them.
    std::string name;
    for (const char c : readable_frequency(hz)) {
        if (c == ' ') continue;
        if (c >= 'A' && c <= 'Z')
            name += static_cast<char>(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
        else
            name += c == '.' ? 'p' : '_';
    }
    return name;
}

// Bands keep the order of their first request. Only an exact match of both edges counts as a
// repeat, since a second copy would give the wide table two sets of columns with the same names.
void catalog_request::add_band(band_edges band)
{
    for (const band_edges& b : bands)
        if (b.from_hz == band.from_hz && b.to_hz == band.to_hz) return;
    bands.push_back(band);
}

void catalog_request::add_spot(double offset_hz)
{
    if (std::find(spots.begin(), spots.end(), offset_hz) == spots.end()) spots.push_back(offset_hz);
}

// Returns the first name met a second time, so a, b, b, a gives b; an empty string means that all
// names differ. The set holds views into the caller's columns, which outlive it.
std::string repeated_column(const std::vector<catalog_column>& columns)
{
    std::set<std::string_view> seen;
    for (const catalog_column& c : columns)
        if (!seen.insert(c.name).second) return c.name;
    return {};
}

catalog_entry catalog_entry_of(const result_file& file, const std::string& load_failure,
                               const catalog_request& request, foreign_kind foreign)
{
    catalog_entry e;
    // Checked before the record is touched: with a load failure, file is not read at all, and the
    // entry keeps only the reason and the foreign kind.
    if (!load_failure.empty()) {
        e.refusal = load_failure;
        e.foreign = foreign;
        return e;
    }
    const MEASUREMENT& m = *file.record;
    e.loaded = true;
    e.title = shown_text(printed_title(m), request.encoding);
    e.carrier = m.Carrier;
    e.start = iso_date_time(m.Starttime);
    e.stop = iso_date_time(m.Stoptime);
    e.ranges = file.report.ranges;
    e.translated = !file.plan.refused;
    // A refused file still has its title, times and ranges. Its spot values, bands, gaps and spurs
    // stay empty, and the field functions test for that before indexing.
    if (file.plan.refused) {
        e.refusal = describe(file.plan.refusal);
        return e;
    }
    e.segments_printed = file.plan.count;
    // Both end bins belong to the segment, hence the + 1: bins 3 to 10 are 8 points.
    for (int i = 0; i < file.plan.count; ++i)
        e.points += file.plan.segments[i].last_bin - file.plan.segments[i].first_bin + 1;
    const noise_curve curve = build_noise_curve(m, file.plan);
    e.spurs = spur_table(curve);
    e.spans = curve_spans(curve);
    e.gaps = curve.gaps;
    for (const double offset : catalog_decades)
        e.spot.push_back(spot_noise(curve, offset));
    // The whole curve with the bands asked for: each point's terms worked out once for all.
    std::vector<band_edges> bands{whole_curve(curve)};
    // The whole curve stays at index 0 and the requested bands follow in request order. The split
    // below relies on this, taking the first result as whole and the rest as bands, so that
    // e.bands[i] answers request.bands[i].
    bands.insert(bands.end(), request.bands.begin(), request.bands.end());
    std::vector<band_noise> integrated = integrate_bands(curve, bands, request.gaps);
    e.whole = std::move(integrated.front());
    e.bands.assign(std::make_move_iterator(integrated.begin() + 1),
                   std::make_move_iterator(integrated.end()));
    for (const double offset : request.spots)
        e.spots.push_back(spot_noise(curve, offset));
    // The mask stays unset when the request has no limit line for this carrier, and the mask cells
    // are then empty.
    if (const limit_line* line = request.masks.for_carrier(m.Carrier))
        e.mask = check_mask(curve, line->points);
    return e;
}

// A NaN becomes an empty cell instead of a real one, so a value that could not be worked out does
// not reach the table as a number.
catalog_cell catalog_cell::of(double v)
{
    return std::isnan(v) ? catalog_cell{} : catalog_cell{kind::real, 0, v, {}};
}

namespace {

using cell = catalog_cell;

// One row being made: its cells, and the columns they go in when those are asked for. Every
// column is put whatever the entry holds, so that the columns made from an empty entry are those
// of every row.
struct row {
    // Either pointer may be null: catalog_columns sets just this one, and catalog_rows_of just the
    // cells.
    std::vector<catalog_column>* columns;
    std::vector<cell>* cells;

    void put(std::string name, const char* type, cell c) const
    {
        if (columns != nullptr) columns->push_back({std::move(name), type});
        if (cells != nullptr) cells->push_back(std::move(c));
    }
};

// Keeps a count of 0 distinct from a count that is not known, which gives an empty cell. The
// argument v is evaluated even when given is false, so callers must guard any dereference in it
// themselves.
cell count(bool given, long long v)
{
    return given ? cell::of(v) : cell{};
}

// Writes the fewest characters that read back as the same double, in fixed or exponent form,
// whichever is shorter: 1000 stays "1000" but 1000000 becomes "1e+06". A script that splits
// gap_list must accept both.
std::string shortest(double v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return {text, result.ptr};
}

// Why a band has no figure, or nothing: the file's refusal when it has no curve, else the first
// refused figure's reason, the integral's before the others.
cell band_refusal(const catalog_entry& e, const band_noise& b, const std::string& file_refusal)
{
    if (!e.translated) return cell::of(file_refusal);
    for (const figure* f : {&b.integrated_dbc, &b.rms_phase_rad, &b.rms_jitter_s, &b.total_jitter_s,
                            &b.residual_fm_hz})
        if (!f->ok()) return cell::of(describe(*f));
    return {};
}

cell spot_refusal(const catalog_entry& e, const figure& f, const std::string& file_refusal)
{
    if (!e.translated) return cell::of(file_refusal);
    return f.ok() ? cell{} : cell::of(describe(f));
}

// Serves both the bands table, with an empty prefix, and the wide table, with a prefix for each
// band. A null b is allowed and still puts each column, with empty figures.
void band_figures(const row& r, const std::string& prefix, const catalog_entry& e,
                  const band_noise* b, const std::string& file_refusal)
{
    const bool given = e.translated && b != nullptr;
    r.put(prefix + "integrated_dbc", "REAL", given ? cell::of(b->integrated_dbc) : cell{});
    r.put(prefix + "rms_phase_rad", "REAL", given ? cell::of(b->rms_phase_rad) : cell{});
    r.put(prefix + "rms_jitter_s", "REAL", given ? cell::of(b->rms_jitter_s) : cell{});
    r.put(prefix + "total_jitter_s", "REAL", given ? cell::of(b->total_jitter_s) : cell{});
    r.put(prefix + "residual_fm_hz", "REAL", given ? cell::of(b->residual_fm_hz) : cell{});
    // The inner test on given keeps b from being dereferenced when null, as count's arguments are
    // worked out before the call.
    r.put(prefix + "bridged", "INTEGER",
          count(given, given ? static_cast<long long>(b->bridged.size()) : 0));
    r.put(prefix + "refused", "TEXT",
          b != nullptr ? band_refusal(e, *b, file_refusal)
                       : (e.translated ? cell{} : cell::of(file_refusal)));
}

// The order of the puts is the column order of the files table and of the start of the wide table.
// A new column must go before duplicate_of, which has to stay last.
void file_fields(const row& r, const catalog_entry& e, const catalog_file& file, bool primary_key)
{
    const bool loaded = e.loaded;
    const bool translated = e.translated;
    r.put("path", primary_key ? "TEXT PRIMARY KEY" : "TEXT", cell::of(file.path));
    r.put("size", "INTEGER", file.size ? cell::of(*file.size) : cell{});
    r.put("title", "TEXT", loaded ? cell::of(e.title) : cell{});
    r.put("carrier_hz", "REAL", loaded ? cell::of(e.carrier) : cell{});
    r.put("start", "TEXT", e.start ? cell::of(*e.start) : cell{});
    r.put("stop", "TEXT", e.stop ? cell::of(*e.stop) : cell{});
    r.put("ff1", "INTEGER", count(loaded, e.ranges.ff1));
    r.put("ff2", "INTEGER", count(loaded, e.ranges.ff2));
    r.put("rf1", "INTEGER", count(loaded, e.ranges.rf1));
    r.put("rf2", "INTEGER", count(loaded, e.ranges.rf2));
    r.put("segments_printed", "INTEGER", count(translated, e.segments_printed));
    r.put("points", "INTEGER", count(translated, e.points));
    r.put("spurs", "INTEGER", count(translated, static_cast<long long>(e.spurs.size())));
    r.put("translation", "TEXT",
          cell::of(std::string(translated ? "accepted"
                               : loaded   ? "refused"
                                          : "not loaded")));
    // A file that loaded was refused by the translation, so its reason gets the prefix; a load
    // failure stands as it is. The emptiness test below looks at e.refusal, because the prefixed
    // text is never empty.
    const std::string refusal = loaded ? "trcxlate refuses " + e.refusal : e.refusal;
    r.put("refusal", "TEXT", e.refusal.empty() ? cell{} : cell::of(refusal));
    // Runs over the decades and not over e.spot, which is empty for a refused file, so that the
    // number of cells stays the same in each row.
    for (std::size_t i = 0; i < catalog_decades.size(); ++i)
        r.put(catalog_decade_column(catalog_decades[i]), "REAL",
              i < e.spot.size() ? cell::of(e.spot[i]) : cell{});
    const band_noise* whole = e.whole ? &*e.whole : nullptr;
    r.put("integrated_dbc", "REAL", whole ? cell::of(whole->integrated_dbc) : cell{});
    r.put("rms_phase_rad", "REAL", whole ? cell::of(whole->rms_phase_rad) : cell{});
    r.put("jitter_s", "REAL", whole ? cell::of(whole->rms_jitter_s) : cell{});
    r.put("total_jitter_s", "REAL", whole ? cell::of(whole->total_jitter_s) : cell{});
    r.put("residual_fm_hz", "REAL", whole ? cell::of(whole->residual_fm_hz) : cell{});
    // A mask check that was itself refused counts as no check: its margin, offset and both pass
    // cells stay empty, not 0.
    const bool masked = e.mask && e.mask->refusal == figure_refusal::none;
    r.put("mask_worst_margin_db", "REAL", masked ? cell::of(e.mask->worst_margin_db) : cell{});
    r.put("mask_worst_offset_hz", "REAL", masked ? cell::of(e.mask->worst_offset_hz) : cell{});
    r.put("mask_pass", "INTEGER", count(masked, masked && e.mask->pass));
    const bool spanned = !e.spans.empty();
    // Runs from the first span's start to the last span's end; gaps in between are not taken out
    // and are counted separately.
    r.put("curve_from_hz", "REAL", spanned ? cell::of(e.spans.front().from_hz) : cell{});
    r.put("curve_to_hz", "REAL", spanned ? cell::of(e.spans.back().to_hz) : cell{});
    r.put("gaps", "INTEGER", count(translated, static_cast<long long>(e.gaps.size())));
    r.put("mask_spurs_pass", "INTEGER", count(masked, masked && e.mask->spurs_pass));
    r.put("not_result_file", "TEXT",
          e.foreign == foreign_kind::none ? cell{}
                                          : cell::of(std::string(foreign_name(e.foreign))));
    r.put("sha256", "TEXT", file.sha256.empty() ? cell{} : cell::of(file.sha256));
    r.put("duplicate_of", "TEXT", cell{}); // last: mark_duplicate finds it there
}

// What the wide table holds beyond the files table's columns.
void wide_fields(const row& r, const catalog_entry& e, const catalog_request& request)
{
    // The gaps as "from_hz:to_hz" pairs, a space between them: a text a script splits.
    std::string gaps;
    // Gaps from 10 to 20 and from 300 to 400 give "10:20 300:400". A translated file with no gaps
    // passes an empty text, while a refused one gets an empty cell.
    for (const curve_gap& g : e.gaps)
        gaps += (gaps.empty() ? "" : " ") + shortest(g.from_hz) + ":" + shortest(g.to_hz);
    r.put("gap_list", "TEXT", e.translated ? cell::of(gaps) : cell{});
    const std::string file_refusal = e.refusal;
    for (std::size_t i = 0; i < request.bands.size(); ++i) {
        const band_edges& b = request.bands[i];
        // Edges named 12khz and 20mhz give columns such as band_12khz_20mhz_integrated_dbc.
        const std::string prefix =
            "band_" + frequency_column_name(b.from_hz) + "_" + frequency_column_name(b.to_hz) + "_";
        band_figures(r, prefix, e, i < e.bands.size() ? &e.bands[i] : nullptr, file_refusal);
    }
    for (std::size_t i = 0; i < request.spots.size(); ++i) {
        const std::string prefix = "spot_at_" + frequency_column_name(request.spots[i]) + "_";
        const figure* f = i < e.spots.size() ? &e.spots[i] : nullptr;
        r.put(prefix + "dbc_hz", "REAL", f ? cell::of(*f) : cell{});
        r.put(prefix + "refused", "TEXT",
              f ? spot_refusal(e, *f, file_refusal)
                : (e.translated ? cell{} : cell::of(file_refusal)));
    }
}

void spur_fields(const row& r, const std::string& path, const spur_entry& s)
{
    r.put("path", "TEXT REFERENCES files(path)", cell::of(path));
    r.put("frequency_hz", "REAL", cell::of(s.spur.freq));
    r.put("dbc", "REAL", cell::of(s.spur.dbc));
    r.put("kind", "TEXT", cell::of(std::string(kind_name(s.spur.kind))));
    r.put("segment", "INTEGER", cell::of(static_cast<long long>(s.spur.index)));
    r.put("bin", "INTEGER", cell::of(static_cast<long long>(s.spur.bin)));
    r.put("jitter_s", "REAL", cell::of(s.jitter_s));
}

void band_fields(const row& r, const std::string& path, const catalog_entry& e,
                 const band_edges& edges, const band_noise* b)
{
    r.put("path", "TEXT REFERENCES files(path)", cell::of(path));
    r.put("from_hz", "REAL", cell::of(edges.from_hz));
    r.put("to_hz", "REAL", cell::of(edges.to_hz));
    band_figures(r, "", e, b, e.refusal);
}

void spot_fields(const row& r, const std::string& path, const catalog_entry& e, double offset,
                 const figure* f)
{
    r.put("path", "TEXT REFERENCES files(path)", cell::of(path));
    r.put("offset_hz", "REAL", cell::of(offset));
    r.put("dbc_hz", "REAL", f && e.translated ? cell::of(*f) : cell{});
    r.put("refused", "TEXT",
          f ? spot_refusal(e, *f, e.refusal) : (e.translated ? cell{} : cell::of(e.refusal)));
}

void gap_fields(const row& r, const std::string& path, const curve_gap& g)
{
    r.put("path", "TEXT REFERENCES files(path)", cell::of(path));
    r.put("from_hz", "REAL", cell::of(g.from_hz));
    r.put("to_hz", "REAL", cell::of(g.to_hz));
}

} // namespace

// Runs the field functions with no cell list, so just names and types are kept and the values
// passed here are discarded. They have to be valid enough to read, which is why null pointers and
// placeholder numbers do.
std::vector<catalog_column> catalog_columns(catalog_table table, const catalog_request& request)
{
    std::vector<catalog_column> columns;
    const row r{&columns, nullptr};
    const catalog_entry none;
    const std::string path;
    switch (table) {
    case catalog_table::files:
        file_fields(r, none, {}, true);
        break;
    case catalog_table::spurs:
        spur_fields(r, path, spur_entry{{}, figure::of(0)});
        break;
    case catalog_table::bands:
        band_fields(r, path, none, {no_value, no_value}, nullptr);
        break;
    case catalog_table::spots:
        spot_fields(r, path, none, no_value, nullptr);
        break;
    case catalog_table::gaps:
        gap_fields(r, path, {no_value, no_value});
        break;
    case catalog_table::wide:
        // The wide table's path is put without the primary key constraint.
        file_fields(r, none, {}, false);
        wide_fields(r, none, request);
        break;
    }
    return columns;
}

catalog_rows catalog_rows_of(const catalog_entry& e, const catalog_file& file,
                             const catalog_request& request)
{
    const std::string& path = file.path;
    catalog_rows rows;
    file_fields({nullptr, &rows.files}, e, file, true);
    rows.wide = rows.files; // the same values; the key's constraint is a column's, not a cell's
    wide_fields({nullptr, &rows.wide}, e, request);
    // emplace_back's reference is used up within its own call, before the next one can move the
    // rows.
    for (const spur_entry& s : e.spurs)
        spur_fields({nullptr, &rows.spurs.emplace_back()}, path, s);
    // Walks the request, not the entry, so a refused file still gets a row for each band and spot,
    // holding the reason. Spurs and gaps come from the entry, and a refused file has no such rows.
    for (std::size_t i = 0; i < request.bands.size(); ++i)
        band_fields({nullptr, &rows.bands.emplace_back()}, path, e, request.bands[i],
                    i < e.bands.size() ? &e.bands[i] : nullptr);
    for (std::size_t i = 0; i < request.spots.size(); ++i)
        spot_fields({nullptr, &rows.spots.emplace_back()}, path, e, request.spots[i],
                    i < e.spots.size() ? &e.spots[i] : nullptr);
    for (const curve_gap& g : e.gaps)
        gap_fields({nullptr, &rows.gaps.emplace_back()}, path, g);
    return rows;
}

// Takes rows as catalog_rows_of made them. With N cells in the files row, index N - 1 is
// duplicate_of in both rows, though the wide row goes on after it.
void mark_duplicate(catalog_rows& rows, const std::string& first)
{
    // duplicate_of is the files table's last column, and the wide table's rows begin with its.
    const std::size_t at = rows.files.size() - 1;
    rows.files.at(at) = cell::of(first);
    rows.wide.at(at) = cell::of(first);
}

} // namespace trcx

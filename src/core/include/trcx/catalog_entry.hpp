// One file of an archive as a catalogue lists it: what it holds, how the translation judges it,
// where its curve was measured, and the phase-noise figures an engineer sorts an archive by; and
// the rows of the catalogue's tables made from it. The programs and the module build their
// tables from these rows, each column declared once beside the value it holds, so that they
// agree on every column and every figure.
#pragma once

#include "trcx/code_page.hpp"
#include "trcx/foreign_file.hpp"
#include "trcx/noise_figures.hpp"
#include "trcx/result_file.hpp"

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trcx {

// The offsets whose spot noise a catalogue holds, one column each: 1 Hz to 100 MHz.
inline constexpr std::array<double, 9> catalog_decades = {1e0, 1e1, 1e2, 1e3, 1e4,
                                                          1e5, 1e6, 1e7, 1e8};

// "spot_1hz", "spot_10khz", ...: the column of the spot noise at one of catalog_decades.
std::string catalog_decade_column(double hz);

// What a catalogue is asked for beyond what it always holds: the figures of each band and the
// spot noise at each offset, for every file alike, so that files measured over different ranges
// are compared over the same one; and the limit lines.
struct catalog_request {
    std::vector<band_edges> bands; // each once: add_band and add_spot leave out a repeat
    std::vector<double> spots;
    gap_rule gaps = gap_rule::refuse;
    limit_lines masks;
    text_encoding encoding = text_encoding::cp437;

    void add_band(band_edges band);
    void add_spot(double offset_hz);
};

struct catalog_entry {
    bool loaded = false;     // the file was read and its record decoded
    bool translated = false; // the translation accepts the file
    std::string refusal;     // why not, as the library words it (a segment, or the load)
    foreign_kind foreign = foreign_kind::none; // not loaded, and another kind of file
    // The rest when the file loaded:
    std::string title;                // as printed, decoded, control characters as \xNN
    double carrier = 0;               // Hz
    std::optional<std::string> start; // ISO 8601, when the stored fields make a date and time
    std::optional<std::string> stop;
    segment_ranges ranges{};
    int segments_printed = 0;
    long points = 0;
    std::vector<spur_entry> spurs;
    // The figures when translated: where the curve was measured, the spot noise at each of
    // catalog_decades, the whole curve, the request's bands and spots in its order, and the
    // limit line for the file's carrier when there is one.
    std::vector<curve_gap> spans;
    std::vector<curve_gap> gaps;
    std::vector<figure> spot;
    std::optional<band_noise> whole;
    std::vector<band_noise> bands;
    std::vector<figure> spots;
    std::optional<mask_check> mask;
};

// `load_failure`: why the file could not be loaded, empty when it was (then `file` is read);
// `foreign`: what it is instead, when it did not load (read_result's foreign).
catalog_entry catalog_entry_of(const result_file& file, const std::string& load_failure,
                               const catalog_request& request,
                               foreign_kind foreign = foreign_kind::none);

// "1996-03-14T09:27:05", or nothing when the fields make no calendar date and time of day of
// the years 0 to 9999.
std::optional<std::string> iso_date_time(const TIMEDATE& t);

// A column's value: a number, a text, or nothing (SQL NULL, an empty CSV field, None or NaN).
struct catalog_cell {
    enum class kind { none, integer, real, text } type = kind::none;
    long long integer = 0;
    double real = 0;
    std::string text;

    static catalog_cell of(long long v) { return {kind::integer, v, 0, {}}; }
    // NaN is no number: nothing, as SQLite stores it anyway; an infinity stays one.
    static catalog_cell of(double v);
    static catalog_cell of(std::string v) { return {kind::text, 0, 0, std::move(v)}; }
    static catalog_cell of(const figure& f) { return f.ok() ? of(f.value()) : catalog_cell{}; }
};

struct catalog_column {
    std::string name;
    const char* type; // as SQLite declares it: "REAL", "INTEGER", "TEXT", with constraints
};

// The tables of a catalogue: files, a row per file; spurs, bands, spots and gaps, rows of a file
// each naming it by its path; and wide, the files' rows with each band's and spot's figures as
// columns of their own and the gaps as a text, for a table of one row per file (CSV, pandas).
enum class catalog_table { files, spurs, bands, spots, gaps, wide };

struct catalog_rows {
    std::vector<catalog_cell> files;
    std::vector<std::vector<catalog_cell>> spurs, bands, spots, gaps;
    std::vector<catalog_cell> wide;
};

// The columns of `table`, in order; bands' and spots' wide columns named after their
// frequencies ("band_12khz_20mhz_rms_jitter_s", "spot_at_100khz_dbc_hz").
std::vector<catalog_column> catalog_columns(catalog_table table, const catalog_request& request);

// A file as a file, beside what it holds: its path as the catalogue names it and, when it could
// be read, its size and the SHA-256 of its bytes as hex (empty when there is none).
struct catalog_file {
    std::string path;
    std::optional<long long> size;
    std::string sha256;
};

// The rows of one file, each as wide as catalog_columns says; duplicate_of empty.
catalog_rows catalog_rows_of(const catalog_entry& e, const catalog_file& file,
                             const catalog_request& request);

// Makes `rows` those of a copy: `first` is the path of the first file of the catalogue that holds
// the same bytes.
void mark_duplicate(catalog_rows& rows, const std::string& first);

// The first name `columns` holds twice, or empty: two bands or spots whose frequencies agree to
// the six digits a column's name holds.
std::string repeated_column(const std::vector<catalog_column>& columns);

// "12khz", "1p5ghz": a frequency as a column's name holds it.
std::string frequency_column_name(double hz);

} // namespace trcx

/*
 * Pins down the catalog's tables: which columns each has, how wide the rows are and what stands in
 * chosen cells. The row tests share one path: res_builder encodes a measurement in memory, the
 * bytes are loaded, the file becomes an entry for a request, and the entry becomes rows together
 * with a path, a size and a digest. A cell is found by the position its column has in
 * catalog_columns, so columns, entry and rows must all be made from the same request.
 */
#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "trcx/catalog_entry.hpp"
#include "trcx/result_reader.hpp"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Keeps the order of the columns, which the tests compare and also use to index the cells of a
// row.
std::vector<std::string> names(const std::vector<trcx::catalog_column>& columns)
{
    std::vector<std::string> out;
    for (const trcx::catalog_column& c : columns)
        out.push_back(c.name);
    return out;
}

// Leaves two bands, 12 kHz to 20 MHz and 10 Hz to 1 MHz, and one spot at 100 kHz, in the order
// they were added. The counts below rest on this: two band rows, one spot row, and 2 * 7 + 2 of
// the columns that only the wide table has.
trcx::catalog_request asked()
{
    trcx::catalog_request r;
    r.add_band({12e3, 20e6});
    r.add_band({12e3, 20e6}); // a repeat is taken once
    r.add_band({10, 1e6});
    r.add_spot(1e5);
    r.add_spot(1e5);
    return r;
}

// The files table keeps the columns scripts were written against, in their order, new ones
// after them; the CSV form adds the gaps and each band's and spot's columns.
TEST(CatalogEntry, TheColumnsScriptsReadStayWhereTheyWere)
{
    const std::vector<std::string> earlier = {"path",
                                              "size",
                                              "title",
                                              "carrier_hz",
                                              "start",
                                              "stop",
                                              "ff1",
                                              "ff2",
                                              "rf1",
                                              "rf2",
                                              "segments_printed",
                                              "points",
                                              "spurs",
                                              "translation",
                                              "refusal",
                                              "spot_1hz",
                                              "spot_10hz",
                                              "spot_100hz",
                                              "spot_1khz",
                                              "spot_10khz",
                                              "spot_100khz",
                                              "spot_1mhz",
                                              "spot_10mhz",
                                              "spot_100mhz",
                                              "integrated_dbc",
                                              "rms_phase_rad",
                                              "jitter_s",
                                              "total_jitter_s",
                                              "residual_fm_hz",
                                              "mask_worst_margin_db",
                                              "mask_worst_offset_hz",
                                              "mask_pass"};
    const trcx::catalog_request r = asked();
    const std::vector<std::string> files =
        names(trcx::catalog_columns(trcx::catalog_table::files, r));
    // Ends the test if columns are gone, because the iterators below step earlier.size() places
    // into files and would run past its end.
    ASSERT_GE(files.size(), earlier.size());
    EXPECT_EQ(std::vector<std::string>(files.begin(), files.begin() + earlier.size()), earlier);
    EXPECT_EQ(std::vector<std::string>(files.begin() + earlier.size(), files.end()),
              (std::vector<std::string>{"curve_from_hz", "curve_to_hz", "gaps", "mask_spurs_pass",
                                        "not_result_file", "sha256", "duplicate_of"}));

    const std::vector<std::string> wide =
        names(trcx::catalog_columns(trcx::catalog_table::wide, r));
    // The wide table begins with the whole files table, so a position in the files table is the
    // same position in the wide one.
    EXPECT_EQ(std::vector<std::string>(wide.begin(), wide.begin() + files.size()), files);
    const std::vector<std::string> added(wide.begin() + files.size(), wide.end());
    // One gap_list, seven columns for each of the two bands and two for the spot make 17. The
    // bands therefore start at 1 and 8, the second one ends at 14, and the spot starts at 15.
    EXPECT_EQ(added.size(), 1u + 2 * 7 + 2);
    EXPECT_EQ(added.front(), "gap_list");
    EXPECT_EQ(added[1], "band_12khz_20mhz_integrated_dbc");
    EXPECT_EQ(added[8], "band_10hz_1mhz_integrated_dbc");
    EXPECT_EQ(added[14], "band_10hz_1mhz_refused");
    EXPECT_EQ(added[15], "spot_at_100khz_dbc_hz");
    // An empty answer means that no name occurs twice; a band or spot kept twice would show up
    // here.
    EXPECT_EQ(trcx::repeated_column(trcx::catalog_columns(trcx::catalog_table::wide, r)), "");
    // Here a band's limits are cells of the row, not part of a column name, so both bands share
    // one set of seven result columns after path, from_hz and to_hz.
    EXPECT_EQ(names(trcx::catalog_columns(trcx::catalog_table::bands, r)),
              (std::vector<std::string>{"path", "from_hz", "to_hz", "integrated_dbc",
                                        "rms_phase_rad", "rms_jitter_s", "total_jitter_s",
                                        "residual_fm_hz", "bridged", "refused"}));
}

// Every row is as wide as its table, for a file that loads and for one that does not: a row a
// cell short would bind the cells of the row before it.
TEST(CatalogEntry, EveryRowIsAsWideAsItsTable)
{
    const trcx::catalog_request r = asked();
    const std::vector<unsigned char> bytes = res_builder::encode(example_measurement(true));
    const trcx::result_file file = trcx::load_result_file(bytes.data(), bytes.size());
    ASSERT_TRUE(file.loaded());
    for (const bool loaded : {true, false}) {
        // Both rounds pass the same loaded file. A reason that is not empty is enough to make the
        // entry count as not loaded.
        const trcx::catalog_entry e =
            trcx::catalog_entry_of(file, loaded ? "" : "cannot open: gone", r);
        const trcx::catalog_rows rows = trcx::catalog_rows_of(e, {"FULL.RES", 33591, ""}, r);
        using table = trcx::catalog_table;
        EXPECT_EQ(rows.files.size(), trcx::catalog_columns(table::files, r).size());
        EXPECT_EQ(rows.wide.size(), trcx::catalog_columns(table::wide, r).size());
        EXPECT_EQ(rows.bands.size(), 2u) << loaded; // a row per band whatever the file
        EXPECT_EQ(rows.spots.size(), 1u) << loaded;
        // The full example gives 11 gap rows; an entry that was not loaded has no curve to find
        // gaps in.
        EXPECT_EQ(rows.gaps.size(), loaded ? 11u : 0u);
        // Pairs each list of rows with the table it belongs to, by pointer so that the rows are
        // not copied. An empty list passes this loop without a check; the counts above make sure
        // that bands and spots have rows to measure in both rounds.
        for (const auto& [rows_of, t] : {std::pair{&rows.spurs, table::spurs},
                                         {&rows.bands, table::bands},
                                         {&rows.spots, table::spots},
                                         {&rows.gaps, table::gaps}})
            for (const std::vector<trcx::catalog_cell>& row : *rows_of)
                EXPECT_EQ(row.size(), trcx::catalog_columns(t, r).size());
        // Not loaded: why, in the band's and spot's rows too.
        if (!loaded) {
            // The last column of the bands table is refused, so back() is the cell that holds the
            // reason.
            EXPECT_EQ(rows.bands[0].back().text, "cannot open: gone");
        }
    }
}

// A copy's rows name the file it copies in duplicate_of, in the files table and in the wide one
// alike, and nothing else of them changes; the digest stands in its own column.
TEST(CatalogEntry, ACopyNamesTheFileItCopies)
{
    const trcx::catalog_request r = asked();
    const std::vector<unsigned char> bytes = res_builder::encode(example_measurement(true));
    const trcx::result_file file = trcx::load_result_file(bytes.data(), bytes.size());
    const trcx::catalog_entry e = trcx::catalog_entry_of(file, "", r);
    // As long as a SHA-256 digest in hexadecimal. The rows only carry the text, so it need not
    // belong to the encoded bytes.
    const std::string digest(64, 'a');
    // Both sets of rows come from one entry and differ only in the path, so a further difference
    // between them is the work of mark_duplicate, which changes the rows in place.
    const trcx::catalog_rows first = trcx::catalog_rows_of(e, {"A.RES", 1, digest}, r);
    trcx::catalog_rows copy = trcx::catalog_rows_of(e, {"B.RES", 1, digest}, r);
    trcx::mark_duplicate(copy, "A.RES");
    for (const auto table : {trcx::catalog_table::files, trcx::catalog_table::wide}) {
        const std::vector<std::string> columns = names(trcx::catalog_columns(table, r));
        // The files and wide members are each a single row, unlike the lists of rows for bands,
        // spots, spurs and gaps, so the column number indexes them directly.
        const auto& a = table == trcx::catalog_table::files ? first.files : first.wide;
        const auto& b = table == trcx::catalog_table::files ? copy.files : copy.wide;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c] == "duplicate_of") {
                // The first file copies nothing: its cell has no value at all, which is not the
                // same as an empty text.
                EXPECT_EQ(a[c].type, trcx::catalog_cell::kind::none);
                EXPECT_EQ(b[c].text, "A.RES");
            } else if (columns[c] == "sha256") {
                EXPECT_EQ(b[c].text, digest);
            } else if (columns[c] != "path") {
                EXPECT_EQ(a[c].type, b[c].type) << columns[c];
                EXPECT_EQ(a[c].text, b[c].text) << columns[c];
            }
        }
    }
}

// A stored start or stop goes in as ISO 8601 where its fields make a calendar date and a time of
// day, every bound included and not one past it; otherwise nothing, never a text that a reader
// of ISO times (SQLite's datetime(), Python's fromisoformat) would refuse or misread.
TEST(CatalogEntry, StartAndStopAreIsoTimesOnlyWhereTheFieldsMakeOne)
{
    // The accepted rows sit on the bounds and the refused ones step a single field past them:
    // second 60 or -1, hour 24, month 13, day 0. The calendar counts too: February 29 exists in
    // 1996, a leap year, but not in 1997, and April has no 31st. Years are padded to four digits,
    // so year 0 becomes 0000.
    const struct {
        res_builder::timedate stored;
        const char* iso; // nullptr for none
    } cases[] = {
        {{1996, 3, 14, 9, 27, 5}, "1996-03-14T09:27:05"},
        {{1996, 12, 31, 23, 59, 59}, "1996-12-31T23:59:59"},
        {{1996, 1, 1, 0, 0, 0}, "1996-01-01T00:00:00"},
        {{1996, 2, 29, 12, 0, 0}, "1996-02-29T12:00:00"},
        {{0, 1, 1, 0, 0, 0}, "0000-01-01T00:00:00"},
        {{9999, 12, 31, 23, 59, 59}, "9999-12-31T23:59:59"},
        {{1996, 3, 14, 12, 0, 60}, nullptr}, // as check says, second 60 is no second
        {{1996, 3, 14, 12, 60, 0}, nullptr},
        {{1996, 3, 14, 24, 0, 0}, nullptr},
        {{1996, 3, 14, 12, 0, -1}, nullptr},
        {{1996, 3, 14, 12, -1, 0}, nullptr},
        {{1996, 3, 14, -1, 0, 0}, nullptr},
        {{1997, 2, 29, 12, 0, 0}, nullptr},
        {{1996, 4, 31, 12, 0, 0}, nullptr},
        {{1996, 13, 1, 12, 0, 0}, nullptr},
        {{1996, 0, 1, 12, 0, 0}, nullptr},
        {{1996, 1, 0, 12, 0, 0}, nullptr},
        {{-1, 12, 31, 12, 0, 0}, nullptr},
        {{10000, 1, 1, 0, 0, 0}, nullptr}, // five digits: no ISO 8601 time of four
    };
    const trcx::catalog_request r = asked();
    const std::vector<std::string> columns =
        names(trcx::catalog_columns(trcx::catalog_table::files, r));
    // Gives the position of a column, or columns.size() for a name that is absent, since find then
    // returns end().
    const auto at = [&](const char* name) {
        return static_cast<std::size_t>(std::find(columns.begin(), columns.end(), name) -
                                        columns.begin());
    };
    // Without a stop column the index would lie past the end of the row, so the test ends here
    // first.
    ASSERT_LT(at("stop"), columns.size());
    for (const auto& c : cases) {
        const res_builder::timedate& t = c.stored;
        char stored[64];
        std::snprintf(stored, sizeof stored, "%d-%d-%d %d:%d:%d", t.yr, t.mo, t.day, t.hr, t.min,
                      t.sec);
        SCOPED_TRACE(stored);
        // One of the two stored at a time: each column holds its own field.
        for (const bool stop : {false, true}) {
            // A new example in each round, so that the other time keeps the example's value and no
            // earlier change is carried over. Both arms of the conditional are lvalues of one
            // type, so the assignment reaches the member that stop selects.
            res_builder::description d = example_measurement(false);
            (stop ? d.stoptime : d.starttime) = c.stored;
            const std::vector<unsigned char> bytes = res_builder::encode(d);
            const trcx::result_file file = trcx::load_result_file(bytes.data(), bytes.size());
            ASSERT_TRUE(file.loaded());
            const trcx::catalog_rows rows =
                trcx::catalog_rows_of(trcx::catalog_entry_of(file, "", r), {"A.RES", 1, ""}, r);
            const trcx::catalog_cell& cell = rows.files[at(stop ? "stop" : "start")];
            // Fields that make no time must leave the cell without a value, not with an empty or
            // adjusted text. The text is printed on failure to show what got in.
            if (c.iso == nullptr) {
                EXPECT_EQ(cell.type, trcx::catalog_cell::kind::none) << stop << " " << cell.text;
            } else {
                EXPECT_EQ(cell.type, trcx::catalog_cell::kind::text) << stop;
                EXPECT_EQ(cell.text, c.iso) << stop;
            }
        }
    }
}

TEST(CatalogEntry, FrequenciesAsColumnNamesHoldThem)
{
    // A p takes the place of the decimal point: 250300 is 250.3 kHz and gives 250p3khz. The
    // rounding to six digits comes before the choice of unit: 999999.7 rounds to 1000000 and gives
    // 1mhz, where settling on kHz first would give 1000khz.
    const struct {
        double hz;
        const char* name;
    } cases[] = {{12e3, "12khz"},      {20e6, "20mhz"}, {1.5e9, "1p5ghz"}, {0.25, "0p25hz"},
                 {250300, "250p3khz"}, {1, "1hz"},      {1e8, "100mhz"},   {999999.7, "1mhz"}};
    for (const auto& c : cases)
        EXPECT_EQ(trcx::frequency_column_name(c.hz), c.name) << c.hz;
    trcx::catalog_request twice;
    twice.add_spot(12e3);
    twice.add_spot(12000.001); // another offset, the same name to six digits
    // Two spots count as a repeat by their frequency, not by the name they lead to, so both stay
    // in the request.
    EXPECT_EQ(twice.spots.size(), 2u);
    // Rounded to six digits, 12000.001 Hz is 12 kHz as well, so the two spots name their columns
    // alike and repeated_column returns the name that occurs twice.
    EXPECT_EQ(trcx::repeated_column(trcx::catalog_columns(trcx::catalog_table::wide, twice)),
              "spot_at_12khz_dbc_hz");
}

} // namespace

// resdump analyze and catalog end to end: the figures of a file whose points lie on a known power
// law, the refusals, a limit line, and the catalogue read back with SQLite against analyze's
// JSON for the same files.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>
#include <numbers>
#include <string>
#include <vector>

#ifdef RESDUMP_HAS_SQLITE
#include <sqlite3.h>
#endif

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Points at 10 Hz, 100 Hz, 1 kHz and 10 kHz, one FFT segment each, falling 20 dB a decade from
// -80 dBc/Hz at 10 Hz: L(f) = -80 - 20 log10(f / 10), so that 10^(L/10) = 1e-6 / f^2.
res_builder::description power_law_file(double carrier)
{
    res_builder::description d;
    d.title = "POWER LAW";
    d.carrier = carrier;
    d.ff1 = 0, d.ff2 = 3;
    for (int s = 0; s < 4; ++s) {
        const double f = 10 * std::pow(10.0, s);
        // Bin 0 only, at f, with a step wider than the decade to the next point, so that the
        // four join up into one curve without a gap.
        d.fft_tags[s] = {0, 0, f, f * 1e4};
        // -80, -100, -120, -140 dBc/Hz: whole fiftieths of a dB.
        d.fft_rows[s] = {static_cast<std::int16_t>(-(80 + 20 * s) * 50 - 15001)};
    }
    return d;
}

class ResdumpFigures : public ResdumpRunner {
  protected:
    json analysis(const std::string& args) const
    {
        const run_result r = run("analyze --json " + args);
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(from_text_mode(r.out));
    }
};

TEST_F(ResdumpFigures, FiguresOfAPowerLawAgainstTheirClosedForms)
{
    constexpr double carrier = 10e6;
    put("LAW.RES", text_of(power_law_file(carrier)));
    const json a = analysis("LAW.RES")[0];
    EXPECT_EQ(a["reading"], "L(f), single-sideband phase noise in dBc/Hz");
    EXPECT_EQ(a["curve"]["points"], 4);
    // Spot noise at the decades, and between them on the line: -90 dBc/Hz at sqrt(10) * 10 Hz.
    std::vector<double> spots;
    for (const json& s : a["spot"])
        spots.push_back(s["dbc_hz"].get<double>());
    ASSERT_EQ(spots.size(), 4u);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(spots[k], -80 - 20 * k, 1e-9);
    const json between = analysis("LAW.RES --spot 31.6227766016838")[0]["spot"].back();
    EXPECT_NEAR(between["dbc_hz"].get<double>(), -90, 1e-9);

    // The whole curve, 10 Hz to 10 kHz: the integral of 1e-6 / f^2 is 1e-6 (1/10 - 1/10000).
    const double integral = 1e-6 * (0.1 - 1e-4);
    const double rad = std::sqrt(2 * integral);
    const json whole = a["bands"][0];
    EXPECT_NEAR(whole["integrated_dbc"].get<double>(), 10 * std::log10(integral), 1e-9);
    EXPECT_NEAR(whole["rms_phase_rad"].get<double>() / rad, 1, 1e-9);
    EXPECT_NEAR(whole["rms_phase_deg"].get<double>() / (rad * 180 / std::numbers::pi), 1, 1e-9);
    EXPECT_NEAR(whole["rms_jitter_s"].get<double>() / (rad / (2 * std::numbers::pi * carrier)), 1,
                1e-9);
    // Residual FM: the integral of f^2 1e-6 / f^2 is 1e-6 (10000 - 10).
    EXPECT_NEAR(whole["residual_fm_hz"].get<double>() / std::sqrt(2 * 1e-6 * 9990), 1, 1e-9);

    // A band of its own, 100 Hz to 1 kHz: 1e-6 (1/100 - 1/1000).
    const json band = analysis("LAW.RES --band 100:1000")[0]["bands"].back();
    EXPECT_NEAR(band["integrated_dbc"].get<double>(), 10 * std::log10(1e-6 * 0.009), 1e-9);
}

// Figures that cannot be worked out are refused with the reason, never a number.
TEST_F(ResdumpFigures, RefusalsAreNoNumbers)
{
    put("LAW.RES", text_of(power_law_file(10e6)));
    put("ZERO.RES", text_of(power_law_file(0)));
    put("NAN.RES", text_of(power_law_file(std::numeric_limits<double>::quiet_NaN())));
    res_builder::description one = power_law_file(10e6);
    one.ff2 = 0;
    put("ONE.RES", text_of(one));

    const json outside = analysis("LAW.RES --band 1:1e6 --spot 1e6")[0];
    EXPECT_EQ(outside["bands"].back()["integrated_dbc"]["refused"],
              "the offset or band reaches beyond the noise curve's first or last point");
    EXPECT_TRUE(outside["spot"].back()["dbc_hz"].contains("refused"));
    for (const char* file : {"ZERO.RES", "NAN.RES"}) {
        const json a = analysis(file)[0];
        EXPECT_TRUE(a["bands"][0]["rms_jitter_s"].contains("refused")) << file;
        EXPECT_TRUE(a["bands"][0]["integrated_dbc"].is_number()) << file;
    }
    const json single = analysis("ONE.RES")[0];
    EXPECT_EQ(single["bands"][0]["integrated_dbc"]["refused"],
              "the noise curve has fewer than two points");
    const run_result text = run("analyze ONE.RES");
    EXPECT_NE(text.out.find("refused (the noise curve has fewer than two points)"),
              std::string::npos)
        << text.out;

    // A file that cannot be loaded keeps its place in the array and the table, with why.
    put("EMPTY.RES", std::string());
    const run_result arr = run("analyze LAW.RES EMPTY.RES ONE.RES --json");
    EXPECT_EQ(arr.status, 1);
    const json all = json::parse(arr.out);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1], json({{"file", "EMPTY.RES"}, {"error", "empty file"}}));
    const run_result table = run("analyze EMPTY.RES --csv");
    EXPECT_EQ(table.status, 1);
    EXPECT_EQ(from_text_mode(table.out),
              "file,figure,offset_hz,from_hz,to_hz,value,unit,refusal\nEMPTY.RES,file,,,,,,empty "
              "file\n");
}

TEST_F(ResdumpFigures, ALimitLinePassesOrFailsWhereItShould)
{
    put("LAW.RES", text_of(power_law_file(10e6)));
    // 3 dB above the curve everywhere: passes, the worst margin 3 dB.
    put("ABOVE.CSV", std::string("offset_hz,dbc\n10,-77\n10000,-137\n"));
    // Flat at -125: the curve lies above it below about 562 Hz... fails, worst at 10 Hz.
    put("FLAT.CSV", std::string("10,-125\n10000,-125\n"));
    json m = analysis("LAW.RES --mask ABOVE.CSV")[0]["mask"];
    EXPECT_EQ(m["pass"], true);
    EXPECT_NEAR(m["worst_margin_db"].get<double>(), 3, 1e-9);
    m = analysis("LAW.RES --mask FLAT.CSV")[0]["mask"];
    EXPECT_EQ(m["pass"], false);
    EXPECT_NEAR(m["worst_margin_db"].get<double>(), -45, 1e-9);
    EXPECT_EQ(m["worst_offset_hz"], 10.0);
    put("BAD.CSV", std::string("10,-125\nten,-125\n"));
    const run_result bad = run("analyze LAW.RES --mask BAD.CSV");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("BAD.CSV: line 2"), std::string::npos) << bad.err;
}

#ifdef RESDUMP_HAS_SQLITE
// The catalogue's rows read back with SQLite hold what analyze says of the same files.
TEST_F(ResdumpFigures, TheCatalogueHoldsWhatAnalyzeSays)
{
    fs::create_directories(dir() / "arch");
    put("arch/LAW.RES", text_of(power_law_file(10e6)));
    put("arch/SCAN01.RES", text_of(example_measurement(false)));
    res_builder::description cut = power_law_file(10e6);
    cut.cut_at = 300;
    put("arch/CUT.RES", text_of(cut));
    run_result r = run("catalog arch -o archive.sqlite" + jobs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(from_text_mode(r.out),
              "archive.sqlite written: 3 files, 1 not translated, 0 skipped\n");
    const json analyzed = analysis("arch/LAW.RES arch/SCAN01.RES" + jobs);

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path("archive.sqlite").string().c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "select path, translation, spot_10hz, spot_1khz, jitter_s, spurs "
                                 "from files order by path",
                                 -1, &q, nullptr),
              SQLITE_OK);
    std::vector<std::string> paths;
    while (sqlite3_step(q) == SQLITE_ROW) {
        const std::string p = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
        paths.push_back(p);
        const std::string translation = reinterpret_cast<const char*>(sqlite3_column_text(q, 1));
        if (p.ends_with("CUT.RES")) {
            EXPECT_EQ(translation, "not loaded");
            EXPECT_EQ(sqlite3_column_type(q, 4), SQLITE_NULL);
            continue;
        }
        EXPECT_EQ(translation, "accepted");
        const json& a = analyzed[p.ends_with("LAW.RES") ? 0 : 1];
        const auto spot = [&](double hz) {
            for (const json& s : a["spot"])
                if (s["offset_hz"] == hz) return s["dbc_hz"].get<double>();
            return std::numeric_limits<double>::quiet_NaN();
        };
        EXPECT_EQ(sqlite3_column_double(q, 2), spot(10)) << p;
        EXPECT_EQ(sqlite3_column_double(q, 3), spot(1000)) << p;
        EXPECT_EQ(sqlite3_column_double(q, 4), a["bands"][0]["rms_jitter_s"].get<double>()) << p;
        EXPECT_EQ(sqlite3_column_int(q, 5), static_cast<int>(a["spurs"].size())) << p;
    }
    sqlite3_finalize(q);
    EXPECT_EQ(paths.size(), 3u);
    ASSERT_EQ(sqlite3_prepare_v2(db, "select count(*) from spurs where path like '%SCAN01.RES'", -1,
                                 &q, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), static_cast<int>(analyzed[1]["spurs"].size()));
    sqlite3_finalize(q);
    sqlite3_close(db);

    // The same archive gives the same bytes: a re-run leaves the catalogue as it is.
    r = run("catalog arch -o archive.sqlite" + jobs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(from_text_mode(r.out),
              "archive.sqlite unchanged: 3 files, 1 not translated, 0 skipped\n");
}

#ifndef _WIN32
// TEXT in SQLite is UTF-8 for every tool that reads it: a name that is other bytes, as POSIX
// names may be, is kept byte for byte as a BLOB, in the spurs as in the files.
TEST_F(ResdumpFigures, ANameThatIsNotUtf8IsKeptAsItsBytes)
{
    put("OK.RES", text_of(example_measurement(false)));
    put("BAD\xff.RES", text_of(example_measurement(false)));
    ASSERT_EQ(run("catalog OK.RES BAD\xff.RES -o archive.sqlite" + jobs).status, 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path("archive.sqlite").string().c_str(), &db, SQLITE_OPEN_READONLY,
                              nullptr),
              SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "select typeof(path), path from files union all "
                                 "select distinct typeof(path), path from spurs order by 1, 2",
                                 -1, &q, nullptr),
              SQLITE_OK);
    std::vector<std::string> rows;
    while (sqlite3_step(q) == SQLITE_ROW)
        rows.push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + " " +
                       std::string(static_cast<const char*>(sqlite3_column_blob(q, 1)),
                                   static_cast<std::size_t>(sqlite3_column_bytes(q, 1))));
    sqlite3_finalize(q);
    sqlite3_close(db);
    EXPECT_EQ(rows, (std::vector<std::string>{"blob BAD\xff.RES", "blob BAD\xff.RES", "text OK.RES",
                                              "text OK.RES"}));
}
#endif
#endif

TEST_F(ResdumpFigures, TheCatalogueAsCsv)
{
    put("LAW.RES", text_of(power_law_file(10e6)));
    const run_result r = run("catalog LAW.RES -o cat.csv");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string table = contents("cat.csv");
    EXPECT_EQ(table.substr(0, table.find(',')), "path");
    EXPECT_NE(table.find("\nLAW.RES,"), std::string::npos);
    EXPECT_EQ(run("catalog LAW.RES -o cat.txt").status, 2);
}

} // namespace

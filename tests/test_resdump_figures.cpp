// resdump analyze and catalog end to end: the figures of a file whose points lie on a known power
// law, the refusals, a limit line, and the catalogue read back with SQLite against analyze's
// JSON for the same files.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <charconv>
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
// The shortest text that reads back to `v`, as the CSV outputs write numbers.
std::string shortest_text(double v)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, v).ptr);
}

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

// L(f) = -80 - 10 log10(f / 1 Hz) dBc/Hz to 1 MHz, 10^(L/10) = 1e-8 / f, then a flat -140 dBc/Hz
// to 10 MHz.
double law(double f)
{
    return f <= 1e6 ? -80 - 10 * std::log10(f) : -140;
}

// The law measured at its corners: FFT segments of two bins each from decade to decade, from
// 1 Hz to 1 MHz, or to 10 kHz alone when `gap` (the HF segment's first point, at 1 MHz, is then
// 100 steps of the FFT segment's 9 kHz above its last, and 10 of its own); an HF segment of
// 100 kHz steps from 1 MHz to 10 MHz.
res_builder::description corners(double carrier, bool gap)
{
    res_builder::description d;
    d.carrier = carrier;
    for (int k = 0; k <= (gap ? 3 : 5); ++k)
        res_builder::add_segment(d, false, k, std::pow(10.0, k), 9 * std::pow(10.0, k), 0, 1, law);
    res_builder::add_segment(d, true, 0, 1e6, 1e5, 0, 90, law);
    return d;
}

#ifdef RESDUMP_HAS_SQLITE
// The same law measured densely, three FFT segments of 400 bins and an HF one of 1000: each
// level rounded to the 1/50 dB a trace word holds.
res_builder::description dense(double carrier)
{
    res_builder::description d;
    d.carrier = carrier;
    for (int s = 0; s < 3; ++s)
        res_builder::add_segment(d, false, s, 0, 0.25 * std::pow(100.0, s), 4, 400, law);
    res_builder::add_segment(d, true, 0, 1e6, 9e3, 0, 1000, law);
    return d;
}
#endif

// The law's integral from 12 kHz to 5 MHz, and its RMS jitter on a 1 GHz carrier.
const double law_12k_5m = 1e-8 * std::log(1e6 / 12e3) + 1e-14 * 4e6;
const double jitter_12k_5m = std::sqrt(2 * law_12k_5m) / (2 * std::numbers::pi * 1e9);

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
    // An offset asked for that is a decade already given, or asked twice, is given once.
    EXPECT_EQ(analysis("LAW.RES --spot 100 --spot 1k --spot 1000 --spot 50")[0]["spot"].size(), 5u);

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

// -o names the one file the figures go to: what standard output would get, written whole, an
// existing file that differs kept unless --overwrite, never an input.
TEST_F(ResdumpFigures, FiguresIntoTheFileNamed)
{
    put("LAW.RES", text_of(power_law_file(10e6)));
    put("ZERO.RES", text_of(power_law_file(0)));
    for (const char* format : {"", " --csv", " --json"}) {
        const std::string asked = std::string("analyze LAW.RES ZERO.RES") + format;
        const run_result shown = run(asked);
        ASSERT_EQ(shown.status, 0) << shown.err;
        std::filesystem::remove(dir() / "figures.out");
        run_result r = run(asked + " -o figures.out");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(contents("figures.out"), from_text_mode(shown.out)) << format;
        r = run(std::string("analyze ZERO.RES") + format + " -o figures.out");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("kept figures.out: it exists and differs; --overwrite replaces it"),
                  std::string::npos)
            << r.err;
        EXPECT_EQ(contents("figures.out"), from_text_mode(shown.out)) << format;
    }
    EXPECT_EQ(run("analyze LAW.RES -o LAW.RES").status, 1);
    EXPECT_EQ(run("analyze LAW.RES -o sub/").status, 2);
    EXPECT_EQ(contents("LAW.RES"), text_of(power_law_file(10e6)));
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

    // The table gives what the text and JSON give: each spur's margin and their verdict, and a
    // refusal as such.
    res_builder::description spur = power_law_file(10e6);
    spur.ff2 = 4;
    spur.fft_tags[4] = {0, 0, 500, 500 * 1e4};
    spur.fft_rows[4] = {-110 * 50 + 15001}; // a spur of -110 dBc at 500 Hz
    put("SPUR.RES", text_of(spur));
    put("FAR.CSV", std::string("1e6,-150\n1e7,-150\n"));
    for (const char* line : {"ABOVE.CSV", "FLAT.CSV", "FAR.CSV"}) {
        const std::string args = std::string("SPUR.RES --mask ") + line;
        m = analysis(args)[0]["mask"];
        std::string expected;
        if (m.contains("refused")) {
            expected = "SPUR.RES,mask_pass,,,,,," + m["refused"].get<std::string>() + "\n";
        } else {
            ASSERT_EQ(m["spurs"].size(), 1u) << line;
            expected = "SPUR.RES,mask_spur_margin,500,,," +
                       shortest_text(m["spurs"][0]["margin_db"].get<double>()) +
                       ",dB,\nSPUR.RES,mask_spurs_pass,,10,10000," +
                       (m["spurs_pass"].get<bool>() ? "1" : "0") + ",,\n";
        }
        const std::string table = from_text_mode(run("analyze --csv " + args).out);
        EXPECT_TRUE(table.ends_with(expected)) << table << expected;
    }

    put("BAD.CSV", std::string("10,-125\nten,-125\n"));
    const run_result bad = run("analyze LAW.RES --mask BAD.CSV");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("BAD.CSV: line 2"), std::string::npos) << bad.err;
}

// A gap is named by check, info and analyze, and no figure is read across it unless asked.
TEST_F(ResdumpFigures, AGapIsNamedAndBridgedOnlyWhenAsked)
{
    put("GAP.RES", text_of(corners(1e9, true)));
    const std::string note = "gap in the noise curve from 10 kHz to 1 MHz: no segment measured it";
    run_result r = run("check GAP.RES");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(from_text_mode(r.out), "GAP.RES: ok\nGAP.RES: note: " + note +
                                         "\n1 file: 1 ok, 0 not ok, 1 with notes, 0 skipped\n");
    EXPECT_EQ(run("check --strict GAP.RES").status, 1);
    EXPECT_NE(from_text_mode(run("info GAP.RES").out).find("  note:     " + note + "\n"),
              std::string::npos);

    r = run("analyze GAP.RES --band 12k:5M --spot 100k");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = from_text_mode(r.out);
    for (const std::string line :
         {"  curve:  96 points from 1 Hz to 10 kHz and 1 MHz to 10 MHz, 0 spurs; gap 10 kHz to "
          "1 MHz\n",
          "  spot 100 kHz: refused (the offset lies in a gap in the noise curve, 10 kHz to 1 MHz, "
          "that no segment measured)\n",
          "  band 12 kHz to 5 MHz: refused (the band crosses a gap in the noise curve, 10 kHz to "
          "1 MHz, that no segment measured)\n",
          "  spot 1 MHz: -140.00 dBc/Hz\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << text;

    EXPECT_NE(from_text_mode(run("analyze --csv GAP.RES").out)
                  .find("\nGAP.RES,gap,,10000,1e+06,990000,Hz,\n"),
              std::string::npos);
    const json a = analysis("GAP.RES --band 12k:5M")[0];
    EXPECT_EQ(a["curve"]["gaps"], json::parse(R"([{"from_hz": 1e4, "to_hz": 1e6}])"));
    for (const json& band : a["bands"]) // the whole curve, the common bands and 12 kHz to 5 MHz
        EXPECT_NE(band["rms_jitter_s"]["refused"].get<std::string>().find("gap"), std::string::npos)
            << band;
    put("SCAN01.RES", text_of(example_measurement(false)));
    EXPECT_EQ(analysis("SCAN01.RES")[0]["curve"]["gaps"], json::array());

    // Bridged: the power law between the points either side, here the law itself, and marked.
    const json bridged = analysis("GAP.RES --band 12k:5M --bridge-gaps")[0]["bands"].back();
    EXPECT_EQ(bridged["bridged"], json::parse(R"([{"from_hz": 1e4, "to_hz": 1e6}])"));
    EXPECT_NEAR(bridged["rms_jitter_s"].get<double>() / jitter_12k_5m, 1, 1e-12);
    const std::string csv =
        from_text_mode(run("analyze --csv GAP.RES --band 12k:5M --bridge-gaps").out);
    const std::size_t fm = csv.find("\nGAP.RES,residual_fm,,12000,5e+06,");
    ASSERT_NE(fm, std::string::npos) << csv;
    const std::string bridged_row = "GAP.RES,bridged,,10000,1e+06,990000,Hz,\n";
    EXPECT_EQ(csv.substr(csv.find('\n', fm + 1) + 1, bridged_row.size()), bridged_row) << csv;
    EXPECT_NE(from_text_mode(run("analyze GAP.RES --band 12k:5M --bridge-gaps").out)
                  .find("  band 12 kHz to 5 MHz (bridging 10 kHz to 1 MHz): "),
              std::string::npos);
    put("NOGAP.RES", text_of(corners(1e9, false)));
    EXPECT_NEAR(
        analysis("NOGAP.RES --band 12k:5M")[0]["bands"].back()["rms_jitter_s"].get<double>() /
            jitter_12k_5m,
        1, 1e-12);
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

// The rows of a query, each value as text ("NULL" for none) and, where it is a number, as one.
struct sql_value {
    std::string text;
    double number;
};
std::vector<std::vector<sql_value>> rows_of(const fs::path& database, const std::string& sql)
{
    sqlite3* db = nullptr;
    std::vector<std::vector<sql_value>> rows;
    EXPECT_EQ(sqlite3_open_v2(database.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(q) == SQLITE_ROW) {
        std::vector<sql_value>& row = rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(q); ++c) {
            const bool null = sqlite3_column_type(q, c) == SQLITE_NULL;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(q, c));
            row.push_back({null ? "NULL" : text, sqlite3_column_double(q, c)});
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return rows;
}

// One band and one offset for every file, whatever each measured: the same law measured at its
// corners and densely gives the same figures, to the 1/50 dB of a trace word; across a gap they
// are refused, with the gap named, unless bridged. Each carrier has its own limit line.
TEST_F(ResdumpFigures, TheCatalogueComparesLikeWithLike)
{
    fs::create_directories(dir() / "arch");
    put("arch/A.RES", text_of(corners(1e9, false)));
    put("arch/B.RES", text_of(dense(1e9)));
    put("arch/G.RES", text_of(corners(1e9, true)));
    put("arch/O.RES", text_of(corners(10e6, false)));
    put("PLL.CSV", std::string("offset_hz,dbc\n1,-70\n1e7,-130\n"));
    put("OCXO.CSV", std::string("1,-200\n1e7,-200\n"));
    const std::string asked = " --band 12k:5M --spot 100k --mask 1G=PLL.CSV --mask 5M=OCXO.CSV";
    run_result r = run("catalog arch -o cat.sqlite" + asked + jobs);
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path cat = path("cat.sqlite");

    auto bands = rows_of(cat, "select path, from_hz, to_hz, rms_jitter_s, bridged, refused, "
                              "integrated_dbc from bands order by path");
    ASSERT_EQ(bands.size(), 4u);
    for (const auto& row : bands) {
        EXPECT_EQ(row[1].number, 12e3);
        EXPECT_EQ(row[2].number, 5e6);
    }
    const double dbc = 10 * std::log10(law_12k_5m);
    EXPECT_NEAR(bands[0][6].number, dbc, 1e-12) << bands[0][6].text; // A, at the corners
    EXPECT_NEAR(bands[1][6].number, dbc, 0.01) << bands[1][6].text;  // B, dense
    EXPECT_NEAR(bands[0][3].number / jitter_12k_5m, 1, 1e-12);
    EXPECT_EQ(bands[2][3].text, "NULL"); // G
    EXPECT_EQ(bands[2][5].text, "the band crosses a gap in the noise curve, 10 kHz to 1 MHz, "
                                "that no segment measured");
    EXPECT_EQ(bands[2][4].text, "0");
    EXPECT_NEAR(bands[3][3].number / (jitter_12k_5m * 100), 1, 1e-12); // O: a tenth of the carrier
    for (const std::size_t i : {0u, 1u, 3u})
        EXPECT_EQ(bands[i][5].text, "NULL") << i;

    const auto spots = rows_of(cat, "select dbc_hz, refused from spots order by path");
    ASSERT_EQ(spots.size(), 4u);
    EXPECT_EQ(spots[0][0].number, -130);
    EXPECT_NEAR(spots[1][0].number, -130, 0.01);
    EXPECT_EQ(spots[2][0].text, "NULL");
    EXPECT_NE(spots[2][1].text.find("gap in the noise curve, 10 kHz to 1 MHz"), std::string::npos);

    EXPECT_EQ(rows_of(cat, "select path || ' ' || from_hz || ' ' || to_hz from gaps")[0][0].text,
              "arch/G.RES 10000.0 1000000.0");
    const auto files =
        rows_of(cat, "select curve_from_hz, curve_to_hz, gaps, mask_pass, "
                     "mask_worst_margin_db, mask_spurs_pass from files order by path");
    ASSERT_EQ(files.size(), 4u);
    for (const auto& row : files) {
        EXPECT_EQ(row[0].number, 1);
        EXPECT_EQ(row[1].number, 1e7);
    }
    EXPECT_EQ(files[2][2].text, "1");
    EXPECT_EQ(files[0][2].text, "0");
    // PLL.CSV is 10 dB above the law at 1 Hz, 10 dB above the floor at 10 MHz; OCXO.CSV's
    // carrier is 5 MHz, so O (10 MHz) has no line.
    EXPECT_EQ(files[0][3].text, "1");
    EXPECT_NEAR(files[0][4].number, 10, 1e-9);
    EXPECT_EQ(files[0][5].text, "1"); // no spurs to fail
    EXPECT_EQ(files[3][3].text, "NULL");
    EXPECT_EQ(files[3][4].text, "NULL");
    EXPECT_EQ(files[3][5].text, "NULL");

    const auto made = rows_of(cat, "select what || '=' || value from made where what <> 'version' "
                                   "and what <> 'made_at'");
    std::vector<std::string> said;
    for (const auto& row : made)
        said.push_back(row[0].text);
    EXPECT_EQ(said, (std::vector<std::string>{"title_encoding=cp437", "bridge_gaps=no",
                                              "band=12000:5e+06", "spot=1e+05",
                                              "mask=1e+09=PLL.CSV", "mask=5e+06=OCXO.CSV"}));

    // Made again, it holds the same: the catalogue is left as it is, the time it was made too.
    const std::string before = contents("cat.sqlite");
    r = run("catalog arch -o cat.sqlite" + asked + jobs);
    EXPECT_EQ(from_text_mode(r.out),
              "cat.sqlite unchanged: 4 files, 0 not translated, 0 skipped\n");
    EXPECT_EQ(contents("cat.sqlite"), before);
    // Bridged, the gap's band is the measured one; asked otherwise, the catalogue differs.
    r = run("catalog arch -o cat.sqlite --overwrite --bridge-gaps" + asked + jobs);
    ASSERT_EQ(r.status, 0) << r.err;
    bands = rows_of(cat, "select integrated_dbc, bridged from bands where path = 'arch/G.RES'");
    EXPECT_NEAR(bands[0][0].number, dbc, 1e-12);
    EXPECT_EQ(bands[0][1].text, "1");

    // The CSV form: the band's and the offset's figures as columns of their own.
    ASSERT_EQ(run("catalog arch -o cat.csv" + asked + jobs).status, 0);
    const std::string csv = contents("cat.csv");
    const std::string header = csv.substr(0, csv.find('\n'));
    for (const char* column :
         {",curve_from_hz,curve_to_hz,gaps,mask_spurs_pass,not_result_file,sha256,duplicate_of,gap_"
          "list,",
          ",band_12khz_5mhz_rms_jitter_s,", ",band_12khz_5mhz_bridged,",
          ",band_12khz_5mhz_refused,", ",spot_at_100khz_dbc_hz,", ",spot_at_100khz_refused"})
        EXPECT_NE(header.find(column), std::string::npos) << column;
    EXPECT_NE(csv.find(",1e+07,1,1,,"), std::string::npos) << csv;   // up to 10 MHz, 1 gap
    EXPECT_NE(csv.find(",,10000:1e+06,"), std::string::npos) << csv; // no copy, the gap

    // A band or spot given twice is taken once; two whose CSV columns would share a name are
    // a usage error there, and rows of their own in the database.
    ASSERT_EQ(run("catalog arch -o one.sqlite --spot 100k --spot 100000 --band 12k:5M --band "
                  "12000:5e6 --band 12000:5000000.1")
                  .status,
              0);
    EXPECT_EQ(rows_of(path("one.sqlite"), "select count(*) from spots")[0][0].text, "4");
    EXPECT_EQ(rows_of(path("one.sqlite"), "select count(*) from bands")[0][0].text, "8");
    r = run("catalog arch -o two.csv --band 12k:5M --band 12000:5000000.1");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "resdump: two --band or --spot are named band_12khz_5mhz_integrated_dbc (the "
                     "same to six digits)\n");
}

void sql(sqlite3* db, const std::string& statement)
{
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << statement << ": " << (message ? message : "");
    sqlite3_free(message);
}

// A catalogue is replaced through SQLite: beside a reader in WAL mode, over a WAL and over a
// hot journal a crashed writer left, and beside such a journal left with no database; each read
// back whole, as SQLite checks it, holding the new rows alone.
TEST_F(ResdumpFigures, ACatalogueIsReplacedAsSqliteWantsIt)
{
    put("A.RES", text_of(corners(1e9, false)));
    put("B.RES", text_of(corners(1e9, true)));
    const fs::path cat = path("cat.sqlite");
    const auto holds = [&](const std::string& paths) {
        EXPECT_EQ(rows_of(cat, "pragma integrity_check")[0][0].text, "ok");
        std::string listed;
        for (const auto& row : rows_of(cat, "select path from files order by path"))
            listed += row[0].text + " ";
        EXPECT_EQ(listed, paths);
    };
    const auto kept_aside = [&](const char* side) {
        fs::path file = cat;
        file += side;
        fs::copy_file(file, path("aside"), fs::copy_options::overwrite_existing);
        return file;
    };
    ASSERT_EQ(run("catalog A.RES -o cat.sqlite").status, 0);

    // A reader in WAL mode keeps what it read while the catalogue is replaced.
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(cat.string().c_str(), &reader), SQLITE_OK);
    sql(reader, "pragma journal_mode=wal; begin; select count(*) from files;");
    run_result r = run("catalog A.RES B.RES -o cat.sqlite --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(from_text_mode(r.out), "cat.sqlite replaced: 2 files, 0 not translated, 0 skipped\n");
    sqlite3_stmt* q = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(reader, "select count(*) from files", -1, &q, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(q), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(q, 0), 1);
    sqlite3_finalize(q);
    sql(reader, "commit;");
    sqlite3_close(reader);
    holds("A.RES B.RES ");

    // A WAL a writer left, its frames never checkpointed into the file.
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(cat.string().c_str(), &writer), SQLITE_OK);
    sql(writer, "pragma journal_mode=wal; pragma wal_autocheckpoint=0; insert into files(path) "
                "values ('GHOST.RES');");
    const fs::path wal = kept_aside("-wal");
    sqlite3_close(writer);
    fs::copy_file(path("aside"), wal, fs::copy_options::overwrite_existing);
    r = run("catalog B.RES -o cat.sqlite --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    holds("B.RES ");

    // A hot journal: a writer in rollback mode stopped in the middle of a transaction.
    fs::remove(cat);
    ASSERT_EQ(run("catalog A.RES B.RES -o cat.sqlite").status, 0);
    ASSERT_EQ(sqlite3_open(cat.string().c_str(), &writer), SQLITE_OK);
    sql(writer, "pragma cache_size=1; begin; delete from spurs; update files set title = "
                "hex(randomblob(5000));");
    const fs::path journal = kept_aside("-journal");
    sql(writer, "rollback;");
    sqlite3_close(writer);
    fs::copy_file(path("aside"), journal, fs::copy_options::overwrite_existing);
    r = run("catalog A.RES -o cat.sqlite --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    holds("A.RES ");
    EXPECT_FALSE(fs::exists(journal));

    // The same journal beside no database belongs to none: the new catalogue is whole.
    fs::remove(cat);
    fs::copy_file(path("aside"), journal);
    r = run("catalog B.RES -o cat.sqlite");
    EXPECT_EQ(from_text_mode(r.out), "cat.sqlite written: 1 file, 0 not translated, 0 skipped\n");
    holds("B.RES ");

    // A file named twice, by one name or by two, is one row.
    r = run("catalog B.RES A.RES B.RES ./B.RES -o cat.sqlite --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    holds("A.RES B.RES ");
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

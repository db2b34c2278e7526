// resdump envelope end to end: a generated lot whose spread is known, the unit made high in one
// decade named and no other, gaps and short curves counted nowhere they measured nothing,
// copies counted once, the JSON's shape, and -o kept as every output is.

#include "example_lot.hpp"
#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::uint64_t seed = 7;
constexpr int lot_size = 25;

// numpy's default percentile of `v`, written out here apart from the library's.
double numpy_percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const double h = (static_cast<double>(v.size()) - 1) * p / 100;
    const double lo = std::floor(h);
    const auto i = static_cast<std::size_t>(lo);
    if (i + 1 >= v.size()) return v.back();
    return v[i] + (h - lo) * (v[i + 1] - v[i]);
}

std::string unit_name(int unit)
{
    char name[16];
    std::snprintf(name, sizeof name, "UNIT%04d.RES", unit);
    return name;
}

class ResdumpEnvelope : public ResdumpRunner {
  protected:
    // The lot in `folder`, unit `outlier` high in its decade (none for 0).
    void put_lot(const std::string& folder, int outlier, int count = lot_size,
                 std::uint64_t lot = seed) const
    {
        fs::create_directories(path(folder));
        for (int u = 1; u <= count; ++u)
            put(folder + "/" + unit_name(u), res_builder::encode(lot_unit(lot, u, u == outlier)));
    }

    json envelope_json(const std::string& args, int expected_status) const
    {
        const run_result r = run("envelope " + args + " --json -q");
        EXPECT_EQ(r.status, expected_status) << r.err;
        return json::parse(r.out);
    }
};

// Which unit is made the outlier: one whose own level is not below the middle, so that 6 dB
// take it well above the top of the rest.
int outlier_unit()
{
    for (int u = 1; u <= lot_size; ++u)
        if (lot_unit_offset(seed, u) >= 0) return u;
    return 0;
}

TEST_F(ResdumpEnvelope, TheLotsSpreadIsTheModelsAndTheHighUnitIsNamed)
{
    const int high = outlier_unit();
    ASSERT_GT(high, 0);
    put_lot("lot", high);
    const json e = envelope_json("lot --outliers 2", 1);
    ASSERT_EQ(e["groups"].size(), 1u);
    const json& g = e["groups"][0];
    EXPECT_EQ(g["group"], "10 MHz");
    EXPECT_EQ(g["carrier_hz"].get<double>(), 1e7);
    EXPECT_EQ(g["files"], lot_size);
    const std::vector<double> offsets = g["offset_hz"].get<std::vector<double>>();
    // 1 Hz to 40 MHz, ten offsets a decade: 10^0 .. 10^(76/10).
    ASSERT_EQ(offsets.size(), 77u);
    EXPECT_EQ(offsets.front(), 1.0);
    EXPECT_EQ(offsets[40], 1e4);
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const double f = offsets[i];
        EXPECT_EQ(g["count"][i], lot_size) << f;
        // Each unit's own level, and the outlier's rise where it has one.
        std::vector<double> own;
        for (int u = 1; u <= lot_size; ++u)
            own.push_back(
                (lot_unit_offset(seed, u) +
                 (u == high && lot_outlier_from <= f && f < lot_outlier_to ? lot_outlier_rise
                                                                           : 0)) /
                50.0);
        // Within what the points' own noise (0.1 dB) and their rounding can move them.
        for (const double p : {5.0, 50.0, 95.0})
            EXPECT_NEAR(g["p" + std::to_string(static_cast<int>(p))][i].get<double>(),
                        lot_model_db(f) + numpy_percentile(own, p), 0.15)
                << "p" << p << " at " << f << " Hz";
    }
    ASSERT_EQ(e["outliers"].size(), 1u) << e["outliers"].dump();
    const json& o = e["outliers"][0];
    EXPECT_EQ(plain(o["file"].get<std::string>()), "lot/" + unit_name(high));
    EXPECT_EQ(o["group"], "10 MHz");
    EXPECT_GE(o["offset_hz"].get<double>(), lot_outlier_from);
    EXPECT_LT(o["offset_hz"].get<double>(), lot_outlier_to);
    EXPECT_GT(o["excess_db"].get<double>(), 3.0);

    // The same lot without its outlier has none, and the run succeeds.
    put_lot("plain", 0);
    EXPECT_TRUE(envelope_json("plain --outliers 2", 0)["outliers"].empty());
}

TEST_F(ResdumpEnvelope, AFileCountsOnlyWhereItMeasured)
{
    put_lot("lot", 0, 5);
    // Unit 6 without FFT segment 3: a gap from 2.5 kHz to 25 kHz. Unit 7 without HF segment 2:
    // its curve ends at 10 MHz.
    res_builder::description gap = lot_unit(seed, 6, false);
    gap.fft_tags[3] = res_builder::description::filled<4, 15>()[3];
    gap.fft_rows.erase(3);
    put("lot/GAP.RES", res_builder::encode(gap));
    res_builder::description short_one = lot_unit(seed, 7, false);
    short_one.hf_tags[2] = res_builder::description::filled<5, 10>()[2];
    short_one.hf_rows.erase(2);
    short_one.rf2 = 1;
    put("lot/SHORT.RES", res_builder::encode(short_one));

    const json g = envelope_json("lot", 0)["groups"][0];
    EXPECT_EQ(g["files"], 7);
    const std::vector<double> offsets = g["offset_hz"].get<std::vector<double>>();
    ASSERT_FALSE(offsets.empty());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        const double f = offsets[i];
        const int expected = 7 - (f > 2500 && f < 25000 ? 1 : 0) - (f > 1e7 ? 1 : 0);
        EXPECT_EQ(g["count"][i], expected) << f << " Hz";
    }
}

TEST_F(ResdumpEnvelope, ACopyIsOneUnit)
{
    put_lot("lot", 0, 4);
    const json alone = envelope_json("lot", 0);
    // The same bytes under two more names, and a file that differs in one byte of its title.
    fs::copy_file(path("lot/" + unit_name(2)), path("lot/COPY1.RES"));
    fs::copy_file(path("lot/" + unit_name(2)), path("lot/COPY2.RES"));
    res_builder::description near = lot_unit(seed, 2, false);
    near.title += "X";
    put("lot/NEAR.RES", res_builder::encode(near));

    const run_result r = run("envelope lot --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const json with = json::parse(r.out);
    EXPECT_EQ(with["groups"][0]["files"], 5);
    EXPECT_EQ(with["groups"][0]["count"][0], 5);
    EXPECT_NE(r.err.find("2 copies of another counted once"), std::string::npos) << r.err;

    // Without the near copy the numbers are those of the four alone.
    fs::remove(path("lot/NEAR.RES"));
    EXPECT_EQ(envelope_json("lot", 0), alone);
}

TEST_F(ResdumpEnvelope, TheJsonHasItsShape)
{
    put_lot("a", 0, 3);
    put_lot("b", 0, 2, seed + 1); // other bytes than a's first two
    const json e = envelope_json("a b --by folder --percentiles 2.5,50 --per-decade 1", 0);
    EXPECT_EQ(e.size(), 2u);
    ASSERT_TRUE(e.contains("groups") && e.contains("outliers"));
    ASSERT_EQ(e["groups"].size(), 2u);
    EXPECT_EQ(e["groups"][0]["group"], "a");
    EXPECT_EQ(e["groups"][1]["group"], "b");
    EXPECT_EQ(e["groups"][0]["files"], 3);
    EXPECT_EQ(e["groups"][1]["files"], 2);
    for (const json& g : e["groups"]) {
        std::set<std::string> keys;
        for (const auto& [key, value] : g.items())
            keys.insert(key);
        EXPECT_EQ(keys, (std::set<std::string>{"group", "carrier_hz", "files", "offset_hz", "count",
                                               "p2.5", "p50"}));
        // A decade apart, 1 Hz to 10 MHz.
        EXPECT_EQ(g["offset_hz"].get<std::vector<double>>(),
                  (std::vector<double>{1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7}));
        EXPECT_EQ(g["p2.5"].size(), 8u);
    }
    EXPECT_TRUE(e["outliers"].is_array());

    // The title's first capture group names the group; a file it finds nothing in is told.
    res_builder::description other = lot_unit(99, 1, false);
    other.title = "SOMETHING ELSE";
    put("a/OTHER.RES", res_builder::encode(other));
    const run_result r = run("envelope a b --by title=UNIT\\s+(\\d) --json");
    EXPECT_EQ(r.status, 0) << r.err;
    const json t = json::parse(r.out);
    ASSERT_EQ(t["groups"].size(), 3u);
    EXPECT_EQ(t["groups"][0]["group"], "1");
    EXPECT_EQ(t["groups"][0]["files"], 2);
    EXPECT_EQ(t["groups"][2]["group"], "3");
    EXPECT_NE(r.err.find("OTHER.RES: the title holds nothing"), std::string::npos) << r.err;
}

TEST_F(ResdumpEnvelope, TheCsvHoldsARowPerGroupAndOffset)
{
    put_lot("lot", 0, 3);
    const run_result r = run("envelope lot --csv --per-decade 1 -q");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string text = plain(r.out);
    EXPECT_EQ(text.substr(0, text.find('\n')), "group,carrier_hz,offset_hz,files,p5,p50,p95");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
    EXPECT_NE(text.find("\n10 MHz,1e+07,1000,3,"), std::string::npos) << text;
}

TEST_F(ResdumpEnvelope, AnOutputThatDiffersIsKeptWithoutOverwrite)
{
    put_lot("lot", 0, 3);
    run_result r = run("envelope lot --json -o out.json");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string first = contents("out.json");
    EXPECT_EQ(json::parse(first)["groups"][0]["files"], 3);

    r = run("envelope lot --json --per-decade 2 -o out.json");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--overwrite"), std::string::npos) << r.err;
    EXPECT_EQ(contents("out.json"), first);

    r = run("envelope lot --json --per-decade 2 -o out.json --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(contents("out.json"), first);
}

// A damaged file and one of another kind fail the run, each named; the summary counts the other
// kind apart too.
TEST_F(ResdumpEnvelope, AFileThatCannotBeLoadedIsNamedAndFailsTheRun)
{
    put_lot("lot", 0, 3);
    put("lot/NOTE.RES", std::string("a note, not a measurement\r\n"));
    put("lot/CUT.RES", contents("lot/UNIT0001.RES").substr(0, 2000));
    const run_result r = run("envelope lot");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("CUT.RES: FFT trace block cut short"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NOTE.RES: not a result file (text)"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("5 files: 3 units in 1 group"), std::string::npos) << r.out;
    EXPECT_NE(plain(r.out).find(", 2 failed, 0 skipped, 1 not a result file\n"), std::string::npos)
        << r.out;
}

#ifdef RESDUMP_HAS_PLOT
TEST_F(ResdumpEnvelope, ThePlotNamesItsOutlierAndWhere)
{
    const int high = outlier_unit();
    put_lot("lot", high);
    run_result r = run("plot lot --envelope --outliers 2 -o envelope.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("25 units in 1 group, 1 outlier"), std::string::npos) << r.out;
    const std::string svg = contents("envelope.svg");
    EXPECT_NE(svg.find("10 MHz, 25 files: median"), std::string::npos);
    EXPECT_NE(svg.find("10 MHz, 25 files: p5 to p95"), std::string::npos);
    const std::size_t named = svg.find("outlier " + unit_name(high) + " (10 MHz): ");
    ASSERT_NE(named, std::string::npos);
    // "... dB above p95 at 6.30957 kHz": within its decade.
    const std::size_t at = svg.find(" at ", named);
    const std::string where = svg.substr(at + 4, svg.find('<', at) - at - 4);
    EXPECT_TRUE(where.ends_with(" kHz") && std::stod(where) >= 1 && std::stod(where) < 10) << where;

    r = run("plot lot --envelope -o plain.svg");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents("plain.svg").find("outlier "), std::string::npos);

    r = run("plot lot --envelope --linear -o linear.svg");
    EXPECT_EQ(r.status, 2);
    EXPECT_FALSE(exists("linear.svg"));
}

// Levels at a lone offset between two stretches the grid has none at are no area to shade:
// PLplot, given one, would refuse it on standard error.
TEST_F(ResdumpEnvelope, ALoneOffsetIsNoAreaToShade)
{
    put("FULL.RES", text_of(example_measurement(true)));
    const run_result r = run("plot FULL.RES --envelope -o e.svg");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(exists("e.svg"));
}
#endif

} // namespace

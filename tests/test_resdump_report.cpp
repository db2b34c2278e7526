// resdump report end to end: the folder it makes and nothing beside it, the counts and figures
// of catalog's rows for the same files, the page of each file, and a report kept unless
// --overwrite, which replaces only a folder a report made.

#include "example_lot.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"
#include "trcx/content_hash.hpp"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A CSV line's cells: a cell in quotes may hold commas, and "" for a quote.
std::vector<std::string> split(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            cells.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            cells.emplace_back();
        } else {
            cells.back() += c;
        }
    }
    return cells;
}

class ResdumpReport : public ResdumpRunner {
  protected:
    // A lot of 6 units, one high in a decade, a copy of one, one cut short, one of another
    // kind, one with a gap in its curve, in two folders.
    void put_archive() const
    {
        fs::create_directories(path("arch/sub"));
        for (int u = 1; u <= 6; ++u)
            put("arch/UNIT000" + std::to_string(u) + ".RES",
                res_builder::encode(lot_unit(7, u, u == 3)));
        put("arch/sub/COPY.RES", res_builder::encode(lot_unit(7, 2, false)));
        const std::vector<unsigned char> whole = res_builder::encode(lot_unit(7, 4, false));
        put("arch/CUT.RES", std::vector<unsigned char>(whole.begin(), whole.begin() + 3000));
        put("arch/NOTES.RES", std::string("not a measurement\n"));
        res_builder::description gap = lot_unit(7, 5, false);
        gap.fft_tags[3] = res_builder::description::filled<4, 15>()[3];
        gap.fft_rows.erase(3);
        put("arch/sub/GAP.RES", res_builder::encode(gap));
    }

    // The rows of the catalogue's CSV by path, each a map of column to cell.
    std::map<std::string, std::map<std::string, std::string>> catalog_rows(const std::string& args)
    {
        const run_result r = run("catalog " + args + " -o cat.csv -q --overwrite");
        EXPECT_EQ(r.status, 0) << r.err;
        std::stringstream in(plain(contents("cat.csv")));
        std::string line;
        std::getline(in, line);
        const std::vector<std::string> names = split(line);
        std::map<std::string, std::map<std::string, std::string>> rows;
        while (std::getline(in, line)) {
            const std::vector<std::string> cells = split(line);
            std::map<std::string, std::string> row;
            for (std::size_t i = 0; i < names.size() && i < cells.size(); ++i)
                row[names[i]] = cells[i];
            rows[row["path"]] = row;
        }
        return rows;
    }

    // The table's rows the index holds, as its script reads them.
    json index_rows(const std::string& folder) const
    {
        const std::string page = contents(folder + "/index.html");
        const std::string open = "<script type=\"application/json\" id=\"report-rows\">";
        const std::size_t from = page.find(open);
        EXPECT_NE(from, std::string::npos);
        const std::size_t to = page.find("</script>", from);
        return json::parse(page.substr(from + open.size(), to - from - open.size()));
    }

    // The names in `folder` and below it, relative to it, in byte order.
    std::set<std::string> listing(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(path(folder)))
            names.insert(fs::relative(e.path(), path(folder)).generic_string());
        return names;
    }

    // The count the summary gives for `what`.
    std::string summary_count(const std::string& folder, const std::string& what) const
    {
        const std::string page = contents(folder + "/index.html");
        const std::string head = "<tr><th>" + what + "</th><td class=\"num";
        const std::size_t at = page.find(head);
        if (at == std::string::npos) return "none";
        const std::size_t from = page.find('>', at + head.size()) + 1;
        return page.substr(from, page.find('<', from) - from);
    }
};

TEST_F(ResdumpReport, TheFolderHoldsTheIndexAPagePerFileAndNothingIsLeftBeside)
{
    put_archive();
    const run_result r = run("report arch -o out");
    ASSERT_EQ(r.status, 0) << r.err;
    // Copies are told by their digests, which a build may not take.
    EXPECT_EQ(plain(r.out), std::string("out written: 10 files, 2 not translated, 0 skipped, ") +
                                (trcx::has_sha256 ? "1 duplicate, " : "") +
                                "1 not a result file\n");
    std::set<std::string> expected = {".resdump-report", "files", "index.html"};
    for (int page = 1; page <= 10; ++page)
        expected.insert("files/" + std::to_string(page) + ".html");
    EXPECT_EQ(listing("out"), expected);
    // Beside it, only what was there: no folder it was built in.
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir()))
        beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"arch", "out"}));
}

TEST_F(ResdumpReport, TheCountsAndFiguresAreTheCataloguesRows)
{
    put_archive();
    const auto catalog = catalog_rows("arch --band 10k:1M --spot 1k");
    ASSERT_EQ(run("report arch -o out -q --band 10k:1M --spot 1k").status, 0);
    const json index = index_rows("out");
    std::map<std::string, std::size_t> column;
    for (std::size_t k = 0; k < index["columns"].size(); ++k)
        column[index["columns"][k]["name"]] = k + 1; // a row's first cell is its page
    ASSERT_EQ(index["rows"].size(), catalog.size());
    std::size_t ok = 0, duplicates = 0, foreign = 0, gaps = 0, refused = 0;
    for (const json& row : index["rows"]) {
        const std::string path = plain(row[column["path"]]);
        ASSERT_EQ(catalog.count(path), 1u) << path;
        const auto& c = catalog.at(path);
        ok += c.at("translation") == "accepted";
        duplicates += !c.at("duplicate_of").empty();
        foreign += !c.at("not_result_file").empty();
        gaps += !c.at("gaps").empty() && c.at("gaps") != "0";
        // Each figure, and the cell that says why it is refused where it can be.
        const std::pair<const char*, const char*> figures[] = {
            {"band_10khz_1mhz_rms_jitter_s", "band_10khz_1mhz_refused"},
            {"band_10khz_1mhz_integrated_dbc", "band_10khz_1mhz_refused"},
            {"spot_at_1khz_dbc_hz", "spot_at_1khz_refused"},
            {"carrier_hz", nullptr},
            {"curve_to_hz", nullptr}};
        for (const auto& [name, why] : figures) {
            const json& cell = row[column[name]];
            if (!c.at(name).empty()) {
                EXPECT_EQ(cell.get<double>(), std::stod(c.at(name))) << path << " " << name;
            } else if (why != nullptr && c.at("translation") == "accepted" && !c.at(why).empty()) {
                EXPECT_EQ(plain(cell.value("refused", "")), c.at(why)) << path << " " << name;
                ++refused;
            } else {
                EXPECT_TRUE(cell.is_null()) << path << " " << name;
            }
        }
        EXPECT_EQ(plain(row[column["duplicate_of"]].is_null() ? "" : row[column["duplicate_of"]]),
                  c.at("duplicate_of"));
    }
    EXPECT_EQ(ok, 8u);
    EXPECT_EQ(summary_count("out", "files"), std::to_string(catalog.size()));
    EXPECT_EQ(summary_count("out", "ok"), std::to_string(ok));
    EXPECT_EQ(summary_count("out", "damaged"), std::to_string(catalog.size() - ok - foreign));
    EXPECT_EQ(summary_count("out", "not result files"), std::to_string(foreign));
    EXPECT_EQ(summary_count("out", "duplicates"), std::to_string(duplicates));
    EXPECT_EQ(summary_count("out", "with gaps or notes"), std::to_string(gaps));
    EXPECT_EQ(gaps, 1u);
    EXPECT_GT(refused, 0u); // the band across the gap
}

// With a limit line, each file's verdict is the catalogue's, and the summary counts the files
// that fail it: a line above the lot's curves and one they cross.
TEST_F(ResdumpReport, TheMasksVerdictIsTheCataloguesAndTheFailuresAreCounted)
{
    put_archive();
    put("above.csv", std::string("1,-30\n1000,-110\n1000000,-140\n40000000,-140\n"));
    put("crossed.csv", std::string("1,-30\n1000,-90\n1000000,-175\n40000000,-175\n"));
    for (const std::string line : {"above", "crossed"}) {
        const auto catalog = catalog_rows("arch --mask " + line + ".csv");
        ASSERT_EQ(run("report arch -o " + line + " -q --mask " + line + ".csv").status, 0);
        const json index = index_rows(line);
        std::map<std::string, std::size_t> column;
        for (std::size_t k = 0; k < index["columns"].size(); ++k)
            column[index["columns"][k]["name"]] = k + 1;
        ASSERT_EQ(column.count("mask"), 1u);
        std::size_t failing = 0, judged = 0;
        for (const json& row : index["rows"]) {
            const auto& c = catalog.at(plain(row[column["path"]]));
            const std::string verdict = row[column["mask"]];
            if (c.at("mask_pass").empty()) {
                EXPECT_EQ(verdict, "");
                continue;
            }
            const bool fails = c.at("mask_pass") == "0" || c.at("mask_spurs_pass") == "0";
            EXPECT_EQ(verdict.starts_with("fails: "), fails) << verdict;
            EXPECT_EQ(verdict == "pass", !fails) << verdict;
            failing += fails;
            ++judged;
        }
        EXPECT_EQ(judged, 8u) << line;
        EXPECT_EQ(failing, line == "above" ? 0u : judged) << line;
        EXPECT_EQ(summary_count(line, "failing their limit line"), std::to_string(failing));
    }
    EXPECT_EQ(run("report arch -o plain -q").status, 0);
    EXPECT_EQ(summary_count("plain", "failing their limit line"), "none");
}

TEST_F(ResdumpReport, EachFilesPageSaysWhatBecameOfIt)
{
    put_archive();
    put("arch/sub/ZERO.RES", text_of(noise_file())); // its first point at 0 Hz
    ASSERT_EQ(run("report arch -o out -q").status, 0);
    const json index = index_rows("out");
    std::map<std::string, std::string> page_of;
    for (const json& row : index["rows"])
        page_of[plain(row[1])] = "out/files/" + std::to_string(row[0].get<int>()) + ".html";
    const std::string cut = contents(page_of.at("arch/CUT.RES"));
    EXPECT_NE(cut.find("cut short"), std::string::npos);
    EXPECT_EQ(cut.find("<svg"), std::string::npos);
    const std::string gap = contents(page_of.at("arch/sub/GAP.RES"));
    EXPECT_NE(gap.find("gap in the noise curve from"), std::string::npos);
    const std::string copy = plain(contents(page_of.at("arch/sub/COPY.RES")));
    if (trcx::has_sha256) {
        EXPECT_NE(copy.find("the same bytes as <a href=\"" +
                            page_of.at("arch/UNIT0002.RES").substr(10) +
                            "\">arch/UNIT0002.RES</a>"),
                  std::string::npos);
    }
#ifdef RESDUMP_HAS_PLOT
    EXPECT_NE(contents(page_of.at("arch/UNIT0001.RES")).find("<svg"), std::string::npos);
    EXPECT_EQ(contents(page_of.at("arch/UNIT0001.RES")).find("at 0 Hz or below"),
              std::string::npos);
    EXPECT_NE(contents(page_of.at("arch/sub/ZERO.RES"))
                  .find("1 point at 0 Hz or below left out of the logarithmic frequency axis"),
              std::string::npos);
#else
    EXPECT_NE(contents(page_of.at("arch/UNIT0001.RES")).find("No curve: this build"),
              std::string::npos);
#endif
}

TEST_F(ResdumpReport, AReportThereIsKeptUnlessOverwriteAndOnlyAReportIsReplaced)
{
    put_archive();
    ASSERT_EQ(run("report arch -o out -q").status, 0);
    const std::string before = contents("out/index.html");
    // The same report again leaves it as it is.
    run_result r = run("report arch -o out");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(plain(r.out).substr(0, 29), "out unchanged: 10 files, 2 no");
    put("arch/MORE.RES", res_builder::encode(lot_unit(7, 9, false)));
    r = run("report arch -o out");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("kept out: it exists; --overwrite replaces it"), std::string::npos)
        << r.err;
    EXPECT_EQ(contents("out/index.html"), before);
    EXPECT_FALSE(exists("out/files/11.html"));

    r = run("report arch -o out --overwrite");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(plain(r.out).substr(0, 27), "out replaced: 11 files, 2 n");
    EXPECT_TRUE(exists("out/files/11.html"));
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir()))
        beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"arch", "out"}));

    // Nor is a report folder replaced with what its user put in it.
    put("out/files/notes.txt", std::string("mine\n"));
    r = run("report arch -o out --overwrite");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(plain(r.err).find("out/files/notes.txt, which no report wrote; it is left as it is"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(contents("out/files/notes.txt"), "mine\n");
    fs::remove(path("out/files/notes.txt"));

    fs::create_directories(path("mine"));
    put("mine/notes.txt", std::string("keep me\n"));
    r = run("report arch -o mine --overwrite");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("mine is a folder no report made"), std::string::npos) << r.err;
    EXPECT_EQ(contents("mine/notes.txt"), "keep me\n");
    EXPECT_FALSE(exists("mine/index.html"));

    // A report that holds an input is not replaced: the input would go with it.
    fs::copy_file(path("arch/UNIT0001.RES"), path("out/UNIT0001.RES"));
    r = run("report arch out -o out --overwrite");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(
        plain(r.err).find("holds out/UNIT0001.RES, which no report wrote; it is left as it is"),
        std::string::npos)
        << r.err;
    EXPECT_TRUE(exists("out/UNIT0001.RES"));
}

TEST_F(ResdumpReport, ThePopulationsAreTheEnvelopesAndItsOutliersLinkToTheirPages)
{
    put_archive();
    // Enough units that the high one stands out of its group's top percentile.
    for (int u = 7; u <= 20; ++u) {
        char name[32];
        std::snprintf(name, sizeof name, "arch/UNIT%04d.RES", u);
        put(name, res_builder::encode(lot_unit(7, u, false)));
    }
    const run_result e = run("envelope arch --outliers 2 --json -q");
    ASSERT_EQ(e.status, 1) << e.err; // an outlier fails envelope
    const json envelope = json::parse(e.out);
    ASSERT_EQ(envelope["outliers"].size(), 1u);
    EXPECT_EQ(plain(envelope["outliers"][0]["file"]), "arch/UNIT0003.RES");
    ASSERT_EQ(run("report arch -o out -q --outliers 2").status, 0);
    const json index = index_rows("out");
    std::string page;
    for (const json& row : index["rows"])
        if (plain(row[1]) == "arch/UNIT0003.RES")
            page = std::to_string(row[0].get<int>()) + ".html";
    const std::string html = plain(contents("out/index.html"));
    const std::size_t section = html.find("<h2>Populations</h2>");
    ASSERT_NE(section, std::string::npos);
    const std::string groups = std::to_string(envelope["groups"].size());
    EXPECT_NE(html.find("<p>" + std::to_string(envelope["groups"][0]["files"].get<int>()) +
                            " files in " + groups + " group by carrier",
                        section),
              std::string::npos);
    EXPECT_NE(html.find("<a href=\"files/" + page + "\">arch/UNIT0003.RES</a>: ", section),
              std::string::npos);
    EXPECT_EQ(html.find("arch/UNIT0001.RES</a>: ", section), std::string::npos);
}

// "out/" names the folder out; a name the index's script data could end early at, or hide its
// end with, is data like any other.
TEST_F(ResdumpReport, AFolderNamedWithItsSlashAndNamesThatLookLikeMarkup)
{
    put_archive();
#ifndef _WIN32
    put("arch/<!--<script>.RES", res_builder::encode(lot_unit(7, 8, false)));
#endif
    const run_result r = run("report arch -o out/ -q");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(exists("out/index.html"));
    std::set<std::string> beside;
    for (const auto& e : fs::directory_iterator(dir()))
        beside.insert(e.path().filename().string());
    EXPECT_EQ(beside, (std::set<std::string>{"arch", "out"}));
    const std::string page = contents("out/index.html");
    const std::size_t data = page.find("id=\"report-rows\">");
    EXPECT_EQ(page.find('<', data + 1), page.find("</script>", data));
#ifndef _WIN32
    const json index = index_rows("out");
    std::set<std::string> paths;
    for (const json& row : index["rows"])
        paths.insert(plain(row[1]));
    EXPECT_EQ(paths.count("arch/<!--<script>.RES"), 1u);
#endif
}

// What the grouping leaves out is named with a link to each page, and the command line the
// report was made with is one a shell reads back.
TEST_F(ResdumpReport, TheFilesTheGroupingLeavesOutAreNamedAndTheCommandLineReadsBack)
{
    put_archive();
    ASSERT_EQ(run("report arch -o out -q --by title=(UNIT.[12]$)").status, 0);
    const std::string html = plain(contents("out/index.html"));
    EXPECT_NE(html.find("<code>resdump report arch --by &#39;title=(UNIT.[12]$)&#39;</code>"),
              std::string::npos);
    const std::size_t left = html.find("<summary>Left out by the grouping (");
    ASSERT_NE(left, std::string::npos);
    // Units 3 to 6, and the one with a gap (a unit 5).
    const std::string list = html.substr(left, html.find("</details>", left) - left);
    for (const char* name :
         {"arch/UNIT0003.RES", "arch/UNIT0004.RES", "arch/UNIT0006.RES", "arch/sub/GAP.RES"})
        EXPECT_NE(list.find(std::string("\">") + name + "</a>"), std::string::npos) << name;
    EXPECT_EQ(list.find("arch/UNIT0001.RES"), std::string::npos);
}

// The pages are drawn in processes of their own: what each holds does not depend on which.
TEST_F(ResdumpReport, TheReportIsTheSameWhateverTheJobs)
{
    if (!THREADS_WORK) GTEST_SKIP() << "processes forked under this emulator hang, as threads do";
    put_archive();
    ASSERT_EQ(run("report arch -o one -q --jobs 1").status, 0);
    ASSERT_EQ(run("report arch -o four -q --jobs 4").status, 0);
    const std::set<std::string> names = listing("one");
    EXPECT_EQ(listing("four"), names);
    for (const std::string& name : names) {
        if (!fs::is_regular_file(path("one/" + name))) continue;
        EXPECT_EQ(contents("four/" + name), contents("one/" + name)) << name;
    }
}

#ifndef _WIN32
// What a run killed outright left where it built its report goes with the next run, and is
// named; what a running process builds stays.
TEST_F(ResdumpReport, WhatAKilledRunLeftIsRemovedByTheNext)
{
    put_archive();
    for (const char* folder : {".out.trcx-report-4194999-0/files", ".out.trcx-report-1-0",
                               ".other.trcx-report-4194999-0"})
        fs::create_directories(path(folder));
    put(".out.trcx-report-4194999-0/files/1.html", std::string("half a report\n"));
    put(".out.trcx-report-1-0/index.html", std::string("a running one's\n"));
    put(".other.trcx-report-4194999-0/index.html", std::string("another report's\n"));
    const run_result r = run("report arch -o out -q");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(plain(r.err),
              "resdump: removed .out.trcx-report-4194999-0, left by an interrupted run\n");
    EXPECT_FALSE(exists(".out.trcx-report-4194999-0"));
    EXPECT_TRUE(exists(".out.trcx-report-1-0/index.html"));
    EXPECT_TRUE(exists(".other.trcx-report-4194999-0/index.html"));
}

// Stopped while its pages are drawn, the run leaves no report and nothing beside it, and no
// process goes on drawing.
TEST_F(ResdumpReport, AStopWhileThePagesAreDrawnLeavesNothing)
{
    if (!std::string(RUN_PREFIX).empty() || !fs::exists("/bin/bash")) GTEST_SKIP() << "needs bash";
    fs::create_directories(path("arch"));
    for (int u = 1; u <= 120; ++u) {
        char name[32];
        std::snprintf(name, sizeof name, "arch/UNIT%04d.RES", u);
        put(name, res_builder::encode(lot_unit(7, u, false)));
    }
    bool stopped = false;
    for (const char* delay : {"0.2", "0.4", "0.8"}) {
        const run_result r = shell("bash -mc \"(exec " + joined(resdump) +
                                   " report arch -o out --jobs 2) > run.out 2> run.err & sleep " +
                                   delay + "; kill -TERM \\$!; wait \\$!; echo \\$?; sleep 0.3\"");
        const int status = std::stoi(r.out);
        if (status == 0) {
            fs::remove_all(path("out"));
            continue;
        }
        stopped = true;
        EXPECT_EQ(status, 143) << delay << " " << contents("run.err");
        EXPECT_NE(contents("run.err").find("resdump: stopped by SIGTERM"), std::string::npos)
            << contents("run.err");
        std::set<std::string> beside;
        for (const auto& e : fs::directory_iterator(dir()))
            beside.insert(e.path().filename().string());
        EXPECT_EQ(beside, (std::set<std::string>{"arch", "run.err", "run.out"})) << delay;
    }
    EXPECT_TRUE(stopped) << "every run ended before its stop";
}
#endif

} // namespace

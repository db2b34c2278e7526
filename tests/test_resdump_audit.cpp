// Auditing an archive as DOS left it: verify explains in one short line what it found in each old
// translation, titles are read in the DOS code page, and check and info note what is odd but
// readable.

#include "res_builder.hpp"
#include "resdump_runner.hpp"
#include "trcx/content_hash.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class ResdumpAudit : public ResdumpRunner {
  protected:
    // The translation of `name` (a file in the folder), with LF line ends.
    std::string today(const std::string& name) const
    {
        EXPECT_EQ(run_command(trcxlate, {name, "today.out"}).status, 0);
        return from_text_mode(contents("today.out"));
    }

    // The line verify writes for SCAN.RES against `old` as SCAN.TXT.
    std::string verdict(const std::string& old, const std::string& options = "") const
    {
        put("SCAN.TXT", old);
        const run_result r = run("verify SCAN.RES" + options + jobs);
        return plain(r.out);
    }
};

TEST_F(ResdumpAudit, VerifySaysWhatItFoundInOneShortLine)
{
    put("SCAN.RES", text_of(small_file("AUDIT")));
    const std::string lf = today("SCAN.RES"), dos = dos_text(lf);
    const std::string lines = std::to_string(std::count(lf.begin(), lf.end(), '\n'));
    std::string mixed = dos_text(lf.substr(0, lf.find("500.000"))) + lf.substr(lf.find("500.000"));
    std::string changed = lf;
    changed.replace(changed.find("-100.00"), 7, "-100.01");
    const struct {
        std::string old, options, said;
    } cases[] = {
        {dos, "", "SCAN.RES: ok (CR LF)\n"},
        {lf, "", "SCAN.RES: ok (LF)\n"},
        {dos + "\x1a", "", "SCAN.RES: ok (CR LF, ends with ^Z)\n"},
        {dos + "\x1a", " --strict",
         "SCAN.RES: SCAN.TXT ends with ^Z, which --strict does not accept\n"},
        {dos + "\x1a" + std::string(600, 'x'), "",
         "SCAN.RES: ok (CR LF, ends with ^Z and bytes after it)\n"},
        {lf + "\x1a\x1a", "", "SCAN.RES: ok (LF, ends with ^Z and bytes after it)\n"},
        {dos + "\x1a\r\n", " --strict",
         "SCAN.RES: SCAN.TXT ends with ^Z and bytes after it, which --strict does not accept\n"},
        {lf, " --crlf", "SCAN.RES: SCAN.TXT has LF line ends, not CR LF\n"},
        {dos, " --lf", "SCAN.RES: SCAN.TXT has CR LF line ends, not LF\n"},
        {mixed, "", "SCAN.RES: SCAN.TXT: line ends change from CR LF to LF at line 8\n"},
        {changed, "",
         "SCAN.RES: line 8 of SCAN.TXT differs at column 16: expected \"500.000, -100.00\", "
         "found \"500.000, -100.01\"\n"},
        // Cut short, at a line end and within a line, as a copy that did not finish leaves it.
        {lf.substr(0, lf.find("500.000")), "",
         "SCAN.RES: SCAN.TXT is cut short: it ends after line 7 of " + lines + "\n"},
        {dos.substr(0, dos.find("500.000") + 5), "",
         "SCAN.RES: SCAN.TXT is cut short: it ends at column 6 of line 8 of " + lines + "\n"},
        {"", "", "SCAN.RES: SCAN.TXT is empty\n"},
        {lf.substr(0, lf.find("500.000") + 5) + "9", "",
         "SCAN.RES: line 8 of SCAN.TXT differs at column 6: expected \"500.000, -100.00\", "
         "found \"500.09\" with no line end\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(verdict(c.old, c.options), c.said) << c.options;

    // A line of 5,000 characters is quoted around where it differs, never whole.
    std::string long_line = lf;
    long_line.insert(long_line.find("500.000"), std::string(5000, '7'));
    const std::string said = verdict(long_line);
    EXPECT_LT(said.size(), 400u) << said;
    EXPECT_NE(said.find("line 8 of SCAN.TXT differs at column 1: expected \"500.000, -100.00\", "
                        "found \"7777"),
              std::string::npos)
        << said;
}

TEST_F(ResdumpAudit, VerifySaysWhereItLookedAndWhatItCannotTranslate)
{
    fs::create_directories(dir() / "arch/1996");
    put("arch/1996/SCAN01.RES", text_of(small_file("ONE")));
    res_builder::description cut = small_file("CUT");
    cut.cut_at = 500;
    put("arch/1996/CUT.RES", text_of(cut));
    put("arch/1996/CUT.TXT", std::string("an old translation of a file now damaged\n"));
    run_result r = run("verify arch/1996" + jobs);
    EXPECT_EQ(plain(r.out),
              "arch/1996/CUT.RES: cannot be translated: FFT trace block cut short at byte 111: "
              "802 bytes needed, 389 there\n"
              "arch/1996/SCAN01.RES: no translation found (looked for arch/1996/SCAN01.TXT)\n"
              "2 files: 0 ok, 0 differ, 1 without translation, 1 failed, 0 "
              "skipped\n");

    // Translated from the archive's root, verified from a folder inside it: nothing matches,
    // and it says where it looked.
    ASSERT_EQ(run("translate arch -o out" + jobs).status, 1);
    r = run("verify arch/1996/SCAN01.RES --translations out" + jobs);
    EXPECT_EQ(plain(r.out), "arch/1996/SCAN01.RES: no translation found (looked for "
                            "out/SCAN01.TXT)\n");
    EXPECT_NE(plain(r.err).find("resdump: no translation under out matches"), std::string::npos)
        << r.err;
    r = run("verify arch --translations out" + jobs);
    EXPECT_NE(plain(r.out).find("arch/1996/SCAN01.RES: ok (" + native_ends + ")\n"),
              std::string::npos)
        << r.out;

    // Asked only about the files that have a translation: the others counted, and passed.
    put("arch/1996/NEW.RES", text_of(small_file("NEW")));
    put("arch/1996/SCAN01.TXT", today("arch/1996/SCAN01.RES"));
    r = run("verify arch/1996 --only-translated" + jobs);
    EXPECT_EQ(r.status, 1); // CUT.TXT is there, and CUT.RES cannot be translated
    EXPECT_EQ(plain(r.out),
              "arch/1996/CUT.RES: cannot be translated: FFT trace block cut short at byte 111: "
              "802 bytes needed, 389 there\n"
              "arch/1996/SCAN01.RES: ok (LF)\n"
              "3 files: 1 ok, 0 differ, 1 without translation, 1 failed, 0 skipped\n");
    fs::remove(dir() / "arch/1996/CUT.TXT");
    r = run("verify arch/1996 --only-translated" + jobs);
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(plain(r.out),
              "arch/1996/SCAN01.RES: ok (LF)\n"
              "3 files: 1 ok, 0 differ, 2 without translation, 0 failed, 0 skipped\n");
    fs::remove(dir() / "arch/1996/SCAN01.TXT");
    EXPECT_EQ(run("verify arch/1996 --only-translated" + jobs).status, 1); // nothing verified
}

TEST_F(ResdumpAudit, NamesThatDifferOnlyInLetterCaseAreBothChecked)
{
    put("SCAN.RES", text_of(small_file("CASE")));
    put("SCAN.TXT", today("SCAN.RES"));
    put("scan.txt", std::string("garbage\n"));
    if (std::distance(fs::directory_iterator(dir()), {}) < 4)
        GTEST_SKIP() << "this file system ignores letter case itself";
    const run_result r = run("verify SCAN.RES" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out), "SCAN.RES: 2 translations whose names differ only in letter case: "
                            "SCAN.TXT: ok (LF); scan.txt: line 1 of scan.txt differs at column "
                            "1: expected \"GRAPH TITLE: CASE\", found \"garbage\"\n");
}

// A title written on DOS in code page 437, shown as it was meant; control characters escaped.
TEST_F(ResdumpAudit, TitlesAreReadInTheDosCodePage)
{
    put("CP437.RES", text_of(small_file("PR\x9a"
                                        "FLING \x99L 25\xf8"
                                        "C")));
    put("LF.RES", text_of(small_file("TWO\nLINES")));
    run_result r = run("info CP437.RES LF.RES");
    r.out = from_text_mode(r.out); // its backslashes are the escapes' own
    EXPECT_NE(r.out.find("  title:    PR\xc3\x9c"
                         "FLING \xc3\x96L 25\xc2\xb0"
                         "C\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("  title:    TWO\\x0aLINES\n"), std::string::npos) << r.out;
    r = run("info CP437.RES --title-encoding latin-1");
    r.out = from_text_mode(r.out); // its backslashes are the escapes' own
    EXPECT_NE(r.out.find("  title:    PR\\x9a"
                         "FLING \\x99L 25\xc3\xb8"
                         "C\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(run("info CP437.RES --title-encoding ebcdic").status, 2);

    r = run("json CP437.RES");
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["title_text"], "PR\xc3\x9c"
                               "FLING \xc3\x96L 25\xc2\xb0"
                               "C");
    EXPECT_EQ(j["title"].get<std::string>().substr(0, 4), "PR\xc2\x9a"); // every byte, as Latin-1
    // Where a title is shown, a control character in it is shown as its byte, never sent raw.
    r = run("json LF.RES");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["title_text"], "TWO\\x0aLINES");
    r = run("info --json LF.RES");
    EXPECT_EQ(nlohmann::json::parse(r.out)["title"], "TWO\\x0aLINES");
    ASSERT_EQ(run("catalog LF.RES -o lf.csv").status, 0);
    EXPECT_NE(contents("lf.csv").find(",TWO\\x0aLINES,"), std::string::npos) << contents("lf.csv");
}

// What is odd but readable is noted, without failing the file unless --strict; a translation
// given as a result file is named for what it is.
TEST_F(ResdumpAudit, CheckAndInfoNoteWhatIsOddButReadable)
{
    res_builder::description odd = small_file("ODD");
    odd.starttime = {1996, 13, 42, 25, 61, 99};
    odd.carrier = 0;
    odd.trailing.assign(128, 0);
    put("ODD.RES", text_of(odd));
    put("SCAN.RES", text_of(small_file("TEXT")));
    put("SCAN.TXT", today("SCAN.RES"));
    run_result r = run("check ODD.RES SCAN.TXT");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out),
              "ODD.RES: ok\n"
              "ODD.RES: note: start date 1996-13-42: month 13 is no month, day 42 is no day of any "
              "month\n"
              "ODD.RES: note: start time 25:61:99: hour 25 is no hour, minute 61 is no minute, "
              "second 99 is no second\n"
              "ODD.RES: note: carrier frequency is zero\n"
              "ODD.RES: note: 128 bytes follow the last table (Caltones)\n"
              "SCAN.TXT: this is a translation (text), not a result file\n"
              "2 files: 1 ok, 1 not ok, 1 with notes, 0 skipped, 1 not a result file\n");
    EXPECT_EQ(run("check ODD.RES").status, 0);
    EXPECT_EQ(run("check ODD.RES --strict").status, 1);

    r = run("info ODD.RES");
    EXPECT_NE(plain(r.out).find("  carrier:  0 Hz  ! carrier frequency is zero\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(plain(r.out).find("  start:    1996-13-42 25:61:99  ! start date 1996-13-42"),
              std::string::npos);
    EXPECT_NE(plain(r.out).find("  note:     128 bytes follow the last table (Caltones)\n"),
              std::string::npos);
}

// A copy, a hard link and a copy of a damaged file are named as holding the bytes of the first
// file the walk found with them, in a note that is the archive's, not the file's: --strict and
// the count of files with notes leave it out. The same name twice is one file, not a copy.
TEST_F(ResdumpAudit, CopiesAreNamedByTheFirstFileWithTheirBytes)
{
    if (!trcx::has_sha256) GTEST_SKIP() << "this build takes no digests";
    fs::create_directories(dir() / "arch/a");
    fs::create_directories(dir() / "arch/b");
    put("arch/a/ONE.RES", text_of(small_file("ONE")));
    put("arch/a/TWO.RES", text_of(small_file("TWO")));
    put("arch/b/COPY.RES", text_of(small_file("ONE")));
    res_builder::description cut = small_file("CUT");
    cut.cut_at = 500;
    put("arch/a/CUT.RES", text_of(cut));
    put("arch/b/CUT.RES", text_of(cut));
    std::string hard;
#ifndef _WIN32
    fs::create_hard_link(dir() / "arch/a/TWO.RES", dir() / "arch/b/HARD.RES");
    hard = "arch/b/HARD.RES: ok\n"
           "arch/b/HARD.RES: note: duplicate of arch/a/TWO.RES (the same bytes)\n";
#endif
    run_result r = run("check arch arch/a/ONE.RES --strict");
    EXPECT_EQ(r.status, 1); // the damaged files
    const std::string cut_short =
        "FFT trace block cut short at byte 111: 802 bytes needed, 389 there";
    EXPECT_EQ(plain(r.out),
              "arch/a/CUT.RES: " + cut_short + "\n" +
                  "arch/a/ONE.RES: ok\n"
                  "arch/a/TWO.RES: ok\n"
                  "arch/b/COPY.RES: ok\n"
                  "arch/b/COPY.RES: note: duplicate of arch/a/ONE.RES (the same bytes)\n"
                  "arch/b/CUT.RES: " +
                  cut_short +
                  "\n"
                  "arch/b/CUT.RES: note: duplicate of arch/a/CUT.RES (the same bytes)\n" +
                  hard + "arch/a/ONE.RES: ok\n" +
                  (hard.empty()
                       ? "6 files: 4 ok, 2 not ok, 0 with notes, 0 skipped, 2 duplicates\n"
                       : "7 files: 5 ok, 2 not ok, 0 with notes, 0 skipped, 3 duplicates\n"));
    EXPECT_EQ(run("check arch/a/ONE.RES arch/b/COPY.RES --strict").status, 0);

    r = run("info arch/a/ONE.RES arch/b/COPY.RES");
    EXPECT_NE(plain(r.out).find("  note:     duplicate of arch/a/ONE.RES (the same bytes)\n"),
              std::string::npos)
        << r.out;
    r = run("info --json arch/b/COPY.RES arch/a/ONE.RES arch/b/COPY.RES");
    const nlohmann::json info = nlohmann::json::parse(r.out);
    ASSERT_EQ(info.size(), 3u);
    EXPECT_EQ(info[0]["sha256"], info[1]["sha256"]);
    EXPECT_EQ(info[0]["duplicate_of"], nullptr);
    EXPECT_EQ(plain(info[1]["duplicate_of"]), "arch/b/COPY.RES");
    EXPECT_EQ(info[2]["duplicate_of"], nullptr); // named again, not a copy of itself

    // The catalogue's rows: each digest, and for a copy the first path with its bytes, a hard
    // link a row of its own.
    ASSERT_EQ(run("catalog arch -q -o cat.csv").status, 0);
    const std::string csv = plain(contents("cat.csv"));
    const auto row = [&](const std::string& path) {
        const std::size_t at = csv.find("\n" + path + ",");
        return at == std::string::npos ? std::string()
                                       : csv.substr(at + 1, csv.find('\n', at + 1) - at - 1);
    };
    const std::string digest = info[0]["sha256"];
    EXPECT_NE(row("arch/a/ONE.RES").find("," + digest + ","), std::string::npos);
    EXPECT_EQ(row("arch/a/ONE.RES").find(",arch/"), std::string::npos);
    EXPECT_NE(row("arch/b/COPY.RES").find("," + digest + ",arch/a/ONE.RES,"), std::string::npos)
        << row("arch/b/COPY.RES");
    EXPECT_NE(row("arch/b/CUT.RES").find(",arch/a/CUT.RES,"), std::string::npos);
    EXPECT_EQ(row("arch/a/TWO.RES").find(",arch/"), std::string::npos);
#ifndef _WIN32
    EXPECT_NE(row("arch/b/HARD.RES").find(",arch/a/TWO.RES,"), std::string::npos);
#endif
}

// One file under two names is one entry of the archive when one name is a link to it or another
// spelling of it, and no copy of itself; a hard link, whatever its letter case, is an entry of
// its own and a copy. The catalogue gives the file's row its own path, not the link's.
TEST_F(ResdumpAudit, OneFileByTwoNamesIsACopyOnlyAsAHardLink)
{
#ifdef _WIN32
    GTEST_SKIP() << "links are made on POSIX";
#else
    if (!trcx::has_sha256) GTEST_SKIP() << "this build takes no digests";
    fs::create_directories(dir() / "n");
    put("n/X.RES", text_of(small_file("ONE")));
    fs::create_symlink("X.RES", dir() / "n/LINK.RES");
    fs::create_hard_link(dir() / "n/X.RES", dir() / "n/x.res");
    run_result r = run("check n ./n/X.RES");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(plain(r.out), "n/LINK.RES: ok\n"
                            "n/X.RES: ok\n"
                            "n/x.res: ok\n"
                            "n/x.res: note: duplicate of n/LINK.RES (the same bytes)\n"
                            "./n/X.RES: ok\n"
                            "4 files: 4 ok, 0 not ok, 0 with notes, 0 skipped, 1 duplicate\n");
    ASSERT_EQ(run("catalog n ./n/X.RES -q -o cat.csv").status, 0);
    const std::string csv = contents("cat.csv");
    std::vector<std::string> rows;
    for (std::size_t at = csv.find('\n') + 1; at < csv.size(); at = csv.find('\n', at) + 1)
        rows.push_back(csv.substr(at, csv.find(',', at) - at));
    EXPECT_EQ(rows, (std::vector<std::string>{"n/X.RES", "n/x.res"}));
    EXPECT_NE(csv.find("\nn/x.res,"), std::string::npos);
    EXPECT_NE(csv.substr(csv.find("\nn/x.res,")).find(",n/X.RES,"), std::string::npos) << csv;
#endif
}

// The fields of one CSV line, quotes taken off.
std::vector<std::string> csv_cells(const std::string& line)
{
    std::vector<std::string> cells(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"' && quoted && i + 1 < line.size() && line[i + 1] == '"')
            cells.back() += line[++i];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells.emplace_back();
        else
            cells.back() += c;
    }
    return cells;
}

// Files of other kinds in an archive are named for what they are and counted apart from the
// damaged ones, which stay "not ok" with them; the catalogue gives each its kind.
TEST_F(ResdumpAudit, FilesOfOtherKindsAreNamedAndCountedApart)
{
    fs::create_directories(path("arch"));
    const std::string good = text_of(small_file("GOOD"));
    put("arch/A.RES", good);
    put("arch/B.RES", good.substr(0, 50));
    put("arch/C.RES", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR") + good.substr(16, 5000));
    put("arch/D.RES", std::string("PK\x03\x04\x14\0\0\0\x08\0") + std::string(300, '\x5a'));
    run_result r = run("check arch" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out),
              "arch/A.RES: ok\n"
              "arch/B.RES: Gtitle cut short at byte 22: 81 bytes needed, 28 there\n"
              "arch/C.RES: not a result file (a PNG image)\n"
              "arch/D.RES: not a result file (a ZIP archive)\n"
              "4 files: 1 ok, 3 not ok, 0 with notes, 0 skipped, 2 not result files\n");
    // With none of them, the summary is what it always was.
    const std::string damaged = plain(run("check arch/A.RES arch/B.RES").out);
    EXPECT_EQ(damaged.substr(damaged.rfind('\n', damaged.size() - 2) + 1),
              "2 files: 1 ok, 1 not ok, 0 with notes, 0 skipped\n");

    ASSERT_EQ(run("catalog arch -o cat.csv" + jobs).status, 0);
    const std::string csv = contents("cat.csv");
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < csv.size();) {
        const std::size_t end = csv.find('\n', at);
        lines.push_back(csv.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(lines.size(), 5u) << csv;
    const std::vector<std::string> header = csv_cells(lines[0]);
    const std::size_t column =
        std::find(header.begin(), header.end(), "not_result_file") - header.begin();
    ASSERT_LT(column, header.size());
    const char* kinds[] = {"", "", "png", "zip"};
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(csv_cells(lines[i + 1])[column], kinds[i]) << lines[i + 1];
}

} // namespace

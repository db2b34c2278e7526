// resdump over whole archives, end to end: folders walked and mirrored, translations byte for
// byte those of trcxlate, old translations verified, and outputs that never take the place of
// an input, of each other, or of a finished file with a half-written one.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class ResdumpArchive : public ResdumpRunner {
  protected:
    // An archive with what a real one holds: the same names in two folders, a full-size file,
    // mixed-case extensions, a folder named like a result file, an empty, a truncated and a
    // refused file, and a file that is not a result file.
    void make_archive() const
    {
        for (const char* folder : {"arch/a", "arch/b", "arch/c/X.RES"})
            fs::create_directories(dir() / folder);
        put("arch/a/SCAN1.RES", text_of(small_file("FIRST\nOF TWO")));
        put("arch/b/SCAN1.RES", text_of(example_measurement(true)));
        put("arch/b/scan2.res", text_of(small_file("SECOND")));
        put("arch/c/X.RES/inner.Res", text_of(small_file("INNER")));
        put("arch/c/EMPTY.RES", std::string());
        res_builder::description cut = small_file("CUT");
        cut.cut_at = 500;
        put("arch/c/CUT.RES", text_of(cut));
        res_builder::description refused = small_file("REFUSED");
        refused.fft_tags[0][0] = std::numeric_limits<double>::quiet_NaN();
        put("arch/c/NAN.RES", text_of(refused));
        put("arch/c/notes.txt", std::string("not a result file"));
    }

    // Every file below a folder, so that a temporary file left behind shows.
    std::vector<std::string> tree(const std::string& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir() / folder))
            if (e.is_regular_file())
                names.push_back(fs::relative(e.path(), dir() / folder).generic_string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

const std::vector<std::string> translated = {"a/SCAN1.TXT", "b/SCAN1.TXT", "b/scan2.TXT",
                                             "c/X.RES/inner.TXT"};

TEST_F(ResdumpArchive, TranslatesAFolderTreeAsTrcxlateDoes)
{
    make_archive();
    const run_result r = run("translate arch -o out" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out), "4 translated, 0 unchanged, 0 kept, 3 failed, 0 skipped\n");
    EXPECT_EQ(plain(r.err),
              "arch/c/CUT.RES: FFT trace block cut short at byte 111: 802 bytes needed, "
              "389 there\n"
              "arch/c/EMPTY.RES: empty file\n"
              "arch/c/NAN.RES: trcxlate refuses FFT segment 0: its bin tags are not "
              "numbers\n");
    EXPECT_EQ(tree("out"), translated);
    for (const std::string& name : translated) {
        std::string input = "arch/" + name;
        input.replace(input.size() - 4, 4,
                      name == "b/scan2.TXT"         ? ".res"
                      : name == "c/X.RES/inner.TXT" ? ".Res"
                                                    : ".RES");
        EXPECT_EQ(contents("out/" + name), trcxlate_text(input)) << name;
    }
}

// As DOS text mode wrote them: every LF byte as CR LF, those inside the title included.
TEST_F(ResdumpArchive, TranslatesWithDosLineEnds)
{
    put("SCAN1.RES", text_of(small_file("TWO\nLINES")));
    ASSERT_EQ(run("translate SCAN1.RES -o dos --crlf" + jobs).status, 0);
    ASSERT_EQ(run("translate SCAN1.RES -o unix --lf" + jobs).status, 0);
    const std::string lf = from_text_mode(trcxlate_text("SCAN1.RES"));
    EXPECT_EQ(contents("dos/SCAN1.TXT"), dos_text(lf));
    EXPECT_EQ(contents("unix/SCAN1.TXT"), lf);
}

// One file named alone has one translation, which -o - puts on standard output and -o NAME.TXT
// in that file; several cannot share either, and no folder named - or NAME.TXT is made.
// A link to a folder of the archive leaves that folder's translations where the folder is, and a
// link to a folder above the one named does not lead out of it.
TEST_F(ResdumpArchive, LinksLeaveEachFolderWhereItIs)
{
    make_archive();
    std::error_code ec;
    fs::create_directory_symlink("../b", dir() / "arch/a/to_b", ec);
    if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();
    fs::create_directory_symlink("..", dir() / "arch/a/up");
    const run_result r = run("translate arch/a arch/b -o out");
    EXPECT_EQ(plain(r.err), "resdump: arch/a/to_b: a link to arch/b, walked there\n"
                            "resdump: arch/a/up: a link back to a folder above it, not followed\n");
    EXPECT_EQ(plain(r.out), "3 translated, 0 unchanged, 0 kept, 0 failed, 2 skipped\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(tree("out"), std::vector<std::string>(translated.begin(), translated.end() - 1));
}

TEST_F(ResdumpArchive, OneFileAloneToStandardOutputOrANamedFile)
{
    put("SCAN1.RES", text_of(small_file("ONE")));
    put("SCAN2.RES", text_of(small_file("TWO")));
    const std::string expected = trcxlate_text("SCAN1.RES");
    run_result r = run("translate SCAN1.RES -o -" + jobs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, expected);
    r = run("translate SCAN1.RES -o - --crlf" + jobs);
    EXPECT_EQ(r.out, dos_text(from_text_mode(expected)));

    r = run("translate SCAN1.RES -o mine.txt" + jobs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents("mine.txt"), expected);
    r = run("translate SCAN2.RES -o mine.txt" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(contents("mine.txt"), expected);
    EXPECT_EQ(run("translate SCAN2.RES -o mine.txt --overwrite" + jobs).status, 0);
    EXPECT_EQ(contents("mine.txt"), trcxlate_text("SCAN2.RES"));

    r = run("translate SCAN1.RES SCAN2.RES -o -" + jobs);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(plain(r.err), "resdump translate: -o - is standard output, which holds one "
                            "translation: name a folder for 2 files\n");
    EXPECT_EQ(run("translate SCAN1.RES SCAN2.RES -o mine.txt" + jobs).status, 1);
    EXPECT_FALSE(exists("-"));
    EXPECT_TRUE(fs::is_regular_file(dir() / "mine.txt"));
}

TEST_F(ResdumpArchive, NoOutputTakesThePlaceOfAnInput)
{
    const std::string bytes = text_of(small_file("KEEP ME"));
    put("SCAN1.RES", bytes);
    std::vector<std::string> outputs = {"SCAN1.RES", "./SCAN1.RES"};
    std::error_code ec;
    fs::create_hard_link(dir() / "SCAN1.RES", dir() / "hard.out", ec);
    if (!ec) outputs.push_back("hard.out");
    fs::create_symlink("SCAN1.RES", dir() / "link.out", ec);
    if (!ec) outputs.push_back("link.out");
    for (const std::string sub : {"csv", "json"}) {
        for (const std::string& output : outputs) {
            const run_result r = run(sub + " SCAN1.RES -o " + output);
            EXPECT_EQ(r.status, 1) << sub << " " << output;
            EXPECT_EQ(plain(r.err),
                      "SCAN1.RES: not written: " + output + " is the input file SCAN1.RES\n")
                << sub;
            EXPECT_EQ(contents("SCAN1.RES"), bytes) << sub << " " << output;
        }
    }
#ifdef RESDUMP_HAS_PLOT
    // An image's name says its format: a link so named leads to the input.
    fs::create_symlink("SCAN1.RES", dir() / "link.png", ec);
    if (!ec) {
        const run_result r = run("plot SCAN1.RES -o link.png");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(plain(r.err), "SCAN1.RES: not written: link.png is the input file SCAN1.RES\n");
        EXPECT_EQ(contents("SCAN1.RES"), bytes);
    }
#endif
    // A translation named like its input, because the input is not a .RES file.
    put("OLD.TXT", bytes);
    const run_result r = run("translate OLD.TXT -o ." + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.err), "OLD.TXT: not written: ./OLD.TXT is the input file OLD.TXT\n");
    EXPECT_EQ(contents("OLD.TXT"), bytes);
    // ... or in another letter case, which the output takes as its own spelling: even
    // --overwrite leaves it.
    put("low.txt", bytes);
    const run_result lower = run("translate low.txt -o . --overwrite" + jobs);
    EXPECT_EQ(lower.status, 1);
    EXPECT_EQ(plain(lower.err), "low.txt: not written: ./low.txt is the input file low.txt\n");
    EXPECT_EQ(contents("low.txt"), bytes);
#ifndef _WIN32
    // A folder that can be entered but not read: what it holds is unknown, so the input there
    // is still found for what it is.
    if (geteuid() != 0) { // permissions bind everybody but root
        fs::create_directory(dir() / "shut");
        put("shut/IN.csv", bytes);
        fs::permissions(dir() / "shut", fs::perms::owner_write | fs::perms::owner_exec);
        const run_result shut = run("csv shut/IN.csv -o shut/ --overwrite");
        fs::permissions(dir() / "shut", fs::perms::owner_all);
        EXPECT_EQ(shut.status, 1);
        EXPECT_EQ(contents("shut/IN.csv"), bytes);
    }
#endif
}

// Files named one by one keep their own names under -o: two of the same name are not written
// over each other; named through their folder, they are mirrored apart.
// Old translations whose names differ from today's only in letter case, as DOS tools wrote
// them, are the outputs: the same bytes are left, others kept unless --overwrite; no second
// translation is made beside them.
TEST_F(ResdumpArchive, OldTranslationsInAnotherCaseAreTheOutputs)
{
    fs::create_directories(dir() / "arch");
    put("arch/X.RES", text_of(small_file("X")));
    put("arch/Y.RES", text_of(small_file("Y")));
    put("arch/x.txt", "an old text\n");
    put("arch/y.txt", trcxlate_text("arch/Y.RES"));
    run_result r = run("translate arch -o arch" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out), "0 translated, 1 unchanged, 1 kept, 0 failed, 0 skipped\n");
    EXPECT_EQ(plain(r.err), "arch/X.RES: kept arch/x.txt: it exists and differs; --overwrite "
                            "replaces it\n");
    EXPECT_EQ(tree("arch"), (std::vector<std::string>{"X.RES", "Y.RES", "x.txt", "y.txt"}));
    r = run("translate arch -o arch --overwrite" + jobs);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(contents("arch/x.txt"), trcxlate_text("arch/X.RES"));
    EXPECT_EQ(tree("arch"), (std::vector<std::string>{"X.RES", "Y.RES", "x.txt", "y.txt"}));
}

TEST_F(ResdumpArchive, FilesOfTheSameNameNeverMeet)
{
    make_archive();
    run_result r = run("csv arch/a/SCAN1.RES arch/b/SCAN1.RES -o flat/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.err), "arch/b/SCAN1.RES: not written: flat/SCAN1.csv is also the output of "
                            "arch/a/SCAN1.RES\n");
    EXPECT_EQ(tree("flat"), std::vector<std::string>{"SCAN1.csv"});

    r = run("json arch -o mirrored/");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(tree("mirrored"),
              (std::vector<std::string>{"a/SCAN1.json", "b/SCAN1.json", "b/scan2.json",
                                        "c/NAN.json", "c/X.RES/inner.json"}));
}

// A write that fails part way (here the file size limit of the process) leaves no part of the
// file under its name, and what was there before stays.
TEST_F(ResdumpArchive, AFailedWriteLeavesNoHalfFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a POSIX shell, for the file size limit";
#else
    if (!std::string(RUN_PREFIX).empty() || !fs::exists("/bin/bash"))
        GTEST_SKIP() << "needs bash and a native build, for the file size limit";
    make_archive();
    fs::create_directories(dir() / "out/b");
    put("out/b/SCAN1.TXT", std::string("the translation of 1996"));
    // 200 KiB: the small translations fit, the full-size one does not.
    const run_result r = shell("bash -c 'ulimit -f 200; exec " + joined(resdump) +
                               " translate arch -o out --jobs 2 --overwrite'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("arch/b/SCAN1.RES: cannot write out/b/SCAN1.TXT: File too large\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.out, "3 translated, 0 unchanged, 0 kept, 4 failed, 0 skipped\n");
    EXPECT_EQ(tree("out"), translated);
    EXPECT_EQ(contents("out/b/SCAN1.TXT"), "the translation of 1996");
#endif
}

TEST_F(ResdumpArchive, VerifiesOldTranslations)
{
    make_archive();
    run("translate arch -o old" + jobs);
    // Beside the files: one with DOS line ends, one with a digit changed and its name in
    // another letter case, one missing.
    put("arch/a/SCAN1.TXT", dos_text(from_text_mode(contents("old/a/SCAN1.TXT"))));
    std::string changed = contents("old/b/scan2.TXT");
    changed.replace(changed.find("-100.00"), 7, "-100.01");
    put("arch/b/Scan2.txt", changed);

    run_result r = run("verify arch/a arch/b/scan2.res arch/c/X.RES" + jobs);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out),
              "arch/a/SCAN1.RES: ok (CR LF)\n"
              "arch/b/scan2.res: line 8 of arch/b/Scan2.txt differs at column 16: expected "
              "\"500.000, -100.00\", found \"500.000, -100.01\"\n"
              "arch/c/X.RES/inner.Res: no translation found (looked for "
              "arch/c/X.RES/inner.TXT)\n"
              "3 files: 1 ok, 1 differ, 1 without translation, 0 failed, 0 "
              "skipped\n");

    // Folders named side by side keep their names below the translations, as cp -r does.
    r = run("verify arch/a arch/b --translations old" + jobs);
    EXPECT_EQ(r.status, 0) << r.out;
    r = run("verify arch --translations old" + jobs);
    EXPECT_EQ(r.status, 1);
    const std::string out = plain(r.out);
    EXPECT_NE(out.find("arch/b/SCAN1.RES: ok (" + native_ends + ")\n"), std::string::npos) << out;
    // A damaged file cannot be translated, whether a translation is there or not.
    EXPECT_NE(out.find("arch/c/EMPTY.RES: cannot be translated: empty file\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1),
              "7 files: 4 ok, 0 differ, 0 without translation, 3 failed, 0 "
              "skipped\n");
}

TEST_F(ResdumpArchive, FoldersAndEmptyFilesAreAnsweredClearly)
{
    make_archive();
    const run_result r = run("check arch/c");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(plain(r.out),
              "arch/c/CUT.RES: FFT trace block cut short at byte 111: 802 bytes needed, "
              "389 there\n"
              "arch/c/EMPTY.RES: empty file\n"
              "arch/c/NAN.RES: trcxlate refuses FFT segment 0: its bin tags are not "
              "numbers\n"
              "arch/c/X.RES/inner.Res: ok\n"
              "4 files: 1 ok, 3 not ok, 0 with notes, 0 skipped\n");
    fs::create_directories(dir() / "nothing");
    EXPECT_EQ(plain(run("check nothing").err), "resdump: no result files found\n");
    std::error_code ec;
    fs::create_directory_symlink("../a", dir() / "arch/a/again", ec);
    if (!ec) {
        const run_result looped = run("check arch/a");
        EXPECT_EQ(plain(looped.err),
                  "resdump: arch/a/again: a link back to a folder above it, not followed\n");
        EXPECT_EQ(plain(looped.out),
                  "arch/a/SCAN1.RES: ok\n1 file: 1 ok, 0 not ok, 0 with notes, 1 skipped\n");
        EXPECT_EQ(looped.status, 0); // the loop hides no file
    }
    EXPECT_EQ(run("csv arch/a/SCAN1.RES -o -").out.substr(0, 10), "kind,segme");
    EXPECT_FALSE(exists("-"));
}

} // namespace

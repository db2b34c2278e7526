// resdump in pipelines and scripts: a progress bar only where it cannot garble, summaries that
// count what the walk passed over, outputs where users read them, the same bytes on one thread
// as on many, and answers to command lines it cannot use.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#ifdef RESDUMP_HAS_SQLITE
#include <charconv>
#include <sqlite3.h>
#endif

#ifdef _WIN32
#include "trcx/file_name.hpp"

#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// A CSV field as the table must write it, its quotes doubled.
std::string resdump_csv_field(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text)
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

#ifdef RESDUMP_HAS_SQLITE
// The rows of a query, each value as its type and what it holds: "NULL", "i 12", "r 0.25",
// "t " and the bytes of a text or a BLOB.
std::vector<std::vector<std::string>> query(sqlite3* db, const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(q) == SQLITE_ROW) {
        std::vector<std::string>& row = rows.emplace_back();
        for (int c = 0; c < sqlite3_column_count(q); ++c) {
            char number[32];
            switch (sqlite3_column_type(q, c)) {
            case SQLITE_NULL:
                row.emplace_back("NULL");
                break;
            case SQLITE_INTEGER:
                row.push_back("i " + std::to_string(sqlite3_column_int64(q, c)));
                break;
            case SQLITE_FLOAT:
                row.push_back("r " +
                              std::string(number, std::to_chars(number, number + sizeof number,
                                                                sqlite3_column_double(q, c))
                                                      .ptr));
                break;
            default:
                row.push_back("t " +
                              std::string(static_cast<const char*>(sqlite3_column_blob(q, c)),
                                          static_cast<std::size_t>(sqlite3_column_bytes(q, c))));
            }
        }
    }
    sqlite3_finalize(q);
    return rows;
}

// What a catalogue holds, its schema and every row of every table in order, all but when it was
// made: two catalogues of the same files differ in that alone.
std::string catalogue_content(const fs::path& file)
{
    sqlite3* db = nullptr;
    std::string text;
    const auto add = [&](const std::vector<std::vector<std::string>>& rows) {
        for (const std::vector<std::string>& row : rows)
            for (std::size_t c = 0; c < row.size(); ++c)
                text += row[c] + (c + 1 < row.size() ? "|" : "\n");
    };
    if (sqlite3_open_v2(file.string().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        const auto schema = query(db, "SELECT type, name, sql FROM sqlite_master ORDER BY name");
        add(schema);
        for (const std::vector<std::string>& entry : schema)
            if (entry[0] == "t table") {
                const std::string table = entry[1].substr(2);
                add(query(db, "SELECT * FROM " + table +
                                  (table == "made" ? " WHERE what <> 'made_at'" : "") +
                                  " ORDER BY rowid"));
            }
    } else {
        ADD_FAILURE() << "cannot open " << file;
    }
    sqlite3_close(db);
    return text;
}
#endif

class ResdumpPipelines : public ResdumpRunner {
  protected:
    // Two years of an archive, with a damaged file, a full-size one and a refused one.
    void make_archive() const
    {
        for (const char* folder : {"1994/01", "1994/02", "1995/01"})
            fs::create_directories(dir() / folder);
        put("1994/01/SCAN01.RES", text_of(small_file("FIRST")));
        put("1994/01/SCAN02.RES", text_of(example_measurement(false)));
        put("1994/02/SCAN01.RES", text_of(small_file("SECOND")));
        res_builder::description cut = small_file("CUT");
        cut.cut_at = 500;
        put("1994/02/CUT.RES", text_of(cut));
        put("1995/01/SCAN01.RES", text_of(example_measurement(true)));
        res_builder::description refused = small_file("REFUSED");
        refused.fft_tags[0][0] = std::numeric_limits<double>::quiet_NaN();
        put("1995/01/NAN.RES", text_of(refused));
    }

    std::map<std::string, std::string> tree(const std::string& folder) const
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(dir() / folder)) return files;
        for (const auto& e : fs::recursive_directory_iterator(dir() / folder))
            if (e.is_regular_file())
                files[fs::relative(e.path(), dir() / folder).generic_string()] = read_all(e.path());
        return files;
    }
};

TEST_F(ResdumpPipelines, UsageErrorsSayWhatIsWrongAndExitWithTwo)
{
    put("A.RES", text_of(small_file("A")));
    put("-dash.RES", text_of(small_file("DASH")));
    const struct {
        std::vector<std::string> args;
        std::string said; // part of standard error
    } cases[] = {
        {{"frobnicate", "A.RES"},
         "no subcommand frobnicate; the subcommands are info, check, csv, json, translate, "
         "verify, " +
             std::string(has_plot ? "plot, " : "") + "analyze, catalog, envelope, report" +
             (has_hdf5 ? ", hdf5" : "") + (has_mat ? ", mat" : "") + " (resdump --help)"},
        {{"check", "-dash.RES"},
         "resdump check: no option -dash.RES; a file whose name starts with - is named "
         "./-dash.RES, or after --"},
        {{"check", "--jobs", "0", "A.RES"}, "--jobs"},
        {{"json", "--indent", "2", "--jsonl", "A.RES"}, "excludes"},
        {{"check", "--progress", "--no-progress", "A.RES"}, "excludes"},
        {{"analyze", "A.RES", "--indent", "2"}, "--indent requires --json"},
#ifdef RESDUMP_HAS_PLOT
        {{"plot", "A.RES", "-o", "a.svg", "--bridge-gaps"}, "--bridge-gaps requires --annotate"},
#endif
        // Frequencies as engineers write them, and what they mistype.
        {{"analyze", "A.RES", "--spot", "20m"},
         "20m: a lower-case m would be milli, which no option takes (M is mega: 20M)"},
        {{"analyze", "A.RES", "--band", "12k:"}, "a frequency is missing"},
        {{"analyze", "A.RES", "--band", "12k"}, "--band needs FROM:TO in Hz, not 12k"},
        {{"analyze", "A.RES", "--spot", "-5k"}, "-5k is no frequency above 0 Hz"},
        {{"analyze", "A.RES", "--spot", "1e400k"}, "1e400k is no frequency above 0 Hz"},
        {{"analyze", "A.RES", "--mask", "10m=ocxo.csv"}, "--mask 10m: a lower-case m"},
#ifdef RESDUMP_HAS_PLOT
        {{"plot", "A.RES", "-o", "scan.jpg"},
         "cannot tell the image format of scan.jpg (use .svg, .png or .pdf)"},
        {{"plot", "A.RES", "-o", "."}, "is a folder; -o names the image file"},
#endif
    };
    for (const auto& c : cases) {
        const run_result r = run_command(resdump, c.args);
        EXPECT_EQ(r.status, 2) << c.args[0] << " " << c.args[1];
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        // Each message says whose it is.
        const std::string who = c.args[0] == "frobnicate" ? "resdump" : "resdump " + c.args[0];
        EXPECT_EQ(r.err.rfind(who + ": ", 0), 0u) << r.err;
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"check", "--", "-dash.RES"}, {"check", "./-dash.RES"}}) {
        const run_result r = run_command(resdump, args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("-dash.RES: ok"), std::string::npos) << r.out;
    }
}

// Several inputs to one file (-o not a folder) give the table or array standard output gets;
// a folder is one that exists or a name ending in /.
TEST_F(ResdumpPipelines, OutputsGoWhereUsersReadThem)
{
    put("A.RES", text_of(small_file("A")));
    // A name holding a comma and a quote, which the table's file column must quote (Windows
    // names hold no quote).
#ifdef _WIN32
    const std::string odd = "B,comma.RES";
#else
    const std::string odd = "B,\"quoted\".RES";
#endif
    put(odd, text_of(example_measurement(false)));
    for (const char* sub : {"csv", "json"}) {
        const run_result piped = run_command(resdump, {sub, "A.RES", odd});
        ASSERT_EQ(piped.status, 0) << piped.err;
        const std::string name = std::string("all.") + sub;
        const run_result filed = run_command(resdump, {sub, "A.RES", odd, "-o", name});
        ASSERT_EQ(filed.status, 0) << filed.err;
        EXPECT_EQ(contents(name), from_text_mode(piped.out)) << sub;
        EXPECT_EQ(plain(filed.out), "2 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
        const run_result again = run_command(resdump, {sub, "A.RES", odd, "-o", name});
        EXPECT_EQ(plain(again.out), "0 written, 2 unchanged, 0 kept, 0 failed, 0 skipped\n");
        const run_result folder = run_command(resdump, {sub, "A.RES", odd, "-o", "each/"});
        EXPECT_EQ(folder.status, 0);
        EXPECT_TRUE(exists(std::string("each/A.") + sub));
    }
    // The array parses, each value naming its file; the table's file column reads back.
    const json array = json::parse(contents("all.json"));
    ASSERT_EQ(array.size(), 2u);
    EXPECT_EQ(array[0]["file"], "A.RES");
    EXPECT_EQ(array[1]["file"], odd);
    EXPECT_EQ(array[1]["carrier"], 10e6);
    const std::string table = contents("all.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')),
              "file,kind,segment,bin,frequency_hz,amplitude,spur");
    EXPECT_NE(table.find("\n" + resdump_csv_field(odd) + ",FFT,0,16,1,-100.28,0\n"),
              std::string::npos);

    // JSON Lines: one object a line; --indent for people.
    const run_result lines = run_command(resdump, {"json", "--jsonl", "A.RES", odd});
    const std::string text = from_text_mode(lines.out);
    ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_EQ(json::parse(text.substr(0, text.find('\n')))["file"], "A.RES");
    const run_result indented = run_command(resdump, {"json", "--indent", "4", "A.RES"});
    EXPECT_EQ(from_text_mode(indented.out).substr(0, 14), "{\n    \"title\":");
}

#ifdef _WIN32
// Paths as Windows users type them: a drive and either separator, a drive in lower case, the
// current drive's root; the drive itself is never made. A target another program holds open is
// named as such.
TEST_F(ResdumpPipelines, WindowsPathsWithDrivesAndFilesInUse)
{
    put("A.RES", text_of(small_file("A")));
    const std::string here = trcx::name_of(fs::absolute(dir()));
    ASSERT_EQ(here[1], ':') << here;
    std::string forward = here, lower = here;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    lower[0] = static_cast<char>(lower[0] | 0x20);
    const struct {
        std::vector<std::string> args;
        const char* made;
    } runs[] = {
        {{"translate", "A.RES", "-o", here + "\\out\\"}, "out/A.TXT"},
        {{"translate", "A.RES", "-o", lower + "\\deep\\er\\"}, "deep/er/A.TXT"},
        {{"csv", here + "\\A.RES", "-o", forward + "/all.csv"}, "all.csv"},
        {{"json", "A.RES", "-o", here.substr(2) + "\\rooted.json"}, "rooted.json"},
        {{"translate", "A.RES", "-o", "\\\\?\\" + here + "\\verbatim\\"}, "verbatim/A.TXT"},
    };
    for (const auto& r : runs) {
        const run_result done = run_command(resdump, r.args);
        EXPECT_EQ(done.status, 0) << r.made << ": " << done.err;
        EXPECT_TRUE(exists(r.made)) << r.made;
    }

    // A tree nested past MAX_PATH is searched, and mirrored below -o, as any other.
    fs::path deep = "deep";
    for (int i = 0; i < 30; ++i) {
        deep /= "folder_number_" + std::to_string(i);
        fs::create_directory(trcx::system_path(dir() / deep));
    }
    ASSERT_GT(fs::absolute(dir() / deep).native().size(), 300u);
    {
        std::ofstream(trcx::system_path(dir() / deep / "D.RES"), std::ios::binary)
            << text_of(small_file("D"));
    }
    const run_result checked = run_command(resdump, {"check", "deep"});
    EXPECT_EQ(checked.status, 0) << checked.err;
    EXPECT_NE(plain(checked.out).find("D.RES: ok\n"), std::string::npos) << checked.out;
    const run_result mirrored = run_command(resdump, {"translate", "deep", "-o", "mirror"});
    EXPECT_EQ(plain(mirrored.out), "1 translated, 0 unchanged, 0 kept, 0 failed, 0 skipped\n")
        << mirrored.err;
    EXPECT_TRUE(fs::exists(
        trcx::system_path(dir() / "mirror" / deep.lexically_relative("deep") / "D.TXT")));
    // Taken down again as it was made: the C library's removal keeps to MAX_PATH too.
    for (const char* top : {"deep", "mirror"}) {
        fs::path folder = dir() / top / deep.lexically_relative("deep");
        DeleteFileW(trcx::system_path(folder / "D.RES").c_str());
        DeleteFileW(trcx::system_path(folder / "D.TXT").c_str());
        for (; folder != dir(); folder = folder.parent_path())
            RemoveDirectoryW(trcx::system_path(folder).c_str());
    }

    const HANDLE held =
        CreateFileW(path("all.csv").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const run_result busy = run_command(resdump, {"csv", "A.RES", "A.RES", "-o", "all.csv"});
    CloseHandle(held);
    EXPECT_EQ(busy.status, 1);
    EXPECT_NE(busy.err.find("all.csv: it is in use by another program"), std::string::npos)
        << busy.err;
}
#endif

// Folders named side by side each keep their name below -o, as cp -r copies them; one folder
// named alone is mirrored from itself.
TEST_F(ResdumpPipelines, FoldersNamedSideBySideKeepTheirNames)
{
    make_archive();
    EXPECT_EQ(run("translate 1994 1995 -o both" + jobs).status, 1);
    std::vector<std::string> names;
    for (const auto& [name, text] : tree("both"))
        names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"1994/01/SCAN01.TXT", "1994/01/SCAN02.TXT",
                                               "1994/02/SCAN01.TXT", "1995/01/SCAN01.TXT"}));
    EXPECT_EQ(run("translate 1994 -o one" + jobs).status, 1);
    EXPECT_TRUE(exists("one/01/SCAN01.TXT"));
    const run_result r = run("verify 1994 1995 --translations both" + jobs);
    EXPECT_NE(plain(r.out).find("1994/01/SCAN01.RES: ok (" + native_ends + ")\n"),
              std::string::npos)
        << r.out;
}

#ifndef _WIN32
// The summary says what the walk passed over, and each is named: a loop, a link that leads
// nowhere, a FIFO named as a result file. A loop and a FIFO hide no file; a link to nothing may.
TEST_F(ResdumpPipelines, SummariesCountWhatTheWalkSkipped)
{
    make_archive();
    fs::create_directory_symlink("..", dir() / "1994/01/up");
    ASSERT_EQ(mkfifo(path("1994/02/PIPE.RES").c_str(), 0600), 0);
    run_result r = run("check 1995 1994");
    EXPECT_EQ(r.status, 1); // CUT.RES and NAN.RES
    EXPECT_EQ(r.err, "resdump: 1994/01/up: a link back to a folder above it, not followed\n"
                     "resdump: skipped 1994/02/PIPE.RES: not a regular file (a FIFO)\n");
    const std::string out = r.out;
    EXPECT_EQ(out.substr(out.rfind('\n', out.size() - 2) + 1),
              "6 files: 4 ok, 2 not ok, 1 with notes, 2 skipped\n"); // the full example's gaps

    fs::create_symlink("nowhere.RES", dir() / "1995/01/GONE.RES");
    r = run("translate 1995 -o out --jobs 1");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              "resdump: skipped 1995/01/GONE.RES: a link that leads nowhere\n");
    EXPECT_EQ(r.out, "1 translated, 0 unchanged, 0 kept, 1 failed, 1 skipped\n");
    EXPECT_EQ(r.status, 1);
    if (geteuid() != 0) { // permissions bind everybody but root
        fs::permissions(dir() / "1994/02", fs::perms::none);
        r = run("check 1994");
        fs::permissions(dir() / "1994/02", fs::perms::owner_all);
        EXPECT_NE(r.err.find("resdump: cannot read folder 1994/02: Permission denied\n"),
                  std::string::npos);
        EXPECT_EQ(r.status, 1);
    }
}

// A bar only on a terminal, and never when standard output is a pipe, whose reader writes to
// the same terminal; --progress and --no-progress decide on every subcommand.
TEST_F(ResdumpPipelines, TheBarNeverGarblesAPipeline)
{
    if (!std::string(RUN_PREFIX).empty() || std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs script, to give a native program a terminal";
    make_archive();
    const std::string program = joined(resdump);
    // Standard error a terminal, standard output a pipe.
    run_result r = shell("script -qec \"" + program + " check 1994 1995 | cat\" /dev/null");
    EXPECT_EQ(r.out.find("\x1b[K"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1995/01/NAN.RES: trcxlate refuses"), std::string::npos) << r.out;
    r = shell("script -qec \"" + program + " check 1994 1995\" /dev/null");
    EXPECT_NE(r.out.find("\r\x1b[K["), std::string::npos) << r.out;
    const std::vector<std::string> subcommands = {
        "info 1994 1995",
        "check 1994 1995",
        "csv 1994 1995 -o t.csv --overwrite",
        "json 1994 1995 -o t.json --overwrite",
        "translate 1994 1995 -o t --overwrite",
        "verify 1994 1995",
#ifdef RESDUMP_HAS_PLOT
        "plot 1994 1995 -o t.svg --overwrite",
#endif
    };
    for (const std::string& sub : subcommands) {
        r = shell("script -qec \"" + program + " " + sub + " --no-progress\" /dev/null");
        EXPECT_EQ(r.out.find("\x1b[K"), std::string::npos) << sub;
        r = shell("script -qec \"" + program + " " + sub + " -q\" /dev/null");
        EXPECT_EQ(r.out.find("\x1b[K"), std::string::npos) << sub;
        r = shell(program + " " + sub + " --progress");
        EXPECT_NE(r.err.find("\r\x1b[K["), std::string::npos) << sub;
        EXPECT_NE(r.err.find("/6 "), std::string::npos) << sub;
    }
}
#endif

#ifndef _WIN32
// When the reader of a pipe goes away (| head -1), the run ends as other programs of a pipeline
// end: by SIGPIPE, saying nothing, not after checking the rest of the archive.
TEST_F(ResdumpPipelines, AClosedPipeEndsTheRunBySigpipe)
{
    fs::create_directories(dir() / "arch");
    const std::vector<unsigned char> bytes = res_builder::encode(small_file("MANY"));
    // More lines than a pipe holds: the run still has lines to write when its reader is gone.
    for (int n = 1000; n < 7000; ++n)
        put("arch/F" + std::to_string(n) + ".RES", bytes);
    std::vector<std::string> command = resdump;
    for (const std::string& a : words("check arch" + jobs))
        command.push_back(a);
    std::vector<char*> argv;
    for (std::string& a : command)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    posix_spawn_file_actions_addclose(&actions, ends[1]);
    posix_spawn_file_actions_addopen(&actions, 2, path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, dir().c_str());
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    ASSERT_EQ(failed, 0);
    // head -1: the first line, then the pipe closed.
    std::string read;
    char block[4096];
    for (ssize_t n;
         read.find('\n') == std::string::npos && (n = ::read(ends[0], block, sizeof block)) > 0;)
        read.append(block, static_cast<std::size_t>(n));
    close(ends[0]);
    int raw = 0;
    ASSERT_EQ(waitpid(child, &raw, 0), child);
    EXPECT_EQ(read.substr(0, read.find('\n') + 1), "arch/F1000.RES: ok\n");
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGPIPE)
        << (WIFEXITED(raw) ? "exit status " + std::to_string(WEXITSTATUS(raw)) : "a signal");
    EXPECT_EQ(contents("err"), "");
}
#endif

// Every subcommand gives the same bytes, messages and status on one thread as on many.
TEST_F(ResdumpPipelines, ManyJobsGiveWhatOneGives)
{
    if (!THREADS_WORK) GTEST_SKIP() << "threads cannot be started under this emulator";
    make_archive();
    for (int n = 0; n < 12; ++n)
        put("1995/01/COPY" + std::to_string(n) + ".RES",
            text_of(small_file("COPY " + std::to_string(n))));
    const std::vector<std::string> subcommands = {
        "info",
        "info --json",
        "check",
        "csv",
        "json",
        "csv -o OUT/",
        "json -o OUT/",
        "translate -o OUT",
        "verify",
#ifdef RESDUMP_HAS_PLOT
        "plot -o OUT/p.svg",
#endif
        "analyze",
        "analyze --csv",
        "analyze --json",
        "catalog -o OUT/c.csv",
#ifdef RESDUMP_HAS_SQLITE
        "catalog -o OUT/c.sqlite",
#endif
        "envelope",
        "envelope --csv",
        "envelope --json --by folder --outliers 0",
        "envelope --by title=COPY\\s(\\d) -o OUT/e.txt",
#ifdef RESDUMP_HAS_PLOT
        "plot --envelope --outliers 0 -o OUT/e.svg",
#endif
    };
    for (const std::string& sub : subcommands) {
        std::vector<std::string> args = words(sub);
        const std::size_t at = args.size() > 1 && args[1] == "--json" ? 2 : 1;
        args.insert(args.begin() + static_cast<long>(at), {"1994", "1995"});
        std::map<int, run_result> runs;
        std::map<int, std::map<std::string, std::string>> trees;
        for (const int jobs : {1, 6}) {
            fs::remove_all(dir() / ("out" + std::to_string(jobs)));
            std::vector<std::string> with = args;
            for (std::string& a : with)
                if (a.starts_with("OUT")) a.replace(0, 3, "out" + std::to_string(jobs));
            with.insert(with.end(), {"--jobs", std::to_string(jobs)});
            runs[jobs] = run_command(resdump, with);
            trees[jobs] = tree("out" + std::to_string(jobs));
#ifdef RESDUMP_HAS_SQLITE
            for (auto& [name, bytes] : trees[jobs])
                if (name.ends_with(".sqlite"))
                    bytes = catalogue_content(dir() / ("out" + std::to_string(jobs)) / name);
#endif
            // The output named as OUT, in the messages and in the catalogue's summary.
            for (std::string* said : {&runs[jobs].out, &runs[jobs].err})
                for (const char* folder : {"out1", "out6"})
                    for (std::size_t at; (at = said->find(folder)) != std::string::npos;)
                        said->replace(at, 4, "OUT");
        }
        EXPECT_EQ(runs[1].status, runs[6].status) << sub;
        EXPECT_EQ(runs[1].out, runs[6].out) << sub;
        EXPECT_EQ(runs[1].err, runs[6].err) << sub;
        EXPECT_TRUE(trees[1] == trees[6]) << sub;
        EXPECT_EQ(trees[1].empty(), sub.find("OUT") == std::string::npos) << sub;
    }
}

} // namespace

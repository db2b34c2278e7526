// resdump hdf5 and resdump mat as a run sees them: the files that cannot be exported named and
// counted while the others are, one file written whole (an HDF5 or MATLAB file by its first
// bytes) and nothing left beside it, a file already there kept unless --overwrite, and a build
// without the library saying so. What the files hold is read back by python/tests/
// test_exports.py (h5py, scipy).

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "resdump_runner.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One export command as the tests run it. The tests loop over both and leave out those with built
// false, so a build lacking a library still passes.
struct format {
    const char* command;
    const char* file;
    bool built;
    // Kept as a std::string so that its size says how many bytes of the output to compare.
    std::string magic; // the file's first bytes
    // The sentence that both the command's help and its failed run must contain when built is
    // false.
    const char* missing;
};

const format formats[] = {
    {"hdf5", "out.h5", has_hdf5, std::string("\x89HDF\r\n\x1a\n"),
     "this build has no HDF5 (it was built without libhdf5)"},
    {"mat", "out.mat", has_mat, "MATLAB 5.0 MAT-file",
     "this build has no MATLAB files (it was built without matio)"},
};

class ResdumpExports : public ResdumpRunner {
  protected:
    // Five inputs: a and b hold one good file each, c holds three that cannot be exported. A test
    // picks its outcome by the folders it names: arch gives 2 written and 3 failed, arch/a arch/b
    // only successes, arch/c only failures.
    void make_archive() const
    {
        for (const char* folder : {"arch/a", "arch/b", "arch/c"})
            fs::create_directories(dir() / folder);
        put("arch/a/ONE.RES", text_of(small_file("ONE")));
        put("arch/b/FULL.RES", text_of(example_measurement(true)));
        put("arch/c/EMPTY.RES", std::string());
        res_builder::description refused = small_file("REFUSED");
        // One NaN among the tags of segment 0 is enough for a refusal; the file still encodes and
        // is told apart from NOTES.RES, which is no result file at all.
        refused.fft_tags[0][0] = std::numeric_limits<double>::quiet_NaN();
        put("arch/c/NAN.RES", text_of(refused));
        put("arch/c/NOTES.RES", std::string("not a result file\n"));
    }

    // The names directly in the folder, hidden ones included, without going down into subfolders.
    std::vector<std::string> names_in(const fs::path& folder) const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir() / folder))
            names.push_back(e.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted to be compared as a
        // list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(ResdumpExports, ExportsTheFilesItCanAndNamesTheOthers)
{
    make_archive();
    for (const format& f : formats) {
        if (!f.built) continue;
        const run_result r = run(std::string(f.command) + " arch -o " + f.file + jobs);
        EXPECT_EQ(r.status, 1) << f.command;
        // NOTES.RES is counted twice, among the 3 failed and again as not a result file, so the
        // five inputs are 2 + 3.
        EXPECT_EQ(plain(r.out),
                  "2 written, 0 unchanged, 0 kept, 3 failed, 0 skipped, 1 not a result file\n");
        EXPECT_EQ(plain(r.err), "arch/c/EMPTY.RES: empty file\n"
                                "arch/c/NAN.RES: trcxlate refuses FFT segment 0: its bin tags "
                                "are not numbers\n"
                                "arch/c/NOTES.RES: not a result file (text)\n");
        EXPECT_EQ(contents(f.file).substr(0, f.magic.size()), f.magic) << f.command;
    }
    // Nothing beside the files: no hidden name left by the writing.
    std::vector<std::string> expected = {"arch"};
    for (const format& f : formats)
        if (f.built) expected.push_back(f.file);
    // names_in sorts its result, so the expected list must be in the same order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names_in("."), expected);
}

TEST_F(ResdumpExports, WritesNothingWhenNoFileExports)
{
    make_archive();
    for (const format& f : formats) {
        if (!f.built) continue;
        put(f.file, std::string("kept as it is"));
        // With --overwrite the rule that keeps a differing file does not apply, so the old bytes
        // survive only because nothing was exported.
        const run_result r = run(std::string(f.command) + " arch/c -o " + f.file + " --overwrite");
        EXPECT_EQ(r.status, 1) << f.command;
        EXPECT_EQ(plain(r.out),
                  "0 written, 0 unchanged, 0 kept, 3 failed, 0 skipped, 1 not a result file\n");
        EXPECT_EQ(contents(f.file), "kept as it is");
    }
}

TEST_F(ResdumpExports, KeepsAFileThereUnlessOverwrite)
{
    make_archive();
    for (const format& f : formats) {
        if (!f.built) continue;
        put(f.file, std::string("another file"));
        // arch/c is left out: its failures would also give status 1 and hide whether keeping the
        // file does.
        const std::string line = std::string(f.command) + " arch/a arch/b -o " + f.file + jobs;
        run_result r = run(line);
        EXPECT_EQ(r.status, 1) << f.command;
        // The counts are of inputs, not outputs: one kept file stands for the 2 inputs that would
        // have gone into it.
        EXPECT_EQ(plain(r.out), "0 written, 0 unchanged, 2 kept, 0 failed, 0 skipped\n");
        EXPECT_EQ(plain(r.err), std::string("resdump: kept ") + f.file +
                                    ": it exists and differs; --overwrite replaces it\n");
        EXPECT_EQ(contents(f.file), "another file");
        r = run(line + " --overwrite");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(plain(r.out), "2 written, 0 unchanged, 0 kept, 0 failed, 0 skipped\n");
        const std::string made = contents(f.file);
        EXPECT_EQ(made.substr(0, f.magic.size()), f.magic);
        // The same files give the same bytes, which are left as they are.
        r = run(line);
        // Without --overwrite this passes only if the export is repeatable: a byte that changed
        // between runs, such as a time of writing, would give 2 kept and status 1.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(plain(r.out), "0 written, 2 unchanged, 0 kept, 0 failed, 0 skipped\n");
        EXPECT_EQ(contents(f.file), made);
    }
}

TEST_F(ResdumpExports, TakesOneFileToWrite)
{
    make_archive();
    for (const format& f : formats) {
        if (!f.built) continue;
        const std::string command = f.command;
        // arch exists as a folder, which is a usage error (status 2), as is the missing -o below.
        // Writing onto an input is found as a failure of that file instead, with status 1.
        run_result r = run(command + " arch -o arch");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(plain(r.err),
                  "resdump " + command + ": -o names one file to write, not a folder\n");
        r = run(command + " arch");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(plain(r.err), "resdump " + command + ": --output is required (resdump " +
                                    command + " --help)\n");
        r = run(command + " arch -o arch/a/ONE.RES");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(plain(r.err),
                  "arch/a/ONE.RES: not written: arch/a/ONE.RES is the input file arch/a/ONE.RES\n");
        // The input must be intact for the next format too, since the archive is made once before
        // the loop.
        EXPECT_EQ(contents("arch/a/ONE.RES"), text_of(small_file("ONE")));
    }
}

TEST_F(ResdumpExports, ABuildWithoutTheLibrarySaysSo)
{
    put("A.RES", text_of(small_file("A")));
    for (const format& f : formats) {
        const run_result help = run(std::string(f.command) + " --help");
        EXPECT_EQ(help.status, 0);
        // Checked both ways: the help has the sentence when the library is missing and must not
        // have it when it is built in.
        EXPECT_EQ(help.out.find(f.missing) != std::string::npos, !f.built) << help.out;
        if (f.built) continue;
        const run_result r = run(std::string(f.command) + " A.RES -o " + f.file);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(plain(r.err), std::string("resdump: ") + f.missing + "\n");
        EXPECT_FALSE(exists(f.file));
    }
}

} // namespace

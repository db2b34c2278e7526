// Files read by name: regular files only, never more than a bound, every failure as its errno
// and words; the limit-line files --mask and the module name read the same way.

#include "example_measurement.hpp"
#include "res_builder.hpp"
#include "trcx/content_hash.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/limit_line_file.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

class FileReading : public ::testing::Test {
  protected:
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() /
               ("trcx-reading-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path put(const std::string& name, const std::string& bytes) const
    {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }
    fs::path dir_;
};

// Up to the limit a file is read whole; past it, the limit's worth and the word that there is
// more.
TEST_F(FileReading, APrefixIsTheLimitAtMost)
{
    const struct {
        std::size_t size, limit;
        bool longer;
    } cases[] = {{0, 4, false}, {3, 4, false}, {4, 4, false}, {5, 4, true}, {5, 0, true}};
    for (const auto& c : cases) {
        const std::string bytes(c.size, 'x');
        const trcx::file_prefix p = trcx::read_prefix(put("f", bytes), c.limit);
        EXPECT_EQ(p.error, 0) << c.size;
        EXPECT_EQ(p.kind, trcx::file_kind::regular);
        EXPECT_EQ(p.longer, c.longer) << c.size << " " << c.limit;
        EXPECT_EQ(p.bytes, bytes.substr(0, c.limit)) << c.size << " " << c.limit;
    }
    const trcx::file_prefix missing = trcx::read_prefix(dir_ / "none", 4);
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_EQ(missing.bytes, "");
    EXPECT_EQ(trcx::read_prefix(dir_, 4).kind, trcx::file_kind::folder);
}

// What cannot be loaded says why in the words every tool prints.
TEST_F(FileReading, WhyAFileCannotBeLoaded)
{
    trcx::read_result r = trcx::read_result_file(dir_ / "none.RES");
    EXPECT_EQ(r.error, ENOENT);
    EXPECT_EQ(trcx::load_failure(r), "cannot open: No such file or directory");

    r = trcx::read_result_file(put("SCAN.TXT", "GRAPH TITLE: A TRANSLATION\r\nCARRIER"));
    EXPECT_EQ(r.foreign, trcx::foreign_kind::translation);
    EXPECT_EQ(trcx::load_failure(r), "this is a translation (text), not a result file");

    // A huge file costs no more than a result file's largest size.
    const fs::path huge = put("HUGE.RES", std::string(trcx::largest_result_file + 1000, '\0'));
    r = trcx::read_result_file(huge);
    EXPECT_EQ(r.size, trcx::largest_result_file + 1000);
    EXPECT_LE(r.bytes.size(), trcx::largest_result_file);

#ifndef _WIN32
    // A FIFO is refused before it is opened: nothing waits for a writer.
    ASSERT_EQ(mkfifo((dir_ / "FIFO.RES").c_str(), 0600), 0);
    r = trcx::read_result_file(dir_ / "FIFO.RES");
    EXPECT_EQ(r.kind, trcx::file_kind::fifo);
    EXPECT_EQ(trcx::load_failure(r), "not a regular file (a FIFO)");
    EXPECT_EQ(trcx::read_prefix(dir_ / "FIFO.RES", 10).kind, trcx::file_kind::fifo);
#endif
}

// A file that does not load and starts as another kind of file is named for what it is; one
// that loads is a result file whatever its first bytes, and a damaged result file keeps the
// reader's words.
TEST(ForeignFiles, OnlyAFileThatFailsIsNamedForItsFirstBytes)
{
    using kind = trcx::foreign_kind;
    const std::vector<unsigned char> real = res_builder::encode(example_measurement(false));
    auto with_start = [&](const std::string& first, std::size_t keep) {
        std::vector<unsigned char> bytes(real.begin(), real.begin() + keep);
        std::copy(first.begin(), first.end(), bytes.begin());
        return bytes;
    };
    const std::string png = "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR";
    const std::string zip = "PK\x03\x04\x14\0\0\0\x08\0";
    // As the start and stop dates and the carrier: no control character among them.
    const std::string text = "GRAPH TITLE: PHASE NOISE";
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        bool loads;
        kind expected;
        std::string failure;
    } cases[] = {
        {"PNG", with_start(png, 3000), false, kind::png, "not a result file (a PNG image)"},
        {"ZIP", with_start(zip, 400), false, kind::zip, "not a result file (a ZIP archive)"},
        {"text", with_start("Messung\r\n", 9), false, kind::text, "not a result file (text)"},
        {"translation", with_start(text, 60), false, kind::translation,
         "this is a translation (text), not a result file"},
        {"real PNG start", with_start(png, real.size()), true, kind::none, ""},
        {"real text start", with_start(text, real.size()), true, kind::none, ""},
        {"real cut short", with_start("", 22), false, kind::none,
         "Gtitle cut short at byte 22: 81 bytes needed, 0 there"},
        {"real whole", real, true, kind::none, ""},
    };
    for (const auto& c : cases) {
        const trcx::read_result r = trcx::read_result_bytes(c.bytes.data(), c.bytes.size(), 0);
        EXPECT_EQ(r.file.loaded(), c.loads) << c.what;
        EXPECT_EQ(r.foreign, c.expected) << c.what;
        EXPECT_EQ(trcx::load_failure(r), c.failure) << c.what;
    }
}

TEST_F(FileReading, ALimitLineFile)
{
    trcx::limit_line_file line =
        trcx::read_limit_line(put("ok.csv", "offset_hz,dbc\n10,-80\n1e4,-140\n"));
    EXPECT_EQ(line.problem, "");
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.points[1].freq, 1e4);
    EXPECT_EQ(line.points[1].db, -140);

    const struct {
        fs::path path;
        int error;
        std::string problem;
    } cases[] = {
        {dir_ / "none.csv", ENOENT, "cannot read it: No such file or directory"},
        {put("long.csv", std::string((1 << 20) + 1, '1')), 0,
         "longer than a limit line can be (1 MiB)"},
        {put("bad.csv", "10,-80\nten,-90\n"), 0, "line 2"},
    };
    for (const auto& c : cases) {
        line = trcx::read_limit_line(c.path);
        EXPECT_EQ(line.error, c.error) << c.path;
        EXPECT_EQ(line.problem.rfind(c.problem, 0), 0u) << line.problem;
        EXPECT_TRUE(line.points.empty()) << c.path;
    }
}

// The digest of a file's bytes is the standard SHA-256 (FIPS 180-2's examples, one of them more
// than a million bytes long, and lengths on either side of a 64-byte block's padding); a file
// not read whole has none, since its digest would not be the file's.
TEST_F(FileReading, FilesAreToldApartByTheirBytes)
{
    if (!trcx::has_sha256) GTEST_SKIP() << "this build takes no digests";
    const auto hex = [](const std::string& bytes) {
        return trcx::sha256_hex(
            {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()});
    };
    const struct {
        std::string bytes;
        const char* digest;
    } known[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    };
    for (const auto& k : known)
        EXPECT_EQ(hex(k.bytes), k.digest) << k.bytes.size() << " bytes";

    trcx::read_result r = trcx::read_result_file(put("ABC.RES", "abc"));
    EXPECT_EQ(trcx::sha256_of(r), known[1].digest);
    r = trcx::read_result_file(put("HUGE.RES", std::string(trcx::largest_result_file + 1, 'a')));
    EXPECT_EQ(trcx::sha256_of(r), "");
    r = trcx::read_result_file(dir_ / "none.RES");
    EXPECT_EQ(trcx::sha256_of(r), "");
}

} // namespace

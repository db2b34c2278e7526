/*
 * Checks how a binary result file is decoded into a MEASUREMENT and how a load that stops early is
 * reported. A test fills in a description, res_builder encodes it to bytes, and the loader turns
 * those bytes back into a record plus a report of status, ranges and byte counts. The layout is a
 * fixed head, trace blocks whose number depends on four range words, a fixed tail of tags and
 * devices, then optional Caltones and trailing bytes. Expected offsets and sizes are written out
 * as numbers, so a change to the layout has to be made here as well as in the reader.
 */
#include "res_builder.hpp"
#include "trcx/file_reading.hpp"
#include "trcx/result_file.hpp"
#include "trcx/result_reader.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>

namespace {

using res_builder::description;
using trcx::load_status;

trcx::result_file load(const std::vector<unsigned char>& bytes)
{
    return trcx::load_result_file(bytes.data(), bytes.size());
}

trcx::result_file load(const description& d)
{
    return load(res_builder::encode(d));
}

// Leaves nothing after the device entries, so the encoded size is that of the required fields plus
// the trace blocks the ranges ask for.
description without_caltones()
{
    description d;
    d.caltones_written = 0;
    return d;
}

TEST(ReadResults, SmallestFileHasNoTraceBlocksAndNoCaltones)
{
    const auto bytes = res_builder::encode(without_caltones());
    // The head takes 7 + 7 + 8 + 81 + 4 * 2 = 111 bytes and the tail 480 + 400 + 2 + 400 + 4 * 13
    // = 1334, together 1445.
    ASSERT_EQ(bytes.size(), 1445u);
    const trcx::result_file l = load(bytes);
    EXPECT_EQ(l.report.status, load_status::ok);
    EXPECT_EQ(l.report.caltones_read, 0);
    EXPECT_EQ(l.report.ranges.ff1, -1);
    EXPECT_EQ(l.report.ranges.rf2, -1);
    EXPECT_EQ(l.record->Fft_tags[14][0], 1e300);
    EXPECT_EQ(l.record->Rfa_bins_used, 1000);
}

TEST(ReadResults, DecodesEveryFieldLittleEndian)
{
    description d;
    // The month is a signed byte in the record, so 200 has to come back as 200 - 256 = -56.
    d.starttime = {1994, 200, 15, 6, 5, 9};
    d.carrier = 10.7e6;
    d.title = "TITLE\r\n\x1a";
    d.ff1 = 2, d.ff2 = 3, d.rf1 = 9, d.rf2 = 9;
    // Stored low byte first, 0x0a0d becomes the bytes 0d 0a, a CR LF pair, and 0x1a1a becomes two
    // Ctrl-Z characters. They must arrive as plain data, with no text-mode translation and no
    // early end of file.
    d.fft_rows[2] = {-20001, 0x0a0d, 0x1a1a};
    d.fft_rows[3] = {1, 2};
    // The row is given its full 1001 words so that the last bin, 1000, can hold the lowest 16-bit
    // value.
    d.hf_rows[9].assign(1001, 0);
    d.hf_rows[9][1000] = -32768;
    d.fft_tags[3] = {0, 400, 0.0, 100000.0};
    d.hf_tags[9] = {1, 2, 3, 4, 5};
    d.rfa_bins_used = -1000;
    d.mstate[49] = -2.5;
    d.devices[3] = {"HP11729C", 'C'};
    // Caltones is filled row by row with two doubles to a row, so the flat index 11 = 5 * 2 + 1
    // lands in Caltones[5][1].
    d.caltones[11] = 42.0;
    const trcx::result_file l = load(d);
    ASSERT_EQ(l.report.status, load_status::ok);
    const trcx::MEASUREMENT& r = *l.record;
    EXPECT_EQ(r.Starttime.yr, 1994);
    EXPECT_EQ(r.Starttime.mo, -56);
    EXPECT_EQ(r.Starttime.sec, 9);
    EXPECT_EQ(r.Stoptime.min, 17);
    EXPECT_EQ(r.Carrier, 10.7e6);
    EXPECT_STREQ(r.Gtitle, "TITLE\r\n\x1a");
    EXPECT_EQ(r.Fft_plot[2][0], -20001);
    EXPECT_EQ(r.Fft_plot[2][1], 0x0a0d);
    EXPECT_EQ(r.Fft_plot[2][2], 0x1a1a);
    EXPECT_EQ(r.Fft_plot[3][1], 2);
    EXPECT_EQ(r.Hf_plot[9][1000], -32768);
    EXPECT_EQ(r.Fft_tags[3][3], 100000.0);
    EXPECT_EQ(r.Hf_tags[9][4], 5.0);
    EXPECT_EQ(r.Rfa_bins_used, -1000);
    EXPECT_EQ(r.Mstate[49], -2.5);
    EXPECT_EQ(std::string(r.MCnv.dev), "HP11729C");
    EXPECT_EQ(r.MCnv.ctrl, 'C');
    EXPECT_EQ(r.Caltones[5][1], 42.0);
    EXPECT_EQ(l.report.caltones_read, 12);
    // Rows outside the ranges stay zero.
    for (int seg : {0, 1, 4, 14})
        for (int bin = 0; bin < trcx::fft_bins; ++bin)
            ASSERT_EQ(r.Fft_plot[seg][bin], 0);
}

TEST(ReadResults, EachLoadStartsFromAZeroRecord)
{
    description with_rows;
    with_rows.ff1 = 0, with_rows.ff2 = 0;
    with_rows.fft_rows[0] = {7};
    // Both passes decode into this one record. The first leaves 7 in Fft_plot[0][0]; the second
    // file has no FFT block to overwrite it, so the final zero can come only from read_results
    // clearing the record.
    const auto record = std::make_unique<trcx::MEASUREMENT>();
    for (const auto& bytes : {res_builder::encode(with_rows), res_builder::encode(description{})}) {
        trcx::memory_source source(bytes.data(), bytes.size());
        ASSERT_EQ(trcx::read_results(source, *record).status, load_status::ok);
    }
    EXPECT_EQ(record->Fft_plot[0][0], 0);
}

TEST(ReadResults, RangesThatReadNoTraceBlock)
{
    // A first index below zero means no block, whatever the last index is. A last index one below
    // the first also reads nothing: 3..2 gives 2 - 3 + 1 = 0 rows. The size check confirms that
    // the encoder writes no rows for these ranges either.
    for (auto [ff1, ff2] : {std::pair{-1, 5}, {3, 2}, {-3, -7}, {-1, 14}}) {
        description d = without_caltones();
        d.ff1 = static_cast<std::int16_t>(ff1), d.ff2 = static_cast<std::int16_t>(ff2);
        const auto bytes = res_builder::encode(d);
        EXPECT_EQ(bytes.size(), 1445u);
        EXPECT_EQ(load(bytes).report.status, load_status::ok) << ff1 << ".." << ff2;
    }
}

TEST(ReadResults, RangesThatDoNotFitTheTablesFailBeforeAnyTraceWord)
{
    // A range is unfit when it runs past its table or its row count is negative: 5..3 gives 3 - 5
    // + 1 = -1, unlike the empty 3..2. In the last case the FFT range 0..0 is good, so the report
    // has to blame the HF range.
    struct {
        int ff1, ff2, rf1, rf2;
        trcx::segment_kind kind;
    } cases[] = {
        {0, 15, -1, -1, trcx::segment_kind::fft}, {15, -1, -1, -1, trcx::segment_kind::fft},
        {5, 3, -1, -1, trcx::segment_kind::fft},  {-1, -1, 0, 10, trcx::segment_kind::hf},
        {-1, -1, 4, 2, trcx::segment_kind::hf},   {0, 0, 10, -5, trcx::segment_kind::hf},
    };
    for (const auto& c : cases) {
        description d;
        d.ff1 = static_cast<std::int16_t>(c.ff1), d.ff2 = static_cast<std::int16_t>(c.ff2);
        d.rf1 = static_cast<std::int16_t>(c.rf1), d.rf2 = static_cast<std::int16_t>(c.rf2);
        const trcx::result_file l = load(d);
        EXPECT_EQ(l.report.status, load_status::range_unfit) << c.ff1 << " " << c.rf2;
        EXPECT_EQ(l.report.unfit_kind, c.kind);
        // The ranges are reported as they were read even though the load failed, so a message can
        // quote them.
        EXPECT_EQ(l.report.ranges.ff2, c.ff2);
    }
}

// Cut one byte into each field: the report names it, where it starts, and what was there.
TEST(ReadResults, ShortFileNamesTheFieldCutShort)
{
    description d = without_caltones();
    d.ff1 = 0, d.ff2 = 1, d.rf1 = 2, d.rf2 = 2;
    // FFT segments 0..1 take 2 * 401 words of 2 bytes, 1604 in all, and the single HF segment
    // takes 1001 words, 2002 bytes. That puts t at 1715 and u at 3717.
    const std::size_t t = res_builder::hf_block_offset(d), u = res_builder::tags_offset(d);
    ASSERT_EQ(t, 111u + 1604u);
    ASSERT_EQ(u, t + 2002u);
    const struct {
        std::size_t offset, size;
        const char* field;
    } fields[] = {
        {0, 7, "Starttime"},
        {7, 7, "Stoptime"},
        {14, 8, "Carrier"},
        {22, 81, "Gtitle"},
        {103, 2, "ff1"},
        {105, 2, "ff2"},
        {107, 2, "rf1"},
        {109, 2, "rf2"},
        {111, 1604, "FFT trace block"},
        {t, 2002, "HF trace block"},
        {u, 480, "Fft_tags"},
        {u + 480, 400, "Hf_tags"},
        {u + 880, 2, "Rfa_bins_used"},
        {u + 882, 400, "Mstate"},
        {u + 1282, 13, "MUut"},
        {u + 1295, 13, "MRef"},
        {u + 1308, 13, "MExt"},
        {u + 1321, 13, "MCnv"},
    };
    for (const auto& f : fields) {
        // The two extremes of a short field are none of it present and all but its last byte. With
        // nothing present, the report must name this field and not the one before it, which was
        // complete.
        for (std::size_t found : {std::size_t{0}, f.size - 1}) {
            d.cut_at = f.offset + found;
            const trcx::result_file l = load(d);
            ASSERT_EQ(l.report.status, load_status::cut_short) << f.field << " " << found;
            EXPECT_STREQ(l.report.field, f.field);
            EXPECT_EQ(l.report.offset, f.offset);
            EXPECT_EQ(l.report.expected, f.size);
            EXPECT_EQ(l.report.found, found);
        }
    }
    // 1334 is the end of the last device entry, 1321 + 13. A file that stops exactly there is
    // complete, because Caltones may be missing altogether.
    d.cut_at = u + 1334;
    EXPECT_EQ(load(d).report.status, load_status::ok);
}

TEST(ReadResults, DescribeSaysWhatWentWrong)
{
    description d = without_caltones();
    d.cut_at = res_builder::tags_offset(d) + 50;
    EXPECT_EQ(trcx::describe(load(d).report),
              "Fft_tags cut short at byte 111: 480 bytes needed, 50 there");
    // The cut stays in d until it is cleared; left at byte 161, it would make the "loaded" case
    // below fail as cut short.
    d.cut_at.reset();
    d.rf1 = 4, d.rf2 = 2;
    EXPECT_EQ(trcx::describe(load(d).report),
              "HF range 4..2 does not fit the table of 10 segments");
    d.rf1 = d.rf2 = -1;
    EXPECT_EQ(trcx::describe(load(d).report), "loaded");
    // An empty file has its own wording, although its report is the ordinary one of Starttime cut
    // short with 0 bytes found. A single byte is enough to get the usual message.
    EXPECT_EQ(trcx::describe(load(std::vector<unsigned char>{}).report), "empty file");
    EXPECT_EQ(trcx::describe(load(std::vector<unsigned char>{0}).report),
              "Starttime cut short at byte 0: 7 bytes needed, 1 there");
}

TEST(ReadResults, CaltonesKeepsTheWholeDoublesThatArePresent)
{
    description d;
    d.caltones = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Three whole doubles and 5 bytes of the fourth. The partial one is dropped without an error,
    // so Caltones[1][1], flat index 3, keeps its zero.
    d.cut_at = 1445 + 3 * 8 + 5;
    const trcx::result_file l = load(d);
    ASSERT_EQ(l.report.status, load_status::ok);
    EXPECT_EQ(l.report.caltones_read, 3);
    EXPECT_EQ(l.record->Caltones[1][0], 3.0);
    EXPECT_EQ(l.record->Caltones[1][1], 0.0);
}

TEST(ReadResults, BytesAfterCaltonesChangeNothing)
{
    description d;
    d.mstate[0] = 1.25;
    const trcx::result_file plain = load(d);
    d.trailing.assign(5000, 0xff);
    const trcx::result_file padded = load(d);
    ASSERT_EQ(padded.report.status, load_status::ok);
    // Comparing the raw bytes covers the whole record, so a trailing byte that strayed into any
    // field would show.
    EXPECT_EQ(std::memcmp(plain.record.get(), padded.record.get(), sizeof(trcx::MEASUREMENT)), 0);
}

// Cut at every byte from the end of the devices to past Caltones: what is there is counted as
// Caltones up to its 96 bytes, and only what lies beyond them as trailing, which is not read.
TEST(ReadResults, CountsTheCaltonesBytesAndTheBytesAfterThem)
{
    description d;
    d.trailing.assign(5, 0x1a);
    // With 20 bytes present, caltones_bytes is 20, two whole doubles are read and nothing is
    // trailing. With 99 present, the counts are 96, 12 and 3.
    for (std::size_t present = 0; present <= 96 + 5; ++present) {
        d.cut_at = 1445 + present;
        const std::vector<unsigned char> bytes = res_builder::encode(d);
        const trcx::result_file f = trcx::load_result_file(bytes.data(), bytes.size());
        ASSERT_EQ(f.report.status, load_status::ok) << present;
        const std::size_t caltones = present < 96 ? present : 96;
        EXPECT_EQ(f.report.caltones_bytes, caltones) << present;
        EXPECT_EQ(f.report.caltones_read, static_cast<int>(caltones / 8)) << present;
        EXPECT_EQ(f.report.bytes_read, 1445 + caltones) << present;
        EXPECT_EQ(f.trailing_bytes, present - caltones) << present;
    }
}

// A byte source that says how much was taken from it.
class counting_source final : public trcx::byte_source {
  public:
    explicit counting_source(const std::vector<unsigned char>& bytes)
        : inner_(bytes.data(), bytes.size())
    {
    }
    std::size_t read(unsigned char* out, std::size_t count) override
    {
        const std::size_t got = inner_.read(out, count);
        // Adds what was delivered, not what was asked for, so a read that runs into the end of the
        // data is not overcounted.
        taken += got;
        return got;
    }
    std::size_t taken = 0;

  private:
    trcx::memory_source inner_;
};

// Long runs of trailing bytes, from memory and from a file by name, are counted, never read.
TEST(ReadResults, CountsTrailingBytesWithoutReadingThem)
{
    // The random number keeps test runs that share the temporary directory from writing over each
    // other's file.
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() /
        ("trcx-trailing-" + std::to_string(std::random_device{}()) + ".RES");
    for (const std::size_t trailing : {std::size_t{1}, std::size_t{4095}, std::size_t{20020},
                                       std::size_t{65536}, std::size_t{300001}}) {
        SCOPED_TRACE(trailing);
        description d;
        // With every segment present, the part before the trailing bytes is 1445 + 15 * 802 + 10 *
        // 2002 + 96 = 33591 bytes, and that is how much the source must have handed out.
        d.ff1 = 0, d.ff2 = 14, d.rf1 = 0, d.rf2 = 9;
        d.trailing.assign(trailing, 0xa5);
        const std::vector<unsigned char> bytes = res_builder::encode(d);
        counting_source source(bytes);
        const auto record = std::make_unique<trcx::MEASUREMENT>();
        const trcx::load_report report = trcx::read_results(source, *record);
        ASSERT_EQ(report.status, load_status::ok);
        EXPECT_EQ(source.taken, bytes.size() - trailing);
        EXPECT_EQ(report.bytes_read, bytes.size() - trailing);

        ASSERT_TRUE(res_builder::write_file(path.string(), bytes));
        const trcx::read_result by_name = trcx::read_result_file(path);
        ASSERT_TRUE(by_name.file.loaded());
        EXPECT_EQ(by_name.file.trailing_bytes, trailing);
        EXPECT_EQ(std::memcmp(record.get(), by_name.file.record.get(), sizeof(trcx::MEASUREMENT)),
                  0);
        // What it keeps of the file: its first bytes, as many as the largest result file has,
        // and its size.
        EXPECT_EQ(by_name.size, bytes.size());
        // The smaller of the two sizes also keeps the end of the compared range inside bytes.
        const std::size_t kept = std::min(bytes.size(), trcx::largest_result_file);
        EXPECT_TRUE(std::equal(by_name.bytes.begin(), by_name.bytes.end(), bytes.begin(),
                               bytes.begin() + static_cast<std::ptrdiff_t>(kept)) &&
                    by_name.bytes.size() == kept);
    }
    std::filesystem::remove(path);
}

TEST(ReadResults, NothingIsTrailingWhereTheFileEndsEarlier)
{
    description d;
    d.trailing.assign(50, 0);
    // The cut falls in the tags, so the 50 trailing bytes are never part of this file.
    d.cut_at = res_builder::tags_offset(d) + 20;
    std::vector<unsigned char> bytes = res_builder::encode(d);
    const trcx::result_file cut = trcx::load_result_file(bytes.data(), bytes.size());
    ASSERT_EQ(cut.report.status, load_status::cut_short);
    EXPECT_EQ(cut.report.caltones_bytes, 0u);
    EXPECT_EQ(cut.trailing_bytes, 0u);
    d.cut_at.reset();
    // Here the file does go on after the range words, but the load stops at them. Bytes left
    // unread by a failed load are not counted as trailing.
    d.rf1 = 5, d.rf2 = 3;
    bytes = res_builder::encode(d);
    const trcx::result_file unfit = trcx::load_result_file(bytes.data(), bytes.size());
    ASSERT_EQ(unfit.report.status, load_status::range_unfit);
    EXPECT_EQ(unfit.trailing_bytes, 0u);
}

} // namespace

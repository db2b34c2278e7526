/*
 * Turns a description into the bytes of a .RES file and saves them. add_segment fills a segment's
 * tags and trace row and widens the index range, and encode then appends every field in file order
 * to one growing byte buffer, with no padding between fields. The two offset functions compute
 * from the same ranges where encode's trace blocks end, so a change to the layout in encode must
 * be repeated in them.
 */
#include "res_builder.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>

namespace res_builder {
namespace {

class byte_writer {
  public:
    void int8(int v) { bytes.push_back(static_cast<unsigned char>(v & 0xff)); }
    void int16(int v)
    {
        // Low byte first whatever the host's byte order: 1994 (0x07CA) is stored as CA 07.
        int8(v);
        int8(v >> 8);
    }
    void float64(double v)
    {
        auto bits = std::bit_cast<std::uint64_t>(v);
        for (int i = 0; i < 8; ++i, bits >>= 8)
            int8(static_cast<int>(bits & 0xff));
    }
    void text(const std::string& s, std::size_t size)
    {
        // Text longer than the field is cut, so a full field has no terminating NUL.
        for (std::size_t i = 0; i < size; ++i)
            int8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
    }
    void time(const timedate& t)
    {
        int16(t.yr);
        for (int v : {t.mo, t.day, t.hr, t.min, t.sec})
            int8(v);
    }
    void rows(std::int16_t first, std::int16_t last, std::size_t bins,
              const std::map<int, std::vector<std::int16_t>>& given)
    {
        // A negative bound means no block at all; block_size has to apply the same test or the
        // offsets drift from the bytes written.
        if (first < 0 || last < 0) return;
        for (int seg = first; seg <= last; ++seg) {
            const auto row = given.find(seg);
            for (std::size_t bin = 0; bin < bins; ++bin)
                int16(row != given.end() && bin < row->second.size() ? row->second[bin] : 0);
        }
    }

    std::vector<unsigned char> bytes;
};

std::size_t block_size(std::int16_t first, std::int16_t last, std::size_t row_bytes)
{
    if (first < 0 || last < 0 || last < first) return 0;
    return static_cast<std::size_t>(last - first + 1) * row_bytes;
}

} // namespace

std::size_t hf_block_offset(const description& d)
{
    // 111 is the fixed header: two 7-byte times, 8 for the carrier, 81 for the title and four
    // 2-byte indexes. A row is 401 words, 802 bytes.
    return 111 + block_size(d.ff1, d.ff2, 802);
}

std::size_t tags_offset(const description& d)
{
    return hf_block_offset(d) + block_size(d.rf1, d.rf2, 2002);
}

std::int16_t amplitude_word(double dbc, bool spur)
{
    // The offset puts the kind of point in the sign: -100 dB gives -5000 steps, stored as -20001
    // for an ordinary point and 10001 for a spur.
    const long steps = std::lround(dbc * 50);
    return static_cast<std::int16_t>(spur ? steps + 15001 : steps - 15001);
}

// The caller keeps index within its table and first..last within the row (0..400 or 0..1000), as
// nothing is checked here.
void add_segment(description& d, bool hf, int index, double startf, double step, int first,
                 int last, const std::function<double(double)>& dbc_at)
{
    std::vector<std::int16_t> row(hf ? 1001 : 401);
    for (int bin = first; bin <= last; ++bin)
        row[static_cast<std::size_t>(bin)] = amplitude_word(dbc_at(startf + bin * step), false);
    // Runs to the end of the row, not to the last printed bin; for HF, rfa_bins_used must be set
    // beforehand.
    const double lastf = startf + step * (hf ? d.rfa_bins_used : 400);
    const auto i = static_cast<std::size_t>(index);
    const auto at = static_cast<std::int16_t>(index);
    if (hf) {
        d.hf_tags[i] = {double(first), double(last), startf, lastf, 0.0};
        d.hf_rows[index] = row;
        // -1 means no segment yet, and a plain min would keep it.
        d.rf1 = d.rf1 < 0 ? at : std::min(d.rf1, at);
        d.rf2 = std::max(d.rf2, at);
    } else {
        d.fft_tags[i] = {double(first), double(last), startf, lastf};
        d.fft_rows[index] = row;
        d.ff1 = d.ff1 < 0 ? at : std::min(d.ff1, at);
        d.ff2 = std::max(d.ff2, at);
    }
}

std::vector<unsigned char> encode(const description& d)
{
    byte_writer w;
    w.time(d.starttime);
    w.time(d.stoptime);
    w.float64(d.carrier);
    w.text(d.title, 81);
    for (int index : {d.ff1, d.ff2, d.rf1, d.rf2})
        w.int16(index);
    w.rows(d.ff1, d.ff2, 401, d.fft_rows);
    w.rows(d.rf1, d.rf2, 1001, d.hf_rows);
    for (const auto& row : d.fft_tags)
        for (double v : row)
            w.float64(v);
    for (const auto& row : d.hf_tags)
        for (double v : row)
            w.float64(v);
    w.int16(d.rfa_bins_used);
    for (double v : d.mstate)
        w.float64(v);
    for (const device& dev : d.devices) {
        w.text(dev.dev, 12);
        w.int8(dev.ctrl);
    }
    // caltones_written may not exceed the array's 12 entries.
    for (int i = 0; i < d.caltones_written; ++i)
        w.float64(d.caltones[static_cast<std::size_t>(i)]);
    w.bytes.insert(w.bytes.end(), d.trailing.begin(), d.trailing.end());
    // Cutting comes last, so it can truncate any field, trailing bytes included.
    if (d.cut_at && *d.cut_at < w.bytes.size()) w.bytes.resize(*d.cut_at);
    return w.bytes;
}

bool write_file(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // An empty vector may have no storage at all: fwrite must not see its null pointer.
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose runs first so the file is closed even after a short write, and its result counts
    // because buffered data may fail only then.
    return std::fclose(f) == 0 && written;
}

} // namespace res_builder

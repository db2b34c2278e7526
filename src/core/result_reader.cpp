/*
 * Reads a measurement field by field from a byte source into a record, and reports how far it got.
 * read_results follows the file's fixed order through one field_reader, which counts the offset
 * and writes a failure into the shared load_report, so that callers only have to return at the
 * first false. The segment ranges come before the trace blocks and set their sizes, so they are
 * checked before either block is read. Numbers are put together byte by byte, lowest first,
 * whatever the host's byte order.
 */
#include "trcx/result_reader.hpp"

#include <bit>
#include <cassert>
#include <cstring>

namespace trcx {

namespace {

std::int16_t decode_int16(const unsigned char* p)
{
    // The detour through the unsigned type lets the top bit become the sign: bytes FF FF give -1,
    // and 34 12 give 0x1234.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

double decode_double(const unsigned char* p)
{
    std::uint64_t bits = 0;
    // Starts from the last byte, which ends up on top with the sign and the exponent.
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    return std::bit_cast<double>(bits);
}

void decode_doubles(const unsigned char* p, double* out, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        out[i] = decode_double(p + 8 * i);
}

TIMEDATE decode_timedate(const unsigned char* p)
{
    return {decode_int16(p),
            static_cast<std::int8_t>(p[2]),
            static_cast<std::int8_t>(p[3]),
            static_cast<std::int8_t>(p[4]),
            static_cast<std::int8_t>(p[5]),
            static_cast<std::int8_t>(p[6])};
}

DEVICE decode_device(const unsigned char* p)
{
    DEVICE d;
    // Copied as it stands, so dev need not end in a NUL.
    std::memcpy(d.dev, p, sizeof d.dev);
    d.ctrl = static_cast<char>(p[12]);
    return d;
}

// A negative index means there is no block of this kind. Both upper limits are checked even then,
// and they keep read_trace_block inside its table.
bool range_fits(const segment_ranges& r, segment_kind kind)
{
    const int first = range_first(r, kind), last = range_last(r, kind);
    if (first >= segment_count(kind) || last >= segment_count(kind)) return false;
    // last = first - 1 is allowed as an empty range: 3..2 has no rows, while 3..1 is refused.
    return first < 0 || last < 0 || last >= first - 1;
}

// Reads the file's fields in order, each in full or not at all, and keeps the offset.
class field_reader {
  public:
    field_reader(byte_source& source, load_report& report) : source_(source), report_(report) {}

    // On a short read the offset stays at the field's start, which is what the report gives. The
    // output may then be partly filled and must not be decoded.
    bool take(const char* field, unsigned char* out, std::size_t size)
    {
        const std::size_t found = source_.read(out, size);
        if (found != size) {
            report_.status = load_status::cut_short;
            report_.field = field;
            report_.offset = offset_;
            report_.expected = size;
            report_.found = found;
            return false;
        }
        offset_ += size;
        return true;
    }

    // Running short is no fault here: what was found is counted and the status is left alone.
    std::size_t take_rest(unsigned char* out, std::size_t size)
    {
        const std::size_t found = source_.read(out, size);
        offset_ += found;
        return found;
    }
    // Where the next field would start: the bytes read so far.
    std::size_t offset() const { return offset_; }

  private:
    byte_source& source_;
    load_report& report_;
    std::size_t offset_ = 0;
};

constexpr std::size_t timedate_size = 7;
constexpr std::size_t device_size = 13;
// The largest field is the HF trace block of ten rows.
constexpr std::size_t largest_field = 2 * hf_segments * hf_bins;

// Puts the rows at their own place in the table: a range of 2..4 reads three rows and writes them
// from row 2 on. The other rows stay zero from the reset in read_results.
bool read_trace_block(field_reader& in, const char* field, std::int16_t first, std::int16_t last,
                      int bins, std::int16_t* rows, unsigned char* buffer)
{
    // An absent block takes no bytes from the file, so the next field follows at once.
    if (first < 0 || last < 0) return true;
    const std::size_t words = static_cast<std::size_t>(last - first + 1) * bins;
    assert(2 * words <= largest_field); // the ranges fit the tables
    if (!in.take(field, buffer, 2 * words)) return false;
    std::int16_t* out = rows + static_cast<std::size_t>(first) * bins;
    for (std::size_t i = 0; i < words; ++i)
        out[i] = decode_int16(buffer + 2 * i);
    return true;
}

bool read_devices(field_reader& in, MEASUREMENT& record, unsigned char* buffer)
{
    const struct {
        const char* field;
        DEVICE* device;
    } devices[] = {{"MUut", &record.MUut},
                   {"MRef", &record.MRef},
                   {"MExt", &record.MExt},
                   {"MCnv", &record.MCnv}};
    for (const auto& d : devices) {
        if (!in.take(d.field, buffer, device_size)) return false;
        *d.device = decode_device(buffer);
    }
    return true;
}

} // namespace

load_report read_results(byte_source& source, MEASUREMENT& record)
{
    // Clears what an earlier load left, so that fields not reached are zero.
    record = MEASUREMENT{};
    load_report report;
    field_reader in(source, report);
    // Shared by all the fields, so each must be decoded before the next take overwrites it.
    unsigned char buffer[largest_field];

    if (!in.take("Starttime", buffer, timedate_size)) return report;
    record.Starttime = decode_timedate(buffer);
    if (!in.take("Stoptime", buffer, timedate_size)) return report;
    record.Stoptime = decode_timedate(buffer);
    if (!in.take("Carrier", buffer, 8)) return report;
    record.Carrier = decode_double(buffer);
    if (!in.take("Gtitle", buffer, gtitle_size)) return report;
    std::memcpy(record.Gtitle, buffer, gtitle_size);

    const struct {
        const char* field;
        std::int16_t* index;
    } indices[] = {{"ff1", &report.ranges.ff1},
                   {"ff2", &report.ranges.ff2},
                   {"rf1", &report.ranges.rf1},
                   {"rf2", &report.ranges.rf2}};
    for (const auto& i : indices) {
        if (!in.take(i.field, buffer, 2)) return report;
        *i.index = decode_int16(buffer);
    }
    const segment_ranges& r = report.ranges;
    // FFT is checked first, so it is the one reported if neither range fits.
    for (const segment_kind kind : {segment_kind::fft, segment_kind::hf}) {
        if (!range_fits(r, kind)) {
            report.status = load_status::range_unfit;
            report.unfit_kind = kind;
            return report;
        }
    }

    if (!read_trace_block(in, "FFT trace block", r.ff1, r.ff2, fft_bins, &record.Fft_plot[0][0],
                          buffer) ||
        !read_trace_block(in, "HF trace block", r.rf1, r.rf2, hf_bins, &record.Hf_plot[0][0],
                          buffer))
        return report;

    // The tag tables are read whole, whatever the ranges say, unlike the trace blocks.
    if (!in.take("Fft_tags", buffer, 8 * fft_segments * 4)) return report;
    decode_doubles(buffer, &record.Fft_tags[0][0], fft_segments * 4);
    if (!in.take("Hf_tags", buffer, 8 * hf_segments * 5)) return report;
    decode_doubles(buffer, &record.Hf_tags[0][0], hf_segments * 5);
    if (!in.take("Rfa_bins_used", buffer, 2)) return report;
    record.Rfa_bins_used = decode_int16(buffer);
    if (!in.take("Mstate", buffer, 8 * 50)) return report;
    decode_doubles(buffer, record.Mstate, 50);
    if (!read_devices(in, record, buffer)) return report;

    // Caltones is optional: whole doubles that are there are kept, the rest stay zero.
    report.caltones_bytes = in.take_rest(buffer, 8 * caltones_count);
    // 20 bytes give 2 doubles; the 4 left over are not decoded but still count in bytes_read.
    report.caltones_read = static_cast<int>(report.caltones_bytes / 8);
    decode_doubles(buffer, &record.Caltones[0][0], static_cast<std::size_t>(report.caltones_read));
    report.bytes_read = in.offset();
    return report;
}

std::string describe(const load_report& report)
{
    switch (report.status) {
    case load_status::ok:
        return "loaded";
    case load_status::cut_short:
        // Nothing found at offset 0 means there was no data at all, which is clearer than naming
        // the first field as cut short.
        if (report.offset == 0 && report.found == 0) return "empty file";
        return std::string(report.field) + " cut short at byte " + std::to_string(report.offset) +
               ": " + std::to_string(report.expected) + " bytes needed, " +
               std::to_string(report.found) + " there";
    case load_status::range_unfit: {
        const segment_kind kind = report.unfit_kind;
        return std::string(kind_name(kind)) + " range " +
               std::to_string(range_first(report.ranges, kind)) + ".." +
               std::to_string(range_last(report.ranges, kind)) + " does not fit the table of " +
               std::to_string(segment_count(kind)) + " segments";
    }
    }
    return "unknown load status";
}

} // namespace trcx

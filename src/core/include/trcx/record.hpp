// The measurement record a result file holds, the segment ranges that name its trace rows, and
// the rows of each segment picked by kind. A record is a plain value: every function of the
// library takes the one it works on, so distinct records may be used from distinct threads.
#pragma once

#include <cstdint>

namespace trcx {

struct tag_timedate {
    std::int16_t yr;
    std::int8_t mo;
    std::int8_t day;
    std::int8_t hr;
    std::int8_t min;
    std::int8_t sec;
};
using TIMEDATE = tag_timedate;

struct tag_device {
    char dev[12];
    char ctrl;
};
using DEVICE = tag_device;

inline constexpr int fft_segments = 15;
inline constexpr int fft_bins = 401;
inline constexpr int hf_segments = 10;
inline constexpr int hf_bins = 1001;
inline constexpr int gtitle_size = 81;
inline constexpr int caltones_count = 12;

// The record's fields keep the names the file format gives them (Gtitle, Fft_plot, Rfa_bins_used
// and the rest), not this code's snake_case: the reader's messages, the JSON export and the
// people who know the format name them so.
struct tag_measurement {
    TIMEDATE Starttime;
    TIMEDATE Stoptime;
    double Carrier;
    char Gtitle[gtitle_size];
    std::int16_t Fft_plot[fft_segments][fft_bins];
    std::int16_t Hf_plot[hf_segments][hf_bins];
    double Fft_tags[fft_segments][4];
    double Hf_tags[hf_segments][5];
    std::int16_t Rfa_bins_used;
    double Mstate[50];
    DEVICE MUut;
    DEVICE MRef;
    DEVICE MExt;
    DEVICE MCnv;
    double Caltones[6][2];
};
using MEASUREMENT = tag_measurement;

// First and last FFT and HF segment index as the file names them; a negative index means the
// file carries no trace words of that kind.
struct segment_ranges {
    std::int16_t ff1;
    std::int16_t ff2;
    std::int16_t rf1;
    std::int16_t rf2;
};

enum class segment_kind { fft, hf };

// "FFT" or "HF"
inline const char* kind_name(segment_kind kind)
{
    return kind == segment_kind::fft ? "FFT" : "HF";
}

// Rows in the table of a kind, and bins in each row.
inline constexpr int segment_count(segment_kind kind)
{
    return kind == segment_kind::fft ? fft_segments : hf_segments;
}
inline constexpr int bin_count(segment_kind kind)
{
    return kind == segment_kind::fft ? fft_bins : hf_bins;
}

// The tag row of a segment: first bin, last bin, start and last frequency (HF: and a fifth
// column nothing uses). `seg` is 0 up to segment_count(kind) - 1.
inline const double* tag_row(const MEASUREMENT& record, segment_kind kind, int seg)
{
    return kind == segment_kind::fft ? record.Fft_tags[seg] : record.Hf_tags[seg];
}

// The amplitude words of a segment, bin_count(kind) of them.
inline const std::int16_t* trace_row(const MEASUREMENT& record, segment_kind kind, int seg)
{
    return kind == segment_kind::fft ? record.Fft_plot[seg] : record.Hf_plot[seg];
}

// The first and last index a kind's range names.
inline int range_first(const segment_ranges& r, segment_kind kind)
{
    return kind == segment_kind::fft ? r.ff1 : r.rf1;
}
inline int range_last(const segment_ranges& r, segment_kind kind)
{
    return kind == segment_kind::fft ? r.ff2 : r.rf2;
}

// A first-bin tag this large marks a segment that was set up but not measured.
inline constexpr double unused_segment = 1e300;

} // namespace trcx

// The measurement record and the reader that fills it from a .RES result file.
//
// read_results is the quiet core: it loads any byte source into a record of the caller's own,
// starting from a zero record, and reports what went wrong (which field was cut short, where,
// and by how much, or which segment range does not fit the tables); it never prints or exits.
// load_results is the program's layer over it: progress message, the process-wide record.
#pragma once

#include "byte_source.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace trcx {

using BOOLEAN = int;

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

// The program's record: zero at start, filled by load_results, read by the translation.
extern MEASUREMENT Measurement;

// First and last FFT and HF segment index as the file names them; a negative index means the
// file carries no trace words of that kind.
struct segment_ranges {
    std::int16_t ff1;
    std::int16_t ff2;
    std::int16_t rf1;
    std::int16_t rf2;
};

enum class segment_kind { fft, hf };

enum class load_status {
    ok,
    cut_short,   // a required field ends early: field, offset, expected, found
    range_unfit, // the ranges of unfit_kind name rows the tables do not have
};

struct load_report {
    load_status status = load_status::ok;
    segment_ranges ranges{}; // as read; valid once the header is in
    const char* field = nullptr;
    std::size_t offset = 0;   // where the field starts in the file
    std::size_t expected = 0; // its size in bytes
    std::size_t found = 0;    // the bytes of it that were there
    segment_kind unfit_kind = segment_kind::fft;
    int caltones_read = 0; // how many of the 12 Caltones doubles were present
};

// Resets `record` to zero and fills it from `source`, front to back. A range whose indices are
// above the table (14 FFT, 9 HF), or whose last index lies more than one below its first when
// both are 0 or more, fails before any trace word is read.
load_report read_results(byte_source& source, MEASUREMENT& record);

// What went wrong, for people: "Fft_tags cut short at byte 2965: 480 bytes needed, 50 there",
// "FFT range 3..1 does not fit the table of 15 segments"; "loaded" for a report that is ok.
std::string describe(const load_report& report);

// Writes "Loading input file data ... \n", loads `fil` into Measurement, passes the ranges
// out and returns 1 when every required field was read in full, else 0.
BOOLEAN load_results(std::FILE* fil, std::int16_t* ff1, std::int16_t* ff2, std::int16_t* rf1,
                     std::int16_t* rf2);

} // namespace trcx

// Writes .RES result files from a readable description, for tests and example data.
// Every field has a plain default: no trace blocks, every segment unused, all of Caltones.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace res_builder {

struct timedate {
    int yr, mo, day, hr, min, sec; // each stored in its field's width, so 200 in mo is -56
};

struct device {
    std::string dev; // up to 12 characters, NUL-padded
    char ctrl = 0;
};

inline constexpr double unused = 1e300;

struct description {
    timedate starttime{1994, 4, 15, 6, 5, 9};
    timedate stoptime{1994, 4, 15, 6, 17, 42};
    double carrier = 10000000.0;
    std::string title = "NOISE TEST"; // NUL-padded to 81 bytes; 81 or more bytes leave no NUL

    std::int16_t ff1 = -1, ff2 = -1, rf1 = -1, rf2 = -1;
    // Trace words by segment; the file carries rows ff1..ff2 and rf1..rf2 when both are 0 or
    // more, a row not given here as zeros, a short row padded with zeros.
    std::map<int, std::vector<std::int16_t>> fft_rows, hf_rows;

    std::array<std::array<double, 4>, 15> fft_tags = filled<4, 15>();
    std::array<std::array<double, 5>, 10> hf_tags = filled<5, 10>();
    std::int16_t rfa_bins_used = 1000;
    std::array<double, 50> mstate{};
    std::array<device, 4> devices{}; // MUut, MRef, MExt, MCnv
    std::array<double, 12> caltones{};
    int caltones_written = 12; // how many Caltones doubles the file holds

    std::vector<unsigned char> trailing; // bytes after Caltones
    std::optional<std::size_t> cut_at;   // keep only this many bytes

    template <std::size_t N, std::size_t Rows>
    static std::array<std::array<double, N>, Rows> filled()
    {
        std::array<std::array<double, N>, Rows> rows{};
        for (auto& r : rows)
            r[0] = unused;
        return rows;
    }
};

// Where the trace blocks end for a description: T and U of the file layout.
std::size_t hf_block_offset(const description& d);
std::size_t tags_offset(const description& d);

// Encodes an amplitude in dB (steps of 1/50) as a trace word, spur or ordinary.
std::int16_t amplitude_word(double dbc, bool spur);

// Puts segment `index` of the FFT table (or the HF one) in use: bins first..last printed, bin b at
// startf + b * step, its level dbc_at(that frequency), ordinary points; the range grows to it.
void add_segment(description& d, bool hf, int index, double startf, double step, int first,
                 int last, const std::function<double(double)>& dbc_at);

std::vector<unsigned char> encode(const description& d);

// Writes bytes to a file; false when it cannot.
bool write_file(const std::string& path, const std::vector<unsigned char>& bytes);

} // namespace res_builder

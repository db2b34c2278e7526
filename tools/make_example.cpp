// Writes the synthetic measurement as a .RES file.
//   make_example OUT.RES              the bundled example
//   make_example OUT.RES --full       every segment of both tables in use, every bin printed
//   make_example OUT.RES --varied N   the full one, its levels moved by up to 3 dB a point and
//                                     its carrier by a part in 1000 per N: a file of its own for
//                                     each N, the same on every system
//   make_example DIR --lot N --seed S [--outlier K] [--gap G]
//                                     a lot of N units (example_lot.hpp), DIR/UNIT0001.RES up,
//                                     unit K made 6 dB high from 1 kHz to 10 kHz, unit G
//                                     without its FFT segment from 2.5 kHz to 25 kHz: a gap
#include "example_lot.hpp"
#include "example_measurement.hpp"
#include "res_builder.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Each word moved by -150..150 fiftieths of a dB from an xorshift sequence seeded by N, which
// keeps spur words (0 and above) and ordinary ones (below 0) on their sides: their levels lie
// far from the words' 0.
void vary(res_builder::description& d, unsigned long n)
{
    std::uint64_t state = 0x9e3779b97f4a7c15u * (n + 1);
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % 301) - 150;
    };
    for (auto* rows : {&d.fft_rows, &d.hf_rows})
        for (auto& [index, words] : *rows)
            for (std::int16_t& w : words)
                w = static_cast<std::int16_t>(w + next());
    d.carrier *= 1 + static_cast<double>(n) / 1000;
}

// make_example DIR --lot N --seed S [--outlier K] [--gap G]; the folder is made when it is not
// there.
int write_lot(int argc, char** argv)
{
    unsigned long count = 0, outlier = 0, gap = 0;
    unsigned long long seed = 0;
    bool seeded = false;
    for (int i = 2; i + 1 < argc; i += 2) {
        char* end = nullptr;
        const unsigned long long v = std::strtoull(argv[i + 1], &end, 10);
        if (end == argv[i + 1] || *end != '\0') return 2;
        if (std::strcmp(argv[i], "--lot") == 0)
            count = static_cast<unsigned long>(v);
        else if (std::strcmp(argv[i], "--seed") == 0)
            seed = v, seeded = true;
        else if (std::strcmp(argv[i], "--outlier") == 0)
            outlier = static_cast<unsigned long>(v);
        else if (std::strcmp(argv[i], "--gap") == 0)
            gap = static_cast<unsigned long>(v);
        else
            return 2;
    }
    if (argc % 2 != 0 || count == 0 || count > 9999 || !seeded || outlier > count || gap > count)
        return 2;
    const std::string folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (unsigned long unit = 1; unit <= count; ++unit) {
        char name[32];
        std::snprintf(name, sizeof name, "/UNIT%04lu.RES", unit);
        res_builder::description d = lot_unit(seed, static_cast<int>(unit), unit == outlier);
        if (unit == gap) {
            d.fft_tags[3] = res_builder::description::filled<4, 15>()[3];
            d.fft_rows.erase(3);
        }
        if (!res_builder::write_file(folder + name, res_builder::encode(d))) {
            std::fprintf(stderr, "make_example: cannot write %s%s\n", folder.c_str(), name);
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[2], "--lot") == 0) {
        const int status = write_lot(argc, argv);
        if (status == 2)
            std::fputs("usage: make_example DIR --lot N --seed S [--outlier K] [--gap G]\n",
                       stderr);
        return status;
    }
    const bool full = argc == 3 && std::strcmp(argv[2], "--full") == 0;
    const bool varied = argc == 4 && std::strcmp(argv[2], "--varied") == 0;
    if (argc < 2 || (argc > 2 && !full && !varied)) {
        std::fputs("usage: make_example OUT.RES [--full | --varied N]\n"
                   "       make_example DIR --lot N --seed S [--outlier K] [--gap G]\n",
                   stderr);
        return 2;
    }
    res_builder::description d = example_measurement(full || varied);
    if (varied) vary(d, std::strtoul(argv[3], nullptr, 10));
    if (!res_builder::write_file(argv[1], res_builder::encode(d))) {
        std::fprintf(stderr, "make_example: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

// Writes the synthetic measurement as a .RES file.
//   make_example OUT.RES              the bundled example
//   make_example OUT.RES --full       every segment of both tables in use, every bin printed
//   make_example OUT.RES --varied N   the full one, its levels moved by up to 3 dB a point and
//                                     its carrier by a part in 1000 per N: a file of its own for
//                                     each N, the same on every system
#include "example_measurement.hpp"
#include "res_builder.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    const bool full = argc == 3 && std::strcmp(argv[2], "--full") == 0;
    const bool varied = argc == 4 && std::strcmp(argv[2], "--varied") == 0;
    if (argc < 2 || (argc > 2 && !full && !varied)) {
        std::fputs("usage: make_example OUT.RES [--full | --varied N]\n", stderr);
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

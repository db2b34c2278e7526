// Writes the fuzz seed corpus into a folder: small result files of the shapes that reach every
// branch of the reader and the segment checks.
//   make_fuzz_corpus FOLDER

#include "example_measurement.hpp"
#include "res_builder.hpp"

#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace {

using res_builder::description;

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// One FFT segment (0) and one HF segment (0), a few bins each, one spur word in each.
description small()
{
    // The base that most other seeds vary. Both ends of a range are included, so 0 to 0 selects
    // one segment of each kind.
    description d;
    d.ff1 = 0, d.ff2 = 0, d.rf1 = 0, d.rf2 = 0;
    d.fft_rows[0] = {res_builder::amplitude_word(-100.5, false),
                     res_builder::amplitude_word(-112, true),
                     res_builder::amplitude_word(-101.25, false)};
    d.hf_rows[0] = {res_builder::amplitude_word(-140, false),
                    res_builder::amplitude_word(-131, true)};
    // The tags are first bin, last bin, first frequency and last frequency. Bins 0 to 2 match the
    // three words above, so a change to one needs a change to the other.
    d.fft_tags[0] = {0, 2, 0.0, 25.0};
    d.hf_tags[0] = {0, 1, 100000.0, 1000000.0, 0.0};
    return d;
}

// Replaces only the tags. The row keeps its three words whatever bins the tags name, so the tags
// alone decide how the segment is judged.
description with_fft_tags(double first, double last, double startf, double lastf)
{
    description d = small();
    d.fft_tags[0] = {first, last, startf, lastf};
    return d;
}

description with_hf_tags(double first, double last, double startf, double lastf)
{
    description d = small();
    d.hf_tags[0] = {first, last, startf, lastf, 0.0};
    return d;
}

// Takes plain ints so that the table can use bare literals, and narrows them to the stored 16-bit
// type. The values used, from -1 and -5 up to 15, all fit.
description with_ranges(int ff1, int ff2, int rf1, int rf2)
{
    description d = small();
    d.ff1 = static_cast<std::int16_t>(ff1), d.ff2 = static_cast<std::int16_t>(ff2);
    d.rf1 = static_cast<std::int16_t>(rf1), d.rf2 = static_cast<std::int16_t>(rf2);
    return d;
}

// Works on its own copy, so the shared small description can be cut at many places in turn.
description cut(description d, std::size_t at)
{
    d.cut_at = at;
    return d;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_fuzz_corpus FOLDER\n", stderr);
        return 2;
    }
    const description s = small();
    // Left at its defaults, without the rows, tags and ranges that the small description sets.
    description no_traces;
    description title_lines = small();
    // Mixes a bare line feed, a carriage return with line feed, and trailing blanks. The fuzz
    // target counts line feeds alone, so this title adds two lines to the header.
    title_lines.title = "LINE ONE\nLINE TWO\r\nLINE THREE   ";
    description title_full = small();
    title_full.title = std::string(81, 'T');
    description no_caltones = small();
    no_caltones.caltones_written = 0;
    description part_caltones = small();
    // Five doubles and three more bytes make 43 bytes, of which 43 / 8 = 5 are whole doubles. The
    // fuzz target checks that the reader counts them so.
    part_caltones.caltones_written = 5;
    part_caltones.trailing = {1, 2, 3};
    description rfa_zero = small();
    rfa_zero.rfa_bins_used = 0;
    description rfa_negative = small();
    rfa_negative.rfa_bins_used = -7;
    // One HF step spans the whole band, so bin 2 lies past the largest double.
    description frequency_overflow = with_hf_tags(0, 2, 0.0, 1.7e308);
    // With one bin used the step is 1.7e308. Bin 1 can still be held, while bin 2 would lie at
    // 3.4e308, above the largest double of about 1.8e308.
    frequency_overflow.rfa_bins_used = 1;
    description odd_carrier = small();
    odd_carrier.carrier = -inf;

    // Offsets are worked out from the small description, so they fit only cuts of that one.
    const std::size_t tags_at = res_builder::tags_offset(s);
    // Many seeds sit on both sides of a limit: last bin 400 and 401 in an FFT row, 1000 and 1001
    // in an HF row, and a first bin of 1e300 and 9.99e299. The fractional tags -0.9 and 2.9 are
    // cut toward zero and stand for bins 0 to 2. Each name becomes a file name and must be unique,
    // or a later seed replaces an earlier one.
    const struct {
        const char* name;
        description d;
    } seeds[] = {
        {"example", example_measurement(false)},
        {"full", example_measurement(true)},
        {"small", s},
        {"no-traces", no_traces},
        {"title-lines", title_lines},
        {"title-full", title_full},
        {"no-caltones", no_caltones},
        {"part-caltones", part_caltones},
        {"rfa-zero", rfa_zero},
        {"rfa-negative", rfa_negative},
        {"carrier-infinite", odd_carrier},
        {"cut-in-header", cut(s, 20)},
        {"cut-in-ranges", cut(s, 7 + 7 + 8 + 81 + 3)},
        {"cut-in-fft-block", cut(s, 7 + 7 + 8 + 81 + 8 + 100)},
        {"cut-in-hf-block", cut(s, res_builder::hf_block_offset(s) + 1)},
        {"cut-in-tags", cut(s, tags_at + 50)},
        {"cut-in-devices", cut(s, res_builder::encode(s).size() - 8 * 12 - 5)},
        {"ranges-empty", with_ranges(3, 2, 5, 4)},
        {"ranges-reversed", with_ranges(3, 1, 0, 0)},
        {"ranges-past-fft", with_ranges(0, 15, 0, 0)},
        {"ranges-past-hf", with_ranges(0, 0, 9, 10)},
        {"ranges-negative", with_ranges(-1, 3, 2, -5)},
        {"ranges-all", with_ranges(0, 14, 0, 9)},
        {"bins-row-ends", with_fft_tags(0, 400, 0.0, 25.0)},
        {"bins-hf-row-ends", with_hf_tags(0, 1000, 100000.0, 1000000.0)},
        {"bins-last-only", with_fft_tags(400, 400, 0.0, 25.0)},
        {"bins-past-row", with_fft_tags(0, 401, 0.0, 25.0)},
        {"bins-past-hf-row", with_hf_tags(999, 1001, 100000.0, 1000000.0)},
        {"bins-negative", with_fft_tags(-1, 2, 0.0, 25.0)},
        {"bins-fractional", with_fft_tags(-0.9, 2.9, 0.0, 25.0)},
        {"bins-reversed", with_fft_tags(3, 2, 0.0, 25.0)},
        {"bins-unused", with_fft_tags(1e300, 2, 0.0, 25.0)},
        {"bins-below-unused", with_fft_tags(9.99e299, 2, 0.0, 25.0)},
        {"tags-nan", with_fft_tags(nan, 2, 0.0, 25.0)},
        {"tags-last-nan", with_hf_tags(0, nan, 0.0, 25.0)},
        {"tags-infinite", with_fft_tags(0, inf, 0.0, 25.0)},
        {"tags-minus-infinite", with_fft_tags(-inf, 2, 0.0, 25.0)},
        {"step-infinite", with_fft_tags(0, 2, 0.0, inf)},
        {"step-nan", with_hf_tags(0, 1, nan, 1000000.0)},
        {"step-overflow", with_fft_tags(0, 2, -1.7e308, 1.7e308)},
        {"frequency-near-largest", with_fft_tags(0, 2, 1.7e308, 1.79e308)},
        {"frequency-overflow", frequency_overflow},
        {"frequency-huge", with_hf_tags(0, 1, 1e17, 1e18)},
        {"frequency-negative", with_fft_tags(0, 2, -25.0, 0.0)},
        {"frequency-subnormal", with_fft_tags(0, 2, 4.9e-324, 1e-320)},
    };

    // Stops at the first file that cannot be written and returns 1, leaving those already written
    // in place. Wrong usage returns 2 instead.
    for (const auto& seed : seeds) {
        const std::string path = std::string(argv[1]) + "/" + seed.name + ".RES";
        if (!res_builder::write_file(path, res_builder::encode(seed.d))) {
            std::fprintf(stderr, "make_fuzz_corpus: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}

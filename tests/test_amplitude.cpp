/*
 * Checks how a 16-bit trace word becomes an amplitude and a spur flag, first on a table of chosen
 * words, then for two text shortcuts over the whole 16-bit range. Both sweeps decode the word with
 * unscale_trace_data, format that double by a general route, and demand the same characters from
 * the shortcut, which takes the word itself.
 */
#include "trcx/amplitude.hpp"
#include "trcx/fixed_format.hpp"

#include <charconv>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string field(double value, int width, int precision)
{
    char out[trcx::fixed_field_capacity];
    return std::string(out, trcx::format_fixed(out, value, width, precision));
}

TEST(UnscaleTraceData, WordTable)
{
    // The sign picks the branch: a word of 0 or more is a spur and loses 15001, a negative one
    // gains 15001, and the sum is divided by 50. So 11001 gives -4000 / 50 = -80, and -20001 gives
    // -5000 / 50 = -100.
    const struct {
        int word;
        const char* amplitude;
        int spur;
    } words[] = {
        {-20001, "-100.00", 0}, {11001, "-80.00", 1}, {-15001, " 0.00", 0},   {15001, " 0.00", 1},
        {0, "-300.02", 1},      {-1, "300.00", 0},    {-32768, "-355.34", 0}, {32767, "355.32", 1},
    };
    for (const auto& w : words) {
        double ampl = 0;
        EXPECT_EQ(trcx::unscale_trace_data(w.word, &ampl), w.spur) << w.word;
        EXPECT_EQ(field(ampl, 5, 2), w.amplitude) << w.word;
        // Through memory, so that a machine computing in wider registers (x87) rounds it too.
        const volatile double expected = (w.word + (w.spur ? -15001.0 : 15001.0)) / 50;
        EXPECT_EQ(ampl, expected) << w.word;
    }
}

TEST(FormatAmplitude, SameAsTheDecodedAmplitudeForEveryWord)
{
    // The counter is an int because a 16-bit one could not pass 32767 to end the loop.
    for (int word = -32768; word <= 32767; ++word) {
        double ampl = 0;
        trcx::unscale_trace_data(word, &ampl);
        char out[16];
        const std::string text(out, trcx::format_amplitude(out, static_cast<std::int16_t>(word)));
        ASSERT_EQ(text, field(ampl, 5, 2)) << word;
    }
}

// The shortcut for exports against the general shortest conversion of the decoded double.
TEST(ShortestAmplitude, SameAsToCharsForEveryWord)
{
    for (int word = -32768; word <= 32767; ++word) {
        double ampl = 0;
        trcx::unscale_trace_data(word, &ampl);
        char out[16], reference[32];
        const std::string text(out, trcx::shortest_amplitude(out, static_cast<std::int16_t>(word)));
        const std::string expected(
            reference, std::to_chars(reference, reference + sizeof reference, ampl).ptr);
        ASSERT_EQ(text, expected) << word;
    }
}

} // namespace

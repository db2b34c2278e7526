// The pieces the translation writes its covered lines with, each against the general path or
// the C library: the amplitude tail for every word, the digit tables for every entry, and the
// frequency fields across every count of digits, of either sign, one value after another.

#include "amplitude_tail.hpp"
#include "fixed_format_kernel.hpp"
#include "thousandths_field.hpp"
#include "trcx/amplitude.hpp"

#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using trcx::thousandths_series;

// Room on both sides of what a writer writes, filled so that a stray store shows.
struct guarded_buffer {
    static constexpr std::size_t margin = 64;
    char bytes[256];
    guarded_buffer() { std::fill(std::begin(bytes), std::end(bytes), '#'); }
    char* out() { return bytes + margin; }
    // Nothing before out() changed, nor anything `overrun` bytes or more past `end`.
    void expect_untouched(const char* end, std::size_t overrun) const
    {
        for (std::size_t i = 0; i < margin; ++i)
            ASSERT_EQ(bytes[i], '#') << "before the text, at " << i;
        for (const char* p = end + overrun; p < std::end(bytes); ++p)
            ASSERT_EQ(*p, '#') << "past the text, at " << (p - end);
    }
};

TEST(AmplitudeTail, SameAsFormatAmplitudeAndTheMarkForEveryWord)
{
    for (int w = -32768; w <= 32767; ++w) {
        const auto word = static_cast<std::int16_t>(w);
        char field[16];
        std::string expected = ", " + std::string(field, trcx::format_amplitude(field, word));
        if (trcx::is_spur(word)) expected += ", ***SPUR***";
        expected += "\n";
        guarded_buffer buffer;
        char* end = trcx::line_text::write_amplitude_tail(buffer.out(), word);
        ASSERT_EQ(std::string(buffer.out(), end), expected) << w;
        buffer.expect_untouched(end, trcx::line_text::tail_overrun);
    }
}

TEST(LineText, DecimalPointsForEveryThousandth)
{
    for (int i = 0; i < 1000; ++i) {
        char expected[8];
        std::snprintf(expected, sizeof expected, ".%03d", i);
        ASSERT_EQ(std::string(trcx::line_text::decimal_points.data() + 4 * i, 4), expected) << i;
    }
}

std::string eight_digits(std::uint32_t n)
{
    char text[8];
    trcx::line_text::store_bytes(text, trcx::line_text::eight_digit_text(n));
    return std::string(text, 8);
}

// Every entry of the table of four shows in both halves; then the places where the halves meet
// and a random sample of the rest.
TEST(LineText, EightDigitTextAndItsCountOfDigits)
{
    std::vector<std::uint32_t> values;
    for (std::uint32_t i = 0; i < 10000; ++i) {
        values.push_back(i);
        values.push_back(i * 10000);
        values.push_back(i * 10000 + 9999 - i);
    }
    for (std::uint32_t power = 1; power <= 10000000; power *= 10)
        for (const std::uint32_t n : {power - 1, power, power + 1, 10 * power - 1})
            values.push_back(n);
    std::mt19937 rng(8);
    for (int i = 0; i < 100000; ++i)
        values.push_back(rng() % 100000000);
    for (const std::uint32_t n : values) {
        char expected[16];
        std::snprintf(expected, sizeof expected, "%08u", static_cast<unsigned>(n));
        ASSERT_EQ(eight_digits(n), expected) << n;
        const int digits = std::snprintf(expected, sizeof expected, "%u", static_cast<unsigned>(n));
        ASSERT_EQ(trcx::line_text::significant_digits(trcx::line_text::eight_digit_text(n)), digits)
            << n;
    }
}

// The field of a value of the series, written with the C library's integer conversion.
std::string reference_field(std::uint64_t value, int width)
{
    const bool negative = (value & thousandths_series::negative) != 0;
    const std::uint64_t n = value & ~thousandths_series::negative;
    char text[64];
    std::snprintf(text, sizeof text, "%s%llu.%03u", negative ? "-" : "",
                  static_cast<unsigned long long>(n / 1000), static_cast<unsigned>(n % 1000));
    char field[64];
    std::snprintf(field, sizeof field, "%*s", width, text);
    return field;
}

template <int Width> std::string any_field(std::uint64_t value)
{
    guarded_buffer buffer;
    char* end = trcx::line_text::write_thousandths<Width>(buffer.out(), value);
    buffer.expect_untouched(end, trcx::line_text::field_overrun);
    return std::string(buffer.out(), end);
}

// Magnitudes at and around every power of ten a field can reach, with both signs.
std::vector<std::uint64_t> boundary_values(std::uint64_t largest)
{
    std::vector<std::uint64_t> values;
    for (std::uint64_t power = 1; power <= largest; power *= 10) {
        for (const std::uint64_t n : {power - 1, power, power + 1, 2 * power - 1, 5 * power})
            if (n <= largest) {
                values.push_back(n);
                values.push_back(n | thousandths_series::negative);
            }
        if (power > largest / 10) break;
    }
    values.push_back(largest);
    values.push_back(largest | thousandths_series::negative);
    return values;
}

TEST(LineText, AnyFieldAcrossEveryCountOfDigits)
{
    std::mt19937_64 rng(18);
    std::vector<std::uint64_t> values = boundary_values(999999999999999999);
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t n = rng() % trcx::fixed_kernel::integer_powers_of_ten[rng() % 19];
        values.push_back(n | (rng() % 4 == 0 ? thousandths_series::negative : 0));
    }
    for (const std::uint64_t v : values) {
        ASSERT_EQ(any_field<6>(v), reference_field(v, 6)) << v;
        ASSERT_EQ(any_field<11>(v), reference_field(v, 11)) << v;
    }
}

// One value after another through one carried_fields, as a segment's lines are written: up
// through every power of ten, down again, across zero, and jumping about.
template <int Width> void expect_carried_fields(const std::vector<std::uint64_t>& values)
{
    trcx::line_text::carried_fields<Width> fields;
    for (std::size_t i = 0; i < values.size(); ++i) {
        guarded_buffer buffer;
        char* end = fields.write(buffer.out(), values[i]);
        buffer.expect_untouched(end, trcx::line_text::field_overrun);
        ASSERT_EQ(std::string(buffer.out(), end), reference_field(values[i], Width))
            << "value " << i << " of " << values.size();
    }
}

// The same for a run of one sign and monotonic magnitudes, as the translation writes a block of
// lines: through write_uniform wherever uniform() takes the block, with blocks ending at every
// place in turn.
template <int Width>
void expect_uniform_blocks(const std::vector<std::uint64_t>& values, std::size_t block)
{
    trcx::line_text::carried_fields<Width> fields;
    for (std::size_t start = 0; start < values.size(); start += block) {
        const std::size_t end = std::min(values.size(), start + block);
        const bool uniform = fields.uniform(values[start], values[end - 1]);
        for (std::size_t i = start; i < end; ++i) {
            guarded_buffer buffer;
            char* text_end = uniform ? fields.write_uniform(buffer.out(), values[i])
                                     : fields.write(buffer.out(), values[i]);
            buffer.expect_untouched(text_end, trcx::line_text::field_overrun);
            ASSERT_EQ(std::string(buffer.out(), text_end), reference_field(values[i], Width))
                << "value " << i << " in a block of " << block << (uniform ? ", uniform" : "");
        }
    }
}

std::uint64_t signed_value(std::int64_t thousandths)
{
    return thousandths < 0 ? static_cast<std::uint64_t>(-thousandths) | thousandths_series::negative
                           : static_cast<std::uint64_t>(thousandths);
}

TEST(CarriedFields, RunsUpDownAndAcrossZero)
{
    constexpr auto largest = static_cast<std::int64_t>(trcx::line_text::carried_fields<6>::largest);
    std::vector<std::vector<std::uint64_t>> runs;
    std::vector<std::uint64_t> up, down, across;
    for (std::int64_t n = 0; n <= largest; n = n * 3 / 2 + 1)
        up.push_back(signed_value(n));
    up.push_back(signed_value(largest));
    down.assign(up.rbegin(), up.rend());
    for (std::int64_t n = -20000; n <= 20000; n += 7)
        across.push_back(signed_value(n));
    for (std::int64_t n = 20000; n >= -20000; n -= 13)
        across.push_back(signed_value(n));
    runs = {up, down, across, boundary_values(static_cast<std::uint64_t>(largest))};
    std::mt19937_64 rng(11);
    std::vector<std::uint64_t> jumps;
    for (int i = 0; i < 20000; ++i)
        jumps.push_back(
            signed_value(static_cast<std::int64_t>(rng() % (2 * largest + 1)) - largest));
    runs.push_back(jumps);
    for (const auto& run : runs) {
        expect_carried_fields<6>(run);
        expect_carried_fields<11>(run);
    }
    std::vector<std::uint64_t> negative_up, negative_down;
    for (const std::uint64_t v : up)
        negative_up.push_back(v | thousandths_series::negative);
    negative_down.assign(negative_up.rbegin(), negative_up.rend());
    for (const auto* run : {&up, &down, &negative_up, &negative_down})
        for (std::size_t block = 1; block <= 9; ++block) {
            expect_uniform_blocks<6>(*run, block);
            expect_uniform_blocks<11>(*run, block);
        }
}

} // namespace

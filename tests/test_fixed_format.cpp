#include "trcx/fixed_format.hpp"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

std::string field(double value, int width, int precision)
{
    char out[trcx::fixed_field_capacity];
    return std::string(out, trcx::format_fixed(out, value, width, precision));
}

// An independent rounding of the exact decimal expansion that glibc prints: to `precision`
// places or 18 significant digits, whichever comes first, ties to even, then zeros.
std::string reference(double value, int width, int precision)
{
    std::string text;
    if (std::isnan(value) || std::isinf(value)) {
        text = std::string(std::signbit(value) ? "-" : "+") + (std::isnan(value) ? "NAN" : "INF");
    } else {
        char exact[512]; // every double of magnitude 1 or more is exact with 60 places
        std::snprintf(exact, sizeof exact, "%.60f", std::fabs(value));
        std::string s = exact;
        const std::size_t dot = s.find('.');
        std::string digits = s.substr(0, dot) + s.substr(dot + 1);
        std::size_t integer_digits = dot;
        std::size_t keep = integer_digits + static_cast<std::size_t>(precision);
        const std::size_t first_significant = digits.find_first_not_of('0');
        if (first_significant != std::string::npos) keep = std::min(keep, first_significant + 18);
        std::string kept = digits.substr(0, keep);
        const std::string rest = digits.substr(keep);
        const bool above_half =
            rest[0] > '5' ||
            (rest[0] == '5' && rest.find_first_not_of('0', 1) != std::string::npos);
        const bool half = rest[0] == '5' && rest.find_first_not_of('0', 1) == std::string::npos;
        if (above_half || (half && (kept.back() - '0') % 2 == 1)) {
            std::size_t i = kept.size();
            while (i > 0 && kept[i - 1] == '9')
                kept[--i] = '0';
            if (i == 0) {
                kept.insert(kept.begin(), '1');
                ++integer_digits;
            } else {
                ++kept[i - 1];
            }
        }
        kept.append(integer_digits + static_cast<std::size_t>(precision) - kept.size(), '0');
        std::string integer = kept.substr(0, integer_digits);
        integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
        text = (std::signbit(value) ? "-" : "") + integer;
        if (precision > 0) text += "." + kept.substr(integer_digits);
    }
    if (static_cast<int>(text.size()) < width) text.insert(0, width - text.size(), ' ');
    return text;
}

struct format_case {
    double value;
    int width;
    int precision;
    const char* expected;
};

const format_case format_cases[] = {
    // Ties go to the even digit, from the exact binary value.
    {0.0625, 6, 3, " 0.062"},
    {0.1875, 6, 3, " 0.188"},
    {1000.1875, 6, 3, "1000.188"},
    {0.125, 5, 2, " 0.12"},
    {-0.125, 5, 2, "-0.12"},
    {0.375, 5, 2, " 0.38"},
    // Not ties: the binary value lies off the decimal one.
    {2.675, 5, 2, " 2.67"},
    {0.0005, 6, 3, " 0.001"},
    // Carries through every digit.
    {999.9996, 6, 3, "1000.000"},
    {-9.995, 5, 2, "-9.99"},
    {-9.9951, 5, 2, "-10.00"},
    // A set sign bit always prints.
    {-0.0, 5, 2, "-0.00"},
    {-1e-300, 5, 2, "-0.00"},
    {0.0, 6, 3, " 0.000"},
    {-300.02, 5, 2, "-300.02"},
    // Width is a minimum.
    {10000000.0, 15, 3, "   10000000.000"},
    {1e20, 15, 3, "100000000000000000000.000"},
    {1000000.5, 5, 2, "1000000.50"},
    // Past 18 significant digits everything prints as 0; the 18th digit is rounded to even.
    {1000000000000000.125, 15, 3, "1000000000000000.120"},
    {1000000000000000.375, 15, 3, "1000000000000000.380"},
    {123456789012345678901234.0, 15, 3, "123456789012345686000000.000"},
    {562949953421312.125, 15, 3, "562949953421312.125"},
    {std::numeric_limits<double>::max(), 1, 0,
     "179769313486231571000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
     "000000000000000000000000000000000000000000000000"},
    // Infinities and NaNs, right-aligned like numbers.
    {std::numeric_limits<double>::infinity(), 15, 3, "           +INF"},
    {-std::numeric_limits<double>::infinity(), 5, 2, " -INF"},
    {std::numeric_limits<double>::quiet_NaN(), 6, 3, "  +NAN"},
    {-std::numeric_limits<double>::quiet_NaN(), 11, 3, "       -NAN"},
    {std::numeric_limits<double>::infinity(), 2, 3, "+INF"},
};

TEST(FormatFixed, Cases)
{
    for (const format_case& c : format_cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(field(c.value, c.width, c.precision), c.expected);
        EXPECT_EQ(reference(c.value, c.width, c.precision), c.expected);
    }
}

// Every field the translation prints, and a few it does not, through the kernel's path and the
// general one, against the exact reference.
void expect_fields_match_reference(double v)
{
    const struct {
        int width, precision;
    } fields[] = {{6, 3}, {11, 3}, {15, 3}, {5, 2}, {1, 0}, {8, 1}, {12, 6}};
    for (const double signed_v : {v, -v}) {
        for (const auto& f : fields) {
            const std::string expected = reference(signed_v, f.width, f.precision);
            ASSERT_EQ(field(signed_v, f.width, f.precision), expected) << std::hexfloat << signed_v;
            char out[trcx::fixed_field_capacity];
            ASSERT_EQ(
                std::string(out, trcx::format_fixed_general(out, signed_v, f.width, f.precision)),
                expected)
                << std::hexfloat << signed_v;
        }
    }
}

// Powers of two and of ten over the whole exponent range, with their neighbours on both sides:
// the places where the digit count, the kernel's 18-digit limit and the scaling change.
TEST(FormatFixed, PowersOfTwoAndTenAcrossTheExponentRange)
{
    std::vector<double> powers;
    for (int e = -1074; e <= 1023; ++e)
        powers.push_back(std::ldexp(1.0, e));
    for (int e = -323; e <= 308; ++e)
        powers.push_back(std::strtod(("1e" + std::to_string(e)).c_str(), nullptr));
    const double inf = std::numeric_limits<double>::infinity();
    for (const double p : powers)
        for (const double v : {std::nextafter(p, 0.0), p, std::nextafter(p, inf)})
            expect_fields_match_reference(v);
}

// Values whose rounding carries through every digit into a new leading one (9.9995 to 10.000,
// 99999.9995 to 100000.000), the ties just below, and their neighbours.
TEST(FormatFixed, CarriesThroughEveryDigit)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (int digits = 0; digits <= 17; ++digits) {
        const double power = std::strtod(("1e" + std::to_string(digits)).c_str(), nullptr);
        for (const double half_unit : {0.0005, 0.005, 0.05, 0.5}) {
            const double v = power - half_unit;
            for (const double n : {std::nextafter(v, 0.0), v, std::nextafter(v, inf)})
                expect_fields_match_reference(n);
        }
    }
}

// The reference's rounding of "%.60f" is exact only from magnitude 1 up, and for smaller
// values when they print at most 60 places, which the values below all do.
double random_value(std::mt19937_64& rng)
{
    std::uniform_int_distribution<int> shape(0, 5);
    switch (shape(rng)) {
    case 0: // three-decimal frequencies, up to 100 MHz
        return static_cast<double>(rng() % 100000000000ULL) / 1000.0;
    case 1: // amplitude steps
        return static_cast<double>(static_cast<int>(rng() % 65536) - 32768) / 50.0;
    case 2: // binary fractions, full of exact ties
        return static_cast<double>(rng() % (1ULL << 40)) / 65536.0;
    case 3: // around and past 18 significant digits
        return std::ldexp(static_cast<double>(rng() >> 11), 8 + static_cast<int>(rng() % 24));
    case 4: { // any finite double of magnitude 1 or more
        double v;
        do {
            v = std::bit_cast<double>(rng());
        } while (!std::isfinite(v) || std::fabs(v) < 1);
        return v;
    }
    default: // near three-decimal ties
        return (static_cast<double>(rng() % 10000000) + 0.5) / 1000.0;
    }
}

TEST(FormatFixed, AgreesWithExactDecimalReferenceOnRandomValues)
{
    std::mt19937_64 rng(20261222);
    const struct {
        int width, precision;
    } fields[] = {{6, 3}, {11, 3}, {15, 3}, {5, 2}, {1, 0}, {8, 1}, {12, 6}};
    for (int i = 0; i < 200000; ++i) {
        double v = random_value(rng);
        if (rng() & 1) v = -v;
        for (const auto& f : fields) {
            const std::string expected = reference(v, f.width, f.precision);
            ASSERT_EQ(field(v, f.width, f.precision), expected) << std::hexfloat << v;
            char out[trcx::fixed_field_capacity];
            ASSERT_EQ(std::string(out, trcx::format_fixed_general(out, v, f.width, f.precision)),
                      expected)
                << std::hexfloat << v;
        }
    }
}

// Below 10^(18 - precision) the field is exactly what glibc's printf gives, infinities aside.
TEST(FormatFixed, MatchesPrintfWhereEighteenDigitsSuffice)
{
    std::mt19937_64 rng(7);
    for (int i = 0; i < 200000; ++i) {
        const double v = std::ldexp(static_cast<double>(rng() >> 11) - 4503599627370496.0,
                                    -60 + static_cast<int>(rng() % 100));
        if (std::fabs(v) >= 1e15) continue;
        char expected[400];
        std::snprintf(expected, sizeof expected, "%11.3f", v);
        ASSERT_EQ(field(v, 11, 3), expected) << std::hexfloat << v;
    }
}

} // namespace

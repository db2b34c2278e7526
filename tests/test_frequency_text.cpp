#include "trcx/frequency_text.hpp"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <optional>
#include <string>

namespace {

TEST(FrequencyText, ReadsSiPrefixesAndHz)
{
    const struct {
        const char* text;
        double hz;
    } read[] = {
        {"12e3", 12e3},   {"12000", 12e3}, {"12k", 12e3},     {"12K", 12e3},     {"12kHz", 12e3},
        {"12KHZ", 12e3},  {"20M", 20e6},   {"20MHz", 20e6},   {"1.5G", 1.5e9},   {"2T", 2e12},
        {"0.25Hz", 0.25}, {"0.25", 0.25},  {"12.3k", 12.3e3}, {"1.1M", 1.1e6},   {"2.5e-3k", 2.5},
        {"1e2k", 1e5},    {"0k", 0},       {"-5k", -5e3},     {"inf", INFINITY},
    };
    for (const auto& r : read) {
        const std::optional<double> hz = trcx::parse_frequency(r.text);
        ASSERT_TRUE(hz.has_value()) << r.text;
        EXPECT_EQ(*hz, r.hz) << r.text;
    }
    // A lower-case m is milli or a mistyped M: neither is read. Nor is a prefix without a
    // number, a blank, two prefixes, or a number scaled beyond a double.
    for (const char* text : {"20m", "20mHz", "k", "", "Hz", "kHz", "12 k", " 12k", "12kk", "12Hzk",
                             "1e", "1ek", "12x", "1e308k", "0x10"})
        EXPECT_FALSE(trcx::parse_frequency(text).has_value()) << text;
}

// The prefix scales the decimal text, which is rounded once: "1.1M" is the double nearest
// 1100000, where 1.1 * 1e6 is not, for every mantissa of a sweep through the digits.
TEST(FrequencyText, APrefixIsRoundedOnceWithTheDigits)
{
    int differs_from_multiplying = 0;
    for (const char* prefix : {"k", "M", "G", "T"}) {
        const int exponent = std::string("kMGT").find(prefix[0]) * 3 + 3;
        for (int i = 1; i <= 20000; i += 7) {
            for (const int decimals : {0, 1, 3}) {
                std::string digits = std::to_string(i);
                if (decimals > 0 && static_cast<int>(digits.size()) > decimals)
                    digits.insert(digits.size() - decimals, ".");
                const double expected =
                    std::strtod((digits + "e" + std::to_string(exponent)).c_str(), nullptr);
                const std::optional<double> hz = trcx::parse_frequency(digits + prefix);
                ASSERT_TRUE(hz.has_value()) << digits << prefix;
                ASSERT_EQ(*hz, expected) << digits << prefix;
                differs_from_multiplying +=
                    std::strtod(digits.c_str(), nullptr) * std::pow(10.0, exponent) != expected;
            }
        }
    }
    EXPECT_GT(differs_from_multiplying, 0); // the sweep holds cases a product rounds twice
}

TEST(FrequencyText, ReadableFrequencies)
{
    const struct {
        double hz;
        const char* text;
    } cases[] = {
        {1e7, "10 MHz"},       {250300, "250.3 kHz"},      {999999.7, "1 MHz"},
        {0.0625, "0.0625 Hz"}, {1234.5678, "1.23457 kHz"}, {0, "0 Hz"},
        {25, "25 Hz"},         {1.5e9, "1.5 GHz"},         {INFINITY, "inf Hz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trcx::readable_frequency(c.hz), c.text) << c.hz;
}

} // namespace

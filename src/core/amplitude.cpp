#include "trcx/amplitude.hpp"

#include "fixed_format_kernel.hpp"

#include <cassert>
#include <cstdlib>

namespace trcx {

int unscale_trace_data(double i_ampl, double* dbc)
{
    if (i_ampl >= 0) {
        *dbc = (i_ampl - amplitude_offset) / amplitude_steps;
        return 1;
    }
    *dbc = (i_ampl + amplitude_offset) / amplitude_steps;
    return 0;
}

char* format_amplitude(char* out, std::int16_t word)
{
    // The amplitude is k / 50, which is the two-decimal number 2k / 100; the double nearest it
    // lies far closer to it than to any tie of the second decimal, so the field is 2k with two
    // decimals, and no division of a double is needed.
    static_assert(100 % amplitude_steps == 0);
    const int k = amplitude_fiftieths(word);
    const auto hundredths = static_cast<unsigned>(100 / amplitude_steps * std::abs(k));
    const unsigned whole = hundredths / 100;
    assert(whole < 1000); // 2|k| is at most 35534
    const int whole_digits = whole >= 100 ? 3 : whole >= 10 ? 2 : 1;
    const int length = (k < 0 ? 1 : 0) + whole_digits + 3;
    char* p = out;
    if (length < 5) *p++ = ' ';
    if (k < 0) *p++ = '-';
    if (whole_digits == 3) {
        *p++ = static_cast<char>('0' + whole / 100);
        fixed_kernel::write_pair(p, whole % 100);
        p += 2;
    } else if (whole_digits == 2) {
        fixed_kernel::write_pair(p, whole);
        p += 2;
    } else {
        *p++ = static_cast<char>('0' + whole);
    }
    *p++ = '.';
    fixed_kernel::write_pair(p, hundredths % 100);
    return p + 2;
}

char* shortest_amplitude(char* out, std::int16_t word)
{
    // The double nearest 2k / 100 reads back from those two decimals, and from no shorter text:
    // any other number of as few digits lies 0.01 or more away. So the text is 2k with two
    // decimals, its trailing zeros and then its point dropped.
    const int k = amplitude_fiftieths(word);
    const auto hundredths = static_cast<unsigned>(100 / amplitude_steps * std::abs(k));
    char* p = out;
    if (k < 0) *p++ = '-';
    const unsigned whole = hundredths / 100, fraction = hundredths % 100;
    if (whole >= 100) *p++ = static_cast<char>('0' + whole / 100);
    if (whole >= 10) *p++ = static_cast<char>('0' + whole / 10 % 10);
    *p++ = static_cast<char>('0' + whole % 10);
    if (fraction == 0) return p;
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *p++ = static_cast<char>('0' + fraction % 10);
    return p;
}

} // namespace trcx

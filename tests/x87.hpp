// Whether long double is the x87 type, whose arithmetic (a 64-bit significand, rounding to
// nearest) the portable extended arithmetic reproduces. Tests that compare with it report
// themselves as skipped where it is not.
#pragma once

#include <cfloat>
#include <gtest/gtest.h>

inline constexpr bool long_double_is_x87 = LDBL_MANT_DIG == 64;

#define SKIP_UNLESS_X87()                                                                          \
    if (!long_double_is_x87)                                                                       \
    GTEST_SKIP() << "long double has a " << LDBL_MANT_DIG                                          \
                 << "-bit significand here, not the x87 type's 64 bits"

// Comparison of a free-form file of single-precision values (the hand-over
// file TMP.DAT) with its expected version: line by line and word by word.
#pragma once

#include <string>

#include "cases/compare.h"

namespace paddy::test {

// Two words written as integers (no point, no exponent) must be equal; any
// other pair of numbers, both read as single-precision values, may differ by
// kFreeFormRelative of the larger magnitude; other words must be equal. Lines
// and words must be as many on both sides.
//
// The relative bound: a value printed with 9 significant digits from a
// single-precision real carries the rounding of every day of the seasons
// behind it, which after two seasons reaches about 60 units of single
// precision (7.5e-6) on the smallest pools. 1e-5 holds five significant
// digits, as close as the daily files print the same quantities, and still
// fails any value handed over from the wrong pool or layer.
inline constexpr double kFreeFormRelative = 1e-5;

Difference CompareFreeForm(const std::string& expected, const std::string& actual);

}  // namespace paddy::test

// The word-by-word rule for free-form files of single-precision values.
#include "cases/free_form_compare.h"

#include <gtest/gtest.h>

namespace paddy::test {
namespace {

// A table of short file pairs checks the verdict alone, covering the relative bound, the exact
// rule for integers and text, and unequal counts of words or lines. A second test then checks the
// place and the two lines reported for a mismatch.
TEST(FreeFormCompare, ValuesWithinOneHundredThousandthRelative) {
  struct Case {
    const char* what;
    const char* expected;
    const char* actual;
    bool same;
  };
  // Near 1, single-precision values lie about 1.2e-7 apart, so the two boundary cases are read as
  // differences of about 9.89e-6 and 1.013e-5 and stay on their own sides of the bound.
  constexpr Case kCases[] = {
      {"same words", "100068 2\n0.159999996 0\n", "100068 2\n0.159999996 0\n", true},
      {"humus C drifted 2.6e-7", "11064.6904 226.353668\n", "11064.6875 226.353745\n", true},
      {"smallest pool drifted 7.5e-6", "1.00861525e-05\n", "1.0086228e-05\n", true},
      {"just inside, 9.9e-6", "1.0\n", "1.0000099\n", true},
      {"just outside, 1.01e-5", "1.0\n", "1.0000101\n", false},
      {"a real printed as an integer", "120\n", "120.000008\n", true},
      {"integers exactly: the date", "100068 2\n", "100069 2\n", false},
      {"integers exactly: the layer count", "100068 2\n", "100068 3\n", false},
      {"zero only matches zero", "0\n", "1e-30\n", false},
      {"sign", "-2.5\n", "2.5\n", false},
      {"a word more", "1 2\n", "1 2 3\n", false},
      {"a word less", "1 2 3\n", "1 2\n", false},
      {"a line more", "1\n", "1\n2\n", false},
      {"text exactly", "abc\n", "abd\n", false},
      {"not a number", "1.5\n", "1.5x\n", false},
  };
  for (const Case& c : kCases) EXPECT_EQ(CompareFreeForm(c.expected, c.actual).same, c.same) << c.what;
}

TEST(FreeFormCompare, TellsTheLineAndColumnOfTheFirstDifference) {
  Difference d =
      CompareFreeForm("100068 2\n1465.87683 10.4456663 120 6\n", "100068 2\n1465.87683 10.5 120 6\n");
  EXPECT_FALSE(d.same);
  EXPECT_EQ(d.line, 2);
  // The first word takes columns 1 to 10 and a blank column 11, so the differing word starts at
  // 12.
  EXPECT_EQ(d.column, 12);
  EXPECT_EQ(d.expected, "1465.87683 10.4456663 120 6");
  EXPECT_EQ(d.actual, "1465.87683 10.5 120 6");
}

}  // namespace
}  // namespace paddy::test

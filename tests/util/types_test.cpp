// Shared value types: 1-based arrays whose bad indices stop the program as an
// internal error, and blank-padded fixed-width texts.
#include "util/types.h"

#include <gtest/gtest.h>

#include <cmath>

namespace paddy {
namespace {

TEST(Arr, IndexedFromOneAndChecked) {
  Layers<real> sw;
  sw.fill(0.25f);
  sw[1] = 0.1f;
  sw[kMaxLayers] = 0.4f;
  // The raw storage counts from 0, so element 1 sits at data()[0].
  EXPECT_EQ(sw.data()[0], 0.1f);
  EXPECT_EQ(sw.data()[kMaxLayers - 1], 0.4f);
  EXPECT_EQ(sw[2], 0.25f);
  EXPECT_THROW(sw[0], InternalError);
  EXPECT_THROW(sw[kMaxLayers + 1], InternalError);
  const Layers<real>& view = sw;
  // Reading through a const reference is checked too, and a negative index is refused.
  EXPECT_THROW(view[-1], InternalError);
}

TEST(Conversions, RealToIntegerWithinRangeOrInternalError) {
  struct Case {
    double v;
    int truncated, rounded;
  };
  // Halves round away from zero (2.5 to 3, -2.5 to -3), while truncation drops the fraction. The
  // last two rows are the ends of the int range and must still convert.
  constexpr Case kCases[] = {{2.5, 2, 3},
                             {-2.5, -2, -3},
                             {21.9, 21, 22},
                             {-0.4, 0, 0},
                             {2147483647.0, 2147483647, 2147483647},
                             {-2147483648.0, -2147483648, -2147483648}};
  for (const Case& c : kCases) {
    EXPECT_EQ(TruncateChecked(c.v), c.truncated) << c.v;
    EXPECT_EQ(RoundChecked(c.v), c.rounded) << c.v;
  }
  // NaN compares false with any bound, so a check that only looks for values beyond the limits
  // would miss it.
  for (double bad : {1e20, -1e20, 2147483648.0, std::nan("")}) {
    EXPECT_THROW(TruncateChecked(bad), InternalError) << bad;
    EXPECT_THROW(RoundChecked(bad), InternalError) << bad;
  }
  // Truncated, this would fit; rounded it becomes 2147483648, one past the largest int.
  EXPECT_THROW(RoundChecked(2147483647.5), InternalError);
}

TEST(Text, CutOrPaddedToItsWidth) {
  Text<6> key("IPWTH");
  EXPECT_EQ(key.view(), "IPWTH ");
  EXPECT_EQ(key.trimmed(), "IPWTH");
  key = "WEATHERS";  // longer names are cut
  EXPECT_EQ(key.view(), "WEATHE");
  Text<12> name("ABCD8501.WTH");
  // Both positions count from 1 and are included.
  EXPECT_EQ(name.sub(5, 6), "85");
  EXPECT_EQ(name.at(1), 'A');
  EXPECT_THROW(name.at(0), InternalError);
  EXPECT_THROW(name.at(13), InternalError);
  // The start lies inside the 12 characters, but the end does not.
  EXPECT_THROW(name.sub(11, 13), InternalError);
  EXPECT_TRUE(Text<4>().blank());
}

TEST(Text, EqualAfterBlankPadding) {
  Text<2> crop("RI");
  EXPECT_TRUE(crop == "RI");
  // Trailing blanks beyond the width of 2 do not matter.
  EXPECT_TRUE(crop == "RI   ");
  EXPECT_FALSE(crop == "R");
  EXPECT_FALSE(crop == "ri");  // codes are compared as read
  EXPECT_TRUE(Text<6>("MISC") == Text<4>("MISC"));
}

}  // namespace
}  // namespace paddy

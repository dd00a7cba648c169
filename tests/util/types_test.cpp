// Shared value types: 1-based arrays whose bad indices stop the program as an
// internal error, and blank-padded fixed-width texts.
#include "util/types.h"

#include <gtest/gtest.h>

namespace paddy {
namespace {

TEST(Arr, IndexedFromOneAndChecked) {
  Layers<real> sw;
  sw.fill(0.25f);
  sw[1] = 0.1f;
  sw[kMaxLayers] = 0.4f;
  EXPECT_EQ(sw.data()[0], 0.1f);
  EXPECT_EQ(sw.data()[kMaxLayers - 1], 0.4f);
  EXPECT_EQ(sw[2], 0.25f);
  EXPECT_THROW(sw[0], InternalError);
  EXPECT_THROW(sw[kMaxLayers + 1], InternalError);
  const Layers<real>& view = sw;
  EXPECT_THROW(view[-1], InternalError);
}

TEST(Text, CutOrPaddedToItsWidth) {
  Text<6> key("IPWTH");
  EXPECT_EQ(key.view(), "IPWTH ");
  EXPECT_EQ(key.trimmed(), "IPWTH");
  key = "WEATHERS";  // longer names are cut
  EXPECT_EQ(key.view(), "WEATHE");
  Text<12> name("ABCD8501.WTH");
  EXPECT_EQ(name.sub(5, 6), "85");
  EXPECT_EQ(name.at(1), 'A');
  EXPECT_THROW(name.at(0), InternalError);
  EXPECT_THROW(name.at(13), InternalError);
  EXPECT_THROW(name.sub(11, 13), InternalError);
  EXPECT_TRUE(Text<4>().blank());
}

TEST(Text, EqualAfterBlankPadding) {
  Text<2> crop("RI");
  EXPECT_TRUE(crop == "RI");
  EXPECT_TRUE(crop == "RI   ");
  EXPECT_FALSE(crop == "R");
  EXPECT_FALSE(crop == "ri");  // codes are compared as read
  EXPECT_TRUE(Text<6>("MISC") == Text<4>("MISC"));
}

}  // namespace
}  // namespace paddy

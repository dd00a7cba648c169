// Kept values: the function is worked out again for every argument of other
// bits than the last, and the kept value is the function's, bit for bit.
#include "util/kept.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace paddy::util {
namespace {

TEST(Kept, WorksTheValueOutAgainOnlyForAnotherArgument) {
  struct Step {
    real x;
    int calls;  // calls of the function so far
  };
  // 0 and -0 are other bits: a function may tell them apart (this one does).
  constexpr Step kSteps[] = {{2, 1}, {2, 1}, {3, 2}, {2, 3}, {2, 3}, {0, 4}, {-0.0f, 5}, {-0.0f, 5}, {0, 6}};
  auto signed1 = [](real v) { return std::copysign(1.0f, v) + v; };
  Kept k;
  int calls = 0;
  auto counted = [&](real v) {
    ++calls;
    return signed1(v);
  };
  for (const Step& s : kSteps) {
    EXPECT_EQ(k(s.x, counted), signed1(s.x)) << s.x;
    EXPECT_EQ(calls, s.calls) << s.x;
  }
}

TEST(Kept, ANanArgumentGivesTheFunctionsNan) {
  Kept k;
  const real nan = std::numeric_limits<real>::quiet_NaN();
  EXPECT_TRUE(std::isnan(k(nan, Exp)));
  EXPECT_EQ(k(0, Exp), 1);
  EXPECT_TRUE(std::isnan(k(nan, Exp)));
}

TEST(Kept, ExpIsTheLibrarysExp) {
  Kept k;
  for (real x : {-3.5f, -3.5f, 0.125f, 41.0f, -120.0f, -120.0f}) EXPECT_EQ(k(x, Exp), std::exp(x)) << x;
}

}  // namespace
}  // namespace paddy::util

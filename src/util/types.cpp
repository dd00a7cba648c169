// Out-of-line failure path of the bound-checked arrays and texts.
#include "util/types.h"

#include <cmath>

namespace paddy {

void ThrowBadIndex(int index, int size) {
  throw InternalError("index " + std::to_string(index) + " outside 1.." + std::to_string(size));
}

namespace {

double CheckedForInt(double v) {
  // Both bounds are exact doubles; every value strictly between them
  // truncates to an int.
  constexpr double kBelow = -2147483649.0, kAbove = 2147483648.0;
  if (!(v > kBelow && v < kAbove))
    throw InternalError("value " + std::to_string(v) + " outside the integers");
  return v;
}

}  // namespace

int TruncateChecked(double v) {
  return static_cast<int>(CheckedForInt(v));
}

int RoundChecked(double v) {
  return static_cast<int>(CheckedForInt(std::round(v)));
}

}  // namespace paddy

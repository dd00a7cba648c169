// A value of a function of one argument that often comes back unchanged from
// one day to the next (a layer whose water holds still, a population that
// stays as planted): the last argument and its value are kept, and the
// function is worked out again only for an argument of other bits. The value
// is the function's for the argument, bit for bit.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "util/types.h"

namespace paddy::util {

struct Kept {
  bool Known = false;  // Arg and Value hold a pair
  real Arg = 0;        // the argument last asked for
  real Value = 0;      // f(Arg)

  // f(x), from the kept pair when x is Arg bit for bit.
  template <typename F>
  real operator()(real x, F f) {
    if (!Known || std::bit_cast<std::uint32_t>(x) != std::bit_cast<std::uint32_t>(Arg)) {
      Known = true;
      Arg = x;
      Value = f(x);
    }
    return Value;
  }
};

// std::exp of a real, for a Kept value.
inline real Exp(real x) {
  return std::exp(x);
}

}  // namespace paddy::util

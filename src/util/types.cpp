// Out-of-line failure path of the bound-checked arrays and texts.
#include "util/types.h"

namespace paddy {

void ThrowBadIndex(int index, int size) {
  throw InternalError("index " + std::to_string(index) + " outside 1.." + std::to_string(size));
}

}  // namespace paddy

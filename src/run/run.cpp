#include "run/run.h"

namespace paddy::run {
int Main(int, char**, util::Console&) { return 0; }
}  // namespace paddy::run

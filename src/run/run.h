// Run control: the command line, the loop over the years of a sequence and
// the daily loop.
#pragma once

#include "util/console.h"

namespace paddy::run {

// Runs the program with its command line; returns the exit status (0 at the
// normal end, 99 after a reported error).
int Main(int argc, char** argv, util::Console& console);

}  // namespace paddy::run

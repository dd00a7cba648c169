// Run control: the command line, the loop over the years of a sequence and
// the daily loop.
#pragma once

#include "run/run_state.h"
#include "util/console.h"

namespace paddy::run {

// Runs the whole program in `s` (start-up, every year, finish); a reported
// error leaves as util::FatalError. Tests call it to observe the run state.
void Program(int argc, char** argv, RunState& s);

// Runs the program with its command line; returns the exit status (0 at the
// normal end, 99 after a reported error).
int Main(int argc, char** argv, util::Console& console);

}  // namespace paddy::run

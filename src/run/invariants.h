// The state checker: the invariants every simulated day must keep (water
// within its bounds, pools and weights non-negative and finite, layer counts
// in range). Tests run it after every day of every example.
#pragma once

#include <string>

#include "run/run_state.h"

namespace paddy::run {

// The bounds of each layer's water (run_state.h) at the start of the season.
WaterBounds BoundsOfSeason(const RunState& s);

// An empty text when every invariant holds; otherwise what is wrong. With
// `balances` false the day's P balance is left out: the model checks it
// itself and reports a failure as a diagnostic, which input can cause.
std::string CheckState(const RunState& s, const WaterBounds& bounds, bool balances = true);

}  // namespace paddy::run

// The state checker: the invariants every simulated day must keep (water
// within its bounds, pools and weights non-negative and finite, layer counts
// in range). Tests run it after every day of every example.
#pragma once

#include <string>

#include "run/run_state.h"

namespace paddy::run {

// Bounds of each layer's water that the water balance never crosses: the
// lower limit (the air-dry limit for layer 1) and saturation, widened to the
// water the layer started the season with.
struct WaterBounds {
  Layers<real> Low, High;
};
WaterBounds BoundsOfSeason(const RunState& s);

// An empty text when every invariant holds; otherwise what is wrong.
std::string CheckState(const RunState& s, const WaterBounds& bounds);

}  // namespace paddy::run

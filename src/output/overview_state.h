// State of the overview report: the stage-table accumulators, the phase
// statistics and the measured values of the season.
#pragma once

#include "util/types.h"

namespace paddy::output {

struct OverviewState {};

}  // namespace paddy::output

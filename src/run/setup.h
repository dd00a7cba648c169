// Run initialisation and crop set-up of every year of a sequence: the reset
// of the crop and season state, the water regime and planting mode, the
// planting set-up, the nursery start, the crop initialisation, the shock
// arming and the stage table.
#pragma once

#include "run/run_state.h"

namespace paddy::run {

// Before the experiment file is read: every subsystem's season state starts
// afresh (the values that carry over between years are kept).
void ResetYear(RunState& s);

// After the experiment file, the parameter files and the flood lists: the
// crop set-up of the year, in its fixed order.
void SetUpCrop(RunState& s);

}  // namespace paddy::run

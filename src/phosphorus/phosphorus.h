// Phosphorus: the rate constants of CHEMICAL.PAR, read at the set-up of every
// year, and the daily P step (pools and uptake come with the phosphorus
// processes; until then the daily step does nothing and the crop feels no
// P stress).
#pragma once

#include "crop/crop_state.h"
#include "input/experiment.h"
#include "phosphorus/phosphorus_state.h"
#include "control/run_control.h"
#include "soilwater/soilwater_state.h"
#include "util/console.h"

namespace paddy::phosphorus {

// Reads CHEMICAL.PAR in the working directory; without it writes a message,
// waits for ENTER and keeps the defaults.
void ReadRateConstants(RateConstants& k, util::Console& console);

void DailyP(const control::RunControl& rc, const input::Experiment& x, const soilwater::SoilWater& sw,
            const crop::Crop& cr, Phosphorus& p);

}  // namespace paddy::phosphorus

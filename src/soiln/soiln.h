// Soil nitrogen and organic matter (the transformations come with the
// nitrogen processes; these calls keep their place in the day).
#pragma once

#include "input/experiment.h"
#include "run/run_control.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"

namespace paddy::soiln {

void InitialiseN(const input::Experiment& x, SoilN& n);
void InitialResidue(const input::Experiment& x, SoilN& n);
void SetUpFloodChemistry(const input::Experiment& x, const soilwater::Flood& fl, SoilN& n);
void DailyN(const run::RunControl& rc, const input::Experiment& x, const soilwater::SoilWater& sw,
            const soilwater::Flood& fl, SoilN& n);

}  // namespace paddy::soiln

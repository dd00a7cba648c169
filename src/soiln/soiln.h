// Soil nitrogen and organic matter (the transformations come with the
// nitrogen processes; these calls keep their place in the day).
#pragma once

#include "control/run_control.h"
#include "input/experiment.h"
#include "soiln/flood_n.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"

namespace paddy::soiln {

void InitialiseN(const input::Experiment& x, SoilN& n);
void InitialResidue(const input::Experiment& x, SoilN& n);
void DailyN(const control::RunControl& rc, const input::Experiment& x, const soilwater::SoilWater& sw,
            const soilwater::Flood& fl, SoilN& n);

// Steps the water balance calls where water carries nitrogen.
// Nitrate and urea carried down by today's LayerFlux.
void MoveNDown(const input::Experiment& x, const soilwater::SoilWater& sw, SoilN& n);
// Nitrate and urea carried up by today's UpwardFlow; its downward half may
// rewrite sw.LayerFlux.
void MoveNUp(const input::Experiment& x, soilwater::SoilWater& sw, SoilN& n);

}  // namespace paddy::soiln

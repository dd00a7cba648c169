// Soil nitrogen and organic matter (the transformations come with the
// nitrogen processes; these calls keep their place in the day).
#pragma once

#include "input/experiment.h"
#include "control/run_control.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"

namespace paddy::soiln {

void InitialiseN(const input::Experiment& x, SoilN& n);
void InitialResidue(const input::Experiment& x, SoilN& n);
void SetUpFloodChemistry(const input::Experiment& x, const soilwater::Flood& fl, SoilN& n);
void DailyN(const control::RunControl& rc, const input::Experiment& x, const soilwater::SoilWater& sw,
            const soilwater::Flood& fl, SoilN& n);

// Steps the water balance calls where water carries nitrogen.
// Nitrate and urea carried down by today's LayerFlux.
void MoveNDown(const input::Experiment& x, const soilwater::SoilWater& sw, SoilN& n);
// Nitrate and urea carried up by today's UpwardFlow; its downward half may
// rewrite sw.LayerFlux.
void MoveNUp(const input::Experiment& x, soilwater::SoilWater& sw, SoilN& n);
// Flood N lost with `runoff` (mm) spilling over the bunds.
void FloodNOverflow(real runoff, const soilwater::Flood& fl, SoilN& n);
// The share `fraction` of the flood N percolating into soil layer 1.
void FloodNPercolation(real fraction, SoilN& n);
// The flood N (and the algal N) moving into soil layer 1 as the flood disappears.
void FloodNToSoil(const input::Experiment& x, SoilN& n);
// Bulk density of the surface layers of a puddled field, every day of a bunded field.
void PuddledSurfaceDensity(const input::Experiment& x, const soilwater::SoilWater& sw,
                           int daysAfterTransplant, soilwater::Flood& fl, SoilN& n);

}  // namespace paddy::soiln

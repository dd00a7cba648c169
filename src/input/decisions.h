// The two daily management decisions: the automatic planting window and the
// harvest decision that ends the season.
#pragma once

#include "control/run_control.h"
#include "crop/crop_state.h"
#include "input/experiment.h"
#include "soilwater/soilwater_state.h"
#include "util/messages.h"

namespace paddy::input {

// Kept from day to day by the decisions.
struct Decisions {
  YearDay TransplantTrigger =
      0;  // day of a mode 2 or 3 transplanting; 0 while not set (lives for the program)
  YearDay HarvestWindowOpen = 0;  // first day of the automatic harvest window
};

// Available water over the top `depth` cm, in % of the extractable water.
real AvailableWaterPct(const SoilProfile& soil, const soilwater::SoilWater& sw, real depth);
// Temperature of the layer reached at 10 cm.
real SoilTempAt10cm(const SoilProfile& soil, const soilwater::SoilTemperature& st);

// The automatic planting window (planting code "A"), called while no planting
// has been found: sets rc.PlantingDate and the sowing or transplanting stage
// date when the soil allows, or rc.PlantingDate = -99 and the maturity date
// when the window has passed.
void PlantingWindow(control::RunControl& rc, const Experiment& x, const soilwater::SoilWater& sw,
                    const soilwater::SoilTemperature& st, const soilwater::Flood& fl, const crop::Setup& set,
                    crop::Crop& cr, Decisions& d, util::Messages& msg);

// The harvest decision of the day: sets rc.SimEnd (and the harvest stage
// date) on the harvest day; an unknown harvest code stops the program.
void HarvestDecision(control::RunControl& rc, const Experiment& x, const soilwater::SoilWater& sw,
                     crop::Crop& cr, Decisions& d, util::Messages& msg);

}  // namespace paddy::input

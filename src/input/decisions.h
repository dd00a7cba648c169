// The two daily management decisions: the automatic planting window and the
// harvest decision that ends the season.
#pragma once

#include "crop/crop_state.h"
#include "input/experiment.h"
#include "soilwater/soilwater_state.h"
#include "util/messages.h"

namespace paddy::input {

// Kept from day to day by the decisions.
struct Decisions {
  YearDay TransplantTrigger = 0;  // day of a mode 2 or 3 transplanting; 0 while not set (lives for the program)
  YearDay HarvestWindowOpen = 0;  // first day of the automatic harvest window
};



}  // namespace paddy::input

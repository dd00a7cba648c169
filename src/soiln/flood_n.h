// Nitrogen at the surface of a flooded field: the set-up of the flood-water
// chemistry, its exchange with soil layer 1, the puddled surface density,
// the losses with overflow, and the two daily chemistry steps (the flood
// water on days with standing water, the oxidised surface layer otherwise).
#pragma once

#include "input/experiment.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "weather/weather_state.h"

namespace paddy::soiln {

// Resets the flood N state when a flood starts and equilibrates it with layer 1.
void SetUpFloodChemistry(const input::Experiment& x, const soilwater::Flood& fl, SoilN& n);
// Flood N lost with `runoff` (mm) spilling over the bunds.
void FloodNOverflow(real runoff, const soilwater::Flood& fl, SoilN& n);
// The share `fraction` of the flood N percolating into soil layer 1.
void FloodNPercolation(real fraction, SoilN& n);
// The flood N (and the algal N) moving into soil layer 1 as the flood disappears.
void FloodNToSoil(const input::Experiment& x, SoilN& n);
// Bulk density of the surface layers of a puddled field, every day of a bunded field.
void PuddledSurfaceDensity(const input::Experiment& x, const soilwater::SoilWater& sw,
                           int daysAfterTransplant, soilwater::Flood& fl, SoilN& n);

// The day's chemistry of the flood water (algae, pH, urea hydrolysis, ammonia
// loss, nitrification in the oxidised layer, exchange with layer 1), on a day
// with standing water.
void FloodChemistry(int dayOfYear, const input::Experiment& x, const weather::DailyWeather& wx,
                    real leafAreaIndex, const soilwater::SoilWater& sw, const soilwater::Flood& fl,
                    const soilwater::SoilTemperature& st, SoilN& n);
// The day's chemistry of the oxidised surface layer on a day without standing
// water, once fertilizer has been placed at the surface.
void SurfaceLayerChemistry(int dayOfYear, const input::Experiment& x, const weather::DailyWeather& wx,
                           real leafAreaIndex, const soilwater::SoilWater& sw,
                           const soilwater::SoilTemperature& st, SoilN& n);

}  // namespace paddy::soiln

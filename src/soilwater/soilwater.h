// Soil water and flood: the daily water balance of the soil layers, the
// flood of bunded fields, evapotranspiration and root water uptake,
// irrigation and soil temperature.
#pragma once

#include "control/run_control.h"
#include "crop/crop_state.h"
#include "input/experiment.h"
#include "input/params.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "weather/weather_state.h"

namespace paddy::soilwater {

// Start of every year: the flood operation lists (saturated depths,
// percolation rates, bunds, flood levels, the puddling mark) and the
// applied-irrigation list from the irrigation records 1..count.
void BuildFloodLists(const input::Experiment& x, Flood& fl, AppliedIrrigation& ap);

// First day of every run: the derived profile values, the evaporation
// stages, the curve-number retention and the initial TotalSoilWater (kept in
// InitialTotalSoilWater for the water balance report). With water not
// simulated only the totals are cleared.
void InitialiseWater(const input::Experiment& x, SoilWater& sw);

// What the day's water steps read besides the weather.
struct DayInputs {
  const control::RunControl& rc;
  const input::Experiment& x;
  const input::SpeciesParams& sp;
  const crop::Crop& cr;  // leaf area, canopy and roots
  const weather::WeatherStation& station;
};

// The soil water state the day's water balance changes, all of it: the
// water of the layers with the day's fluxes, the crop's water stress, the
// flood, and the irrigation applied and counted.
struct WaterState {
  SoilWater& sw;
  WaterStress& stress;
  Flood& fl;
  AppliedIrrigation& ap;
  IrrigationTotals& irr;
};

// The day's water, called on days with water simulated: irrigation, snow,
// the upland or the flooded balance (runoff, infiltration, drainage,
// percolation, evaporation, transpiration and root water uptake), the
// season totals, and the water stress factors with their sums in
// `w.stress`. May change the day's Rain (snow) and the water regime in
// `set` (flood records); the flood and the water move N in `n`.
void DailyWater(const DayInputs& d, weather::DailyWeather& wx, crop::Setup& set, WaterState& w,
                soiln::SoilN& n);

// Soil temperature of every layer. The set-up of the first day replaces a
// station's annual mean and amplitude of 0 or less by 20 and 5 degC (in the
// station, for the rest of the run) and, on a fresh start ("M"), spins the
// wave up for 7 days with the first day's weather. The daily step reads the
// AvailableSoilWater of the day before.
void InitialiseTemperature(const control::RunControl& rc, const input::Experiment& x, const SoilWater& sw,
                           const weather::DailyWeather& wx, weather::WeatherStation& station,
                           SoilTemperature& st);
void DailyTemperature(const control::RunControl& rc, const input::Experiment& x, const SoilWater& sw,
                      const weather::DailyWeather& wx, const weather::WeatherStation& station,
                      SoilTemperature& st);

}  // namespace paddy::soilwater

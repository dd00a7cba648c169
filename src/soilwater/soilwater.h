// Soil water and flood: the daily water balance of the soil layers, the
// flood of bunded fields, evapotranspiration and root water uptake,
// irrigation and soil temperature.
#pragma once

#include "crop/crop_state.h"
#include "input/experiment.h"
#include "input/params.h"
#include "run/run_control.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "weather/weather_state.h"

namespace paddy::soilwater {

// Builds the flood operation lists and the applied-irrigation list from the
// irrigation records (start of every year).
void BuildFloodLists(const input::Experiment& x, Flood& fl, AppliedIrrigation& ap);

// Soil water initialisation of the first day of a run.
void InitialiseWater(const input::Experiment& x, SoilWater& sw);

// The day's water balance: irrigation, runoff, infiltration and drainage,
// evaporation, transpiration and root water uptake, or the flooded balance
// of a bunded field.
void DailyWater(const run::RunControl& rc, const input::Experiment& x, const input::SpeciesParams& sp,
                const crop::Crop& cr, crop::Setup& set, weather::DailyWeather& wx, SoilWater& sw,
                WaterStress& stress, Flood& fl, AppliedIrrigation& ap, IrrigationTotals& irr, soiln::SoilN& n);

// Soil temperature of every layer: set-up on the first day, then daily.
void InitialiseTemperature(const run::RunControl& rc, const input::Experiment& x, const SoilWater& sw,
                           const weather::DailyWeather& wx, weather::WeatherStation& station, SoilTemperature& st);
void DailyTemperature(const run::RunControl& rc, const input::Experiment& x, const SoilWater& sw,
                      const weather::DailyWeather& wx, const weather::WeatherStation& station, SoilTemperature& st);

}  // namespace paddy::soilwater

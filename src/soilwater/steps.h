// The single steps of the soil water subsystem, shared between its source
// files and open to its tests. The rest of the program uses soilwater.h only.
// Every step works on layers 1..LayerCount of the profile it is given.
#pragma once

#include "control/run_control.h"
#include "crop/crop_state.h"
#include "input/experiment.h"
#include "input/params.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater.h"
#include "soilwater/soilwater_state.h"
#include "weather/weather_state.h"

namespace paddy::soilwater {

// (mm or cm) The least amount of water that counts: an amount at or below it
// is none, in the upland and the flooded balances alike.
constexpr real kNoWater = 0.0001f;

// ---- Soil water balance (water.cpp) ----

// A crop stands in the field: planted (PlantingDate >= 1) before today. A
// planting date of -99 (window passed) or kNotReached (not yet known) is no crop.
bool CropPresent(const control::RunControl& rc);

// Curve-number runoff of `rain` (mm > 0): sets Runoff, InfiltrationMm and
// InfiltrationCm from the wetness of layers 1 and 2 and RetentionMax.
void CurveNumberRunoff(const input::SoilProfile& soil, real rain, SoilWater& sw);

// Infiltration of InfiltrationCm into the profile, layer by layer; water a
// conductivity limit holds back fills the layers above and the rest runs off.
// Sets LayerFlux, Drainage, DrainFlag = 1; may add to Runoff.
void InfiltrationCascade(const input::SoilProfile& soil, SoilWater& sw);

// Drainage of the layers above their drained upper limit on a day without
// infiltration. Sets LayerFlux, Drainage and DrainFlag.
void DrainageCascade(const input::SoilProfile& soil, SoilWater& sw);

// Depth of the top of the uppermost saturated layer, or the profile bottom.
void UpdateWaterTable(const input::SoilProfile& soil, SoilWater& sw);

// (mm) water the profile can still take before every layer is saturated.
real RoomToSaturate(const input::SoilProfile& soil, const SoilWater& sw);

// ---- Evapotranspiration and root water uptake (evaporation.cpp) ----

real SaturationVapourPressure(real T);  // (Pa) at T degC
real VapourPressureSlope(real T);       // (Pa/K) at T degC

// (mm) potential evapotranspiration for a surface of albedo `albedo`.
real PriestleyTaylor(real albedo, const weather::DailyWeather& wx, real lai);
real Penman(real albedo, const weather::DailyWeather& wx, real windHeight, real lai);

// (mm) potential soil evaporation under a canopy of leaf area index `lai`.
real PotentialSoilEvaporation(real pet, real lai);

// Actual soil evaporation in two stages from SoilEvapPotential, with W (mm)
// the water that entered the soil today; limited by the water of layer 1
// above its air-dry content. Sets SoilEvaporation and the stage sums.
void SoilEvaporationStages(const input::SoilProfile& soil, real W, SoilWater& sw);

// The terms of the canopy's aerodynamic resistance that depend on the crop
// height H (m) alone.
CanopyTerms CanopyTermsOf(real H);

// Ratio by which CO2 changes potential transpiration (1 for a bare field).
// `terms` keeps the canopy terms of the crop's height from day to day.
real TranspirationRatio(real lai, const weather::DailyWeather& wx, const Text<2>& cropCode,
                        CanopyTerms& terms);
real TranspirationRatio(real lai, const weather::DailyWeather& wx, const Text<2>& cropCode);

// Potential transpiration into Transpiration, given the evaporation `evap`
// (mm) that already takes its share of the energy.
void PotentialTranspiration(real lai, real canopyCover, real evap, const weather::DailyWeather& wx,
                            const Text<2>& cropCode, SoilWater& sw);

// Potential root water uptake of every layer and the aeration stress.
void PotentialUptake(const input::SoilProfile& soil, const Layers<real>& rootLengthDensity,
                     const input::SpeciesParams& sp, SoilWater& sw);

// Water stress factors from uptake against demand; uptake short of demand
// cuts Transpiration. `floodDepth` (mm) > 0 leaves the deficit factor at 1.
void WaterStressFactors(const input::SpeciesParams& sp, real floodDepth, SoilWater& sw, WaterStress& stress);

// Takes SoilEvaporation out of layer 1, then moves water between neighbour
// layers by unsaturated flow (UpwardFlow, positive upward).
void EvaporationAndUpwardFlow(const input::SoilProfile& soil, SoilWater& sw);

// Takes the root water uptake out of the layers (never below the lower
// limit); Transpiration becomes the uptake and RoomToSaturate is refreshed.
// A layer already at or below its lower limit gives nothing and keeps its
// potential LayerUptake.
// Without transpiration nothing moves and RoomToSaturate keeps its value.
void UptakeRemoval(const input::SoilProfile& soil, SoilWater& sw);

// (mm) potential evapotranspiration of the day by the method of the
// experiment: "P" Penman (always with the soil albedo), "R" Priestley-Taylor
// with `albedo`.
real PotentialEt(const input::Experiment& x, real albedo, const weather::DailyWeather& wx, real windHeight,
                 real lai);

// ---- Irrigation and flood (irrigation.cpp, flood.cpp) ----

// (mm) one automatic irrigation: the experiment's amount, 10 mm when none.
real AutomaticAmount(const crop::Setup& set);

// The amount of the first entry of the applied-irrigation list whose date
// (or day after planting) is `key`; the entries are in date order, so the
// search stops at the first later one. `found` tells whether one exists.
real IrrigationOfDate(const AppliedIrrigation& ap, YearDay key, bool& found);

// Appends an entry to the applied-irrigation list; a full list is a broken
// invariant (InternalError), never an overrun.
void AppendIrrigation(AppliedIrrigation& ap, YearDay date, real amount);

// Adds `amount` to the entry of `date` when it is the last one, else opens
// a new entry for it.
void AddToIrrigationOfDay(AppliedIrrigation& ap, YearDay date, real amount);

// The irrigation of the day (mm reaching the field), from the records, the
// automatic rules or flood management. Updates the list, the count and the
// gross total.
real ScheduleIrrigation(const control::RunControl& rc, const input::Experiment& x,
                        const weather::DailyWeather& wx, crop::Setup& set, SoilWater& sw, Flood& fl,
                        AppliedIrrigation& ap, IrrigationTotals& irr);

// Flood management of the day for the flood regimes 6..11: bunds, targets,
// constant levels and saturated depths. Returns the gross irrigation (mm) it
// decides; may change set.WaterRegime.
real FloodManagement(const control::RunControl& rc, const input::Experiment& x, real rain, crop::Setup& set,
                     SoilWater& sw, Flood& fl, AppliedIrrigation& ap);

// The day's balance of a bunded field, in place of the upland balance, with
// the wind measured at `windHeight` (m).
void FloodedBalance(const DayInputs& d, const weather::DailyWeather& wx, real windHeight, WaterState& w,
                    soiln::SoilN& n);

// ---- Soil temperature (temperature.cpp) ----

// One daily step of the soil temperature wave for day of year `dayOfYear`.
void TemperatureStep(int dayOfYear, const input::SoilProfile& soil, const SoilWater& sw,
                     const weather::DailyWeather& wx, const weather::WeatherStation& station,
                     SoilTemperature& st);

}  // namespace paddy::soilwater

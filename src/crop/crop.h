// The rice crop: phenology with transplanting, growth with leaf area,
// partitioning and tillering, and root growth.
#pragma once

#include "control/run_control.h"
#include "crop/crop_state.h"
#include "input/decisions.h"
#include "input/experiment.h"
#include "input/params.h"
#include "phosphorus/phosphorus_state.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "util/messages.h"
#include "weather/weather_state.h"

namespace paddy::crop {

// What the crop's daily steps read of the run and of the field around the
// crop.
struct DayInputs {
  const control::RunControl& rc;
  const input::Experiment& x;
  const input::SpeciesParams& sp;
  const weather::Weather& w;  // the day's weather, the station and the environment modifications
  const soilwater::SoilWater& sw;
  const soilwater::Flood& fl;
};

// Advances the development stage by one day; on the transplanting day runs
// the transplanting step. Clears the stress sums in `stress` at a stage
// change and reads their days; a planting-window transplanting ends the
// trigger in `decide`. Sets `maturityDate` on the maturity day.
void Phenology(const DayInputs& d, soilwater::WaterStress& stress, input::Decisions& decide, Setup& set,
               Crop& cr, YearDay& maturityDate, util::Messages& msg);

// Turns the day's light into dry matter and partitions it (per plant); runs
// the tillering, and the crop N demand and uptake when N is simulated (the
// uptake reads the soil water and the flood, and takes the N from `n`).
// Sets cr.DailyRootGrowth, the root growth that tomorrow's RootGrowth
// spreads over the layers (0 on a day without growth).
void Growth(const DayInputs& d, const soilwater::WaterStress& stress, const phosphorus::Phosphorus& p,
            Crop& cr, soiln::SoilN& n);

// Tillering, called by Growth when the tillers receive assimilate
// (cr.TillerAssimilate > 0): new tillers up to 80 degC day after panicle
// initiation, tiller death from then on, and the division of the share among
// tiller leaves, stems and grain. `mainLeafGrowth` (g) and
// `mainLeafAreaGrowth` (cm2) are the main stem's leaf growth of today (0 when
// none); the senescence factors in `cr` are yesterday's.
void Tillering(const input::Cultivar& cv, const weather::DailyWeather& wx,
               const soilwater::WaterStress& stress, const soilwater::Flood& fl, real mainLeafGrowth,
               real mainLeafAreaGrowth, Crop& cr);

// Transplanting shock factor of the day, called by Growth before leaf growth.
// Method 2 also sets cr.Assimilate to 0 while its no-assimilation time lasts.
void UpdateTransplantShock(const control::RunControl& rc, const input::Experiment& x,
                           const input::SpeciesParams& sp, const weather::DailyWeather& wx, Crop& cr);

// Thermal time of one day (degC day): none below the base temperature, the
// day/night method while the main stem has at most 10 leaves, the mean or the
// hourly method after. `dayLength` (h) is the site's astronomical day length.
// The hourly method takes the hours' sines from `hours`, working them out
// there the first time.
real DailyThermalTime(const weather::DailyWeather& wx, real tempBase, real tempTolerance, int leafCount,
                      real dayLength, HourSines& hours);
real DailyThermalTime(const weather::DailyWeather& wx, real tempBase, real tempTolerance, int leafCount,
                      real dayLength);

// Day length with civil twilight (h) that drives photoperiod induction, from
// the day of year and the sine and cosine of the latitude; 0 to 24 at every
// latitude.
real PhotoperiodDayLength(int dayOfYear, real latitudeSin, real latitudeCos);

// The transplanting step, run by the phenology on the transplanting day of
// planting modes 2 and 3 (nothing happens outside the transplanted water
// regimes 5 to 8): creates mode-3 seedlings from the nursery conditions, sets
// the field population, adjusts the juvenile phase and cuts the plant back.
// A nursery temperature below 0 stops the run ("IPPLNT" 2).
void Transplant(const input::Experiment& x, Setup& set, Crop& cr, util::Console& console);

// Growth initialisations of the stage change at heading and at the start of
// grain filling.
void InitialiseAtHeading(Crop& cr);
void InitialiseGrainFilling(const input::Experiment& x, Crop& cr);

// Crop nitrogen. Demand and stress at the start of growth: the critical and
// minimum N concentrations from the development index and the N stress
// factors (none before the crop takes up N in the field).
void NitrogenDemandAndStress(Crop& cr);
// Critical N concentration of the tops (fraction) at a development index.
real CriticalNConcentration(real stageIndex);
// Uptake at the end of growth: nitrate and ammonium from the rooted layers
// and the flood water up to the day's demand, each layer keeping its least
// amounts; root N shed into the layers' fresh organic N.
void NitrogenUptake(const input::Experiment& x, const soilwater::SoilWater& sw, const soilwater::Flood& fl,
                    Crop& cr, soiln::SoilN& n);
// N moved from stover and roots into the grain on a day of grain growth `GG`
// (g per plant, not 0); grain growth the N cannot follow is partly undone.
void GrainNitrogen(const input::Cultivar& cv, const weather::DailyWeather& wx, real tempMean, real GG,
                   Crop& cr);

// Deepens the root front and spreads the day's new roots (from
// cr.DailyRootGrowth) over the layers down to the front. Called when water is
// simulated and the last growth step grew roots.
void RootGrowth(const DayInputs& d, const soilwater::WaterStress& stress, const soiln::SoilN& n, Crop& cr);

}  // namespace paddy::crop

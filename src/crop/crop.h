// The rice crop: phenology with transplanting, growth with leaf area,
// partitioning and tillering, and root growth.
#pragma once

#include "crop/crop_state.h"
#include "input/decisions.h"
#include "input/experiment.h"
#include "input/params.h"
#include "phosphorus/phosphorus_state.h"
#include "run/run_control.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "util/messages.h"
#include "weather/weather_state.h"

namespace paddy::crop {

// Advances the development stage by one day; on the transplanting day runs
// the transplanting step. Sets `maturityDate` on the maturity day.
void Phenology(const run::RunControl& rc, const input::Experiment& x, const input::SpeciesParams& sp,
               const weather::Weather& w, const soilwater::SoilWater& sw, soilwater::WaterStress& stress,
               input::Decisions& decide, Setup& set, Crop& cr, YearDay& maturityDate, util::Messages& msg);

// Turns the day's light into dry matter and partitions it (per plant).
void Growth(const run::RunControl& rc, const input::Experiment& x, const input::SpeciesParams& sp,
            const weather::DailyWeather& wx, const soilwater::WaterStress& stress, const soilwater::Flood& fl,
            const phosphorus::Phosphorus& p, Crop& cr, soiln::SoilN& n);

// Transplanting shock factor of the day, called by Growth before leaf growth.
void UpdateTransplantShock(const run::RunControl& rc, const input::Experiment& x, const input::SpeciesParams& sp,
                           const weather::DailyWeather& wx, Crop& cr);

// Growth initialisations of the stage change at heading and at the start of
// grain filling.
void InitialiseAtHeading(Crop& cr);
void InitialiseGrainFilling(const input::Experiment& x, Crop& cr);

// Crop nitrogen: demand and stress at the start of growth, uptake from the
// soil and the flood at its end, the grain's N during grain filling. (No-ops
// until the nitrogen processes are built: the crop then feels no N stress.)
void NitrogenDemandAndStress(Crop& cr);
void NitrogenUptake(const input::Experiment& x, const soilwater::SoilWater& sw, const soilwater::Flood& fl,
                    Crop& cr, soiln::SoilN& n);
void GrainNitrogen(const weather::DailyWeather& wx, real grainGrowth, Crop& cr);

// Deepens the root front and spreads the day's new roots over the layers.
void RootGrowth(const input::Experiment& x, const input::SpeciesParams& sp, const soilwater::SoilWater& sw,
                const soilwater::WaterStress& stress, const soilwater::Flood& fl, const soiln::SoilN& n, Crop& cr);

}  // namespace paddy::crop

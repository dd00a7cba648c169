// Soil nitrogen and organic matter: the set-up of the soil N state and the
// initial residue on the first day, the daily transformations of every layer
// (with fertilizer, residue events and the surface chemistry in their
// places), and the nitrate and urea carried by the water.
#pragma once

#include "control/run_control.h"
#include "input/experiment.h"
#include "input/params.h"
#include "soiln/flood_n.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "util/console.h"
#include "util/messages.h"
#include "weather/weather_state.h"

namespace paddy::soiln {

// The soil N state from the profile and the initial conditions: mineral N,
// humus, the root residue of the last crop spread down the profile, and the
// nitrification lag from the soil temperature. A bulk density of 0 becomes
// 1.2 and a pH outside 1..10 becomes 7 in the profile itself.
void InitialiseN(const input::SoilOmParams& om, const soilwater::SoilTemperature& st, input::Experiment& x,
                 SoilN& n);
// The soil N values of a season that continues from the soil state of the
// one before, which the hand-over does not carry: the decomposition rates and
// pool shares of `om` (the residue type in use), the soil's mineralisation
// factor, the depth of the carbon report, whether any urea is in layers
// 1..layerCount, and each layer's humus C:N from its humus C and N (10 for a
// layer without humus N). Mineral N and the pools are left as they stand.
void ContinueN(int layerCount, const input::SoilProfile& soil, const input::SoilOmParams& om, SoilN& n);
// The initial residue, worked in to its depth when its date is today.
void InitialResidue(YearDay today, const input::Experiment& x, const input::ResidueTypes& types, SoilN& n);

// What the daily soil N step reads besides the soil and flood state.
struct DayInputs {
  const control::RunControl& rc;
  const input::Experiment& x;
  const input::SoilOmParams& om;  // the general parameters (DMINR)
  const input::ResidueTypes& types;
  const weather::DailyWeather& wx;
  const soilwater::SoilWater& sw;
  const soilwater::SoilTemperature& st;
  real NStress;        // (0-1) the crop's N stress factor, for automatic fertilizer
  real LeafAreaIndex;  // (m2/m2) shading of the flood water
};

// The day's soil N step in its order: fertilizer, residue, the flood or
// surface chemistry, the release of slow urea, then for every layer urea
// hydrolysis, decomposition and mineralisation, immobilisation,
// nitrification and denitrification.
// The flood chemistry may end a flood that has dried up (`fl`) and write its
// message (`msg`).
void DailyN(const DayInputs& d, soilwater::Flood& fl, util::Messages& msg, SoilN& n);

// Today's fertilizer application under the fertilizer code: split between
// the flood (or the surface) and the soil layers by method, depth and
// material; the N placed (kg N/ha) adds to FertilizerNPlaced.
void ApplyFertilizer(const control::RunControl& rc, const input::Experiment& x, real nStress, real floodDepth,
                     util::Console& console, SoilN& n);

// Whether the planting day has come. Before it every day counts as day 0
// after planting, so an event of day 0 is due on the planting day only, not
// on every day before it.
inline bool PlantingDayReached(const control::RunControl& rc) {
  return rc.DaysAfterPlanting > 0 || rc.Today == rc.PlantingDate;
}

// The index of today's record in a date-ordered list under management code
// "R" (by date) or "D" (by days after planting, from the planting day on);
// 0 when none is due. The first record due is taken.
template <typename List>
int TodaysRecord(const control::RunControl& rc, char code, const List& list) {
  const bool byDate = code == 'R';
  if (!byDate && !PlantingDayReached(rc)) return 0;
  const int now = byDate ? rc.Today : rc.DaysAfterPlanting;
  for (int i = 1; i <= list.count && list.rec[i].Date <= now; ++i)
    if (list.rec[i].Date == now) return i;
  return 0;
}

// Today's residue event under the residue code, worked in to its depth.
void ApplyResidue(const control::RunControl& rc, const input::Experiment& x, const input::ResidueTypes& types,
                  SoilN& n);

// Spreads `mass` (kg/ha) of residue with `nPct` % N down to `depth` (cm):
// each layer above the depth takes its share of thickness, the layer that
// reaches the depth (or the last layer) the rest.
void SpreadResidue(const input::SoilProfile& soil, real mass, real nPct, real depth, SoilN& n);

// The previous crop's residues returned to the fresh organic matter of a
// season that continues from its soil, each split into the three pools by
// the shares of `om`. The roots, `mass` (kg/ha) with `N` (kg N/ha), go down
// the profile in shares decreasing as exp(-3 x depth of the layer's bottom /
// `profileDepth` (cm)); none go in with a profile depth of 0. The surface
// residue goes over the top 20 cm by thickness: the layer that reaches 20 cm
// takes the part of it above 20 cm (layer 1 all of it), on a shallower
// profile the last layer the rest; its N is at least 0.01 % of the mass.
void ReturnRootResidue(const input::SoilProfile& soil, const input::SoilOmParams& om, real profileDepth,
                       real mass, real N, SoilN& n);
void ReturnSurfaceResidue(const input::SoilProfile& soil, const input::SoilOmParams& om, real mass, real N,
                          SoilN& n);

// Refreshes the nitrate, ammonium and urea concentrations of every layer.
void RefreshPpm(int layerCount, SoilN& n);

// Steps the water balance calls where water carries nitrogen.
// Nitrate and urea carried down by today's LayerFlux.
void MoveNDown(const input::Experiment& x, const soilwater::SoilWater& sw, SoilN& n);
// Nitrate and urea carried up by today's UpwardFlow; its downward half may
// rewrite sw.LayerFlux.
void MoveNUp(const input::Experiment& x, soilwater::SoilWater& sw, SoilN& n);

}  // namespace paddy::soiln

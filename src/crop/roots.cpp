// Root growth: the root front deepens with thermal time where the soil is
// moist enough, and the day's new root length is spread over the layers down
// to the front, in proportion to how well each layer's water, mineral N and
// soil favour roots. The layers below the front get nothing.
#include <algorithm>
#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

constexpr real kDeepRootsFrom = 115;    // (cm) layers whose bottom lies this deep hold fewer roots
constexpr real kRootTurnover = 0.005f;  // (fraction/day) of the root length that dies

}  // namespace

void RootGrowth(const DayInputs& d, const soilwater::WaterStress& stress, const soiln::SoilN& n, Crop& cr) {
  const input::Experiment& x = d.x;
  const input::SpeciesParams& sp = d.sp;
  const soilwater::SoilWater& sw = d.sw;
  const soilwater::Flood& fl = d.fl;
  const input::SoilProfile& soil = x.Soil;
  const bool nitrogen = x.NitrogenSwitch == 'Y';
  const real RL = cr.DailyRootGrowth * cr.PlantPop * sp.RLWR;  // (cm root per cm2 of field) new today

  Layers<real> Wt;  // (cm) weight of each layer in the share of new roots
  real sumWt = 0;
  int front = soil.LayerCount;  // layer holding the root front
  for (int L = 1; L <= soil.LayerCount; ++L) {
    const real DL = soil.LayerThickness[L];
    const real D = soil.LayerBottom[L];
    // Water: roots slow in the driest quarter of the extractable water.
    const real EW = sw.ExtractableWater[L];
    const real above = sw.SoilWater[L] - soil.LowerLimit[L];
    real FW = 1.0f;
    if (above < 0.25f * EW) FW = EW > 0 ? 4 * above / EW : 0;
    FW = std::max(FW, 0.0f);
    // Mineral N: roots shun a layer poor in nitrate and ammonium.
    real FN = 1.0f;
    if (nitrogen) {
      real M = n.NitratePpm[L] + n.AmmoniumPpm[L];
      if (L == 1 && fl.FloodDepth > 0) M += n.Flood.FloodAmmoniumPpm + n.Flood.FloodNitratePpm;
      if (M <= 50) FN = 1 - 1.17f * std::exp(-0.25f * M);
      FN = std::max(FN, 0.01f);
    }
    Wt[L] = std::min(FW, FN) * soil.RootGrowthFactor[L] * DL;
    // The front deepens within its layer or the last one, never below the
    // profile; only the part of its layer the roots reach counts.
    if (cr.RootDepth <= D || L == soil.LayerCount) {
      cr.RootDepth += cr.DailyTT * std::min(1.5f * stress.WaterStressPhoto, FW) * 0.18f;
      cr.RootDepth = std::min(cr.RootDepth, soil.ProfileDepth);
      Wt[L] *= 1 - (D - cr.RootDepth) / DL;
      sumWt += Wt[L];
      front = L;
      break;
    }
    sumWt += Wt[L];
  }
  if (sumWt <= 0 || sumWt < 1e-5f * RL) return;

  for (int L = 1; L <= front; ++L) {
    const real DL = soil.LayerThickness[L];
    const real D = soil.LayerBottom[L];
    real RLD = cr.RootLengthDensity[L] + (RL / sumWt) * Wt[L] / DL - kRootTurnover * cr.RootLengthDensity[L];
    if (D >= kDeepRootsFrom) RLD = std::min(RLD, 0.377f - 0.0015f * D);
    cr.RootLengthDensity[L] = std::max(RLD, 0.0f);
  }
}

}  // namespace paddy::crop

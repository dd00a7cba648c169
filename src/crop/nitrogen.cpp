// Crop nitrogen: the critical and minimum N concentrations of the tops and
// the stress factors they give, the uptake of nitrate and ammonium from the
// rooted layers and the flood water, and the N moved into the grain during
// grain filling. Plant N is per plant (g); soil and flood N per area (kg/ha).
#include <algorithm>
#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

struct Point {
  real x, y;
};
// Critical N concentration of the tops (%) against the development index.
constexpr Point kCriticalN[] = {{0.8f, 4.4f},  {1.0f, 4.2f}, {1.5f, 4.1f},  {2.0f, 3.95f}, {2.5f, 3.9f},
                                {3.0f, 3.41f}, {4.0f, 2.3f}, {5.0f, 1.45f}, {5.2f, 1.05f}, {5.5f, 0.8f},
                                {6.0f, 0.75f}, {7.5f, 0.7f}, {9.0f, 0.65f}};

// Least nitrate and ammonium a layer keeps against uptake (mg N/kg soil).
constexpr real kLeastNitratePpm = 0.25f;
constexpr real kLeastAmmoniumPpm = 0.5f;

// 1 - exp(-0.03 C), counted as 0 below 0.03 and at most 1.
real UptakeFactor(real C) {
  // Up to C = 1 the factor is at most 1 - exp(-0.03) = 0.0296: 0.
  if (C <= 1) return 0;
  const real f = 1 - std::exp(-0.03f * C);
  return f < 0.03f ? 0 : std::min(f, 1.0f);
}

// N given up by the plant: from the stover as far as it has `fromStover`,
// the rest from the roots.
void TakeFromPlant(real N, real fromStover, Crop& cr) {
  if (N <= fromStover) {
    cr.StoverN -= N;
    if (cr.TopsWeight > 0) cr.StoverNConc = cr.StoverN / cr.TopsWeight;
  } else {
    cr.StoverN -= fromStover;
    cr.RootN -= N - fromStover;
    if (cr.RootWeight > 0) cr.RootNConc = cr.RootN / cr.RootWeight;
  }
}

}  // namespace

real CriticalNConcentration(real stageIndex) {
  constexpr int n = sizeof(kCriticalN) / sizeof(kCriticalN[0]);
  if (stageIndex <= kCriticalN[0].x) return kCriticalN[0].y * 0.01f;
  for (int i = 1; i < n; ++i) {
    const Point a = kCriticalN[i - 1], b = kCriticalN[i];
    if (stageIndex <= b.x) return (a.y + (b.y - a.y) * (stageIndex - a.x) / (b.x - a.x)) * 0.01f;
  }
  return kCriticalN[n - 1].y * 0.01f;
}

void NitrogenDemandAndStress(Crop& cr) {
  const real SI = cr.StageIndex;
  cr.CriticalNConc = CriticalNConcentration(SI);
  cr.MinNConc = SI < 7 ? (1.275f - 0.1f * SI) / 100 : 0.0035f - 0.0006f * (SI - 7);
  cr.RootCriticalNConc = 0.01f;
  if (!cr.FieldUptake) {
    cr.StoverNConc = cr.CriticalNConc;
    cr.NFactor = cr.NStress = cr.NStressExpansion = 1;
    return;
  }
  const real range = cr.CriticalNConc - cr.MinNConc;
  const real NF = range > 0 ? std::clamp(1 - (cr.CriticalNConc - cr.StoverNConc) / range, 0.0f, 1.0f) : 1.0f;
  cr.NFactor = NF;
  const real expansion = std::pow(NF, 1.65f);
  cr.NStressExpansion = std::min(1.0f, expansion < 0.1f ? 0.5f * NF : expansion);
  cr.NStress = NF < 0.8f ? NF : 1.0f;
  cr.NStressSum += 1 - cr.NStress;
  cr.NStressExpansionSum += 1 - cr.NStressExpansion;
}

void NitrogenUptake(const input::Experiment& x, const soilwater::SoilWater& sw, const soilwater::Flood& fl,
                    Crop& cr, soiln::SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  const int LC = soil.LayerCount;
  const real pop = cr.PlantPop;
  if (cr.RootWeight > 0) cr.RootNConc = cr.RootN / cr.RootWeight;
  if (cr.TopsWeight > 0) cr.StoverNConc = cr.StoverN / cr.TopsWeight;
  real totalRoots = 0;
  for (int L = 1; L <= LC; ++L) {
    n.NitratePpm[L] = n.Nitrate[L] * n.PpmFactor[L];
    n.AmmoniumPpm[L] = n.Ammonium[L] * n.PpmFactor[L];
    totalRoots += cr.RootLengthDensity[L];
  }

  // Demand (g N per plant) of the tops and the roots.
  const real topsAssim = cr.TopsPotAssim == 0 ? 1.0f : cr.TopsPotAssim;
  real TD = (cr.StageIndex <= 1.2f ? 0 : cr.CriticalNConc * topsAssim) +
            (cr.CriticalNConc - cr.StoverNConc) * cr.TopsWeight;
  real RD = cr.RootCriticalNConc * cr.RootPotAssim + (cr.RootCriticalNConc - cr.RootNConc) * cr.RootWeight;
  real D = TD + RD;
  const real A = D * pop * 10;  // (kg N/ha)

  // Potential uptake of every rooted layer, from the top down.
  Layers<real> potNitrate, potAmmonium;
  int rooted = 0;
  real P = 0;
  for (int L = 1; L <= LC && cr.RootLengthDensity[L] > 0; ++L) {
    rooted = L;
    const real FNH4 = UptakeFactor(std::max(n.AmmoniumPpm[L] - 0.5f, 0.0f));
    const real FNO3 = UptakeFactor(n.NitratePpm[L]);
    const real extractable = soil.UpperLimit[L] - soil.LowerLimit[L];
    const real W = fl.FloodDepth > 0
                       ? 1.0f
                       : std::clamp((sw.SoilWater[L] - soil.LowerLimit[L]) / extractable, 0.0f, 1.0f);
    const real R = W * W * cr.RootLengthDensity[L] * soil.LayerThickness[L] * 100;
    potNitrate[L] = R * FNO3 * 0.008f;
    potAmmonium[L] = R * FNH4 * 0.008f;
    P += potNitrate[L] + potAmmonium[L];
  }
  real floodAmmonium = 0, floodNitrate = 0;
  soiln::FloodN& fn = n.Flood;
  if (fl.FloodDepth > 0 && cr.RootLengthDensity[1] > 1.0f) {
    const real R = cr.RootLengthDensity[1] * 0.005f * fl.FloodDepth * 10;
    floodAmmonium = R * UptakeFactor(fn.FloodAmmoniumPpm) * 0.008f;
    floodNitrate = R * UptakeFactor(fn.FloodNitratePpm) * 0.008f;
    P += floodAmmonium + floodNitrate;
  }
  if (P <= 0) return;
  const real U = A > 0 ? std::min(A, P) / P : 0;

  // Take up, keeping each layer's least amounts; shed root N into fresh
  // organic matter while the tops hold more than the critical N.
  real taken = 0, S = 0;
  const bool shed = totalRoots > 0 && cr.CriticalNConc < cr.StoverNConc;
  for (int L = 1; L <= rooted; ++L) {
    const real PF = n.PpmFactor[L];
    const real no3 =
        std::clamp(U * potNitrate[L], 0.0f, std::max(0.0f, n.Nitrate[L] - kLeastNitratePpm / PF));
    const real nh4 =
        std::clamp(U * potAmmonium[L], 0.0f, std::max(0.0f, n.Ammonium[L] - kLeastAmmoniumPpm / PF));
    n.Nitrate[L] -= no3;
    n.Ammonium[L] -= nh4;
    n.NitratePpm[L] = n.Nitrate[L] * PF;
    n.AmmoniumPpm[L] = n.Ammonium[L] * PF;
    taken += no3 + nh4;
    if (shed) {
      const real s = cr.RootNConc * cr.RootWeight * 0.075f * pop * cr.RootLengthDensity[L] / totalRoots;
      n.FreshOrganicN[L] += s;
      S += s;
    }
  }
  const real fromFloodAmmonium = std::min(U * floodAmmonium, fn.FloodAmmonium);
  const real fromFloodNitrate = std::min(U * floodNitrate, fn.FloodNitrate);
  fn.FloodAmmonium -= fromFloodAmmonium;
  fn.FloodNitrate -= fromFloodNitrate;
  taken += fromFloodAmmonium + fromFloodNitrate;
  n.TotalNitrate = n.TotalAmmonium = 0;
  for (int L = 1; L <= LC; ++L) {
    n.TotalNitrate += n.Nitrate[L];
    n.TotalAmmonium += n.Ammonium[L];
  }

  // Share the uptake between tops and roots by their demands.
  const real Q = taken / (pop * 10);
  if (Q < D) {
    TD *= Q / D;
    RD *= Q / D;
    D = Q;
  }
  if (D != 0) {
    cr.StoverN += TD / D * Q;
    cr.RootN += RD / D * Q;
  }
  cr.StoverN -= S * cr.TopsFraction / (pop * 10);
  cr.RootN -= S * (1 - cr.TopsFraction) / (pop * 10);
}

void GrainNitrogen(const input::Cultivar& cv, const weather::DailyWeather& wx, real tempMean, real GG,
                   Crop& cr) {
  // 1-2. The grain's demand and what it gets today.
  const real GD = std::max(
      0.0f, (cr.TillerGrains + cr.MainStemGrains) *
                (5.0067f * tempMean + 0.55f * (wx.TempMax - wx.TempMin) + 6.129666f - 3.9f * cr.DailyTT) *
                1e-6f);
  // Grain that loses weight gives no N back.
  const real ND = std::max(0.0f, std::min(0.01f * GG, GD));
  real NT = cr.TillerGrainGrowth / GG * ND;

  // 3. N the stover and the roots can give.
  cr.StoverNConc = cr.TopsWeight > 0 ? std::max(cr.StoverN / cr.TopsWeight, cr.MinNConc) : cr.MinNConc;
  const real f = 0.25f * cr.NFactor + 0.15f;
  const real AS = f * (cr.StoverNConc - cr.MinNConc) * cr.TopsWeight;
  const real AR = f * std::max((cr.RootNConc - 0.8f * cr.RootCriticalNConc) * cr.RootWeight, 0.0f);
  const real AV = AS + AR;
  const real KWP = cv.KernelWeightPot;

  real NG = 0;
  if (cr.TillerGrainGrowth <= 0 || cr.StageTT < 0.9f * cv.GrainFillTT) {
    // 4. Main-stem grains.
    NT = 0;
    const real r = ND > 0 ? AV / ND : 1;
    NG = r < 1 ? r * ND : ND;
    if (r < 0.5f) {
      cr.GrainWeight -= (1 - r) * GG;
      cr.KernelsFilled = cr.GrainWeight / KWP * 0.75f;
    }
    TakeFromPlant(NG, AS, cr);
  } else {
    // 5. Tiller grains.
    const real r = NT != 0 ? AV / NT : 0;
    if (r < 1) {
      NT *= r;
      const real X = (1 - r) * cr.TillerGrainGrowth;
      cr.TillerGrainWeight -= X;
      cr.GrainWeight -= X;
      cr.TillerKernelsFilled = cr.TillerGrainWeight / KWP * 0.75f + cr.KernelsFilled;
    }
    TakeFromPlant(NT, AS, cr);
    if (cr.NFactor == 0) ++cr.SlowFillDays;
  }
  // 6.
  cr.GrainN += NT + NG;
  if (cr.GrainWeight > 0) cr.Rep.GrainNPct = cr.GrainN / cr.GrainWeight * 100;
}

}  // namespace paddy::crop

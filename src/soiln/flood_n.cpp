// Flood and surface-layer N state: the set-up of a new flood, the exchange of
// each N form between the flood (or the oxidised layer) and soil layer 1,
// the ammonium sorption it uses, the puddled surface density, and the flood
// N that leaves with overflow, percolation or a vanishing flood. The daily
// chemistry that drives them is in flood_chemistry.cpp.
#include "soiln/flood_n.h"

#include <algorithm>
#include <cmath>

#include "soiln/surface_soil.h"

namespace paddy::soiln {
namespace {

constexpr real kParticleDensity = 2.65f;  // (g/cm3) of the mineral soil, for the porosity
constexpr int kReconsolidationDays = 65;  // puddled soil regains its bulk density over these days
constexpr int kPuddledDryDays = 12;       // days without flood after which the puddling is gone

// The amounts and concentrations of one N form in the three compartments.
struct Pools {
  real &Af, &Cf;  // flood (kg N/ha, mg N/L)
  real &A1, &C1;  // layer 1 (kg N/ha, mg N/kg)
  real &Ax, &Cx;  // oxidised layer (kg N/ha, mg N/kg)
};

Pools PoolsOf(Species sp, SoilN& n) {
  FloodN& f = n.Flood;
  switch (sp) {
    case Species::Urea:
      return {f.FloodUrea, f.FloodUreaPpm, n.Urea[1], n.UreaPpm[1], f.OxUrea, f.OxUreaPpm};
    case Species::Nitrate:
      return {f.FloodNitrate, f.FloodNitratePpm, n.Nitrate[1], n.NitratePpm[1], f.OxNitrate, f.OxNitratePpm};
    case Species::Ammonium:
      break;
  }
  return {f.FloodAmmonium,  f.FloodAmmoniumPpm, n.Ammonium[1],
          n.AmmoniumPpm[1], f.OxAmmonium,       f.OxAmmoniumPpm};
}

// How one N form moves in the soil solution.
struct Mobility {
  real Mx;  // (kg N/ha) least amount the oxidised layer keeps
  real FR;  // (-) mobile fraction
  real Ds;  // (cm2/s) diffusion coefficient
};
Mobility MobilityOf(Species sp, const FloodN& f) {
  return {sp == Species::Urea      ? 0
          : sp == Species::Nitrate ? f.OxNitrateMin
                                   : f.OxAmmoniumMin,
          sp == Species::Ammonium ? 1.0f : 0.9f, sp == Species::Ammonium ? 0.8e-5f : 1.8e-5f};
}

// The two sides of one exchange: the soil compartment it draws on, the
// diffusion path, and the far side (the flood, or the oxidised layer).
struct Sides {
  real Z = 0;   // (cm) depth of the soil compartment
  real As = 0;  // (kg N/ha) N of the soil compartment
  real Cs = 0;  // (mg N/kg) its concentration
  real P = 0;   // (cm) diffusion path
  real Cf = 0;  // (mg N/L) flood concentration (flood exchange)
  real Vf = 0;  // (L/ha) flood volume (flood exchange)
  real Sx = 0;  // (mg N/L) solution of the oxidised layer (surface exchange)
};

// Flood exchange over a flood of D mm with the whole of layer 1 (Z1 cm,
// ppm factor PF1): a trace left in the water first settles into layer 1.
Sides FloodSides(real PF1, real Z1, real D, Pools& p) {
  if (p.Af < 1e-6f) {
    p.A1 += p.Af;
    p.Af = 0;
  }
  Sides s;
  s.Z = Z1;
  s.As = p.A1;
  s.Cs = p.A1 * PF1;
  s.Vf = D * 10000;
  s.Cf = p.Af / D * 100;
  s.P = s.Z / 2;
  return s;
}

// Surface exchange between the oxidised layer and the rest of layer 1,
// water content theta. The oxidised layer is never poorer than the layer
// average and never holds more than layer 1 (its amount Ax is set so). False
// when the oxidised layer reaches half of layer 1: no volume or path is left
// and nothing moves.
bool SurfaceSides(const FloodN& f, const Mobility& m, real PF1, real Z1, real theta, Pools& p, Sides& s) {
  s.Z = Z1 - f.OxidisedLayerDepth;
  s.P = s.Z / 2 - f.OxidisedLayerDepth / 2;
  if (s.Z <= 0 || s.P <= 0) return false;
  const real PFr = PF1 * Z1 / s.Z;
  real Cx = f.OxPpmFactor * p.Ax;
  if (p.A1 * PF1 > Cx) p.Ax = p.A1 * PF1 / f.OxPpmFactor;
  if (p.Ax < 1e-10f) p.Ax = 0;
  if (p.A1 - p.Ax >= 0) {
    s.As = p.A1 - p.Ax;
  } else {
    p.Ax = p.A1;
    s.As = 0;
  }
  s.Cs = PFr * s.As;
  const real Vx = f.OxidisedLayerDepth * theta * 100000;  // (L/ha)
  s.Sx = (p.Ax - m.Mx) * m.FR / Vx * 1e6f;
  return true;
}

// The soil compartment's solution: its volume, the mobile N and its
// concentration, and the retardation by sorption.
struct Solution {
  real Vs;  // (L/ha)
  real AV;  // (kg N/ha) mobile N
  real R;   // (-) retardation, >= 1
  real Ss;  // (mg N/L) solution concentration, >= 0
  real Sx;  // (mg N/L) solution of the oxidised layer (surface exchange)
};

// Ammonium is sorbed on the soil (at the puddled surface bulk density, or
// the soil's when the field is not puddled; the sorption terms are worked
// out again only when the capacity changes); in the surface exchange the
// oxidised layer's sorption sets its solution and may lower the retardation.
// The other forms are all in solution.
Solution SoilSolution(Species sp, ExchangeMode mode, const input::SoilProfile& soil, real theta,
                      const Mobility& m, const Sides& s, bool puddled, const Pools& p, FloodN& f) {
  Solution v{s.Z * theta * 100000, m.FR * s.As, 1, 0, s.Sx};
  if (v.AV < 1e-6f) v.AV = 0;
  if (sp == Species::Ammonium) {
    if (!puddled) f.SurfaceBulkDensity = SoilDensity(soil, 1);
    if (!(f.SorptionTermsCapacity == f.SorptionCapacity)) {
      const SorptionTerms t = SorptionTermsOf(f.SorptionCapacity);
      f.SorptionTermsCapacity = f.SorptionCapacity;
      f.SorptionExponent = t.Exponent;
      f.SorptionBufferMax = t.BufferMax;
    }
    const SorptionTerms terms{f.SorptionExponent, f.SorptionBufferMax};
    const Sorbed sorbed = AmmoniumSorption(s.Cs, f.SurfaceBulkDensity, terms, kSoilCompartment);
    v.Ss = sorbed.Solution;
    v.R = sorbed.Retardation;
    if (mode == kSurfaceExchange) {
      const Sorbed x = AmmoniumSorption(f.OxPpmFactor * p.Ax, f.SurfaceBulkDensity, terms, kOxidisedLayer);
      v.Sx = x.Solution;
      v.R = std::min(v.R, x.Retardation);
    }
    v.AV = v.Vs * v.Ss * 1e-6f;
    if (v.AV < 1e-6f) v.AV = 0;
  } else {
    v.Ss = v.AV / v.Vs * 1e6f;
  }
  v.Ss = std::max(0.0f, v.Ss);
  return v;
}

// The N moved out of the soil compartment in one of `steps` sub-daily steps
// (negative into it). A richer flood equilibrates into the soil as far as
// sorption capacity X lets it, never giving more than it holds; otherwise the
// N diffuses along the solution gradient over the path, limited to what the
// soil compartment holds, to what the flood holds, or to the oxidised
// layer's least amount.
real ExchangeFlux(ExchangeMode mode, const Sides& s, const Solution& v, real theta, const Mobility& m,
                  real steps, real X, const Pools& p) {
  const real N = steps;
  real F;
  const real E = mode == kFloodExchange ? (v.AV + p.Af) / (v.Vs + s.Vf) * s.Vf - p.Af : 0;
  if (mode == kFloodExchange && E < 0) {
    F = (E / N) * (1 - std::exp(-(std::exp(std::max(-40.0f, 2.25f * E)) + 0.025f) * X));
    if (p.Af + F < 0) F = -p.Af;
    return F;
  }
  const real G = v.Ss - (mode == kFloodExchange ? s.Cf : v.Sx);
  // 360 x 24 turns ug/cm2/s into kg/ha/day.
  F = (G / s.P) * (std::sqrt(theta) * m.Ds * theta / v.R) * 360 * 24 / N;
  if (F >= 0) {
    F = std::min(F, s.As);
  } else if (mode == kFloodExchange) {
    F = std::max(F, -p.Af);  // the flood gives no more than it holds
  } else if (p.Ax + F < m.Mx) {
    F = std::min(0.0f, m.Mx - p.Ax);  // the oxidised layer keeps its least amount
  }
  return F;
}

// Flood N moving into layer 1, whose oxidised layer receives it too.
void FloodPoolsToLayer1(real urea, real ammonium, real nitrate, SoilN& n) {
  FloodN& f = n.Flood;
  n.Urea[1] += urea;
  n.Ammonium[1] += ammonium;
  n.Nitrate[1] += nitrate;
  f.OxUrea += urea;
  f.OxAmmonium += ammonium;
  f.OxNitrate += nitrate;
  RefreshLayer1Ppm(n);
}

}  // namespace

SorptionTerms SorptionTermsOf(real X) {
  const real K = std::min(4.0f, 0.225f * std::pow(X, 0.65f));
  return {std::max(0.001f, 4.1f - K), 30 * (1 - std::exp(-0.065f * X))};
}

Sorbed AmmoniumSorption(real C, real B, real X, SorptionKind kind) {
  return AmmoniumSorption(C, B, SorptionTermsOf(X), kind);
}

Sorbed AmmoniumSorption(real C, real B, SorptionTerms t, SorptionKind kind) {
  const real E = t.Exponent;
  const real BM = t.BufferMax;
  real Q = C / 14 * B;
  // A concentration below 0 (rounding) or this small holds nothing sorbed.
  if (Q < 1e-5f) Q = 0;
  if (Q == 0) return {0, kind == kOxidisedLayer ? BM + 1 : 1.0f};
  const real S = std::exp(E * std::log(Q) - 1.83f);
  return {std::min(C, 14 * S), std::max(1.0f, Q / S)};
}

real Exchange(Species sp, ExchangeMode mode, real floodDepth, const input::SoilProfile& soil,
              const soilwater::SoilWater& sw, bool puddled, SoilN& n) {
  FloodN& f = n.Flood;
  Pools p = PoolsOf(sp, n);
  const real PF1 = n.PpmFactor[1];
  const real theta = sw.SoilWater[1];
  const real Z1 = soil.LayerThickness[1];
  const real D = floodDepth;
  const Mobility m = MobilityOf(sp, f);
  if (theta <= 0 || PF1 <= 0) return 0;  // no soil solution to exchange with
  if (mode == kFloodExchange && D <= 0) return 0;

  Sides s;
  if (mode == kFloodExchange) {
    s = FloodSides(PF1, Z1, D, p);
  } else if (!SurfaceSides(f, m, PF1, Z1, theta, p, s)) {
    return 0;
  }
  const Solution v = SoilSolution(sp, mode, soil, theta, m, s, puddled, p, f);
  const real F = ExchangeFlux(mode, s, v, theta, m, static_cast<real>(f.StepsPerDay), f.SorptionCapacity, p);
  const real As2 = std::max(0.0f, s.As - F);
  if (mode == kFloodExchange) {
    p.Af += F;
    p.Cf = p.Af / D * 100;
    p.A1 = As2;
  } else {
    p.Ax += F;
    p.Cx = f.OxPpmFactor * p.Ax;
    p.A1 = As2 + p.Ax;
  }
  p.C1 = p.A1 * PF1;
  return F;
}

void SetUpFloodChemistry(const input::Experiment& x, const soilwater::SoilWater& sw, int daysAfterTransplant,
                         soilwater::Flood& fl, SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  FloodN& f = n.Flood;
  if (soil.SorptionValue[1] > 0) f.SorptionCapacity = soil.SorptionValue[1];
  if (fl.FloodDepth > 0) fl.FloodDepthForChem = fl.FloodDepth;
  const real P = fl.PercolationRate, OC = Layer1Carbon(n);
  f.OxidisedLayerDepth = 0.94f * P + 0.078f - 0.03f * OC - 0.14f * P * OC;
  if (f.OxidisedLayerDepth <= 0) f.OxidisedLayerDepth = 0.01f;
  const real X = 1 / (f.OxidisedLayerDepth * SoilDensity(soil, 1) * 0.1f);
  f.OxAmmoniumMin = 0.5f / X;
  f.OxNitrateMin = 0.25f / X;
  if (fl.PuddledField) {
    for (int L = 1; L <= 2; ++L) {
      const real B = SoilDensity(soil, L);
      f.LayerPorosity[L] = 1 - B / kParticleDensity;
      f.PuddledBulkDensity[L] = std::max(0.4f, B * B / (f.LayerPorosity[L] + B));
    }
    PuddledSurfaceDensity(x, sw, daysAfterTransplant, fl, n);
  }
  // A layer-1 bulk density of 0 is read as the default density, as everywhere
  // in the surface chemistry.
  const real B1 = f.SurfaceBulkDensity > 0 ? f.SurfaceBulkDensity : SoilDensity(soil, 1);
  f.OxPpmFactor = 1 / (f.OxidisedLayerDepth * B1 * 0.1f);
  for (int L = 1; L <= soil.LayerCount; ++L) fl.PercolationFlux[L] = 0;

  // A new flood starts empty; N that an earlier flood left in the water
  // belongs to the soil rather than to nowhere.
  if (f.FloodUrea + f.FloodAmmonium + f.FloodNitrate > 0)
    FloodPoolsToLayer1(f.FloodUrea, f.FloodAmmonium, f.FloodNitrate, n);
  if (f.AlgaeTookN && !f.AlgaeDied) n.FreshOrganicN[1] += f.AlgalN;
  f.AlgalN = 0;
  f.FloodNitrate = f.FloodAmmonium = f.FloodUrea = 0;
  f.FloodNitratePpm = f.FloodAmmoniumPpm = f.FloodUreaPpm = 0;
  f.StepMode = kOneStepMode;
  f.StepsPerDay = 1;
  f.FineStepEnded = true;
  f.AlgaeTookN = f.AlgaeDied = false;
  fl.FloodChemReset = false;
  const ExchangeMode mode = fl.FloodDepth > 0 ? kFloodExchange : kSurfaceExchange;

  if (x.NitrogenSwitch == 'Y') {
    f.Algae = std::min(0.2f, OC / 3);
    f.AlgalGrowthCap = 0.5f;
    f.NitrogenIndex = 0.1f;
    OxidisedLayerFromLayer1(n);
    f.SurfaceNitrogenIndex = 0.05f;
    for (Species sp : {Species::Urea, Species::Nitrate, Species::Ammonium})
      Exchange(sp, mode, fl.FloodDepth, soil, sw, fl.PuddledField, n);
  }
}

void PuddledSurfaceDensity(const input::Experiment& x, const soilwater::SoilWater& sw,
                           int daysAfterTransplant, soilwater::Flood& fl, SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  FloodN& f = n.Flood;
  const bool F = fl.FloodDepth > 0;
  if (F && daysAfterTransplant < 2) f.DaysWithoutFlood = 0;
  if (!F && daysAfterTransplant > 0) ++f.DaysWithoutFlood;
  if (f.DaysWithoutFlood > kPuddledDryDays) fl.PuddledField = false;

  Arr<real, 2> B;
  for (int L = 1; L <= 2; ++L) {
    const real BD = SoilDensity(soil, L);
    B[L] = BD;
    if (fl.PuddledField && daysAfterTransplant >= 1) {
      const real PB = f.PuddledBulkDensity[L];
      B[L] = std::min(BD, PB + static_cast<real>(daysAfterTransplant) * (BD - PB) / kReconsolidationDays);
    }
    f.LayerPorosity[L] = 1 - B[L] / kParticleDensity;
  }
  // The thickness saved at the start of the run; the profile's own before that.
  const real Z1 = f.Layer1Thickness > 0 ? f.Layer1Thickness : soil.LayerThickness[1];
  n.PpmFactor[1] = 1 / (B[1] * 0.1f * Z1);
  n.PpmFactor[2] = 1 / (B[2] * 0.1f * soil.LayerThickness[2]);
  // Before the flood chemistry is first set up there is no oxidised layer.
  if (f.OxidisedLayerDepth > 0) f.OxPpmFactor = 1 / (f.OxidisedLayerDepth * B[1] * 0.1f);

  for (int L = 1; L <= soil.LayerCount; ++L) {
    real W;
    if (F) {
      W = L <= 2 ? soil.Saturation[L] / f.LayerPorosity[L] : 1.0f;
    } else {
      f.LayerPorosity[L] = 1 - SoilDensity(soil, L) / kParticleDensity;
      W = sw.SoilWater[L] / f.LayerPorosity[L];
    }
    n.WaterFilledPorosity[L] = std::min(1.0f, W);
    n.NitratePpm[L] = n.Nitrate[L] * n.PpmFactor[L];
    n.AmmoniumPpm[L] = n.Ammonium[L] * n.PpmFactor[L];
    n.UreaPpm[L] = n.Urea[L] * n.PpmFactor[L];
  }
  f.SurfaceBulkDensity = B[1];
}

void FloodNOverflow(real runoff, const soilwater::Flood& fl, SoilN& n) {
  FloodN& f = n.Flood;
  const real T = f.FloodUrea + f.FloodAmmonium + f.FloodNitrate;
  const real V = fl.FloodDepth + runoff;  // (mm) the flood before the spill
  if (T <= 0 || V <= 0) return;
  f.FloodUreaPpm = f.FloodUrea * 100 / V;
  f.FloodAmmoniumPpm = f.FloodAmmonium * 100 / V;
  f.FloodNitratePpm = f.FloodNitrate * 100 / V;
  f.FloodTotalNPpm = T * 100 / V;
  if (fl.FloodDepth > 0) {
    f.FloodUrea = fl.FloodDepth * f.FloodUreaPpm / 100;
    f.FloodAmmonium = fl.FloodDepth * f.FloodAmmoniumPpm / 100;
    f.FloodNitrate = fl.FloodDepth * f.FloodNitratePpm / 100;
  } else {
    f.FloodUrea = f.FloodAmmonium = f.FloodNitrate = 0;
  }
  // The loss is what the pools lost, so the N balance closes to rounding.
  f.FloodTotalN = f.FloodUrea + f.FloodAmmonium + f.FloodNitrate;
  f.CumRunoffN += T - f.FloodTotalN;
}

void FloodNPercolation(real fraction, SoilN& n) {
  FloodN& f = n.Flood;
  const real F = std::clamp(fraction, 0.0f, 1.0f);
  const real urea = f.FloodUrea * F, ammonium = f.FloodAmmonium * F, nitrate = f.FloodNitrate * F;
  f.FloodUrea -= urea;
  f.FloodAmmonium -= ammonium;
  f.FloodNitrate -= nitrate;
  FloodPoolsToLayer1(urea, ammonium, nitrate, n);
}

void EmptyFloodIntoLayer1(SoilN& n) {
  FloodN& f = n.Flood;
  FloodPoolsToLayer1(f.FloodUrea, f.FloodAmmonium, f.FloodNitrate, n);
  f.FloodUrea = f.FloodAmmonium = f.FloodNitrate = 0;
}

void FloodNToSoil(SoilN& n) {
  FloodN& f = n.Flood;
  if (f.AlgaeTookN && !f.AlgaeDied) n.FreshOrganicN[1] += f.AlgalN;
  EmptyFloodIntoLayer1(n);
  f.Algae = 0.1f;
  f.AlgalN = 0;
  f.AlgaeTookN = f.AlgaeDied = false;
}

}  // namespace paddy::soiln

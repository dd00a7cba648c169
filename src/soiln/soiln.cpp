// Soil nitrogen and organic matter of the soil layers: the set-up on the
// first day, the daily transformations in their fixed order, residue events,
// and the nitrate and urea the water carries. Fertilizer placement is in
// fertilizer.cpp; the flood water and the oxidised surface layer behind flood_n.h.
#include "soiln/soiln.h"

#include <algorithm>
#include <cmath>

namespace paddy::soiln {
namespace {

// Least nitrate a layer keeps against movement and uptake (mg N/kg soil).
constexpr real kNitrateFloorPpm = 0.25f;
// Mineral N a layer keeps against immobilisation (mg N/kg soil).
constexpr real kMineralFloorPpm = 0.5f;
// Fresh organic matter below this (kg/ha) neither decomposes nor immobilises N.
constexpr real kLeastFreshMatter = 5;

bool ManagedCode(char code) {
  return code == 'A' || code == 'F' || code == 'R' || code == 'D';
}

// A soil without a mineralisation factor mineralises at the full rate.
real MineralisationFactorOf(const input::SoilProfile& soil) {
  return soil.MineralisationFactor == 0 ? 1.0f : soil.MineralisationFactor;
}

void SetTypeInUse(const input::SoilOmParams& p, SoilN& n) {
  n.DecompositionRate[1] = p.RDCHO;
  n.DecompositionRate[2] = p.RDCEL;
  n.DecompositionRate[3] = p.RDLIG;
  n.PoolShare[1] = p.PRCHO;
  n.PoolShare[2] = p.PRCEL;
  n.PoolShare[3] = p.PRLIG;
}

// Every layer's fresh organic matter split into the pools of the type in use.
void ResetPools(int layerCount, SoilN& n) {
  for (int L = 1; L <= layerCount; ++L)
    for (int k = 1; k <= kFreshPools; ++k)
      n.FreshOrganicPool[L][k] = n.FreshOrganicMatter[L] * n.PoolShare[k];
}

void FreshTotals(int layerCount, SoilN& n) {
  n.TotalFreshOrganicMatter = 0;
  n.TotalFreshOrganicN = 0;
  for (int L = 1; L <= layerCount; ++L) {
    n.TotalFreshOrganicMatter += n.FreshOrganicMatter[L];
    n.TotalFreshOrganicN += n.FreshOrganicN[L];
  }
}

// The values of one layer that every step of its day reads, taken as the
// day's layer step begins.
struct LayerDay {
  int L = 0;
  bool F = false;        // the field stands flooded today
  real SW, LL, UL, SAT;  // (cm3/cm3) water content, lower and upper limit, saturation
  real T;                // (degC) soil temperature
  real pH, OC;           // (pH), (%) organic carbon before today's humus change
  real BD, Z;            // (g/cm3) bulk density, (cm) thickness
  real PF;               // (mg/kg per kg/ha) ppm factor
};

LayerDay LayerDayOf(const DayInputs& d, const soilwater::Flood& fl, int L, const SoilN& n) {
  const input::SoilProfile& soil = d.x.Soil;
  return {.L = L,
          .F = fl.FloodDepth > 0,
          .SW = d.sw.SoilWater[L],
          .LL = soil.LowerLimit[L],
          .UL = soil.UpperLimit[L],
          .SAT = soil.Saturation[L],
          .T = d.st.SoilTemp[L],
          .pH = n.SoilPh[L],
          .OC = n.OrganicCarbon[L],
          .BD = soil.BulkDensity[L],
          .Z = soil.LayerThickness[L],
          .PF = n.PpmFactor[L]};
}

// The water factor WF of decomposition and the pH factor pHF of humus
// mineralisation (steps 1-2). Layer 1 dries to its air-dry content; water
// above the upper limit slows decomposition; a flooded soil takes WF 0.75
// and no pH effect. WF is never below 0.
struct Factors {
  real WF, pHF;
};
Factors WaterAndPhFactors(const LayerDay& y, real airDryFactor) {
  const real LLx = y.L == 1 ? y.LL * airDryFactor : y.LL;
  real WF = y.UL - LLx > 0 ? (y.SW - LLx) / (y.UL - LLx) : 1;
  if (y.SW > y.UL) WF = 1 - 0.5f * (y.SW - y.UL) / (y.SAT - y.UL);
  real pHF = 1;
  if (y.F) {
    WF = 0.75f;
  } else {
    pHF = std::clamp(y.pH / 3 - 1.1f, 0.0f, 1.0f);
  }
  return {std::max(0.0f, WF), pHF};
}

// Urea hydrolysis of the layer (step 4), by water, temperature, organic
// carbon and pH; urea of material 19 hydrolyses at half the rate. Moves at
// most the layer's urea into its ammonium.
void HydrolyseUrea(const LayerDay& y, real WF, SoilN& n) {
  const int L = y.L;
  const real WU = y.F ? 1.0f : std::clamp(WF + 0.2f, 0.0f, 1.0f);
  const real TU = std::max(0.0f, y.T / 40 + 0.2f);
  const real AK = std::max(0.25f, -1.12f + 1.31f * y.OC + 0.203f * y.pH - 0.155f * y.OC * y.pH);
  real U = std::min(WU, TU) * AK * n.Urea[L];
  if (n.FertilizerMaterial == input::material::kSlowHydrolysisUrea) U *= 0.5f;
  U = std::min(U, n.Urea[L]);
  n.Urea[L] -= U;
  n.Ammonium[L] += U;
}

// What the fresh pools of a layer lost today (kg/ha): the matter they held,
// its carbon and its N decomposed.
struct Decomposition {
  real FOM, GRCOM, GRNOM;
};

// Decomposition of the three fresh pools at their rates `rate` (per day),
// slowed by the water, temperature and C:N factors (step 9); takes the
// decomposed matter out of the pools. A layer with less fresh matter than
// kLeastFreshMatter decomposes none.
Decomposition DecomposeFreshPools(int L, real WF, real TF, real CNRF, const Arr<real, kFreshPools>& rate,
                                  SoilN& n) {
  Arr<real, kFreshPools>& pool = n.FreshOrganicPool[L];
  const real FOM = pool[1] + pool[2] + pool[3];
  real GRCOM = 0, GRNOM = 0;
  if (FOM >= kLeastFreshMatter) {
    for (int k = 1; k <= kFreshPools; ++k) {
      const real G = WF * TF * CNRF * rate[k];
      GRCOM += G * pool[k];
      GRNOM += pool[k] / FOM * G * n.FreshOrganicN[L];
      pool[k] -= G * pool[k];
    }
  }
  return {FOM, GRCOM, GRNOM};
}

// Mineralisation of the layer (steps 5-14): the fresh pools decompose, the
// humus mineralises (its C and N, and the layer's organic carbon, change),
// mineral N is immobilised into the fresh matter, and the net mineralised N
// goes to ammonium (a net immobilisation beyond the ammonium takes nitrate).
// `H` comes in as this layer's humus factor and leaves as the next layer's,
// whose base is larger where the flood percolates (`percolationRate`,
// cm/day, above 0). Adds the layer's fresh organic N to TotalFreshOrganicN.
void Mineralise(const LayerDay& y, Factors f, const input::SoilOmParams& om,
                const Arr<real, kFreshPools>& rate, real percolationRate, real& H, SoilN& n) {
  const int L = y.L;
  const real WF = f.WF, PF = y.PF;
  // 5-8. Temperature, available mineral N, C:N and humus moisture factors.
  const real TF = y.T >= 5 ? (y.T - 5) / 30 : 0;
  const real XMIN = std::max(0.0f, n.Nitrate[L] + n.Ammonium[L] - kMineralFloorPpm / PF);
  const real cnDivisor = XMIN + n.FreshOrganicN[L];
  // With no N at all to set against the matter the C:N ratio is unbounded.
  // A ratio up to 25 gives an exponent of at least 0, whose exp is at least
  // 1: the factor is 1 without it.
  real CNRF = 0;
  if (cnDivisor > 0) {
    const real e = -0.693f * (0.4f * n.FreshOrganicMatter[L] / cnDivisor - 25) / 25;
    CNRF = e >= 0 ? 1 : std::min(1.0f, std::exp(e));
  }
  const real MF = std::clamp(WF + 0.25f, 0.0f, 1.0f);

  // 9. Decomposition of the fresh pools.
  const Decomposition dc = DecomposeFreshPools(L, WF, TF, CNRF, rate, n);
  const real FOM = dc.FOM, GRCOM = dc.GRCOM, GRNOM = dc.GRNOM;

  // 10. Humus mineralisation.
  const real RHMIN = om.DMINR * n.HumusN[L] * TF * MF * H * f.pHF;
  n.HumusC[L] = n.HumusC[L] - RHMIN * n.HumusCNRatio[L] + 0.2f * GRNOM * 10;
  n.HumusN[L] = n.HumusN[L] - RHMIN + 0.2f * GRNOM;
  n.OrganicCarbon[L] = y.BD > 0 && y.Z > 0 ? n.HumusC[L] / (y.BD * 1000 * y.Z) : 0;

  // 11. Immobilisation; a layer with hardly any fresh matter immobilises nothing.
  const real C0 = y.F ? 0.01f : 0.02f;
  const real RNAC =
      FOM >= kLeastFreshMatter ? std::clamp((C0 - n.FreshOrganicN[L] / FOM) * GRCOM, 0.0f, XMIN) : 0;

  // 12. The humus factor of the next layer.
  if (L <= 2) n.DecomposedN[L] = GRNOM;
  if (RNAC > 0.002f || XMIN > 5) {
    H = n.MineralisationFactor;
  } else {
    const real B = percolationRate == 0 ? 0.3f : 0.5f;
    H = std::min(n.MineralisationFactor, 0.65f * (n.DecomposedN[1] + n.DecomposedN[2]) + B);
  }

  // 13-14. Fresh matter left and net mineralisation.
  n.FreshOrganicMatter[L] = FOM - GRCOM;
  n.FreshOrganicN[L] = n.FreshOrganicN[L] + RNAC - GRNOM;
  n.TotalFreshOrganicN += n.FreshOrganicN[L];
  const real NNOM = 0.8f * GRNOM + RHMIN - RNAC;
  if (NNOM > 0 || -NNOM <= n.Ammonium[L]) {
    n.Ammonium[L] += NNOM;
  } else {
    n.Nitrate[L] += NNOM + n.Ammonium[L];
    n.Ammonium[L] = 0;
  }
}

// Nitrification of the layer (step 15) on `ammoniumPpm`, the concentration
// the day's step began with, by water-filled porosity, temperature, pH and
// the lag of the nitrifiers; none under the option without nitrification.
// Sets the layer's water-filled porosity and indices and moves at most its
// ammonium to nitrate; refreshes both ppm values.
void Nitrify(const LayerDay& y, real ammoniumPpm, int nitrogenOption, SoilN& n) {
  const int L = y.L;
  const real PF = y.PF;
  const real W = y.SAT > 0 ? y.SW / y.SAT : 0;
  n.WaterFilledPorosity[L] = W;
  const real WN = std::max(0.0f, W < 0.55f ? 1.15f * W : 2.2f - 3.33f * W);
  // A soil too wet for nitrifiers (WN 0) has rate 0 whatever the temperature
  // term, which above -273 degC is finite: it is not worked out.
  const real TN = WN == 0 && y.T + 273 > 0 ? 0 : std::exp(21.4f - 6602 / (y.T + 273));
  const real PN = y.F ? 1.0f : 0.33f * y.pH - 1.36f;
  n.NitrificationWaterIndex[L] = WN;
  n.NitrificationPhIndex[L] = PN;
  if (y.F) n.NitrificationLag[L] = 0;
  const real R = WN * TN * PN * ammoniumPpm;
  const real lag = std::max(0.0f, n.NitrificationLag[L] - 1);
  const real LF = std::min(1.0f, 0.075f * lag * lag);
  // A soil too acid for nitrifiers gives a negative rate: nothing nitrifies.
  real nitrified =
      nitrogenOption == input::nitrogen_option::kNoNitrification ? 0 : std::max(0.0f, R * PF * LF);
  nitrified = std::min(nitrified, n.Ammonium[L]);
  if (R <= 0.01f) {
    n.NitrificationLag[L] = 0;
  } else if (y.SW < y.SAT) {
    n.NitrificationLag[L] += 1;
  }
  n.Ammonium[L] -= nitrified;
  n.Nitrate[L] += nitrified;
  n.NitratePpm[L] = n.Nitrate[L] * PF;
  n.AmmoniumPpm[L] = n.Ammonium[L] * PF;
}

// Denitrification of the layer (step 16) when `gate` is open (the surface
// layer warm and wet, the layer's nitrate at least 1 mg/kg): by carbon,
// nitrate, wetness after five wet days and temperature; a flooded soil loses
// all nitrate above its floor at once; none under the option without
// denitrification. Counts the wet days (0 with the gate closed) and adds to
// the cumulative and layer-1 denitrification.
void Denitrify(const LayerDay& y, bool gate, int nitrogenOption, SoilN& n) {
  const int L = y.L;
  if (!gate) {
    n.DenitrificationWetDays[L] = 0;
    return;
  }
  const real PF = y.PF;
  const real CW = 0.4f * n.FreshOrganicPool[L][1] + 0.58f * 0.0031f * n.HumusC[L] * PF + 24.5f;
  real FW = 1 - (y.SAT - y.SW) / (y.SAT - y.UL);
  if (FW > 0) {
    ++n.DenitrificationWetDays[L];
  } else {
    n.DenitrificationWetDays[L] = 0;
  }
  if (n.DenitrificationWetDays[L] < 5) FW = 0;
  real DEN = std::max(0.0f, 6e-5f * CW * n.NitratePpm[L] * y.BD * FW * 0.1f * std::exp(0.046f * y.T) * y.Z);
  DEN = std::min(DEN, n.Nitrate[L]);
  if (y.F) DEN = std::max(DEN, n.Nitrate[L] - kMineralFloorPpm / PF);
  if (nitrogenOption == input::nitrogen_option::kNoDenitrification) DEN = 0;
  n.Nitrate[L] -= DEN;
  if (L == 1) n.Layer1Denitrification = DEN;
  n.CumDenitrification += DEN;
}

// One layer of the daily step, its steps in their order. `rate` holds the
// decomposition rates of the three fresh pools (per day); `H` is the humus
// factor handed from layer to layer. The layer's organic N and C join the
// day's totals.
void LayerStep(const DayInputs& d, const soilwater::Flood& fl, const Arr<real, kFreshPools>& rate, int L,
               real& H, SoilN& n) {
  const LayerDay y = LayerDayOf(d, fl, L, n);
  const real PF = y.PF;
  const Factors f = WaterAndPhFactors(y, d.sw.AirDryFactor);

  // 3. Concentrations as the masses stand; nitrification reads this ammonium.
  n.NitratePpm[L] = n.Nitrate[L] * PF;
  n.AmmoniumPpm[L] = n.Ammonium[L] * PF;
  n.UreaPpm[L] = n.Urea[L] * PF;
  const real ammoniumPpm = n.AmmoniumPpm[L];

  if (n.UreaPresent) HydrolyseUrea(y, f.WF, n);
  Mineralise(y, f, d.om, rate, fl.PercolationRate, H, n);
  Nitrify(y, ammoniumPpm, d.x.NitrogenOption, n);
  // Denitrification is gated on the surface layer's temperature and water.
  const bool gate =
      d.st.SoilTemp[1] >= 5 && d.sw.SoilWater[1] > d.x.Soil.UpperLimit[1] && n.NitratePpm[L] >= 1;
  Denitrify(y, gate, d.x.NitrogenOption, n);

  // 17.
  n.NitratePpm[L] = n.Nitrate[L] * PF;
  n.AmmoniumPpm[L] = n.Ammonium[L] * PF;
  n.UreaPpm[L] = n.Urea[L] * PF;
  n.TotalOrganicN += n.HumusN[L];
  n.TotalOrganicC += n.HumusC[L];
}

// One downward pass of a species over the layers. `half` halves what leaves
// each layer (the downward half of an upward call).
void DownwardPass(const input::Experiment& x, const soilwater::SoilWater& sw, Layers<real>& mass,
                  Layers<real>& ppm, bool nitrate, bool half, SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  const int LC = soil.LayerCount;
  real carry = 0;
  for (int L = 1; L <= LC; ++L) {
    const real PF = n.PpmFactor[L];
    mass[L] += carry;
    // A layer whose ppm factor is not set yet keeps no floor.
    const real residue = nitrate && PF > 0 ? kNitrateFloorPpm / PF : 0;
    const real UL = soil.UpperLimit[L];
    const real M =
        std::max(0.0f, (mass[L] - residue) / (1 + soil.BulkDensity[L] * soil.AdsorptionCoef[L] / UL));
    const real flux = sw.LayerFlux[L];
    const real divisor = sw.SoilWater[L] * soil.LayerThickness[L] + flux;
    // A dry layer without flux passes nothing on.
    real out = divisor > 0 ? M * flux / divisor : 0;
    if (half) out *= 0.5f;
    out = std::clamp(out, 0.0f, std::max(0.0f, mass[L] - residue));
    mass[L] -= out;
    ppm[L] = mass[L] * PF;
    carry = out;
  }
  n.CumLeaching += carry;
}

// The upward pass of a species; returns whether a downward flow was met.
bool UpwardPass(const input::Experiment& x, const soilwater::SoilWater& sw, Layers<real>& mass,
                Layers<real>& ppm, bool nitrate, SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  bool downward = false;
  real carry = 0;
  for (int L = soil.LayerCount; L >= 1; --L) {
    const real PF = n.PpmFactor[L];
    mass[L] += carry;
    carry = 0;
    if (L > 1) {
      const real Q = sw.UpwardFlow[L - 1];
      if (Q == 0 && !std::signbit(Q) && std::isfinite(mass[L])) {
        // Nothing rises: the share Q / divisor of any amount is 0.
      } else if (Q >= 0) {
        const real residue = nitrate && PF > 0 ? kNitrateFloorPpm / PF : 0;
        const real divisor = sw.SoilWater[L] * soil.LayerThickness[L] + sw.UpwardFlow[L];
        const real movable = std::max(0.0f, mass[L] - residue);
        carry = divisor > 0 ? std::min(movable, Q / divisor * movable * 0.5f) : 0;
        mass[L] -= carry;
      } else {
        downward = true;
      }
    }
    ppm[L] = mass[L] * PF;
  }
  return downward;
}

}  // namespace

void RefreshPpm(int layerCount, SoilN& n) {
  for (int L = 1; L <= layerCount; ++L) {
    n.NitratePpm[L] = n.Nitrate[L] * n.PpmFactor[L];
    n.AmmoniumPpm[L] = n.Ammonium[L] * n.PpmFactor[L];
    n.UreaPpm[L] = n.Urea[L] * n.PpmFactor[L];
  }
}

void InitialiseN(const input::SoilOmParams& om, const soilwater::SoilTemperature& st, input::Experiment& x,
                 SoilN& n) {
  input::SoilProfile& soil = x.Soil;
  const int LC = soil.LayerCount;
  n.MineralisationFactor = MineralisationFactorOf(soil);
  soil.MineralisationFactor = n.MineralisationFactor;
  n.ReportDepth = om.DSNCV;
  SetTypeInUse(om, n);
  n.TotalNitrate = n.TotalAmmonium = 0;
  n.TotalOrganicN = n.TotalOrganicC = 0;
  for (int L = 1; L <= LC; ++L) {
    n.Urea[L] = 0;
    if (soil.BulkDensity[L] == 0) soil.BulkDensity[L] = 1.2f;
    if (soil.SoilPh[L] <= 1 || soil.SoilPh[L] > 10) soil.SoilPh[L] = 7.0f;
    n.SoilPh[L] = soil.SoilPh[L];
  }
  // The root residue of the last crop, denser near the surface.
  const real rootN = x.InitialRootResidue * 0.4f / om.RTCNR;
  const real bottom = soil.LayerBottom[LC];
  real sumW = 0;
  for (int L = 1; L <= LC; ++L) sumW += std::exp(-3 * soil.LayerBottom[L] / bottom);
  for (int L = 1; L <= LC; ++L) {
    const real w = std::exp(-3 * soil.LayerBottom[L] / bottom) / sumW;
    n.FreshOrganicMatter[L] = w * x.InitialRootResidue;
    n.FreshOrganicN[L] = w * rootN;
  }
  for (int L = 1; L <= LC; ++L) {
    const real BD = soil.BulkDensity[L], Z = soil.LayerThickness[L];
    n.HumusC[L] = soil.OrganicCarbon[L] * 1000 * BD * Z;
    n.OrganicCarbon[L] = soil.OrganicCarbon[L];
    n.PpmFactor[L] = 1 / (BD * 0.1f * Z);
    n.NitratePpm[L] = std::max(0.01f, x.InitialNitrate[L]);
    n.AmmoniumPpm[L] = std::max(0.01f, x.InitialAmmonium[L]);
    n.UreaPpm[L] = 0;
    n.Nitrate[L] = n.NitratePpm[L] / n.PpmFactor[L];
    n.Ammonium[L] = n.AmmoniumPpm[L] / n.PpmFactor[L];
    // A layer without total N takes humus of C:N 10.
    if (soil.TotalNitrogenPct[L] <= 0) {
      n.HumusCNRatio[L] = 10;
      n.HumusN[L] = n.HumusC[L] / 10;
    } else {
      n.HumusN[L] = soil.TotalNitrogenPct[L] * BD * Z * 1000;
      n.HumusCNRatio[L] = n.HumusC[L] / n.HumusN[L];
    }
    n.HumusN[L] = std::max(0.01f, n.HumusN[L]);
    n.TotalOrganicN += n.HumusN[L];
    n.TotalOrganicC += n.HumusC[L];
    n.TotalNitrate += n.Nitrate[L];
    n.TotalAmmonium += n.Ammonium[L];
    const real T = st.SoilTemp[L];
    n.NitrificationLag[L] = T >= 5 ? T * T * 0.0009766f : 0;
    n.NitrificationValue[L] = 0.1f;
    n.DenitrificationWetDays[L] = 0;
  }
  ResetPools(LC, n);
  FreshTotals(LC, n);
}

void ContinueN(int layerCount, const input::SoilProfile& soil, const input::SoilOmParams& om, SoilN& n) {
  SetTypeInUse(om, n);
  n.MineralisationFactor = MineralisationFactorOf(soil);
  n.ReportDepth = om.DSNCV;
  n.UreaPresent = false;
  for (int L = 1; L <= layerCount; ++L) {
    n.UreaPresent = n.UreaPresent || n.Urea[L] > 0;
    // Left at 0, the humus would mineralise N without losing carbon.
    n.HumusCNRatio[L] = n.HumusN[L] > 0 ? n.HumusC[L] / n.HumusN[L] : 10;
  }
}

void SpreadResidue(const input::SoilProfile& soil, real mass, real nPct, real depth, SoilN& n) {
  const int LC = soil.LayerCount;
  real left = mass;
  for (int L = 1; L <= LC && left > 0; ++L) {
    // Above the depth a layer takes its share; the layer reaching the depth,
    // or the last layer of a shallower profile, takes what is left.
    real share = left;
    if (soil.LayerBottom[L] < depth && L < LC) share = std::min(left, soil.LayerThickness[L] / depth * mass);
    n.FreshOrganicMatter[L] += share;
    n.FreshOrganicN[L] += share * nPct / 100;
    left -= share;
  }
}

void ReturnRootResidue(const input::SoilProfile& soil, const input::SoilOmParams& om, real profileDepth,
                       real mass, real N, SoilN& n) {
  const int NL = soil.LayerCount;
  Layers<real> w;
  real W = 0, Z = 0;
  for (int L = 1; L <= NL; ++L) {
    Z += soil.LayerThickness[L];
    w[L] = profileDepth > 0 ? std::exp(-3 * Z / profileDepth) : 0;
    W += w[L];
  }
  for (int L = 1; L <= NL; ++L) {
    const real f = W > 0 ? w[L] / W : 0;
    n.FreshOrganicMatter[L] += f * mass;
    n.FreshOrganicN[L] += f * N;
    n.FreshOrganicPool[L][1] += f * mass * om.PRCHO;
    n.FreshOrganicPool[L][2] += f * mass * om.PRCEL;
    n.FreshOrganicPool[L][3] += f * mass * om.PRLIG;
  }
}

void ReturnSurfaceResidue(const input::SoilProfile& soil, const input::SoilOmParams& om, real mass, real N,
                          SoilN& n) {
  const real S = mass;
  if (S <= 0) return;
  const real Nc = std::max<real>(N / S * 100, 0.01f);
  const int NL = soil.LayerCount;
  real D = 0, given = 0;
  for (int L = 1; L <= NL; ++L) {
    const real T = soil.LayerThickness[L];
    bool last = false;
    real V = 0;
    if (D + T < 20) {
      V = T / 20 * S;
    } else {
      V = L == 1 ? S : std::max<real>(0, 20 - D) / 20 * S;
      last = true;
    }
    if (L == NL && !last) V = S - given;
    n.FreshOrganicMatter[L] += V;
    n.FreshOrganicPool[L][1] += V * om.PRCHO;
    n.FreshOrganicPool[L][2] += V * om.PRCEL;
    n.FreshOrganicPool[L][3] += V * om.PRLIG;
    n.FreshOrganicN[L] += Nc * V / 100;
    given += V;
    D += T;
    if (last) break;
  }
}

void InitialResidue(YearDay today, const input::Experiment& x, const input::ResidueTypes& types, SoilN& n) {
  if (today != x.InitialResidueDate) return;
  const real M = x.InitialResidueMass * x.InitialResidueIncorporationPct / 100;
  if (M <= 0) return;
  SpreadResidue(x.Soil, M, x.InitialResidueNPct, x.InitialResidueDepth, n);
  FreshTotals(x.Soil.LayerCount, n);
  SetTypeInUse(input::ResidueType(types, Text<5>("RE001")), n);
  ResetPools(x.Soil.LayerCount, n);
}

void ApplyResidue(const control::RunControl& rc, const input::Experiment& x, const input::ResidueTypes& types,
                  SoilN& n) {
  const auto& list = x.Residue;
  real amount = 0, nPct = 0, depth = 0;
  Text<5> type;
  bool found = false;
  if (x.ResidueCode == 'R' || x.ResidueCode == 'D') {
    const int i = TodaysRecord(rc, x.ResidueCode, list);
    if (i > 0) {
      const input::ResidueRecord& r = list.rec[i];
      amount = x.ResidueCode == 'R' ? r.Amount * r.IncorporationPct / 100 : r.Amount;
      nPct = r.NPct;
      depth = r.Depth;
      type = r.Type;
      found = true;
    }
  } else if (x.ResidueCode == 'A' && list.count > 0 && PlantingDayReached(rc) &&
             rc.DaysAfterPlanting == x.AutoResidueInt) {
    const input::ResidueRecord& r = list.rec[1];
    amount = r.Amount;
    nPct = r.NPct;
    depth = x.AutoResidueValue;
    type = r.Type;
    found = true;
  }
  if (!found) return;
  ++n.ResidueApplications;
  n.CumResidue += amount;
  if (amount <= 0) return;
  SpreadResidue(x.Soil, amount, nPct, depth, n);
  n.CumResidueN += amount * nPct / 100;
  SetTypeInUse(input::ResidueType(types, type), n);
  ResetPools(x.Soil.LayerCount, n);
}

void DailyN(const DayInputs& d, soilwater::Flood& fl, util::Messages& msg, SoilN& n) {
  const input::Experiment& x = d.x;
  const int LC = x.Soil.LayerCount;
  // 1.
  n.Layer1Denitrification = 0;
  n.TotalOrganicN = n.TotalOrganicC = 0;
  n.TotalFreshOrganicN = 0;
  real H = n.MineralisationFactor;
  // The day decomposes at the rates of the residue type in use this morning:
  // a residue of another type worked in today splits the pools by its own
  // shares at once, and its rates take over tomorrow.
  const Arr<real, kFreshPools> rate = n.DecompositionRate;
  // 2-3. Fertilizer and residue of the day.
  if (ManagedCode(x.FertilizerCode)) ApplyFertilizer(d.rc, x, d.NStress, fl.FloodDepth, msg.console(), n);
  if (ManagedCode(x.ResidueCode)) ApplyResidue(d.rc, x, d.types, n);
  // 4. The flood water's chemistry, or the dry surface's.
  if (fl.FloodDepth <= 0) {
    SurfaceLayerChemistry(d.rc.DayOfYear, x, d.wx, d.LeafAreaIndex, d.sw, fl, d.st, n);
  } else {
    FloodChemistry(d.rc.DayOfYear, x, d.wx, d.LeafAreaIndex, d.sw, fl, msg, n);
  }
  // 5. The soil urea of material 5 (urea) turns to ammonium three weeks after its application.
  if (n.FertilizerMaterial == input::material::kUrea && d.rc.DayOfYear == n.UreaReleaseDay) {
    for (int L = 1; L <= LC; ++L) {
      n.Ammonium[L] += n.Urea[L];
      n.Urea[L] = 0;
      n.UreaPpm[L] = 0;
      n.AmmoniumPpm[L] = n.Ammonium[L] * n.PpmFactor[L];
    }
    n.UreaPresent = false;
  }
  // 6. Every layer.
  for (int L = 1; L <= LC; ++L) LayerStep(d, fl, rate, L, H, n);
}

void MoveNDown(const input::Experiment& x, const soilwater::SoilWater& sw, SoilN& n) {
  if (n.UreaPresent) DownwardPass(x, sw, n.Urea, n.UreaPpm, false, false, n);
  DownwardPass(x, sw, n.Nitrate, n.NitratePpm, true, false, n);
}

void MoveNUp(const input::Experiment& x, soilwater::SoilWater& sw, SoilN& n) {
  auto up = [&](Layers<real>& mass, Layers<real>& ppm, bool nitrate) {
    if (!UpwardPass(x, sw, mass, ppm, nitrate, n)) return;
    for (int L = 1; L <= x.Soil.LayerCount; ++L)
      sw.LayerFlux[L] = sw.UpwardFlow[L] < 0 ? -sw.UpwardFlow[L] : 0;
    DownwardPass(x, sw, mass, ppm, nitrate, true, n);
  };
  if (n.UreaPresent) up(n.Urea, n.UreaPpm, false);
  up(n.Nitrate, n.NitratePpm, true);
}

}  // namespace paddy::soiln

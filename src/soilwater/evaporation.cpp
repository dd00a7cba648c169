// Water leaving the soil upward: potential evapotranspiration (Penman or
// Priestley-Taylor), soil evaporation in two stages, potential transpiration
// with its CO2 ratio, root water uptake with the water stress factors, and
// unsaturated flow between neighbour layers. The balances of water.cpp and
// flood.cpp call these steps in their order.
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string_view>

#include "soilwater/steps.h"

namespace paddy::soilwater {
namespace {

// Albedo of the canopy and the surface below it.
real CanopyAlbedo(real A0, real lai) {
  return lai > 0 ? 0.23f - (0.23f - A0) * std::exp(-0.75f * lai) : A0;
}

// True for a layer of thickness DL (cm) whose water above the lower limit,
// T, is all its extractable water EW (cm3/cm3): it is at or above its upper
// limit, and T / EW is 1 exactly.
bool AllExtractableWater(real T, real EW, real DL) {
  return T == EW && EW > 0 && std::isfinite(EW) && DL > 0 && std::isfinite(DL);
}

// (m) canopy height of the crop: tall cereals, small grains, or the rest.
constexpr std::string_view kTallCrops = "SUMZMLSG";
constexpr std::string_view kSmallGrains = "WHBA";

}  // namespace

real SaturationVapourPressure(real T) {
  return 610.78f * std::exp(17.269f * T / (T + 237.3f));
}

real VapourPressureSlope(real T) {
  return SaturationVapourPressure(T) * (2501 - 2.373f * T) * 18 / (8.314f * (T + 273) * (T + 273));
}

real PriestleyTaylor(real albedo, const weather::DailyWeather& wx, real lai) {
  const real ALB = CanopyAlbedo(albedo, lai);
  const real TD = 0.6f * wx.TempMax + 0.4f * wx.TempMin;
  const real EEQ = wx.SolarRad * 23.923f * (2.04e-4f - 1.83e-4f * ALB) * (TD + 29);
  real EO = 1.1f * EEQ;
  if (wx.TempMax > 35) {
    EO = EEQ * ((wx.TempMax - 35) * 0.05f + 1.1f);
  } else if (wx.TempMax < 5) {
    EO = EEQ * 0.01f * std::exp(0.18f * (wx.TempMax + 20));
  }
  return std::max(0.0f, EO);
}

real Penman(real albedo, const weather::DailyWeather& wx, real windHeight, real lai) {
  const real ALB = CanopyAlbedo(albedo, lai);
  const real LH = (2501 - 2.373f * wx.TempAvg) * 1000;  // (J/kg)
  const real PSY = 1.018065e8f / (LH * 0.622f);
  const real ES = (SaturationVapourPressure(wx.TempMax) + SaturationVapourPressure(wx.TempMin)) / 2;
  const real EA = SaturationVapourPressure(wx.DewPoint);
  const real VPD = ES - EA;
  const real S = (VapourPressureSlope(wx.TempMax) + VapourPressureSlope(wx.TempMin)) / 2;
  const real W2 = wx.WindRun * std::pow(2 / windHeight, 0.2f);  // (km/day) at 2 m
  const real FU = 0.0027f * (1 + 0.01f * W2);
  const real TK4 = (std::pow(wx.TempMax + 273, 4.0f) + std::pow(wx.TempMin + 273, 4.0f)) / 2;
  const real RL = (1.1f * (1 - wx.Cloudiness) - 0.1f) * (0.4f - 0.005f * std::sqrt(EA)) * 4.093e-9f * TK4;
  const real RN = ((1 - ALB) * wx.SolarRad - RL - 0) / LH * 1e6f;  // the 0 is the soil heat flux
  return std::max(0.0f, (PSY * FU * VPD + S * RN) / (S + PSY));
}

real PotentialEt(const input::Experiment& x, real albedo, const weather::DailyWeather& wx, real windHeight,
                 real lai) {
  if (x.EtMethod == 'P') return Penman(x.Soil.SoilAlbedo, wx, windHeight, lai);
  if (x.EtMethod == 'R') return PriestleyTaylor(albedo, wx, lai);
  return 0;
}

real PotentialSoilEvaporation(real pet, real lai) {
  const real EOS = lai <= 1 ? pet * (1 - 0.43f * lai) : pet / 1.1f * std::exp(-0.4f * lai);
  return std::max(0.0f, EOS);
}

void SoilEvaporationStages(const input::SoilProfile& soil, real W, SoilWater& sw) {
  const real U = sw.Stage1Limit;
  const real EOS = sw.SoilEvapPotential;
  real& S1 = sw.Stage1Sum;
  real& S2 = sw.Stage2Sum;
  real& ES = sw.SoilEvaporation;
  const auto stage2Days = [&] { sw.Stage2Days = (S2 / 3.5f) * (S2 / 3.5f); };
  const auto firstStage = [&] {
    S1 += EOS;
    if (S1 <= U) {
      ES = EOS;
    } else {
      ES = EOS - 0.4f * (S1 - U);
      S2 = 0.6f * (S1 - U);
      stage2Days();
      S1 = U;
    }
  };

  if (S1 >= U && W >= S2) {
    // The day's water restores the surface: back to the first stage.
    W -= S2;
    S2 = 0;
    sw.Stage2Days = 0;
    S1 = W <= U ? U - W : 0;
    firstStage();
  } else if (S1 >= U) {
    sw.Stage2Days += 1;
    const real ES2 = 3.5f * std::sqrt(sw.Stage2Days) - S2;
    if (W > 0) {
      const real X = 0.8f * W > ES2 ? 0.8f * W : W + ES2;
      ES = std::min(X, EOS);
    } else {
      ES = std::min(ES2, EOS);
    }
    S2 = S2 + ES - W;
    stage2Days();
  } else {
    S1 = W < S1 ? S1 - W : 0;
    firstStage();
  }

  // Never below the air-dry content of layer 1.
  const real EMAX =
      std::max(0.0f, (sw.SoilWater[1] - soil.LowerLimit[1] * sw.AirDryFactor) * soil.LayerThickness[1] * 10);
  if (EMAX < ES) {
    const bool B = S1 >= U;
    if (B && S2 > ES) {
      S2 = S2 - ES + EMAX;
      stage2Days();
    } else if (B && 0 < S2 && S2 < ES) {
      const real Y = EMAX + S1 - (ES - S2);
      S2 = std::max(0.0f, Y - U);
      S1 = std::min(Y, U);
      stage2Days();
    } else {
      S1 = S1 - ES + EMAX;
    }
    ES = EMAX;
  }
}

CanopyTerms CanopyTermsOf(real H) {
  CanopyTerms t;
  t.Known = true;
  t.H = H;
  t.D = 0.7f * std::pow(H, 0.979f);
  t.Z0 = 0.13f * std::pow(H, 0.997f);
  t.A = std::exp(3 * (1 - (t.D + t.Z0) / H));
  t.KH = H / (3 * (H - t.D));
  t.LZ = std::log((2 - t.D) / t.Z0);
  t.LH = std::log((2 - t.D) / (H - t.D));
  t.LS = std::log((t.Z0 + t.D) / 0.01f);
  return t;
}

real TranspirationRatio(real lai, const weather::DailyWeather& wx, const Text<2>& cropCode) {
  CanopyTerms terms;
  return TranspirationRatio(lai, wx, cropCode, terms);
}

real TranspirationRatio(real lai, const weather::DailyWeather& wx, const Text<2>& cropCode,
                        CanopyTerms& terms) {
  if (lai < 0.01f) return 1;
  const real U2 = wx.WindRun / 86.4f;  // (m/s)
  const std::string_view code = cropCode.view();
  const bool tall = kTallCrops.find(code) != std::string_view::npos;
  const real H = tall ? 1.5f : kSmallGrains.find(code) != std::string_view::npos ? 1.0f : 0.5f;
  if (!terms.Known || !(terms.H == H)) terms = CanopyTermsOf(H);
  const CanopyTerms& t = terms;
  const real CO2 = wx.Co2Ppm;
  real RS0, RSC;  // (s/m) stomatal resistance at the reference and the actual CO2
  if (tall) {
    RS0 = 65.845825f;
    RSC = 1 / (2.96e-8f * CO2 * CO2 + 0.0328f - 5.49e-5f * CO2) + 10;
  } else {
    RS0 = 44.701f;
    RSC = 0.0757f * CO2 + 9.72f + 10;
  }
  const real K = U2 * 0.16f;
  const real RAF = ((t.A - 1) * t.KH + t.LH) * t.LZ / K;
  const real RSS = t.LS * 5.2983174f / K;
  const real RAB = 28.072168f / K - RSS;
  const real RA = RAB + (RAF - RAB) * std::min(1.0f, lai / 3.5f);
  const real DELTA = VapourPressureSlope(wx.TempAvg) / 100;
  const real GAMMA = 1018.065f / ((2500.9f - 2.345f * wx.TempAvg) * 0.622f);
  return (DELTA + GAMMA * (1 + RS0 / (lai * RA))) / (DELTA + GAMMA * (1 + RSC / (lai * RA)));
}

void PotentialTranspiration(real lai, real canopyCover, real evap, const weather::DailyWeather& wx,
                            const Text<2>& cropCode, SoilWater& sw) {
  const real R = TranspirationRatio(lai, wx, cropCode, sw.Canopy);
  const real EO = sw.PotentialET;
  real EP = EO * canopyCover * R;
  if (EP + evap > R * EO) EP = R * EO - evap;
  sw.Transpiration = std::max(0.0f, EP);
}

void PotentialUptake(const input::SoilProfile& soil, const Layers<real>& rootLengthDensity,
                     const input::SpeciesParams& sp, SoilWater& sw) {
  const real RWMX = sp.RWMX, PORM = sp.PORM;
  real stressSum = 0, weightSum = 0;
  sw.TotalUptake = 0;
  for (int L = 1; L <= soil.LayerCount; ++L) {
    sw.LayerUptake[L] = 0;
    const real RLD = rootLengthDensity[L];
    if (RLD <= 1e-5f) continue;  // no roots: the layer counts for nothing
    const real SW = sw.SoilWater[L], LL = soil.LowerLimit[L], SAT = soil.Saturation[L];
    real F = 1;  // aeration factor; a rooted layer at or below the lower limit has no aeration stress
    if (SW > LL) {
      // The uptake rule grows without bound as ln RLD nears UptakeCoef3; the
      // per-root limit then decides.
      const real divisor = sw.UptakeCoef3 - std::log(RLD);
      const real U = divisor > 0
                         ? sw.UptakeCoef1 *
                               sw.UptakeTerm[L](std::min(sw.UptakeCoef2[L] * (SW - LL), 40.0f), util::Exp) /
                               divisor
                         : RWMX;
      // Air-filled porosity below the threshold cuts uptake linearly to 0;
      // a layer above saturation (or a threshold of 0) gives 0, not -inf.
      if (SAT - SW < PORM) F = PORM > 0 ? std::clamp((SAT - SW) / PORM, 0.0f, 1.0f) : 0;
      sw.LayerUptake[L] = std::min({U, F * RWMX, RWMX});
    }
    const real TR = soil.LayerThickness[L] * RLD;
    sw.LayerUptake[L] *= TR;
    sw.TotalUptake += sw.LayerUptake[L];
    stressSum += (1 - F) * TR;
    weightSum += TR;
  }
  sw.AerationStress = weightSum > 0 ? stressSum / weightSum : 0;
}

void WaterStressFactors(const input::SpeciesParams& sp, real floodDepth, SoilWater& sw, WaterStress& stress) {
  stress.WaterStressPhoto = stress.WaterStressExpansion = stress.DeficitFactor = 1;
  if (sw.Transpiration <= 0) return;
  const real EP1 = sw.Transpiration * 0.1f;  // (cm)
  const real RATIO = sw.TotalUptake / EP1;
  const real RWEP = sp.RWEP;
  if (floodDepth <= 0 && RATIO < 3.25f) stress.DeficitFactor = std::max(0.001f, RATIO * 0.30769232f - 0.14f);
  if (RATIO < RWEP) stress.WaterStressExpansion = sw.TotalUptake / (RWEP * EP1);
  if (sw.TotalUptake <= EP1) {
    stress.WaterStressPhoto = RATIO;
    sw.Transpiration = sw.TotalUptake * 10;  // uptake limits transpiration
  }
}

void EvaporationAndUpwardFlow(const input::SoilProfile& soil, SoilWater& sw) {
  const int LayerCount = soil.LayerCount;
  Layers<real>& SW = sw.SoilWater;
  SW[1] -= sw.SoilEvaporation * 0.1f / soil.LayerThickness[1];

  const int M = soil.LayerThickness[1] < 5 ? 2 : 1;
  for (int L = M; L <= LayerCount - 1; ++L) {
    const real DL = soil.LayerThickness[L], DL1 = soil.LayerThickness[L + 1];
    const real EW = sw.ExtractableWater[L], EW1 = sw.ExtractableWater[L + 1];
    const real LL = soil.LowerLimit[L], LL1 = soil.LowerLimit[L + 1];
    const real T1 = std::clamp(SW[L] - LL, 0.0f, EW);
    const real T2 = std::clamp(SW[L + 1] - LL1, 0.0f, EW1);
    const real SW1 = SW[L];
    real& FLOW = sw.UpwardFlow[L];
    if (AllExtractableWater(T1, EW, DL) && AllExtractableWater(T2, EW1, DL1)) {
      FLOW = 0;  // no gradient: T2 / EW1 - T1 / EW is 1 - 1, whatever the diffusivity
    } else {
      const real DBAR = std::min(
          100.0f, 0.88f * sw.DiffusivityTerm[L](35.4f * 0.5f * (T1 * DL + T2 * DL1) / (DL + DL1), util::Exp));
      FLOW = (EW * DL + EW1 * DL1) * (T2 / EW1 - T1 / EW) / (DL + DL1) * DBAR / ((DL + DL1) * 0.5f);
    }
    if (FLOW > 0 && SW[L] <= soil.UpperLimit[L]) {
      SW[L] = SW1 + FLOW / DL;
      if (SW[L] > soil.UpperLimit[L]) {
        FLOW -= (SW[L] - soil.UpperLimit[L]) * DL;
        SW[L] = soil.UpperLimit[L];
      }
      SW[L + 1] -= FLOW / DL1;
      if (SW[L + 1] < LL1) {
        FLOW -= (LL1 - SW[L + 1]) * DL1;
        SW[L] = SW1 + FLOW / DL;
        SW[L + 1] = LL1;
      }
    } else if (FLOW <= 0 && SW[L] >= LL) {
      SW[L] = SW1 + FLOW / DL;
      if (SW[L] < LL) {
        FLOW += (LL - SW[L]) * DL;
        SW[L] = LL;
      }
      SW[L + 1] -= FLOW / DL1;
      if (SW[L + 1] > soil.Saturation[L + 1]) {
        FLOW += (SW[L + 1] - soil.Saturation[L + 1]) * DL1;
        SW[L] = SW1 + FLOW / DL;
        SW[L + 1] = soil.Saturation[L + 1];
      }
    }
    // Otherwise nothing moves; the computed flow stays for the solute movement.
  }
}

void UptakeRemoval(const input::SoilProfile& soil, SoilWater& sw) {
  const int LayerCount = soil.LayerCount;
  if (sw.Transpiration <= 0) {
    // Nothing is taken; the room to saturation keeps its last value.
    sw.TotalUptake = 0;
    for (int L = 1; L <= LayerCount; ++L) sw.LayerUptake[L] = 0;
    return;
  }
  const real EP = sw.Transpiration * 0.1f;  // (cm)
  const real WUF = sw.TotalUptake < EP ? 1 : EP / sw.TotalUptake;
  sw.TotalUptake = 0;
  for (int L = 1; L <= LayerCount; ++L) {
    const real LL = soil.LowerLimit[L], T = soil.LayerThickness[L];
    // A layer that the soil evaporation has dried to its lower limit since
    // the potential uptake was worked out gives no water and counts in no
    // total, but keeps its potential uptake, which the P supply reads.
    if (sw.SoilWater[L] <= LL) continue;
    sw.LayerUptake[L] *= WUF;
    sw.SoilWater[L] -= sw.LayerUptake[L] / T;
    if (sw.SoilWater[L] < LL) {
      sw.LayerUptake[L] -= (LL - sw.SoilWater[L]) * T;
      sw.SoilWater[L] = LL;
    }
    sw.TotalUptake += sw.LayerUptake[L];
  }
  // The flood management of the next day reads the room left.
  sw.RoomToSaturate = RoomToSaturate(soil, sw);
  sw.Transpiration = sw.TotalUptake * 10;
}

}  // namespace paddy::soilwater

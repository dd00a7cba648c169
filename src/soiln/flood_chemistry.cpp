// The daily N chemistry at the soil surface, in sub-daily steps: in the
// flood water on days with standing water (algae and their N, pH, urea
// hydrolysis, ammonia loss, nitrification in the oxidised layer, exchange
// with layer 1), and in the oxidised surface layer on dry days after a
// surface placement. The state and the exchange are in flood_n.cpp.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "soiln/flood_n.h"
#include "soiln/surface_soil.h"

namespace paddy::soiln {
namespace {

constexpr std::string_view kDriedUpMessage = "  ** Soil dried up while in FCHEM **\n";

constexpr real kAbundantAlgae = 0.2f;     // (index) algae this abundant need twelve steps a day
constexpr real kMaxAlgalUptake = 8;       // (kg N/ha) most N the algae take up from the flood
constexpr real kAlgalUptakeStart = 0.8f;  // (kg N/ha) flood N above which the algae take it up
constexpr int kFineSteps = 12;
constexpr int kWarmStep = 6;  // the single step of a coarse day: the warm part of the day

// The sub-daily steps of today.
struct StepRange {
  int first, last;
};

// (degC) air temperature of sub-daily step i (1..12) from the day's extremes.
real StepTemperature(const weather::DailyWeather& wx, int i) {
  const real K = static_cast<real>(i <= 6 ? 7 - i : i - 6);
  return (0.931f + 0.114f * K - 0.0703f * K * K + 0.0053f * K * K * K) * (wx.TempMax + 2 - wx.TempMin) +
         wx.TempMin;
}

// Steps i and 13 - i have one temperature (the curve is symmetric about
// midday): the step whose temperature terms step i can reuse, 0 if none.
int EarlierTwinStep(int i, int firstStep) {
  return i > 6 && 13 - i >= firstStep ? 13 - i : 0;
}

// The temperature terms of Henry's constant and of the nitrification rate of
// each of today's steps: exp(H0 - 8621.06/TK - 25.6767 ln TK + 0.035388 TK)
// and exp(N0 - 6602/TK); the flood water and the dry surface differ only in
// H0 and N0.
struct StepTerms {
  Arr<real, kFineSteps> Henry{}, Nitrifying{};
};
StepTerms TemperatureTerms(const weather::DailyWeather& wx, StepRange steps, real H0, real N0) {
  StepTerms t;
  for (int i = steps.first; i <= steps.last; ++i) {
    if (const int e = EarlierTwinStep(i, steps.first); e > 0) {
      t.Henry[i] = t.Henry[e];
      t.Nitrifying[i] = t.Nitrifying[e];
      continue;
    }
    const real TK = StepTemperature(wx, i) + 273.15f;
    t.Henry[i] = std::exp(H0 - 8621.06f / TK - 25.6767f * std::log(TK) + 0.035388f * TK);
    t.Nitrifying[i] = std::exp(N0 - 6602 / TK);
  }
  return t;
}

// sin(i pi / 12) of the steps 1..12, with the two roundings of pi the wind
// and the pH curves use; the same every day, so worked out once.
struct StepSines {
  Arr<real, kFineSteps> Wind, Ph;
};
const StepSines kStepSines = [] {
  StepSines s;
  for (int i = 1; i <= kFineSteps; ++i) {
    s.Wind[i] = std::sin(static_cast<real>(i) * 3.141593f / 12);
    s.Ph[i] = std::sin(static_cast<real>(i) * 3.1412f / 12);
  }
  return s;
}();

// Algal growth index of a temperature (degC): rising from 15 degC, falling above 30.
real TemperatureIndex(real T) {
  const real TI = T < 30 ? (T - 15) * 0.1f : 1 - (T - 30) * 0.05f;
  return std::min(1.0f, TI);
}

// Start of the day: the fine steps end on FineStepEndDay.
void StartStepPlan(int dayOfYear, FloodN& f) {
  if (dayOfYear == f.FineStepEndDay) f.FineStepEnded = true;
  f.StepMode = f.FineStepEnded ? kOneStepMode : kTwelveStepMode;
}

// After the algae update: abundant algae need the twelve steps, scarce ones
// keep the mode of the fertilizer timing.
StepRange FinishStepPlan(bool scarceAlgae, FloodN& f) {
  f.StepMode = scarceAlgae ? f.StepMode : kTwelveStepMode;
  if (f.StepMode == kOneStepMode) {
    f.StepsPerDay = 1;
    return {kWarmStep, kWarmStep};
  }
  f.StepsPerDay = kFineSteps;
  return {1, kFineSteps};
}

// The wind term of step i from the day's evaporation amplitude WA; steps 7
// to 9 keep the value of step 6.
void StepWind(int i, real WA, real& wind) {
  if (i <= 6 || i >= 10) wind = std::fabs(kStepSines.Wind[i] * WA + 0.08f);
}

// The algae take up flood N once between set-ups and release it to the soil's
// fresh organic N after their second day of decline.
void AlgaeTakeAndRelease(SoilN& n) {
  FloodN& f = n.Flood;
  if (f.AlgaeDied) return;
  if (!f.AlgaeTookN) {
    const real TN = f.FloodNitrate + f.FloodAmmonium;
    real X = 0;
    bool take = false;
    if (TN > kAlgalUptakeStart) {
      X = std::min(TN, kMaxAlgalUptake);
      take = true;
    } else if (f.AlgaeDeclineDays == 1 && TN > 0) {
      X = TN;
      take = true;
    }
    if (take) {
      f.FloodNitrate -= f.FloodNitrate * X / TN;
      f.FloodAmmonium -= f.FloodAmmonium * X / TN;
      f.AlgaeTookN = true;
      f.AlgalN = X;
    }
  }
  if (f.Algae < f.PreviousAlgae) {
    if (++f.AlgaeDeclineDays == 2) {
      f.AlgaeDied = true;
      n.FreshOrganicN[1] += f.AlgalN;
      f.AlgalN = 0;
    }
  } else {
    f.AlgaeDeclineDays = 0;
  }
}

// The pH raising power of `hydrolysedPpm` mg N/L of urea just hydrolysed:
// 10 less its negative log molarity; the caller scales it by light / 10.
real HydrolysisPhRise(real hydrolysedPpm) {
  return 10 - std::min(10.0f, -std::log10(hydrolysedPpm * 0.001f / 14));
}

// What every sub-daily step of the dry surface reads, fixed for the day.
// The layer values are those of layer 1.
struct SurfaceDay {
  real SW, LL, UL, SAT;  // (cm3/cm3) water content, lower and upper limit, saturation
  real pH;               // (pH) of the soil
  real LT;               // (0-1) light the algae receive through the canopy
  real UB;               // (fraction/step) urea hydrolysis of the soil, from its carbon
  real WA;               // (mm) amplitude of the wind term, from the soil evaporation
  real SoilEvaporation;  // (mm/day)
  real Z1;               // (cm) thickness of layer 1
  bool Neutral;          // the material's ammonium does not raise the surface pH
  int NitrogenOption;
};

// Algae of the dry surface for the day: growth limited by water, soil
// temperature, light, the growth cap and the surface N; shaded under a
// canopy of LAI above 1.5; kept between 0.05 and 1. Sets the light index.
void SurfaceAlgae(const SurfaceDay& y, real LAI, real soilTemp, FloodN& f) {
  f.LightIndex = y.SW == y.SAT ? y.LT : 1;
  const real TI = TemperatureIndex(soilTemp);
  const real WI = y.SW >= y.UL ? 1 : (y.SAT - y.UL) / (y.SAT - y.SW);
  const real G = std::min({WI, TI, f.LightIndex, f.AlgalGrowthCap, f.SurfaceNitrogenIndex});
  f.Algae = (4 - f.Algae) * G * f.Algae;
  if (LAI > 1.5f) f.Algae = std::min(f.Algae, f.LightIndex);
  f.Algae = std::clamp(f.Algae, 0.05f, 1.0f);
}

// The urea hydrolysed in the oxidised layer in one step, and the wetness
// factor of the surface it was limited by.
struct SurfaceHydrolysis {
  real HYD;  // (kg N/ha)
  real WF;   // (-) water factor of the surface soil
};

// Urea hydrolysis in the oxidised layer in one step at air temperature T,
// limited by temperature and by a dry surface; the urea leaves the oxidised
// layer and layer 1 and joins layer 1's ammonium.
SurfaceHydrolysis HydrolyseSurfaceUrea(const SurfaceDay& y, real T, SoilN& n) {
  FloodN& f = n.Flood;
  const real TF = std::clamp(0.04f * T - 0.2f, 0.0f, 1.0f);
  const real WF = std::max(0.0f, (y.SW - y.LL / 2) / (y.UL - y.LL / 2));
  const real WU = std::clamp(y.SW >= y.UL ? 1.0f : WF + 0.2f, 0.0f, 1.0f);
  const real HYD = std::min(TF, WU) * std::max(0.25f * f.Algae, y.UB) * f.OxUrea;
  f.OxUrea -= HYD;
  n.Urea[1] -= HYD;
  n.Ammonium[1] += HYD;
  return {HYD, WF};
}

// The surface pH of step i: the cycle the algae drive in the morning steps
// (with a smaller amplitude for a neutral material once nitrate is no
// poorer than ammonium), at least 7.2 on a very wet surface, raised by the
// urea just hydrolysed; kept between the soil's pH and 9.
void SurfaceStepPh(const SurfaceDay& y, int i, SurfaceHydrolysis h, FloodN& f) {
  const real PA = y.Neutral && f.OxAmmoniumPpm <= f.OxNitratePpm ? 0.6f : 2 * f.Algae + 0.75f;
  if (i <= 6) f.SurfaceBasePh = y.pH + kStepSines.Ph[i] * PA;
  if (h.WF > 1.5f && f.SurfaceBasePh < 7.2f) f.SurfaceBasePh = 7.2f;
  if (h.HYD > 0.001f) f.SurfacePh = f.SurfaceBasePh + HydrolysisPhRise(f.OxPpmFactor * h.HYD) * y.LT / 10;
  f.SurfacePh = std::clamp(f.SurfacePh, y.pH, 9.0f);
}

// Ammonia lost from the oxidised layer in step i (air temperature TK in K,
// Henry's term H) out of its ammonium X (kg N/ha): the dissolved ammonia,
// which does not rise after the morning steps and is no more than the layer
// can give above its least amount, volatilises with the wind; none under the
// option without surface ammonia loss. Returns the ammonium left.
real SurfaceAmmoniaLoss(const SurfaceDay& y, int i, real TK, real H, real X, SoilN& n) {
  FloodN& f = n.Flood;
  const real CX = f.OxPpmFactor * X;
  if (i <= 6 || CX <= f.SurfaceAmmoniaPpm)
    f.SurfaceAmmoniaPpm = CX / (std::pow(10.0f, 2729.92f / TK + 0.09018f - f.SurfacePh) + 1);
  if (f.SurfaceAmmoniaPpm > 0 && f.SurfaceAmmoniaPpm <= 1e-5f) f.SurfaceAmmoniaPpm = 0;
  const real XA = std::max(0.0f, X - f.OxAmmoniumMin);
  if (f.SurfaceAmmoniaPpm / f.OxPpmFactor > XA) f.SurfaceAmmoniaPpm = f.OxPpmFactor * XA;

  const real W = 7.15f * f.SurfaceWind;
  const real Y = f.SurfaceAmmoniaPpm * 0.001f / 14 * 10 / H;
  real V = 0.00086f * Y * Y * W + 0.0014f * W + 0.0012f * Y;
  if (y.NitrogenOption == input::nitrogen_option::kNoSurfaceAmmoniaLoss || Y <= 0) V = 0;
  V = std::min(V, XA);
  f.DailyAmmoniaLoss += V;
  f.CumAmmoniaLoss += V;
  X -= V;
  f.OxAmmoniumPpm = f.OxPpmFactor * X;
  n.Ammonium[1] -= V;
  return X;
}

// Nitrification of the oxidised layer in one step (temperature term
// `nitrifying`) out of its ammonium X (kg N/ha), by the surface's water and
// pH; the layer keeps its least ammonium, and a trace below 1e-5 kg N/ha is
// none. Moves the N from ammonium to nitrate in layer 1 and the oxidised layer.
void SurfaceNitrification(const SurfaceDay& y, real nitrifying, real X, SoilN& n) {
  FloodN& f = n.Flood;
  real WN;
  if (y.SW >= y.UL) {
    WN = 0.5f;
  } else {
    const real P = n.WaterFilledPorosity[1];
    WN = P <= 0.7f ? 1.43f * P : 3.33f - 3.33f * P;
  }
  const real PN = std::clamp(0.3f * f.SurfacePh - 1.8f, 0.0f, 1.0f);
  const real R = std::min(0.9f, WN * nitrifying * PN / 13);
  real NIT = R * n.Ammonium[1] * f.OxidisedLayerDepth / y.Z1;
  X = std::max(X, f.OxAmmoniumMin);
  if (X - NIT <= f.OxAmmoniumMin) NIT = X - f.OxAmmoniumMin;
  if (std::fabs(NIT) < 1e-5f) NIT = 0;
  NIT = std::min(NIT, n.Ammonium[1]);
  n.Ammonium[1] -= NIT;
  n.Nitrate[1] += NIT;
  f.OxAmmonium = X - NIT;
  f.OxNitrate += NIT;
  f.DailySurfaceNitrification += NIT;
  RefreshLayer1Ppm(n);
}

}  // namespace

void FloodChemistry(int dayOfYear, const input::Experiment& x, const weather::DailyWeather& wx,
                    real leafAreaIndex, const soilwater::SoilWater& sw, soilwater::Flood& fl,
                    util::Messages& msg, SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  FloodN& f = n.Flood;
  const real LAI = leafAreaIndex;
  // The day's mean depth stands for the flood in every step.
  const real D = (fl.FloodDepth + fl.FloodDepthForChem) / 2;
  if (D <= 0) {
    msg.write(kDriedUpMessage);
    FloodNToSoil(n);
    fl.FloodChemReset = true;
    return;
  }
  StartStepPlan(dayOfYear, f);
  const real TM = (wx.TempMax + wx.TempMin) / 2;
  f.LightIndex = 1 - std::exp(-std::exp(-0.65f * LAI) * 0.9f * wx.SolarRad / 5);
  const real UB = std::min(1.0f, 0.008f + 0.005f * Layer1Carbon(n));
  const real WA = 0.38f * sw.FloodEvaporation;
  f.DailyAmmoniaLoss = 0;
  f.DailySurfaceNitrification = 0;
  f.TempIndex = TemperatureIndex(TM);

  const real G = std::min({f.TempIndex, f.LightIndex, f.AlgalGrowthCap, f.NitrogenIndex});
  f.Algae = (3 - f.Algae) * G * f.Algae;
  if (LAI > 1) f.Algae = std::min(f.Algae, f.LightIndex);
  f.Algae = std::clamp(f.Algae, 0.1f, 1.0f);
  AlgaeTakeAndRelease(n);
  f.PreviousAlgae = f.Algae;
  const StepRange steps = FinishStepPlan(f.Algae < kAbundantAlgae, f);

  const real PHF = std::max(0.0f, std::min(1.0f, 0.3f * Layer1Ph(n) - 1.65f));
  const StepTerms terms = TemperatureTerms(wx, steps, 155.559f, 24.1f);
  for (int i = steps.first; i <= steps.last; ++i) {
    const real T = StepTemperature(wx, i), TK = T + 273.15f;
    StepWind(i, WA, f.HourlyWind);
    if (i == 6) f.NitrogenIndex = std::min(1.0f, (f.FloodNitratePpm + f.FloodAmmoniumPpm) / 15 + 0.1f);

    // Urea hydrolysis, none at 5 degC and below.
    const real TF = std::max(0.0f, std::min(0.9f, 0.04f * T - 0.2f));
    f.FloodHydrolysis = std::max(0.1f * f.Algae, UB) * TF * f.FloodUrea;
    f.FloodUrea -= f.FloodHydrolysis;
    const real A4 = f.FloodAmmonium + f.FloodHydrolysis;

    // The pH follows the algae through the day, raised by the hydrolysis.
    if (i <= 6 || i >= 9) {
      f.FloodPh = 7 + kStepSines.Ph[i] * (2 * f.Algae + 0.5f);
      if (f.FloodHydrolysis > 0.05f)
        f.FloodPh += HydrolysisPhRise(f.FloodHydrolysis * 100 / D) * f.LightIndex / 10;
    }
    f.FloodPh = std::max(7.0f, f.FloodPh);

    // Dissolved ammonia; in steps 7 to 9 it does not rise.
    const real C4 = A4 * 100 / D;
    if (!(f.FloodAmmoniaPpm < C4 && i >= 7 && i <= 9))
      f.FloodAmmoniaPpm = C4 / (std::pow(10.0f, 0.09018f + 2729.92f / TK - f.FloodPh) + 1);
    const real AN = D * f.FloodAmmoniaPpm * 0.01f;

    // Volatilisation, sheltered by a canopy.
    const real W = LAI > 1 ? 5.75f * f.HourlyWind / (1.5f * LAI) : 7.15f * f.HourlyWind;
    const real H = terms.Henry[i];
    const real Y = std::max(1e-15f, f.FloodAmmoniaPpm * 0.001f / 14 * 10 / H);
    real V = 0.036f * Y + 0.0082f * W + 3.6e-5f * Y * Y * W * D;
    if (x.NitrogenOption == input::nitrogen_option::kNoFloodAmmoniaLoss || Y <= 0 || f.FloodAmmoniaPpm <= 0 ||
        V <= 0)
      V = 0;
    const real loss = std::max(0.0f, std::min({A4, AN, V}));
    f.FloodAmmonium = A4 - loss;
    f.DailyAmmoniaLoss += loss;
    f.CumAmmoniaLoss += loss;
    f.FloodAmmoniumPpm = f.FloodAmmonium * 100 / D;
    f.FloodTotalN = f.FloodUrea + f.FloodAmmonium + f.FloodNitrate;
    f.FloodTotalNPpm = f.FloodTotalN * 100 / D;

    // Nitrification in the oxidised layer at the top of layer 1.
    const real R = std::min(0.9f, terms.Nitrifying[i] * 0.15f * PHF / 13);
    const real NIT =
        std::min(R * n.Ammonium[1] * f.OxidisedLayerDepth / soil.LayerThickness[1], n.Ammonium[1]);
    n.Ammonium[1] -= NIT;
    n.Nitrate[1] += NIT;
    f.DailySurfaceNitrification += NIT;
    RefreshLayer1Ppm(n);

    OxidisedLayerFromLayer1(n);
    for (Species sp : {Species::Urea, Species::Nitrate, Species::Ammonium})
      Exchange(sp, kFloodExchange, D, soil, sw, fl.PuddledField, n);
  }
}

void SurfaceLayerChemistry(int dayOfYear, const input::Experiment& x, const weather::DailyWeather& wx,
                           real leafAreaIndex, const soilwater::SoilWater& sw, const soilwater::Flood& fl,
                           const soilwater::SoilTemperature& st, SoilN& n) {
  const input::SoilProfile& soil = x.Soil;
  FloodN& f = n.Flood;
  // Without the set-up (water not simulated) there is no oxidised layer.
  if (!n.SurfaceApplication || f.OxidisedLayerDepth <= 0) return;
  const real LAI = leafAreaIndex;

  StartStepPlan(dayOfYear, f);
  f.OxPpmFactor = 1 / (f.OxidisedLayerDepth * SoilDensity(soil, 1) * 0.1f);
  f.OxUrea = std::min(f.OxUrea, n.Urea[1]);
  f.OxAmmonium = std::min(f.OxAmmonium, n.Ammonium[1]);
  f.OxNitrate = std::min(f.OxNitrate, n.Nitrate[1]);

  const int M = n.FertilizerMaterial;
  const SurfaceDay y{
      .SW = sw.SoilWater[1],
      .LL = soil.LowerLimit[1],
      .UL = soil.UpperLimit[1],
      .SAT = soil.Saturation[1],
      .pH = Layer1Ph(n),
      .LT = 1 - std::exp(-std::exp(-0.85f * LAI) * (1 - soil.SoilAlbedo) * wx.SolarRad / 10),
      .UB = std::clamp(0.25f + 0.075f * Layer1Carbon(n), 0.25f, 1.0f),
      .WA = 0.38f * sw.SoilEvaporation,
      .SoilEvaporation = sw.SoilEvaporation,
      .Z1 = soil.LayerThickness[1],
      .Neutral = (M >= 0 && M <= 3) || M == 8 || (M >= 11 && M <= 50),
      .NitrogenOption = x.NitrogenOption,
  };
  SurfaceAlgae(y, LAI, st.SoilTemp[1], f);

  f.DailyAmmoniaLoss = 0;
  f.DailySurfaceNitrification = 0;
  const StepRange steps = FinishStepPlan(f.Algae <= kAbundantAlgae, f);
  const StepTerms terms = TemperatureTerms(wx, steps, 158.559f, 21.4f);
  for (int i = steps.first; i <= steps.last; ++i) {
    const real T = StepTemperature(wx, i), TK = T + 273.15f;
    StepWind(i, y.WA, f.SurfaceWind);
    f.SurfaceWind = std::max(f.SurfaceWind, y.SoilEvaporation / 24);
    if (i == 6) f.SurfaceNitrogenIndex = (f.OxNitratePpm + f.OxAmmoniumPpm) / 10 + 0.1f;
    f.SurfaceNitrogenIndex = std::min(1.0f, f.SurfaceNitrogenIndex);

    const SurfaceHydrolysis h = HydrolyseSurfaceUrea(y, T, n);
    SurfaceStepPh(y, i, h, f);
    const real X = SurfaceAmmoniaLoss(y, i, TK, terms.Henry[i], f.OxAmmonium + h.HYD, n);
    SurfaceNitrification(y, terms.Nitrifying[i], X, n);
    for (Species sp : {Species::Urea, Species::Nitrate, Species::Ammonium})
      Exchange(sp, kSurfaceExchange, 0, soil, sw, fl.PuddledField, n);
  }
}

}  // namespace paddy::soiln

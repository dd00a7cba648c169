// The soil water balance: the initialisation of the first day, the daily
// driver (irrigation, snow, the upland balance, the season totals and the
// stress sums), curve-number runoff, the infiltration and drainage cascades
// and the water table. The flooded balance of a bunded field is in flood.cpp,
// evaporation and root uptake in evaporation.cpp.
#include <algorithm>
#include <string_view>

#include "soiln/soiln.h"
#include "soilwater/soilwater.h"
#include "soilwater/steps.h"

namespace paddy::soilwater {
namespace {

constexpr real kDrainMargin = 0.003f;  // (cm3/cm3) a layer drains only this far above its upper limit
constexpr std::string_view kScheduledCodes = "AFRDPW";  // irrigation codes the scheduler serves

// A layer's downward flux, limited by its saturated conductivity (cm/h over
// a day) when that is given.
real ConductivityLimit(const input::SoilProfile& soil, int L, real flux) {
  return soil.SatConductivity[L] > 0 ? std::min(flux, soil.SatConductivity[L] * 24) : flux;
}

// First simulated day: the solute layer count, the irrigation judgement
// depth (the top three layers when not given), the stress history and the
// root uptake constants of all 20 layers.
void FirstWaterDay(const input::Experiment& x, SoilWater& sw) {
  const input::SoilProfile& soil = x.Soil;
  const int LayerCount = soil.LayerCount;
  sw.SoluteLayerCount = LayerCount;
  sw.IrrigationDepth = x.IrrigationDepth;
  if (sw.IrrigationDepth <= 0) {
    sw.IrrigationDepth = 0;
    for (int L = 1; L <= std::min(3, LayerCount); ++L) sw.IrrigationDepth += soil.LayerThickness[L];
  }
  sw.IrrigationDeficit = 0;
  sw.WaterStressHistory.fill(1.0f);
  sw.UptakeCoef1 = 0.00132f;
  sw.UptakeCoef3 = 7.01f;
  for (int L = 1; L <= kMaxLayers; ++L)
    sw.UptakeCoef2[L] = soil.LowerLimit[L] > 0.3f ? 45.0f : 120 - 250 * soil.LowerLimit[L];
}

// Snow: on a freezing day the rain is held as snow; on a warmer day part of
// the snow melts into the day's rain (the weather record shows the change to
// every later process of the day).
void Snow(weather::DailyWeather& wx, SoilWater& sw) {
  if (wx.TempMax > 1.0f && sw.Snow == 0) return;
  if (wx.TempMax <= 1.0f) {
    sw.Snow += wx.Rain;
    sw.WaterInput -= wx.Rain;
    wx.Rain = 0;
  } else {
    real melt = std::min(sw.Snow, wx.TempMax + 0.4f * wx.Rain);
    sw.Snow -= melt;
    sw.WaterInput += melt;
    wx.Rain += melt;
  }
}

// The day's balance of a field without bunds, in its fixed order.
void UplandBalance(const DayInputs& d, const weather::DailyWeather& wx, real windHeight, SoilWater& sw,
                   WaterStress& stress, const Flood& fl, soiln::SoilN& n) {
  const control::RunControl& rc = d.rc;
  const input::Experiment& x = d.x;
  const input::SpeciesParams& sp = d.sp;
  const crop::Crop& cr = d.cr;
  const input::SoilProfile& soil = x.Soil;
  const bool nitrogen = x.NitrogenSwitch == 'Y';
  const bool crop = CropPresent(rc);
  const real lai = cr.LeafAreaIndex;
  if (wx.Rain > kNoWater) CurveNumberRunoff(soil, wx.Rain, sw);
  if (sw.Irrigation > kNoWater) {  // irrigation never runs off
    sw.InfiltrationMm += sw.Irrigation;
    sw.InfiltrationCm += sw.Irrigation * 0.1f;
  }
  if (sw.InfiltrationCm <= kNoWater) {
    DrainageCascade(soil, sw);
  } else {
    InfiltrationCascade(soil, sw);
  }
  sw.LayerFluxCopy = sw.LayerFlux;
  if (nitrogen && sw.DrainFlag == 1) soiln::MoveNDown(x, sw, n);
  if (crop) PotentialUptake(soil, cr.RootLengthDensity, sp, sw);
  if (x.EtMethod == 'P' || x.EtMethod == 'R') {
    sw.PotentialET = PotentialEt(x, soil.SoilAlbedo, wx, windHeight, lai);
    sw.SoilEvapPotential = PotentialSoilEvaporation(sw.PotentialET, lai);
    SoilEvaporationStages(soil, sw.InfiltrationMm, sw);
    if (crop) PotentialTranspiration(lai, rc.CanopyCover, sw.SoilEvaporation, wx, x.CropCode, sw);
  }
  if (crop) WaterStressFactors(sp, fl.FloodDepth, sw, stress);
  EvaporationAndUpwardFlow(soil, sw);
  if (nitrogen && sw.DrainFlag == 1) soiln::MoveNUp(x, sw, n);
  UptakeRemoval(soil, sw);
  UpdateWaterTable(soil, sw);
}

// Season totals, the delayed stress, the automatic irrigation judgement over
// IrrigationDepth and the profile totals.
void DailyTotals(const input::SoilProfile& soil, const weather::DailyWeather& wx, const WaterStress& stress,
                 const Flood& fl, SoilWater& sw) {
  const int LayerCount = soil.LayerCount;
  sw.ActualET = sw.SoilEvaporation + sw.Transpiration + sw.FloodEvaporation;
  sw.CumTranspiration += sw.Transpiration;
  sw.CumET += sw.ActualET;
  sw.CumSoilEvap += sw.SoilEvaporation;
  sw.CumPotentialET += sw.PotentialET;
  sw.CumFloodEvap += sw.FloodEvaporation;
  sw.CumPercolation += fl.DailyPercolation;
  sw.CumPrecip += wx.Rain;
  sw.CumDrainage += sw.Drainage;
  sw.CumRunoff += sw.Runoff;

  sw.DelayedWaterStress = sw.WaterStressHistory[5];
  for (int i = 5; i >= 2; --i) sw.WaterStressHistory[i] = sw.WaterStressHistory[i - 1];
  sw.WaterStressHistory[1] = stress.WaterStressPhoto;

  real depth = 0, AV = 0, CAP = 0;
  for (int L = 1; L <= LayerCount && depth < sw.IrrigationDepth; ++L) {
    real part = std::min(soil.LayerThickness[L], sw.IrrigationDepth - depth);
    AV += (sw.SoilWater[L] - soil.LowerLimit[L]) * part;
    CAP += (soil.UpperLimit[L] - soil.LowerLimit[L]) * part;
    depth += soil.LayerThickness[L];
  }
  // The profile reader keeps UpperLimit > LowerLimit, so CAP > 0 for any
  // positive depth.
  sw.AvailableFraction = CAP > 0 ? AV / CAP : 1;
  sw.IrrigationDeficit = std::max(0.0f, CAP - AV);

  sw.TotalSoilWater = 0;
  for (int L = 1; L <= LayerCount; ++L) sw.TotalSoilWater += sw.SoilWater[L] * soil.LayerThickness[L];
  sw.AvailableSoilWater = std::max(0.0f, sw.TotalSoilWater - sw.TotalLowerLimitWater);
}

}  // namespace

bool CropPresent(const control::RunControl& rc) {
  return rc.PlantingDate >= 1 && rc.PlantingDate < rc.Today;
}

void InitialiseWater(const input::Experiment& x, SoilWater& sw) {
  const input::SoilProfile& soil = x.Soil;
  const int LayerCount = soil.LayerCount;
  // TotalSoilWater is the plain sum below: it starts from 0 every run, also
  // in the later years of a sequence.
  sw.TotalLowerLimitWater = 0;
  sw.SaturationWater = 0;
  sw.ProfileDepth = 0;
  sw.TotalSoilWater = 0;
  sw.CumPrecip = sw.CumRunoff = sw.CumDrainage = sw.CumSoilEvap = sw.CumTranspiration = sw.CumET = 0;
  sw.CumFloodEvap = sw.CumPotentialET = sw.CumPercolation = 0;
  if (x.WaterSwitch != 'Y') {
    sw.AvailableSoilWater = 0;
    sw.InitialTotalSoilWater = 0;
    return;
  }
  sw.Stage1Limit = soil.Stage1Limit > 0 ? soil.Stage1Limit : 6.0f;
  const real U = sw.Stage1Limit;

  // The air-dry content of layer 1 as a fraction of its lower limit; a very
  // thick top layer would make the rule negative and let evaporation dry
  // the layer below zero, so the fraction stops at 0.
  const real T1 = soil.LayerThickness[1];
  sw.AirDryFactor = std::max(0.0f, 0.9f - (T1 - 30) * (T1 - 30) * 0.00038f);
  const real LL1 = soil.LowerLimit[1], UL1 = soil.UpperLimit[1];
  if (sw.SoilWater[1] < LL1 * sw.AirDryFactor) sw.SoilWater[1] = LL1 * sw.AirDryFactor;

  // Evaporation stages from the dryness of layer 1.
  const real f = std::max(0.0f, (sw.SoilWater[1] - LL1) / (UL1 - LL1));
  const real S = (UL1 - sw.SoilWater[1]) * T1 * 10;
  if (f < 1 && S > U) {
    sw.Stage1Sum = U;
    sw.Stage2Sum = S - U;
    sw.Stage2Days = (sw.Stage2Sum / 3.5f) * (sw.Stage2Sum / 3.5f);
  } else if (f < 1) {
    sw.Stage1Sum = S;
    sw.Stage2Sum = 0;
    sw.Stage2Days = 0;
  } else {
    sw.Stage1Sum = sw.Stage2Sum = sw.Stage2Days = 0;
  }
  sw.DrainFlag = 0;

  for (int L = 1; L <= LayerCount; ++L) {
    const real T = soil.LayerThickness[L];
    sw.ExtractableWater[L] = soil.UpperLimit[L] - soil.LowerLimit[L];
    sw.ProfileDepth += T;
    sw.TotalSoilWater += sw.SoilWater[L] * T;
    sw.TotalLowerLimitWater += soil.LowerLimit[L] * T;
    sw.SaturationWater += soil.Saturation[L] * T;
  }
  sw.AvailableSoilWater = std::max(0.0f, sw.TotalSoilWater - sw.TotalLowerLimitWater);
  sw.CurveNumber = std::clamp(soil.CurveNumber, 1.5f, 100.0f);
  sw.RetentionMax = (100 / sw.CurveNumber - 1) * 254;
  sw.InitialTotalSoilWater = sw.TotalSoilWater;
}

void DailyWater(const DayInputs& d, weather::DailyWeather& wx, crop::Setup& set, WaterState& w,
                soiln::SoilN& n) {
  const control::RunControl& rc = d.rc;
  const input::Experiment& x = d.x;
  SoilWater& sw = w.sw;
  WaterStress& stress = w.stress;
  Flood& fl = w.fl;
  const int LayerCount = x.Soil.LayerCount;
  if (rc.Today == rc.SimStart) FirstWaterDay(x, sw);

  // Fluxes of the day. Drainage too: a flooded day runs no cascade and must
  // not count yesterday's drainage again. Method "Z" carries the evaporation
  // and transpiration of the day before.
  sw.Irrigation = 0;
  sw.Runoff = 0;
  sw.InfiltrationMm = sw.InfiltrationCm = 0;
  sw.PotentialET = 0;
  sw.Drainage = 0;
  fl.DailyPercolation = 0;
  stress.WaterStressPhoto = stress.WaterStressExpansion = stress.DeficitFactor = 1;
  for (int L = 1; L <= LayerCount; ++L) {
    sw.LayerFlux[L] = 0;
    sw.UpwardFlow[L] = 0;
  }
  if (x.EtMethod != 'Z') sw.SoilEvaporation = sw.Transpiration = sw.FloodEvaporation = 0;

  if (x.WaterSwitch != 'Y') {
    sw.IrrigationDeficit = 0;
    sw.DelayedWaterStress = 1.0f;
  } else {
    if (kScheduledCodes.find(x.IrrigationCode) != std::string_view::npos)
      sw.Irrigation = ScheduleIrrigation(rc, x, wx, set, sw, fl, w.ap, w.irr);
    sw.WaterInput = wx.Rain + sw.Irrigation;
    Snow(wx, sw);
    // The weather reader gives the wind height 2 m when the file has none.
    const real windHeight = d.station.WindHeight > 0 ? d.station.WindHeight : 2.0f;
    if (x.HydrologyMethod == 'R') {
      if (fl.BundedField) {
        FloodedBalance(d, wx, windHeight, w, n);
      } else {
        UplandBalance(d, wx, windHeight, sw, stress, fl, n);
      }
    }
    DailyTotals(x.Soil, wx, stress, fl, sw);
  }

  stress.PhotoStressSum += 1 - stress.WaterStressPhoto;
  stress.ExpansionStressSum += 1 - stress.WaterStressExpansion;
  stress.StressDayCount += 1;
}

void CurveNumberRunoff(const input::SoilProfile& soil, real rain, SoilWater& sw) {
  const real P = rain;
  const auto wetness = [&](int L) {
    return (soil.Saturation[L] - sw.SoilWater[L]) / (soil.Saturation[L] - 0.5f * soil.LowerLimit[L]);
  };
  const real WF = 0.15f * (wetness(2) + wetness(1));
  const real PB = P - WF * sw.RetentionMax;
  sw.Runoff = PB <= 0 ? 0 : PB * PB / (P + (1 - WF) * sw.RetentionMax);
  sw.InfiltrationMm = P - sw.Runoff;
  sw.InfiltrationCm = sw.InfiltrationMm * 0.1f;
}

void InfiltrationCascade(const input::SoilProfile& soil, SoilWater& sw) {
  const int LayerCount = soil.LayerCount;
  const real DR = soil.DrainageRate;
  sw.DrainFlag = 1;
  real I = sw.InfiltrationCm;  // (cm) arriving at the top of layer L
  for (int L = 1; L <= LayerCount; ++L) {
    const real T = soil.LayerThickness[L], SAT = soil.Saturation[L], UL = soil.UpperLimit[L];
    const real HOLD = (SAT - sw.SoilWater[L]) * T;
    if (I <= 0 || I <= HOLD) {
      sw.SoilWater[L] += I / T;
      if (sw.SoilWater[L] < UL + kDrainMargin) {
        sw.LayerFlux[L] = 0;
        I = 0;
      } else {
        const real D = ConductivityLimit(soil, L, (sw.SoilWater[L] - UL) * DR * T);
        sw.LayerFlux[L] = D;
        sw.SoilWater[L] -= D / T;
        I = D;
      }
      continue;
    }
    // The layer fills and drains from saturation.
    sw.LayerFlux[L] = ConductivityLimit(soil, L, I - HOLD + (SAT - UL) * DR * T);
    sw.SoilWater[L] += (I - sw.LayerFlux[L]) / T;
    if (sw.SoilWater[L] > SAT) {
      // The conductivity limit held water back: it fills the layers above
      // and what they cannot take runs off.
      real E = (sw.SoilWater[L] - SAT) * T;
      sw.SoilWater[L] = SAT;
      for (int K = L - 1; K >= 1 && E >= kNoWater; --K) {
        const real took = std::min(E, (soil.Saturation[K] - sw.SoilWater[K]) * soil.LayerThickness[K]);
        sw.SoilWater[K] += took / soil.LayerThickness[K];
        sw.LayerFlux[K] = std::max(0.0f, sw.LayerFlux[K] - E);
        E -= took;
      }
      // Any remainder, however small, runs off, so no water is lost.
      if (E > 0) sw.Runoff += E * 10;
    }
    I = sw.LayerFlux[L];
  }
  sw.Drainage = I * 10;
}

void DrainageCascade(const input::SoilProfile& soil, SoilWater& sw) {
  const int LayerCount = soil.LayerCount;
  const real DR = soil.DrainageRate;
  sw.DrainFlag = 0;
  for (int L = 1; L <= LayerCount; ++L) {
    const real T = soil.LayerThickness[L], UL = soil.UpperLimit[L], SW = sw.SoilWater[L];
    const real D = SW >= UL + kDrainMargin ? std::max(0.0f, (SW - UL) * DR * T) : 0;
    if (L == 1) {
      sw.LayerFlux[L] = D;
    } else {
      const real R = SW < UL ? (UL - SW) * T : 0;  // a dry layer absorbs what comes from above
      sw.LayerFlux[L] = std::max(0.0f, sw.LayerFlux[L - 1] + D - R);
    }
    sw.LayerFlux[L] = ConductivityLimit(soil, L, sw.LayerFlux[L]);
    if (sw.LayerFlux[L] > 0) sw.DrainFlag = 1;
  }
  for (int L = LayerCount; L >= 2; --L) {
    const real T = soil.LayerThickness[L], old = sw.SoilWater[L];
    sw.SoilWater[L] += (sw.LayerFlux[L - 1] - sw.LayerFlux[L]) / T;
    if (sw.SoilWater[L] > soil.Saturation[L]) {
      sw.LayerFlux[L - 1] = (soil.Saturation[L] - old) * T + sw.LayerFlux[L];
      sw.SoilWater[L] = soil.Saturation[L];
    }
  }
  sw.SoilWater[1] -= sw.LayerFlux[1] / soil.LayerThickness[1];
  sw.Drainage = sw.LayerFlux[LayerCount] * 10;
}

void UpdateWaterTable(const input::SoilProfile& soil, SoilWater& sw) {
  const int LayerCount = soil.LayerCount;
  sw.WaterTableDepth = soil.LayerBottom[LayerCount];
  for (int L = LayerCount; L >= 1; --L)
    if (sw.SoilWater[L] >= soil.Saturation[L])
      sw.WaterTableDepth = soil.LayerBottom[L] - soil.LayerThickness[L];
}

real RoomToSaturate(const input::SoilProfile& soil, const SoilWater& sw) {
  real room = 0;
  for (int L = 1; L <= soil.LayerCount; ++L)
    room += (soil.Saturation[L] - sw.SoilWater[L]) * soil.LayerThickness[L] * 10;
  return room;
}

}  // namespace paddy::soilwater

// Flood water of bunded fields: the operation lists built from the
// irrigation records, the daily flood management (bunds, targets, constant
// levels, saturated depths) and the flooded balance with flood infiltration,
// percolation and evaporation. The flood's nitrogen moves through the calls
// into the soil N subsystem.
#include <algorithm>
#include <cmath>

#include "soiln/soiln.h"
#include "soilwater/soilwater.h"
#include "soilwater/steps.h"

namespace paddy::soilwater {
namespace {

constexpr real kFloodAlbedo = 0.08f;  // albedo of standing water
constexpr real kShallowProfile = 20;  // (cm) a profile this shallow percolates 20 times faster

// The flood has gone: its N goes into the soil, the chemistry starts afresh
// at the next flooding, and the solutes of the profile move.
void FloodGone(const input::Experiment& x, SoilWater& sw, Flood& fl, soiln::SoilN& n) {
  if (x.NitrogenSwitch == 'Y') soiln::FloodNToSoil(n);
  sw.DrainFlag = 1;
  fl.FloodChemReset = true;
}

void SaturateProfile(const input::SoilProfile& soil, SoilWater& sw) {
  for (int L = 1; L <= soil.LayerCount; ++L) sw.SoilWater[L] = soil.Saturation[L];
}

// The level of the flood-level entry that pairs with bund record k.
real PairedLevel(const Flood& fl, int k) {
  return k <= fl.FloodLevelCount ? fl.FloodLevels[k].Level : 0;
}

// A top-up that keeps a constant flood: the water is irrigation of today.
void TopUp(YearDay today, real D, AppliedIrrigation& ap, IrrigationTotals& irr) {
  AddToIrrigationOfDay(ap, today, D);
  irr.CumIrrigation += D;
}

// Rain and irrigation fill the profile to saturation; the rest stands as
// flood up to the bunds and spills over them as runoff.
void FloodInfiltration(const input::Experiment& x, const weather::DailyWeather& wx, SoilWater& sw, Flood& fl,
                       soiln::SoilN& n) {
  sw.RoomToSaturate = RoomToSaturate(x.Soil, sw);
  const real X = fl.FloodDepth + sw.WaterInput + sw.Irrigation - sw.RoomToSaturate;
  if (X < 0) {
    // Everything soaks in (a standing flood always has a saturated profile
    // below it, so only the day's water is left to enter).
    fl.FloodDepth = 0;
    sw.Runoff = 0;
    sw.InfiltrationMm = wx.Rain;
    sw.InfiltrationCm = wx.Rain * 0.1f;
  } else {
    SaturateProfile(x.Soil, sw);
    if (X <= fl.BundHeight) {
      fl.FloodDepth = X;
      sw.Runoff = 0;
    } else {
      sw.Runoff = X - fl.BundHeight;
      fl.FloodDepth = fl.BundHeight;
      if (x.NitrogenSwitch == 'Y') soiln::FloodNOverflow(sw.Runoff, fl, n);
    }
  }
  if (fl.FloodDepth <= 0) {
    fl.FloodDepth = 0;
    FloodGone(x, sw, fl, n);
  }
}

// Percolation of the flood at PercolationRate through every layer; a
// constant flood is topped up when the shortfall reaches MinimumRefill.
void FloodPercolation(const control::RunControl& rc, const input::Experiment& x, SoilWater& sw, Flood& fl,
                      AppliedIrrigation& ap, IrrigationTotals& irr, soiln::SoilN& n) {
  const real P = fl.PercolationRate * 10;  // (mm)
  fl.DailyPercolation = P;
  real depth = fl.FloodDepth;
  real V = fl.FloodDepth;  // (mm) flood the percolating water came from
  if (!fl.ConstantFlood) {
    if (fl.FloodDepth > 0) {
      fl.DailyPercolation = std::min(P, fl.FloodDepth);
      depth = fl.FloodDepth - fl.DailyPercolation;
    }
  } else {
    depth = fl.FloodDepth - P;
    const real D = fl.ConstantFloodLevel - depth;
    if (D >= fl.MinimumRefill) {
      sw.WaterInput += D;
      depth = fl.ConstantFloodLevel;
      TopUp(rc.Today, D, ap, irr);
    }
    // Without a top-up no more than the flood there was can percolate.
    if (depth < 0) {
      fl.DailyPercolation = fl.FloodDepth;
      depth = 0;
    }
    V = depth + fl.DailyPercolation;
  }
  for (int L = 1; L <= x.Soil.LayerCount; ++L) fl.PercolationFlux[L] = fl.DailyPercolation * 0.1f;
  if (fl.DailyPercolation > 0 && x.NitrogenSwitch == 'Y')
    soiln::FloodNPercolation(fl.DailyPercolation / std::max(V, fl.DailyPercolation), n);
  sw.InfiltrationCm = fl.PercolationFlux[1];
  fl.FloodDepth = depth;
}

// Evaporation from the flood under the canopy; a constant flood is topped
// up as in percolation. A flood that evaporates away gives the depth it had
// and advances the soil evaporation stages with it.
void FloodEvaporation(const control::RunControl& rc, const input::Experiment& x, real lai, SoilWater& sw,
                      Flood& fl, AppliedIrrigation& ap, IrrigationTotals& irr, soiln::SoilN& n) {
  const real EO = sw.PotentialET;
  const real EFP = lai > 0.85f ? EO / 1.1f * std::exp(-0.6f * lai) : (1 - 0.45f * lai) * EO;
  real depth = fl.FloodDepth - EFP;
  if (fl.ConstantFlood) {
    const real D = fl.ConstantFloodLevel - depth;
    if (D >= fl.MinimumRefill) {
      depth = fl.ConstantFloodLevel;
      TopUp(rc.Today, D, ap, irr);
    }
  }
  if (depth > 0) {
    sw.FloodEvaporation = EFP;
    fl.FloodDepth = depth;
    return;
  }
  sw.FloodEvaporation = depth + EFP;
  fl.FloodDepth = 0;
  FloodGone(x, sw, fl, n);
  sw.SoilEvapPotential = sw.FloodEvaporation;
  SoilEvaporationStages(x.Soil, sw.InfiltrationMm, sw);
  sw.SoilEvaporation = 0;
}

// ---- Flood management, in its order ----

// The water regime of the day (bund and flood-level records dated today may
// set another) and the bund height of today's bund records.
int RegimeOfDay(YearDay today, int R, Flood& fl) {
  for (int k = 1; k <= fl.BundCount; ++k) {
    const BundEntry& b = fl.Bunds[k];
    if (b.Date != today) continue;
    if (b.Regime > 0) R = b.Regime;
    fl.BundHeight = b.Height;
  }
  for (int k = 1; k <= fl.FloodLevelCount; ++k)
    if (fl.FloodLevels[k].Date == today && fl.FloodLevels[k].Regime > 0) R = fl.FloodLevels[k].Regime;
  return R;
}

// The flood target of the day under regime R. Without flood levels a regime
// that keeps the level aims at the irrigation threshold's share of the bunds.
// Today's bund records set the bunds (a bund above 0 makes the field bunded
// and, without standing water, the flood chemistry starts afresh) and aim at
// their paired flood level; today's flood-level records aim at their level.
// A regime that does not keep the level turns flood irrigation off; one with
// a constant level remembers the target.
void SetFloodTargets(const input::Experiment& x, YearDay today, int R, Flood& fl) {
  const bool K = crop::KeptLevelRegime(R);
  const bool constantRegime = crop::ConstantLevelRegime(R);
  if (K && fl.AllFloodLevelsZero) {
    if (fl.BundHeight > 0) fl.TargetFlood = x.IrrigationThreshold * fl.BundHeight / 100;
    if (fl.TargetFlood > 0) {
      fl.LastTargetDate = today;
      fl.LastTarget = fl.TargetFlood;
    }
  }
  const auto setTarget = [&](real target) {
    if (K) {
      fl.FloodIrrigationOn = true;
      fl.TargetFlood = target;
      if (constantRegime) {
        fl.LastTargetDate = today;
        fl.LastTarget = fl.TargetFlood;
      }
    } else {
      fl.FloodIrrigationOn = false;
      fl.TargetFlood = 0;
    }
  };
  for (int k = 1; k <= fl.BundCount; ++k) {
    const BundEntry& b = fl.Bunds[k];
    if (b.Date != today) continue;
    fl.BundHeight = b.Height;
    fl.ConstantFlood = false;
    if (b.Height > 0) {
      fl.BundedField = true;
      if (fl.FloodDepth <= 0) fl.FloodChemReset = true;
    }
    setTarget(PairedLevel(fl, k));
  }
  for (int k = 1; k <= fl.FloodLevelCount; ++k)
    if (fl.FloodLevels[k].Date == today) setTarget(fl.FloodLevels[k].Level);
}

// Saturated depth: today's records set it, and the layers whose top lies at
// or below it stay saturated every day while it is set.
void HoldSaturatedDepth(const input::SoilProfile& soil, YearDay today, Flood& fl, SoilWater& sw) {
  for (int k = 1; k <= fl.SaturatedDepthCount; ++k)
    if (fl.SaturatedDepths[k].Date == today) fl.SaturatedDepth = fl.SaturatedDepths[k].Value;
  if (fl.SaturatedDepth > 0) {
    for (int L = 1; L <= soil.LayerCount; ++L)
      if (soil.LayerBottom[L] - soil.LayerThickness[L] >= fl.SaturatedDepth)
        sw.SoilWater[L] = soil.Saturation[L];
  }
}

// The constant flood level, set again by every bund and flood-level record
// of today, or by a target set today: under a constant-level regime the
// target of today, else the record's level when above 0; otherwise no
// constant flood.
void SetConstantFlood(YearDay today, int R, Flood& fl) {
  const bool constantRegime = crop::ConstantLevelRegime(R);
  const auto constantLevel = [&](real recordLevel) {
    fl.ConstantFloodLevel = 0;
    fl.ConstantFlood = false;
    const bool targetToday = fl.LastTargetDate == today;
    if (constantRegime && (targetToday || recordLevel > 0)) {
      fl.ConstantFloodLevel = targetToday ? fl.LastTarget : recordLevel;
      fl.ConstantFlood = true;
    }
  };
  bool recordToday = false;
  for (int k = 1; k <= fl.BundCount; ++k) {
    if (fl.Bunds[k].Date != today) continue;
    constantLevel(PairedLevel(fl, k));
    recordToday = true;
  }
  for (int k = 1; k <= fl.FloodLevelCount; ++k) {
    if (fl.FloodLevels[k].Date != today) continue;
    constantLevel(fl.FloodLevels[k].Level);
    recordToday = true;
  }
  if (!recordToday && fl.LastTargetDate == today) constantLevel(0);
}

// (mm) the irrigation that brings the flood to its target, with flood
// irrigation on: what the flood lacks after today's rain plus the room the
// profile has, when at least the least refill (the automatic amount, or half
// the target when that is smaller); it enters the applied-irrigation list.
// Without flood levels a target of 0 falls back on the last target.
real IrrigationToTarget(YearDay today, real rain, const crop::Setup& set, const SoilWater& sw, Flood& fl,
                        AppliedIrrigation& ap) {
  if (fl.AllFloodLevelsZero && fl.TargetFlood <= 0) fl.TargetFlood = fl.LastTarget;
  if (fl.TargetFlood <= 0) return 0;
  real amount = 0;
  const real autoAmount = AutomaticAmount(set);
  fl.MinimumRefill = autoAmount <= fl.TargetFlood ? autoAmount : fl.TargetFlood * 0.5f;
  if (fl.FloodDepth >= 0) amount = fl.TargetFlood - fl.FloodDepth - rain + sw.RoomToSaturate;
  if (amount < fl.MinimumRefill) {
    amount = 0;
  } else if (fl.MinimumRefill > 0) {
    AppendIrrigation(ap, today, amount);
  }
  return amount;
}

// (mm) the irrigation to the flood-level record of today (the last one
// decides when a date has several): an operation "flood to level" fills the
// profile and the flood to the level after today's rain, any other gives its
// level. A positive amount ends the constant flood and enters the list; one
// of 0 or less is none. Without a record today the day keeps `amount`.
real IrrigationToRecord(YearDay today, real rain, const SoilWater& sw, Flood& fl, AppliedIrrigation& ap,
                        real amount) {
  const FloodLevelEntry* record = nullptr;
  for (int k = 1; k <= fl.FloodLevelCount; ++k)
    if (fl.FloodLevels[k].Date == today) record = &fl.FloodLevels[k];
  if (!record) return amount;
  amount = record->OperationNumber == input::operation::kFloodToLevel && fl.FloodDepth >= 0
               ? sw.RoomToSaturate + record->Level - fl.FloodDepth - rain
               : record->Level;
  if (amount <= 0) return 0;
  fl.ConstantFlood = false;
  AppendIrrigation(ap, today, amount);
  return amount;
}

// ---- The flooded balance, in its order ----

// The percolation rate of the day: today's percolation records set it (20
// times the given rate for a profile of 20 cm or less; the list keeps the
// rates as read, so no rate is multiplied twice), and a bunded field without
// a rate takes the first record's. Sets ProfileDepth.
void PercolationRateOfDay(YearDay today, const input::SoilProfile& soil, SoilWater& sw, Flood& fl) {
  sw.ProfileDepth = 0;
  for (int L = 1; L <= soil.LayerCount; ++L) sw.ProfileDepth += soil.LayerThickness[L];
  const auto rateOf = [&](real rate) {
    return sw.ProfileDepth <= kShallowProfile && rate > 0 ? rate * 20 : rate;
  };
  for (int k = 1; k <= fl.PercolationCount; ++k)
    if (fl.Percolations[k].Date == today) fl.PercolationRate = rateOf(fl.Percolations[k].Value);
  if (fl.BundedField && fl.PercolationRate <= 0 && fl.PercolationCount > 0)
    fl.PercolationRate = rateOf(fl.Percolations[1].Value);
}

// The day's water enters the bunded field: a flood that comes back sets up
// its chemistry afresh; rain and irrigation fill the profile and the flood,
// spilling over the bunds; without standing water the profile drains or
// takes the infiltration, with it the flood percolates (a flood that
// percolates away leaves its last water as the infiltration). Sets
// FloodDepthForChem: the constant level while one is held, else the depth.
void FloodedWaterEntry(const DayInputs& d, const weather::DailyWeather& wx, WaterState& w, soiln::SoilN& n) {
  const input::Experiment& x = d.x;
  const input::SoilProfile& soil = x.Soil;
  SoilWater& sw = w.sw;
  Flood& fl = w.fl;
  sw.WaterInput -= sw.Irrigation;  // the irrigation is handled on its own below
  if (fl.FloodChemReset && (fl.FloodDepth > 0 || (fl.ConstantFlood && fl.ConstantFloodLevel > 0)))
    soiln::SetUpFloodChemistry(x, sw, d.cr.DaysAfterTransplant, fl, n);
  if (fl.BundHeight < fl.FloodDepth || sw.WaterInput + sw.Irrigation > kNoWater) {
    sw.DrainFlag = 1;
    if (fl.BundedField) FloodInfiltration(x, wx, sw, fl, n);
  }
  if (sw.Irrigation > kNoWater) {
    sw.InfiltrationMm += sw.Irrigation;
    sw.InfiltrationCm += sw.Irrigation * 0.1f;
  }

  if (fl.FloodDepth <= 0) {
    if (sw.DrainFlag != 0) {
      if (sw.InfiltrationCm <= kNoWater) {
        DrainageCascade(soil, sw);
      } else {
        InfiltrationCascade(soil, sw);
      }
    }
  } else {
    if (fl.FloodChemReset) soiln::SetUpFloodChemistry(x, sw, d.cr.DaysAfterTransplant, fl, n);
    FloodPercolation(d.rc, x, sw, fl, w.ap, w.irr, n);
    sw.DrainFlag = 1;
    if (fl.FloodDepth <= 0) {
      const real X = fl.FloodDepth + sw.InfiltrationCm;
      fl.FloodDepth = 0;
      sw.InfiltrationCm = X;
      FloodGone(x, sw, fl, n);
      fl.PercolationFlux[1] = X;
    }
  }
  fl.FloodDepthForChem =
      fl.ConstantFlood && fl.ConstantFloodLevel > 0 ? fl.ConstantFloodLevel : fl.FloodDepth;
}

// Evaporation, transpiration and root water uptake of the bunded field, with
// the N the water carries down and up: the potential rates over the flood
// (albedo of water) or the soil, the flood's own evaporation, the crop's
// stress, the upward flow and the uptake taken out of the layers.
void FloodedEvapotranspiration(const DayInputs& d, const weather::DailyWeather& wx, real windHeight,
                               WaterState& w, soiln::SoilN& n) {
  const input::Experiment& x = d.x;
  const input::SoilProfile& soil = x.Soil;
  SoilWater& sw = w.sw;
  Flood& fl = w.fl;
  const bool nitrogen = x.NitrogenSwitch == 'Y';
  const real lai = d.cr.LeafAreaIndex;
  sw.LayerFluxCopy = sw.LayerFlux;
  if (nitrogen && sw.DrainFlag == 1) soiln::MoveNDown(x, sw, n);
  const bool crop = CropPresent(d.rc);
  if (crop) PotentialUptake(soil, d.cr.RootLengthDensity, d.sp, sw);
  if (x.EtMethod == 'R' || x.EtMethod == 'P') {
    const bool flooded = fl.FloodDepth > 0;
    sw.PotentialET = PotentialEt(x, flooded ? kFloodAlbedo : soil.SoilAlbedo, wx, windHeight, lai);
    sw.SoilEvapPotential = PotentialSoilEvaporation(sw.PotentialET, lai);
    if (!flooded) {
      SoilEvaporationStages(soil, sw.InfiltrationMm, sw);
    } else {
      FloodEvaporation(d.rc, x, lai, sw, fl, w.ap, w.irr, n);
    }
    if (crop)
      PotentialTranspiration(lai, d.rc.CanopyCover, flooded ? sw.FloodEvaporation : sw.SoilEvaporation, wx,
                             x.CropCode, sw);
  }
  if (crop) WaterStressFactors(d.sp, fl.FloodDepth, sw, w.stress);
  EvaporationAndUpwardFlow(soil, sw);
  if (nitrogen && sw.DrainFlag == 1) soiln::MoveNUp(x, sw, n);
  sw.RoomToSaturate = RoomToSaturate(soil, sw);
  UptakeRemoval(soil, sw);
}

// The flood refills what the day took out of the profile; a flood too
// shallow for it leaves its deficit in layer 1 and is gone.
void FloodRefillsProfile(const input::Experiment& x, SoilWater& sw, Flood& fl, soiln::SoilN& n) {
  if (fl.FloodDepth <= 0) return;
  SaturateProfile(x.Soil, sw);
  fl.FloodDepth -= sw.RoomToSaturate;
  if (fl.FloodDepth <= 0) {
    sw.SoilWater[1] += fl.FloodDepth / (x.Soil.LayerThickness[1] * 10);
    fl.FloodDepth = 0;
    FloodGone(x, sw, fl, n);
  }
}

// The day's evaporation is reported as flood or soil evaporation by the
// state the day ends in, no more than the potential.
void EvaporationAsTheDayEnds(SoilWater& sw, const Flood& fl) {
  if (fl.FloodDepth <= 0) {
    sw.SoilEvaporation = std::min(sw.PotentialET, std::max(sw.SoilEvaporation, sw.FloodEvaporation));
    sw.FloodEvaporation = 0;
  } else {
    sw.FloodEvaporation = std::min(sw.PotentialET, std::max(sw.FloodEvaporation, sw.SoilEvaporation));
    sw.SoilEvaporation = 0;
  }
}

}  // namespace

void BuildFloodLists(const input::Experiment& x, Flood& fl, AppliedIrrigation& ap) {
  fl.SaturatedDepthCount = fl.PercolationCount = fl.BundCount = fl.FloodLevelCount = 0;
  fl.PuddledField = false;
  ap.Count = 0;
  bool anyLevel = false;
  // The experiment reader keeps every list within its size (MRUN 3).
  for (int i = 1; i <= x.Irrigation.count; ++i) {
    const input::IrrigationRecord& r = x.Irrigation.rec[i];
    const int op = r.OperationNumber;
    if (op == input::operation::kSaturatedDepth) {
      fl.SaturatedDepths[++fl.SaturatedDepthCount] = {r.Date, r.Amount / 10};
    } else if (op == input::operation::kPercolation) {
      fl.Percolations[++fl.PercolationCount] = {r.Date, r.Amount / 10};
    } else if (op == input::operation::kBund) {
      fl.Bunds[++fl.BundCount] = {r.Date, r.Amount, r.Value};
    } else if (op == input::operation::kPuddling) {
      fl.PuddledField = true;
    } else if (input::FloodLevelOperation(op)) {
      fl.FloodLevels[++fl.FloodLevelCount] = {r.Date, op, r.Amount, r.Value};
      AppendIrrigation(ap, r.Date, r.Amount);
      anyLevel = anyLevel || r.Amount > 0;
    } else {
      AppendIrrigation(ap, r.Date, r.Amount);
    }
  }
  ap.RecordCount = ap.Count;
  fl.AllFloodLevelsZero = fl.FloodLevelCount > 0 ? !anyLevel : fl.BundCount == 0;
}

real FloodManagement(const control::RunControl& rc, const input::Experiment& x, real rain, crop::Setup& set,
                     SoilWater& sw, Flood& fl, AppliedIrrigation& ap) {
  const YearDay today = rc.Today;
  const int R = RegimeOfDay(today, set.WaterRegime, fl);
  SetFloodTargets(x, today, R, fl);
  HoldSaturatedDepth(x.Soil, today, fl, sw);
  SetConstantFlood(today, R, fl);
  real amount = fl.FloodIrrigationOn ? IrrigationToTarget(today, rain, set, sw, fl, ap) : 0;
  if (R == crop::regime::kIrrigatedByRecords) {
    bool found = false;
    amount = IrrigationOfDate(ap, today, found);
    if (amount > 0) fl.ConstantFlood = false;
  }
  if (crop::ToRecordsRegime(R)) amount = IrrigationToRecord(today, rain, sw, fl, ap, amount);
  set.WaterRegime = R;
  return amount;
}

void FloodedBalance(const DayInputs& d, const weather::DailyWeather& wx, real windHeight, WaterState& w,
                    soiln::SoilN& n) {
  const input::SoilProfile& soil = d.x.Soil;
  SoilWater& sw = w.sw;
  Flood& fl = w.fl;
  PercolationRateOfDay(d.rc.Today, soil, sw, fl);
  FloodedWaterEntry(d, wx, w, n);
  FloodedEvapotranspiration(d, wx, windHeight, w, n);
  FloodRefillsProfile(d.x, sw, fl, n);
  soiln::PuddledSurfaceDensity(d.x, sw, d.cr.DaysAfterTransplant, fl, n);
  EvaporationAsTheDayEnds(sw, fl);
  UpdateWaterTable(soil, sw);
  // The season's irrigation was counted where the water was applied: by the
  // scheduler for flood management and by the constant-flood top-ups.
}

}  // namespace paddy::soilwater

// The daily records of an output day: WATER.OUT, NITROGEN.OUT with
// FLOOD.OUT, PHOSPHOR.OUT, GROWTH.OUT, PEST.OUT and CARBON.OUT, each in its
// full layout (wide switch "Y") or its short one ("N"); any other wide switch
// writes no record. Crop weights are per plant (g); x P (plants/m2) gives
// g/m2 and x 10 kg/ha. Quantities that no process keeps yet are written as 0.
#include <algorithm>
#include <cassert>

#include "output/collect.h"
#include "output/layouts.h"
#include "output/output.h"
#include "output/writers.h"

namespace paddy::output {
namespace {

using util::Layout;
using util::Values;

constexpr Layout kWaterFull{
    "1X,I5,1X,I5,3(1X,F5.2),2(1X,F5.1),3(1X,I5),3(1X,F5.1),2(1X,F5.2),3(1X,F5.1),1X,I5,10(1X,F5.3),"
    "10(1X,F5.1)"};
// The short record prints the cumulative drainage unrounded.
constexpr Layout kWaterShort{"1X,I5,1X,I5,3(1X,F5.2),3(1X,F5.1),2(1X,I5),3(1X,F5.1)"};

// The stored layout ends with fields that no value reaches; the 42 values
// fill it up to NH10. The short record stops at NOAD.
constexpr Layout kNitrogen{
    "2(1X,I5),3(1X,F5.1),2(1X,F5.2),1X,I5,4(1X,F5.1),1X,I5,2(1X,F5.1),4(1X,F5.2),4(1X,F5.1),19(1X,F5.2)"};

constexpr Layout kFlood{
    "2(1X,I5),4(1X,F5.2),1X,F5.2,2(1X,F5.1),3(1X,F5.2),1X,F5.3,1X,F5.2,2(1X,F5.3),2(1X,F5.2),1X,F5.1"};

constexpr Layout kPhosphorus{
    "2(1X,I5),1X,F5.1,2(1X,F5.0),2(1X,F5.0),4(1X,F5.0),1X,F5.1,9(1X,F5.0),'|',F5.0,4(1X,F5.0),'|',F5.3,"
    "4(1X,F5.3)"};

// The short record stops after HIAD.
constexpr Layout kGrowth{
    "2(1X,I5),1X,F5.1,1X,I5,1X,F5.2,6(1X,I5),1X,F5.1,1X,F5.3,2(1X,I5),3(1X,F5.3),2(1X,F5.2),1X,F5.1,"
    "2(1X,F5.2),1X,F5.3,11(1X,F5.2)"};

constexpr Layout kPestFull{"1X,I5,1X,I5,1X,F5.0,1X,F5.1,12(1X,F5.2),12(1X,F5.1)"};

constexpr Layout kCarbonFull{"4(1X,I5),7(1X,F5.2),2(1X,F5.1),1X,I5,2(1X,F5.2),6(1X,F5.2),14(1X,I5)"};
// CL%D and CS%D are F5.2 in the short record.
constexpr Layout kCarbonShort{"4(1X,I5),7(1X,F5.2),2(1X,F5.2)"};

// Each file's record at both widths and the values each prints: a short
// record prints the first 13 (up to SRAA, NOAD, PLAB, HIAD or CS%D), the
// pest record's the first 16; FLOOD.OUT prints all its values at both.
constexpr DailyRecordLayouts kWaterRecord{kWaterFull, kWaterShort, 39, 13};
constexpr DailyRecordLayouts kNitrogenRecord{kNitrogen, kNitrogen, 42, 13};
constexpr DailyRecordLayouts kFloodRecord{kFlood, kFlood, 19, 19};
constexpr DailyRecordLayouts kPhosphorusRecord{kPhosphorus, kPhosphorus, 31, 13};
constexpr DailyRecordLayouts kGrowthRecord{kGrowth, kGrowth, 35, 13};
constexpr DailyRecordLayouts kPestRecord{kPestFull, kPestFull, 28, 16};
constexpr DailyRecordLayouts kCarbonRecord{kCarbonFull, kCarbonShort, 36, 13};

// Layers printed per row of layer columns.
constexpr int kPrintedLayers = 10;

// Printed values that no process of the system computes.
constexpr real kNotSimulated = 0;
constexpr real kMissingPhosphorus = -99;       // GPAD, VPAD
constexpr real kMissingPhosphorusPct = -0.99;  // GP%D, VP%D, printed as -1.

enum class Mode { None, Short, Full };

// "Y" full records, "N" short ones, any other switch none.
Mode RecordMode(const input::Experiment& x) {
  if (x.WideSwitch == 'Y') return Mode::Full;
  if (x.WideSwitch == 'N') return Mode::Short;
  return Mode::None;
}

int Date(const run::RunState& s) {
  return s.Run.Today % 100000;
}

// The first `n` values of a record (a short record's).
std::span<const util::Value> First(std::span<const util::Value> v, std::size_t n) {
  return v.first(std::min(n, v.size()));
}

// Writes the record `v` of `r` to `f` at the width of `mode`: all its values
// in the full layout, or the first of them in the short one.
void PutRecord(run::RunState& s, util::OutFile& f, const DailyRecordLayouts& r, Mode mode,
               std::span<const util::Value> v) {
  assert(v.size() == static_cast<std::size_t>(r.values));
  if (mode == Mode::Full) Put(s.Out.F, f, r.full, v);
  if (mode == Mode::Short) Put(s.Out.F, f, r.brief, First(v, static_cast<std::size_t>(r.shortValues)));
}

// The values of a record of `file` go to the results a run in memory keeps
// when it asks for them: all of them, whatever the width the file prints.
void Keep(run::RunState& s, DailyFile file, std::span<const util::Value> v) {
  if (s.Collect && s.Collect->wants(file)) s.Collect->record(file, v);
}

// a / b, or 0 when the divisor is not positive.
real Ratio(real a, real b) {
  return b > 0 ? a / b : 0;
}

// The nitrogen values of an output day (g N/m2 unless stated).
struct CropNitrogen {
  real CropN = 0, GrainN = 0, LeafN = 0, StemN = 0;
  real LeafNPct = 0, StemNPct = 0, RootNPct = 0;  // (%)
  real SoilNitrate = 0, SoilAmmonium = 0;         // (kg N/ha)
};

CropNitrogen DeriveN(const run::RunState& s) {
  const crop::Crop& cr = s.Cr;
  const soiln::SoilN& n = s.N;
  const real pop = cr.PlantPop;
  const real LW = cr.LeafWeight, SW = cr.StemWeight;
  CropNitrogen c;
  c.CropN = (cr.GrainN + cr.StoverN) * pop;
  if (LW + SW > 0) {
    c.LeafN = cr.StoverN * pop * LW / (LW + SW);
    c.StemN = cr.StoverN * pop * SW / (LW + SW);
  }
  c.GrainN = cr.GrainN * pop;
  // With no plants the per-area divisor is 0 too: the percentages are 0.
  c.LeafNPct = LW > 0 ? Ratio(c.LeafN, pop * LW) * 100 : 0;
  c.StemNPct = SW > 0 ? Ratio(c.StemN, pop * SW) * 100 : 0;
  c.RootNPct = Ratio(cr.RootN, cr.RootWeight) * 100;
  for (int L = 1; L <= s.X.Soil.LayerCount; ++L) {
    c.SoilNitrate += Ratio(n.NitratePpm[L], n.PpmFactor[L]);
    c.SoilAmmonium += Ratio(n.AmmoniumPpm[L], n.PpmFactor[L]);
  }
  return c;
}

// `written`: the file is switched on and prints records of `mode`; else the
// record is made only for the results a run in memory keeps, and the
// vegetative N % that it carries from day to day is the run's own copy.
void NitrogenRecord(run::RunState& s, const CropNitrogen& c, Mode mode, bool written) {
  const crop::Crop& cr = s.Cr;
  const soiln::SoilN& n = s.N;
  const real P = cr.FieldPopulation;
  const real LW = cr.LeafWeight, SW = cr.StemWeight;
  // The vegetative N % keeps its last value when there is a crop but no
  // population to spread it over.
  real& vegPct = written ? s.Out.N.VegetativeNPct : s.Out.N.KeptVegetativeNPct;
  if (LW * P + SW <= 0) {
    vegPct = 0;
  } else if (P <= 0) {
    if (written) {
      s.Msg.console().line(" Plant population = 0.0 (opday)");
      s.Msg.console().waitEnter();
    }
  } else {
    vegPct = Ratio(c.LeafN + c.StemN, SW * P + LW * P) * 100;
  }
  // A record whose bytes go nowhere is not made, unless its values are kept.
  const bool wanted = s.Collect && s.Collect->wants(DailyFile::kNitrogen);
  if ((!written || s.Out.F.Nitrogen.discards()) && !wanted) return;
  Values<kNitrogenRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting);
  v.add(c.CropN * 10).add(c.GrainN * 10).add((c.LeafN + c.StemN) * 10);
  v.add(Ratio(c.GrainN, P * cr.GrainWeight) * 100).add(vegPct);
  v.add(n.CumFertilizerN).add(kNotSimulated).add(c.CropN * 10).add(n.CumLeaching).add(s.Out.N.SoilInorganicN);
  v.add(n.TotalOrganicN);
  v.add(c.LeafN * 10).add(c.StemN * 10).add(c.LeafNPct).add(c.StemNPct).add(kNotSimulated).add(c.RootNPct);
  v.add(kNotSimulated).add(c.SoilNitrate).add(c.SoilAmmonium);
  v.addRange(n.NitratePpm, 1, kPrintedLayers).addRange(n.AmmoniumPpm, 1, kPrintedLayers);
  Keep(s, DailyFile::kNitrogen, v.span());
  if (written) PutRecord(s, s.Out.F.Nitrogen, kNitrogenRecord, mode, v.span());
}

void FloodRecord(run::RunState& s, bool written) {
  const bool wanted = s.Collect && s.Collect->wants(DailyFile::kFlood);
  if ((!written || s.Out.F.Flood.discards()) && !wanted) return;
  const soiln::FloodN& f = s.N.Flood;
  Values<kFloodRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting);
  v.add(f.NitrogenIndex).add(f.LightIndex).add(f.TempIndex).add(f.Algae).add(f.FloodPh);
  v.add(f.FloodUrea)
      .add(f.FloodAmmonium)
      .add(f.FloodAmmoniumPpm)
      .add(f.FloodAmmoniaPpm)
      .add(f.FloodNitratePpm);
  v.add(f.FloodHydrolysis)
      .add(f.DailyAmmoniaLoss)
      .add(f.DailySurfaceNitrification)
      .add(s.N.Layer1Denitrification);
  v.add(s.Sw.FloodEvaporation).add(f.SurfaceBulkDensity).add(s.Fl.FloodDepth);
  Keep(s, DailyFile::kFlood, v.span());
  // One layout at both widths.
  if (written) PutRecord(s, s.Out.F.Flood, kFloodRecord, Mode::Full, v.span());
}

}  // namespace

const DailyRecordLayouts& DailyRecordLayout(DailyFile f) {
  switch (f) {
    case DailyFile::kGrowth:
      return kGrowthRecord;
    case DailyFile::kWater:
      return kWaterRecord;
    case DailyFile::kNitrogen:
      return kNitrogenRecord;
    case DailyFile::kFlood:
      return kFloodRecord;
    case DailyFile::kCarbon:
      return kCarbonRecord;
    case DailyFile::kPhosphorus:
      return kPhosphorusRecord;
    case DailyFile::kPest:
      break;
  }
  return kPestRecord;
}

real DepthAverage(const Layers<real>& v, real depth) {
  constexpr real kThickness[kPrintedLayers] = {5, 10, 15, 15, 15, 30, 30, 30, 30, 30};
  if (depth <= 5) return v[1];
  double sum = 0, reached = 0;
  for (int k = 1; k <= kPrintedLayers; ++k) {
    real t = kThickness[k - 1];
    if (reached + t > depth) {
      sum += (depth - reached) * v[k];
      return static_cast<real>(sum / depth);
    }
    sum += v[k] * t;
    reached += t;
    if (reached == depth) return static_cast<real>(sum / depth);
  }
  return static_cast<real>(sum / reached);
}

void WaterRecord(run::RunState& s, const Period& avg) {
  const Mode mode = s.X.WaterOutput == 'Y' ? RecordMode(s.X) : Mode::None;
  const soilwater::SoilWater& sw = s.Sw;
  const weather::DailyWeather& wx = s.Wx.Day;
  const real cumIrrigation = s.Irr.CumIrrigation;
  Values<kWaterRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting).add(avg.Transpiration).add(avg.ActualET).add(avg.PotentialET);
  v.add(sw.AvailableSoilWater * 10)
      .add(sw.CumRunoff)
      .add(sw.CumDrainage)
      .add(sw.CumPrecip)
      .add(cumIrrigation);
  v.add(avg.SolarRad).add(avg.TempMax).add(avg.TempMin).add(wx.DayLength).add(avg.SoilEvaporation);
  v.add(sw.CumTranspiration).add(sw.CumSoilEvap).add(sw.CumET).add(s.Irr.IrrigationCount);
  v.addRange(sw.SoilWater, 1, kPrintedLayers).addRange(s.St.SoilTemp, 1, kPrintedLayers);
  Keep(s, DailyFile::kWater, v.span());
  PutRecord(s, s.Out.F.Water, kWaterRecord, mode, v.span());
}

void NitrogenAndFloodRecords(run::RunState& s) {
  CropNitrogen c = DeriveN(s);
  // The day's crop N values are the run's when the file is switched on; a
  // record made only for the results kept changes none of them.
  const bool switched = s.X.NitrogenOutput == 'Y';
  if (switched) {
    DerivedN& d = s.Out.N;
    d.CropN = c.CropN;
    d.GrainN = c.GrainN;
    d.LeafNPct = c.LeafNPct;
    d.SoilInorganicN = c.SoilNitrate + c.SoilAmmonium;
  }
  const Mode mode = RecordMode(s.X);
  const bool written = switched && mode != Mode::None;
  if (!written &&
      !(s.Collect && (s.Collect->wants(DailyFile::kNitrogen) || s.Collect->wants(DailyFile::kFlood))))
    return;
  NitrogenRecord(s, c, mode, written);
  FloodRecord(s, written);
}

void PhosphorusRecord(run::RunState& s) {
  const Mode mode = s.X.PhosphorusOutput == 'Y' ? RecordMode(s.X) : Mode::None;
  const phosphorus::Phosphorus& p = s.P;
  const phosphorus::PoolTotals& t = p.Totals;
  // GPAD to VP%D are fixed missing values; the pool totals are those of the
  // day's balance check.
  Values<kPhosphorusRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting).add(p.PlantP);
  v.add(kMissingPhosphorus).add(kMissingPhosphorus).add(kMissingPhosphorusPct).add(kMissingPhosphorusPct);
  v.add(t.InSt + t.InAct).add(t.OrgSt + t.OrgAct).add(p.FertilizerToDate).add(t.Fert).add(p.CumUptakeTops);
  v.add(t.Labile);
  v.add(t.InAct).add(t.InSt).add(t.OrgAct).add(t.OrgSt).add(p.HarvestableP).add(p.DeadP);
  v.add(t.ResRap).add(t.ResSlo);
  v.addRange(p.Pool.ch_labile, 1, 5).addRange(p.LayerUptake, 1, 5);
  Keep(s, DailyFile::kPhosphorus, v.span());
  PutRecord(s, s.Out.F.Phosphorus, kPhosphorusRecord, mode, v.span());
}

void GrowthRecord(run::RunState& s) {
  const Mode mode = s.X.GrowthOutput == 'Y' ? RecordMode(s.X) : Mode::None;
  const crop::Crop& cr = s.Cr;
  const real P = cr.FieldPopulation;
  const real grainsPerM2 = cr.GrainsPerM2;
  // Crop code "RI" weighs the panicle per grain, other crops the grain.
  const real W = s.X.CropCode == "RI" ? cr.PanicleWeight : cr.GrainWeight;
  const real GWGD = grainsPerM2 > 0 ? W * P / grainsPerM2 * 1000 : 0;
  const real HIAD = cr.Biomass > 0 && cr.GrainWeight >= 0 ? cr.GrainWeight / cr.Biomass : 0;
  Values<kGrowthRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting).add(static_cast<real>(cr.LeafCount));
  v.add(cr.LeafCount > 0 ? cr.CropStage : 0).add(cr.LeafAreaIndex);
  v.add(P * cr.LeafWeight * 10).add(P * 10 * cr.StemWeight).add(P * 10 * cr.GrainWeight);
  v.add(P * 10 * cr.RootWeight).add(P * 10 * cr.Biomass).add(grainsPerM2).add(GWGD).add(HIAD);
  const real SHpct = cr.PanicleWeight > 0.1f ? cr.GrainWeight * 100 / cr.PanicleWeight : 0;
  v.add(P * 10 * cr.PanicleWeight).add((cr.TillerCount + 1) * P);
  v.add(1 - s.Stress.WaterStressPhoto).add(1 - s.Stress.WaterStressExpansion).add(1 - cr.NStress);
  v.add(s.Out.N.LeafNPct).add(SHpct).add(Ratio(cr.LeafAreaIndex * 10000, P * cr.LeafWeight));
  v.add(kNotSimulated).add(kNotSimulated).add(s.Sw.AerationStress).add(cr.RootDepth / 100);
  v.addRange(cr.RootLengthDensity, 1, kPrintedLayers);
  Keep(s, DailyFile::kGrowth, v.span());
  PutRecord(s, s.Out.F.Growth, kGrowthRecord, mode, v.span());
}

void PestRecord(run::RunState& s) {
  const Mode mode = s.X.PestOutput == 'Y' ? RecordMode(s.X) : Mode::None;
  // Pest damage is not simulated: every column is 0.
  Values<kPestRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting);
  for (int i = 3; i <= kPestRecord.values; ++i) v.add(kNotSimulated);
  Keep(s, DailyFile::kPest, v.span());
  PutRecord(s, s.Out.F.Pest, kPestRecord, mode, v.span());
}

void CarbonRecord(run::RunState& s) {
  const Mode mode = s.X.CarbonOutput == 'Y' ? RecordMode(s.X) : Mode::None;
  const crop::Crop& cr = s.Cr;
  const soiln::SoilN& n = s.N;
  Values<kCarbonRecord.values> v;
  v.add(Date(s)).add(s.Run.DaysAfterPlanting).add(n.TotalOrganicC / 1000);
  v.add(10 * (cr.Biomass + cr.RootWeight) * cr.PlantPop * 10);
  for (int i = 1; i <= 9; ++i) v.add(kNotSimulated);  // LI%D .. CS%D
  v.add(n.CumResidue);
  for (int i = 1; i <= 8; ++i) v.add(kNotSimulated);  // PHAN .. LMHN
  v.add(n.TotalFreshOrganicMatter);
  v.addRange(n.HumusC, 1, 5).add(n.TotalFreshOrganicN).addRange(n.HumusN, 1, 5);
  v.add(DepthAverage(n.HumusN, n.ReportDepth)).add(DepthAverage(n.HumusC, n.ReportDepth));
  Keep(s, DailyFile::kCarbon, v.span());
  PutRecord(s, s.Out.F.Carbon, kCarbonRecord, mode, v.span());
}

}  // namespace paddy::output

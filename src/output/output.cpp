// The daily output driver: the population of the day's records, the
// first-day file set, the period sums, the choice of the output days and the
// order of the records.
#include "output/output.h"

#include <algorithm>

#include "output/collect.h"
#include "output/overview.h"
#include "output/writers.h"

namespace paddy::output {
namespace {

void AddToPeriod(const run::RunState& s, Period& p) {
  p.Days += 1;
  p.Transpiration += s.Sw.Transpiration;
  p.SoilEvaporation += s.Sw.SoilEvaporation;
  p.ActualET += s.Sw.ActualET;
  p.PotentialET += s.Sw.PotentialET;
  p.TempMax += s.Wx.Day.TempMax;
  p.TempMin += s.Wx.Day.TempMin;
  p.SolarRad += s.Wx.Day.SolarRad;
}

// The means of the days since the last output day, today included.
Period Averages(const Period& p) {
  Period a = p;
  const double n = std::max(1, p.Days);
  a.Transpiration /= n;
  a.SoilEvaporation /= n;
  a.ActualET /= n;
  a.PotentialET /= n;
  a.TempMax /= n;
  a.TempMin /= n;
  a.SolarRad /= n;
  return a;
}

util::OutFile& FileOf(Files& f, DailyFile file) {
  switch (file) {
    case DailyFile::kGrowth:
      return f.Growth;
    case DailyFile::kWater:
      return f.Water;
    case DailyFile::kNitrogen:
      return f.Nitrogen;
    case DailyFile::kFlood:
      return f.Flood;
    case DailyFile::kCarbon:
      return f.Carbon;
    case DailyFile::kPhosphorus:
      return f.Phosphorus;
    case DailyFile::kPest:
      break;
  }
  return f.Pest;
}

// A date as the daily files print it.
int Date(YearDay d) {
  return d % 100000;
}

}  // namespace

void DailyOutput(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  Output& o = s.Out;
  // The daily output driver owns this step of the crop state: on every call it
  // sets the field population to the crop's current population, which every
  // later use that day (the records, and other processes after it) then sees.
  s.Cr.FieldPopulation = s.Cr.PlantPop;
  if (rc.Today == rc.SimStart) {
    o.N.CropN = 0;
    // A blank or zero interval would divide by zero: every day is then an
    // output day. A caller may give its own.
    o.OutputInterval = std::max(1, s.OutputInterval > 0 ? s.OutputInterval : x.OutputInterval);
    OpenAndHeadDailyFiles(s);
  }

  AddToPeriod(s, o.P);
  if (rc.Today == rc.SimEnd) o.OutputInterval = 1;
  const bool outputDay = rc.Today == rc.PlantingDate || rc.DaysAfterStart % o.OutputInterval == 0 ||
                         rc.Today == s.Cr.StageDates[crop::stage::kMaturity];
  if (outputDay) {
    // A record is made when its file is switched on, or when a run in
    // memory keeps one of its values.
    // A file whose bytes go nowhere needs no record, unless its values are kept.
    Collector* keep = s.Collect;
    auto wanted = [&](char sw, DailyFile f) {
      return (sw == 'Y' && !FileOf(o.F, f).discards()) || (keep && keep->wants(f));
    };
    if (keep) keep->outputDay(Date(rc.Today));
    Period average = Averages(o.P);
    if (wanted(x.WaterOutput, DailyFile::kWater)) WaterRecord(s, average);
    o.P = Period{};
    // The N records also set the day's crop N values, which later reports read.
    if (x.NitrogenSwitch == 'Y' && (x.NitrogenOutput == 'Y' || (keep && (keep->wants(DailyFile::kNitrogen) ||
                                                                         keep->wants(DailyFile::kFlood)))))
      NitrogenAndFloodRecords(s);
    if (wanted(x.PhosphorusOutput, DailyFile::kPhosphorus)) PhosphorusRecord(s);
    // The crop's files start on the planting date.
    if (rc.Today >= rc.PlantingDate) {
      if (wanted(x.GrowthOutput, DailyFile::kGrowth)) GrowthRecord(s);
      if (wanted(x.PestOutput, DailyFile::kPest)) PestRecord(s);
      if (wanted(x.CarbonOutput, DailyFile::kCarbon)) CarbonRecord(s);
    }
  }
  StageTable(s);
}

}  // namespace paddy::output

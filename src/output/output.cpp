// The daily output driver: the population of the day's records, the
// first-day file set, the period sums, the choice of the output days and the
// order of the records.
#include "output/output.h"

#include <algorithm>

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
    // output day.
    o.OutputInterval = std::max(1, x.OutputInterval);
    OpenAndHeadDailyFiles(s);
  }

  AddToPeriod(s, o.P);
  if (rc.Today == rc.SimEnd) o.OutputInterval = 1;
  const bool outputDay = rc.Today == rc.PlantingDate || rc.DaysAfterStart % o.OutputInterval == 0 ||
                         rc.Today == s.Cr.StageDates[crop::stage::kMaturity];
  if (outputDay) {
    Period average = Averages(o.P);
    if (x.WaterOutput == 'Y') WaterRecord(s, average);
    o.P = Period{};
    if (x.NitrogenOutput == 'Y' && x.NitrogenSwitch == 'Y') NitrogenAndFloodRecords(s);
    if (x.PhosphorusOutput == 'Y') PhosphorusRecord(s);
    // The crop's files start on the planting date.
    if (rc.Today >= rc.PlantingDate) {
      if (x.GrowthOutput == 'Y') GrowthRecord(s);
      if (x.PestOutput == 'Y') PestRecord(s);
      if (x.CarbonOutput == 'Y') CarbonRecord(s);
    }
  }
  StageTable(s);
}

}  // namespace paddy::output

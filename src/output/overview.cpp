// The overview report: the stage table (daily), the phase statistics
// (daily), and the end-of-year report with the season values, the
// environmental and stress factors table, the yield line and the console run
// table. The comparison with measured data is in measured.cpp, the summary
// record in summary.cpp.
#include "output/overview.h"

#include <algorithm>

#include "output/writers.h"
#include "util/calendar.h"

namespace paddy::output {
namespace {

using util::Layout;

constexpr Layout kStageHeader{
    "/,/,'*SIMULATED CROP AND SOIL STATUS AT MAIN',' DEVELOPMENT STAGES',/,/,' RUN NO. ',I3,3X,A25,/"};
constexpr Layout kStageHeading{
    "A,/,'        AGE  STAGE     kg/ha         NUM.  mm   mm    mm    mm   kg/ha %  H2O  N',/,80('-')"};
constexpr std::string_view kSoilWaterHeading =
    "   DATE CROP GROWTH   BIOMASS  LAI  LEAF   ET  RAIN IRRIG SWATER CROP  N  STRESS";
constexpr std::string_view kFloodHeading =
    "   DATE CROP GROWTH   BIOMASS  LAI  LEAF   ET  RAIN IRRIG  FLOOD CROP  N  STRESS";
// The row layout fixes the bytes: ET is I5 and SWATER/FLOOD I6.
constexpr Layout kStageRow{"1X,I2,1X,A3,2X,I3,1X,A10,I6,1X,F5.2,I5,I5,3I6,I5,F4.1,2F4.2"};

constexpr Layout kStressHeading{
    "/,/,'*ENVIRONMENTAL AND STRESS FACTORS',/,/,36('-'),'ENVIRONMENT',17('-'),'STRESS',10('-'),/,"
    "1X,'|--DEVELOPMENT PHASE--|-TIME-|-------WEATHER--------|',1X,'|-WATER-||-NITRO-||PHOS|',/,"
    "25X,'DURA',1X,'TEMP  TEMP','  SOLAR PHOTOP',1X,' PHO GRO  PHO GRO ',/,"
    "25X,'TION',2X,'MAX   MIN    RAD  [day]','  TOS',' WTH',2X,'TOS',' WTH',/,"
    "25X,'days',3X,'\xF8"
    "C',4X,'\xF8"
    "C',3X,'MJ/m2',3X,'hr',/,80('-')"};  // 0xF8: degree sign, code page 437
constexpr Layout kStressRow{"1X,A23,1X,I3,2(1X,F6.2),1X,F5.2,1X,F6.2,2(1X,F3.1),1X,2(1X,F3.1),2X,F3.1"};
constexpr Layout kStressLegend{"/,55X,'(0.0 = Minimum Stress',/,55X,' 1.0 = Maximum Stress)'"};
constexpr std::string_view kRicePhases[5] = {"Emergence-End Juvenile ", "End Juvenil-Panicl Init",
                                             "Panicl Init-End Lf Grow", "End Lf Grth-Beg Grn Fil",
                                             "Grain Filling Phase    "};
constexpr int kPhaseRows = 5;  // CropStage 1 to 5, emergence to maturity

// The crop name shows its 10 characters; the value is the yield at 14 %
// moisture, as readers of the line know it.
constexpr Layout kYieldLine{"/,7X,A10,'YIELD : ',I7,' kg/ha    [DRY WEIGHT]',/"};

constexpr Layout kRunTableHeading{
    "1X,'RUN   TRT FLO MAT TOPWT SEEDW TRAIN  TIRR',3X,'CET  PESW TNUP TNLC TNLF  TSON TSOC',/,"
    "11X,'dap dap kg/ha kg/ha',4(4X,'mm'),1X,4('-'),'kg/ha',5('-'),1X,'kg/ha',1X,'t/ha'"};
constexpr Layout kRunTableRow{"1X,I3,1X,A2,I3,2(1X,I3),6(1X,I5),3(1X,I4),I6,I5"};
constexpr int kRunTablePage = 20;  // rows between two headings

void StartStageTable(run::RunState& s) {
  const bool console = ToConsole(s), overview = ToOverview(s);
  if (console) s.Msg.console().clearScreen();
  PutOverview(s, console, overview, kStageHeader, {s.Run.RunNumber, s.X.TreatmentName});
  PutOverview(s, console, overview, kStageHeading,
              {crop::UplandRegime(s.Set.WaterRegime) ? kSoilWaterHeading : kFloodHeading});
}

void StageRow(run::RunState& s, int i) {
  const crop::Crop& cr = s.Cr;
  const StageAccumulators& acc = s.Out.Ov.Acc;
  const real cropN = (cr.StoverN + cr.GrainN) * 10 * cr.PlantPop;  // (kg N/ha)
  // After a crop failure there is no biomass per area to divide by.
  const real biomass = cr.Biomass * 10 * cr.PlantPop;
  const real cropNPct = cr.Biomass * cr.PlantPop > 0 ? cropN / biomass * 100 : 0;
  util::YearAndDay yd = util::SplitYearDay(s.Run.Today);
  Text<3> month;
  int dayOfMonth = 0;
  util::MonthAndDay(yd.day, yd.year, month, dayOfMonth);
  const real water = crop::UplandRegime(s.Set.WaterRegime) ? s.Sw.AvailableSoilWater * 10
                                                           : std::max<real>(s.Fl.FloodDepth, 0);
  PutOverview(s, ToConsole(s), ToOverview(s), kStageRow,
              {dayOfMonth, month, s.Run.DaysAfterPlanting, cr.StageNames[i],
               cr.FieldPopulation * 10 * cr.Biomass, cr.LeafAreaIndex, cr.LeafCount, s.Sw.CumET,
               s.Sw.CumPrecip, s.Irr.CumIrrigation, water, cropN, cropNPct, acc.WaterStress, acc.NStress});
}

// The season values that this report and the later reports of the year read.
void SeasonValuesOfYear(run::RunState& s) {
  const crop::Crop& cr = s.Cr;
  const crop::Report& rep = cr.Rep;
  const input::Experiment& x = s.X;
  SeasonValues& v = s.Out.Season;
  s.Out.N.CropN = rep.CropNKgHa / 10;
  s.Out.N.GrainN = rep.GrainNKgHa / 10;
  v.TopsWeight = cr.Biomass * cr.PlantPop;
  v.GrainYield = rep.Yield14 / 10;
  v.HarvestedProduct = x.ProductHarvestPct * v.GrainYield / 100;
  v.HarvestedByproduct = rep.Stover * x.ByproductHarvestPct / 100;
  v.HarvestIndex = cr.Biomass > 0 && cr.GrainWeight >= 0 ? cr.GrainWeight / cr.Biomass : 0;
  v.MaturityDate = s.Run.PlantingDate <= 0 ? -99 : s.Run.MaturityDate;
}

void StressTable(run::RunState& s) {
  const bool console = ToConsole(s), overview = ToOverview(s);
  if (!console && !overview) return;
  const bool rice = s.X.CropCode == "RI";
  PutOverview(s, console, overview, kStressHeading, {});
  for (int stage = 1; stage <= kPhaseRows; ++stage) {
    const PhaseEntry& e = s.Out.Ov.Phase[stage];
    // Other crops have no phase names: the column stays blank.
    std::string_view name = rice ? kRicePhases[stage - 1] : std::string_view("                       ");
    PutOverview(s, console, overview, kStressRow,
                {name, e.Days, e.TempMax, e.TempMin, e.SolarRad, e.DayLength, e.WaterPhoto, e.WaterGrowth,
                 e.NPhoto, e.NGrowth, e.PStress});
  }
  PutOverview(s, console, overview, kStressLegend, {});
}

void YieldLine(run::RunState& s) {
  // A lower-case "y" is no overview switch: OVERVIEW.OUT is not open then.
  PutOverview(s, ToConsole(s), ToOverview(s), kYieldLine, {s.X.CropName, s.Cr.Rep.Yield14});
}

void RunTableLine(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  const SeasonValues& v = s.Out.Season;
  const int k = rc.YearCount == 1 && rc.RunMode == 'A' ? x.TreatmentNumber - 1 : rc.RunNumber - 1;
  if (k % kRunTablePage == 0) {
    s.Msg.console().clearScreen();
    PutOverview(s, true, false, kRunTableHeading, {});
  }
  // A fallow run shows dates, which do not fit the columns (asterisks).
  const bool fallow = x.CropCode == "FA";
  const int flowering = fallow ? s.Cr.Rep.HeadingDate : v.PredictedFloweringDay;
  const int maturity = fallow ? v.MaturityDate : v.PredictedMaturityDay;
  PutOverview(s, true, false, kRunTableRow,
              {rc.RunNumber % 1000, x.CropCode, x.TreatmentNumber % 1000, flowering, maturity,
               v.TopsWeight * 10, v.GrainYield * 10, s.Sw.CumPrecip, s.Irr.CumIrrigation, s.Sw.CumET,
               s.Sw.AvailableSoilWater * 10, s.Out.N.CropN * 10, s.N.CumLeaching, s.Out.N.SoilInorganicN,
               s.N.TotalOrganicN, s.N.TotalOrganicC / 1000});
}

}  // namespace

void StageTable(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  StageAccumulators& acc = s.Out.Ov.Acc;
  const bool first = rc.Today == rc.SimStart;
  if (first) acc = StageAccumulators{};
  acc.Days += 1;
  acc.ExpansionSum += s.Stress.WaterStressExpansion;
  acc.NStressSum += s.Cr.NStress;
  acc.WaterStress = 1 - acc.ExpansionSum / acc.Days;
  acc.NStress = 1 - acc.NStressSum / acc.Days;
  if (first) StartStageTable(s);
  for (int i = 1; i <= kMaxStages; ++i) {
    if (rc.Today != s.Cr.StageDates[i]) continue;
    // The stresses of today's rows stay; the next row averages from tomorrow.
    acc.Days = 0;
    acc.ExpansionSum = 0;
    acc.NStressSum = 0;
    StageRow(s, i);
  }
}

void PhaseStatistics(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  Arr<PhaseEntry, kMaxStages>& phase = s.Out.Ov.Phase;
  if (rc.Today == rc.SimStart) phase.fill(PhaseEntry{});
  PhaseEntry& e = phase[s.Cr.CropStage];
  e.Days += 1;
  e.TempMax += s.Wx.Day.TempMax;
  e.TempMin += s.Wx.Day.TempMin;
  e.SolarRad += s.Wx.Day.SolarRad;
  e.DayLength += s.Wx.Day.DayLength;
  e.WaterPhoto += s.Stress.WaterStressPhoto;
  e.WaterGrowth += s.Stress.WaterStressExpansion;
  e.NPhoto += s.Cr.NStress;
  e.NGrowth += s.Cr.NStressExpansion;
  e.PStress += s.P.PStressPhoto;
  if (rc.Today != rc.SimEnd) return;
  for (int stage = 1; stage <= kMaxStages; ++stage) {
    PhaseEntry& p = phase[stage];
    if (p.Days == 0) {
      p = PhaseEntry{};
      continue;
    }
    const real n = static_cast<real>(p.Days);
    p.TempMax /= n;
    p.TempMin /= n;
    p.SolarRad /= n;
    p.DayLength /= n;
    p.WaterPhoto = 1 - p.WaterPhoto / n;
    p.WaterGrowth = 1 - p.WaterGrowth / n;
    p.NPhoto = 1 - p.NPhoto / n;
    p.NGrowth = 1 - p.NGrowth / n;
    p.PStress = 1 - p.PStress / n;
  }
}

void EndOfYearReport(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  SeasonValuesOfYear(s);
  ComparisonTable(s);
  StressTable(s);
  YieldLine(s);
  if (x.SummarySwitch == 'Y' || x.SummarySwitch == 'A') {
    SummaryRecord(s);
  } else if (rc.RunNumber == 1 && !s.Out.F.Summary.isOpen()) {
    // Created and left empty, so that the run control can close and delete it.
    s.Out.F.Summary.open(std::string(x.Outputs.Summary.trimmed()));
  }
  const char m = rc.RunMode;
  if (rc.YearCount > 1 || m == 'N' || m == 'Q' || m == 'S' || m == 'A') RunTableLine(s);
}

}  // namespace paddy::output

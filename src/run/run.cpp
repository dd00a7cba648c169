// The main program: the command line, the loop over the years of a sequence
// and the daily loop that calls every process in its fixed order.
#include "run/run.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "crop/crop.h"
#include "input/decisions.h"
#include "input/experiment.h"
#include "input/experiment_toml.h"
#include "input/params.h"
#include "output/collect.h"
#include "output/output.h"
#include "output/overview.h"
#include "phosphorus/phosphorus.h"
#include "run/handover.h"
#include "run/invariants.h"
#include "run/run_files.h"
#include "run/run_state.h"
#include "run/setup.h"
#include "soiln/soiln.h"
#include "soilwater/soilwater.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/layout.h"
#include "weather/weather.h"

namespace paddy::run {
namespace {

using util::AddDays;
using util::DaysBetween;

constexpr util::Layout kRunNumberField{"I5"};

std::string Argument(int argc, char** argv, int i) {
  return i < argc && argv[i] ? argv[i] : "";
}

char Letter(const std::string& arg, std::string_view accepted) {
  char c = util::UpperCase(arg.empty() ? ' ' : arg[0]);
  return accepted.find(c) == std::string_view::npos ? 'I' : c;
}

// The name of the chemical data file, from the file list at the top of the
// experiment file, read before the experiment is (whatever its later lines hold).
Text<12> PhosphorusDataName(util::InFile& f) {
  namespace R = input::records;
  // The file list stands at fixed lines, before any list.
  const int dataLine = R::LineOf(R::kDataFile), speciesLine = R::LineOf(R::kSpeciesFile);
  input::FileRef data, species;
  std::string line;
  for (int n = 1; n <= std::max(dataLine, speciesLine) && f.readLine(line); ++n) {
    if (n == dataLine) R::kDataFile.layout.read(line, {data.Name, data.Path});
    if (n == speciesLine) R::kSpeciesFile.layout.read(line, {species.Name, species.Path});
  }
  f.rewind();
  return input::ChemicalDataName(data, species);
}

// Start-up: the four arguments and the experiment file. A TOML experiment is
// converted in memory (unless the caller has converted it) and read as its
// fixed-column form.
void StartUp(const Start& start, RunState& s, util::InFile& experiment, std::vector<int>& tomlLines) {
  control::RunControl& rc = s.Run;
  rc.ExperimentFile = start.ExperimentFile;
  if (start.Fixed) {
    experiment.openText(s.Files, rc.ExperimentFile, *start.Fixed, "RICE");
    if (start.TomlLines) tomlLines = *start.TomlLines;
  } else if (input::IsTomlName(rc.ExperimentFile)) {
    experiment.openText(s.Files, rc.ExperimentFile,
                        input::ExperimentText(s.Files, rc.ExperimentFile, &tomlLines), "RICE");
  } else if (!experiment.open(s.Files, rc.ExperimentFile, "RICE")) {
    util::ReportError("RICE", util::kCannotOpen, rc.ExperimentFile, 0);
  }
  rc.PhosphorusDataName = PhosphorusDataName(experiment);
  rc.Option = Letter(start.Option, "IXR");
  rc.RunMode = Letter(start.RunMode, "IANQGSF");
  const std::string& number = start.RunNumber;
  int runNumber = 0;
  bool digits = number.size() <= 5;
  for (char c : number) digits = digits && (c == ' ' || (c >= '0' && c <= '9'));
  if (!digits || !kRunNumberField.read(number, {runNumber}))
    util::ReportError("RICE", 2, rc.ExperimentFile, 0);
  rc.RunNumber = runNumber == 0 ? 1 : runNumber;
  if (rc.Option != 'I') util::ReportError("RICE", 1, rc.ExperimentFile, 0);
  s.X.FileName = rc.ExperimentFile;
  s.Set.CropFailureMsg = true;
}

// The set-up of one year of the sequence, up to the day before the first day.
void StartYear(RunState& s, util::InFile& experiment, const input::Experiment* firstYear) {
  control::RunControl& rc = s.Run;
  input::Experiment& x = s.X;
  ResetYear(s);
  if (rc.YearIndex == 1 && firstYear)
    x = *firstYear;  // the same reading, made once for every run of the inputs
  else
    input::ReadExperiment(experiment, rc.YearIndex, rc.RunNumber, x);
  // The first year's experiment names the files of every year (the weather
  // file of each year included) and the outputs, which stay the same. In
  // memory there are no files for an output name to fall on.
  if (rc.YearIndex == 1 && !s.Files.memory()) CheckOutputsSpareInputs(x);
  rc.YearCount = x.YearCount <= 0 ? 1 : x.YearCount;  // a blank count runs one year
  rc.SimStart = x.SimStart;
  rc.PlantingDate = x.PlantingDate;
  s.Sw.SoilWater = x.InitialSoilWater;
  s.Sw.WaterTableDepth = x.InitialWaterTableDepth;
  if (x.OverviewSwitch == 'Y') s.Msg.copyTo(&s.Out.F.Overview, std::string(x.Outputs.Overview.trimmed()));
  if (input::GrowsCrop(x)) {
    input::ReadSpecies(s.Files, x.SpeciesFile, x.CropCode, s.Species);
    if (x.PestSwitch == 'Y') {
      input::ReadPestParams(s.Files, x.PestParamFile, s.Pests, s.Msg.console());
      input::ReadPestProgress(s.Files, x.PestProgressFile, rc.PlantingDate, x.TreatmentNumber, s.Pests,
                              s.Msg.console());
    }
  }
  s.SoilOm = input::ReadSoilOm(s.Files, "RE001");
  if (x.NitrogenSwitch == 'Y') input::ReadResidueTypes(s.Files, s.ResidueTypes);
  phosphorus::ReadRateConstants(s.Files, s.P.Rates, s.Msg.console());
  if (rc.RunMode == 'F' || rc.RunMode == 'Q') TakeOverHandOver(s);
  soilwater::BuildFloodLists(x, s.Fl, s.Applied);
  SetUpCrop(s);
  if (s.Set.PlantingMode == 2) {
    rc.SimStart = s.Set.NurseryStart;
    rc.PlantingDate = s.Set.NurseryStart;
  }
  rc.Today = AddDays(rc.SimStart, -1);
  if (rc.YearCount <= 1 && rc.RunMode == 'I') s.Msg.console().clearScreen();
  rc.AreaFactor = 10 * s.Cr.FieldPopulation;
  if (s.Collect) s.Collect->startYear(rc.RunNumber);
}

// First day of a run: latitude terms and the soil set-up.
void FirstDay(RunState& s) {
  control::RunControl& rc = s.Run;
  input::Experiment& x = s.X;
  rc.LatitudeSin = std::sin(weather::kLatitudeRadPerDegree * s.Wx.Station.Latitude);
  rc.LatitudeCos = std::cos(weather::kLatitudeRadPerDegree * s.Wx.Station.Latitude);
  soilwater::InitialiseWater(x, s.Sw);
  rc.TempMean = (s.Wx.Day.TempMax + s.Wx.Day.TempMin) * 0.5f;
  if (x.WaterSwitch == 'Y') soilwater::InitialiseTemperature(rc, x, s.Sw, s.Wx.Day, s.Wx.Station, s.St);
  if (x.NitrogenSwitch == 'Y' && x.InitialConditions == 'M') {
    soiln::InitialiseN(s.SoilOm, s.St, x, s.N);
    soiln::InitialResidue(rc.Today, x, s.ResidueTypes, s.N);
  }
  if (x.WaterSwitch == 'Y') soiln::SetUpFloodChemistry(x, s.Sw, s.Cr.DaysAfterTransplant, s.Fl, s.N);
  if (x.NitrogenSwitch == 'Y' && x.NitrogenOutput == 'Y') output::NitrogenBalanceOpening(s);
}

YearDay EstablishmentDate(const RunState& s) {
  switch (s.X.PlantingMethod) {
    case 'S':
      return s.Cr.StageDates[crop::stage::kEmergence];
    case 'P':
      return s.Cr.StageDates[crop::stage::kPregerminatedSowing];
    case 'N':
    case 'T':
      return s.Cr.StageDates[crop::stage::kTransplant];
    default:
      return s.Run.EstablishmentDate;
  }
}

#ifndef NDEBUG
// The debug builds check the state every day, as an engine asserts its
// position: a broken invariant is an internal error, not a result.
void CheckTheDay(RunState& s) {
  if (s.Run.Today == s.Run.SimStart) s.Bounds = BoundsOfSeason(s);
  const std::string fault = CheckState(s, s.Bounds, false);  // the P balance is a diagnostic
  if (!fault.empty()) throw InternalError("the state of day " + std::to_string(s.Run.Today) + ": " + fault);
}
#endif

// One simulated day, every process in its fixed order with its guard.
void SimulateDay(RunState& s) {
  control::RunControl& rc = s.Run;
  input::Experiment& x = s.X;
  crop::Crop& cr = s.Cr;
  const bool water = x.WaterSwitch == 'Y', nitrogen = x.NitrogenSwitch == 'Y';

  rc.Today = AddDays(rc.Today, 1);
  s.Msg.console().setDay(rc.Today);
  rc.Year = util::SplitYearDay(rc.Today).year;
  rc.DayOfYear = util::SplitYearDay(rc.Today).day;
  if (++rc.SeasonDays > soilwater::kSeasonDayGuard) util::ReportError("RICE", 4, x.FileName, 0);
  rc.DaysAfterStart = std::max(0, DaysBetween(rc.SimStart, rc.Today));
  rc.DaysAfterPlanting = std::max(0, DaysBetween(rc.PlantingDate, rc.Today));
  weather::WeatherOfTheDay(s.Files, rc, x, s.Wx);
  if (rc.Today == rc.SimStart) FirstDay(s);
  rc.TempMean = (s.Wx.Day.TempMax + s.Wx.Day.TempMin) * 0.5f;
  if (water) soilwater::DailyTemperature(rc, x, s.Sw, s.Wx.Day, s.Wx.Station, s.St);
  rc.EstablishmentDate = EstablishmentDate(s);
  rc.CanopyCover = cr.LeafAreaIndex <= 3 ? 1 - std::exp(-cr.LeafAreaIndex) : 1;
  soilwater::WaterState waterState{s.Sw, s.Stress, s.Fl, s.Applied, s.Irr};
  if (water) soilwater::DailyWater({rc, x, s.Species, cr, s.Wx.Station}, s.Wx.Day, s.Set, waterState, s.N);
  const crop::DayInputs cropDay{rc, x, s.Species, s.Wx, s.Sw, s.Fl};
  if (water && cr.DailyRootGrowth > 0) crop::RootGrowth(cropDay, s.Stress, s.N, cr);
  if (nitrogen)
    soiln::DailyN({rc, x, s.SoilOm, s.ResidueTypes, s.Wx.Day, s.Sw, s.St, cr.NStress, cr.LeafAreaIndex}, s.Fl,
                  s.Msg, s.N);
  if (x.PhosphorusSwitch == 'Y' && water) phosphorus::DailyP(s.Files, rc, x, s.Sw, cr, s.P, s.Msg.console());
  if (rc.DaysAfterPlanting == 0 && x.PlantingCode == 'A')
    input::PlantingWindow(rc, x, s.Sw, s.St, s.Fl, s.Set, cr, s.Decide, s.Msg);
  // A fallow run has no cultivar: its crop is never started.
  bool crop = input::GrowsCrop(x);
  if (crop && rc.PlantingDate != kNotReached &&
      (cr.CropStage != crop::phase::kBeforeSowing || rc.PlantingDate == rc.Today))
    crop::Phenology(cropDay, s.Stress, s.Decide, s.Set, cr, rc.MaturityDate, s.Msg);
  if (crop && cr.PlantPop > 0 && cr.InField && crop::GrowingPhase(cr.CropStage))
    crop::Growth(cropDay, s.Stress, s.P, cr, s.N);
  input::HarvestDecision(rc, x, s.Sw, cr, s.Decide, s.Msg);
  output::DailyOutput(s);
  if (x.SummarySwitch != 'N' || rc.RunMode == 'I' || x.OverviewSwitch == 'Y') output::PhaseStatistics(s);
  if (s.OnDay) s.OnDay(s);
#ifndef NDEBUG
  CheckTheDay(s);
#endif
}

// The stages the season reached, in the order of their dates (as the output
// files print dates).
std::vector<StageDate> StagesReached(const crop::Crop& cr) {
  std::vector<int> slots;
  for (int i = 1; i <= kMaxStages; ++i)
    if (cr.StageDates[i] > 0 && cr.StageDates[i] != kNotReached) slots.push_back(i);
  std::stable_sort(slots.begin(), slots.end(),
                   [&](int a, int b) { return cr.StageDates[a] < cr.StageDates[b]; });
  std::vector<StageDate> stages;
  for (int i : slots) stages.push_back({std::string(cr.StageNames[i].trimmed()), cr.StageDates[i] % 100000});
  return stages;
}

// End of a year: the balance and overview reports and the operations record.
// In run mode "Q" returns the year's hand-over, which the run control writes
// once every output of the year is written.
std::string EndYear(RunState& s) {
  const input::Experiment& x = s.X;
  if (x.WaterSwitch == 'Y' && x.WaterOutput == 'Y') output::WaterBalanceReport(s);
  output::EndOfYearReport(s);
  if (x.NitrogenSwitch == 'Y' && x.NitrogenOutput == 'Y') output::NitrogenBalanceReport(s);
  // The operations record is kept only in run mode "F".
  std::string operations(x.Outputs.Operations.trimmed());
  if (s.Run.RunMode == 'F')
    output::OperationsRecord(s);
  else
    s.Files.remove(operations);
  std::string handOver = s.Run.RunMode == 'Q' ? HandOverText(s) : std::string();
  if (s.Collect) s.Collect->endYear(StagesReached(s.Cr));
  return handOver;
}

void Finish(RunState& s) {
  output::CloseOutputs(s);
  char summary = s.X.SummarySwitch;
  if (summary == 'N') {
    s.Out.F.Summary.closeQuietly();
    s.Files.remove(std::string(s.X.Outputs.Operations.trimmed()));
    s.Files.remove(std::string(s.X.Outputs.Summary.trimmed()));
  } else if (summary == 'Y' || summary == 'A') {
    s.Out.F.Summary.close();
  }
}

// The years of the sequence, each read, simulated day by day and reported.
void Years(RunState& s, util::InFile& experiment, const input::Experiment* firstYear) {
  control::RunControl& rc = s.Run;
  rc.YearIndex = 1;
  rc.YearCount = 0;
  while (true) {
    if (rc.YearCount > 1) ++rc.YearIndex;
    StartYear(s, experiment, firstYear);
    while (!control::SeasonEnded(rc)) SimulateDay(s);
    const std::string handOver = EndYear(s);
    const bool last = rc.YearIndex >= rc.YearCount;
    if (last) {
      experiment.close();
      Finish(s);
    }
    // The next season starts from this one only once every record of this
    // one is in its file: a run that fails before leaves the previous
    // hand-over, and so the season is run again, never lost.
    if (rc.RunMode == 'Q') {
      output::FlushOutputs(s);
      ReplaceHandOverFile(s.Files, handOver);
    }
    if (last) break;
    experiment.rewind();
    s.Wx.File.File.close();
  }
}

}  // namespace

Start StartOfCommandLine(int argc, char** argv) {
  Start start;
  start.ExperimentFile = Argument(argc, argv, 1);
  start.Option = Argument(argc, argv, 2);
  start.RunMode = Argument(argc, argv, 3);
  start.RunNumber = Argument(argc, argv, 4);
  return start;
}

void Program(int argc, char** argv, RunState& s) {
  Run(StartOfCommandLine(argc, argv), s);
}

void Run(const Start& start, RunState& s) {
  util::InFile experiment;
  std::vector<int> tomlLines;  // for a TOML experiment: the TOML line of each fixed line
  try {
    StartUp(start, s, experiment, tomlLines);
    Years(s, experiment, start.FirstYear.get());
  } catch (util::FatalError& e) {
    // A report on the converted experiment names the line of the TOML file
    // (a report of the TOML form itself names it already).
    int n = e.line();
    if (!tomlLines.empty() && e.file() == s.Run.ExperimentFile && e.key() != "TOML" && n >= 1 &&
        n <= static_cast<int>(tomlLines.size()))
      e.setLine(tomlLines[static_cast<std::size_t>(n - 1)]);
    throw;
  }
}

int Main(int argc, char** argv, util::Console& console) {
  std::string catalogue = util::CataloguePath(argc > 0 ? argv[0] : nullptr);
  // Parameter files read every year are opened once and kept.
  util::DiskFiles files(true);
  auto state = std::make_unique<RunState>(console, files);
  try {
    Program(argc, argv, *state);
    console.flush();
    return 0;
  } catch (const util::FatalError& e) {
    state.reset();  // closes and flushes every open output file
    return util::PrintFatalError(e, catalogue, console);
  } catch (const InternalError& e) {
    state.reset();
    console.line(std::string(" Internal error: ") + e.what());
    console.flush();
    return util::kErrorExitStatus;
  }
}

}  // namespace paddy::run

// Run initialisation and crop set-up.
#include "run/setup.h"

#include "util/calendar.h"

namespace paddy::run {
namespace {

using util::SplitYearDay;
namespace planting = crop::planting;
namespace regime = crop::regime;

// Water regime code and planting mode from the irrigation code, the water
// switch, the crop and the planting method.
void RegimeAndMode(RunState& s) {
  input::Experiment& x = s.X;
  crop::Setup& set = s.Set;
  // These upland regimes are only a first choice: the rice and SQ branch below may overwrite them.
  if (x.WaterSwitch == 'N') {
    set.WaterRegime = regime::kUplandWaterOff;
    x.NitrogenOption = 0;
  } else {
    switch (x.IrrigationCode) {
      case 'A':
        set.WaterRegime = regime::kIrrigatedAutomatically;
        break;
      case 'R':
      case 'D':
        set.WaterRegime = regime::kIrrigatedByRecords;
        break;
      case 'N':
        set.WaterRegime = regime::kRainfed;
        break;
      default:
        break;
    }
  }
  // Methods T and N move to the transplanted regimes with or without bunds, but P and S need at
  // least one bund. Sown rice with BundCount 0 and irrigation code A therefore keeps
  // kIrrigatedAutomatically from the switch above.
  if (x.CropCode == "RI" || x.CropCode == "SQ") {
    char m = x.PlantingMethod;
    if (m == 'T' || m == 'N') {
      if (x.WaterSwitch == 'N') {
        set.WaterRegime = regime::kTransplantedWaterOff;
        x.NitrogenOption = 0;
      } else if (x.IrrigationCode == 'N' || x.IrrigationCode == 'R' || x.IrrigationCode == 'D') {
        set.WaterRegime = regime::kTransplantedToRecords;
      } else if (x.IrrigationCode == 'A') {
        set.WaterRegime = regime::kTransplantedKeptLevel;
      }
    } else if ((m == 'P' || m == 'S') && s.Fl.BundCount > 0) {
      if (x.WaterSwitch == 'N') {
        set.WaterRegime = regime::kSeededWaterOff;
        x.NitrogenOption = 0;
      } else if (x.IrrigationCode == 'A') {
        set.WaterRegime = regime::kSeededKeptLevel;
      } else if (x.IrrigationCode == 'N') {
        set.WaterRegime = regime::kSeededToRecords;
      } else if (x.IrrigationCode == 'R' || x.IrrigationCode == 'D') {
        set.WaterRegime = regime::kSeededConstant;
      }
    }
  }
  // This is the mode as the method letter gives it; PlantingSetUp may still change it to fit the
  // regime. Any other letter leaves the 0 set by ResetYear.
  switch (x.PlantingMethod) {
    case 'P':
      set.PlantingMode = planting::kPregerminated;
      break;
    case 'S':
      set.PlantingMode = planting::kSown;
      break;
    case 'N':
      set.PlantingMode = planting::kSeedbed;
      break;
    case 'T':
      set.PlantingMode = planting::kSeedlings;
      break;
    default:
      break;
  }
}

// Planting and transplanting days, hill density and populations (the order
// of the steps matters).
void PlantingSetUp(RunState& s) {
  const input::Experiment& x = s.X;
  crop::Setup& set = s.Set;
  crop::Crop& cr = s.Cr;
  set.HillDensity = x.FieldPopulation;
  set.SeedlingAge = x.SeedlingAge;
  set.SeedlingWeight = x.SeedlingWeight;
  set.PlantsPerHill = x.PlantsPerHill;
  set.StartDay = SplitYearDay(s.Run.SimStart).day;
  set.PlantingDay = SplitYearDay(s.Run.PlantingDate).day;
  if (x.PlantingMethod == 'T' || x.PlantingMethod == 'N') set.TransplantDay = set.PlantingDay;
  if (set.PlantsPerHill == 0) set.PlantsPerHill = 3.0f;
  int R = set.WaterRegime;
  // Transplanted regimes replace the population that SetUpCrop copied from the experiment, while
  // seeded bunded ones fill it in only when none was given. For example, 25 hills of 3 plants give
  // 75.
  if (crop::TransplantedRegime(R) || (crop::SeededBundedRegime(R) && cr.PlantPop <= 0)) {
    cr.PlantPop = set.HillDensity * set.PlantsPerHill;
    cr.FieldPopulation = cr.PlantPop;
  }
  cr.FieldUptake = true;
  s.Fl.FloodDepth = 0;
  s.Fl.SaturatedDepth = 0;
  s.Fl.BundedField = false;
  s.Fl.FloodIrrigationOn = false;
  if (crop::UplandRegime(R)) set.TransplantDay = set.PlantingDay;
  // The regime has the last word on the mode: a transplanted one allows only seedbed or seedlings,
  // the others only sown or pregerminated. Outside transplanting, a seedling age above 0 and below
  // 5 days forces pregerminated, even for a crop given as sown.
  if (crop::TransplantedRegime(R)) {
    if (set.PlantingMode != planting::kSeedbed) set.PlantingMode = planting::kSeedlings;
  } else {
    if (set.PlantingMode != planting::kPregerminated) set.PlantingMode = planting::kSown;
    if (set.SeedlingAge > 0 && set.SeedlingAge < 5) set.PlantingMode = planting::kPregerminated;
  }
  // The reader keeps the seedling age within 0..365 days.
  int age = TruncateChecked(set.SeedlingAge);
  // Reached when no transplant day was set above. Planting on day 360 with age 10 gives 370, which
  // wraps to day 5; the step below then counts back from 5 to -5 and wraps to 360 again.
  if (set.PlantingMode != planting::kSown && set.TransplantDay <= 0 && set.PlantingDay > 0) {
    set.TransplantDay = set.PlantingDay + age;
    if (set.TransplantDay > 365) set.TransplantDay -= 365;
  }
  // Here the planting day becomes the sowing day, counted back from the transplant day:
  // transplanting on day 160 at age 25 means sowing on day 135. Field uptake stays off for these
  // modes at the start.
  if (set.TransplantDay > 0 &&
      (set.PlantingMode == planting::kSeedbed || set.PlantingMode == planting::kPregerminated)) {
    cr.FieldUptake = false;
    set.PlantingDay = set.TransplantDay - age;
    if (set.PlantingDay <= 0) set.PlantingDay += 365;
  }
  cr.InField = set.PlantingMode != planting::kSeedlings;
  if (set.PlantingMode == planting::kSeedlings) set.PlantingDay = set.TransplantDay;
  set.PuddledField = s.Fl.PuddledField;
}

// The first simulated date of a mode-2 run (the seedbed is simulated).
void NurseryStart(RunState& s) {
  crop::Setup& set = s.Set;
  util::YearAndDay yd = SplitYearDay(s.Run.SimStart);
  set.StartDay = yd.day;
  int D = yd.day;
  int year = yd.year;
  if (set.PlantingMode == planting::kSeedbed || set.PlantingMode == planting::kPregerminated) {
    int S = set.StartDay, P = set.PlantingDay, T = set.TransplantDay;
    int A = TruncateChecked(set.SeedlingAge);
    // True when sowing and transplanting fall in the same calendar year. With P 135 and T 160, a
    // start on day 120 stays 120, one on day 140 moves back to 135, and one on day 170, past
    // transplanting, stays 170.
    if (A == T - P) {
      D = S > T ? S : std::min(S, P);
    } else {
      // The days straddle the new year, or the age does not match them. With T 10, A 25 and P 350,
      // a start on day 5 gives day 350, and the wrap test below puts it in the previous year; a
      // start on day 340 stays as it is.
      D = S < T ? P : std::min(S, P);
      // A sowing day that wrapped back past the new year lies in the year
      // before the start of the simulation.
      bool wrapped = T - A <= 0;
      if (S < T && wrapped) year -= 1;
    }
  }
  set.NurseryStart = util::JoinYearDay(year, D);
}

// Derives the plant N from the weights and RootNConc as they stand, so a caller that changes
// RootNConc must do so first.
void PlantNSetUp(RunState& s) {
  crop::Crop& cr = s.Cr;
  if (s.X.NitrogenSwitch == 'Y') {
    cr.StoverNConc = 0.044f;
    cr.StoverN = cr.TopsWeight * 0.044f;
    cr.RootN = cr.RootWeight * cr.RootNConc;
  } else {
    cr.StoverNConc = 0;
    cr.StoverN = 0;
    cr.RootN = 0;
  }
}

// Spacing, tiller cap, initial plant N and a few flood and irrigation values.
void CropInitialisation(RunState& s) {
  input::Experiment& x = s.X;
  crop::Setup& set = s.Set;
  crop::Crop& cr = s.Cr;
  // Overrides the experiment's own switches, and must precede PlantNSetUp, which reads
  // NitrogenSwitch to decide whether the plant N is zero.
  if (crop::WaterOffRegime(set.WaterRegime)) {
    x.WaterSwitch = 'N';
    x.NitrogenSwitch = 'N';
  }
  // Keeps the field population, because the seedbed branch below replaces PlantPop with the
  // nursery's while the tiller cap and spacing still need the field value.
  real P0 = cr.PlantPop;
  cr.Transplanted = false;
  s.Fl.BundHeight = 0;
  // The flood N chemistry's surface values, every year (also on the early
  // return below: the puddled layer-1 ppm factor divides by this thickness).
  s.N.Flood.Layer1Thickness = x.Soil.LayerThickness[1];
  s.N.Flood.SurfaceBulkDensity = x.Soil.BulkDensity[1];
  // A cleared flag takes this short path once and is set again, skipping the spacing, tiller cap
  // and seedbed steps. ResetYear does not touch the flag, so its value carries into the next year.
  if (!set.CropFailureMsg) {
    set.CropFailureMsg = true;
    PlantNSetUp(s);
    return;
  }
  if (set.PlantingMode == planting::kSeedbed) {
    if (set.SeedbedPop <= 0) set.SeedbedPop = 300;
    cr.PlantPop = set.SeedbedPop;
    cr.FieldUptake = false;
    set.CropFailureMsg = set.StartDay == s.Run.DayOfYear;
  } else {
    set.SeedbedPop = cr.PlantPop;
  }
  // Without a population the growth step never runs; the cap stays 0.
  cr.TillerCap = P0 > 0 ? 1000 / P0 : 0;
  // A is the plant distance within the row that matches P0 and RowSpacing, or 0 when either is 0.
  // The cap shrinks once one distance is under a tenth of the other: P0 500 and spacing 0.2 give A
  // 0.01 against a limit of 0.02, halving the cap from 2 to 1. RowSpacing ends as the larger
  // distance.
  real A = P0 * cr.RowSpacing > 0 ? 1 / (P0 * cr.RowSpacing) : 0;
  if (A < cr.RowSpacing) {
    if (A < 0.1f * cr.RowSpacing) cr.TillerCap = cr.TillerCap * A / (0.1f * cr.RowSpacing);
  } else {
    if (cr.RowSpacing < 0.1f * A) cr.TillerCap = cr.TillerCap * cr.RowSpacing / (0.1f * A);
    cr.RowSpacing = A;
  }
  cr.RootNConc = 0.022f;
  cr.SeedReserve = x.Cult.KernelWeightPot;
  PlantNSetUp(s);
  set.AutoIrrigationAmount = x.AutoIrrigationAmount > 0 ? x.AutoIrrigationAmount : 10.0f;
  s.Irr.IrrigationCount = 0;
  cr.RootDepth = 0;
  s.Fl.FloodDepth = 0;
}

// Runs last in SetUpCrop, since it reads the final planting mode, the plant N and the population.
void StageTable(RunState& s) {
  crop::Crop& cr = s.Cr;
  const crop::Setup& set = s.Set;
  cr.StageIndex = 0.1f;
  cr.CropStage =
      set.PlantingMode == planting::kSeedlings ? crop::phase::kJuvenile : crop::phase::kBeforeSowing;
  constexpr std::string_view kRice[kMaxStages] = {
      "End Juveni", "Pan Init  ", "Heading   ", "Beg Gr Fil", "End Mn Fil", "Maturity  ", "Sowing    ",
      "Germinate ", "Emergence ", "Prgerm Sow", "Transplant", "End Ti Fil", "",           "Start Sim ",
      "",           "",           "",           "",           "",           "Harvest   "};
  for (int i = 1; i <= kMaxStages; ++i) {
    // Clears every date, so the start of simulation has to be entered after this loop.
    cr.StageDates[i] = kNotReached;
    if (s.X.CropCode == "RI") {
      cr.StageNames[i] = kRice[i - 1];
    } else if (s.X.CropCode == "FA") {
      cr.StageNames[i] = i == crop::stage::kStartSim ? "Start Sim "
                         : i == crop::stage::kEndSim ? "End Sim   "
                                                     : "";
    } else {
      cr.StageNames[i] = "";
    }
  }
  s.Run.MaturityDate = control::kNoDateYet;
  s.Run.SimEnd = control::kNoDateYet;
  cr.StageDates[crop::stage::kStartSim] = s.Run.SimStart;
  // PlantPop already holds the nursery population in this mode, so the seed N is built from the
  // field's hills and plants per hill: 25 hills of 3 plants give 0.00495.
  if (set.PlantingMode == planting::kSeedbed) {
    s.Set.SeedNAtPlanting = set.HillDensity * 0.000066f * set.PlantsPerHill;
  } else {
    s.Set.SeedNAtPlanting = ((cr.RootN + cr.StoverN + cr.GrainN) / 10) * cr.PlantPop * 10;
  }
}

}  // namespace

// Set is cleared field by field, not as a whole, so WaterRegime, SeedbedPop and CropFailureMsg
// survive from the year before.
void ResetYear(RunState& s) {
  s.Cr = crop::Crop{};
  // Must follow the new Crop, which would wipe the weights. The cubic gives 0.98 for j = 1 and
  // about 0.057 for j = 8.
  for (int j = 1; j <= 8; ++j)
    s.Cr.HourWeights[j] = 0.931f + 0.114f * j - 0.0703f * j * j + 0.0053f * j * j * j;
  s.Set.PlantingMode = 0;
  s.Set.StartDay = s.Set.PlantingDay = s.Set.TransplantDay = 0;
  s.Set.SeedlingAge = s.Set.HillDensity = s.Set.PlantsPerHill = 0;
  s.Set.SeedNAtPlanting = 0;
  s.Stress = soilwater::WaterStress{};
  s.Sw = soilwater::SoilWater{};
  // Also clears BundCount and PuddledField, which SetUpCrop reads, so the flood lists have to be
  // loaded between the two calls.
  s.Fl = soilwater::Flood{};
  s.Applied.Count = s.Applied.RecordCount = 0;
  s.Irr = soilwater::IrrigationTotals{};
  s.St = soilwater::SoilTemperature{};
  s.N = soiln::SoilN{};
  s.P = phosphorus::Phosphorus{};
  s.Out.P = output::Period{};
  s.Out.Season = output::SeasonValues{};
  s.Run.SeasonDays = 0;
}

void SetUpCrop(RunState& s) {
  input::Experiment& x = s.X;
  crop::Crop& cr = s.Cr;
  cr.PlantPop = x.PlantPop;
  cr.FieldPopulation = x.FieldPopulation;
  cr.RowSpacing = x.RowSpacing;
  cr.SowingDepth = x.SowingDepth;
  cr.JuvenileTT = x.Cult.JuvenileTT;
  cr.JuvenileTTCultivar = x.Cult.JuvenileTT;
  // Without a crop the planting mode stays 0, and NurseryStart then returns the simulation start
  // unchanged. The remaining steps still run, so the flood surface values and the stage table are
  // set in those years too.
  if (input::GrowsCrop(x)) {
    RegimeAndMode(s);
    PlantingSetUp(s);
  }
  NurseryStart(s);
  CropInitialisation(s);
  if (crop::TransplantedMode(s.Set.PlantingMode)) cr.Sh.FirstCall = true;
  StageTable(s);
}

}  // namespace paddy::run

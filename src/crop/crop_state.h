// State of the rice crop: the set-up of the season (planting mode, dates,
// populations), the phenology, the plant's weights and areas per plant, the
// tillers, the roots, the plant N and the report values fixed at heading and
// maturity. Weights are g per plant, areas cm2 per plant.
#pragma once

#include "util/kept.h"
#include "util/types.h"

namespace paddy::crop {

// Slots of StageDates and StageNames: the stages of the crop in the field,
// then the events of its establishment and of the season.
namespace stage {
constexpr int kEndJuvenile = 1;
constexpr int kPanicleInitiation = 2;
constexpr int kHeading = 3;
constexpr int kBeginGrainFill = 4;
constexpr int kEndMainStemFill = 5;
constexpr int kMaturity = 6;
constexpr int kSowing = 7;
constexpr int kGermination = 8;
constexpr int kEmergence = 9;
constexpr int kPregerminatedSowing = 10;
constexpr int kTransplant = 11;
constexpr int kEndTillerFill = 12;
constexpr int kStartSim = 14;
constexpr int kEndSim = 15;  // of a fallow run
constexpr int kHarvest = 20;
}  // namespace stage

// Values of CropStage: the phase the crop is in. A crop passes them in the
// order 7, 8, 9, 1, 2, ..., 6 and then 7 again (finished); the end of phase
// k is dated in the StageDates slot k (grain filling also in slot 12).
namespace phase {
constexpr int kJuvenile = 1;       // emergence to the end of the juvenile phase
constexpr int kInduction = 2;      // photoperiod induction to panicle initiation
constexpr int kPanicleGrowth = 3;  // panicle initiation to heading
constexpr int kFlowering = 4;      // heading to the beginning of grain filling
constexpr int kGrainFilling = 5;   // grain filling to physiological maturity
constexpr int kMaturity = 6;       // the maturity day
constexpr int kBeforeSowing = 7;   // not sown yet, or finished after maturity
constexpr int kGermination = 8;    // sowing to germination
constexpr int kEmergence = 9;      // germination to emergence
}  // namespace phase

// Phases 1 to 5, from emergence to the end of grain filling: the crop grows.
constexpr bool GrowingPhase(int cropStage) {
  return cropStage >= phase::kJuvenile && cropStage <= phase::kGrainFilling;
}

// Values of Setup::PlantingMode: how the crop is established.
namespace planting {
constexpr int kSown = 1;           // seed sown in the field (planting method "S")
constexpr int kSeedbed = 2;        // seedlings raised in a simulated seedbed, then transplanted ("N")
constexpr int kSeedlings = 3;      // seedlings of a given age transplanted ("T")
constexpr int kPregerminated = 4;  // pregerminated seed sown in the field ("P")
}  // namespace planting

// Modes whose crop goes to the field as seedlings.
constexpr bool TransplantedMode(int mode) {
  return mode == planting::kSeedbed || mode == planting::kSeedlings;
}
// Modes whose crop is sown where it grows.
constexpr bool SownMode(int mode) {
  return mode == planting::kSown || mode == planting::kPregerminated;
}

// Values of Setup::WaterRegime: how the field is watered, from the irrigation
// code, the water switch, the crop and the planting method; bund and
// flood-level records may set another on their dates. Codes 1 to 4 are
// fields without bunds, 5 to 8 transplanted rice, 9 to 12 rice seeded on a
// bunded field.
namespace regime {
constexpr int kRainfed = 1;                 // no irrigation
constexpr int kIrrigatedByRecords = 2;      // the irrigation records
constexpr int kIrrigatedAutomatically = 3;  // the automatic irrigation rule
constexpr int kUplandWaterOff = 4;          // water not simulated
constexpr int kTransplantedWaterOff = 5;    // water not simulated
constexpr int kTransplantedToRecords = 6;   // flooded to the flood-level record of the day
constexpr int kTransplantedKeptLevel = 7;   // flood level kept by irrigation
constexpr int kTransplantedConstant = 8;    // flood level kept constant by irrigation
constexpr int kSeededKeptLevel = 9;         // flood level kept by irrigation
constexpr int kSeededToRecords = 10;        // flooded to the flood-level record of the day
constexpr int kSeededConstant = 11;         // flood level kept constant by irrigation
constexpr int kSeededWaterOff = 12;         // water not simulated
}  // namespace regime

// Regimes without the soil water simulated.
constexpr bool WaterOffRegime(int R) {
  return R == regime::kUplandWaterOff || R == regime::kTransplantedWaterOff || R == regime::kSeededWaterOff;
}
// Regimes of a field without bunds (the overview shows its soil water).
constexpr bool UplandRegime(int R) {
  return R <= regime::kUplandWaterOff;
}
// Regimes of transplanted rice (the transplanting step runs only in these).
constexpr bool TransplantedRegime(int R) {
  return R >= regime::kTransplantedWaterOff && R <= regime::kTransplantedConstant;
}
// Regimes of rice seeded on a bunded field.
constexpr bool SeededBundedRegime(int R) {
  return R >= regime::kSeededKeptLevel;
}
// Regimes whose irrigation the flood management decides.
constexpr bool FloodManagedRegime(int R) {
  return R >= regime::kTransplantedToRecords && R <= regime::kSeededConstant;
}
// Regimes in which irrigation keeps the flood at its target level.
constexpr bool KeptLevelRegime(int R) {
  return R == regime::kTransplantedKeptLevel || R == regime::kTransplantedConstant ||
         R == regime::kSeededKeptLevel || R == regime::kSeededConstant;
}
// Regimes that hold the flood at a constant level.
constexpr bool ConstantLevelRegime(int R) {
  return R == regime::kTransplantedConstant || R == regime::kSeededConstant;
}
// Regimes irrigated to the flood-level record of the day.
constexpr bool ToRecordsRegime(int R) {
  return R == regime::kTransplantedToRecords || R == regime::kSeededToRecords;
}

// Values of the crop set-up, built in order at the start of every year.
// WaterRegime, PlantingMode, SeedbedPop and CropFailureMsg carry over from
// year to year where a step leaves them unchanged.
struct Setup {
  int WaterRegime = 0;    // regime::k..., 1..12
  int PlantingMode = 0;   // planting::k..., 1..4; 0 before the set-up
  int StartDay = 0;       // day of year of SimStart
  int PlantingDay = 0;    // day of year of planting (of sowing in the seedbed for mode 2)
  int TransplantDay = 0;  // day of year of transplanting (field sowing for mode 4); 0 = not set
  real SeedlingAge = 0;   // (days)
  real HillDensity = 0;   // (hills/m2)
  real PlantsPerHill = 0;
  real SeedbedPop = 0;  // (plants/m2) seedbed density of mode 2
  YearDay NurseryStart = 0;
  real SeedNAtPlanting = 0;       // (g N/m2)
  real AutoIrrigationAmount = 0;  // (mm)
  bool CropFailureMsg = true;     // crop failure messages are written while true
  bool PuddledField = false;      // copy of the puddling mark for the flood N chemistry
  real SeedlingWeight = 0;        // (mg per seedling) of the transplanting step; 0 when not given
};

// The transplanting shock and its state between days.
struct Shock {
  real TransplantShock = 1;      // (0-1, 1 = none)
  real ShockTT = 0;              // (degC day) remaining shock thermal time (method 2)
  real ShockDays = 0;            // (days) shock duration
  int ShockEndDay = 0;           // (day of year)
  real NoAssimTT = 0;            // (degC day) remaining no-assimilation thermal time
  bool FirstCall = false;        // set by the crop set-up for planting modes 2 and 3
  bool Tray = false;             // seedlings count as tray (dapog) seedlings
  real SeedlingAge = 0;          // (days) age of the seedlings at transplanting
  real NChangeAtTransplant = 0;  // (kg N/ha)
};

// Yield components and report values fixed by the phenology.
struct Report {
  real BiomassKgHa = 0;     // (kg/ha) today's biomass
  YearDay HeadingDate = 0;  // heading date (-99 / 0 until reached)
  real LaiAtHeading = 0;
  real MaxLaiSinceHeading = 0;
  real BiomassAtHeading = 0;   // (g/m2)
  real NAtHeading = 0;         // (g N/m2)
  real CropNAtTransplant = 0;  // (kg N/ha)
  real Yield = 0;              // (kg/ha) dry grain
  real Yield14 = 0;            // (kg/ha) at 14 % moisture
  real Stover = 0;             // (kg/ha)
  real GrainStoverRatio = 0;
  real StemsPerM2 = 0;
  real GrainNPct = 0;          // (%)
  real GrainNKgHa = 0;         // (kg N/ha)
  real CropNKgHa = 0;          // (kg N/ha)
  real StoverNKgHa = 0;        // (kg N/ha) as the phenology last refreshed it
  real BiomassAtMaturity = 0;  // (kg/ha) as of the last day the phenology ran
  real StoverNConcAtFill = 0;  // stover N concentration at the start of grain filling
  real MinNConcAtFill = 0;
};

// sin(0.2616667 h) of the hours h = 1..24 of the hourly thermal time: the
// same every day, worked out on the first day that needs them.
struct HourSines {
  bool Known = false;
  Arr<real, 24> Value;
};

struct Crop {
  // Phenology
  int CropStage = phase::kBeforeSowing;  // phase::k..., in the order 7, 8, 9, 1, ..., 6, then 7 again
  Arr<YearDay, kMaxStages> StageDates;   // (YYDDD) by stage slot; kNotReached until reached
  Arr<Text<10>, kMaxStages> StageNames;
  real StageIndex = 0.1;  // continuous development index
  real DailyTT = 0;       // (degC day)
  real StageTT = 0;       // (degC day) counted towards the stage threshold
  real CumTT = 0;         // (degC day) since sowing
  real TempBase = 9.0;    // (degC)
  real GerminationTT = 0, EmergenceTT = 0, PiToHeadingTT = 0, HeadingCarryTT = 0, MaturityTT = 0;
  real JuvenileTT = 0;          // (degC day) working value; the transplanting may raise it
  real JuvenileTTCultivar = 0;  // (degC day) as read
  real PhotoDayLength = 0;      // (h) with civil twilight
  real PhotoInduction = 0;      // 0 .. 1
  HourSines ThermalHours;       // of the hourly thermal time
  int StageDayCount = 0;
  real StageTempSum = 0;
  bool ColdDelay = false;
  int ColdDelayCount = 0;
  int GerminationDays = 0;
  real NAdjustedTT = 0;  // (degC day) stage 3
  bool NAdjustedSet = false;
  real HeatSum = 0;          // stage 3
  real HeatFactor = 1;       // stage 3
  real NFactorHeading = 1;   // FN of stage 3
  bool FillStarted = false;  // first-time flag of stage 5
  int SlowFillDays = 0;
  int SeedLayer = 1;
  int DaysAfterTransplant = 0;
  bool InField = false;
  bool Transplanted = false;
  bool FieldUptake = false;
  real SowingDepth = 0;  // (cm) working value

  // Yield components
  real SpikeletPot = 0, GrainsPerPlant = 0, MainStemGrains = 0, TillerGrains = 0;
  real KernelWeight = 0;  // (g per grain)
  real KernelTempFactor = 0;
  real GrainsPerM2 = 0;
  // Stages 1-6: mean stresses of the stage, 1 water (photosynthesis), 2 water
  // (expansion), 3 N (photosynthesis), 4 N (expansion); 0 = none.
  Arr<Arr<real, 4>, 6> StressIndexTable;

  // Growth (per plant)
  real Assimilate = 0, AssimilatePot = 0;  // (g/day)
  real LeafNumber = 0.514;
  int LeafCount = 0;
  real MainLeafArea = 0.5, TotalLeafArea = 0.5, SenescedLeafArea = 0, SenescenceFloor = 0;      // (cm2)
  real MainLeafWeight = 0.001, LeafWeight = 0.001, MainStemWeight = 0.001, StemWeight = 0.001;  // (g)
  real RootWeight = 0.001, PanicleWeight = 0, PanicleStructure = 0, GrainWeight = 0;            // (g)
  real Biomass = 0.001, TopsWeight = 0.001, TopsFraction = 0;
  real StemReserve = 0, SeedReserve = 0, GrainFillRate = 0, KernelsFilled = 0, TillerKernelsFilled = 0;
  real TillerCarry = 0;
  real LeafAreaIndex = 0.01;
  real TillerCap = 0;
  real RowSpacing = 0;                              // (m)
  real PlantPop = 0;                                // (plants/m2)
  real FieldPopulation = 0;                         // (plants/m2)
  real DailyRootGrowth = 0;                         // (g/plant) GR of the last growth step
  real ExpansionTempFactor = 1;                     // TE of today
  real GrainFillTempFactor = 0;                     // FG of today
  real SenWater = 1, SenCold = 1, SenNitrogen = 1;  // senescence factors of the last growth step
  real TopsPotAssim = 0, RootPotAssim = 0;          // potential assimilate split for N demand
  Arr<real, 8> HourWeights;                         // W(j) of the three-hourly expansion factor
  // Terms of the potential assimilation kept while the population and the
  // row spacing stay as planted: the extinction term of the rows and the
  // population's power.
  util::Kept RowExtinction, PopulationPower;

  // Tillers (per plant)
  real TillerCount = 0;
  real TillerAssimilate = 0, TillerLeafGrowth = 0, TillerLeafAreaGrowth = 0, TillerStemGrowth = 0;
  real TillerGrainGrowth = 0;
  real TillerLeafArea = 0.5, TillerLeafWeight = 0.0005, TillerStemWeight = 0.001, TillerGrainWeight = 0;
  int TillerCalls = 0;
  real TillerPotential = 0, TillerIndex = 0, TillerLeafShare = 0;

  // Roots
  Layers<real> RootLengthDensity;   // (cm root/cm3 soil)
  Layers<real> RootLengthDensity2;  // second root array of the N uptake
  real RootDepth = 0;               // (cm)

  // Plant N
  real StoverN = 0, RootN = 0, GrainN = 0;  // (g N per plant)
  real StoverNConc = 0, RootNConc = 0, CriticalNConc = 0, MinNConc = 0, RootCriticalNConc = 0.01;
  real NFactor = 1, NStress = 1, NStressExpansion = 1;
  real NStressSum = 0, NStressExpansionSum = 0;

  Shock Sh;
  Report Rep;
};

}  // namespace paddy::crop

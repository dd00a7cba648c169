// The example experiments under examples/: every file reads as the program
// reads it, holds the crop, management and soil its folder's notes promise,
// and comes with the other files a run in its folder needs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <string>

#include "input/experiment.h"
#include "support/test_support.h"
#include "util/calendar.h"
#include "util/files.h"
#include "util/layout.h"

namespace paddy::input {
namespace {

std::string ExampleDir(const std::string& folder) {
  return test::SourceDir() + "/examples/" + folder + "/";
}

struct Example {
  Experiment x;
  int runNumber = 1;
};

// Reads one example as the program does for year `yearIndex` of its sequence.
Example ReadExample(const std::string& folder, const std::string& name, int yearIndex = 1) {
  Example e;
  e.x.FileName = ExampleDir(folder) + name;
  util::InFile f;
  EXPECT_TRUE(f.open(test::Disk(), e.x.FileName)) << e.x.FileName;
  ReadExperiment(f, yearIndex, e.runNumber, e.x);
  return e;
}

struct Case {
  const char* folder;
  const char* file;
  int treatment;
  const char* crop;
  YearDay simStart, plantingDate;
  char weatherMethod;
  const char* weatherFile;
  int yearCount;
  char waterSwitch, nitrogenSwitch, irrigationCode, harvestCode;
  int layers;
  real profileDepth;
  int irrigations, fertilizers, harvests;
  const char* overviewName;  // the stem "OVERVIEW" gives the default names
  const char* waterName;
};

// clang-format off
constexpr Case kExamples[] = {
    {"lowland",   "TLDS0101.RIX", 1, "RI", 1022, 1026, 'M', "TLOW0101.WTH", 1, 'Y', 'Y', 'A', 'M', 7, 100, 6, 3, 0,
     "OVERVIEW.OUT", "WATER.OUT"},
    {"generated", "TLGS0101.RIX", 2, "RI", 1022, 1026, 'S', "TLOWCLIM.CLI", 3, 'Y', 'Y', 'A', 'M', 7, 100, 6, 3, 0,
     "OVERVIEW.OUT", "WATER.OUT"},
    {"fallow",    "TLFA0101.RIX", 3, "FA", 1010, 1160, 'M', "TLOW0101.WTH", 1, 'Y', 'N', 'A', 'R', 6, 120, 0, 0, 1,
     "OVERVIEW.OUT", "WATER.OUT"},
    {"upland",    "TLUP0101.RIX", 4, "RI", 1150, 1160, 'M', "TLOW0101.WTH", 1, 'Y', 'N', 'N', 'M', 6, 120, 0, 0, 0,
     "TLUP0101.RIO", "TLUP0101.RIW"},
    {"upland",    "TLUI0101.RIX", 5, "RI", 1150, 1160, 'M', "TLOW0101.WTH", 1, 'Y', 'N', 'A', 'M', 6, 120, 0, 0, 0,
     "TLUI0101.RIO", "TLUI0101.RIW"},
    {"upland",    "TLUL0101.RIX", 6, "RI", 1150, 1160, 'M', "TLOW0101.WTH", 1, 'Y', 'N', 'A', 'M', 6, 120, 0, 0, 0,
     "TLUL0101.RIO", "TLUL0101.RIW"},
    {"california", "CAWS0501.RIX", 8, "RI", 5144, 5145, 'M', "RESB0501.WTH", 1, 'Y', 'Y', 'A', 'M', 7, 120, 4, 2,
     0, "OVERVIEW.OUT", "WATER.OUT"},
};
// The examples that simulate phosphorus.
const std::set<std::string> kWithPhosphorus = {"TLDS0101.RIX", "TLUL0101.RIX"};
// clang-format on

TEST(Examples, EveryExampleReadsWithItsKeyValues) {
  std::set<int> treatments;
  std::set<std::string> names;
  for (const Case& c : kExamples) {
    SCOPED_TRACE(c.file);
    const Experiment x = ReadExample(c.folder, c.file).x;
    EXPECT_EQ(x.HeaderNumber, 0);        // measured days after planting are shown only for header 0
    EXPECT_EQ(x.DataFile.Name, c.file);  // line 4 names the file itself
    EXPECT_EQ(x.ExperimentCode, std::string_view(c.file, 8));
    EXPECT_EQ(x.TreatmentNumber, c.treatment);
    EXPECT_TRUE(treatments.insert(x.TreatmentNumber).second) << "treatment number used twice";
    EXPECT_FALSE(x.TreatmentName.blank());
    EXPECT_TRUE(names.insert(x.TreatmentName.str()).second) << "treatment name used twice";
    EXPECT_EQ(x.CropCode, c.crop);
    EXPECT_EQ(x.YearCount, c.yearCount);
    EXPECT_EQ(x.SimStart, c.simStart);
    EXPECT_EQ(x.PlantingDate, c.plantingDate);
    EXPECT_EQ(x.PlantingCode, 'R');
    EXPECT_EQ(x.WeatherMethod, c.weatherMethod);
    EXPECT_EQ(x.WeatherFile.Name, c.weatherFile);
    EXPECT_EQ(x.WaterSwitch, c.waterSwitch);
    EXPECT_EQ(x.NitrogenSwitch, c.nitrogenSwitch);
    EXPECT_EQ(x.PhosphorusSwitch, kWithPhosphorus.count(c.file) ? 'Y' : 'N');
    // A run with phosphorus reads the chemical data file named after the
    // experiment and the crop.
    if (x.PhosphorusSwitch == 'Y') {
      EXPECT_TRUE(util::FileExists(ExampleDir(c.folder) + std::string(c.file, 9) + "RIC"));
    }
    EXPECT_EQ(x.PestSwitch, 'N');
    EXPECT_EQ(x.EtMethod, 'R');
    EXPECT_EQ(x.HydrologyMethod, 'R');
    EXPECT_EQ(x.InitialConditions, 'M');
    EXPECT_EQ(x.IrrigationCode, c.irrigationCode);
    EXPECT_EQ(x.HarvestCode, c.harvestCode);
    EXPECT_EQ(x.OverviewSwitch, 'Y');
    EXPECT_EQ(x.WaterOutput, 'Y');
    EXPECT_EQ(x.WideSwitch, 'Y');
    EXPECT_TRUE(x.OutputInterval == 1 || x.OutputInterval == 5) << x.OutputInterval;
    EXPECT_EQ(x.Outputs.Overview, c.overviewName);
    EXPECT_EQ(x.Outputs.Water, c.waterName);
    EXPECT_EQ(x.Irrigation.count, c.irrigations);
    EXPECT_EQ(x.Fertilizer.count, c.fertilizers);
    EXPECT_EQ(x.Residue.count, 0);
    EXPECT_EQ(x.Chemical.count, 0);
    EXPECT_EQ(x.Tillage.count, 0);
    EXPECT_EQ(x.EnvMod.count, 0);
    EXPECT_EQ(x.Harvest.count, c.harvests);
    const SoilProfile& s = x.Soil;
    ASSERT_EQ(s.LayerCount, c.layers);
    EXPECT_FLOAT_EQ(s.ProfileDepth, c.profileDepth);
    EXPECT_EQ(x.InitialLayerCount, s.LayerCount);
    for (int L = 1; L <= s.LayerCount; ++L) {
      // The start water lies within what the layer can hold, and the profile
      // gets poorer in organic matter and nitrogen with depth.
      EXPECT_GE(x.InitialSoilWater[L], s.LowerLimit[L]) << "layer " << L;
      EXPECT_LE(x.InitialSoilWater[L], s.Saturation[L]) << "layer " << L;
      EXPECT_GT(s.SorptionValue[L], 0) << "layer " << L;
      if (L > 1) {
        EXPECT_LT(s.OrganicCarbon[L], s.OrganicCarbon[L - 1]) << "layer " << L;
        EXPECT_LE(s.TotalNitrogenPct[L], s.TotalNitrogenPct[L - 1]) << "layer " << L;
      }
    }
    if (x.CropCode == "RI") {
      EXPECT_GT(x.Cult.Line, 0);
      EXPECT_EQ(x.Cult.Code, x.CultivarCode);  // the cultivar line names the record that follows
      EXPECT_FLOAT_EQ(x.Cult.TilleringCoef, 1);
      EXPECT_FLOAT_EQ(x.Cult.TempTolerance, 1);
    }
  }
}

// The bundled example: a transplanted crop on a bunded field whose flood the
// irrigation records manage, with urea in three splits.
TEST(Examples, BundledExampleIsATransplantedFloodedCrop) {
  const Experiment x = ReadExample("lowland", "TLDS0101.RIX").x;
  const YearDay T = x.PlantingDate;  // transplanting date under planting method "T"
  EXPECT_EQ(x.PlantingMethod, 'T');
  EXPECT_FLOAT_EQ(x.SeedlingAge, 21);
  const YearDay sowing = util::AddDays(T, -21);  // seedbed sowing
  EXPECT_EQ(util::SplitYearDay(sowing).year, 1);
  EXPECT_LE(util::SplitYearDay(sowing).day, 10) << "seedbed sown in early January";
  int lead = util::DaysBetween(x.SimStart, T);
  EXPECT_TRUE(lead >= 1 && lead <= 7) << "the run starts a few days before transplanting: " << lead;
  EXPECT_FLOAT_EQ(x.FieldPopulation, 25);  // hills per m2
  EXPECT_FLOAT_EQ(x.PlantsPerHill, 3);
  EXPECT_FLOAT_EQ(x.PlantPop, 75);
  EXPECT_FLOAT_EQ(x.RowSpacing, 0.20f);
  EXPECT_GT(x.NurseryTemp, 0);

  // Flood operations by operation number: puddling, one bund of 100 mm held
  // by regime 7, percolation of 0.3 cm/day, flood levels of 50 mm at
  // transplanting and deeper later, and the drain (level 0, op 6, regime 6).
  int puddling = 0, bunds = 0, percolation = 0;
  YearDay drained = 0;
  real deepest = 0;
  for (int i = 1; i <= x.Irrigation.count; ++i) {
    const IrrigationRecord& r = x.Irrigation.rec[i];
    if (i > 1) {
      EXPECT_GE(r.Date, x.Irrigation.rec[i - 1].Date) << "records in date order";
    }
    switch (r.OperationNumber) {
      case 10:
        ++puddling;
        EXPECT_TRUE(r.Date >= x.SimStart && r.Date <= T);
        break;
      case 9:
        ++bunds;
        EXPECT_FLOAT_EQ(r.Amount, 100);
        EXPECT_EQ(r.Value, 7);
        EXPECT_TRUE(r.Date >= x.SimStart && r.Date <= T);
        break;
      case 8:
        ++percolation;
        EXPECT_FLOAT_EQ(r.Amount / 10, 0.3f);
        break;
      case 6:
        EXPECT_FLOAT_EQ(r.Amount, 0);
        EXPECT_EQ(r.Value, 6);
        drained = r.Date;
        break;
      default:
        ASSERT_TRUE(r.OperationNumber >= 1 && r.OperationNumber <= 5) << r.OperationNumber;
        if (r.Date == T) {
          EXPECT_FLOAT_EQ(r.Amount, 50);
        } else {
          EXPECT_GT(r.Amount, 50);
        }
        deepest = std::max(deepest, r.Amount);
    }
  }
  EXPECT_EQ(puddling, 1);
  EXPECT_EQ(bunds, 1);
  EXPECT_EQ(percolation, 1);
  EXPECT_GT(deepest, 50);
  EXPECT_LT(deepest, 100) << "the flood stays below the bund";
  int drainDay = util::DaysBetween(sowing, drained);
  EXPECT_TRUE(drainDay >= 100 && drainDay <= 110) << "drained about two weeks before maturity: " << drainDay;

  // Urea (material 5) in three splits of 40 kg N/ha: basal at transplanting,
  // at tillering, and at panicle initiation about 45 days after transplanting.
  ASSERT_EQ(x.Fertilizer.count, 3);
  EXPECT_EQ(x.Fertilizer.rec[1].Date, T);
  int tillering = util::DaysBetween(T, x.Fertilizer.rec[2].Date);
  int panicle = util::DaysBetween(T, x.Fertilizer.rec[3].Date);
  EXPECT_TRUE(tillering >= 15 && tillering <= 30) << tillering;
  EXPECT_TRUE(panicle >= 40 && panicle <= 50) << panicle;
  for (int i = 1; i <= 3; ++i) {
    EXPECT_EQ(x.Fertilizer.rec[i].Material, 5);
    EXPECT_FLOAT_EQ(x.Fertilizer.rec[i].NAmount, 40);
  }
  EXPECT_FLOAT_EQ(x.Fertilizer.rec[1].Depth, 15);  // worked into the puddled layer, down to the plough pan

  EXPECT_FLOAT_EQ(x.ProductHarvestPct, 100);  // harvest at maturity, no harvest record
  EXPECT_EQ(x.SummarySwitch, 'Y');
  EXPECT_EQ(x.GrowthOutput, 'Y');
  EXPECT_EQ(x.NitrogenOutput, 'Y');
  EXPECT_FLOAT_EQ(x.IrrigationEfficiency, 1);

  // A puddled clay loam of 7 layers to 1 m over a plough pan.
  const real bottoms[] = {5, 15, 30, 45, 60, 80, 100};
  const SoilProfile& s = x.Soil;
  for (int L = 1; L <= s.LayerCount; ++L) {
    EXPECT_FLOAT_EQ(s.LayerBottom[L], bottoms[L - 1]);
    EXPECT_TRUE(s.BulkDensity[L] >= 1.2f && s.BulkDensity[L] <= 1.5f) << "layer " << L;
  }

  // A semi-dwarf lowland cultivar of our own.
  const Cultivar& c = x.Cult;
  EXPECT_EQ(c.Code, "TL0001");
  EXPECT_TRUE(c.JuvenileTT >= 400 && c.JuvenileTT <= 500) << c.JuvenileTT;
  EXPECT_FLOAT_EQ(c.GrainFillTT, 400);
  EXPECT_FLOAT_EQ(c.SpikeletCoef, 55);
  EXPECT_TRUE(c.KernelWeightPot >= 0.022f && c.KernelWeightPot <= 0.025f) << c.KernelWeightPot;
}

// The California example: pre-germinated seed sown into a field flooded the
// day before and kept flooded until it is drained, with its 131 kg N/ha given
// in days after planting, so that the fertilizer follows a planting date set
// by the batch table; the weather files of its five years beside it.
TEST(Examples, CaliforniaExampleIsWaterSeededIntoAFloodedField) {
  const Experiment x = ReadExample("california", "CAWS0501.RIX").x;
  EXPECT_EQ(x.PlantingMethod, 'P');
  EXPECT_EQ(util::DaysBetween(x.SimStart, x.PlantingDate), 1);
  EXPECT_TRUE(x.PlantPop >= 150 && x.PlantPop <= 400) << x.PlantPop;
  EXPECT_FLOAT_EQ(x.FieldPopulation, x.PlantPop);

  int bunds = 0, levels = 0;
  YearDay drained = 0;
  for (int i = 1; i <= x.Irrigation.count; ++i) {
    const IrrigationRecord& r = x.Irrigation.rec[i];
    switch (r.OperationNumber) {
      case 9:
        ++bunds;
        EXPECT_EQ(r.Date, x.SimStart);
        EXPECT_FLOAT_EQ(r.Amount, 150);
        break;
      case 8:
        EXPECT_EQ(r.Date, x.SimStart);
        break;
      case 6:
        EXPECT_FLOAT_EQ(r.Amount, 0);
        drained = r.Date;
        break;
      default:
        ++levels;
        EXPECT_EQ(r.Date, x.SimStart);
        EXPECT_FLOAT_EQ(r.Amount, 100);  // the flood stays below the bunds
    }
  }
  EXPECT_EQ(bunds, 1);
  EXPECT_EQ(levels, 1);
  int drainDay = util::DaysBetween(x.PlantingDate, drained);
  EXPECT_TRUE(drainDay >= 95 && drainDay <= 115) << drainDay;

  EXPECT_EQ(x.FertilizerCode, 'D');
  real total = 0;
  for (int i = 1; i <= x.Fertilizer.count; ++i) total += x.Fertilizer.rec[i].NAmount;
  EXPECT_FLOAT_EQ(total, 131);
  EXPECT_EQ(x.Fertilizer.rec[1].Date, 0);  // at planting, placed below the surface
  EXPECT_GT(x.Fertilizer.rec[1].Depth, 5);
  EXPECT_TRUE(x.Fertilizer.rec[2].Date >= 35 && x.Fertilizer.rec[2].Date <= 55) << x.Fertilizer.rec[2].Date;

  // One weather file a year, named by the station code and the year digits.
  for (int year = 5; year <= 9; ++year) {
    std::string name = "RESB0" + std::to_string(year) + "01.WTH";
    EXPECT_TRUE(util::FileExists(ExampleDir("california") + name)) << name;
  }
  EXPECT_EQ(x.Cult.Code, "CA0001");
  EXPECT_TRUE(x.Cult.KernelWeightPot >= 0.023f && x.Cult.KernelWeightPot <= 0.027f) << x.Cult.KernelWeightPot;
}

// The generated-weather example is the bundled crop over three years. As in
// the program, the open file is rewound and read again for every year with
// the same settings record: the run number grows, every date moves by the
// year index, and the generator file keeps its name (only one-year weather
// files change their name).
TEST(Examples, GeneratedExampleIsTheBundledCropMovedByTheYearIndex) {
  const Experiment base = ReadExample("lowland", "TLDS0101.RIX").x;
  Experiment x;
  x.FileName = ExampleDir("generated") + "TLGS0101.RIX";
  util::InFile f;
  ASSERT_TRUE(f.open(test::Disk(), x.FileName));
  int runNumber = 1;
  for (int year = 1; year <= 3; ++year) {
    SCOPED_TRACE(year);
    f.rewind();
    ReadExperiment(f, year, runNumber, x);
    const int k = 1000 * (year - 1);
    EXPECT_EQ(runNumber, year);
    EXPECT_EQ(x.YearCount, 3);
    EXPECT_EQ(x.WeatherFile.Name, "TLOWCLIM.CLI");
    EXPECT_EQ(x.RandomSeed, 1234);
    EXPECT_EQ(x.SimStart, base.SimStart + k);
    EXPECT_EQ(x.PlantingDate, base.PlantingDate + k);
    EXPECT_EQ(x.InitialResidueDate, base.InitialResidueDate + k);
    EXPECT_EQ(x.HarvestLastDate, base.HarvestLastDate + k);
    ASSERT_EQ(x.Irrigation.count, base.Irrigation.count);
    for (int i = 1; i <= x.Irrigation.count; ++i) {
      EXPECT_EQ(x.Irrigation.rec[i].Date, base.Irrigation.rec[i].Date + k);
      EXPECT_EQ(x.Irrigation.rec[i].OperationNumber, base.Irrigation.rec[i].OperationNumber);
      EXPECT_FLOAT_EQ(x.Irrigation.rec[i].Amount, base.Irrigation.rec[i].Amount);
      EXPECT_EQ(x.Irrigation.rec[i].Value, base.Irrigation.rec[i].Value);
    }
    ASSERT_EQ(x.Fertilizer.count, base.Fertilizer.count);
    for (int i = 1; i <= x.Fertilizer.count; ++i) {
      EXPECT_EQ(x.Fertilizer.rec[i].Date, base.Fertilizer.rec[i].Date + k);
      EXPECT_EQ(x.Fertilizer.rec[i].Method, base.Fertilizer.rec[i].Method);
      EXPECT_FLOAT_EQ(x.Fertilizer.rec[i].NAmount, base.Fertilizer.rec[i].NAmount);
    }
    // Same planting, soil and cultivar.
    EXPECT_FLOAT_EQ(x.PlantPop, base.PlantPop);
    EXPECT_FLOAT_EQ(x.NurseryTemp, base.NurseryTemp);
    for (int L = 1; L <= base.Soil.LayerCount; ++L) {
      EXPECT_FLOAT_EQ(x.Soil.LayerBottom[L], base.Soil.LayerBottom[L]);
      EXPECT_FLOAT_EQ(x.Soil.UpperLimit[L], base.Soil.UpperLimit[L]);
      EXPECT_FLOAT_EQ(x.InitialSoilWater[L], base.InitialSoilWater[L]);
    }
    EXPECT_FLOAT_EQ(x.Cult.JuvenileTT, base.Cult.JuvenileTT);
    EXPECT_FLOAT_EQ(x.Cult.PhotoSensitivity, base.Cult.PhotoSensitivity);
    EXPECT_FLOAT_EQ(x.Cult.CriticalDayLength, base.Cult.CriticalDayLength);
  }
}

// The rainfed and the irrigated upland crop differ only in the irrigation
// code (and their names), on the soil of the fallow example.
TEST(Examples, UplandPairDiffersOnlyInIrrigation) {
  const Experiment rainfed = ReadExample("upland", "TLUP0101.RIX").x;
  const Experiment irrigated = ReadExample("upland", "TLUI0101.RIX").x;
  const Experiment fallow = ReadExample("fallow", "TLFA0101.RIX").x;
  EXPECT_EQ(rainfed.IrrigationCode, 'N');
  EXPECT_EQ(irrigated.IrrigationCode, 'A');
  EXPECT_FLOAT_EQ(irrigated.IrrigationThreshold, 50);
  EXPECT_FLOAT_EQ(irrigated.IrrigationDepth, 30);
  for (const Experiment* x : {&rainfed, &irrigated}) {
    EXPECT_EQ(x->PlantingMethod, 'S');
    EXPECT_EQ(util::SplitYearDay(x->PlantingDate).day, 160);  // 9 June
    EXPECT_FLOAT_EQ(x->PlantPop, 100);
    EXPECT_FLOAT_EQ(x->FieldPopulation, 100);
    EXPECT_TRUE(x->SowingDepth >= 2 && x->SowingDepth <= 3) << x->SowingDepth;
    EXPECT_FLOAT_EQ(x->RowSpacing, 0.25f);
    EXPECT_FLOAT_EQ(x->SeedlingAge, 0);
    EXPECT_EQ(x->Cult.Code, rainfed.Cult.Code);
    EXPECT_FLOAT_EQ(x->Cult.JuvenileTT, rainfed.Cult.JuvenileTT);
    EXPECT_FLOAT_EQ(x->Cult.GrainFillTT, rainfed.Cult.GrainFillTT);
    EXPECT_EQ(x->SimStart, rainfed.SimStart);
    for (int L = 1; L <= fallow.Soil.LayerCount; ++L) {
      EXPECT_FLOAT_EQ(x->Soil.LayerBottom[L], fallow.Soil.LayerBottom[L]);
      EXPECT_FLOAT_EQ(x->Soil.LowerLimit[L], fallow.Soil.LowerLimit[L]);
      EXPECT_FLOAT_EQ(x->Soil.UpperLimit[L], fallow.Soil.UpperLimit[L]);
      EXPECT_FLOAT_EQ(x->Soil.Saturation[L], fallow.Soil.Saturation[L]);
      EXPECT_FLOAT_EQ(x->Soil.SatConductivity[L], fallow.Soil.SatConductivity[L]);
      EXPECT_FLOAT_EQ(x->InitialSoilWater[L], rainfed.InitialSoilWater[L]);
    }
  }
  // Both write their own output names, so they can run in one folder.
  EXPECT_FALSE(rainfed.Outputs.Growth == irrigated.Outputs.Growth);
}

TEST(Examples, FallowRunsFromDayTenToItsHarvestRecord) {
  const Experiment x = ReadExample("fallow", "TLFA0101.RIX").x;
  EXPECT_EQ(x.Cult.Line, 0);  // no cultivar record is read for a fallow
  EXPECT_EQ(x.SimStart, 1010);
  ASSERT_EQ(x.Harvest.count, 1);
  int end = util::SplitYearDay(x.Harvest.rec[1].Date).day;
  EXPECT_TRUE(end >= 120 && end <= 140) << end;
  EXPECT_GT(x.PlantingDate, x.Harvest.rec[1].Date) << "no crop is present during the fallow";
  EXPECT_FLOAT_EQ(x.IrrigationThreshold, 50);
  EXPECT_FLOAT_EQ(x.IrrigationDepth, 30);
  EXPECT_FLOAT_EQ(x.IrrigationEfficiency, 1);
}

// The measured-data file of the bundled example: codes on the grid of
// 6-column fields (a code starting in the second column of its field), and
// a row for treatment 1 whose values sit in the same fields.
TEST(Examples, MeasuredDataOfTheBundledExample) {
  const Experiment x = ReadExample("lowland", "TLDS0101.RIX").x;
  util::InFile f;
  ASSERT_TRUE(f.open(test::Disk(), ExampleDir("lowland") + x.MeasuredFile.Name.str()));
  std::string line, header, row;
  while (f.readLine(line)) {
    if (header.empty() && !line.empty() && line[0] == '@') {
      header = line;
    } else if (!header.empty() && line.size() > 6 && line.substr(2, 4) == "   1") {
      row = line;
    }
  }
  ASSERT_FALSE(header.empty());
  ASSERT_FALSE(row.empty());
  const std::set<std::string> known = {"ADAT", "PD1T", "PDFT", "MDAT", "HWAM", "PWAM", "H#AM", "HWUM",
                                       "H#UM", "CWAM", "BWAH", "LAIM", "HIAM", "THAM", "GNAM", "CNAM",
                                       "SNAM", "GN%M", "CWAA", "CNAA", "L#SM", "IDAT"};
  constexpr util::Layout kNumber{"F6.0"};
  const int fields = static_cast<int>(header.size() + 5) / 6;
  EXPECT_GE(fields, 9);
  for (int i = 2; i <= fields; ++i) {
    std::string code = header.substr(static_cast<std::size_t>(6 * i - 5), 4);
    EXPECT_TRUE(known.count(code)) << "field " << i << " [" << code << "]";
    ASSERT_GE(row.size(), static_cast<std::size_t>(6 * i));
    std::string value = row.substr(static_cast<std::size_t>(6 * i - 6), 6);
    double v = 0;
    EXPECT_TRUE(kNumber.read(value, {v}) && v > 0) << code << " [" << value << "]";
    if (code == "ADAT" || code == "MDAT" || code == "IDAT") {
      EXPECT_GT(v, x.PlantingDate) << code;  // full dates, after transplanting
    }
  }
}

// CHEMICAL.PAR in every folder sets each of the 17 phosphorus rate constants
// once (name in columns 4-22, value in columns 24-32): at the built-in values
// where phosphorus is not simulated; the folders whose runs simulate it give
// rates of their own soils, which differ from the built-in ones.
TEST(Examples, ChemicalParSetsEveryRateConstantOnce) {
  struct Constant {
    const char* name;
    double value;
  };
  constexpr Constant kDefaults[] = {
      {"k_fert_2_labile", 0.5},       {"k_in_act_2_in_st", 0.5},     {"k_in_act_2_labile", 0.001},
      {"k_in_st_2_er_part", 0.001},   {"k_in_st_2_in_act", 0.001},   {"k_live_2_dead", 0.1},
      {"k_org_act_2_org_st", 0.03},   {"k_org_act_2_labile", 0.001}, {"k_org_st_2_er_part", 0.001},
      {"k_org_st_2_org_act", 0.0001}, {"k_res_rap_2_org_act", 0.5},  {"k_res_rap_2_labile", 0.01},
      {"k_res_slo_2_org_act", 0.001}, {"k_labile_2_in_act", 0.1},    {"fr_labile_in_sol", 0.5},
      {"k_labile_2_org_act", 0.5},    {"k_labile_2_runoff", 0.001},
  };
  constexpr util::Layout kEntry{"3X,A19,1X,F9.5"};
  struct Folder {
    const char* name;
    bool ownRates;
  };
  for (const Folder& folder : {Folder{"generated", false}, Folder{"fallow", false}, Folder{"lowland", true},
                               Folder{"upland", true}, Folder{"california", false}}) {
    SCOPED_TRACE(folder.name);
    util::InFile f;
    ASSERT_TRUE(f.open(test::Disk(), ExampleDir(folder.name) + "CHEMICAL.PAR"));
    std::string line;
    int found[std::size(kDefaults)] = {}, differ = 0;
    while (f.readLine(line)) {
      Text<19> name;
      double v = 0;
      if (!kEntry.read(line, {name, v})) continue;
      for (std::size_t i = 0; i < std::size(kDefaults); ++i) {
        if (!(name == kDefaults[i].name)) continue;
        ++found[i];
        EXPECT_GE(v, 0) << kDefaults[i].name;
        EXPECT_LE(v, 1) << kDefaults[i].name;
        if (std::fabs(v - kDefaults[i].value) > 1e-9) ++differ;
      }
    }
    for (std::size_t i = 0; i < std::size(kDefaults); ++i) EXPECT_EQ(found[i], 1) << kDefaults[i].name;
    EXPECT_EQ(differ > 0, folder.ownRates);
  }
}

// A run in an example's folder finds its weather (file or generator
// parameters) and CHEMICAL.PAR there.
TEST(Examples, FoldersHoldTheFilesTheirRunsRead) {
  for (const Case& c : kExamples) {
    SCOPED_TRACE(c.file);
    const Experiment x = ReadExample(c.folder, c.file).x;
    EXPECT_TRUE(util::FileExists(ExampleDir(c.folder) + x.WeatherFile.full()));
    EXPECT_TRUE(util::FileExists(ExampleDir(c.folder) + "CHEMICAL.PAR"));
  }
  EXPECT_TRUE(util::FileExists(ExampleDir("lowland") + "TLDS0101.RIA"));
}

}  // namespace
}  // namespace paddy::input

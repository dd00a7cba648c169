// Experiment file reader: every section of a small file, the year shift of a
// sequence, the output names, the list rules and the refused inputs.
#include "input/experiment.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "input/experiment_fixture.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::input {
namespace {

using test::Join;
using test::LineOf;
using test::Lines;

// What one read leaves behind: the filled experiment, and the run number that ReadExperiment may
// change. It starts at 1, so a test can tell a first-year read (still 1) from a second-year one
// (2).
struct Read {
  Experiment x;
  int runNumber = 1;
};

// Sends the text through a real file, so the caller must hold a ScratchDir for as long as it
// reads. A refused text leaves here as util::FatalError, which Refusal catches. The year index
// counts from 1, and 1 reads the dates as written.
Read ReadText(const std::string& text, int yearIndex = 1) {
  test::WriteFile("EXPT0101.RIX", text);
  util::InFile f;
  // EXPECT and not ASSERT, because the ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(f.open(test::Disk(), "EXPT0101.RIX"));
  Read r;
  // Set before the read, since Refusal expects the file named in an error to be this one.
  r.x.FileName = "EXPT0101.RIX";
  ReadExperiment(f, yearIndex, r.runNumber, r.x);
  return r;
}

// The report of a refused file: the error number and line.
std::pair<int, int> Refusal(const std::string& text, int yearIndex = 1, std::string file = "EXPT0101.RIX") {
  // Catches FatalError alone. Any other exception passes through and fails the test under its own
  // message instead of passing for a refusal.
  try {
    ReadText(text, yearIndex);
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "MRUN");
    // A fault need not lie in the experiment file: a missing weather file is reported under its
    // own name, which the caller then passes as `file`.
    EXPECT_EQ(e.file(), file);
    return {e.number(), e.line()};
  }
  // Records a failure without stopping, so a table of cases runs on to its end. The pair {0, 0}
  // matches no expected report, because every refusal checked here has a number above zero.
  ADD_FAILURE() << "the file was accepted";
  return {0, 0};
}

// Reads the unchanged fixture and compares it field by field, so a change to the fixture text has
// to be matched here. Lists and layers count from 1: rec[1] is the first record and index 3 the
// third layer. Fixed-width names are compared with view(), blanks included, or with trimmed()
// where the padding does not matter.
TEST(ExperimentReader, ReadsEverySection) {
  test::ScratchDir dir;
  Read r = ReadText(test::ExperimentText());
  const Experiment& x = r.x;
  EXPECT_EQ(x.HeaderNumber, 0);
  EXPECT_EQ(x.ModelName.trimmed(), "TESTCROP");
  EXPECT_EQ(x.DataFile.Name.view(), "ABCD0101.RIX");
  EXPECT_EQ(x.SpeciesFile.Name.view(), "RICE0101.SPE");
  EXPECT_EQ(x.WeatherFile.Name.view(), "WXST0101.WTH");
  EXPECT_EQ(x.YearCount, 2);
  // Dates are whole numbers of year times 1000 plus day of year. The file's 01020 is day 20 of
  // year 01, and the leading zero is lost in the number 1020.
  EXPECT_EQ(x.SimStart, 1020);
  EXPECT_EQ(x.RandomSeed, 1234);
  EXPECT_EQ(x.WaterSwitch, 'Y');
  EXPECT_EQ(x.NitrogenSwitch, 'Y');
  EXPECT_EQ(x.WeatherMethod, 'M');
  EXPECT_EQ(x.EtMethod, 'R');
  EXPECT_EQ(x.HydrologyMethod, 'R');
  EXPECT_EQ(x.NitrogenOption, 1);
  EXPECT_EQ(x.IrrigationCode, 'A');
  EXPECT_EQ(x.HarvestCode, 'M');
  EXPECT_EQ(x.OverviewSwitch, 'Y');
  EXPECT_EQ(x.OutputInterval, 1);
  EXPECT_EQ(x.WaterOutput, 'Y');
  EXPECT_EQ(x.WideSwitch, 'Y');
  EXPECT_EQ(x.PlantingEarliest, 1015);
  EXPECT_FLOAT_EQ(x.PlantingTempLow, 10);
  EXPECT_FLOAT_EQ(x.AutoIrrigationAmount, 12);
  EXPECT_FLOAT_EQ(x.IrrigationEfficiency, 0.9f);
  EXPECT_EQ(x.IrrigationMethod.view(), "IR001");
  EXPECT_EQ(x.AutoFertilizerMaterial, 5);
  EXPECT_EQ(x.HarvestDaysAfterMaturity, 3);
  EXPECT_EQ(x.TreatmentNumber, 3);  // columns 1-3; the digits follow in columns 4, 6 and 8
  EXPECT_EQ(x.RocDigits[1], 1);
  EXPECT_EQ(x.RocDigits[3], 3);
  EXPECT_EQ(x.TreatmentName.trimmed(), "TEST TREATMENT");
  EXPECT_EQ(x.CropCode.view(), "RI");
  EXPECT_EQ(x.FieldId.view(), "TSTF0001");
  EXPECT_FLOAT_EQ(x.InitialWaterTableDepth, 150);
  EXPECT_EQ(x.InitialLayerCount, 3);
  EXPECT_FLOAT_EQ(x.InitialSoilWater[2], 0.41f);
  EXPECT_FLOAT_EQ(x.InitialNitrate[3], 1.9f);
  EXPECT_EQ(x.PlantingDate, 1025);
  EXPECT_FLOAT_EQ(x.PlantPop, 75);
  EXPECT_EQ(x.PlantingMethod, 'T');
  EXPECT_FLOAT_EQ(x.RowSpacing, 0.2f);
  EXPECT_FLOAT_EQ(x.SowingDepth, 3);
  EXPECT_FLOAT_EQ(x.SeedlingAge, 21);
  EXPECT_FLOAT_EQ(x.NurseryTemp, 27);
  EXPECT_FLOAT_EQ(x.PlantsPerHill, 3);
  // ASSERT, so that a wrong count ends the test before the checks below look into records that
  // were never filled. The other lists whose records are examined do the same.
  ASSERT_EQ(x.Irrigation.count, 3);
  EXPECT_EQ(x.Irrigation.rec[2].OperationNumber, 9);
  EXPECT_FLOAT_EQ(x.Irrigation.rec[2].Amount, 100);
  EXPECT_EQ(x.Irrigation.rec[2].Value, 7);
  ASSERT_EQ(x.Fertilizer.count, 1);
  // The number is taken from the digits of the code, so FE005 gives 5, just as FE025 gives 25 in
  // the nitrogen test further down.
  EXPECT_EQ(x.Fertilizer.rec[1].Material, 5);
  EXPECT_FLOAT_EQ(x.Fertilizer.rec[1].NAmount, 40);
  ASSERT_EQ(x.Residue.count, 1);
  EXPECT_EQ(x.Residue.rec[1].Type.view(), "RE001");  // the first two characters become "RE"
  EXPECT_EQ(x.Chemical.count, 0);
  EXPECT_EQ(x.Tillage.count, 1);
  ASSERT_EQ(x.EnvMod.count, 1);
  EXPECT_EQ(x.EnvMod.rec[1].Code[4], 'R');
  EXPECT_FLOAT_EQ(x.EnvMod.rec[1].Value[4], 20);
  EXPECT_FLOAT_EQ(x.EnvMod.rec[1].Value[6], 50);
  ASSERT_EQ(x.Harvest.count, 1);
  EXPECT_EQ(x.Harvest.rec[1].Stage, 6);
  EXPECT_EQ(x.Harvest.rec[1].Component, 'H');  // the last character of the field
  EXPECT_FLOAT_EQ(x.ProductHarvestPct, 80);    // from the first harvest record
  EXPECT_FLOAT_EQ(x.ByproductHarvestPct, 20);
  const SoilProfile& s = x.Soil;
  ASSERT_EQ(s.LayerCount, 3);
  // The file gives layer bottoms and the reader turns them into thicknesses. Bottoms 10, 30 and 60
  // give 10, 30 - 10 = 20 and 60 - 30 = 30, and the profile depth is the last bottom, 60.
  EXPECT_FLOAT_EQ(s.LayerThickness[1], 10);
  EXPECT_FLOAT_EQ(s.LayerThickness[3], 30);
  EXPECT_FLOAT_EQ(s.ProfileDepth, 60);
  EXPECT_FLOAT_EQ(s.CurveNumber, 85);
  EXPECT_FLOAT_EQ(s.SatConductivity[2], 0.2f);
  EXPECT_FLOAT_EQ(s.SoilPh[3], 6.5f);
  EXPECT_FLOAT_EQ(s.AdsorptionCoef[1], 0.5f);
  EXPECT_FLOAT_EQ(x.Cult.JuvenileTT, 450);
  EXPECT_FLOAT_EQ(x.Cult.KernelWeightPot, 0.024f);
  EXPECT_FLOAT_EQ(x.Cult.TempTolerance, 1);
  // view() returns all twelve characters of the name, so the ten of GROWTH.OUT are followed by two
  // blanks.
  EXPECT_EQ(x.Outputs.Growth.view(), "GROWTH.OUT  ");
  EXPECT_EQ(x.Outputs.Flood.view(), "FLOOD.OUT   ");
  EXPECT_EQ(r.runNumber, 1);
}

// Reads the same text as the second year of a sequence. Each date that moves gains 1000 for each
// year after the first, so 1020 becomes 2020 with the day unchanged, and the year digits in the
// weather file name go from 01 to 02.
TEST(ExperimentReader, LaterYearShiftsDatesAndWeatherFile) {
  test::ScratchDir dir;
  // The weather file of the later year must exist or the read is refused, as the next test shows.
  // An empty one is enough, because its contents play no part here.
  test::WriteFile("WXST0201.WTH", "");
  Read r = ReadText(test::ExperimentText(), 2);
  const Experiment& x = r.x;
  EXPECT_EQ(r.runNumber, 2);
  EXPECT_EQ(x.WeatherFile.Name.view(), "WXST0201.WTH");
  EXPECT_EQ(x.SimStart, 2020);
  EXPECT_EQ(x.PlantingDate, 2025);
  // The last of the three irrigation records, so the shift is seen to reach the end of the list
  // and not just its first entry.
  EXPECT_EQ(x.Irrigation.rec[3].Date, 2025);
  EXPECT_EQ(x.Fertilizer.rec[1].Date, 2025);
  EXPECT_EQ(x.Residue.rec[1].Date, 2020);
  EXPECT_EQ(x.Harvest.rec[1].Date, 2190);
  EXPECT_EQ(x.Tillage.rec[1].Date, 1021);  // tillage switch "N": not moved
  EXPECT_EQ(x.EnvMod.rec[1].Date, 1030);   // environment modifications keep their dates
  EXPECT_EQ(x.PlantingEarliest, 2015);
  EXPECT_EQ(x.HarvestLastDate, 2200);
  EXPECT_EQ(x.InitialResidueDate, 2020);
}

TEST(ExperimentReader, YearShiftEdges) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  // A later year without its weather file is refused.
  EXPECT_EQ(Refusal(Join(lines), 2, "WXST0201.WTH"), std::make_pair(1, 0));
  struct Case {
    std::string name;
    int yearIndex;
    std::string expected;
  };
  // The name moves by the year index less one: 95 with index 3 gives 97, and 99 with index 2 wraps
  // round to 00. A name that ends in 02 instead of 01 is left as it is, even in the second year.
  const Case cases[] = {{"WXST9501.WTH", 3, "WXST9701.WTH"},
                        {"WXST9901.WTH", 2, "WXST0001.WTH"},
                        {"WXST9902.WTH", 2, "WXST9902.WTH"}};
  for (const Case& c : cases) {
    lines[11] = "WEATHER        " + c.name;
    // Creates the file under the shifted name, without which the read would be refused before the
    // name could be compared.
    test::WriteFile(c.expected, "");
    Read r = ReadText(Join(lines), c.yearIndex);
    EXPECT_EQ(r.x.WeatherFile.Name.view(), c.expected) << c.name;
  }
  // Day 200 of year 99 moves to day 200 of year 100; days of year in the
  // planting window stay as they are.
  lines[14] = "GENERAL            2     1     S 99200  1234 READER TEST RUN               M";
  lines[20] = "PLANTING         150   180   40.  100.   30.   40.   10.";
  test::WriteFile("WXST0001.WTH", "");
  lines[11] = "WEATHER        WXST9901.WTH";
  Read r = ReadText(Join(lines), 2);
  // 99200 + 1000 = 100200. Dates do not wrap at the century as the two digits in the file name do,
  // so a date in the later year stays greater than one in the year before.
  EXPECT_EQ(r.x.SimStart, 100200);
  // The window given as 1015 in the fixture moved to 2015 in the test above. A plain 150 carries
  // no year, and adding 1000 would turn it into a date in year 1.
  EXPECT_EQ(r.x.PlantingEarliest, 150);
  EXPECT_EQ(r.x.PlantingLatest, 180);
}

TEST(ExperimentReader, OutputNamesFromTheStem) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  lines[12] = "OUTPUT         ABCD0101";
  Read r = ReadText(Join(lines));
  EXPECT_EQ(r.x.Outputs.Growth.view(), "ABCD0101.RIG");
  EXPECT_EQ(r.x.Outputs.Flood.view(), "ABCD0101.RIF");
  EXPECT_EQ(r.x.Outputs.Overview.view(), "ABCD0101.RIO");
  lines[12] = "OUTPUT         AB";  // a short stem keeps its blanks
  // The stem is always eight characters wide, so AB is followed by six blanks before the point.
  // The blanks are part of the expected name and must not be trimmed.
  EXPECT_EQ(ReadText(Join(lines)).x.Outputs.Water.view(), "AB      .RIW");
  lines[12] = "OUTPUT         ../OUT";  // output outside the working directory is refused
  EXPECT_EQ(Refusal(Join(lines)), std::make_pair(7, 13));
}

// The lines of the file as its description numbers them, and the line
// that ends each list: worked out from the records' order.
TEST(ExperimentRecords, LinesOfTheFileListAndTheLineAfterEachList) {
  namespace R = records;
  struct Case {
    const RecordDef* def;
    int line;  // 0: after the first list, at no fixed line
  };
  // Line numbers hold only as long as nothing of variable length comes before. The initial layers
  // are the first list, so they and the records after them have no fixed line and give 0.
  const Case kLines[] = {{&R::kTitle, 1},           {&R::kDataFile, 4},        {&R::kMeasuredFile, 5},
                         {&R::kSpeciesFile, 7},     {&R::kWeatherFile, 12},    {&R::kOutput, 13},
                         {&R::kGeneral, 15},        {&R::kOutputSwitches, 19}, {&R::kHarvestWindow, 25},
                         {&R::kExperimentLine, 27}, {&R::kTreatment, 29},      {&R::kField, 33},
                         {&R::kInitial, 36},        {&R::kInitialLayer, 0},    {&R::kPlanting, 0},
                         {&R::kSoilSurface, 0},     {&R::kCultivar, 0}};
  // R::LineOf works from the record order alone. It is not the LineOf of the test support, which
  // searches the lines of a text for a given start.
  for (const Case& c : kLines) EXPECT_EQ(R::LineOf(*c.def), c.line) << c.def->table;
  struct Ending {
    const RecordDef* list;
    const RecordDef* ends;
  };
  const Ending kEnds[] = {
      {&R::kInitialLayer, &R::kPlantingHeading}, {&R::kIrrigation, &R::kFertilizerHeading},
      {&R::kFertilizer, &R::kResidueHeading},    {&R::kResidue, &R::kChemicalHeading},
      {&R::kChemical, &R::kTillageHeading},      {&R::kTillage, &R::kEnvModHeading},
      {&R::kEnvMod, &R::kHarvestHeading},        {&R::kHarvest, &R::kSoilHeading},
      {&R::kSoilLayer, &R::kSoilSeparator},      {&R::kSoilBottom, &R::kCultivarHeading}};
  // Compares addresses, so the result must be the very record in the table and not another one
  // with the same contents.
  for (const Ending& e : kEnds) EXPECT_EQ(&R::After(*e.list), e.ends) << e.list->table;
  // Every record stands once in the order, and each list holds as many
  // records as the reader keeps room for.
  for (int i = 0; i < R::kRecords; ++i) EXPECT_EQ(R::PlaceOf(*R::kOrder[i]), i) << R::kOrder[i]->table;
  // A default experiment, needed just to ask its lists for their capacities.
  const Experiment x;
  EXPECT_EQ(R::kIrrigation.capacity, x.Irrigation.capacity());
  EXPECT_EQ(R::kFertilizer.capacity, x.Fertilizer.capacity());
  EXPECT_EQ(R::kResidue.capacity, x.Residue.capacity());
  EXPECT_EQ(R::kChemical.capacity, x.Chemical.capacity());
  EXPECT_EQ(R::kTillage.capacity, x.Tillage.capacity());
  EXPECT_EQ(R::kEnvMod.capacity, x.EnvMod.capacity());
  EXPECT_EQ(R::kHarvest.capacity, x.Harvest.capacity());
  // Soil layers are kept in plain arrays of the profile, with no list object to ask, so the
  // constant stands in for the capacity.
  EXPECT_EQ(R::kSoilLayer.capacity, kMaxLayers);
}

// The lists whose dates are days after planting under their management
// code "D", and no other list or code.
TEST(ExperimentRecords, ListsHoldDaysUnderTheirCodeD) {
  namespace R = records;
  Experiment x;
  // The starting point has R in all five codes, under which no record in the order may hold days.
  // Each case below then differs from it in a single code.
  x.PlantingCode = x.IrrigationCode = x.FertilizerCode = x.ResidueCode = x.HarvestCode = 'R';
  for (const RecordDef* def : R::kOrder) EXPECT_FALSE(HoldsDays(*def, x)) << def->table;
  struct Case {
    // A pointer to member, so that the table can name which code to set and the loop can set it on
    // a fresh copy.
    char Experiment::*code;
    const RecordDef* list;
  };
  const Case kCodes[] = {{&Experiment::IrrigationCode, &R::kIrrigation},
                         {&Experiment::FertilizerCode, &R::kFertilizer},
                         {&Experiment::ResidueCode, &R::kResidue},
                         {&Experiment::HarvestCode, &R::kHarvest}};
  for (const Case& c : kCodes) {
    Experiment d = x;
    d.*c.code = 'D';
    // Runs over the whole record order and not just the expected list, so a code that also
    // switched some other list to days would fail here.
    for (const RecordDef* def : R::kOrder) EXPECT_EQ(HoldsDays(*def, d), def == c.list) << def->table;
  }
  Experiment planting = x;
  planting.PlantingCode = 'D';  // planting has no list
  for (const RecordDef* def : R::kOrder) EXPECT_FALSE(HoldsDays(*def, planting)) << def->table;
}

// The name is the first nine characters of the data file name, the first two of the species file
// name, and a C: TLDS0101. with RI and C gives TLDS0101.RIC. If the species name does not begin
// with a letter, the last three characters are FAC instead.
TEST(ExperimentRecords, ChemicalDataNameFromTheDataAndSpeciesFileNames) {
  struct Case {
    const char *data, *species, *name;
  };
  const Case kNames[] = {
      {"TLDS0101.RIX", "RICER980.SPE", "TLDS0101.RIC"},
      {"TLDS0101.RIX", "ricer980.spe", "TLDS0101.riC"},  // lower-case letters stay
      {"AB", "RI", "AB       RIC"},                      // blanks kept in the first nine
      {"TLDS0101.RIX", "", "TLDS0101.FAC"},              // no species file: fallow
      {"TLDS0101.RIX", "1RICE.SPE", "TLDS0101.FAC"},     // not a letter first
      {"TLDS0101.RIX", "@R", "TLDS0101.FAC"},            // '@' is 64, below 'A'
  };
  for (const Case& c : kNames) {
    FileRef data, species;
    data.Name = c.data;
    species.Name = c.species;
    EXPECT_EQ(ChemicalDataName(data, species).view(), c.name) << c.data << " " << c.species;
  }
}

TEST(ExperimentReader, IrrigationHeaderOverridesUnderRecordCodes) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  // The second code on this line is the irrigation one, and it changes from the fixture's A to R.
  // The efficiency then comes out as 0.8 instead of 0.9 and the amount as 15 instead of 12, taken
  // from the header of the irrigation section and not from the automatic settings.
  lines[17] = "MANAGEMENT         R     R     R     R     M";
  Read r = ReadText(Join(lines));
  EXPECT_FLOAT_EQ(r.x.IrrigationEfficiency, 0.8f);
  EXPECT_FLOAT_EQ(r.x.IrrigationDepth, 25);
  EXPECT_FLOAT_EQ(r.x.IrrigationThreshold, 40);
  EXPECT_FLOAT_EQ(r.x.AutoIrrigationAmount, 15);
}

TEST(ExperimentReader, ListsEndAtTheNextHeadingAndRefuseOverflow) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  // LineOf counts from 1, so this number used as an index from 0 points at the line after the
  // heading, the first residue record. Adding 1 inserts behind that record.
  int residues = LineOf(lines, "*RESIDUES");
  std::vector<std::string> full = lines;
  // Nine more records join the fixture's one to make ten, the full list. They carry its date,
  // 01020, because an earlier date would be refused for its order before the count mattered.
  for (int i = 1; i < 10; ++i)
    full.insert(full.begin() + residues + 1, "   01020 RE002  500.  0.80  0.00  0.00   50.   10. RI002");
  Read r = ReadText(Join(full));
  EXPECT_EQ(r.x.Residue.count, 10);
  EXPECT_EQ(r.x.Chemical.count, 0);  // the heading after a full list is passed over
  EXPECT_EQ(r.x.Tillage.count, 1);
  full.insert(full.begin() + residues + 1, "   01020 RE002  500.  0.80  0.00  0.00   50.   10. RI002");
  // With the heading at line n the records fill lines n+1 to n+10, so the eleventh, the one too
  // many, stands at n+11.
  EXPECT_EQ(Refusal(Join(full)), std::make_pair(3, residues + 11));
  // Twenty-six flood levels do not fit the flood-level list.
  std::vector<std::string> floods = lines;
  int irrigation = LineOf(lines, "   01025 IR003");
  // Twenty-five inserted records and the fixture's own IR003 make twenty-six. Only the error
  // number is checked, not the line.
  for (int i = 0; i < 25; ++i) floods.insert(floods.begin() + irrigation, "   01030 IR003   50.     0");
  EXPECT_EQ(Refusal(Join(floods)).first, 3);
}

// Builds a file with twenty layers from parts of the fixture. Every layer has a line in both soil
// tables, so the two must grow together, with the separator between them.
TEST(ExperimentReader, TwentyLayersAndMore) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  int first = LineOf(lines, "   10.        .250");
  // Water not simulated, so the three initial layer lines are enough.
  lines[15] = "PROCESSES          N     Y     N     N     N     N     N     N";
  // Everything before the first layer line. `first` counts from 1, so the range ends just short of
  // that line.
  std::vector<std::string> v(lines.begin(), lines.begin() + first - 1);
  std::vector<std::string> table;
  for (int i = 1; i <= 20; ++i) {
    char buf[160];
    // Bottoms run from 5 to 100 in steps of 5, so they increase strictly and the last one gives
    // the profile depth of 100 checked below.
    std::snprintf(buf, sizeof buf,
                  "%6d.        .250  .400  .500 1.000  0.50  1.30  1.50 -99.0 -99.0 -99.0  0.12   5.5 -99.0  "
                  " 1.0   0.5",
                  5 * i);
    v.push_back(buf);
    std::snprintf(buf, sizeof buf, "%6d.  -99.  -99.  -99.  -99.  -99.", 5 * i);
    table.push_back(buf);
  }
  std::vector<std::string> tail(lines.begin() + first + 2, lines.end());  // from the separator on
  std::vector<std::string> twenty = v;
  // Only the separator is taken from the tail. Entries 1 to 3 are the second-table lines of the
  // fixture's three layers, which the twenty generated ones replace, and the tail resumes at entry
  // 4 with the cultivar heading.
  twenty.insert(twenty.end(), tail.begin(), tail.begin() + 1);
  twenty.insert(twenty.end(), table.begin(), table.end());
  twenty.insert(twenty.end(), tail.begin() + 4, tail.end());
  Read r = ReadText(Join(twenty));
  EXPECT_EQ(r.x.Soil.LayerCount, 20);
  EXPECT_FLOAT_EQ(r.x.Soil.ProfileDepth, 100);
  // A cultivar value read correctly shows that the reader was still in step with the file after
  // the longer tables.
  EXPECT_FLOAT_EQ(r.x.Cult.JuvenileTT, 450);
  // A twenty-first layer line where the separator should be is refused.
  std::vector<std::string> more = v;
  more.push_back(
      "  105.        .250  .400  .500 1.000  0.50  1.30  1.50 -99.0 -99.0 -99.0  0.12   5.5 -99.0   1.0   "
      "0.5");
  more.insert(more.end(), tail.begin(), tail.end());
  // Layer 1 stands at line `first` and layer 20 at first + 19, so the extra one is at first + 20.
  // The second table that follows is still the fixture's short one, which does not matter because
  // the read stops before it.
  EXPECT_EQ(Refusal(Join(more)), std::make_pair(5, first + 20));
}

TEST(ExperimentReader, RefusesImpossibleInputs) {
  test::ScratchDir dir;
  const auto base = Lines(test::ExperimentText());
  int layer2 = LineOf(base, "   30.        .260");
  int cultivar = LineOf(base, "TC0001");
  int harvest = LineOf(base, "   01190");
  struct Case {
    const char* what;
    int line;  // 1-based line to replace, 0 to cut the file there
    std::string text;
    int number;
    int reportedLine;
  };
  // A reported line of 0 means that only the number is checked. The date 01O20 has a letter O
  // among its digits, and 01400 asks for day 400. The nan case matters because common number
  // parsing such as strtod accepts that word as a value.
  const Case cases[] = {
      {"non-numeric start date", 15, "GENERAL            2     1     S 01O20  1234 X", 2, 15},
      {"start day beyond the year", 15, "GENERAL            2     1     S 01400  1234 X", 2, 15},
      {"NaN in a fixed record", 22, "IRRIGATION       nan   50.  100. XX000 IR001  12.0 0.900", 2, 22},
      {"file ends before the soil", -harvest, "", 2, 0},
      {"lower limit above the upper limit", layer2,
       "   30.        .450  .410  .490 0.600  0.20  1.40  1.00 -99.0 -99.0 -99.0  0.09   6.0 -99.0   1.0   "
       "0.5",
       4, layer2},
      {"saturation above 1", layer2,
       "   30.        .260  .410 1.200 0.600  0.20  1.40  1.00 -99.0 -99.0 -99.0  0.09   6.0 -99.0   1.0   "
       "0.5",
       4, layer2},
      {"bulk density out of range", layer2,
       "   30.        .260  .410  .490 0.600  0.20  2.60  1.00 -99.0 -99.0 -99.0  0.09   6.0 -99.0   1.0   "
       "0.5",
       4, layer2},
      {"zero juvenile phase", cultivar,
       "TC0001 TEST CULTIVAR    XX0001   0.0  80.0 400.0  12.5  55.0 .0240  1.00  1.00", 6, cultivar},
      {"blank temperature tolerance", cultivar,
       "TC0001 TEST CULTIVAR    XX0001 450.0  80.0 400.0  12.5  55.0 .0240  1.00", 6, cultivar},
      {"harvest by date without a record", harvest, "*SOIL", 8, 0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> v = base;
    // A negative line cuts the file: with the first harvest record at line n, n - 1 lines remain
    // and the text ends at the harvest heading.
    if (c.line < 0) {
      v.resize(static_cast<std::size_t>(-c.line - 1));
    } else {
      v[static_cast<std::size_t>(c.line - 1)] = c.text;
    }
    // The case is picked out by the start of its description, so rewording that text would skip
    // these extra steps. They set the harvest code to R and remove the original soil heading,
    // since the case's own text has already put one in place of the harvest record.
    if (std::string(c.what).rfind("harvest by date", 0) == 0) {
      v[17] = "MANAGEMENT         R     A     R     R     R";
      v.erase(v.begin() + harvest);  // the "*SOIL" line now ends the harvest list
    }
    auto [number, line] = Refusal(Join(v));
    EXPECT_EQ(number, c.number) << c.what;
    if (c.reportedLine > 0) {
      EXPECT_EQ(line, c.reportedLine) << c.what;
    }
  }
}

// Values outside the range in which the model's rules make sense, and
// records out of date order in the lists searched by date: "MRUN" with the
// number that names the field and the line of the record.
TEST(ExperimentReader, RefusesValuesOutsideTheirRange) {
  test::ScratchDir dir;
  const auto base = Lines(test::ExperimentText());
  struct Case {
    const char* what;
    const char* start;  // the line (by its start) to replace, or to insert after
    bool insert;
    std::string text;
    int number;
  };
  // Serves both to find the second layer and to begin its replacement. It must outlive the table,
  // which keeps pointers into it.
  const std::string layer2 = "   30.        .260  .410  .490 ";
  // Each replacement keeps the fixture's line and spoils one value, so the number can come from
  // that value alone. The numbers go by record: 9 surface, 10 soil layer, 12 initial layer, 13
  // planting, 14 cultivar and 15 date order.
  const Case cases[] = {
      {"drainage rate 5", "SURFACE", false, "SURFACE 0.14   6.0  5.00   85.  1.00  0.84", 9},
      {"albedo above 1", "SURFACE", false, "SURFACE 1.14   6.0  0.30   85.  1.00  0.84", 9},
      {"curve number 101", "SURFACE", false, "SURFACE 0.14   6.0  0.30  101.  1.00  0.84", 9},
      {"negative mineralisation factor", "SURFACE", false, "SURFACE 0.14   6.0  0.30   85. -1.00  0.84", 9},
      {"root growth factor 1.5", layer2.c_str(), false,
       layer2 + "1.500  0.20  1.40  1.00 -99.0 -99.0 -99.0  0.09   6.0 -99.0   1.0   0.5", 10},
      {"pH 15", layer2.c_str(), false,
       layer2 + "0.600  0.20  1.40  1.00 -99.0 -99.0 -99.0  0.09  15.0 -99.0   1.0   0.5", 10},
      {"negative total nitrogen", layer2.c_str(), false,
       layer2 + "0.600  0.20  1.40  1.00 -99.0 -99.0 -99.0 -0.09   6.0 -99.0   1.0   0.5", 10},
      {"initial water above 1", "     30.  .410", false, "     30. 1.200   1.1   2.0", 12},
      {"negative initial nitrate", "     30.  .410", false, "     30.  .410   1.1  -2.0", 12},
      {"seedling age 1E20", "   01025     0", false,
       "   01025     0  75.0  25.0     T     H  0.20    0.    3.    0. 1E20   27.    3.    0.", 13},
      {"negative plant population", "   01025     0", false,
       "   01025     0 -75.0  25.0     T     H  0.20    0.    3.    0.   21.   27.    3.    0.", 13},
      {"nursery at 80 degC", "   01025     0", false,
       "   01025     0  75.0  25.0     T     H  0.20    0.    3.    0.   21.   80.    3.    0.", 13},
      {"sowing depth 500 cm", "   01025     0", false,
       "   01025     0  75.0  25.0     T     H  0.20    0.  500.    0.   21.   27.    3.    0.", 13},
      {"negative photoperiod sensitivity", "TC0001", false,
       "TC0001 TEST CULTIVAR    XX0001 450.0 -80.0 400.0  12.5  55.0 .0240  1.00  1.00", 14},
      {"critical day length 25 h", "TC0001", false,
       "TC0001 TEST CULTIVAR    XX0001 450.0  80.0 400.0  25.0  55.0 .0240  1.00  1.00", 14},
      {"irrigation before the one above", "   01025 IR009", true, "   01024 IR003   50.     0", 15},
      {"fertilizer before the one above", "   01025 FE005", true,
       "   01020 FE005 AP002    5.   40.    0.    0.    0.    0. XX000", 15},
      {"residue before the one above", "   01020 XX001", true,
       "   01019 XX001 1000.  0.80  0.00  0.00   50.   10. RI002", 15},
      {"modification before the one above", "   01030 A", true,
       "   01029 A 1.0 M 1.1 S 0.5 R20.0 M 0.9 A 50. M 1.0 A 0.0", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> v = base;
    int line = LineOf(v, c.start);
    if (c.insert) {
      v.insert(v.begin() + line, c.text);
      ++line;
    } else {
      v[static_cast<std::size_t>(line - 1)] = c.text;
    }
    EXPECT_EQ(Refusal(Join(v)), std::make_pair(c.number, line));
  }
}

// Missing initial water in a layer of a simulated water balance is refused at
// the line that ended the initial layer lines; with water not simulated it
// does not matter. Tillage and chemical records may come in any order.
TEST(ExperimentReader, InitialLayersAndListsReadOnlyByTheOperationsRecord) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  int third = LineOf(lines, "     60.  .420");
  // With the third layer line gone, the heading after the list moves up to its line number. Only
  // there can the reader know that a layer is missing, hence the report at `third`.
  lines.erase(lines.begin() + third - 1);
  EXPECT_EQ(Refusal(Join(lines)), std::make_pair(11, third));
  lines[15] = "PROCESSES          N     N     N     N     N     N     N     N";
  // With the water switch at N the same two layers are accepted, and the count shows that none was
  // made up.
  EXPECT_EQ(ReadText(Join(lines)).x.InitialLayerCount, 2);

  auto ops = Lines(test::ExperimentText());
  // Day 20 placed after day 21. The same disorder among irrigation, fertilizer, residue or
  // modification records is refused with number 15.
  ops.insert(ops.begin() + LineOf(ops, "   01021 TI002"), "   01020 TI002    10.");
  EXPECT_EQ(ReadText(Join(ops)).x.Tillage.count, 2);
}

TEST(ExperimentReader, RefusesProfilesTheWaterBalanceCannotUse) {
  test::ScratchDir dir;
  auto lines = Lines(test::ExperimentText());
  int first = LineOf(lines, "   10.        .250");
  // One layer only, with water simulated.
  std::vector<std::string> one = lines;
  one.erase(one.begin() + first, one.begin() + first + 2);      // layers 2 and 3
  // The first erase has already moved the lines up by two. Index `first` is now the separator and
  // first + 1 the second-table line of layer 1, so the two lines to drop begin at first + 2.
  one.erase(one.begin() + first + 2, one.begin() + first + 4);  // their second-table lines
  EXPECT_EQ(Refusal(Join(one)).first, 5);
  // Equal bottoms from the second table.
  std::vector<std::string> equal = lines;
  // The second-table line of layer 2, with its bottom set to 10, the same as layer 1. That would
  // leave the layer with no thickness. Index first + 4 is line first + 5, where the refusal is
  // expected.
  equal[static_cast<std::size_t>(first + 4)] = "   10.  -99.  -99.  -99.  -99.  -99.";
  EXPECT_EQ(Refusal(Join(equal)), std::make_pair(4, first + 5));
  // Harvest by growth stage outside 1..13.
  std::vector<std::string> stage = lines;
  stage[17] = "MANAGEMENT         R     A     R     R     G";
  // Stage 14 is one above the highest allowed. The harvest code G on the management line is what
  // makes the stage decide the harvest.
  stage[static_cast<std::size_t>(LineOf(lines, "   01190") - 1)] = "   01190    14 XX00H XX001   80.   20.";
  EXPECT_EQ(Refusal(Join(stage)).first, 8);
}

}  // namespace
}  // namespace paddy::input

namespace paddy::input {
namespace {

// Checks records that matter only when nitrogen is simulated. Number 20 is for the material, 21
// for the method and 22 for an amount, depth or percentage out of range, each reported at the line
// of the record itself.
TEST(ExperimentReader, RefusesFertilizerAndResidueRecordsTheNCannotUse) {
  test::ScratchDir dir;
  const auto base = Lines(test::ExperimentText());
  const int fertilizer = LineOf(base, "   01025 FE005");
  const int residue = LineOf(base, "   01020 XX001");
  const int initial = LineOf(base, "   RI    01020");
  struct Case {
    const char* what;
    int line;
    std::string text;
    int number;
  };
  const Case cases[] = {
      {"unknown material", fertilizer, "   01025 FE025 AP002    5.   40.    0.    0.    0.    0. XX000", 20},
      {"method without a number", fertilizer,
       "   01025 FE005 AP0X2    5.   40.    0.    0.    0.    0. XX000", 21},
      {"negative amount", fertilizer, "   01025 FE005 AP002    5.  -40.    0.    0.    0.    0. XX000", 22},
      {"negative depth", fertilizer, "   01025 FE005 AP002   -5.   40.    0.    0.    0.    0. XX000", 22},
      {"residue N above 100 %", residue, "   01020 XX001 1000. 120.0  0.00  0.00   50.   10. RI002", 22},
      {"negative residue", residue, "   01020 XX001 -100.  0.80  0.00  0.00   50.   10. RI002", 22},
      {"initial residue worked in below 0 %", initial,
       "   RI    01020  300.    1.  1.00  1.00 150.0  500.  0.90  0.00  -40.   10.", 22},
  };
  for (const Case& c : cases) {
    std::vector<std::string> v = base;
    v[static_cast<std::size_t>(c.line - 1)] = c.text;
    auto [number, line] = Refusal(Join(v));
    EXPECT_EQ(number, c.number) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
  }
  // Automatic fertilizer of a material the placement does not know.
  std::vector<std::string> a = base;
  a[static_cast<std::size_t>(LineOf(base, "MANAGEMENT") - 1)] =
      "MANAGEMENT         R     A     A     R     M";
  // The trailing blank is part of the search text, so the keyword has to match as a whole word.
  // The fault is reported at this line, because under automatic fertilizer the material comes from
  // here and not from a fertilizer record.
  const int automatic = LineOf(base, "NITROGEN ");
  a[static_cast<std::size_t>(automatic - 1)] = "NITROGEN         30.   50.    5. FE030 XX000";
  EXPECT_EQ(Refusal(Join(a)), std::make_pair(20, automatic));
  // Without nitrogen the same records are not the run's business.
  std::vector<std::string> v = base;
  v[static_cast<std::size_t>(fertilizer - 1)] = cases[0].text;
  v[static_cast<std::size_t>(LineOf(base, "PROCESSES") - 1)] =
      "PROCESSES          Y     N     N     N     N     N     N     N";
  // The same FE025 record that gave number 20 is now read, and its material is kept as 25. The
  // check hangs on the nitrogen switch, while water stays on.
  EXPECT_EQ(ReadText(Join(v)).x.Fertilizer.rec[1].Material, 25);
}

}  // namespace
}  // namespace paddy::input

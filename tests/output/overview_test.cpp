// The overview report of a year and the summary record: golden files of a
// small hand-set season (stage table, predicted versus measured, stress
// table, yield line; SUMMARY.OUT), the console destinations, the run table
// and the ways SUMMARY.OUT is started or added to.
#include <gtest/gtest.h>

#include <filesystem>

#include "output_fixture.h"

namespace paddy::output {
namespace {

using test::OutputFixture;
using test::ReadFile;

// One day of the hand-set season: weather, stress factors, crop and water.
struct DayState {
  // The fixture steps the calendar itself; this date is just compared with the last day in
  // SimulateSeason. The rows must therefore stay consecutive and begin on the start date 98150,
  // because a gap would put later values on earlier days.
  YearDay date;
  int stage;
  real tmax, tmin, srad, dayLength;
  // A factor of 1 means no stress and lower values mean more of it.
  real waterPhoto, waterExpansion, nStress, nExpansion, pStress;
  // Biomass is in grams per plant. With the 100 plants/m2 of SetUpSeason, the 20 g of the last row
  // become 2000 g/m2, the 20000 kg/ha of the Harvest line.
  real biomass, lai;
  int leaves;
  // ET, rain and irrigation are running totals up to the day, while the flood is the depth on that
  // day. The two N contents are per plant.
  real cumET, cumPrecip, cumIrrigation, flood, stoverN, grainN;
};

// Planted (transplanted) on 98152; heading 98155; maturity and harvest 98156.
constexpr DayState kSeason[] = {
    {98150, 7, 30, 20, 20.0f, 12.0f, 1, 1, 1, 1, 1, 0.001f, 0.01f, 0, 3.4f, 0, 0, 0, 0, 0},
    {98151, 7, 30, 20, 20.0f, 12.0f, 1, 1, 1, 1, 1, 0.001f, 0.01f, 0, 7.6f, 12.4f, 0, 0, 0, 0},
    {98152, 1, 31, 22, 18.2f, 12.5f, 1, 1, 1, 1, 1, 0.2f, 0.15f, 4, 11.6f, 12.4f, 50, -3, 0.008f, 0},
    {98153, 1, 33, 24, 20.0f, 12.3f, 0.8f, 0.6f, 0.8f, 1, 1, 0.5f, 0.4f, 6, 15.0f, 30, 50, 40, 0.01f, 0},
    {98154, 3, 32, 23, 21.0f, 12.2f, 1, 1, 1, 1, 0.9f, 1.5f, 1.25f, 9, 20.2f, 40, 50, 47.6f, 0.03f, 0},
    {98155, 3,     28,   21, 15.0f, 12.0f, 1,   0.6f,  1,     0.8f,
     0.9f,  10.0f, 3.0f, 15, 25.6f, 40,    100, 30.2f, 0.08f, 0.02f},
    {98156, 6, 29, 20, 16.0f, 11.9f, 1, 1, 1, 1, 1, 20.0f, 2.5f, 18, 30.4f, 40.2f, 100, 0.4f, 0.1f, 0.06f},
};

// Has to run before SimulateSeason: the stage table is written by the daily driver, so the switch,
// stage names and stage dates must be in place on the first day.
void SetUpSeason(OutputFixture& f) {
  run::RunState& s = *f.s;
  input::Experiment& x = s.X;
  x.OverviewSwitch = 'Y';
  x.SummarySwitch = 'Y';
  x.TreatmentNumber = 1;
  x.TreatmentName = "HAND-SET FIXTURE";
  x.ExperimentCode = "HAND0001";
  x.ExperimentCode2 = "RI";
  x.ExperimentTitle = "HAND-SET OVERVIEW FIXTURE";
  x.RocDigits[1] = 1;
  x.RocDigits[2] = 2;
  x.RocDigits[3] = 0;
  x.FieldId = "FLDA0001";
  // Must be the name of the file written at the end of this function, or the
  // predicted-versus-measured table has no measured values to read.
  x.MeasuredFile.Name = "HAND0001.RIA";
  x.HeaderNumber = 0;
  x.PlantingCode = 'R';
  x.ProductHarvestPct = 80;
  x.ByproductHarvestPct = 25;
  x.Cult.KernelWeightPot = 0.025f;
  s.Set.WaterRegime = 6;
  crop::Crop& cr = s.Cr;
  cr.PlantPop = 100;
  const std::pair<int, const char*> names[] = {{1, "End Juveni"}, {2, "Pan Init  "},  {3, "Heading   "},
                                               {6, "Maturity  "}, {11, "Transplant"}, {14, "Start Sim "},
                                               {20, "Harvest   "}};
  for (const auto& [i, name] : names) cr.StageNames[i] = name;
  // The fixture fills the stage dates with 999999, so a stage without a date here never falls on a
  // day of the season. Stages 1 and 2 share 98154, and 6 and 20 share 98156, which covers days on
  // which two stages are reached.
  cr.StageDates[14] = 98150;
  cr.StageDates[11] = 98152;
  cr.StageDates[1] = 98154;
  cr.StageDates[2] = 98154;
  cr.StageDates[3] = 98155;
  cr.StageDates[6] = 98156;
  cr.StageDates[20] = 98156;
  // Measured dates carry the day of the year without the year. Several values differ on purpose
  // from the simulated ones, such as 154 against a heading on 98155 and 6500 against a yield of
  // 7000, so that exchanged columns show up in the golden file.
  test::WriteFile("HAND0001.RIA",
                  "*MEASURED DATA: HAND-SET FIXTURE\n"
                  "@TRNO  ADAT  MDAT  HWAM  HWUM  LAIM  IDAT\n"
                  "    1   154   157  6500 0.024   3.1   153\n");
}

// Plays the part of the simulation: it puts the state of a day in place, then lets the fixture
// advance the date and call the output driver. The order matters, since the driver reads the state
// as it stands at the call.
void SimulateSeason(OutputFixture& f) {
  run::RunState& s = *f.s;
  f.Start(98150, 98152);
  for (const DayState& d : kSeason) {
    crop::Crop& cr = s.Cr;
    cr.CropStage = d.stage;
    s.Wx.Day.TempMax = d.tmax;
    s.Wx.Day.TempMin = d.tmin;
    s.Wx.Day.SolarRad = d.srad;
    s.Wx.Day.DayLength = d.dayLength;
    s.Stress.WaterStressPhoto = d.waterPhoto;
    s.Stress.WaterStressExpansion = d.waterExpansion;
    cr.NStress = d.nStress;
    cr.NStressExpansion = d.nExpansion;
    s.P.PStressPhoto = d.pStress;
    cr.Biomass = d.biomass;
    cr.LeafAreaIndex = d.lai;
    cr.LeafCount = d.leaves;
    s.Sw.CumET = d.cumET;
    s.Sw.CumPrecip = d.cumPrecip;
    s.Irr.CumIrrigation = d.cumIrrigation;
    s.Fl.FloodDepth = d.flood;
    cr.StoverN = d.stoverN;
    cr.GrainN = d.grainN;
    // Set before the call of Day, so that the driver already sees 98156 as the last day of the
    // run.
    if (d.date == 98156) s.Run.SimEnd = 98156;  // the harvest decision of the last day
    f.Day();
    // Follows Day because the date and day counters must already belong to this row when the phase
    // statistics take it in.
    PhaseStatistics(s);
  }
}

// The report values of the season as the phenology leaves them.
void SetUpHarvest(run::RunState& s) {
  // Sets nothing that SimulateSeason sets, but the figures have to agree with its last row: stover
  // N of 0.1 g and grain N of 0.06 g per plant, times 100 plants/m2 and 10, give the 100, 60 and
  // 160 kg N/ha below.
  crop::Crop& cr = s.Cr;
  crop::Report& rep = cr.Rep;
  rep.HeadingDate = 98155;
  rep.Yield14 = 7000;
  rep.Stover = 12000;
  rep.MaxLaiSinceHeading = 3.0f;
  // Agrees with the row of 98155: 10 g per plant x 100 plants/m2. The N below is (0.08 + 0.02) x
  // 100 = 10.
  rep.BiomassAtHeading = 1000;  // (g/m2)
  rep.NAtHeading = 10;          // (g N/m2)
  rep.BiomassAtMaturity = 20000;
  rep.GrainNKgHa = 60;
  rep.CropNKgHa = 160;
  rep.StoverNKgHa = 100;
  rep.GrainNPct = 1.25f;
  cr.KernelWeight = 0.024f;
  // The yield components fit together: 25000 grains/m2 over 100 plants are 250 per plant, and 250
  // x 0.024 g is the grain weight of 6.0 g.
  cr.GrainsPerM2 = 25000;
  cr.GrainsPerPlant = 250;
  cr.TillerCount = 4;
  cr.GrainWeight = 6.0f;
  s.Run.MaturityDate = 98156;
  s.Sw.CumRunoff = 5.6f;
  s.Sw.CumDrainage = 12.3f;
  // Printed tenfold: 15.0 appears as 150 in the run table.
  s.Sw.AvailableSoilWater = 15.0f;
  // Differs from the fertilizer count of 2, so that the two counts cannot be confused in the
  // summary.
  s.Applied.Count = 4;
  s.N.FertilizerApplications = 2;
  s.N.CumFertilizerN = 80.4f;
  // The run table rounds to whole numbers: 1.6 shows as 2, and the inorganic N of 12.7 below as
  // 13. The organic C is shown in thousands, 34567 as 35.
  s.N.CumLeaching = 1.6f;
  s.N.CumResidue = 500;
  s.N.TotalOrganicN = 3456.4f;
  s.N.TotalOrganicC = 34567;
  // The nitrogen record computes this value, but its output is off in this season, so it is set by
  // hand.
  s.Out.N.SoilInorganicN = 12.7f;
}

TEST(OverviewReport, GoldenSeason) {
  OutputFixture f;
  SetUpSeason(f);
  SimulateSeason(f);
  SetUpHarvest(*f.s);
  EndOfYearReport(*f.s);
  f.Close();
  // Close covers the daily files. The summary stays open after the report for later years and must
  // be closed here before its text can be read.
  f.s->Out.F.Summary.close();
  EXPECT_EQ(ReadFile("OVERVIEW.OUT"), test::Golden("overview/OVERVIEW.OUT"));
  EXPECT_EQ(ReadFile("SUMMARY.OUT"), test::Golden("overview/SUMMARY.OUT"));
  // The summary sets the irrigation count to the length of the applied list.
  EXPECT_EQ(f.s->Irr.IrrigationCount, 4);
  // A batch run writes only the run table to the console.
  EXPECT_NE(
      f.con.text().find("   1 RI  1   3   4 20000  7000    40   100    30   150  160    2   13  3456   35\n"),
      std::string::npos)
      << f.con.text();
  EXPECT_EQ(f.con.text().find("*SIMULATED"), std::string::npos);
}

TEST(OverviewReport, InteractiveSingleYearAlsoGoesToTheConsoleWithItsPauses) {
  // One newline for each of the two pauses whose prompts are checked below.
  OutputFixture f("\n\n");
  SetUpSeason(f);
  f.s->Run.RunMode = 'I';
  SimulateSeason(f);
  SetUpHarvest(*f.s);
  EndOfYearReport(*f.s);
  f.Close();
  const std::string c = f.con.text();
  const std::string overview = ReadFile("OVERVIEW.OUT");
  // Every block of OVERVIEW.OUT also appears on the console, in order.
  std::size_t at = 0;
  for (const char* block : {"*SIMULATED CROP AND SOIL STATUS", "  5 JUN    4 Harvest    20000",
                            "\n                                         Press < ENTER > key to continue  ",
                            "*MAIN GROWTH AND DEVELOPMENT VARIABLES", "      SEED N (%)",
                            "\n*RUN   1    : HAND-SET FIXTURE         ... Press < ENTER > key to continue",
                            "*ENVIRONMENTAL AND STRESS FACTORS", "       RICE      YIELD :    7000"}) {
    // The search starts where the previous block was found, which is what tests the order. After a
    // miss the position stays, so the remaining blocks are still checked.
    std::size_t next = c.find(block, at);
    EXPECT_NE(next, std::string::npos) << block;
    if (next != std::string::npos) at = next;
  }
  // The same golden file as in the batch run: the copy on the console and the pauses must leave no
  // trace in the file.
  EXPECT_EQ(overview, test::Golden("overview/OVERVIEW.OUT"));
  EXPECT_EQ(c.find(" RUN   TRT"), std::string::npos) << "no run table in an interactive single year";

  // In a sequence of two years nothing but the run table reaches the console.
  OutputFixture g;
  // This fixture gets no input, as a sequence of years must not stop at a prompt.
  SetUpSeason(g);
  g.s->Run.RunMode = 'I';
  // One year is simulated all the same; the count alone decides what goes to the console.
  g.s->Run.YearCount = 2;
  SimulateSeason(g);
  SetUpHarvest(*g.s);
  EndOfYearReport(*g.s);
  EXPECT_EQ(g.con.text().find("*SIMULATED"), std::string::npos);
  EXPECT_EQ(g.con.text().find("Press"), std::string::npos);
  EXPECT_NE(g.con.text().find(" RUN   TRT FLO MAT TOPWT"), std::string::npos);
}

TEST(StageTable, UplandHeadingShowsAvailableWaterAndAFailedCropHasNoNPercentage) {
  OutputFixture f;
  run::RunState& s = *f.s;
  s.X.OverviewSwitch = 'Y';
  s.X.TreatmentName = "UPLAND";
  // Regime 4 selects the upland heading SWATER; the golden season uses 6.
  s.Set.WaterRegime = 4;
  s.Cr.StageNames[14] = "Start Sim ";
  s.Cr.StageDates[14] = 98001;
  s.Cr.PlantPop = 0;  // the crop failed: biomass per plant but no plants
  s.Cr.Biomass = 0.5f;
  s.Cr.StoverN = 0.01f;
  s.Sw.AvailableSoilWater = 12.34f;
  // A decoy: the water column must show 12.34 x 10 = 123 and not this depth.
  s.Fl.FloodDepth = 99;
  f.Start(98001, 98001);
  f.Day();
  f.Close();
  std::vector<std::string> lines = test::FileLines("OVERVIEW.OUT");
  // Stops the test here if the file is too short, since the lines below are indexed up to 9.
  ASSERT_GE(lines.size(), 10u);
  EXPECT_EQ(lines[6], "   DATE CROP GROWTH   BIOMASS  LAI  LEAF   ET  RAIN IRRIG SWATER CROP  N  STRESS");
  EXPECT_EQ(lines[9], "  1 JAN    0 Start Sim      0  0.01    0    0     0     0   123    0 0.00.000.00");
}

TEST(RunTable, HeadingEveryTwentyRunsOrTreatments) {
  struct Case {
    char mode;
    int yearCount, runNumber, treatment;
    bool heading;
  };
  const Case cases[] = {
      {'N', 1, 1, 5, true},   {'N', 1, 2, 1, false},
      {'N', 1, 21, 1, true},  {'A', 1, 7, 21, true},  // one year in mode "A": by treatment
      {'A', 1, 21, 7, false}, {'A', 2, 21, 7, true},  // a sequence counts runs
  };
  // The counter that decides is the run number, or the treatment number for a single year in mode
  // "A". The heading comes at 1 and 21, so run 21 with treatment 7 gets one in a sequence but not
  // in a single year.
  for (const Case& c : cases) {
    OutputFixture f;
    f.s->Run.RunMode = c.mode;
    f.s->Run.YearCount = c.yearCount;
    f.s->Run.RunNumber = c.runNumber;
    f.s->X.TreatmentNumber = c.treatment;
    f.s->Run.PlantingDate = 98100;
    EndOfYearReport(*f.s);
    EXPECT_EQ(f.con.text().find(" RUN   TRT") != std::string::npos, c.heading)
        << c.mode << " run " << c.runNumber << " treatment " << c.treatment;
  }
}

TEST(RunTable, AFallowRunShowsDatesThatOverflowTheirColumns) {
  OutputFixture f;
  f.s->X.CropCode = "FA";
  f.s->X.TreatmentNumber = 1;
  f.s->Run.PlantingDate = 98100;
  // As days after planting this would be 60 and fit. The expected asterisks show that a fallow run
  // prints the date itself, too wide for three columns, while -99 fits.
  f.s->Cr.Rep.HeadingDate = 98160;
  f.s->Run.MaturityDate = -99;
  EndOfYearReport(*f.s);
  EXPECT_NE(f.con.text().find("   1 FA  1 *** -99     0"), std::string::npos) << f.con.text();
}

TEST(SummaryFile, StartedAnewOnlyByRunOneWithSwitchY) {
  struct Case {
    char summarySwitch;
    int runNumber;
    bool title;         // title and codes written
    bool keepsEarlier;  // the earlier content stays
    bool record;
  };
  const Case cases[] = {
      {'Y', 1, true, false, true},  {'Y', 2, false, true, true}, {'A', 1, false, true, true},
      {'N', 1, false, true, false},  // opened so that it can be deleted, nothing written
      {'X', 1, false, true, false},
  };
  for (const Case& c : cases) {
    OutputFixture f;
    // Written after the fixture exists, so that it lands in the scratch directory, and before the
    // report that may replace it.
    test::WriteFile("SUMMARY.OUT", "EARLIER\n");
    f.s->X.SummarySwitch = c.summarySwitch;
    f.s->Run.RunNumber = c.runNumber;
    f.s->Run.PlantingDate = 98100;
    // Serves as the mark of a record: the text " 98200 " is searched for below.
    f.s->Run.Today = 98200;
    EndOfYearReport(*f.s);
    f.s->Out.F.Summary.close();
    std::string text = ReadFile("SUMMARY.OUT");
    EXPECT_EQ(text.find("*SUMMARY : ") != std::string::npos, c.title) << c.summarySwitch << c.runNumber;
    // A search backwards from position 0 can match at the very start alone, so this asks whether
    // the text begins with the earlier content.
    EXPECT_EQ(text.rfind("EARLIER\n", 0) == 0, c.keepsEarlier) << c.summarySwitch << c.runNumber;
    EXPECT_EQ(text.find(" 98200 ") != std::string::npos, c.record) << c.summarySwitch << c.runNumber;
  }
}

TEST(SummaryFile, LaterYearsAppendToTheOpenFileAndASwitchOtherThanYOrAStartsItEmpty) {
  OutputFixture f;
  f.s->X.SummarySwitch = 'Y';
  f.s->Run.PlantingDate = 98100;
  f.s->Run.Today = 98200;
  EndOfYearReport(*f.s);
  // The summary is not closed between the two reports, so the second record goes through the
  // stream that the first one opened.
  f.s->Run.RunNumber = 2;
  f.s->Run.Today = 99200;
  EndOfYearReport(*f.s);
  f.s->Out.F.Summary.close();
  std::vector<std::string> lines = test::FileLines("SUMMARY.OUT");
  // Four heading lines and two records; a heading repeated by the second run would raise the
  // count.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[4].substr(0, 6), "  1  0");
  EXPECT_EQ(lines[5].substr(0, 6), "  2  0");

  // No earlier file exists here, so switch 'N' leaves an empty one behind.
  OutputFixture g;
  g.s->X.SummarySwitch = 'N';
  EndOfYearReport(*g.s);
  g.s->Out.F.Summary.close();
  EXPECT_TRUE(std::filesystem::exists("SUMMARY.OUT"));
  EXPECT_EQ(ReadFile("SUMMARY.OUT"), "");
}

}  // namespace
}  // namespace paddy::output

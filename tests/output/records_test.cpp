// Daily records: which days are output days, the period averages, and the
// records of every file in their full and short layouts from hand-set state.
#include <gtest/gtest.h>

#include "output_fixture.h"

namespace paddy::output {
namespace {

using test::FileLines;
using test::OutputFixture;

// The record lines of a closed daily file (those that start with a date).
std::vector<std::string> Records(const std::string& name) {
  // Picks records by their first field, a five-digit date right-aligned in six columns: one blank,
  // then a digit. A shorter date would have two blanks in front and be passed over, so the tests
  // stay with dates such as 98100.
  std::vector<std::string> r;
  for (const std::string& l : FileLines(name))
    if (l.size() > 6 && l[0] == ' ' && l[1] != ' ') r.push_back(l);
  return r;
}

std::vector<int> RecordDates(const std::string& name) {
  std::vector<int> d;
  // Skips the leading blank and reads the five digits. A line without a number there makes
  // std::stoi throw, which fails the test.
  for (const std::string& l : Records(name)) d.push_back(std::stoi(l.substr(1, 5)));
  return d;
}

// Field k (1-based) of a record of 6-column fields.
std::string Field(const std::string& record, int k) {
  // Field 1 is the date at offset 0 and field 3 starts at offset 12. If a record ends before the
  // field starts, substr throws and the test fails instead of comparing an empty text.
  return record.substr(6 * (k - 1), 6);
}

struct OutputDayCase {
  // Days between output days; the interval counts from the start of the run, so 7 gives 98107 and
  // 98114 after a start on 98100.
  int interval;
  std::vector<int> water;   // dates of the WATER.OUT records
  // The same days as for water, from planting on.
  std::vector<int> growth;  // dates of the GROWTH.OUT records
};

TEST(OutputDays, FirstDayPlantingIntervalMaturityAndTheLastDay) {
  // Start 98100, planting 98103, maturity 98115, harvest (end) 98118.
  const OutputDayCase cases[] = {
      {7, {98100, 98103, 98107, 98114, 98115, 98118}, {98103, 98107, 98114, 98115, 98118}},
      {5, {98100, 98103, 98105, 98110, 98115, 98118}, {98103, 98105, 98110, 98115, 98118}},
      // A blank interval (0) makes every day an output day.
      {0,
       {98100, 98101, 98102, 98103, 98104, 98105, 98106, 98107, 98108, 98109, 98110, 98111, 98112, 98113,
        98114, 98115, 98116, 98117, 98118},
       {98103, 98104, 98105, 98106, 98107, 98108, 98109, 98110, 98111, 98112, 98113, 98114, 98115, 98116,
        98117, 98118}},
  };
  for (const OutputDayCase& c : cases) {
    OutputFixture f;
    f.s->X.WaterOutput = f.s->X.GrowthOutput = 'Y';
    f.s->X.WideSwitch = 'N';
    // With 5, day 98115 is due both by the interval and as maturity, yet must appear once.
    f.s->X.OutputInterval = c.interval;
    f.s->Cr.StageDates[6] = 98115;
    // Known from the first day here, whereas the overview season sets it on its last day.
    f.s->Run.SimEnd = 98118;
    f.Start(98100, 98103);
    // The loop variable just counts the 19 days; the date itself comes from the fixture. Plain
    // counting works because the run stays within one year.
    for (int d = 98100; d <= 98118; ++d) f.Day();
    f.Close();
    EXPECT_EQ(RecordDates("WATER.OUT"), c.water) << "interval " << c.interval;
    EXPECT_EQ(RecordDates("GROWTH.OUT"), c.growth) << "interval " << c.interval;
    // This is the working interval of the output state, not the one in the experiment input.
    EXPECT_EQ(f.s->Out.OutputInterval, 1) << "the last day sets the interval to 1";
  }
}

TEST(OutputDays, WaterRecordsAverageTheDaysSinceTheLastOutputDay) {
  OutputFixture f;
  f.s->X.WaterOutput = 'Y';
  f.s->X.WideSwitch = 'N';
  f.s->X.OutputInterval = 3;
  f.Start(98100, 98100);
  // The inputs rise evenly, so the mean of a period is the value of its middle day: transpiration
  // over days 1 to 3 is (0.5 + 1.0 + 1.5) / 3 = 1.00.
  for (int das = 0; das <= 6; ++das) {
    f.s->Wx.Day.TempMax = 10.0f + das;
    f.s->Wx.Day.TempMin = static_cast<real>(das);
    f.s->Wx.Day.SolarRad = 2.0f * das;
    f.s->Sw.Transpiration = 0.5f * das;
    f.s->Sw.ActualET = 1.0f * das;
    f.s->Sw.PotentialET = 2.0f * das;
    f.Day();
  }
  f.Close();
  // Days 0; 1-3; 4-6 (days after the start).
  std::vector<std::string> r = Records("WATER.OUT");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], " 98100     0  0.00  0.00  0.00   0.0   0.0   0.0     0     0   0.0  10.0   0.0");
  EXPECT_EQ(r[1], " 98103     3  1.00  2.00  4.00   0.0   0.0   0.0     0     0   4.0  12.0   2.0");
  // Also shows that the sums start again after a record: transpiration over days 4 to 6 is 2.50,
  // while sums carried over from day 1 would give 1.75.
  EXPECT_EQ(r[2], " 98106     6  2.50  5.00 10.00   0.0   0.0   0.0     0     0  10.0  15.0   5.0");
}

// Values for one day, chosen with more decimals than the record prints, so that rounding and
// scaling are visible. It must be called before Day, which writes the record.
void SetWaterDay(run::RunState& s) {
  soilwater::SoilWater& sw = s.Sw;
  sw.Transpiration = 1.234f;
  sw.ActualET = 3.456f;
  sw.PotentialET = 5.678f;
  sw.SoilEvaporation = 2.222f;
  // Printed tenfold, as 71.5.
  sw.AvailableSoilWater = 7.15f;
  sw.CumRunoff = 12.34f;
  sw.CumDrainage = 45.6f;
  sw.CumPrecip = 123.5f;  // rounds half away from zero
  sw.CumTranspiration = 100.04f;
  sw.CumSoilEvap = 50.06f;
  sw.CumET = 150.1f;
  // Three layers are set, but the full record has ten columns for water and ten for temperature;
  // the rest print as zero.
  sw.SoilWater[1] = 0.3456f;
  sw.SoilWater[2] = 0.2f;
  sw.SoilWater[3] = 0.31f;
  s.St.SoilTemp[1] = 25.56f;
  s.St.SoilTemp[2] = 24.0f;
  s.St.SoilTemp[3] = 23.44f;
  s.Irr.CumIrrigation = 60.4f;
  s.Irr.IrrigationCount = 3;
  s.Wx.Day.SolarRad = 21.26f;
  s.Wx.Day.TempMax = 32.44f;
  s.Wx.Day.TempMin = 22.66f;
  s.Wx.Day.DayLength = 12.71f;
}

TEST(WaterRecord, FullAndShortLayouts) {
  struct Case {
    char wide;
    const char* record;
  };
  const Case cases[] = {
      {'Y',
       " 98100     4  1.23  3.46  5.68  71.5  12.3    46   124    60  21.3  32.4  22.7 12.71  2.22 100.0  "
       "50.1 150.1"
       "     3 0.346 0.200 0.310 0.000 0.000 0.000 0.000 0.000 0.000 0.000  25.6  24.0  23.4   0.0   0.0   "
       "0.0"
       "   0.0   0.0   0.0   0.0"},
      // The short record prints the drainage unrounded and stops at TMNA.
      {'N', " 98100     4  1.23  3.46  5.68  71.5  12.3  45.6   124    60  21.3  32.4  22.7"},
  };
  for (const Case& c : cases) {
    OutputFixture f;
    f.s->X.WaterOutput = 'Y';
    f.s->X.WideSwitch = c.wide;
    // Planting lies four days before the start, which gives the 4 in the second column. The first
    // day of a run is an output day, so the averages cover this day alone and equal the values
    // set.
    f.Start(98100, 98096);
    SetWaterDay(*f.s);
    f.Day();
    f.Close();
    std::vector<std::string> r = Records("WATER.OUT");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], c.record) << "wide switch " << c.wide;
  }
}

// Weights are per plant and become kg/ha by 25 plants/m2 x 10: leaves 2.0 x 250 = 500, stem 3.02 x
// 250 = 755, grain 1.5 x 250 = 375. The harvest index is 375 / 1750 = 0.214.
void SetCropDay(run::RunState& s) {
  crop::Crop& cr = s.Cr;
  cr.PlantPop = 25;
  cr.LeafCount = 12;
  cr.CropStage = 3;
  // Also enters the specific leaf area: 3.456 x 10000 / (2.0 x 25) = 691.2.
  cr.LeafAreaIndex = 3.456f;
  cr.LeafWeight = 2.0f;
  cr.StemWeight = 3.02f;
  cr.GrainWeight = 1.5f;
  cr.RootWeight = 0.8f;
  cr.Biomass = 7.0f;
  // For rice the weight per grain comes from the panicle: 2.0 x 25 x 1000 / 1234.4 = 40.5 mg. The
  // shelling percentage is 1.5 / 2.0 = 75.
  cr.PanicleWeight = 2.0f;
  cr.GrainsPerM2 = 1234.4f;
  // The main stem is counted too: (3.2 + 1) x 25 = 105 per m2.
  cr.TillerCount = 3.2f;
  // Printed in metres, as 0.45.
  cr.RootDepth = 45;
  cr.RootLengthDensity[1] = 1.234f;
  cr.RootLengthDensity[2] = 0.5f;
  cr.RootLengthDensity[3] = 0.056f;
  // The record shows the stress, 1 minus the factor: 0.100 here and 0.250 for expansion.
  s.Stress.WaterStressPhoto = 0.9f;
  s.Stress.WaterStressExpansion = 0.75f;
  s.Sw.AerationStress = 0.123f;
  s.Out.N.LeafNPct = 2.5f;  // the value an earlier output day left
}

TEST(GrowthRecord, FullAndShortLayouts) {
  struct Case {
    char wide;
    const char* record;
  };
  const Case cases[] = {
      {'Y',
       " 98100     4  12.0     3  3.46   500   755   375   200  1750  1234  40.5 0.214   500   105 0.100 "
       "0.250 0.000"
       "  2.50 75.00 691.2  0.00  0.00 0.123  0.45  1.23  0.50  0.06  0.00  0.00  0.00  0.00  0.00  0.00  "
       "0.00"},
      {'N', " 98100     4  12.0     3  3.46   500   755   375   200  1750  1234  40.5 0.214"},
  };
  for (const Case& c : cases) {
    OutputFixture f;
    f.s->X.GrowthOutput = 'Y';
    f.s->X.WideSwitch = c.wide;
    f.Start(98100, 98096);
    SetCropDay(*f.s);
    f.Day();
    f.Close();
    std::vector<std::string> r = Records("GROWTH.OUT");
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], c.record) << "wide switch " << c.wide;
    EXPECT_EQ(f.s->Cr.FieldPopulation, 25) << "the driver sets the population of the day";
  }
}

TEST(GrowthRecord, ZeroDivisorsGiveZeroColumns) {
  OutputFixture f;
  // The wide switch stays at the fixture's 'Y', because fields 20 and 21 exist in the full record
  // alone.
  f.s->X.GrowthOutput = 'Y';
  f.s->X.CropCode = "SQ";  // the grain weight per grain, not the panicle
  f.Start(98100, 98100);
  crop::Crop& cr = f.s->Cr;
  cr.CropStage = 9;  // no leaf yet: the stage column shows 0
  // Population, biomass and grain number are divisors of the columns checked below. Floating-point
  // division by zero would not stop the program but print nan or inf, so the zeros have to come
  // from tests in the record code.
  cr.PlantPop = 0;
  cr.Biomass = 0;
  cr.GrainsPerM2 = 0;
  cr.PanicleWeight = 0.1f;  // not above 0.1: no shelling percentage
  f.Day();
  f.Close();
  std::vector<std::string> r = Records("GROWTH.OUT");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(Field(r[0], 4), "     0");   // GSTD
  EXPECT_EQ(Field(r[0], 12), "   0.0");  // GWGD
  EXPECT_EQ(Field(r[0], 13), " 0.000");  // HIAD
  EXPECT_EQ(Field(r[0], 20), "  0.00");  // SH%D
  EXPECT_EQ(Field(r[0], 21), "   0.0");  // SLAD
}

TEST(DailyRecords, BeforePlantingOnlyTheSoilFilesGetRecords) {
  OutputFixture f;
  input::Experiment& x = f.s->X;
  x.WaterOutput = x.NitrogenOutput = x.PhosphorusOutput = x.GrowthOutput = x.PestOutput = x.CarbonOutput =
      'Y';
  // Needed besides the output switch: without it neither NITROGEN.OUT nor FLOOD.OUT gets records.
  x.NitrogenSwitch = 'Y';
  x.WideSwitch = 'N';
  // Two days pass before planting. The third is the planting day itself, on which the crop files
  // begin.
  f.Start(98100, 98102);
  for (int d = 0; d < 3; ++d) f.Day();
  f.Close();
  for (const char* name : {"WATER.OUT", "NITROGEN.OUT", "FLOOD.OUT", "PHOSPHOR.OUT"})
    EXPECT_EQ(RecordDates(name), (std::vector<int>{98100, 98101, 98102})) << name;
  for (const char* name : {"GROWTH.OUT", "PEST.OUT", "CARBON.OUT"})
    EXPECT_EQ(RecordDates(name), (std::vector<int>{98102})) << name;
}

TEST(DailyRecords, NitrogenFilesGetNoRecordsWhenNitrogenIsNotSimulated) {
  OutputFixture f;
  f.s->X.NitrogenOutput = 'Y';
  f.s->X.NitrogenSwitch = 'N';
  f.Start(98100, 98100);
  f.Day();
  f.Close();
  EXPECT_TRUE(Records("NITROGEN.OUT").empty());
  EXPECT_TRUE(Records("FLOOD.OUT").empty());
}

// Crop N is per plant, so 0.08 g x 20 plants/m2 x 10 gives 16.0 kg/ha, and over 4 g of leaf and
// stem it is 2.00 %. With no grain, the grain N percentage has a zero divisor and must print 0.00.
void SetNitrogenDay(run::RunState& s) {
  crop::Crop& cr = s.Cr;
  cr.PlantPop = 20;
  cr.LeafWeight = 1.0f;
  cr.StemWeight = 3.0f;
  cr.StoverN = 0.08f;
  cr.GrainN = 0;
  cr.GrainWeight = 0;
  cr.RootN = 0.01f;
  cr.RootWeight = 0.5f;
  soiln::SoilN& n = s.N;
  // The arrays count from 0 and the soil layers from 1. Dividing ppm by the factor gives kg/ha: 5
  // / 0.5 = 10 for nitrate and 1 / 0.5 = 2 for ammonium in the first layer.
  const real nitrate[] = {5, 2.5f, 1}, ammonium[] = {1, 0.5f, 0.2f}, factor[] = {0.5f, 0.25f, 0.2f};
  for (int L = 1; L <= 3; ++L) {
    n.NitratePpm[L] = nitrate[L - 1];
    n.AmmoniumPpm[L] = ammonium[L - 1];
    n.PpmFactor[L] = factor[L - 1];
  }
  n.CumFertilizerN = 45.6f;
  n.CumLeaching = 3.21f;
  // Exactly half, and printed as 1235: rounding goes away from zero, where rounding to even would
  // give 1234.
  n.TotalOrganicN = 1234.5f;
  n.Flood.FloodUrea = 1.26f;
  n.Flood.FloodAmmonium = 2.04f;
  n.Flood.FloodAmmoniumPpm = 0.456f;
  n.Flood.FloodNitratePpm = 0.123f;
  s.Sw.FloodEvaporation = 4.567f;
  s.Fl.FloodDepth = 55.56f;
}

TEST(NitrogenRecord, DerivedCropAndSoilNitrogenAndTheFloodRecord) {
  OutputFixture f;
  f.s->X.NitrogenOutput = 'Y';
  f.s->X.NitrogenSwitch = 'Y';
  f.Start(98100, 98100);
  SetNitrogenDay(*f.s);
  f.Day();
  // The layout is chosen anew for each record, so the switch may change within a run.
  f.s->X.WideSwitch = 'N';
  f.Day();
  // A crop with weight but no population: VN%D keeps its value, with a message.
  f.s->Cr.PlantPop = 0;
  f.Day();
  f.Close();
  std::vector<std::string> r = Records("NITROGEN.OUT");
  ASSERT_EQ(r.size(), 3u);
  // Leaf and stem N split the vegetative N 1:3 by weight; soil NO3 and NH4
  // are 10 + 10 + 5 and 2 + 2 + 1 kg N/ha.
  EXPECT_EQ(
      r[0],
      " 98100     0  16.0   0.0  16.0  0.00  2.00    46   0.0  16.0   3.2  30.0  1235   4.0  12.0  2.00  2.00"
      "  0.00  2.00   0.0  25.0   5.0   5.0  2.50  1.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  1.00  0.50"
      "  0.20  0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  // The short record stops at NOAD.
  EXPECT_EQ(r[1], " 98101     1  16.0   0.0  16.0  0.00  2.00    46   0.0  16.0   3.2  30.0  1235");
  EXPECT_EQ(Field(r[2], 3), "   0.0");  // CNAD
  // The percentage lives in the output state from one day to the next, so the 2.00 of the day
  // before is still there when the calculation is left out.
  EXPECT_EQ(Field(r[2], 7), "  2.00");  // VN%D kept
  EXPECT_NE(f.con.text().find(" Plant population = 0.0 (opday)"), std::string::npos);
  // The soil part does not depend on the crop: 25 nitrate and 5 ammonium, even on the day without
  // plants.
  EXPECT_FLOAT_EQ(f.s->Out.N.SoilInorganicN, 30);
  EXPECT_FLOAT_EQ(f.s->Out.N.LeafNPct, 0);

  std::vector<std::string> fl = Records("FLOOD.OUT");
  ASSERT_EQ(fl.size(), 3u);
  EXPECT_EQ(
      fl[0],
      " 98100     0  0.00  0.00  0.00  0.00  0.00   1.3   2.0  0.46  0.00  0.12 0.000  0.00 0.000 0.000  4.57"
      "  0.00  55.6");
}

TEST(FloodRecord, EveryColumnFromItsQuantity) {
  OutputFixture f;
  f.s->X.NitrogenOutput = 'Y';
  f.s->X.NitrogenSwitch = 'Y';
  f.Start(98100, 98100);
  // The values print as they are, rounded but not converted, and all differ, so that two exchanged
  // columns cannot go unnoticed.
  soiln::FloodN& n = f.s->N.Flood;
  n.NitrogenIndex = 0.11f;
  n.LightIndex = 0.22f;
  n.TempIndex = 0.33f;
  n.Algae = 0.44f;
  n.FloodPh = 7.56f;
  n.FloodUrea = 12.34f;
  n.FloodAmmonium = 5.67f;
  n.FloodAmmoniumPpm = 3.21f;
  n.FloodAmmoniaPpm = 0.45f;
  n.FloodNitratePpm = 1.23f;
  n.FloodHydrolysis = 0.198f;
  n.DailyAmmoniaLoss = 1.02f;
  n.DailySurfaceNitrification = 0.014f;
  // This one, the evaporation and the depth come from outside the flood state, but belong to the
  // same record.
  f.s->N.Layer1Denitrification = 0.861f;
  n.SurfaceBulkDensity = 0.88f;
  f.s->Sw.FloodEvaporation = 5.84f;
  f.s->Fl.FloodDepth = 41.7f;
  f.Day();
  f.s->X.WideSwitch = 'N';  // one layout in both widths
  f.Day();
  f.Close();
  std::vector<std::string> fl = Records("FLOOD.OUT");
  ASSERT_EQ(fl.size(), 2u);
  // Shared by both days: the records may differ in the date and the day count alone.
  const std::string columns =
      "  0.11  0.22  0.33  0.44  7.56  12.3   5.7  3.21  0.45  1.23 0.198  1.02 0.014 0.861  5.84  0.88  "
      "41.7";
  EXPECT_EQ(fl[0], " 98100     0" + columns);
  EXPECT_EQ(fl[1], " 98101     1" + columns);
}

// Every column from its quantity of the day's P step; the plant values that
// nothing computes print as -99 and -1.
TEST(PhosphorusRecord, FullAndShortLayouts) {
  OutputFixture f;
  f.s->X.PhosphorusOutput = 'Y';
  f.s->X.WideSwitch = 'N';
  phosphorus::Phosphorus& p = f.s->P;
  p.PlantP = 12.34;
  // The short record combines pools: 100.4 + 2000.6 = 2101 inorganic and 150 + 350 = 500 organic.
  // The full record adds the four separately.
  p.Totals = {100.4, 2000.6, 150, 350,
              1.4,   2.6,    7.5, 31.2};  // in.act, in.st, org.act, org.st, res, fert, labile
  p.FertilizerToDate = 21;
  p.CumUptakeTops = 9.87;
  p.HarvestableP = 4.4;
  // Five layers are printed. The sixth values, 9 and 1, are there to show up if the record runs
  // one layer too far. The labile values 2.5, 1.5 and 0.5 print as 3, 2 and 1, halves going away
  // from zero.
  const double labile[] = {4.4, 3.6, 2.5, 1.5, 0.5, 9}, uptake[] = {0.1234, 0.0456, 0.007, 0, 0.0004, 1};
  for (int L = 1; L <= 6; ++L) {
    p.Pool.ch_labile[L] = labile[L - 1];
    p.LayerUptake[L] = uptake[L - 1];
  }
  f.Start(98100, 98100);
  f.Day();
  f.s->X.WideSwitch = 'Y';
  f.Day();
  f.Close();
  std::vector<std::string> r = Records("PHOSPHOR.OUT");
  ASSERT_EQ(r.size(), 2u);
  // Common to both layouts; the full record continues where the short one ends.
  const std::string head = "  12.3  -99.  -99.   -1.   -1. 2101.  500.   21.    8.   9.9   31.";
  EXPECT_EQ(r[0], " 98100     0" + head);
  EXPECT_EQ(r[1], " 98101     1" + head +
                      "  100. 2001.  150.  350.    4.    0.    1.    3.|   4.    4.    3.    2.    1.|"
                      "0.123 0.046 0.007 0.000 0.000");
}

TEST(CarbonRecord, FullAndShortLayoutsAndAWeightTooWideForItsField) {
  OutputFixture f;
  f.s->X.CarbonOutput = 'Y';
  f.s->X.WideSwitch = 'Y';
  f.Start(98100, 98100);
  crop::Crop& cr = f.s->Cr;
  cr.PlantPop = 20;
  // Tops and roots count together in TWAD: (2.0 + 0.5) x 20 x 100 = 5000.
  cr.Biomass = 2.0f;
  cr.RootWeight = 0.5f;
  soiln::SoilN& n = f.s->N;
  n.TotalOrganicC = 45678;
  n.CumResidue = 1500.4f;
  n.HumusC[1] = 1000.4f;
  n.HumusC[2] = 2000.6f;
  n.HumusC[3] = 3000;
  n.HumusN[1] = 100;
  n.HumusN[2] = 200;
  n.HumusN[3] = 300;
  n.TotalFreshOrganicMatter = 1790.4f;
  n.TotalFreshOrganicN = 15.75f;
  // Depth of the two averages at the end of the full record. For C it gives (5 x 1000.4 + 10 x
  // 2000.6 + 5 x 3000) / 20 = 2000.4, printed as 2000.
  n.ReportDepth = 20;
  f.Day();
  f.s->X.WideSwitch = 'N';
  f.Day();
  // Makes TWAD (2000 + 0.5) x 20 x 100 = 4001000, seven digits for a field of six.
  cr.Biomass = 2000;
  f.Day();
  f.Close();
  std::vector<std::string> r = Records("CARBON.OUT");
  ASSERT_EQ(r.size(), 3u);
  // SNDD: (5 x 100 + 10 x 200 + 5 x 300) / 20; SCDD likewise from HumusC.
  EXPECT_EQ(
      r[0],
      " 98100     0    46  5000  0.00  0.00  0.00  0.00  0.00  0.00  0.00   0.0   0.0  1500  0.00  0.00  0.00"
      "  0.00  0.00  0.00  0.00  0.00  1790  1000  2001  3000     0     0    16   100   200   300     0     0"
      "   200  2000");
  // Not simply the start of the full record: the last two columns have two decimals here and one
  // there.
  EXPECT_EQ(r[1], " 98101     1    46  5000  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00");
  EXPECT_EQ(Field(r[2], 4), " *****");  // TWAD of 4001000 kg/ha x 10
}

TEST(PestRecord, EveryDamageColumnIsZero) {
  OutputFixture f;
  // Nothing but the switch is set, so the test also shows that a record is due on the planting day
  // without any pest data.
  f.s->X.PestOutput = 'Y';
  f.s->X.WideSwitch = 'N';
  f.Start(98100, 98100);
  f.Day();
  f.Close();
  std::vector<std::string> r = Records("PEST.OUT");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(
      r[0],
      " 98100     0    0.   0.0  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00  0.00");
}

TEST(DepthAverage, FixedReportingThicknesses) {
  Layers<real> v;
  // Values rise with the layer, so that a wrong layer or thickness changes the mean. The first
  // thicknesses are 5 and 10 cm, hence 5 x 100 + 10 x 200 = 2500 down to 15 cm.
  for (int k = 1; k <= 10; ++k) v[k] = 100.0f * k;
  struct Case {
    real depth, mean;
  };
  const Case cases[] = {
      {3, 100},                              // within the first 5 cm: layer 1
      {5, 100},                              //
      {15, (500 + 2000) / 15.0f},            // ends exactly on a boundary
      {20, (500 + 2000 + 5 * 300) / 20.0f},  // part of the third thickness
      {210, 140500 / 210.0f},                // the whole 210 cm
      {300, 140500 / 210.0f},                // below them: the mean of the 210 cm
  };
  // At 300 cm the divisor must stay 210, giving about 669; dividing by the full depth would give
  // about 468. The comparison allows for float rounding, as the means are not exact.
  for (const Case& c : cases) EXPECT_FLOAT_EQ(DepthAverage(v, c.depth), c.mean) << "depth " << c.depth;
}

}  // namespace
}  // namespace paddy::output

// Flood water of bunded fields: the operation lists, flood management, a
// constant flood, flood infiltration over the bunds, percolation and a flood
// that evaporates away. Expected values are worked out from the rules.
#include <gtest/gtest.h>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

// Two saturated layers of `thickness` cm (saturation 0.4).
input::Experiment SaturatedField(real thickness = 15) {
  input::Experiment x = Field({{thickness, 0.1f, 0.3f, 0.4f, 0.4f}, {thickness, 0.1f, 0.3f, 0.4f, 0.4f}});
  x.EtMethod = 'Z';  // no evaporation: the flood moves by the rules tested alone
  return x;
}

void AddRecord(input::Experiment& x, YearDay date, int op, real amount, int value = 0) {
  x.Irrigation.rec[++x.Irrigation.count] = {date, op, amount, value};
}

// A bunded field with standing water and nothing managing it.
FieldRun FloodedRun(const input::Experiment& x, real depth, real bund = 200) {
  FieldRun r(x);
  r.fl.BundedField = true;
  r.fl.BundHeight = bund;
  r.fl.FloodDepth = depth;
  return r;
}

TEST(FloodLists, RecordsSortedByOperation) {
  input::Experiment x = SaturatedField();
  AddRecord(x, 95100, 9, 100, 8);  // bund 100 mm, regime 8
  AddRecord(x, 95100, 1, 50);      // flood level 50 mm
  AddRecord(x, 95100, 8, 5);       // percolation 5 mm/day
  AddRecord(x, 95100, 7, 150);     // saturated below 15 cm
  AddRecord(x, 95100, 10, 0);      // puddling
  AddRecord(x, 95105, 0, 30);      // an ordinary irrigation
  Flood fl;
  AppliedIrrigation ap;
  BuildFloodLists(x, fl, ap);
  ASSERT_EQ(fl.BundCount, 1);
  EXPECT_EQ(fl.Bunds[1].Height, 100);
  EXPECT_EQ(fl.Bunds[1].Regime, 8);
  ASSERT_EQ(fl.FloodLevelCount, 1);
  EXPECT_EQ(fl.FloodLevels[1].Level, 50);
  EXPECT_EQ(fl.FloodLevels[1].OperationNumber, 1);
  ASSERT_EQ(fl.PercolationCount, 1);
  EXPECT_NEAR(fl.Percolations[1].Value, 0.5f, 1e-7);
  ASSERT_EQ(fl.SaturatedDepthCount, 1);
  EXPECT_EQ(fl.SaturatedDepths[1].Value, 15);
  EXPECT_TRUE(fl.PuddledField);
  EXPECT_FALSE(fl.AllFloodLevelsZero);
  ASSERT_EQ(ap.Count, 2);  // the flood level and the ordinary irrigation
  EXPECT_EQ(ap.RecordCount, 2);
  EXPECT_EQ(ap.Entry[1].Date, 95100);
  EXPECT_EQ(ap.Entry[1].Value, 50);
  EXPECT_EQ(ap.Entry[2].Value, 30);
}

TEST(FloodLists, AllFloodLevelsZero) {
  struct Case {
    int bunds;
    real level;  // < 0: no flood-level record
    bool allZero;
  };
  constexpr Case kCases[] = {{0, -1, true}, {1, -1, false}, {1, 0, true}, {1, 50, false}};
  for (const Case& c : kCases) {
    input::Experiment x = SaturatedField();
    if (c.bunds) AddRecord(x, 95100, 9, 100);
    if (c.level >= 0) AddRecord(x, 95100, 1, c.level);
    Flood fl;
    AppliedIrrigation ap;
    BuildFloodLists(x, fl, ap);
    EXPECT_EQ(fl.AllFloodLevelsZero, c.allZero) << c.bunds << " " << c.level;
  }
}

TEST(FloodManagement, WithoutLevelsTheTargetIsTheThresholdShareOfTheBunds) {
  // Regime 7, bund 100 mm, a flood-level record of 0: the target is 50 %
  // of the bund height, reached by irrigation on the bund's day.
  input::Experiment x = SaturatedField();
  x.IrrigationCode = 'A';
  AddRecord(x, 95100, 9, 100);
  AddRecord(x, 95100, 1, 0);
  FieldRun r(x);
  r.set.WaterRegime = 7;
  r.day();
  EXPECT_TRUE(r.fl.BundedField);
  EXPECT_NEAR(r.fl.TargetFlood, 50, 0);
  EXPECT_NEAR(r.fl.MinimumRefill, 10, 0);
  EXPECT_NEAR(r.sw.Irrigation, 50, 1e-5);
  EXPECT_NEAR(r.fl.FloodDepth, 50, 1e-5);
  EXPECT_FALSE(r.fl.ConstantFlood);  // regime 7 holds no constant level
}

TEST(FloodManagement, BundWithoutItsOwnFloodLevelTargetsNothing) {
  // The second bund record has no second flood-level entry to pair with:
  // its target is 0, not what an earlier year left in the list.
  input::Experiment x = SaturatedField();
  x.IrrigationCode = 'A';
  AddRecord(x, 95100, 9, 100);
  AddRecord(x, 95100, 1, 30);
  AddRecord(x, 95101, 9, 120);
  FieldRun r(x);
  r.fl.FloodLevels[2] = {95101, 1, 80, 0};  // stale entry beyond the count
  r.set.WaterRegime = 7;
  r.day();
  EXPECT_NEAR(r.fl.FloodDepth, 30, 1e-4);
  r.day();
  EXPECT_EQ(r.fl.BundHeight, 120);
  EXPECT_EQ(r.fl.TargetFlood, 0);
  EXPECT_EQ(r.sw.Irrigation, 0);
}

TEST(FloodManagement, SaturatedDepthHoldsEveryDay) {
  // Below 10 cm the profile is held saturated: layer 2 starts each day at
  // 0.4 and drains (0.4 - 0.3) x 0.5 x 10 = 0.5 cm, day after day.
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.2f}, {10, 0.1f, 0.3f, 0.4f, 0.2f}});
  x.EtMethod = 'Z';
  x.IrrigationCode = 'A';
  AddRecord(x, 95100, 7, 100);
  FieldRun r(x);
  r.set.WaterRegime = 7;
  for (int day = 1; day <= 3; ++day) {
    r.day();
    EXPECT_NEAR(r.sw.Drainage, 5, 1e-4) << day;
  }
  EXPECT_NEAR(r.fl.SaturatedDepth, 10, 0);
}

TEST(ConstantFlood, ToppedUpOnlyWhenTheShortfallReachesTheMinimumRefill) {
  // Regime 8 from the bund record, level 50 mm, percolation 3 mm/day,
  // minimum refill 10 mm (the automatic amount). Each day loses 3 mm; the
  // fourth day's shortfall of 12 mm brings the flood back to 50.
  input::Experiment x = SaturatedField();
  x.IrrigationCode = 'R';
  AddRecord(x, 95100, 9, 100, 8);
  AddRecord(x, 95100, 1, 50);
  AddRecord(x, 95100, 8, 3);
  FieldRun r(x);
  r.set.WaterRegime = 6;
  constexpr real kDepths[] = {47, 44, 41, 50, 47};
  for (real depth : kDepths) {
    r.day();
    EXPECT_NEAR(r.fl.FloodDepth, depth, 1e-4) << r.rc.Today;
  }
  EXPECT_EQ(r.set.WaterRegime, 8);
  EXPECT_TRUE(r.fl.ConstantFlood);
  EXPECT_NEAR(r.fl.ConstantFloodLevel, 50, 0);
  EXPECT_NEAR(r.irr.CumIrrigation, 50 + 12, 1e-4);
  EXPECT_EQ(r.irr.IrrigationCount, 1);  // the top-up is no irrigation of the scheduler
  ASSERT_EQ(r.ap.Count, 3);             // the record, the first filling, the top-up
  EXPECT_EQ(r.ap.Entry[3].Date, 95103);
  EXPECT_NEAR(r.ap.Entry[3].Value, 12, 1e-4);
  EXPECT_NEAR(r.sw.CumPercolation, 15, 1e-4);
  EXPECT_NEAR(r.FinalBalance(), 0, 1e-3);
}

TEST(FloodInfiltration, HeavyRainFillsTheProfileThenTheBundsThenRunsOff) {
  // 20 mm of room in the profile, bunds of 50 mm, 100 mm of rain.
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.3f}, {10, 0.1f, 0.3f, 0.4f, 0.3f}});
  x.EtMethod = 'Z';
  FieldRun r = FloodedRun(x, 0, 50);
  r.wx.Rain = 100;
  r.day();
  EXPECT_NEAR(r.fl.FloodDepth, 50, 1e-4);
  EXPECT_NEAR(r.sw.Runoff, 30, 1e-4);
  EXPECT_NEAR(r.sw.CumRunoff, 30, 1e-4);
  EXPECT_NEAR(r.sw.TotalSoilWater, 8, 1e-5);
  EXPECT_EQ(r.sw.WaterTableDepth, 0);
  EXPECT_NEAR(r.FinalBalance(), 0, 1e-3);
}

TEST(FloodInfiltration, SmallRainSoaksIntoAnUnfloodedBundedField) {
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.2f}, {10, 0.1f, 0.3f, 0.4f, 0.2f}});
  x.EtMethod = 'Z';
  FieldRun r = FloodedRun(x, 0, 50);
  r.fl.FloodChemReset = false;
  r.wx.Rain = 5;
  r.day();
  EXPECT_EQ(r.fl.FloodDepth, 0);
  EXPECT_NEAR(r.sw.InfiltrationMm, 5, 1e-6);
  EXPECT_NEAR(r.sw.TotalSoilWater, 4.5f, 1e-5);
  EXPECT_TRUE(r.fl.FloodChemReset);
}

TEST(FloodPercolation, ShallowProfilePercolatesTwentyTimesFaster) {
  // A record of 2 mm/day (0.2 cm/day); the first record's rate holds from
  // the first day of a bunded field, and its own date does not multiply
  // it again.
  struct Case {
    real thickness;  // (cm) of each of the two layers
    YearDay recordDate;
    real rate, depth1, depth2;  // (cm/day) and the flood after days 1 and 2
  };
  constexpr Case kCases[] = {
      {5, 95100, 4.0f, 60, 20},
      {15, 95100, 0.2f, 98, 96},
      {5, 95101, 4.0f, 60, 20},
  };
  for (const Case& c : kCases) {
    input::Experiment x = SaturatedField(c.thickness);
    AddRecord(x, c.recordDate, 8, 2);
    FieldRun r = FloodedRun(x, 100);
    SCOPED_TRACE(c.thickness);
    r.day();
    EXPECT_NEAR(r.fl.PercolationRate, c.rate, 1e-6);
    EXPECT_NEAR(r.fl.FloodDepth, c.depth1, 1e-4);
    EXPECT_NEAR(r.fl.PercolationFlux[2], c.rate, 1e-6);
    r.day();
    EXPECT_NEAR(r.fl.FloodDepth, c.depth2, 1e-4);
    EXPECT_NEAR(r.sw.CumPercolation, 100 - c.depth2, 1e-4);
    EXPECT_EQ(r.sw.CumDrainage, 0);  // a flooded day runs no cascade
  }
}

TEST(FloodPercolation, AFloodCanPercolateAwayInOneDay) {
  input::Experiment x = SaturatedField(5);
  AddRecord(x, 95100, 8, 2);  // 40 mm/day in this shallow profile
  FieldRun r = FloodedRun(x, 30);
  r.fl.FloodChemReset = false;
  r.day();
  EXPECT_EQ(r.fl.FloodDepth, 0);
  EXPECT_NEAR(r.fl.DailyPercolation, 30, 1e-5);
  EXPECT_NEAR(r.fl.PercolationFlux[1], 3, 1e-6);
  EXPECT_TRUE(r.fl.FloodChemReset);
  EXPECT_EQ(r.sw.DrainFlag, 1);
}

TEST(FloodPercolation, ConstantFloodPercolatesNoMoreThanItHolds) {
  // A level of 5 mm kept with a minimum refill of 10 mm: 6 mm of
  // percolation from 4 mm of flood leave a shortfall of 7 mm, no top-up,
  // and only the 4 mm there were percolate.
  input::Experiment x = SaturatedField();
  AddRecord(x, 95100, 8, 6);
  FieldRun r = FloodedRun(x, 4);
  r.fl.ConstantFlood = true;
  r.fl.ConstantFloodLevel = 5;
  r.fl.MinimumRefill = 10;
  r.day();
  EXPECT_EQ(r.fl.FloodDepth, 0);
  EXPECT_NEAR(r.fl.DailyPercolation, 4, 1e-6);
  EXPECT_NEAR(r.sw.CumPercolation, 4, 1e-6);
  EXPECT_EQ(r.irr.CumIrrigation, 0);
}

TEST(FloodEvaporation, AFloodThatEvaporatesAwayIsReportedAsSoilEvaporation) {
  // 2 mm of flood under a potential of about 5.5 mm: the day's flood
  // evaporation is the 2 mm there were, reported as soil evaporation, and
  // the first evaporation stage advances by them.
  input::Experiment x = SaturatedField();
  x.EtMethod = 'R';
  FieldRun r = FloodedRun(x, 2);
  r.day();
  EXPECT_GT(r.sw.PotentialET, 2);
  EXPECT_EQ(r.fl.FloodDepth, 0);
  EXPECT_NEAR(r.sw.SoilEvaporation, 2, 1e-6);
  EXPECT_EQ(r.sw.FloodEvaporation, 0);
  EXPECT_NEAR(r.sw.CumSoilEvap, 2, 1e-6);
  EXPECT_EQ(r.sw.CumFloodEvap, 0);
  EXPECT_NEAR(r.sw.Stage1Sum, 2, 1e-6);
  EXPECT_TRUE(r.fl.FloodChemReset);
  EXPECT_NEAR(r.sw.TotalSoilWater, 12, 1e-5);  // the soil keeps its water
}

TEST(FloodEvaporation, StandingFloodUsesTheWaterAlbedo) {
  // Priestley-Taylor over water (albedo 0.08) with the bare canopy of LAI 0:
  // EEQ = 20 x 23.923 x (2.04e-4 - 1.83e-4 x 0.08) x 55; the flood loses 1.1 EEQ.
  input::Experiment x = SaturatedField();
  x.EtMethod = 'R';
  FieldRun r = FloodedRun(x, 30);
  r.cr.LeafAreaIndex = 0;
  r.day();
  EXPECT_NEAR(r.sw.PotentialET, 5.4813717f, 1e-4);
  EXPECT_NEAR(r.sw.FloodEvaporation, 5.4813717f, 1e-4);
  EXPECT_NEAR(r.fl.FloodDepth, 30 - 5.4813717f, 1e-4);
  EXPECT_EQ(r.sw.SoilEvaporation, 0);
}

TEST(FloodIrrigation, ALevelNeedingNoWaterAddsNothingToTheSeasonsIrrigation) {
  // Regime 6: the flood-level record (operation 6, 50 mm) falls on a day of
  // 100 mm of rain, so its irrigation is 0. The season's irrigation counts
  // the water applied, not the planned record.
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.3f}, {10, 0.1f, 0.3f, 0.4f, 0.3f}});
  x.EtMethod = 'Z';
  x.IrrigationCode = 'R';
  AddRecord(x, 95100, 9, 100);
  AddRecord(x, 95101, 6, 50);
  FieldRun r(x);
  r.set.WaterRegime = 6;
  r.day();
  EXPECT_TRUE(r.fl.BundedField);
  r.wx.Rain = 100;
  r.day();
  EXPECT_EQ(r.sw.Irrigation, 0);
  EXPECT_EQ(r.irr.CumIrrigation, 0);
  EXPECT_EQ(r.irr.IrrigationCount, 0);
  EXPECT_EQ(r.ap.Count, 1);  // only the planned record
  EXPECT_NEAR(r.fl.FloodDepth, 80, 1e-4);
  EXPECT_NEAR(r.FinalBalance(), 0, 1e-3);
}

TEST(FloodIrrigation, FloodLevelRecordOfRegimeSixFillsToItsLevel) {
  // Operation 6 on the bund's day: the room (0 before the first balance)
  // plus the level less the flood and the rain.
  input::Experiment x = SaturatedField();
  x.IrrigationCode = 'R';
  AddRecord(x, 95100, 9, 100);
  AddRecord(x, 95100, 6, 40);
  FieldRun r(x);
  r.set.WaterRegime = 6;
  r.wx.Rain = 5;
  r.day();
  EXPECT_NEAR(r.sw.Irrigation, 35, 1e-5);
  EXPECT_NEAR(r.fl.FloodDepth, 40, 1e-4);
  EXPECT_NEAR(r.irr.CumIrrigation, 35, 1e-5);
  EXPECT_EQ(r.ap.Count, 2);
}

}  // namespace
}  // namespace paddy::soilwater::test

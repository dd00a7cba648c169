// The upland soil water balance: initialisation, curve-number runoff, the
// infiltration and drainage cascades, the water table, snow and the "Z"
// evapotranspiration method. Expected values are worked out from the rules.
#include <gtest/gtest.h>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

// Two 10-cm layers: lower limit 0.1, upper limit 0.3, saturation 0.4.
input::Experiment TwoLayers(real w1, real w2, real k2 = 0) {
  return Field({{10, 0.1f, 0.3f, 0.4f, w1}, {10, 0.1f, 0.3f, 0.4f, w2, k2}});
}

TEST(WaterInitialisation, LayerOneStagesAndTotals) {
  // Layer 1 of 10 cm: air-dry factor 0.9 - 20^2 x 0.00038 = 0.748.
  struct Case {
    real water1;                    // initial layer-1 content
    real startWater, s1, s2, days;  // layer 1 after, Stage1Sum, Stage2Sum, Stage2Days
  };
  constexpr Case kCases[] = {
      {0.05f, 0.0748f, 6, 16.52f, (16.52f / 3.5f) * (16.52f / 3.5f)},  // raised to air dry
      {0.20f, 0.20f, 6, 4, 1.3061224f},                                // S = 10 mm above the stage-1 limit
      {0.27f, 0.27f, 3, 0, 0},                                         // S = 3 mm within it
      {0.30f, 0.30f, 0, 0, 0},                                         // at the upper limit
  };
  for (const Case& c : kCases) {
    input::Experiment x = TwoLayers(c.water1, 0.2f);
    x.Soil.Stage1Limit = 0;  // taken as 6 mm
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    InitialiseWater(x, sw);
    SCOPED_TRACE(c.water1);
    EXPECT_NEAR(sw.AirDryFactor, 0.748f, 1e-6);
    EXPECT_NEAR(sw.SoilWater[1], c.startWater, 1e-6);
    EXPECT_NEAR(sw.Stage1Sum, c.s1, 1e-4);
    EXPECT_NEAR(sw.Stage2Sum, c.s2, 1e-4);
    EXPECT_NEAR(sw.Stage2Days, c.days, 1e-4);
    EXPECT_NEAR(sw.TotalSoilWater, c.startWater * 10 + 2, 1e-5);
    EXPECT_NEAR(sw.InitialTotalSoilWater, sw.TotalSoilWater, 0);
    EXPECT_NEAR(sw.TotalLowerLimitWater, 2, 1e-6);
    EXPECT_NEAR(sw.SaturationWater, 8, 1e-6);
    EXPECT_NEAR(sw.ProfileDepth, 20, 0);
  }
}

TEST(WaterInitialisation, SecondRunStartsFromThePlainSum) {
  input::Experiment x = TwoLayers(0.2f, 0.2f);
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  InitialiseWater(x, sw);
  InitialiseWater(x, sw);  // the next year of a sequence, state not cleared
  EXPECT_NEAR(sw.TotalSoilWater, 4, 1e-6);
}

TEST(WaterInitialisation, CurveNumberClampAndWaterOff) {
  struct Case {
    real curveNumber, retention;
  };
  constexpr Case kCases[] = {{120, 0}, {100, 0}, {50, 254}, {1, (100 / 1.5f - 1) * 254}};
  for (const Case& c : kCases) {
    input::Experiment x = TwoLayers(0.2f, 0.2f);
    x.Soil.CurveNumber = c.curveNumber;
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    InitialiseWater(x, sw);
    EXPECT_NEAR(sw.RetentionMax, c.retention, 0.01f) << c.curveNumber;
  }
  input::Experiment x = TwoLayers(0.2f, 0.2f);
  x.WaterSwitch = 'N';
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  sw.CumRunoff = 5;
  InitialiseWater(x, sw);
  EXPECT_EQ(sw.TotalSoilWater, 0);
  EXPECT_EQ(sw.AvailableSoilWater, 0);
  EXPECT_EQ(sw.CumRunoff, 0);
}

TEST(WaterInitialisation, ThickTopLayerKeepsAirDryLimitAtZero) {
  // 100 cm: the rule gives 0.9 - 70^2 x 0.00038 = -0.962, which would let
  // evaporation take layer 1 below zero water.
  input::Experiment x = Field({{100, 0.1f, 0.3f, 0.4f, 0.2f}, {10, 0.1f, 0.3f, 0.4f, 0.2f}});
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  InitialiseWater(x, sw);
  EXPECT_EQ(sw.AirDryFactor, 0);
}

TEST(Runoff, CurveNumberRule) {
  // Both layers at 0.25 with saturation 0.45 and lower limit 0.1: each
  // wetness term is 0.2/0.4, WF = 0.15.
  struct Case {
    real curveNumber, rain, runoff;
  };
  constexpr Case kCases[] = {
      {100, 20, 20},         // no retention: all rain runs off
      {50, 80, 5.9331193f},  // PB = 80 - 38.1 = 41.9; 41.9^2 / (80 + 0.85 x 254)
      {50, 30, 0},           // PB below 0
  };
  for (const Case& c : kCases) {
    input::Experiment x = Field({{10, 0.1f, 0.3f, 0.45f, 0.25f}, {10, 0.1f, 0.3f, 0.45f, 0.25f}});
    x.Soil.CurveNumber = c.curveNumber;
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    InitialiseWater(x, sw);
    CurveNumberRunoff(x.Soil, c.rain, sw);
    SCOPED_TRACE(c.curveNumber);
    EXPECT_NEAR(sw.Runoff, c.runoff, 1e-4);
    EXPECT_NEAR(sw.InfiltrationMm, c.rain - c.runoff, 1e-4);
    EXPECT_NEAR(sw.InfiltrationCm, (c.rain - c.runoff) / 10, 1e-5);
  }
}

TEST(Runoff, CurveNumber100SendsTheDaysRainOff) {
  FieldRun r(TwoLayers(0.3f, 0.3f));
  r.x.Soil.CurveNumber = 100;
  r.wx.Rain = 25;
  r.day();
  EXPECT_NEAR(r.sw.Runoff, 25, 1e-4);
  EXPECT_NEAR(r.sw.CumRunoff, 25, 1e-4);
  EXPECT_EQ(r.sw.InfiltrationCm, 0);
  EXPECT_EQ(r.sw.Drainage, 0);
}

TEST(Runoff, RainOfATenThousandthIsNone) {
  FieldRun r(TwoLayers(0.2f, 0.2f));
  r.x.Soil.CurveNumber = 100;
  r.wx.Rain = 0.0001f;
  r.day();
  EXPECT_EQ(r.sw.Runoff, 0);
  EXPECT_EQ(r.sw.InfiltrationMm, 0);
}

TEST(InfiltrationCascade, ConductivityLimitPushesWaterBackToRunoff) {
  // 5 cm arrive at layer 1 (room 1 cm): it passes 5 - 1 + 0.1 x 0.5 x 10 =
  // 4.5 and keeps 0.5 cm. Layer 2 (room 1 cm) may pass only 0.01 x 24 =
  // 0.24 cm and would hold 0.3 + 4.26/10 = 0.726: the 3.26 cm excess fills
  // layer 1 (0.5 cm) and 2.76 cm run off.
  input::Experiment x = TwoLayers(0.3f, 0.3f, 0.01f);
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  InitialiseWater(x, sw);
  sw.InfiltrationCm = 5;
  InfiltrationCascade(x.Soil, sw);
  EXPECT_EQ(sw.DrainFlag, 1);
  EXPECT_NEAR(sw.SoilWater[1], 0.4f, 1e-6);
  EXPECT_NEAR(sw.SoilWater[2], 0.4f, 1e-6);
  EXPECT_NEAR(sw.LayerFlux[1], 4.5f - 3.26f, 1e-5);
  EXPECT_NEAR(sw.LayerFlux[2], 0.24f, 1e-6);
  EXPECT_NEAR(sw.Runoff, 27.6f, 1e-4);
  EXPECT_NEAR(sw.Drainage, 2.4f, 1e-5);
}

TEST(InfiltrationCascade, SmallInfiltrationStaysAndDrainsAboveTheUpperLimit) {
  // 0.5 cm into layer 1 at 0.25 gives 0.30: below 0.303, nothing drains.
  // 1.5 cm give 0.40 (exactly its room): it drains (0.4 - 0.3) x 0.5 x 10
  // = 0.5 cm into layer 2, which keeps it (0.2 + 0.05 = 0.25).
  struct Case {
    real I, water1, flux1, water2;
  };
  constexpr Case kCases[] = {{0.5f, 0.30f, 0, 0.2f}, {1.5f, 0.35f, 0.5f, 0.25f}};
  for (const Case& c : kCases) {
    input::Experiment x = TwoLayers(0.25f, 0.2f);
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    InitialiseWater(x, sw);
    sw.InfiltrationCm = c.I;
    InfiltrationCascade(x.Soil, sw);
    SCOPED_TRACE(c.I);
    EXPECT_NEAR(sw.SoilWater[1], c.water1, 1e-6);
    EXPECT_NEAR(sw.LayerFlux[1], c.flux1, 1e-6);
    EXPECT_NEAR(sw.SoilWater[2], c.water2, 1e-6);
    EXPECT_EQ(sw.Drainage, 0);
  }
}

TEST(DrainageCascade, DrainsAbsorbsAndStopsAtSaturation) {
  // Three 10-cm layers, upper limit 0.3, saturation 0.4, drainage 0.5/day.
  struct Case {
    real w1, w2, w3, k2;  // contents and layer-2 conductivity
    real out1, out2, out3, drainage, flux1;
  };
  constexpr Case kCases[] = {
      // Layer 1 drains 0.4 cm; the dry layer 2 absorbs all of it.
      {0.38f, 0.25f, 0.30f, 0, 0.34f, 0.29f, 0.30f, 0, 0.4f},
      // Layer 2 may pass 0.024 cm only; filled to saturation it takes 0.05 cm
      // from above, so layer 1 gives 0.074 cm instead of 0.5.
      {0.40f, 0.395f, 0.30f, 0.001f, 0.3926f, 0.40f, 0.30f, 0.24f, 0.074f},
  };
  for (const Case& c : kCases) {
    input::Experiment x = Field(
        {{10, 0.1f, 0.3f, 0.4f, c.w1}, {10, 0.1f, 0.3f, 0.4f, c.w2, c.k2}, {10, 0.1f, 0.3f, 0.4f, c.w3}});
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    DrainageCascade(x.Soil, sw);
    SCOPED_TRACE(c.w1);
    EXPECT_EQ(sw.DrainFlag, 1);
    EXPECT_NEAR(sw.SoilWater[1], c.out1, 1e-6);
    EXPECT_NEAR(sw.SoilWater[2], c.out2, 1e-6);
    EXPECT_NEAR(sw.SoilWater[3], c.out3, 1e-6);
    EXPECT_NEAR(sw.LayerFlux[1], c.flux1, 1e-6);
    EXPECT_NEAR(sw.Drainage, c.drainage, 1e-5);
  }
  input::Experiment x = TwoLayers(0.3f, 0.3f);
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  sw.DrainFlag = 1;
  DrainageCascade(x.Soil, sw);
  EXPECT_EQ(sw.DrainFlag, 0);  // nothing above the drained upper limit
}

TEST(WaterTable, TopOfTheUppermostSaturatedLayer) {
  struct Case {
    real w1, w2, w3, depth;
  };
  constexpr Case kCases[] = {{0.4f, 0.3f, 0.4f, 0}, {0.3f, 0.4f, 0.4f, 10}, {0.3f, 0.3f, 0.3f, 30}};
  for (const Case& c : kCases) {
    input::Experiment x =
        Field({{10, 0.1f, 0.3f, 0.4f, c.w1}, {10, 0.1f, 0.3f, 0.4f, c.w2}, {10, 0.1f, 0.3f, 0.4f, c.w3}});
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    UpdateWaterTable(x.Soil, sw);
    EXPECT_EQ(sw.WaterTableDepth, c.depth);
  }
}

TEST(Snow, FreezingDayHoldsTheRainAndAWarmDayMeltsPart) {
  FieldRun r(TwoLayers(0.3f, 0.3f));
  r.wx = PlainDay(10);
  r.wx.TempMax = 0;
  r.day();
  EXPECT_NEAR(r.sw.Snow, 10, 1e-6);
  EXPECT_EQ(r.wx.Rain, 0);  // later processes of the day see no rain
  EXPECT_EQ(r.sw.CumPrecip, 0);
  EXPECT_EQ(r.sw.InfiltrationMm, 0);

  r.wx = PlainDay(2);
  r.wx.TempMax = 5;  // melt = min(10, 5 + 0.4 x 2) = 5.8
  r.day();
  EXPECT_NEAR(r.sw.Snow, 4.2f, 1e-5);
  EXPECT_NEAR(r.wx.Rain, 7.8f, 1e-5);
  EXPECT_NEAR(r.sw.CumPrecip, 7.8f, 1e-5);
}

TEST(EtMethodZ, CarriesAndRecountsTheDayBeforesEvaporation) {
  // No rain, layers at their upper limit (nothing drains), no crop: the
  // carried 2 mm leave layer 1 again every day and count again.
  FieldRun r(TwoLayers(0.3f, 0.3f));
  r.x.EtMethod = 'Z';
  r.sw.SoilEvaporation = 2;
  r.day();
  EXPECT_EQ(r.sw.PotentialET, 0);
  EXPECT_NEAR(r.sw.SoilEvaporation, 2, 0);
  EXPECT_NEAR(r.sw.TotalSoilWater, 6 - 0.2f, 1e-5);
  r.day();
  EXPECT_NEAR(r.sw.CumSoilEvap, 4, 1e-6);
  EXPECT_NEAR(r.sw.CumET, 4, 1e-6);
  EXPECT_NEAR(r.sw.TotalSoilWater, 6 - 0.4f, 1e-5);

  FieldRun p(TwoLayers(0.3f, 0.3f));  // any other method starts the day from 0
  p.sw.SoilEvaporation = 2;
  p.x.EtMethod = 'N';
  p.day();
  EXPECT_EQ(p.sw.SoilEvaporation, 0);
}

TEST(DailyWater, DrainageOfAFloodedDayIsNotCountedAgain) {
  // Yesterday's drainage is cleared with the other fluxes of the day.
  FieldRun r(TwoLayers(0.3f, 0.3f));
  r.sw.Drainage = 7;
  r.x.HydrologyMethod = 'N';  // no balance runs today
  r.day();
  EXPECT_EQ(r.sw.Drainage, 0);
  EXPECT_EQ(r.sw.CumDrainage, 0);
}

TEST(DailyWater, FirstDaySetsUptakeConstantsAndJudgementDepth) {
  input::Experiment x = Field({{5, 0.31f, 0.4f, 0.5f, 0.35f},
                               {5, 0.30f, 0.4f, 0.5f, 0.35f},
                               {10, 0.2f, 0.3f, 0.4f, 0.25f},
                               {20, 0.1f, 0.3f, 0.4f, 0.2f}});
  FieldRun r(x);
  r.day();
  EXPECT_EQ(r.sw.UptakeCoef2[1], 45);          // lower limit above 0.3
  EXPECT_NEAR(r.sw.UptakeCoef2[2], 45, 1e-5);  // 120 - 250 x 0.30
  EXPECT_NEAR(r.sw.UptakeCoef2[3], 70, 1e-5);
  EXPECT_NEAR(r.sw.IrrigationDepth, 20, 0);  // the top three layers
  EXPECT_EQ(r.sw.SoluteLayerCount, 4);
}

TEST(DailyWater, IrrigationJudgementOverTheGivenDepth) {
  // 15 cm over two 10-cm layers at 0.2 (lower limit 0.1, upper 0.3):
  // AV = 0.1 x 10 + 0.1 x 5 = 1.5, CAP = 0.2 x 15 = 3.
  input::Experiment x = TwoLayers(0.2f, 0.2f);
  x.IrrigationDepth = 15;
  x.EtMethod = 'N';
  FieldRun r(x);
  r.day();
  EXPECT_NEAR(r.sw.AvailableFraction, 0.5f, 1e-5);
  EXPECT_NEAR(r.sw.IrrigationDeficit, 1.5f, 1e-5);
}

TEST(DailyWater, StressSumsCountEveryWaterDay) {
  FieldRun r(TwoLayers(0.3f, 0.3f));
  r.stress.PhotoStressSum = 0.5f;
  r.day();
  r.day();
  EXPECT_EQ(r.stress.StressDayCount, 2);
  EXPECT_NEAR(r.stress.PhotoStressSum, 0.5f, 0);  // no crop, no stress
  EXPECT_EQ(r.sw.DelayedWaterStress, 1);
}

}  // namespace
}  // namespace paddy::soilwater::test

// Evapotranspiration, soil evaporation, root water uptake and its stress
// factors, and upward flow. Expected values are worked out from the rules.
#include <gtest/gtest.h>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

TEST(PotentialEt, PriestleyTaylorTemperatureBands) {
  // Bare soil of albedo 0, 10 MJ/m2: EEQ = 10 x 23.923 x 2.04e-4 x (TD + 29).
  struct Case {
    real tmax, tmin, pet;
  };
  constexpr Case kCases[] = {
      {35, 15, 3.0062599f},   // TD 27, factor 1.1 at exactly 35
      {40, 15, 3.8871526f},   // TD 30, factor 5 x 0.05 + 1.1
      {5, -5, 1.6104964f},    // TD 1, factor 1.1 at exactly 5
      {0, -10, 0.44652518f},  // TD -4, factor 0.01 x exp(0.18 x 20)
      {-30, -40, 0},          // TD + 29 below 0: no evaporation
  };
  for (const Case& c : kCases) {
    weather::DailyWeather wx = PlainDay();
    wx.SolarRad = 10;
    wx.TempMax = c.tmax;
    wx.TempMin = c.tmin;
    EXPECT_NEAR(PriestleyTaylor(0, wx, 0), c.pet, 1e-5) << c.tmax;
  }
}

TEST(PotentialEt, PenmanIsFiniteAndGrowsWithWind) {
  weather::DailyWeather calm = PlainDay(), windy = PlainDay();
  calm.WindRun = 50;
  windy.WindRun = 400;
  const real a = Penman(0.13f, calm, 2, 1), b = Penman(0.13f, windy, 2, 1);
  EXPECT_GT(a, 0);
  EXPECT_GT(b, a);
  EXPECT_GT(Penman(0.13f, calm, 10, 1), 0);  // measured higher: less wind at 2 m
  EXPECT_LT(Penman(0.13f, calm, 10, 1), a);
}

// Worked by hand for a clear day of 30/20 degC (mean 25), dew point 18 degC,
// 20 MJ/m2, 100 km of wind at 2 m, albedo 0.23 and no canopy:
// LH = 2441675 J/kg, PSY = 1.018065e8 / (LH x 0.622) = 67.03 Pa/K;
// ES = (4242.4 + 2338.0) / 2 = 3290.2 Pa, EA = 2063.8 Pa, VPD = 1226.5 Pa;
// S = (243.1 + 144.7) / 2 = 193.9 Pa/K; FU = 0.0027 x (1 + 1) = 0.0054;
// RL = 1.0 x (0.4 - 0.005 x sqrt(2063.8)) x 4.093e-9 x 7.8995e9 = 5.589 MJ/m2;
// RN = (0.77 x 20 - 5.589) / LH x 1e6 = 4.018 mm;
// ET = (67.03 x 0.0054 x 1226.5 + 193.9 x 4.018) / (193.9 + 67.03) = 4.687 mm.
TEST(PotentialEt, PenmanOnAHandWorkedDay) {
  weather::DailyWeather wx;
  wx.TempMax = 30;
  wx.TempMin = 20;
  wx.TempAvg = 25;
  wx.DewPoint = 18;
  wx.SolarRad = 20;
  wx.WindRun = 100;
  wx.Cloudiness = 0;
  EXPECT_NEAR(Penman(0.23f, wx, 2, 0), 4.687f, 0.002f);
}

TEST(PotentialSoilEvaporation, LinearUpToLeafAreaOneThenExponential) {
  EXPECT_NEAR(PotentialSoilEvaporation(5, 0), 5, 0);
  EXPECT_NEAR(PotentialSoilEvaporation(5, 1), 2.85f, 1e-6);
  EXPECT_NEAR(PotentialSoilEvaporation(5, 1.01f), 3.0347460f, 1e-5);
}

TEST(SoilEvaporation, TwoStagesAndTheAirDryLimit) {
  // Stage-1 limit U = 6 mm. Layer 1 of 10 cm, lower limit 0.1, air-dry
  // factor 0.748 (air dry 0.0748).
  struct Case {
    const char* what;
    real s1, s2, days, W, potential, water1;
    real evaporation, s1After, s2After, daysAfter;
  };
  constexpr Case kCases[] = {
      {"first stage", 0, 0, 0, 0, 4, 0.3f, 4, 4, 0, 0},
      {"first stage passes U", 4, 0, 0, 0, 4, 0.3f, 4 - 0.4f * 2, 6, 1.2f, 0.11755102f},
      // days 1 -> 2; ES2 = 3.5 x sqrt(2) - 3.5
      {"second stage", 6, 3.5f, 1, 0, 4, 0.3f, 1.4497475f, 6, 4.9497475f, 2},
      // 5 mm restore the surface: W = 5 - 3 = 2, Stage1Sum = 6 - 2, then + 1
      {"rewetted", 6, 3, 2, 5, 1, 0.3f, 1, 5, 0, 0},
      // only (0.0798 - 0.0748) x 100 = 0.5 mm above air dry
      {"air dry limit", 0, 0, 0, 0, 4, 0.0798f, 0.5f, 0.5f, 0, 0},
  };
  for (const Case& c : kCases) {
    input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, c.water1}, {10, 0.1f, 0.3f, 0.4f, 0.2f}});
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    InitialiseWater(x, sw);
    sw.Stage1Sum = c.s1;
    sw.Stage2Sum = c.s2;
    sw.Stage2Days = c.days;
    sw.SoilEvapPotential = c.potential;
    SoilEvaporationStages(x.Soil, c.W, sw);
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(sw.SoilEvaporation, c.evaporation, 1e-5);
    EXPECT_NEAR(sw.Stage1Sum, c.s1After, 1e-5);
    EXPECT_NEAR(sw.Stage2Sum, c.s2After, 1e-5);
    EXPECT_NEAR(sw.Stage2Days, c.daysAfter, 1e-5);
  }
}

TEST(TranspirationRatio, OneAtTheReferenceCo2AndSubstringCropGroups) {
  weather::DailyWeather wx = PlainDay();
  // Both resistance rules give the reference resistance at 330 ppm.
  EXPECT_NEAR(TranspirationRatio(2, wx, "RI"), 1, 1e-4);
  EXPECT_NEAR(TranspirationRatio(2, wx, "MZ"), 1, 1e-4);
  wx.Co2Ppm = 660;
  const real rice = TranspirationRatio(2, wx, "RI");
  EXPECT_LT(rice, 1);
  // "ZM" lies across a pair boundary of "SUMZMLSG" and still counts as a
  // tall crop; "MM" is not found there.
  EXPECT_EQ(TranspirationRatio(2, wx, "ZM"), TranspirationRatio(2, wx, "MZ"));
  EXPECT_NE(TranspirationRatio(2, wx, "ZM"), rice);
  EXPECT_EQ(TranspirationRatio(2, wx, "MM"), rice);
  EXPECT_EQ(TranspirationRatio(0.005f, wx, "RI"), 1);  // a bare field
}

// The canopy terms kept from day to day are those of the crop's height: a
// crop of another height gets its own, and each ratio is the one worked out
// afresh, bit for bit.
TEST(TranspirationRatio, KeptCanopyTermsFollowTheCropHeight) {
  weather::DailyWeather wx = PlainDay();
  wx.Co2Ppm = 550;
  CanopyTerms kept;
  for (const char* crop : {"RI", "RI", "MZ", "WH", "RI", "MZ"}) {
    SCOPED_TRACE(crop);
    EXPECT_EQ(TranspirationRatio(2, wx, crop, kept), TranspirationRatio(2, wx, crop));
    CanopyTerms fresh;
    TranspirationRatio(2, wx, crop, fresh);
    EXPECT_EQ(kept.H, fresh.H);
    EXPECT_EQ(kept.A, fresh.A);
    EXPECT_EQ(kept.LS, fresh.LS);
  }
}

TEST(PotentialTranspiration, CanopyShareWithinTheEnergyLeft) {
  SoilWater sw;
  sw.PotentialET = 6;
  weather::DailyWeather wx = PlainDay();  // ratio 1 at 330 ppm
  PotentialTranspiration(2, 0.5f, 1, wx, "RI", sw);
  EXPECT_NEAR(sw.Transpiration, 3, 1e-3);  // 6 x 0.5
  PotentialTranspiration(2, 0.9f, 1, wx, "RI", sw);
  EXPECT_NEAR(sw.Transpiration, 5, 1e-3);  // 5.4 + 1 > 6: 6 - 1
  PotentialTranspiration(2, 0.9f, 7, wx, "RI", sw);
  EXPECT_EQ(sw.Transpiration, 0);  // not below 0
}

TEST(PotentialUptake, RootRuleAerationAndPerRootLimit) {
  // One 10-cm layer, lower limit 0.1 (UptakeCoef2 = 120 - 25 = 95), RWMX 0.03.
  struct Case {
    const char* what;
    real water, saturation, rld, porm;
    real uptake, aeration;  // (cm/day) of the layer; the aeration stress
  };
  constexpr Case kCases[] = {
      // 0.00132 x exp(9.5) / 7.01 = 2.5 per cm: the limit 0.03 decides
      {"per-root limit", 0.2f, 0.45f, 1, 0, 0.3f, 0},
      // 0.00132 x exp(0.95) / 7.01 x 10
      {"dry layer", 0.11f, 0.45f, 1, 0, 0.0048690f, 0},
      {"denser roots", 0.11f, 0.45f, 2, 0, 0.0108064f, 0},  // / (7.01 - ln 2) x 10 x 2
      // air-filled 0.02 of a threshold 0.05: F = 0.4
      {"poor aeration", 0.2f, 0.22f, 1, 0.05f, 0.012f * 10, 0.6f},
      // above saturation with the default threshold 0: no uptake, full stress
      {"above saturation", 0.5f, 0.45f, 1, 0, 0, 1},
      {"at the lower limit", 0.1f, 0.45f, 1, 0.05f, 0, 0},
      {"no roots", 0.2f, 0.45f, 1e-6f, 0.05f, 0, 0},
      // ln RLD above UptakeCoef3 turns the rule's divisor negative: the
      // per-root limit holds, 0.03 x 10 x 2000
      {"roots beyond the rule", 0.2f, 0.45f, 2000, 0, 600, 0},
  };
  for (const Case& c : kCases) {
    input::Experiment x = Field({{10, 0.1f, 0.2f, c.saturation, c.water}});
    FieldRun r(x);
    r.plantCrop(1, {c.rld});
    r.sp.PORM = c.porm;
    r.x.EtMethod = 'N';
    r.day();  // the first day sets the uptake constants
    r.sw.SoilWater[1] = c.water;
    PotentialUptake(r.x.Soil, r.cr.RootLengthDensity, r.sp, r.sw);
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(r.sw.LayerUptake[1], c.uptake, 1e-6 * (1 + c.uptake));
    EXPECT_NEAR(r.sw.TotalUptake, c.uptake, 1e-6 * (1 + c.uptake));
    EXPECT_NEAR(r.sw.AerationStress, c.aeration, 1e-5);
  }
}

TEST(WaterStress, FactorsFromUptakeAgainstDemand) {
  struct Case {
    real uptake, flood;
    real deficit, expansion, photo, transpiration;
  };
  // Demand 5 mm (0.5 cm), RWEP 1.5.
  constexpr Case kCases[] = {
      {0.25f, 0, 0.01384616f, 0.25f / 0.75f, 0.5f, 2.5f},  // ratio 0.5
      {0.25f, 10, 1, 0.25f / 0.75f, 0.5f, 2.5f},           // flooded: no deficit factor
      {1.0f, 0, 0.47538464f, 1, 1, 5},                     // ratio 2
      {2.0f, 0, 1, 1, 1, 5},                               // ratio 4
  };
  for (const Case& c : kCases) {
    SoilWater sw;
    WaterStress stress;
    input::SpeciesParams sp;
    sw.Transpiration = 5;
    sw.TotalUptake = c.uptake;
    WaterStressFactors(sp, c.flood, sw, stress);
    SCOPED_TRACE(c.uptake);
    EXPECT_NEAR(stress.DeficitFactor, c.deficit, 1e-6);
    EXPECT_NEAR(stress.WaterStressExpansion, c.expansion, 1e-6);
    EXPECT_NEAR(stress.WaterStressPhoto, c.photo, 1e-6);
    EXPECT_NEAR(sw.Transpiration, c.transpiration, 1e-6);
  }
}

TEST(UptakeRemoval, ScalesToDemandAndStopsAtTheLowerLimit) {
  // Potential 0.3 and 0.1 cm for 0.2 cm of demand: WUF 0.5. Layer 2 holds
  // only 0.002 x 10 = 0.02 cm above its lower limit.
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.25f}, {10, 0.1f, 0.3f, 0.4f, 0.102f}});
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  sw.LayerUptake[1] = 0.3f;
  sw.LayerUptake[2] = 0.1f;
  sw.TotalUptake = 0.4f;
  sw.Transpiration = 2;
  UptakeRemoval(x.Soil, sw);
  EXPECT_NEAR(sw.LayerUptake[1], 0.15f, 1e-6);
  EXPECT_NEAR(sw.LayerUptake[2], 0.02f, 1e-6);
  EXPECT_NEAR(sw.SoilWater[1], 0.235f, 1e-6);
  EXPECT_NEAR(sw.SoilWater[2], 0.1f, 1e-7);
  EXPECT_NEAR(sw.Transpiration, 1.7f, 1e-5);
  EXPECT_NEAR(sw.RoomToSaturate, (0.165f + 0.3f) * 100, 1e-3);
}

TEST(UptakeRemoval, ALayerDriedSinceGivesNothingButKeepsItsPotential) {
  // Layer 1 had 0.1 cm of potential uptake after the rain, then the soil
  // evaporation took it to its lower limit. Demand 0.3 cm > 0.2: WUF 1.
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.1f}, {10, 0.1f, 0.3f, 0.4f, 0.25f}});
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  sw.LayerUptake[1] = 0.1f;
  sw.LayerUptake[2] = 0.1f;
  sw.TotalUptake = 0.2f;
  sw.Transpiration = 3;
  UptakeRemoval(x.Soil, sw);
  EXPECT_FLOAT_EQ(sw.LayerUptake[1], 0.1f);
  EXPECT_FLOAT_EQ(sw.SoilWater[1], 0.1f);
  EXPECT_NEAR(sw.SoilWater[2], 0.24f, 1e-6);
  EXPECT_NEAR(sw.TotalUptake, 0.1f, 1e-6);
  EXPECT_NEAR(sw.Transpiration, 1.0f, 1e-5);
}

TEST(UpwardFlow, MovesWaterTowardTheDrierLayer) {
  // T1 = 0.05, T2 = 0.15 of extractable 0.2: DBAR = 0.88 x exp(17.7 x 0.1),
  // flow = 4 x 0.5 / 20 x DBAR / 10 = 0.0516635 cm.
  struct Case {
    real thickness1, water1, water2;
  };
  constexpr Case kCases[] = {{10, 0.15f + 0.0051664f, 0.25f - 0.0051664f},
                             {4, 0.15f, 0.25f}};  // a top layer under 5 cm takes part in no pair
  for (const Case& c : kCases) {
    input::Experiment x = Field({{c.thickness1, 0.1f, 0.3f, 0.4f, 0.15f}, {10, 0.1f, 0.3f, 0.4f, 0.25f}});
    SoilWater sw;
    sw.SoilWater = x.InitialSoilWater;
    InitialiseWater(x, sw);
    sw.SoilEvaporation = 0;
    EvaporationAndUpwardFlow(x.Soil, sw);
    SCOPED_TRACE(c.thickness1);
    EXPECT_NEAR(sw.SoilWater[1], c.water1, 1e-6);
    EXPECT_NEAR(sw.SoilWater[2], c.water2, 1e-6);
  }
}

TEST(UpwardFlow, SoilEvaporationLeavesLayerOne) {
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.3f}, {10, 0.1f, 0.3f, 0.4f, 0.3f}});
  SoilWater sw;
  sw.SoilWater = x.InitialSoilWater;
  InitialiseWater(x, sw);
  sw.SoilEvaporation = 3;
  EvaporationAndUpwardFlow(x.Soil, sw);
  EXPECT_NEAR(ProfileWater(x.Soil, sw), 6 - 0.3, 1e-6);
  EXPECT_GT(sw.UpwardFlow[1], 0);  // layer 2 refills the drier top
}

}  // namespace
}  // namespace paddy::soilwater::test

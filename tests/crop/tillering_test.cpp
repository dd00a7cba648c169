// Tillering: new tillers from the rise of the potential tiller number, their
// limits by light, flood and stress, tiller death, and the division of the
// tillers' assimilate in each stage. Expected values are worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

// A plant in stage 2 whose tillers were counted before (remembered index
// 0.5, potential 0) on a day of 5 MJ/m2 and 10 degC day, in a flooded field
// with no stress: r = 0.5 and Y = exp(-0.4 x 0.5) x 0.5 = 0.4093654.
struct Tillers {
  input::Cultivar cv;
  weather::DailyWeather wx;
  soilwater::WaterStress stress;
  soilwater::Flood fl;
  Crop cr;

  Tillers() {
    cv.TilleringCoef = 1;
    cv.GrainFillTT = 400;
    cv.KernelWeightPot = 0.025f;
    wx.SolarRad = 5;
    fl.FloodDepth = 50;
    cr.CropStage = 2;
    cr.LeafNumber = 5;
    cr.DailyTT = 10;
    cr.LeafAreaIndex = 1;
    cr.TillerCalls = 3;
    cr.TillerIndex = 0.5f;
    cr.TillerPotential = 0;
    cr.TillerCount = 0;
    cr.TillerAssimilate = 0.1f;
    cr.TillerLeafGrowth = 0;
    cr.TillerLeafAreaGrowth = 0;
    cr.JuvenileTT = 480;
    cr.PiToHeadingTT = 450;
    cr.HeadingCarryTT = 150;
  }
  void run(real mainLeafGrowth = 0, real mainLeafAreaGrowth = 0) {
    Tillering(cv, wx, stress, fl, mainLeafGrowth, mainLeafAreaGrowth, cr);
  }
};

constexpr real kY = 0.4093654f;

TEST(NewTillers, RiseOfThePotentialTillerNumber) {
  // P = TilleringCoef x (0.0458 x^3 - 0.376 x^2 + 1.35 x - 0.1), x = LeafNumber - 4.
  struct Case {
    const char* what;
    real leaves, tillering, previous;
    int calls;
    real potential, tillers;
  };
  constexpr Case kCases[] = {
      {"four leaves: -0.1, no tillers before the fifth leaf", 4, 1, 0, 3, -0.1f, 0},
      {"fifth leaf", 5, 1, 0, 3, 0.9198f, 0.9198f * kY},
      {"sixth leaf adds the rise since yesterday", 6, 1, 0.9198f, 3, 1.4624f, (1.4624f - 0.9198f) * kY},
      {"a negative potential yesterday counts as 0", 5, 1, -0.1f, 3, 0.9198f, 0.9198f * kY},
      {"twice the tillering", 5, 2, 0, 3, 1.8396f, 1.8396f * kY},
      {"falling potential loses no tillers", 5, 1, 1.4624f, 3, 0.9198f, 0},
      // The first call forgets what was remembered: potential and index 0,
      // so Y = min(1 x 0.5, 1).
      {"first call", 5, 1, 0.5f, 0, 0.9198f, 0.9198f * 0.5f},
  };
  for (const Case& c : kCases) {
    Tillers t;
    t.cr.LeafNumber = c.leaves;
    t.cv.TilleringCoef = c.tillering;
    t.cr.TillerPotential = c.previous;
    t.cr.TillerCalls = c.calls;
    t.run();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(t.cr.TillerPotential, c.potential, 1e-5);
    EXPECT_NEAR(t.cr.TillerCount, c.tillers, 1e-5);
    EXPECT_EQ(t.cr.TillerCalls, c.calls + 1);
  }
}

TEST(NewTillers, LimitedByLightFloodAndStress) {
  // Increase = 0.9198 x Y x min(TransplantShock, TE, FF, NStressExpansion^2).
  struct Case {
    const char* what;
    real flood, expansionWater, lai, solar, shock, nExpansion;
    real tillers;
  };
  constexpr Case kCases[] = {
      {"flooded: FF = 1 whatever the water stress", 50, 0.2f, 1, 5, 1, 1, 0.9198f * kY},
      {"drained, no water stress: FF = 1", 0, 1, 1, 5, 1, 1, 0.9198f * kY},
      {"drained, water stress 0.5: FF = 1.5 exp(-0.5) - 0.5", 0, 0.5f, 1, 5, 1, 1, 0.9198f * kY * 0.4097960f},
      {"drained, water stress 0: FF = 1.5 exp(-1) - 0.5", 0, 0, 1, 5, 1, 1, 0.9198f * kY * 0.0518192f},
      {"LAI 3 shades nothing", 50, 1, 3, 5, 1, 1, 0.9198f * kY},
      {"LAI 4: exp(-4.6)", 50, 1, 4, 5, 1, 1, 0.9198f * kY * 0.0100518f},
      {"bright day: Y at most 1", 50, 1, 1, 30, 1, 1, 0.9198f},
      {"shock 0.3", 50, 1, 1, 5, 0.3f, 1, 0.9198f * kY * 0.3f},
      {"N expansion 0.5 counts squared", 50, 1, 1, 5, 1, 0.5f, 0.9198f * kY * 0.25f},
  };
  for (const Case& c : kCases) {
    Tillers t;
    t.fl.FloodDepth = c.flood;
    t.stress.WaterStressExpansion = c.expansionWater;
    t.cr.LeafAreaIndex = c.lai;
    t.wx.SolarRad = c.solar;
    t.cr.Sh.TransplantShock = c.shock;
    t.cr.NStressExpansion = c.nExpansion;
    t.run();
    EXPECT_NEAR(t.cr.TillerCount, c.tillers, 1e-5) << c.what;
  }
}

TEST(NewTillers, DayWithoutThermalTimeCountsAsOneDegreeDay) {
  Tillers t;
  t.cr.DailyTT = 0;
  t.run();
  EXPECT_EQ(t.cr.DailyTT, 1);
  // r = 5 / 1: Y = min(exp(-0.2) x 5, 1) = 1.
  EXPECT_NEAR(t.cr.TillerCount, 0.9198f, 1e-5);
}

TEST(NewTillers, OnlyUpTo80DegreeDaysAfterPanicleInitiation) {
  for (real stageTT : {79.0f, 80.0f}) {
    Tillers t;
    t.cr.CropStage = 3;
    t.cr.StageTT = stageTT;
    t.cr.LeafNumber = 8;
    t.cr.TillerCount = 10;
    t.run();
    if (stageTT < 80) {
      EXPECT_EQ(t.cr.TillerCalls, 4);
    } else {
      EXPECT_EQ(t.cr.TillerCalls, 3);
      EXPECT_LE(t.cr.TillerCount, 10);
    }
  }
}

TEST(TillerDeath, StressAndApproachingHeadingKillTillers) {
  // Stage 3 at 100 degC day, PiToHeadingTT 450, GrainFillTT 400:
  // a = 100/1000; death = max((1 - min(SC, SN, SW)) x n, 0.05 a^2 n).
  struct Case {
    const char* what;
    int stage;
    real stageTT, cold, nitrogen, water, tillers;
  };
  constexpr Case kCases[] = {
      {"no stress: 0.05 x 0.01 x 10", 3, 100, 1, 1, 1, 9.995f},
      {"cold of yesterday: 10 % die", 3, 100, 0.9f, 1, 1, 9},
      {"N of yesterday", 3, 100, 1, 0.95f, 1, 9.5f},
      {"water of yesterday", 3, 100, 1, 1, 0.97f, 9.7f},
      // Stage 4: a = (20 + 450)/1000, 2.5 % x a^2 die.
      {"after heading", 4, 20, 0.5f, 0.5f, 0.5f, 9.944775f},
  };
  for (const Case& c : kCases) {
    Tillers t;
    t.cr.CropStage = c.stage;
    t.cr.StageTT = c.stageTT;
    t.cr.TillerCount = 10;
    t.cr.SenCold = c.cold;
    t.cr.SenNitrogen = c.nitrogen;
    t.cr.SenWater = c.water;
    t.run();
    EXPECT_NEAR(t.cr.TillerCount, c.tillers, 1e-5) << c.what;
  }
}

TEST(TillerShare, DividedAmongLeavesAndStemsByStage) {
  // A = 0.1 g, specific leaf weight 0.0045 g/cm2 (no leaf growth yesterday
  // nor on the main stem today).
  struct Case {
    const char* what;
    int stage;
    real stageTT, assimilate, nStress;
    real leafArea, leaf, stem;
  };
  constexpr Case kCases[] = {
      {"stage 1: 85 % to leaves", 1, 100, 0.1f, 1, 0.085f / 0.0045f, 0.085f, 0.015f},
      {"stage 2: 80 % to leaf area", 2, 0, 0.1f, 1, 0.08f / 0.0045f, 0.08f, 0.02f},
      {"stage 2 under N stress 0.5", 2, 0, 0.1f, 0.5f, 0.04f / 0.0045f, 0.04f, 0.06f},
      // F3 = 0.75 - 0.005 - 0.02 = 0.725; leaves of 0.0055 g/cm2.
      {"stage 3 early", 3, 100, 0.1f, 1, 16.11111f, 0.0886111f, 0.0113889f},
      // F3 = 0.41, held at 0.15 beyond 0.75 x 450.
      {"stage 3 late", 3, 400, 0.1f, 1, 3.333333f, 0.0183333f, 0.0816667f},
      // F3 of stage 3 is 0.15 (set below); m = 0.15; leaves min(0.15, 0.85).
      {"stage 4 before 30 degC day", 4, 20, 1, 1, 27.27273f, 0.15f, 0.85f},
      {"stage 4 from 30 degC day: stems only", 4, 30, 1, 1, 0, 0, 1},
  };
  for (const Case& c : kCases) {
    Tillers t;
    t.cr.CropStage = c.stage;
    t.cr.StageTT = c.stageTT;
    t.cr.TillerAssimilate = c.assimilate;
    t.cr.NStress = c.nStress;
    t.cr.TillerLeafShare = 0.15f;
    t.cr.TillerLeafArea = 10;
    t.cr.TillerLeafWeight = 1;
    t.cr.TillerStemWeight = 2;
    t.run();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(t.cr.TillerLeafAreaGrowth, c.leafArea, 1e-4);
    EXPECT_NEAR(t.cr.TillerLeafGrowth, c.leaf, 1e-6);
    EXPECT_NEAR(t.cr.TillerStemGrowth, c.stem, 1e-6);
    EXPECT_NEAR(t.cr.TillerLeafArea, 10 + c.leafArea, 1e-4);
    EXPECT_NEAR(t.cr.TillerLeafWeight, 1 + c.leaf, 1e-6);
    EXPECT_NEAR(t.cr.TillerStemWeight, 2 + c.stem, 1e-6);
  }
}

TEST(TillerShare, LeafWeightPerAreaAsTheTillersYesterdayOrTheMainStemToday) {
  struct Case {
    const char* what;
    real tillerLeaf, tillerArea, mainLeaf, mainArea, S;
  };
  constexpr Case kCases[] = {
      {"default", 0, 0, 0, 0, 0.0045f},
      {"tillers yesterday", 0.01f, 2, 0, 0, 0.005f},
      {"main stem today wins", 0.01f, 2, 0.03f, 10, 0.003f},
      {"yesterday's leaves without area", 0.01f, 0, 0, 0, 0.0045f},
      {"main-stem leaves without area", 0, 0, 0.03f, 0, 0.0045f},
  };
  for (const Case& c : kCases) {
    Tillers t;
    t.cr.CropStage = 1;
    t.cr.TillerLeafGrowth = c.tillerLeaf;
    t.cr.TillerLeafAreaGrowth = c.tillerArea;
    t.run(c.mainLeaf, c.mainArea);
    EXPECT_NEAR(t.cr.TillerLeafAreaGrowth, 0.085f / c.S, 1e-3) << c.what;
  }
}

TEST(TillerGrain, FillsOnceTheMainStemIsDone) {
  // (MainStemGrains 100 + TillerGrains 50 - 30 filled) x 5e-5 x 10 degC day
  // x FG 1 = 0.06 g, at most the tillers' assimilate.
  struct Case {
    const char* what;
    real assimilate, grains, grainWeight, growth, stem;
  };
  constexpr Case kCases[] = {
      {"filling", 0.1f, 150, 1, 0.06f, 0.04f},
      {"no more than the assimilate", 0.05f, 150, 1, 0.05f, 0},
      // 0.5 g in 17 grains is more than 1.15 x 0.025 g a grain.
      {"too few grains to hold more", 0.1f, 17, 0.5f, 0, 0},
  };
  for (const Case& c : kCases) {
    Tillers t;
    t.cr.CropStage = 5;
    t.cr.StageTT = 380;
    t.cr.TillerAssimilate = c.assimilate;
    t.cr.MainStemGrains = 100;
    t.cr.TillerGrains = 50;
    t.cr.GrainsPerPlant = c.grains;
    t.cr.GrainWeight = c.grainWeight;
    t.cr.TillerKernelsFilled = 30;
    t.cr.GrainFillRate = 5e-5f;
    t.cr.GrainFillTempFactor = 1;
    t.cr.TillerLeafArea = 10;
    t.cr.TillerLeafAreaGrowth = 3;
    t.cr.TillerStemWeight = 2;
    t.run();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(t.cr.TillerGrainGrowth, c.growth, 1e-6);
    EXPECT_NEAR(t.cr.TillerStemGrowth, c.stem, 1e-6);
    EXPECT_NEAR(t.cr.TillerStemWeight, 2 + c.stem, 1e-6);
    EXPECT_EQ(t.cr.TillerLeafArea, 10);  // no tiller leaf area grows in grain filling
  }
}

}  // namespace
}  // namespace paddy::crop

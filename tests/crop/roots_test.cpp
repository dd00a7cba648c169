// Root growth: the deepening of the root front and the spread of the day's
// new root length over the layers down to it. Expected values are worked out
// from the rules by hand.
#include <gtest/gtest.h>

#include <initializer_list>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

struct Layer {
  real Thickness;  // (cm)
  real Water;      // (cm3/cm3)
  real Density;    // (cm/cm3) root length density before the day
};

// Yesterday's growth gave 0.1 g of roots per plant to a crop of 25 plants
// per m2: RL = 0.1 x 25 x 1.05 = 2.625. Layers hold water between 0.1 and
// 0.3 and favour roots fully; 10 degC day deepen an unstressed front by 1.8 cm.
struct Field {
  control::RunControl rc;
  input::Experiment x;
  input::SpeciesParams sp;
  weather::Weather w;
  soilwater::SoilWater sw;
  soilwater::WaterStress stress;
  soilwater::Flood fl;
  soiln::SoilN n;
  Crop cr;

  Field(std::initializer_list<Layer> layers, real rootDepth) {
    x.WaterSwitch = 'Y';
    x.NitrogenSwitch = 'N';
    input::SoilProfile& soil = x.Soil;
    int L = 0;
    real bottom = 0;
    for (const Layer& l : layers) {
      ++L;
      bottom += l.Thickness;
      soil.LayerThickness[L] = l.Thickness;
      soil.LayerBottom[L] = bottom;
      soil.LowerLimit[L] = 0.1f;
      soil.UpperLimit[L] = 0.3f;
      soil.RootGrowthFactor[L] = 1;
      sw.SoilWater[L] = l.Water;
      sw.ExtractableWater[L] = 0.2f;
      cr.RootLengthDensity[L] = l.Density;
    }
    soil.LayerCount = L;
    soil.ProfileDepth = bottom;
    cr.PlantPop = 25;
    cr.DailyRootGrowth = 0.1f;
    cr.DailyTT = 10;
    cr.RootDepth = rootDepth;
  }
  void grow() { RootGrowth({rc, x, sp, w, sw, fl}, stress, n, cr); }
};

TEST(RootGrowth, NewRootsDownToTheFrontInProportionToTheLayers) {
  struct Case {
    const char* what;
    real rootDepth, water2;
    real depth, rld1, rld2, rld3;
  };
  constexpr Case kCases[] = {
      // Front in layer 1 at 6.8 cm: all 2.625 cm/cm2 go there, 0.5 % die.
      {"front in the top layer", 5, 0.3f, 6.8f, 0.76f, 0.2f, 0},
      // Front in layer 2 at 16.8 cm: weights 10 and 6.8.
      {"front in the second layer", 15, 0.3f, 16.8f, 0.65375f, 0.30525f, 0},
      // A layer at its lower limit gets no new roots; its roots still die.
      {"dry second layer", 25, 0.1f, 26.8f, 0.65375f, 0.199f, 0.053125f},
  };
  for (const Case& c : kCases) {
    Field f({{10, 0.3f, 0.5f}, {10, c.water2, 0.2f}, {20, 0.3f, 0}}, c.rootDepth);
    f.grow();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(f.cr.RootDepth, c.depth, 1e-5);
    EXPECT_NEAR(f.cr.RootLengthDensity[1], c.rld1, 1e-5);
    EXPECT_NEAR(f.cr.RootLengthDensity[2], c.rld2, 1e-5);
    EXPECT_NEAR(f.cr.RootLengthDensity[3], c.rld3, 1e-5);
  }
}

TEST(RootGrowth, FrontSlowsInDrySoilAndUnderWaterStress) {
  // Deepening = DailyTT x min(1.5 x WaterStressPhoto, FW) x 0.18.
  struct Case {
    const char* what;
    real water, stressPhoto, depth;
  };
  constexpr Case kCases[] = {
      {"moist", 0.3f, 1, 6.8f},
      {"a tenth of the extractable water: FW = 0.4", 0.12f, 1, 5.72f},
      {"at the lower limit", 0.1f, 1, 5},
      {"below the lower limit", 0.05f, 1, 5},
      {"water stress 0.2", 0.3f, 0.2f, 5.54f},
  };
  for (const Case& c : kCases) {
    Field f({{10, c.water, 0.5f}, {10, 0.3f, 0}}, 5);
    f.stress.WaterStressPhoto = c.stressPhoto;
    f.grow();
    EXPECT_NEAR(f.cr.RootDepth, c.depth, 1e-5) << c.what;
  }
}

TEST(RootGrowth, DryRootZoneChangesNothing) {
  // Every rooted layer at its lower limit: no weight, no new roots, no
  // turnover, no deepening, even with plenty of N.
  Field f({{10, 0.1f, 0.5f}, {10, 0.1f, 0.2f}, {20, 0.3f, 0}}, 15);
  f.x.NitrogenSwitch = 'Y';
  f.n.NitratePpm[1] = f.n.NitratePpm[2] = 80;
  f.grow();
  EXPECT_EQ(f.cr.RootDepth, 15);
  EXPECT_EQ(f.cr.RootLengthDensity[1], 0.5f);
  EXPECT_EQ(f.cr.RootLengthDensity[2], 0.2f);
}

TEST(RootGrowth, MineralNitrogenSteersTheRoots) {
  // FN = 1 - 1.17 x exp(-0.25 M) up to 50 mg/kg, at least 0.01: 0.9999956 at
  // 50, 0.01 at 0. Front in layer 2 at 16.8 cm.
  struct Case {
    const char* what;
    real nitrate1, ammonium1, floodDepth, floodPpm;
    real rld1, rld2;
  };
  constexpr Case kCases[] = {
      {"50 mg/kg above, none below", 30, 20, 0, 0, 0.7582270f, 0.2007730f},
      // Flood water N counts for layer 1 only while there is a flood.
      {"flood water N", 0, 0, 50, 25, 0.7582270f, 0.2007730f},
      {"flood N without a flood", 0, 0, 0, 25, 0.5f + 2.625f * 0.1f / 0.168f / 10 - 0.0025f,
       0.2f + 2.625f * 0.068f / 0.168f / 10 - 0.001f},
  };
  for (const Case& c : kCases) {
    Field f({{10, 0.3f, 0.5f}, {10, 0.3f, 0.2f}}, 15);
    f.x.NitrogenSwitch = 'Y';
    f.n.NitratePpm[1] = c.nitrate1;
    f.n.AmmoniumPpm[1] = c.ammonium1;
    f.fl.FloodDepth = c.floodDepth;
    f.n.Flood.FloodAmmoniumPpm = c.floodPpm;
    f.n.Flood.FloodNitratePpm = c.floodPpm;
    f.grow();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(f.cr.RootLengthDensity[1], c.rld1, 1e-5);
    EXPECT_NEAR(f.cr.RootLengthDensity[2], c.rld2, 1e-5);
  }
}

TEST(RootGrowth, FrontNeverPassesTheBottomOfTheProfile) {
  for (real start : {39.5f, 40.0f}) {
    Field f({{10, 0.3f, 0.5f}, {10, 0.3f, 0.5f}, {20, 0.3f, 0.1f}}, start);
    f.grow();
    EXPECT_EQ(f.cr.RootDepth, 40) << start;
    // The last layer counts whole: weights 10, 10, 20.
    EXPECT_NEAR(f.cr.RootLengthDensity[3], 0.1f + 2.625f * 20 / 40 / 20 - 0.0005f, 1e-6) << start;
  }
}

TEST(RootGrowth, DeepLayersHoldFewerRoots) {
  // Layers ending at 100, 120 and 150 cm, 1 g of new roots per plant:
  // 26.25 cm/cm2, 1.85 cm/cm3 in each full layer; from 115 cm down at most
  // 0.377 - 0.0015 x bottom.
  Field f({{100, 0.3f, 0}, {20, 0.3f, 0}, {30, 0.3f, 0}}, 140);
  f.cr.DailyRootGrowth = 10;
  f.grow();
  EXPECT_NEAR(f.cr.RootLengthDensity[1], 1.8511989f, 1e-4);
  EXPECT_NEAR(f.cr.RootLengthDensity[2], 0.197f, 1e-6);
  EXPECT_NEAR(f.cr.RootLengthDensity[3], 0.152f, 1e-6);
}

}  // namespace
}  // namespace paddy::crop

// Crop N: the critical concentration, the stress factors and the uptake from
// a rooted layer, against values worked out from the rules. The layer is
// 10 cm of bulk density 1.25: 1 kg N/ha is 0.8 mg N/kg soil.
#include <gtest/gtest.h>

#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

TEST(CropN, CriticalConcentrationFollowsItsTable) {
  struct Case {
    real index, percent;
  };
  constexpr Case kCases[] = {{0.2f, 4.4f}, {1.25f, 4.15f}, {2.0f, 3.95f}, {5.1f, 1.25f}, {9.5f, 0.65f}};
  for (const Case& c : kCases) EXPECT_NEAR(CriticalNConcentration(c.index), c.percent / 100, 1e-6) << c.index;
}

// A crop at development index 2 whose stover holds N factor `NF`.
Crop CropWithNFactor(real NF) {
  Crop cr;
  cr.FieldUptake = true;
  cr.StageIndex = 2.0f;
  const real critical = 0.0395f, minimum = (1.275f - 0.2f) / 100;
  cr.StoverNConc = minimum + NF * (critical - minimum);
  return cr;
}

TEST(CropN, StressFactorsFromTheNFactor) {
  struct Case {
    real NF, stress, expansion;
  };
  constexpr Case kCases[] = {
      {1.0f, 1.0f, 1.0f},
      {0.8f, 1.0f, 0.691898f},    // 0.8^1.65
      {0.79f, 0.79f, 0.677860f},  // below 0.8 photosynthesis feels it
      {0.2f, 0.2f, 0.1f},         // 0.2^1.65 = 0.0703 is below 0.1: 0.5 x 0.2
  };
  for (const Case& c : kCases) {
    Crop cr = CropWithNFactor(c.NF);
    NitrogenDemandAndStress(cr);
    EXPECT_NEAR(cr.NFactor, c.NF, 1e-5);
    EXPECT_NEAR(cr.NStress, c.stress, 1e-5) << c.NF;
    EXPECT_NEAR(cr.NStressExpansion, c.expansion, 1e-4) << c.NF;
    EXPECT_NEAR(cr.NStressSum, 1 - c.stress, 1e-5);
  }
}

TEST(CropN, NoStressBeforeTheFieldUptake) {
  Crop cr = CropWithNFactor(0.2f);
  cr.FieldUptake = false;
  NitrogenDemandAndStress(cr);
  EXPECT_EQ(cr.NStress, 1);
  EXPECT_EQ(cr.NStressExpansion, 1);
  EXPECT_FLOAT_EQ(cr.StoverNConc, 0.0395f);
}

struct Field {
  input::Experiment x;
  soilwater::SoilWater sw;
  soilwater::Flood fl;
  soiln::SoilN n;
  Crop cr;
  Field() {
    input::SoilProfile& p = x.Soil;
    p.LayerCount = 2;
    for (int L = 1; L <= 2; ++L) {
      p.LayerThickness[L] = 10;
      p.LowerLimit[L] = 0.1f;
      p.UpperLimit[L] = 0.3f;
      sw.SoilWater[L] = 0.3f;
      n.PpmFactor[L] = 0.8f;
    }
    n.Nitrate[1] = 10;       // 8 mg/kg
    n.Ammonium[1] = 0.625f;  // 0.5 mg/kg: none of it can be taken up
    cr.RootLengthDensity[1] = 1.0f;
    cr.PlantPop = 100;
    cr.StageIndex = 2.0f;
    cr.FieldUptake = true;
    cr.TopsWeight = 1;
    cr.StoverN = CriticalNConcentration(2.0f);  // at the critical concentration: no root N shed
    cr.RootWeight = 0.5f;
    cr.RootN = 0.005f;
    NitrogenDemandAndStress(cr);
  }
};

// Potential nitrate uptake of the layer: R = 1 x 1 x 10 x 100 and
// 1 - exp(-0.03 x 8) = 0.213372.
constexpr real kPotential = 1000 * 0.213372f * 0.008f;

TEST(CropNUptake, ADemandAboveThePotentialTakesAllOfIt) {
  for (bool flooded : {false, true}) {
    Field f;
    if (flooded) {
      f.fl.FloodDepth = 50;
      f.sw.SoilWater[1] = 0.1f;  // at the lower limit, but a flooded layer gives water factor 1
    }
    // Demand: 0.0395 x 0.1 tops + 0.01 x 0.05 roots = 0.00445 g per plant, 4.45 kg/ha.
    f.cr.TopsPotAssim = 0.1f;
    f.cr.RootPotAssim = 0.05f;
    NitrogenUptake(f.x, f.sw, f.fl, f.cr, f.n);
    EXPECT_NEAR(f.n.Nitrate[1], 10 - kPotential, 1e-4) << flooded;
    EXPECT_FLOAT_EQ(f.n.Ammonium[1], 0.625f);
    const real Q = kPotential / 1000;  // g per plant
    EXPECT_NEAR(f.cr.StoverN, 0.0395f + 0.00395f / 0.00445f * Q, 1e-7);
    EXPECT_NEAR(f.cr.RootN, 0.005f + 0.0005f / 0.00445f * Q, 1e-7);
  }
}

TEST(CropNUptake, ASmallerDemandIsMetExactly) {
  Field f;
  f.cr.TopsPotAssim = 0.01f;
  f.cr.RootPotAssim = 0.005f;
  NitrogenUptake(f.x, f.sw, f.fl, f.cr, f.n);
  EXPECT_NEAR(f.n.Nitrate[1], 10 - 0.445f, 1e-4);
  EXPECT_NEAR(f.cr.StoverN + f.cr.RootN, 0.0445f + 0.000445f, 1e-7);
}

TEST(CropNUptake, ALayerKeepsItsLeastNitrate) {
  Field f;
  f.n.Nitrate[1] = 2.5f;  // 2 mg/kg
  f.cr.RootLengthDensity[1] = 10;
  f.cr.TopsPotAssim = 1;
  NitrogenUptake(f.x, f.sw, f.fl, f.cr, f.n);
  EXPECT_NEAR(f.n.Nitrate[1], 0.25f / 0.8f, 1e-6);
}

}  // namespace
}  // namespace paddy::crop

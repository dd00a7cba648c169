// The flood water carries its N where the water goes: over the bunds, down
// with the percolation, and into the soil when the flood is gone.
#include <gtest/gtest.h>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

// A saturated two-layer field with nitrogen simulated and a flood of
// `depth` mm holding 6 kg urea, 3 kg ammonium and 1 kg nitrate per ha.
FieldRun FloodWithN(real depth, real bund) {
  input::Experiment x = Field({{15, 0.1f, 0.3f, 0.4f, 0.4f}, {15, 0.1f, 0.3f, 0.4f, 0.4f}});
  x.EtMethod = 'Z';
  x.NitrogenSwitch = 'Y';
  FieldRun r(x);
  r.fl.BundedField = true;
  r.fl.BundHeight = bund;
  r.fl.FloodDepth = depth;
  r.fl.FloodChemReset = false;  // the chemistry of this flood is set up
  soiln::FloodN& f = r.n.Flood;
  f.FloodUrea = 6;
  f.FloodAmmonium = 3;
  f.FloodNitrate = 1;
  return r;
}

// (kg N/ha) the N of the flood, the soil and what left the field.
double FieldN(const FieldRun& r) {
  const soiln::FloodN& f = r.n.Flood;
  double total = double(f.FloodUrea) + f.FloodAmmonium + f.FloodNitrate + f.CumRunoffN + r.n.CumLeaching;
  for (int L = 1; L <= r.x.Soil.LayerCount; ++L) total += r.n.Urea[L] + r.n.Ammonium[L] + r.n.Nitrate[L];
  return total;
}

TEST(FloodNitrogen, StormSpillsTheShareAboveTheBund) {
  // 40 mm + 100 mm of rain over a 50 mm bund: 90 of 140 mm spill, with
  // 90 / 140 of the flood N.
  FieldRun r = FloodWithN(40, 50);
  r.wx = PlainDay(100);
  r.day();
  EXPECT_NEAR(r.sw.Runoff, 90, 1e-4f);
  EXPECT_NEAR(r.n.Flood.CumRunoffN, 10 * 90.0 / 140, 1e-5);
  EXPECT_NEAR(r.n.Flood.FloodUrea, 6 * 50.0f / 140, 1e-5f);
  EXPECT_NEAR(FieldN(r), 10, 1e-5);
}

TEST(FloodNitrogen, AFloodPercolatingAwayInOneDayLeavesAllItsNInTheSoil) {
  FieldRun r = FloodWithN(10, 100);
  r.fl.PercolationRate = 2;  // 20 mm a day
  r.day();
  EXPECT_EQ(r.fl.FloodDepth, 0);
  EXPECT_TRUE(r.fl.FloodChemReset);
  const soiln::FloodN& f = r.n.Flood;
  EXPECT_EQ(f.FloodUrea + f.FloodAmmonium + f.FloodNitrate, 0);
  EXPECT_NEAR(f.OxUrea, 6, 1e-6f);  // the oxidised layer received it too
  // 15 cm at 1.3 g/cm3: 1 / 1.95 ppm per kg N/ha.
  EXPECT_NEAR(r.n.UreaPpm[1], r.n.Urea[1] / 1.95f, 1e-5f);
  EXPECT_NEAR(FieldN(r), 10, 1e-5);
}

TEST(FloodNitrogen, PercolationCarriesTheDaysShare) {
  // 5 mm of a 50 mm flood percolate: a tenth of its N enters layer 1.
  FieldRun r = FloodWithN(50, 100);
  r.fl.PercolationRate = 0.5f;
  r.day();
  EXPECT_NEAR(r.fl.FloodDepth, 45, 1e-4f);
  EXPECT_NEAR(r.n.Flood.FloodUrea, 5.4f, 1e-5f);
  EXPECT_NEAR(r.n.Flood.OxAmmonium, 0.3f, 1e-6f);
  EXPECT_NEAR(FieldN(r), 10, 1e-5);
}

}  // namespace
}  // namespace paddy::soilwater::test

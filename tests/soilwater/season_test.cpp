// Whole seasons of synthetic weather over a small profile with a crop of
// fixed leaf area and rooting: every day every layer stays within the
// bounds the rules keep, no value is NaN or infinite, and at the end the
// season's water balance closes.
#include <gtest/gtest.h>

#include <cmath>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

constexpr int kSeasonDays = 150;
constexpr double kBalanceTolerance = 0.01;  // (mm)

input::Experiment FourLayers() {
  return Field({{10, 0.10f, 0.28f, 0.42f, 0.20f, 1.0f},
                {15, 0.12f, 0.30f, 0.44f, 0.25f, 0.5f},
                {20, 0.14f, 0.32f, 0.45f, 0.28f, 0.05f},
                {25, 0.15f, 0.33f, 0.46f, 0.30f, 0.02f}});
}

// Rain every few days, some of it heavy; cooler, cloudier wet days.
weather::DailyWeather SeasonDay(int day, real heavyRain) {
  weather::DailyWeather wx = PlainDay();
  wx.SolarRad = 14 + 8 * std::sin(day * 0.3f);
  wx.TempMax = 31 + 3 * std::sin(day * 0.11f);
  wx.TempMin = 21 + 2 * std::sin(day * 0.13f);
  wx.TempAvg = (wx.TempMax + wx.TempMin) / 2;
  wx.DewPoint = wx.TempMin - 1;
  wx.WindRun = 80 + 60 * std::abs(std::sin(day * 0.7f));
  wx.Cloudiness = 0.2f + 0.5f * std::abs(std::sin(day * 0.21f));
  if (day % 9 == 4)
    wx.Rain = heavyRain;
  else if (day % 4 == 1)
    wx.Rain = 6;
  else if (day % 13 == 7)
    wx.Rain = 25;
  if (day > 60 && day < 90) wx.Rain = 0;  // a dry spell
  return wx;
}

bool Finite(real v) {
  return std::isfinite(v);
}

// The daily invariant: bounds of every layer, finite state, non-negative
// flood and daily fluxes.
void ExpectSound(const FieldRun& r, int day) {
  const input::SoilProfile& soil = r.x.Soil;
  for (int L = 1; L <= soil.LayerCount; ++L) {
    const real low = L == 1 ? soil.LowerLimit[1] * r.sw.AirDryFactor : soil.LowerLimit[L];
    const real w = r.sw.SoilWater[L];
    ASSERT_TRUE(Finite(w)) << "day " << day << " layer " << L;
    ASSERT_GE(w, low - 1e-6f) << "day " << day << " layer " << L;
    ASSERT_LE(w, soil.Saturation[L] + 1e-6f) << "day " << day << " layer " << L;
    ASSERT_TRUE(Finite(r.sw.LayerFlux[L]) && Finite(r.sw.UpwardFlow[L]) && Finite(r.sw.LayerUptake[L]));
  }
  for (real v : {r.sw.Runoff, r.sw.Drainage, r.sw.PotentialET, r.sw.SoilEvaporation, r.sw.Transpiration,
                 r.sw.FloodEvaporation, r.fl.FloodDepth, r.fl.DailyPercolation, r.sw.Irrigation}) {
    ASSERT_TRUE(Finite(v)) << "day " << day;
    ASSERT_GE(v, 0) << "day " << day;
  }
  for (real v : {r.sw.TotalSoilWater, r.sw.Stage1Sum, r.sw.Stage2Sum, r.sw.Stage2Days, r.sw.TotalUptake,
                 r.sw.AerationStress, r.sw.AvailableFraction, r.stress.WaterStressPhoto,
                 r.stress.WaterStressExpansion, r.stress.DeficitFactor, r.sw.WaterTableDepth})
    ASSERT_TRUE(Finite(v)) << "day " << day;
  ASSERT_LE(r.fl.FloodDepth, r.fl.BundHeight + 1e-4f) << "day " << day;
}

TEST(Season, HeavyRainUplandWithAutomaticIrrigation) {
  for (char method : {'R', 'P'}) {
    input::Experiment x = FourLayers();
    x.EtMethod = method;
    x.IrrigationCode = 'A';
    x.IrrigationThreshold = 40;
    x.Soil.CurveNumber = 75;
    FieldRun r(x);
    r.set.WaterRegime = 3;
    r.plantCrop(2.5f, {2.0f, 1.5f, 0.8f, 0.3f});
    r.sp.PORM = 0.02f;
    SCOPED_TRACE(method);
    for (int day = 1; day <= kSeasonDays; ++day) {
      r.wx = SeasonDay(day, 90);
      r.day();
      ASSERT_NO_FATAL_FAILURE(ExpectSound(r, day));
    }
    EXPECT_GT(r.sw.CumRunoff, 10);      // heavy rain ran off
    EXPECT_GT(r.sw.CumDrainage, 10);    // and drained through the profile
    EXPECT_GT(r.irr.CumIrrigation, 0);  // the dry spell was irrigated
    EXPECT_GT(r.sw.CumTranspiration, 100);
    EXPECT_NEAR(r.FinalBalance(), 0, kBalanceTolerance);
  }
}

TEST(Season, BundedFieldWithConstantFlood) {
  // Seeded rice with bunds under code "R" (regime 11): bunds of 100 mm and a
  // flood level of 50 mm from the first day, percolation 3 mm/day.
  input::Experiment x = FourLayers();
  x.IrrigationCode = 'R';
  x.Irrigation.rec[1] = {95100, 9, 100, 11};
  x.Irrigation.rec[2] = {95100, 1, 50, 0};
  x.Irrigation.rec[3] = {95100, 8, 3, 0};
  x.Irrigation.count = 3;
  FieldRun r(x);
  r.set.WaterRegime = 11;
  r.plantCrop(3.5f, {3.0f, 2.0f, 1.0f, 0.2f});
  int flooded = 0;
  for (int day = 1; day <= kSeasonDays; ++day) {
    r.wx = SeasonDay(day, 120);
    r.day();
    ASSERT_NO_FATAL_FAILURE(ExpectSound(r, day));
    if (r.fl.FloodDepth > 0) ++flooded;
  }
  EXPECT_TRUE(r.fl.ConstantFlood);
  EXPECT_GT(flooded, kSeasonDays - 5);
  EXPECT_GT(r.sw.CumPercolation, 3 * (kSeasonDays - 3));
  EXPECT_GT(r.sw.CumFloodEvap, 20);
  EXPECT_GT(r.sw.CumRunoff, 0);  // the heavy rains spilled over the bunds
  EXPECT_NEAR(r.FinalBalance(), 0, kBalanceTolerance);
}

}  // namespace
}  // namespace paddy::soilwater::test

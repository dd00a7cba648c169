// Flood-water and surface-layer N: the set-up of a new flood, the exchange
// with layer 1 in both modes, the ammonium sorption, the puddled density,
// the flood N lost or moved by overflow, percolation and a vanishing flood,
// and the two daily chemistry steps. Expected values are worked out from the
// rules on paper.
#include "soiln/flood_n.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "soiln/soiln.h"
#include "support/test_support.h"

namespace paddy::soiln::test {
namespace {

// Two layers: layer 1 of 10 cm at bulk density 1.25 (ppm factor 0.8),
// layer 2 of 10 cm at 1.5; 1 % organic carbon, pH 7, saturated at 0.5.
struct Field {
  Field() {
    input::SoilProfile& soil = x.Soil;
    soil.LayerCount = 2;
    for (int L = 1; L <= 2; ++L) {
      soil.LayerThickness[L] = 10;
      soil.LayerBottom[L] = 10.0f * L;
      soil.LowerLimit[L] = 0.15f;
      soil.UpperLimit[L] = 0.35f;
      soil.Saturation[L] = 0.5f;
      n.OrganicCarbon[L] = 1;
      n.SoilPh[L] = 7;
      sw.SoilWater[L] = 0.5f;
    }
    soil.BulkDensity[1] = 1.25f;
    soil.BulkDensity[2] = 1.5f;
    soil.SoilAlbedo = 0.13f;
    x.WaterSwitch = x.NitrogenSwitch = 'Y';
    n.PpmFactor[1] = 1 / (1.25f * 0.1f * 10);
    n.PpmFactor[2] = 1 / (1.5f * 0.1f * 10);
    n.Flood.Layer1Thickness = 10;
    n.Flood.SurfaceBulkDensity = 1.25f;
    wx.TempMax = 30;
    wx.TempMin = 20;
    wx.SolarRad = 20;
  }
  // An oxidised layer of `depth` cm as the set-up leaves it.
  void oxidisedLayer(real depth) {
    FloodN& f = n.Flood;
    f.OxidisedLayerDepth = depth;
    f.OxPpmFactor = 1 / (depth * 1.25f * 0.1f);
    f.OxAmmoniumMin = 0.5f / f.OxPpmFactor;
    f.OxNitrateMin = 0.25f / f.OxPpmFactor;
  }
  void layer1(real urea, real ammonium, real nitrate) {
    n.Urea[1] = urea;
    n.Ammonium[1] = ammonium;
    n.Nitrate[1] = nitrate;
    n.UreaPpm[1] = urea * n.PpmFactor[1];
    n.AmmoniumPpm[1] = ammonium * n.PpmFactor[1];
    n.NitratePpm[1] = nitrate * n.PpmFactor[1];
  }
  // (kg N/ha) mineral N of the flood and layer 1, the algae's N, layer 1's
  // fresh organic N and what left as ammonia or overflow.
  double totalN() const {
    const FloodN& f = n.Flood;
    return double(f.FloodUrea) + f.FloodAmmonium + f.FloodNitrate + n.Urea[1] + n.Ammonium[1] + n.Nitrate[1] +
           f.AlgalN + n.FreshOrganicN[1] + f.CumAmmoniaLoss + f.CumRunoffN;
  }
  input::Experiment x;
  soilwater::SoilWater sw;
  soilwater::Flood fl;
  soilwater::SoilTemperature st;
  weather::DailyWeather wx;
  SoilN n;
};

TEST(AmmoniumSorption, SolutionAndRetardation) {
  struct Case {
    real C, X;
    SorptionKind kind;
    real solution, retardation;
  };
  // Q = C / 14 x B; exponent 4.1 - min(4, 0.225 X^0.65); S' = Q^E e^-1.83.
  constexpr Case kCases[] = {
      {2, 0, kSoilCompartment, 0.0019222f, 1300.59f},  // no sorption capacity: exponent 4.1
      {2, 18, kSoilCompartment, 0.024302f, 102.872f},
      {0, 18, kSoilCompartment, 0, 1},       // empty soil compartment keeps the caller's 1
      {0, 18, kOxidisedLayer, 0, 21.6890f},  // empty oxidised layer: buffer maximum + 1
      {0, 0, kOxidisedLayer, 0, 1},          // ... which is 0 without capacity
  };
  for (const Case& c : kCases) {
    const Sorbed s = AmmoniumSorption(c.C, 1.25f, c.X, c.kind);
    EXPECT_NEAR(s.Solution, c.solution, c.solution * 1e-4f) << c.C << " " << c.X;
    EXPECT_NEAR(s.Retardation, c.retardation, c.retardation * 1e-4f) << c.C << " " << c.X;
  }
}

TEST(FloodExchange, SoilNitrateDiffusesIntoAnEmptyFlood) {
  // Solution 0.9 x 10 kg / 5e5 L = 18 mg/L against an empty flood, path 5 cm:
  // F = 18 / 5 x sqrt(0.5) x 1.8e-5 x 0.5 x 8640 = 0.197945 kg N/ha.
  for (int steps : {1, 12}) {
    Field f;
    f.layer1(0, 0, 10);
    f.n.Flood.StepsPerDay = steps;
    const real F = Exchange(Species::Nitrate, kFloodExchange, 50, f.x.Soil, f.sw, false, f.n);
    EXPECT_NEAR(F, 0.197945f / steps, 1e-6f);
    EXPECT_NEAR(f.n.Flood.FloodNitrate, F, 1e-7f);
    EXPECT_NEAR(f.n.Flood.FloodNitratePpm, F / 50 * 100, 1e-6f);
    EXPECT_NEAR(f.n.Nitrate[1], 10 - F, 1e-5f);
    EXPECT_NEAR(f.n.NitratePpm[1], (10 - F) * 0.8f, 1e-5f);
  }
}

TEST(FloodExchange, RicherFloodEquilibratesAsSorptionAllows) {
  // E = 20 x 5e5 / 1e6 - 20 = -10; F = -10 (1 - exp(-(e^-22.5 + 0.025) X)).
  struct Case {
    real X, moved;
  };
  constexpr Case kCases[] = {{18, 3.623719f}, {0, 0}, {1e6f, 10}};
  for (const Case& c : kCases) {
    Field f;
    f.layer1(0, 0, 0);
    f.n.Flood.FloodUrea = 20;
    f.n.Flood.SorptionCapacity = c.X;
    const real F = Exchange(Species::Urea, kFloodExchange, 50, f.x.Soil, f.sw, false, f.n);
    EXPECT_NEAR(F, -c.moved, 1e-4f) << c.X;
    EXPECT_NEAR(f.n.Flood.FloodUrea, 20 - c.moved, 1e-4f);
    EXPECT_NEAR(f.n.Urea[1], c.moved, 1e-4f);
  }
}

TEST(FloodExchange, AmmoniumFollowsAChangedSorptionCapacity) {
  // The capacity's sorption terms are kept between calls: a field whose
  // capacity changed must move what a fresh field of the new capacity moves.
  for (real X : {0.0f, 18.0f, 40.0f}) {
    Field fresh, reused;
    fresh.layer1(0, 5, 0);
    reused.layer1(0, 5, 0);
    reused.n.Flood.SorptionCapacity = X + 7;
    Exchange(Species::Ammonium, kFloodExchange, 50, reused.x.Soil, reused.sw, false, reused.n);
    reused.layer1(0, 5, 0);
    reused.n.Flood.FloodAmmonium = reused.n.Flood.FloodAmmoniumPpm = 0;
    fresh.n.Flood.SorptionCapacity = reused.n.Flood.SorptionCapacity = X;
    const real F = Exchange(Species::Ammonium, kFloodExchange, 50, fresh.x.Soil, fresh.sw, false, fresh.n);
    EXPECT_GT(F, 0) << X;
    EXPECT_EQ(Exchange(Species::Ammonium, kFloodExchange, 50, reused.x.Soil, reused.sw, false, reused.n), F)
        << X;
    EXPECT_EQ(reused.n.Flood.FloodAmmonium, fresh.n.Flood.FloodAmmonium) << X;
  }
}

TEST(SurfaceExchange, OxidisedLayerGivesToTheRestOfLayer1) {
  // Oxidised layer 1 cm (ppm factor 8) holding 2 of layer 1's 10 kg nitrate,
  // water 0.4: S_x = (2 - 0.03125) x 0.9 / 4e4 L = 44.297 mg/L, the rest
  // 7.2 / 3.6e5 L = 20 mg/L, path 4 cm: F = -24.297 / 4 x sqrt(0.4) x
  // 1.8e-5 x 0.4 x 8640 = -0.238983.
  Field f;
  f.sw.SoilWater[1] = 0.4f;
  f.oxidisedLayer(1);
  f.layer1(0, 0, 10);
  f.n.Flood.OxNitrate = 2;
  const real F = Exchange(Species::Nitrate, kSurfaceExchange, 0, f.x.Soil, f.sw, false, f.n);
  EXPECT_NEAR(F, -0.238983f, 1e-5f);
  EXPECT_NEAR(f.n.Flood.OxNitrate, 2 + F, 1e-5f);
  EXPECT_NEAR(f.n.Flood.OxNitratePpm, (2 + F) * 8, 1e-4f);
  EXPECT_NEAR(f.n.Nitrate[1], 10, 1e-5f);  // the oxidised layer is part of layer 1
}

TEST(SurfaceExchange, OxidisedLayerReachingHalfOfLayer1MovesNothing) {
  for (real depth : {5.0f, 6.0f, 10.0f, 12.0f}) {
    Field f;
    f.oxidisedLayer(depth);
    f.layer1(3, 4, 5);
    f.n.Flood.OxNitrate = 0.5f;
    for (Species sp : {Species::Urea, Species::Nitrate, Species::Ammonium})
      EXPECT_EQ(Exchange(sp, kSurfaceExchange, 0, f.x.Soil, f.sw, false, f.n), 0) << depth;
    EXPECT_EQ(f.n.Flood.OxNitrate, 0.5f);
    EXPECT_EQ(f.n.Nitrate[1], 5);
    EXPECT_TRUE(std::isfinite(f.n.NitratePpm[1]));
  }
}

TEST(FloodSetUp, OxidisedLayerAndAlgaeFromPercolationAndCarbon) {
  struct Case {
    real percolation, carbon;
    real depth, ammoniumMin, algae;
  };
  // 0.94 P + 0.078 - 0.03 OC - 0.14 P OC, at least 0.01 cm; floor 0.5 ppm of it.
  constexpr Case kCases[] = {
      {0.2f, 1.5f, 0.179f, 0.0111875f, 0.2f},
      {0, 3.0f, 0.01f, 0.000625f, 0.2f},
      {0.2f, 0.3f, 0.2486f, 0.0155375f, 0.1f},
  };
  for (const Case& c : kCases) {
    Field f;
    f.n.OrganicCarbon[1] = c.carbon;
    f.x.Soil.SorptionValue[1] = 18;
    f.fl.PercolationRate = c.percolation;
    f.fl.PercolationFlux[1] = f.fl.PercolationFlux[2] = 0.5f;
    f.layer1(0, 0, 0);
    SetUpFloodChemistry(f.x, f.sw, 0, f.fl, f.n);
    const FloodN& n = f.n.Flood;
    EXPECT_NEAR(n.OxidisedLayerDepth, c.depth, 1e-6f);
    EXPECT_NEAR(n.OxAmmoniumMin, c.ammoniumMin, 1e-7f);
    EXPECT_NEAR(n.OxNitrateMin, c.ammoniumMin / 2, 1e-7f);
    EXPECT_NEAR(n.OxPpmFactor, 1 / (c.depth * 0.125f), 1e-2f);
    EXPECT_EQ(n.Algae, c.algae);
    EXPECT_EQ(n.SorptionCapacity, 18);
    EXPECT_EQ(n.StepsPerDay, 1);
    EXPECT_FALSE(f.fl.FloodChemReset);
    EXPECT_EQ(f.fl.PercolationFlux[2], 0);
  }
}

TEST(FloodSetUp, NewFloodStartsEmptyAndTakesLayer1Concentrations) {
  Field f;
  f.fl.FloodDepth = 40;
  f.fl.PercolationRate = 0.2f;
  f.n.OrganicCarbon[1] = 1.5f;
  f.layer1(0, 2, 4);
  // N an earlier flood left in the water goes to layer 1, not to nowhere.
  f.n.Flood.FloodUrea = 1;
  const double before = f.totalN();
  SetUpFloodChemistry(f.x, f.sw, 0, f.fl, f.n);
  const FloodN& n = f.n.Flood;
  EXPECT_EQ(f.fl.FloodDepthForChem, 40);
  EXPECT_NEAR(f.totalN(), before, 1e-5);
  // One whole day's exchange moved layer-1 N into the new flood.
  EXPECT_GT(n.FloodNitrate, 0);
  EXPECT_GT(f.n.Urea[1], 0.5f);
  // The oxidised layer holds layer 1's concentration: 4 x 0.8 ppm nitrate.
  EXPECT_NEAR(n.OxNitratePpm, 3.2f, 1e-5f);
  EXPECT_NEAR(n.OxNitrate, 3.2f / n.OxPpmFactor, 1e-6f);
  EXPECT_EQ(n.NitrogenIndex, 0.1f);
  EXPECT_EQ(n.SurfaceNitrogenIndex, 0.05f);
}

TEST(PuddledSurfaceDensity, ReconsolidatesOver65DaysAfterTransplanting) {
  // Porosity 1 - 1.25 / 2.65; puddled density 1.25^2 / (porosity + 1.25) =
  // 0.878647, rising by (1.25 - 0.878647) / 65 a day.
  struct Case {
    int daysAfterTransplant;
    real density;
  };
  constexpr Case kCases[] = {{0, 1.25f}, {1, 0.884360f}, {30, 1.050041f}, {65, 1.25f}, {90, 1.25f}};
  for (const Case& c : kCases) {
    Field f;
    f.fl.PuddledField = true;
    f.fl.FloodDepth = 30;
    f.layer1(0, 2, 4);
    SetUpFloodChemistry(f.x, f.sw, c.daysAfterTransplant, f.fl, f.n);
    EXPECT_NEAR(f.n.Flood.PuddledBulkDensity[1], 0.878647f, 1e-5f);
    EXPECT_NEAR(f.n.Flood.PuddledBulkDensity[2], 1.163415f, 1e-5f);
    EXPECT_NEAR(f.n.Flood.SurfaceBulkDensity, c.density, 1e-5f) << c.daysAfterTransplant;
    EXPECT_NEAR(f.n.PpmFactor[1], 1 / (c.density * 0.1f * 10), 1e-5f);
    // Flooded, layer 1 is filled: saturation / porosity, at most 1.
    EXPECT_NEAR(f.n.WaterFilledPorosity[1], std::min(1.0f, 0.5f / (1 - c.density / 2.65f)), 1e-5f);
  }
}

TEST(PuddledSurfaceDensity, TwelveDryDaysAfterTransplantingEndThePuddling) {
  Field f;
  f.fl.PuddledField = true;
  f.n.Flood.PuddledBulkDensity[1] = 0.9f;
  f.n.Flood.PuddledBulkDensity[2] = 1.2f;
  f.n.Flood.OxidisedLayerDepth = 0.2f;
  for (int day = 1; day <= 12; ++day) PuddledSurfaceDensity(f.x, f.sw, day, f.fl, f.n);
  EXPECT_TRUE(f.fl.PuddledField);
  EXPECT_NEAR(f.n.Flood.SurfaceBulkDensity, 0.9f + 12 * 0.35f / 65, 1e-5f);
  PuddledSurfaceDensity(f.x, f.sw, 13, f.fl, f.n);
  EXPECT_FALSE(f.fl.PuddledField);
  EXPECT_EQ(f.n.Flood.SurfaceBulkDensity, 1.25f);
}

TEST(FloodNEvents, OverflowLosesTheSpiltShare) {
  struct Case {
    real depth, runoff;
    real kept, lost;
  };
  constexpr Case kCases[] = {{80, 20, 8, 2}, {0, 50, 0, 10}, {100, 0, 10, 0}};
  for (const Case& c : kCases) {
    Field f;
    f.fl.FloodDepth = c.depth;
    f.n.Flood.FloodUrea = 6;
    f.n.Flood.FloodAmmonium = 3;
    f.n.Flood.FloodNitrate = 1;
    FloodNOverflow(c.runoff, f.fl, f.n);
    const FloodN& n = f.n.Flood;
    EXPECT_NEAR(n.FloodTotalN, c.kept, 1e-5f);
    EXPECT_NEAR(n.FloodUrea, 0.6f * c.kept, 1e-5f);
    EXPECT_NEAR(n.CumRunoffN, c.lost, 1e-5);
    EXPECT_NEAR(n.FloodUreaPpm, 6 * 100 / (c.depth + c.runoff), 1e-5f);
  }
  Field empty;
  empty.fl.FloodDepth = 50;
  FloodNOverflow(30, empty.fl, empty.n);
  EXPECT_EQ(empty.n.Flood.CumRunoffN, 0);
  EXPECT_EQ(empty.n.Flood.FloodUreaPpm, 0);
}

TEST(FloodNEvents, PercolationAndAVanishingFloodMoveNIntoLayer1) {
  Field f;
  f.layer1(0, 1, 1);
  FloodN& n = f.n.Flood;
  n.FloodUrea = 4;
  n.FloodAmmonium = 8;
  FloodNPercolation(0.25f, f.n);
  EXPECT_EQ(n.FloodUrea, 3);
  EXPECT_EQ(n.FloodAmmonium, 6);
  EXPECT_EQ(f.n.Urea[1], 1);
  EXPECT_EQ(f.n.Ammonium[1], 3);
  EXPECT_EQ(n.OxUrea, 1);
  EXPECT_EQ(n.OxAmmonium, 2);
  EXPECT_NEAR(f.n.AmmoniumPpm[1], 3 * 0.8f, 1e-6f);

  n.AlgaeTookN = true;
  n.AlgalN = 5;
  n.Algae = 0.6f;
  FloodNToSoil(f.n);
  EXPECT_EQ(f.n.Urea[1], 4);
  EXPECT_EQ(f.n.Ammonium[1], 9);
  EXPECT_EQ(n.OxAmmonium, 8);
  EXPECT_EQ(f.n.FreshOrganicN[1], 5);
  EXPECT_EQ(n.FloodUrea + n.FloodAmmonium + n.FloodNitrate + n.AlgalN, 0);
  EXPECT_EQ(n.Algae, 0.1f);
  EXPECT_FALSE(n.AlgaeTookN);
}

// A flooded day at 20-30 degC, 20 MJ, no canopy, 5 mm of flood evaporation,
// urea in a 50 mm flood over an oxidised layer of 0.179 cm.
struct FloodDay : Field {
  FloodDay() {
    fl.FloodDepth = fl.FloodDepthForChem = 50;
    sw.FloodEvaporation = 5;
    oxidisedLayer(0.179f);
    layer1(0, 10, 0);
    FloodN& f = n.Flood;
    f.Algae = 0.1f;
    f.AlgalGrowthCap = 0.5f;
    f.NitrogenIndex = 0.1f;
    f.FloodUrea = 10;
    f.SorptionCapacity = 18;
  }
  void day(int dayOfYear) { FloodChemistry(dayOfYear, x, wx, 0, sw, fl, msg, n); }
  paddy::test::CapturedConsole console;
  util::Messages msg{console.console};
};

TEST(FloodChemistry, OneWarmStepOfAQuietDay) {
  // Step 6 only: K = 1, T = 20 + 0.98 x 12 = 31.76 degC. Hydrolysis
  // max(0.01, 0.013) x 0.9 x 10 = 0.117; pH 7 + 0.7 raised by (10 - 4.7769)
  // x light 0.972676 / 10 to 8.20804; NH3 0.234 / (10^0.83534 + 1) =
  // 0.0298298 mg/L, all of it (0.0149149 kg) lost; nitrification
  // 0.060032 x 10 x 0.179 / 10.
  FloodDay f;
  const double before = f.totalN();
  f.day(150);
  const FloodN& n = f.n.Flood;
  EXPECT_EQ(n.StepsPerDay, 1);
  EXPECT_EQ(n.Algae, 0.1f);
  EXPECT_NEAR(n.LightIndex, 0.972676f, 1e-6f);
  EXPECT_EQ(n.TempIndex, 1);
  EXPECT_NEAR(n.HourlyWind, 1.98f, 1e-5f);
  EXPECT_NEAR(n.FloodHydrolysis, 0.117f, 1e-6f);
  EXPECT_NEAR(n.FloodPh, 8.20804f, 1e-4f);
  EXPECT_NEAR(n.FloodAmmoniaPpm, 0.0298298f, 1e-6f);
  EXPECT_NEAR(n.DailyAmmoniaLoss, 0.0149149f, 1e-6f);
  EXPECT_NEAR(n.DailySurfaceNitrification, 0.0107458f, 1e-6f);
  EXPECT_NEAR(f.totalN(), before, 1e-4);
  EXPECT_EQ(f.fl.FloodDepth, 50);
}

TEST(FloodChemistry, AmmoniaLossIsTheLeastOfAmmoniumDissolvedNh3AndTheWindRate) {
  // 20 kg ammonium in 50 mm: 40 mg/L at pH 7.7 gives NH3 1.73547 mg/L,
  // 0.867735 kg in the water. The still air of a day without evaporation
  // (wind term 0.08) carries 0.368699 kg away; 5 mm of evaporation, more
  // than the water holds.
  struct Case {
    real evaporation, loss;
  };
  constexpr Case kCases[] = {{0, 0.368699f}, {5, 0.867735f}};
  for (const Case& c : kCases) {
    FloodDay f;
    f.n.Flood.FloodUrea = 0;
    f.n.Flood.FloodAmmonium = 20;
    f.n.Flood.AlgaeTookN = true;  // they took their N on an earlier day
    f.sw.FloodEvaporation = c.evaporation;
    f.day(150);
    EXPECT_NEAR(f.n.Flood.FloodPh, 7.7f, 1e-5f);
    EXPECT_NEAR(f.n.Flood.FloodAmmoniaPpm, 1.73547f, 1e-4f);
    EXPECT_NEAR(f.n.Flood.DailyAmmoniaLoss, c.loss, 1e-4f) << c.evaporation;
  }
}

TEST(FloodChemistry, NoAmmoniaLossUnderOption7) {
  FloodDay f;
  f.x.NitrogenOption = 7;
  f.day(150);
  EXPECT_EQ(f.n.Flood.DailyAmmoniaLoss, 0);
  EXPECT_EQ(f.n.Flood.CumAmmoniaLoss, 0);
}

TEST(FloodChemistry, TwelveStepsFromAFertilizerToItsTenthDayOrWhileAlgaeAbound) {
  FloodDay f;
  f.n.Flood.AlgalGrowthCap = 0.2f;  // the algae stay scarce
  // A fertilizer application on day 100 sets the end of the fine steps.
  f.n.Flood.FineStepEndDay = 110;
  f.n.Flood.FineStepEnded = false;
  for (int day = 100; day <= 112; ++day) {
    f.day(day);
    EXPECT_EQ(f.n.Flood.StepsPerDay, day < 110 ? 12 : 1) << day;
  }
  // Abundant algae keep twelve steps without fertilizer.
  FloodDay g;
  g.n.Flood.Algae = 0.5f;
  g.n.Flood.NitrogenIndex = 1;
  g.day(150);
  EXPECT_NEAR(g.n.Flood.Algae, 0.625f, 1e-6f);  // (3 - 0.5) x 0.5 x 0.5
  EXPECT_EQ(g.n.Flood.StepsPerDay, 12);
  EXPECT_EQ(g.n.Flood.StepMode, kTwelveStepMode);
}

TEST(FloodChemistry, AlgaeTakeAtMost8KgAndReleaseItAfterTwoDaysOfDecline) {
  FloodDay f;
  f.n.Flood.FloodUrea = 0;
  f.n.Flood.FloodAmmonium = 15;
  f.n.Flood.FloodNitrate = 5;
  const double before = f.totalN();
  f.n.Flood.PreviousAlgae = 1;  // the algae fall today
  f.day(150);
  EXPECT_EQ(f.n.Flood.AlgalN, 8);
  EXPECT_EQ(f.n.Flood.AlgaeDeclineDays, 1);
  // The algae took 5 x 8 / 20 of the nitrate; the rest is in the flood or layer 1.
  EXPECT_NEAR(f.n.Flood.FloodNitrate + f.n.Nitrate[1], 3 + f.n.Flood.DailySurfaceNitrification, 1e-5f);
  f.n.Flood.PreviousAlgae = 1;
  f.day(151);
  EXPECT_TRUE(f.n.Flood.AlgaeDied);
  EXPECT_EQ(f.n.Flood.AlgalN, 0);
  EXPECT_EQ(f.n.FreshOrganicN[1], 8);
  f.day(152);  // no second uptake before the next set-up
  EXPECT_EQ(f.n.Flood.AlgalN, 0);
  EXPECT_NEAR(f.totalN(), before, 1e-3);
}

TEST(FloodChemistry, ADryMeanDepthMovesTheFloodNIntoTheSoil) {
  FloodDay f;
  f.fl.FloodDepth = 0;
  f.fl.FloodDepthForChem = 0;
  f.day(150);
  EXPECT_EQ(f.console.text(), "  ** Soil dried up while in FCHEM **\n");
  EXPECT_EQ(f.n.Flood.FloodUrea, 0);
  EXPECT_EQ(f.n.Urea[1], 10);
  EXPECT_TRUE(f.fl.FloodChemReset);
}

// A dry day after a surface placement: layer 1 at its upper limit, soil at
// 25 degC, urea in the oxidised layer of 0.179 cm.
struct DryDay : Field {
  DryDay() {
    sw.SoilWater[1] = 0.35f;
    sw.SoilEvaporation = 3;
    st.SoilTemp[1] = 25;
    oxidisedLayer(0.179f);
    layer1(5, 2, 1);
    FloodN& f = n.Flood;
    f.OxUrea = 0.5f;
    f.OxAmmonium = 0.1f;
    f.OxNitrate = 0.05f;
    f.Algae = 0.1f;
    f.AlgalGrowthCap = 0.5f;
    f.SurfaceNitrogenIndex = 0.05f;
    n.SurfaceApplication = true;
    n.FertilizerMaterial = 5;
  }
  void day(int dayOfYear) { SurfaceLayerChemistry(dayOfYear, x, wx, 0, sw, fl, st, n); }
};

TEST(SurfaceLayerChemistry, OneStepHydrolysesTheOxidisedLayerUreaAndLosesAmmonia) {
  // Step 6 at 31.76 degC: TF 1, a wet surface WU 1, algae 0.05, base rate
  // 0.25 + 0.075 = 0.325: HYD = 0.325 x 0.5. The exchange inside layer 1
  // keeps layer 1's urea, so it falls by HYD.
  DryDay f;
  const double before = f.totalN();
  f.day(150);
  const FloodN& n = f.n.Flood;
  EXPECT_EQ(n.StepsPerDay, 1);
  EXPECT_EQ(n.Algae, 0.05f);
  EXPECT_EQ(n.LightIndex, 1);  // not saturated
  EXPECT_NEAR(f.n.Urea[1], 5 - 0.1625f, 1e-5f);
  // pH: 7 + 0.85 (amplitude 2 x 0.05 + 0.75), raised by the hydrolysis,
  // 44.69 ppm per kg x 0.1625 kg: (10 - 3.285) x light 0.8245 / 10 = 0.554.
  EXPECT_NEAR(n.SurfacePh, 8.4036f, 1e-3);
  // Ammonia: 44.69 x 0.2625 = 11.73 ppm of ammonium, 2.188 ppm as NH3 at
  // 304.91 K; H = 0.0030394, Y = 0.5141; wind 7.15 x 1.22 = 8.723:
  // V = 0.00086 Y^2 W + 0.0014 W + 0.0012 Y = 0.001983 + 0.012212 + 0.000617.
  EXPECT_NEAR(n.SurfaceAmmoniaPpm, 2.1877f, 1e-3);
  EXPECT_NEAR(n.DailyAmmoniaLoss, 0.014812f, 2e-5);
  EXPECT_NEAR(f.totalN(), before, 1e-4);
}

TEST(SurfaceLayerChemistry, NothingWithoutASurfacePlacementNoAmmoniaUnderOption8) {
  DryDay f;
  f.n.SurfaceApplication = false;
  f.day(150);
  EXPECT_EQ(f.n.Urea[1], 5);
  EXPECT_EQ(f.n.Flood.Algae, 0.1f);

  DryDay g;
  g.x.NitrogenOption = 8;
  const double before = g.totalN();
  g.n.Flood.FineStepEnded = false;
  g.n.Flood.FineStepEndDay = 160;
  g.day(150);
  EXPECT_EQ(g.n.Flood.StepsPerDay, 12);
  EXPECT_EQ(g.n.Flood.DailyAmmoniaLoss, 0);
  EXPECT_NEAR(g.totalN(), before, 1e-4);
}

TEST(UreaBroadcast, StaysInTheFloodOrEntersTheDrySurface) {
  // 50 kg N/ha of urea broadcast (method 1: no soil share) on day 150.
  for (real depth : {50.0f, 0.0f}) {
    FloodDay f;
    f.fl.FloodDepth = f.fl.FloodDepthForChem = depth;
    f.sw.SoilWater[1] = 0.5f;
    f.st.SoilTemp[1] = 25;
    f.n.Flood.FloodUrea = 0;
    f.x.FertilizerCode = 'R';
    f.x.Fertilizer.rec[1] = {98150, 5, "ME001", 0, 50};
    f.x.Fertilizer.count = 1;
    control::RunControl rc;
    rc.Today = 98150;
    rc.DayOfYear = 150;
    const double before = f.totalN();
    ApplyFertilizer(rc, f.x, 1, depth, f.console.console, f.n);
    const FloodN& n = f.n.Flood;
    EXPECT_NEAR(f.totalN(), before + 50, 1e-4);
    EXPECT_TRUE(f.n.SurfaceApplication);
    if (depth > 0) {
      EXPECT_EQ(n.FloodUrea, 50);
      EXPECT_EQ(f.n.Urea[1], 0);
      f.day(150);
      EXPECT_GT(n.FloodHydrolysis, 0);
      EXPECT_GT(n.FloodUrea, 25);  // most of it is still in the water tonight
    } else {
      EXPECT_EQ(n.FloodUrea, 0);
      EXPECT_EQ(f.n.Urea[1], 50);
      EXPECT_EQ(n.OxUrea, 50);
      SurfaceLayerChemistry(150, f.x, f.wx, 0, f.sw, f.fl, f.st, f.n);
      EXPECT_LT(f.n.Urea[1], 50);  // the oxidised layer hydrolyses it
      EXPECT_LE(n.OxUrea, f.n.Urea[1]);
      EXPECT_EQ(n.FloodUrea + n.FloodAmmonium + n.FloodNitrate, 0);
    }
    // Fine steps for ten days after the application.
    EXPECT_EQ(n.StepsPerDay, 12);
    EXPECT_EQ(n.FineStepEndDay, 160);
    EXPECT_NEAR(f.totalN(), before + 50, 1e-3);
  }
}

}  // namespace
}  // namespace paddy::soiln::test

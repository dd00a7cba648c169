// The daily P step: the stress factor from supply and demand, uptake with the
// refill of labile P, root P and its return to the residues, the days that
// skip the crop, the table interpolation, the pool exchange, fertilizer P
// with its schedule rules, and the balance check.
#include <gtest/gtest.h>

#include "phosphorus/chemical_fixture.h"
#include "phosphorus/phosphorus.h"
#include "support/test_support.h"

namespace paddy::phosphorus {
namespace {

// One layer of 10 cm at 1 g/cm3 (1 kg P/ha per mg P/kg), roots filling it and
// taking up water fast enough that the whole supply is reachable; every rate
// constant 0, so only the crop moves P.
Phosphorus OneLayer(double labile) {
  Phosphorus p;
  p.Rates = RateConstants{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0};
  p.Rates.k_live_2_dead = 0.1;
  p.LayerCount = 1;
  p.Thickness[1] = p.Bottom[1] = 10;
  p.BulkDensity[1] = p.MassFactor[1] = p.InverseMassFactor[1] = 1;
  p.Pool.ch_labile[1] = labile;
  p.FirstUptake = false;
  return p;
}

struct Crop {
  Layers<real> rlv, water;
  CropMasses m;
  Crop(double tops, double roots) {
    rlv[1] = 10;
    water[1] = 1;
    m.Tops = tops;
    m.Roots = roots;
    m.Stage = 1;
  }
};

// Tops of 1000 kg/ha without roots or grain at stage 1 (0.43 % P) and no P
// yet: the demand is 4.3 kg P/ha; the supply is half of labile P.
TEST(PlantP, StressFactorFromSupplyAndDemand) {
  struct Case {
    double labile, stress, uptake;
  };
  const Case cases[] = {
      {20, 1, 4.3},         // supply 10 covers the demand
      {8.6, 1, 4.3},        // supply just equal to it
      {4.3, 0.9375, 2.15},  // half of it: 1 - 0.5^4
      {0, 0, 0},            // nothing to take up
  };
  for (const Case& k : cases) {
    Phosphorus p = OneLayer(k.labile);
    Crop crop(1000, 0);
    paddy::test::CapturedConsole c;
    PlantAndTransformations(crop.m, crop.rlv, crop.water, p, c.console);
    EXPECT_NEAR(p.PStressPhoto, k.stress, 1e-6) << k.labile;
    EXPECT_NEAR(p.PlantP, k.uptake, 1e-6) << k.labile;
    EXPECT_NEAR(p.LayerUptake[1], k.uptake, 1e-6) << k.labile;
    EXPECT_NEAR(p.CumUptakeTops, k.uptake, 1e-6) << k.labile;
    EXPECT_NEAR(p.Pool.ch_labile[1], k.labile - k.uptake, 1e-6) << k.labile;
    EXPECT_NEAR(p.OptimumConc, 0.0043, 1e-9);
  }
}

TEST(PlantP, UptakeBelowTheInitialLabilePIsRefilledAtTheCropsCost) {
  Phosphorus p = OneLayer(16);
  p.Pool.ch_labile_0[1] = 15;
  Crop crop(1000, 0);
  paddy::test::CapturedConsole c;
  PlantAndTransformations(crop.m, crop.rlv, crop.water, p, c.console);
  // 4.3 taken, 3.3 of it refilled: the crop keeps 1.0.
  EXPECT_DOUBLE_EQ(p.Pool.ch_labile[1], 15);
  EXPECT_NEAR(p.PlantP, 1.0, 1e-6);
  EXPECT_NEAR(p.LayerUptake[1], 1.0, 1e-6);
}

TEST(PlantP, RootPDiesIntoTheResiduesAndHarvestablePFollowsThePlant) {
  Phosphorus p = OneLayer(100);
  p.PlantP = 5;
  Crop crop(1000, 250);
  crop.m.HarvestStover = 500;
  paddy::test::CapturedConsole c;
  PlantAndTransformations(crop.m, crop.rlv, crop.water, p, c.console);
  // Optimum content D = 0.0043 x (250 + 1000) = 5.375 kg/ha; demand
  // (0.0043 - 5/1250) x 1250 = 0.375; root P = 0.0043 x 5 x 250 / D = 1,
  // a tenth of it dies.
  EXPECT_NEAR(p.RootP, 1.0, 1e-6);
  EXPECT_NEAR(p.PlantP, 5 + 0.375 - 0.1, 1e-6);
  EXPECT_NEAR(p.Pool.ch_res_rap[1], 0.1 * 1.7 / 2.7, 1e-9);
  EXPECT_NEAR(p.Pool.ch_res_slo[1], 0.1 * 1.0 / 2.7, 1e-9);
  EXPECT_DOUBLE_EQ(p.DeadP, 0);  // returned the same day
  EXPECT_NEAR(p.HarvestableP, 0.0043 * 500 * p.PlantP / 5.375, 1e-9);
  EXPECT_EQ(c.text(), "");
}

TEST(PlantP, PlantPBelowZeroIsReported) {
  Phosphorus p = OneLayer(10);
  p.Pool.ch_labile_0[1] = 50;  // the refill exceeds the uptake
  Crop crop(1000, 0);
  paddy::test::CapturedConsole c;
  PlantAndTransformations(crop.m, crop.rlv, crop.water, p, c.console);
  EXPECT_LT(p.PlantP, 0);
  EXPECT_NE(c.text().find(" Plant P is negative [chem_par]\n"), std::string::npos);
}

// Without roots in layer 1, outside stages 1-6 or without tops the crop
// takes nothing and keeps its stress factor, but the pools still exchange.
TEST(PlantP, DaysWithoutUptakeStillExchange) {
  struct Case {
    const char* what;
    real rlv1;
    int stage;
    double tops;
  };
  const Case cases[] = {
      {"no roots in layer 1", 0, 1, 1000}, {"before sowing", 10, 7, 1000}, {"no tops", 10, 1, 0}};
  for (const Case& k : cases) {
    Phosphorus p = OneLayer(20);
    p.PStressPhoto = 0.5f;
    p.PlantP = 3;
    p.Pool.ch_fert[1] = 10;
    p.Rates.k_fert_2_labile = 0.5;
    p.RateFactor = 1;
    Crop crop(k.tops, 0);
    crop.rlv[1] = k.rlv1;
    crop.m.Stage = k.stage;
    paddy::test::CapturedConsole c;
    PlantAndTransformations(crop.m, crop.rlv, crop.water, p, c.console);
    EXPECT_FLOAT_EQ(p.PStressPhoto, 0.5f) << k.what;
    EXPECT_DOUBLE_EQ(p.PlantP, 3) << k.what;
    EXPECT_DOUBLE_EQ(p.OptimumConc, 0) << k.what;
    EXPECT_DOUBLE_EQ(p.Pool.ch_fert[1], 5) << k.what;
    EXPECT_DOUBLE_EQ(p.Pool.ch_labile[1], 25) << k.what;
  }
}

TEST(TabexAG, InterpolatesAndExtrapolatesFromTheEndPairs) {
  const real xs[] = {1, 3, 6}, ys[] = {0.0043f, 0.003f, 0.0006f};
  struct Case {
    real x, y;
  };
  const Case cases[] = {{1, 0.0043f}, {2, 0.00365f}, {3, 0.003f},  {4.5f, 0.0018f},
                        {6, 0.0006f}, {0, 0.00495f}, {7, -0.0002f}};
  for (const Case& k : cases) {
    paddy::test::CapturedConsole c;
    EXPECT_NEAR(TabexAG(xs, ys, k.x, 3, c.console), k.y, 1e-8) << k.x;
    // Only a result at or below 0 is reported.
    EXPECT_EQ(c.text().find("Interpolated y is non-positive [tabex_AG]") != std::string::npos, k.y <= 0)
        << k.x;
  }
}

TEST(PoolExchange, ForwardAndBackwardFlowsFromNonEmptyPools) {
  struct Case {
    double A, B, kAB, kBA, rf, A1, B1;
  };
  const Case cases[] = {
      {10, 4, 0.1, 0.5, 0.5, 10 - 0.5 + 1, 4 + 0.5 - 1},  // both ways, scaled by the rate factor
      {10, 4, 0.1, 0, 1, 9, 5},                           // one way
      {1e-7, 4, 0.1, 0, 1, 1e-7, 4},                      // a pool this small gives nothing
      {10, 4, 0.1, 0.5, 0, 10, 4},                        // rate factor 0: nothing moves
  };
  for (const Case& k : cases) {
    double A = k.A, B = k.B;
    PoolExchange(A, B, k.kAB, k.kBA, k.rf);
    EXPECT_DOUBLE_EQ(A, k.A1);
    EXPECT_DOUBLE_EQ(B, k.B1);
  }
}

// The fixture's three layers (bottoms 5, 15, 30 cm) with one schedule entry.
Phosphorus Layered(double depth, double amount) {
  Phosphorus p;
  p.LayerCount = 3;
  const double thickness[] = {5, 10, 15}, f[] = {0.5, 1.2, 2.1}, inv[] = {2, 0.833333, 0.47619};
  for (int L = 1; L <= 3; ++L) {
    p.Thickness[L] = thickness[L - 1];
    p.Bottom[L] = (L == 1 ? 0 : p.Bottom[L - 1]) + thickness[L - 1];
    p.Top[L] = p.Bottom[L] - thickness[L - 1];
    p.MassFactor[L] = f[L - 1];
    p.InverseMassFactor[L] = inv[L - 1];
  }
  p.Plan.Count = 1;
  p.Plan.Date[1] = 1100;
  p.Plan.Material[1] = "FE006";
  p.Plan.Depth[1] = depth;
  p.Plan.Amount[1] = amount;
  return p;
}

TEST(Fertilizer, SharesOfTheIncorporationDepth) {
  struct Case {
    double depth;
    double kg[3];  // added to layers 1 to 3 (kg P/ha)
  };
  const Case cases[] = {
      {0, {6, 0, 0}},       // on the surface: the top layer
      {20, {1.5, 3, 1.5}},  // 5/20, 10/20 and the 5 cm of layer 3 above 20 cm
      {15, {2, 4, 0}},      // down to a layer bottom
      {100, {1, 2, 3}},     // below the profile: by thickness over the profile
  };
  for (const Case& k : cases) {
    Phosphorus p = Layered(k.depth, 6);
    control::RunControl rc;
    rc.Today = 1100;
    rc.RunMode = 'N';
    paddy::test::CapturedConsole c;
    ApplyFertilizer(rc, p, c.console);
    EXPECT_DOUBLE_EQ(p.FertilizerToday, 6);
    EXPECT_DOUBLE_EQ(p.FertilizerToDate, 6);
    for (int L = 1; L <= 3; ++L)
      EXPECT_NEAR(p.Pool.ch_fert[L], k.kg[L - 1] * p.InverseMassFactor[L], 1e-12) << k.depth << " " << L;
    EXPECT_EQ(c.text().find("sum_prof"), std::string::npos);
  }
}

TEST(Fertilizer, ReportWaitsOnlyInInteractiveModes) {
  for (char mode : {'I', 'N', 'Q'}) {
    Phosphorus p = Layered(20, 6);
    control::RunControl rc;
    rc.Today = 1100;
    rc.RunMode = mode;
    paddy::test::CapturedConsole c;
    ApplyFertilizer(rc, p, c.console);
    const std::string& out = c.text();
    EXPECT_NE(out.find("  Applied on  1100 kg =   6.00 material = FE006\n  Amount added to-date =   6.00\n"
                       "  Layer of incorporation =  3\n  Todays additions (kg):\n  Layer #  kg\n"
                       "      1  1.50\n      2  3.00\n      3  1.50\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find(util::kEnterPrompt) != std::string::npos, mode == 'I') << mode;
  }
}

// Only the entry after the last one applied is ever compared with today.
TEST(Fertilizer, ScheduleRules) {
  Phosphorus p = Layered(0, 0);
  Schedule& plan = p.Plan;
  const YearDay dates[] = {1100, 1101, 1101, 1102};
  const double amounts[] = {0, 5, 5, 5};
  plan.Count = 4;
  for (int k = 1; k <= 4; ++k) {
    plan.Date[k] = dates[k - 1];
    plan.Amount[k] = amounts[k - 1];
  }
  control::RunControl rc;
  rc.RunMode = 'N';
  paddy::test::CapturedConsole c;
  rc.Today = 1100;
  ApplyFertilizer(rc, p, c.console);
  EXPECT_EQ(plan.LastApplied, 1);  // a zero amount advances without a report
  EXPECT_EQ(c.text(), "");
  for (YearDay day : {1101, 1102, 1103}) {
    rc.Today = day;
    ApplyFertilizer(rc, p, c.console);
  }
  // The second entry of day 1101 never comes, and it holds back day 1102's.
  EXPECT_EQ(plan.LastApplied, 2);
  EXPECT_DOUBLE_EQ(p.FertilizerToDate, 5);
}

TEST(Fertilizer, RunModeNComparesTheDayOfYear) {
  for (char mode : {'N', 'I'}) {
    Phosphorus p = Layered(0, 4);
    p.Plan.Date[1] = 99100;
    control::RunControl rc;
    rc.RunMode = mode;
    rc.Today = 1100;
    paddy::test::CapturedConsole c("\n");
    ApplyFertilizer(rc, p, c.console);
    EXPECT_EQ(p.Plan.LastApplied, mode == 'N' ? 1 : 0) << mode;
  }
}

// The first day of a run without a crop: the chemical data file builds the
// pools and the balance check compares them with the fractions' total P.
struct FirstDay {
  test::Run run{'N'};
  crop::Crop crop;
  soilwater::SoilWater sw;
  Phosphorus p;
  paddy::test::CapturedConsole c;
  explicit FirstDay(const test::ChemFile& file) {
    paddy::test::WriteFile(test::kDataName, file.text());
    DailyP(paddy::test::Disk(), run.rc, run.x, sw, crop, p, c.console);
  }
};

test::ChemFile TwoOfEach() {
  test::ChemFile file;
  file.fractions = {test::FractionRow(1, 30, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 80, 100})};
  return file;
}

TEST(BalanceCheck, SilentWhenThePoolMatrixCarriesEveryFractionOnce) {
  paddy::test::ScratchDir dir;
  FirstDay day(TwoOfEach());
  EXPECT_NEAR(day.p.BalanceError, 0, 1e-9);
  EXPECT_EQ(day.c.text().find("chem_err"), std::string::npos);
  EXPECT_TRUE(day.c.console.diagnostics().empty());
  EXPECT_NEAR(day.p.TotalP, 100 * (0.5 + 1.2 + 2.1) - day.p.ErodedP - day.p.RunoffP, 1e-9);
}

TEST(BalanceCheck, SpeaksWhenThePoolMatrixCreatesP) {
  paddy::test::ScratchDir dir;
  test::ChemFile file = TwoOfEach();
  file.matrix[1][test::PiRe - 1] = 1;  // Pi_Re into the active inorganic pool as well as the labile one
  FirstDay day(file);
  // 2 mg/kg counted twice in layers of 0.5, 1.2 and 2.1 kg P/ha per mg/kg.
  EXPECT_NEAR(day.p.BalanceError, -2 * (0.5 + 1.2 + 2.1), 1e-9);
  EXPECT_NE(day.c.text().find("           |   Error    =   -7.6000000 Day =  1100 (chem_err)|\n"),
            std::string::npos)
      << day.c.text();
  EXPECT_NE(day.c.text().find("  Total in.active = "), std::string::npos);
  // The caller sees the failure as well as the console text.
  ASSERT_EQ(day.c.console.diagnostics().size(), 1u);
  const util::Diagnostic& d = day.c.console.diagnostics()[0];
  EXPECT_EQ(d.check, "phosphorus balance");
  EXPECT_NE(d.text.find("-7.6 kg P/ha"), std::string::npos) << d.text;
}

// With every rate constant 0 only fertilizer, uptake and root turnover move
// P, and the balance closes day after day with the crop's P counted in.
TEST(BalanceCheck, ClosesThroughFertilizerUptakeAndRootTurnover) {
  paddy::test::ScratchDir dir;
  test::ChemFile file = TwoOfEach();
  file.applications = {test::ApplicationRow(1, 1102, "FE006", 10, 8)};
  paddy::test::WriteFile(test::kDataName, file.text());
  test::Run run('N');
  run.rc.AreaFactor = 1000;  // 100 plants/m2
  crop::Crop crop;
  crop.CropStage = 1;
  crop.Biomass = 1;
  crop.RootWeight = 0.3f;
  for (int L = 1; L <= 3; ++L) crop.RootLengthDensity[L] = 1.0f / L;
  soilwater::SoilWater sw;
  for (int L = 1; L <= 3; ++L) sw.LayerUptake[L] = 0.05f;
  Phosphorus p;
  p.Rates = RateConstants{0, 0, 0, 0, 0, 0.1, 0, 0, 0, 0, 0, 0, 0, 0, 0.5, 0, 0};
  paddy::test::CapturedConsole c;
  double fertilizer = 0;
  for (YearDay day = 1100; day <= 1105; ++day) {
    run.rc.Today = day;
    crop.Biomass *= 1.3f;
    DailyP(paddy::test::Disk(), run.rc, run.x, sw, crop, p, c.console);
    // What moves between kg/ha and mg/kg through the inverse mass factors,
    // rounded to 6 decimals, may miss by a millionth of itself.
    EXPECT_NEAR(p.BalanceError, 0, 1e-5) << day;
    fertilizer += p.FertilizerToday;
  }
  EXPECT_DOUBLE_EQ(fertilizer, 8);
  EXPECT_EQ(c.text().find("chem_err"), std::string::npos);
  // Pools that nothing but the crop and the fertilizer touch stay as built.
  EXPECT_NEAR(p.Pool.ch_in_st[2], 2 * 3 + 80, 1e-12);
  EXPECT_GT(p.PlantP, 0);
  EXPECT_GT(p.Pool.ch_res_rap[1], 0);
}

}  // namespace
}  // namespace paddy::phosphorus

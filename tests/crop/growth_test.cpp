// Daily growth of the plant: assimilation with its CO2, light and
// temperature factors, leaf appearance, the partitioning of the stages, the
// plant totals and the initialisations at heading and at grain filling.
// Expected values are worked out from the rules by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

// A plant of 25 per m2 in 0.2 m rows with a leaf area index of 1, on a day of
// 20 MJ/m2 and 30/22 degC at 330 ppm, with neither water nor N simulated.
// Its potential assimilate is then 0.7949961 g per plant (interception
// 0.5993299, 6.85 x 10^0.65 / 25^0.975 = 1.3264750).
struct Plant {
  control::RunControl rc;
  input::Experiment x;
  input::SpeciesParams sp;
  weather::Weather w;
  soilwater::SoilWater sw;
  soilwater::WaterStress stress;
  soilwater::Flood fl;
  phosphorus::Phosphorus p;
  soiln::SoilN n;
  Crop cr;

  Plant() {
    x.WaterSwitch = 'N';
    x.NitrogenSwitch = 'N';
    input::Cultivar& cv = x.Cult;
    cv.JuvenileTT = 480;
    cv.PhotoSensitivity = 300;
    cv.GrainFillTT = 400;
    cv.CriticalDayLength = 12;
    cv.SpikeletCoef = 55;
    cv.KernelWeightPot = 0.025f;
    cv.TilleringCoef = 1;
    cv.TempTolerance = 1;
    w.Day.SolarRad = 20;
    w.Day.TempMax = 30;
    w.Day.TempMin = 22;
    w.Day.Co2Ppm = 330;
    rc.Today = 1100;
    rc.DayOfYear = 100;
    cr.PlantPop = 25;
    cr.RowSpacing = 0.2f;
    cr.LeafAreaIndex = 1;
    cr.CropStage = 1;
    cr.LeafNumber = 5;
    cr.DailyTT = 16.6f;
    cr.JuvenileTT = 480;
    cr.JuvenileTTCultivar = 480;
    cr.PiToHeadingTT = 500;
    cr.HeadingCarryTT = 150;
    for (int j = 1; j <= 8; ++j) {
      const real J = static_cast<real>(j);
      cr.HourWeights[j] = 0.931f + 0.114f * J - 0.0703f * J * J + 0.0053f * J * J * J;
    }
  }
  void grow() {
    rc.TempMean = (w.Day.TempMax + w.Day.TempMin) / 2;
    Growth({rc, x, sp, w, sw, fl}, stress, p, cr, n);
  }
};

constexpr real kPotential = 0.7949961f;           // (g/day) potential assimilate of the plain plant
constexpr real kAssimilate = 0.99f * kPotential;  // PT is 0.99 at 30/22 degC

TEST(Assimilation, Co2FactorInterpolatesTheSpeciesTable) {
  struct Case {
    real co2, factor;
  };
  constexpr Case kCases[] = {
      {330, 1.0f}, {385, 1.04f}, {110, 0.355f}, {0, 0}, {-5, 0}, {9999, 1.5f}, {20000, 1.5f},
  };
  for (const Case& c : kCases) {
    Plant pl;
    pl.w.Day.Co2Ppm = c.co2;
    pl.grow();
    EXPECT_NEAR(pl.cr.AssimilatePot, kPotential * c.factor, 1e-5) << c.co2;
  }
}

TEST(Assimilation, InterceptionFollowsTheRows) {
  // k = exp(-0.85 x 0.525 x RowSpacing); I = 1 - min(exp(-LAI k), exp(-0.625 LAI)).
  struct Case {
    real rowSpacing, lai, interception;
  };
  constexpr Case kCases[] = {
      {0.2f, 1, 0.5993299f},  // k = 0.9146169
      {0.2f, 3, 0.9356778f},  // a closing canopy
      {0, 1, 0.6321206f},     // k = 1
      {1.0f, 1, 0.4727201f},  // k = 0.6399
      {2.0f, 1, 0.4647386f},  // k = 0.4096: the 0.625 of a closed canopy holds
      {0.2f, 0, 0},
  };
  for (const Case& c : kCases) {
    Plant pl;
    pl.cr.RowSpacing = c.rowSpacing;
    pl.cr.LeafAreaIndex = c.lai;
    pl.grow();
    EXPECT_NEAR(pl.cr.AssimilatePot, c.interception * 1.3264750f, 1e-5) << c.rowSpacing << " " << c.lai;
  }
}

TEST(Assimilation, LeastOfStressesAndTemperatureLimitsIt) {
  // PT = 1 - 0.0025 x ((0.75 TempMax + 0.25 TempMin) - 26)^2, within 0..1.
  struct Case {
    const char* what;
    real tmax, tmin, water, nitrogen, phosphorus, factor;
  };
  constexpr Case kCases[] = {
      {"30/22 degC gives a day temperature of 28", 30, 22, 1, 1, 1, 0.99f},
      {"hot", 40, 30, 1, 1, 1, 0.669375f},
      {"cool", 10, 6, 1, 1, 1, 0.2775f},
      {"too hot to assimilate", 50, 40, 1, 1, 1, 0},
      {"water", 30, 22, 0.5f, 1, 1, 0.5f},
      {"nitrogen", 30, 22, 1, 0.4f, 1, 0.4f},
      {"phosphorus", 30, 22, 1, 1, 0.3f, 0.3f},
  };
  for (const Case& c : kCases) {
    Plant pl;
    pl.w.Day.TempMax = c.tmax;
    pl.w.Day.TempMin = c.tmin;
    pl.stress.WaterStressPhoto = c.water;
    pl.cr.NStress = c.nitrogen;
    pl.p.PStressPhoto = c.phosphorus;
    pl.grow();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(pl.cr.AssimilatePot, kPotential, 1e-5);
    // The day's assimilate never drops below 0.0001 g.
    EXPECT_NEAR(pl.cr.Assimilate, std::max(c.factor * kPotential, 0.0001f), 1e-5);
  }
}

TEST(Expansion, TemperatureFactorOverEightPeriodsOfTheDay) {
  // W(j) = 0.98, 0.9202, 0.7834, 0.6014, 0.406, 0.229, 0.1022, 0.0574.
  struct Case {
    real tmax, tmin, TE;
  };
  constexpr Case kCases[] = {
      {30, 22, 1},          // 14..32 all day
      {20, 10, 0.769606f},  // five periods above 14, three at 0.021 x (T - 9)
      {38, 26, 0.80725f},   // four periods above 32 at 0.0125 x (42 - T)
      {45, 35, 0.263f},     // three periods at 42 or above count nothing
      {8, 2, 0},            // the maximum below the base temperature
  };
  for (const Case& c : kCases) {
    Plant pl;
    pl.w.Day.TempMax = c.tmax;
    pl.w.Day.TempMin = c.tmin;
    pl.grow();
    EXPECT_NEAR(pl.cr.ExpansionTempFactor, c.TE, 1e-5) << c.tmax << "/" << c.tmin;
  }
}

TEST(LeafAppearance, TwiceTheRateWhileLeavesAreInitiated) {
  // I = DailyTT / (PF x PHIN) with DailyTT 16.6 and PHIN 83; initiation
  // ends 20 + PHIN before PiToHeadingTT (500 - 103 = 397).
  struct Case {
    int stage;
    real leaves, stageTT, after;
    int count;
  };
  constexpr Case kCases[] = {
      {2, 8, 0, 8.4f, 8},           // PF = 1
      {2, 9, 0, 9.4f, 9},           // PF = 1 up to 9 leaves
      {2, 9.2f, 0, 9.541880f, 10},  // PF = 1.17
      {1, 4, 0, 4.480769f, 4},      // PF = 0.832
      {1, 0.3f, 0, 0.989180f, 1},   // the count is at least 1
      {3, 10, 396, 10.32f, 10},     // PF = 1.25, still initiating
      {3, 10, 397, 10.16f, 10},     // once only
      {4, 10, 0, 10.16f, 7},        // the count stays as it was after heading
  };
  for (const Case& c : kCases) {
    Plant pl;
    pl.cr.CropStage = c.stage;
    pl.cr.LeafNumber = c.leaves;
    pl.cr.StageTT = c.stageTT;
    pl.cr.LeafCount = 7;
    pl.grow();
    EXPECT_NEAR(pl.cr.LeafNumber, c.after, 1e-5) << c.stage << " " << c.leaves;
    EXPECT_EQ(pl.cr.LeafCount, c.count) << c.stage << " " << c.leaves;
  }
}

TEST(LeafGrowth, NoLeafAreaBeforeTheFirstLeaf) {
  // Young transplanted seedlings can start with a leaf number below 0; it
  // stays at or below 0 after the day's leaf appearance (-1 + 0.81 leaves).
  for (real leaves : {-1.0f, -2.0f, -10.0f}) {
    Plant pl;
    pl.cr.LeafNumber = leaves;
    const real area = pl.cr.MainLeafArea, weight = pl.cr.MainLeafWeight;
    pl.grow();
    EXPECT_EQ(pl.cr.MainLeafArea, area) << leaves;
    EXPECT_EQ(pl.cr.MainLeafWeight, weight) << leaves;
    EXPECT_NEAR(pl.cr.DailyRootGrowth, kAssimilate, 1e-5) << leaves;  // all to the roots
    EXPECT_TRUE(std::isfinite(pl.cr.LeafNumber));
    EXPECT_GE(pl.cr.LeafAreaIndex, 0);
  }
  // At -10 leaves the rate factor 0.068 x N + 0.56 is below 0: no leaf appears.
  Plant pl;
  pl.cr.LeafNumber = -10;
  pl.grow();
  EXPECT_EQ(pl.cr.LeafNumber, -10);
}

TEST(Partitioning, JuvenilePlantGrowsStemsAndTillersFromTheSeventhLeaf) {
  // Five leaves: G = 0.5412020 cm2, GL = 0.0045 x G, the roots take the rest.
  Plant young;
  young.cr.LeafNumber = 5;
  const real stem = young.cr.MainStemWeight, area = young.cr.MainLeafArea;
  young.grow();
  EXPECT_EQ(young.cr.MainStemWeight, stem);
  EXPECT_NEAR(young.cr.MainLeafArea - area, 0.5412020f, 1e-5);
  EXPECT_NEAR(young.cr.DailyRootGrowth, kAssimilate - 0.0045f * 0.5412020f, 1e-5);
  EXPECT_EQ(young.cr.TillerAssimilate, 0);

  // Seven leaves: the leaves get at least 0.4 A, stems 15 % of that, roots
  // 0.25 A and the tillers the remaining 0.29 A.
  Plant older;
  older.cr.LeafNumber = 7;
  const real leafWeight = older.cr.MainLeafWeight, leafArea = older.cr.MainLeafArea,
             stemWeight = older.cr.MainStemWeight;
  older.grow();
  const real A = kAssimilate;
  EXPECT_NEAR(older.cr.MainLeafWeight - leafWeight, 0.4f * A, 1e-5);
  EXPECT_NEAR(older.cr.MainLeafArea - leafArea, 0.4f * A / 0.0045f, 1e-3);
  EXPECT_NEAR(older.cr.MainStemWeight - stemWeight, 0.06f * A, 1e-5);
  EXPECT_NEAR(older.cr.DailyRootGrowth, 0.25f * A, 1e-5);
  EXPECT_NEAR(older.cr.TillerAssimilate, 0.29f * A, 1e-5);
  EXPECT_EQ(older.cr.StemWeight, older.cr.MainStemWeight);
}

TEST(Partitioning, SeedReservePaysForLeavesTheAssimilateCannot) {
  // A dark day: A is tiny, the leaves want more than 0.65 A, and the seed
  // reserve pays the difference.
  Plant pl;
  pl.w.Day.SolarRad = 0.0002f;
  pl.cr.SeedReserve = 0.025f;
  pl.grow();
  const real A = 0.99f * pl.cr.AssimilatePot;
  const real GL = pl.cr.MainLeafWeight - 0.001f;
  ASSERT_GT(GL, 0.65f * A);
  EXPECT_NEAR(pl.cr.DailyRootGrowth, 0.35f * A, 1e-7);
  EXPECT_NEAR(pl.cr.SeedReserve, 0.025f - (GL - 0.65f * A), 1e-7);

  // An exhausted reserve: leaves get 0.65 A and the reserve stays at 0.
  Plant spent;
  spent.w.Day.SolarRad = 0.0002f;
  spent.cr.SeedReserve = 1e-9f;
  spent.grow();
  EXPECT_EQ(spent.cr.SeedReserve, 0);
  EXPECT_NEAR(spent.cr.MainLeafWeight - 0.001f, 0.65f * 0.99f * spent.cr.AssimilatePot, 1e-8);
}

TEST(Partitioning, PanicleStageTakesTheTillersShareFromLeavesAndStemsTogether) {
  // Stage 3, 100 degC day in, yesterday's carry 0.1 g, TilleringCoef 0.5,
  // DailyTT 10, 15 leaves: G = 0.6765283, GL = 0.0687209, GS = 0.05,
  // X = 0.5502683; the tillers get 0.5 X and leaves and stems share the other
  // half in proportion to GL and GS as they stood.
  Plant pl;
  pl.x.Cult.TilleringCoef = 0.5f;
  pl.cr.CropStage = 3;
  pl.cr.StageTT = 100;
  pl.cr.LeafNumber = 15;
  pl.cr.DailyTT = 10;
  pl.cr.TillerCarry = 0.1f;
  const real MLW = pl.cr.MainLeafWeight, MSW = pl.cr.MainStemWeight, MLA = pl.cr.MainLeafArea;
  pl.grow();
  EXPECT_NEAR(pl.cr.MainLeafWeight - MLW, 0.2279807f, 1e-5);
  EXPECT_NEAR(pl.cr.MainStemWeight - MSW, 0.1658744f, 1e-5);
  EXPECT_NEAR(pl.cr.MainLeafArea - MLA, 41.45104f, 2e-3);
  EXPECT_NEAR(pl.cr.TillerAssimilate, 0.2751342f, 1e-5);
  EXPECT_NEAR(pl.cr.TillerCarry, 0.2751342f, 1e-5);
  EXPECT_NEAR(pl.cr.DailyRootGrowth, 0.15f * kAssimilate, 1e-5);
}

TEST(Partitioning, PanicleStageWithoutThermalTimeStaysFinite) {
  // No thermal time and no carry: nothing grows on leaves or stems, so the
  // tillers' smaller share (TilleringCoef 0.5) has nothing to come from.
  Plant pl;
  pl.x.Cult.TilleringCoef = 0.5f;
  pl.cr.CropStage = 3;
  pl.cr.StageTT = 100;
  pl.cr.LeafNumber = 15;
  pl.cr.DailyTT = 0;
  const real MLW = pl.cr.MainLeafWeight, MSW = pl.cr.MainStemWeight;
  pl.grow();
  EXPECT_EQ(pl.cr.MainLeafWeight, MLW);
  EXPECT_EQ(pl.cr.MainStemWeight, MSW);
  EXPECT_NEAR(pl.cr.TillerAssimilate, 0.425f * kAssimilate, 1e-5);
  EXPECT_NEAR(pl.cr.TillerCarry, 0.425f * kAssimilate, 1e-5);
  EXPECT_TRUE(std::isfinite(pl.cr.TillerLeafArea));
  EXPECT_TRUE(std::isfinite(pl.cr.LeafAreaIndex));
}

TEST(Partitioning, StrongTilleringNeverEmptiesTheMainStem) {
  // Stage 2 on a dark day with TilleringCoef 3: the leaves are held at
  // 0.45 A, X = 0.2825 A falls short of the tillers' 0.75 A, which takes
  // 0.375 A each from leaves and stems, more than the young stem holds. The
  // stem gives its 1e-6 g, not 0.3075 A: the tillers get 0.725 A + 1e-6.
  Plant pl;
  pl.x.Cult.TilleringCoef = 3;
  pl.w.Day.SolarRad = 0.0002f;
  pl.cr.CropStage = 2;
  pl.cr.LeafNumber = 8;
  pl.cr.MainStemWeight = 1e-6f;
  pl.grow();
  const real A = 0.99f * pl.cr.AssimilatePot;
  EXPECT_NEAR(pl.cr.TillerAssimilate, 0.725f * A + 1e-6f, 1e-9);
  EXPECT_NEAR(pl.cr.MainLeafWeight, 0.001f + 0.075f * A, 1e-9);
  EXPECT_EQ(pl.cr.MainStemWeight, 0);
  EXPECT_GE(pl.cr.MainLeafArea, 0);
  // The plant's dry matter grows by the day's assimilate, capped or not.
  const real gained = (pl.cr.MainLeafWeight - 0.001f) + (pl.cr.MainStemWeight - 1e-6f) +
                      pl.cr.TillerAssimilate + pl.cr.DailyRootGrowth;
  EXPECT_NEAR(gained, A, 1e-9);
}

TEST(Totals, BiomassNeverDecreases) {
  // Heading: LeafWeight = tiller + main-stem leaves, less 0.00045 g per cm2
  // senesced, unless the tops would then be lighter than yesterday's Biomass.
  struct Case {
    const char* what;
    real biomass;
    bool kept;
  };
  constexpr Case kCases[] = {{"tops gain", 0.001f, false}, {"tops would lose", 100, true}};
  for (const Case& c : kCases) {
    Plant pl;
    pl.cr.CropStage = 4;
    pl.cr.StageTT = 50;
    pl.cr.MainLeafWeight = 2;
    pl.cr.TillerLeafWeight = 3;
    pl.cr.MainStemWeight = 4;
    pl.cr.TillerStemWeight = 4;
    pl.cr.TotalLeafArea = 1000;
    pl.cr.SenescedLeafArea = 200;
    pl.cr.Biomass = c.biomass;
    pl.grow();
    SCOPED_TRACE(c.what);
    const real green = pl.cr.TillerLeafWeight + pl.cr.MainLeafWeight;
    if (c.kept) {
      EXPECT_EQ(pl.cr.Biomass, c.biomass);
      EXPECT_NEAR(pl.cr.LeafWeight, green, 1e-6);
    } else {
      EXPECT_NEAR(pl.cr.LeafWeight, green - 0.00045f * pl.cr.SenescedLeafArea, 1e-5);
      EXPECT_NEAR(pl.cr.Biomass, pl.cr.StemWeight + pl.cr.LeafWeight + pl.cr.PanicleWeight, 1e-5);
    }
    EXPECT_NEAR(pl.cr.TopsWeight, pl.cr.StemWeight + pl.cr.LeafWeight + pl.cr.PanicleWeight, 1e-5);
  }
}

TEST(Totals, SenescenceFollowsTheLeastFactor) {
  // Stage 2, 1000 cm2 of leaves, nothing senesced yet. S = min(SN, SC, SL, SW).
  struct Case {
    const char* what;
    real tmin, tmax, water, lai;
    real S;
  };
  constexpr Case kCases[] = {
      {"N: 0.995 + 0.005 x 1", 22, 30, 1, 1, 1.0f},
      {"water 0.4: 0.95 + 0.05 x 0.4", 22, 30, 0.4f, 1, 0.97f},
      {"dense canopy LAI 8: 1 - 0.005 x 3", 22, 30, 1, 8, 0.985f},
      {"cold, mean 3 degC: 1 - 3/6", 1, 5, 1, 1, 0.5f},
      {"frost", 0, 10, 1, 1, 0},
  };
  for (const Case& c : kCases) {
    Plant pl;
    pl.cr.CropStage = 2;
    pl.cr.LeafNumber = 4;
    pl.cr.MainLeafArea = 1000;
    pl.cr.TotalLeafArea = 1000;
    pl.cr.LeafAreaIndex = c.lai;
    pl.w.Day.TempMin = c.tmin;
    pl.w.Day.TempMax = c.tmax;
    pl.stress.WaterStressPhoto = c.water;
    pl.grow();
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(pl.cr.SenescedLeafArea, (1 - c.S) * pl.cr.TotalLeafArea, 1e-2);
    EXPECT_NEAR(pl.cr.LeafAreaIndex, (pl.cr.TotalLeafArea - pl.cr.SenescedLeafArea) * 25 * 0.0001f, 1e-5);
  }
}

// A plant in grain filling with 100 main-stem and 100 tiller grains filling
// at 0.025 g per grain over 0.95 x 400 degC day, 10 degC day today and 3 g
// of stems.
void FillingGrains(Plant& pl, real stageTT) {
  pl.cr.CropStage = 5;
  pl.cr.StageTT = stageTT;
  pl.cr.DailyTT = 10;
  pl.cr.MainStemGrains = 100;
  pl.cr.TillerGrains = 100;
  pl.cr.GrainsPerPlant = 200;
  pl.cr.GrainFillRate = 0.025f / (0.95f * 400);
  pl.cr.StemWeight = 3;
}

TEST(GrainFilling, MainStemGrainsFillFromTheDay) {
  // 100 degC day into grain filling: A = 0.99 x 0.7949961 x (1 - 0.45/4) =
  // 0.6985035; 200 grains fill at 0.025/(0.95 x 400) g per degC day for 10
  // degC day: GG = 0.1315789; roots 0.1 A; the stems receive the rest, 75 % of
  // it as mobile reserve.
  Plant pl;
  FillingGrains(pl, 100);
  pl.cr.LeafNumber = 15;
  const real GG = 0.1315789f, A = 0.6985035f, X = A - GG - 0.1f * A;
  pl.grow();
  EXPECT_NEAR(pl.cr.GrainWeight, GG, 1e-5);
  EXPECT_NEAR(pl.cr.KernelsFilled, GG / 0.025f * 0.65f, 1e-4);
  EXPECT_NEAR(pl.cr.StemReserve, 0.75f * X, 1e-5);
  EXPECT_NEAR(pl.cr.StemWeight, 3 + X, 1e-5);
  EXPECT_NEAR(pl.cr.DailyRootGrowth, 0.1f * A, 1e-5);
}

TEST(GrainFilling, ShortfallDrawsOnTheStemReserve) {
  // A dark day: the grain wants more than the assimilate; the reserve gives
  // it, 15 % from the leaves and 85 % from the stems.
  Plant pl;
  pl.w.Day.SolarRad = 0.02f;
  FillingGrains(pl, 100);
  pl.cr.MainLeafWeight = 2;
  pl.cr.StemReserve = 1;
  pl.grow();
  const real A = pl.cr.Assimilate, GG = 0.1315789f;
  const real X = A - GG - 0.1f * A;  // < 0
  EXPECT_NEAR(pl.cr.GrainWeight, GG, 1e-5);
  EXPECT_NEAR(pl.cr.StemReserve, 1 + X, 1e-5);
  EXPECT_NEAR(pl.cr.StemWeight, 3 + 0.85f * X, 1e-5);
  EXPECT_NEAR(pl.cr.MainLeafWeight, 2 + 0.15f * X, 1e-5);
}

TEST(GrainFilling, AfterNinetyPercentAllAssimilateGoesToTheTillers) {
  for (real stageTT : {359.0f, 360.0f}) {
    Plant pl;
    FillingGrains(pl, stageTT);
    pl.cr.GrainFillTempFactor = 1;
    pl.cr.GrainWeight = 2;
    pl.cr.KernelsFilled = 52;
    pl.cr.TillerKernelsFilled = 52;
    pl.grow();
    if (stageTT < 360) {
      EXPECT_GT(pl.cr.KernelsFilled, 52);  // main-stem grains still fill
      continue;
    }
    // A = 0.99 x 0.7949961 x (1 - 0.45 x 0.9) = 0.4682925 to the tillers.
    EXPECT_NEAR(pl.cr.TillerAssimilate, 0.4682925f, 1e-5);
    EXPECT_EQ(pl.cr.KernelsFilled, 52);
    EXPECT_NEAR(pl.cr.GrainWeight, 2 + pl.cr.TillerGrainGrowth, 1e-6);
    EXPECT_NEAR(pl.cr.TillerGrainWeight, pl.cr.TillerGrainGrowth, 1e-6);
    // (200 - 52) grains x 6.578947e-5 x 10 degC day
    EXPECT_NEAR(pl.cr.TillerGrainGrowth, 0.0973684f, 1e-5);
    EXPECT_NEAR(pl.cr.StemWeight, 3 + 0.4682925f - 0.0973684f, 1e-5);
    EXPECT_NEAR(pl.cr.TillerKernelsFilled, 0.0973684f / 0.025f * 0.65f + 52, 1e-3);
    EXPECT_EQ(pl.cr.DailyRootGrowth, 0);
  }
}

TEST(GrainFilling, TooFewPlantsEndTheDay) {
  Plant pl;
  pl.cr.CropStage = 5;
  pl.cr.StageTT = 100;
  pl.cr.PlantPop = 0.01f;
  pl.cr.DailyRootGrowth = 0.3f;
  const real biomass = pl.cr.Biomass, lai = pl.cr.LeafAreaIndex;
  pl.grow();
  EXPECT_EQ(pl.cr.Biomass, biomass);
  EXPECT_EQ(pl.cr.LeafAreaIndex, lai);
  EXPECT_EQ(pl.cr.DailyRootGrowth, 0);
}

TEST(Heading, TillersCappedAndTillerGrainsAtLeastTheMainStems) {
  struct Case {
    real tillers, cap, grains, mainGrains;
    real tillersAfter, grainsAfter, tillerGrainsAfter;
  };
  constexpr Case kCases[] = {
      {20, 13.3f, 300, 100, 13.3f, 300, 0},  // enough grains already (TillerGrains untouched)
      {10, 13.3f, 150, 100, 10, 200, 100},   // raised to twice the main stem's
      {10, 40, 0, 0, 10, 0, 0},              // no main-stem grains: nothing to compare
  };
  for (const Case& c : kCases) {
    Crop cr;
    cr.TillerCount = c.tillers;
    cr.TillerCap = c.cap;
    cr.GrainsPerPlant = c.grains;
    cr.MainStemGrains = c.mainGrains;
    cr.TopsFraction = 0.7f;
    InitialiseAtHeading(cr);
    EXPECT_EQ(cr.TopsFraction, 1);
    EXPECT_NEAR(cr.TillerCount, c.tillersAfter, 1e-6);
    EXPECT_NEAR(cr.GrainsPerPlant, c.grainsAfter, 1e-6);
    EXPECT_NEAR(cr.TillerGrains, c.tillerGrainsAfter, 1e-6);
  }
}

TEST(GrainFillingStart, ReservesMoveToThePanicleAndStemsKeep35Grains) {
  // KernelWeightPot 0.025: K = 0.875 g; SpikeletCoef 55: g = 1, h = 0.65.
  struct Case {
    const char* what;
    real tillering, mainLeaf, mainStem, tillerStem;
    real mainStemAfter, tillerStemAfter, panicle;
  };
  constexpr Case kCases[] = {
      // Q = min(0.2 + 0.8, 1.3) = 1, Qt = 1 x 2 / 2 = 1; 4 - 2 >= K.
      {"plenty", 1, 1, 2, 2, 1, 1, 2},
      // Q = min(0.4, 0.325), Qt = 0.65; 1.5 - 0.975 < K: the stems keep K,
      // split as Q : Qt, and the rest E = 0.625 moves in the same ratio.
      {"stems keep K", 1, 1, 0.5f, 1, 0.4375f, 0.4375f, 0.625f},
      // Stems of 0.5 g are lighter than K already: nothing moves and the
      // stems gain nothing.
      {"stems lighter than K", 1, 0.5f, 0.25f, 0.25f, 0.5f, 0, 0},
      // No tillering: Q = 0.325 and no tiller reserve; 1 - 0.325 < K, so the
      // main stem keeps K and moves E = 0.125.
      {"no tillering", 0, 1, 0.5f, 0.5f, 0.875f, 0, 0.125f},
  };
  for (const Case& c : kCases) {
    input::Experiment x;
    x.NitrogenSwitch = 'N';
    x.Cult.KernelWeightPot = 0.025f;
    x.Cult.SpikeletCoef = 55;
    x.Cult.GrainFillTT = 400;
    x.Cult.TilleringCoef = c.tillering;
    Crop cr;
    cr.MainLeafWeight = c.mainLeaf;
    cr.MainStemWeight = c.mainStem;
    cr.TillerStemWeight = c.tillerStem;
    cr.StemWeight = c.mainStem + c.tillerStem;
    cr.TopsWeight = 10;
    cr.GrainsPerPlant = 100;
    cr.TillerCount = 5;
    InitialiseGrainFilling(x, cr);
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(cr.MainStemWeight, c.mainStemAfter, 1e-6);
    EXPECT_NEAR(cr.TillerStemWeight, c.tillerStemAfter, 1e-6);
    EXPECT_NEAR(cr.StemWeight, c.mainStemAfter + c.tillerStemAfter, 1e-6);
    // The panicle holds what moved: 65 % of it as the first grain.
    EXPECT_NEAR(cr.GrainWeight, 0.65f * c.panicle, 1e-6);
    EXPECT_NEAR(cr.PanicleStructure, 0.35f * c.panicle, 1e-6);
    EXPECT_NEAR(cr.StemReserve, std::min(cr.StemWeight, 0.65f * c.panicle), 1e-6);
    EXPECT_NEAR(cr.TopsWeight, 10 - cr.GrainWeight, 1e-6);
    EXPECT_EQ(cr.GrainN, 0);
    for (real v :
         {cr.MainStemWeight, cr.TillerStemWeight, cr.PanicleStructure, cr.GrainWeight, cr.TillerCount})
      EXPECT_TRUE(std::isfinite(v) && v >= 0);
  }
}

TEST(GrainFillingStart, FillRateAndTheTillersTheStemsCarry) {
  struct Case {
    real spikelets, tillering, mainStem, tillerStem;
    real rate, tillers;
  };
  constexpr Case kCases[] = {
      {55, 1, 2, 2, 0.025f / (0.95f * 400), 2.6666667f},  // 4 / (0.75 x 2)
      {40, 1, 2, 8, 0.025f / 400 * 0.8f, 5},              // few spikelets: slower; 10/1.5 > 5
      {55, 1, 0, 2, 0.025f / (0.95f * 400), 5},           // no main stem: unchanged
  };
  for (const Case& c : kCases) {
    input::Experiment x;
    x.NitrogenSwitch = 'N';
    x.Cult.KernelWeightPot = 0.025f;
    x.Cult.SpikeletCoef = c.spikelets;
    x.Cult.GrainFillTT = 400;
    x.Cult.TilleringCoef = c.tillering;
    Crop cr;
    cr.MainStemWeight = c.mainStem;
    cr.TillerStemWeight = c.tillerStem;
    cr.StemWeight = c.mainStem + c.tillerStem;
    cr.TillerCount = 5;
    cr.KernelsFilled = 3;
    cr.SlowFillDays = 4;
    cr.FillStarted = true;
    InitialiseGrainFilling(x, cr);
    EXPECT_NEAR(cr.GrainFillRate, c.rate, 1e-9);
    EXPECT_NEAR(cr.TillerCount, c.tillers, 1e-5);
    EXPECT_EQ(cr.KernelsFilled, 0);
    EXPECT_EQ(cr.SlowFillDays, 0);
    EXPECT_FALSE(cr.FillStarted);
  }
}

// Steps a new plant through stages 1 to 5 as the phenology hands them over:
// 15 degC day a day, the stage ends at fixed thresholds, the yield
// components set as at heading and flowering, and the stage-change
// initialisations called. Every day every pool must be finite and not
// negative, and Biomass must not fall.
struct Season {
  const char* what;
  real tillering, kernelWeight, spikelets, water, expansion, tmax, tmin;
};

Crop GrowSeason(const Season& s) {
  Plant pl;
  Crop& cr = pl.cr;
  pl.x.Cult.TilleringCoef = s.tillering;
  pl.x.Cult.KernelWeightPot = s.kernelWeight;
  pl.x.Cult.SpikeletCoef = s.spikelets;
  pl.stress.WaterStressPhoto = s.water;
  pl.stress.WaterStressExpansion = s.expansion;
  pl.w.Day.TempMax = s.tmax;
  pl.w.Day.TempMin = s.tmin;
  cr = Crop{};
  cr.HourWeights = Plant().cr.HourWeights;
  cr.PlantPop = 25;
  cr.RowSpacing = 0.2f;
  cr.CropStage = 1;
  cr.JuvenileTT = 480;
  cr.JuvenileTTCultivar = 480;
  cr.TillerCap = 40;
  cr.SeedReserve = s.kernelWeight;
  real biomass = cr.Biomass;
  for (int day = 1; day <= 200 && cr.CropStage <= 5; ++day) {
    cr.DailyTT = 15;
    cr.StageTT += 15;
    switch (cr.CropStage) {
      case 1:
        if (cr.StageTT >= 480) {
          cr.CropStage = 2;
          cr.PhotoInduction = 0;
        }
        break;
      case 2:
        cr.PhotoInduction += 0.1f;
        if (cr.PhotoInduction >= 1) {
          cr.PiToHeadingTT = 0.135f * cr.StageTT + 5 * 83;
          cr.StageTT = 0;
          cr.HeadingCarryTT = 150;
          cr.CropStage = 3;
        }
        break;
      case 3:
        if (cr.StageTT >= cr.PiToHeadingTT) {
          cr.GrainsPerPlant = cr.StemWeight * s.spikelets;
          cr.MainStemGrains = cr.MainStemWeight * s.spikelets;
          cr.StageTT -= cr.PiToHeadingTT;
          InitialiseAtHeading(cr);
          cr.CropStage = 4;
        }
        break;
      case 4:
        if (cr.StageTT >= 170) {
          cr.TillerGrains = cr.GrainsPerPlant - cr.MainStemGrains;
          cr.StageTT -= 150;
          InitialiseGrainFilling(pl.x, cr);
          cr.CropStage = 5;
        }
        break;
      case 5:
        if (cr.StageTT >= 440) cr.CropStage = 6;
        break;
    }
    if (cr.CropStage > 5) break;
    pl.grow();
    SCOPED_TRACE(testing::Message() << s.what << ", day " << day << ", stage " << cr.CropStage);
    const real pools[] = {
        cr.Assimilate,       cr.AssimilatePot,    cr.MainLeafArea,      cr.TotalLeafArea,
        cr.SenescedLeafArea, cr.MainLeafWeight,   cr.LeafWeight,        cr.MainStemWeight,
        cr.StemWeight,       cr.RootWeight,       cr.PanicleWeight,     cr.PanicleStructure,
        cr.GrainWeight,      cr.Biomass,          cr.TopsWeight,        cr.TopsFraction,
        cr.StemReserve,      cr.SeedReserve,      cr.KernelsFilled,     cr.TillerKernelsFilled,
        cr.TillerCarry,      cr.LeafAreaIndex,    cr.TillerCount,       cr.TillerLeafArea,
        cr.TillerLeafWeight, cr.TillerStemWeight, cr.TillerGrainWeight, cr.DailyRootGrowth,
        cr.GrainsPerPlant,   cr.LeafNumber};
    for (real v : pools) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_GE(v, 0);
    }
    EXPECT_GE(cr.Biomass, biomass);
    biomass = cr.Biomass;
    if (testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(cr.CropStage, 6) << s.what;
  return cr;
}

TEST(Season, EveryPoolStaysFiniteAndNonNegative) {
  constexpr Season kSeasons[] = {
      {"no stress", 1, 0.025f, 55, 1, 1, 30, 22},
      {"strong tillering", 3, 0.025f, 55, 1, 1, 30, 22},
      {"no tillering", 0, 0.025f, 55, 1, 1, 30, 22},
      {"drought", 1, 0.025f, 55, 0.3f, 0.1f, 34, 22},
      {"frost every night", 1, 0.025f, 55, 1, 1, 18, -1},
      {"heavy grains: stems lighter than 35 grains", 1, 0.2f, 55, 1, 1, 30, 22},
      {"few spikelets", 1, 0.025f, 10, 1, 1, 30, 22},
  };
  for (const Season& s : kSeasons) GrowSeason(s);
}

TEST(Season, UnstressedPlantFillsGrainAndDroughtLessSo) {
  const Crop wet = GrowSeason({"no stress", 1, 0.025f, 55, 1, 1, 30, 22});
  const Crop dry = GrowSeason({"drought", 1, 0.025f, 55, 0.3f, 0.1f, 30, 22});
  EXPECT_GT(wet.GrainWeight, 0);
  EXPECT_LT(dry.GrainWeight, wet.GrainWeight);
  EXPECT_LT(dry.Biomass, wet.Biomass);
}

// Growth of a crop that is not growing in the field is a broken invariant: it
// ends the run through the internal-error path in every build.
TEST(Invariants, GrowthOfNoGrowingCropIsAnInternalError) {
  for (int stage : {0, 6, 7}) {
    Plant f;
    f.cr.CropStage = stage;
    EXPECT_THROW(f.grow(), InternalError) << "stage " << stage;
  }
  Plant f;
  f.cr.PlantPop = 0;
  EXPECT_THROW(f.grow(), InternalError);
}

}  // namespace
}  // namespace paddy::crop

// Rice phenology: thermal time by each method, the photoperiod day length and
// induction with its cold delay, the stage thresholds and carry-overs, the
// yield components at heading and maturity, the failure paths with their
// messages, the field-planting day, and a whole season of stage dates. Every
// expected value is worked out by hand from the rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "crop/crop.h"
#include "support/test_support.h"
#include "util/calendar.h"

namespace paddy::crop {
namespace {

// A field with a crop and everything the phenology reads: a cultivar, a
// two-layer soil, the equator as the site. Water and N are not simulated
// unless a test says so. A hot day (36/34 degC) gives exactly 24 degC day of
// thermal time at every leaf number: its minimum lies above the optimum.
struct Field {
  control::RunControl rc;
  input::Experiment x;
  input::SpeciesParams sp;
  weather::Weather w;
  soilwater::SoilWater sw;
  soilwater::Flood fl;
  soilwater::WaterStress stress;
  input::Decisions decide;
  Setup set;
  Crop cr;
  YearDay maturity = -99;
  test::CapturedConsole con;
  util::Messages msg{con.console, con.files};

  Field() {
    x.WaterSwitch = 'N';
    x.NitrogenSwitch = 'N';
    input::Cultivar& cv = x.Cult;
    cv.JuvenileTT = 400;
    cv.PhotoSensitivity = 100;
    cv.GrainFillTT = 400;
    cv.CriticalDayLength = 24;  // every day is short: the fastest induction
    cv.SpikeletCoef = 50;
    cv.KernelWeightPot = 0.025f;
    cv.TilleringCoef = 1;
    cv.TempTolerance = 1;
    soil(2, {10, 20});
    cr.JuvenileTT = cr.JuvenileTTCultivar = 400;
    cr.StageDates.fill(999999);
    cr.InField = true;
    cr.PlantPop = 100;
    cr.SowingDepth = 2;
    cr.LeafCount = 12;
    set.PlantingMode = 1;
    set.WaterRegime = 4;
    rc.Today = 95099;
    rc.LatitudeSin = 0;
    rc.LatitudeCos = 1;
  }
  // A profile of `n` layers of the given thicknesses (cm), lower limit 0.1.
  void soil(int n, std::initializer_list<real> thickness) {
    x.Soil.LayerCount = n;
    real bottom = 0;
    int L = 1;
    for (real t : thickness) {
      bottom += t;
      x.Soil.LayerThickness[L] = t;
      x.Soil.LayerBottom[L] = bottom;
      x.Soil.LowerLimit[L] = 0.1f;
      ++L;
    }
  }
  // One day of weather (degC, MJ/m2) and the phenology of that day.
  void day(real tmax, real tmin, real srad = 20) {
    rc.Today = util::AddDays(rc.Today, 1);
    rc.DayOfYear = util::SplitYearDay(rc.Today).day;
    w.Day.TempMax = tmax;
    w.Day.TempMin = tmin;
    w.Day.SolarRad = srad;
    rc.TempMean = (tmax + tmin) / 2;
    Phenology({rc, x, sp, w, sw, fl}, stress, decide, set, cr, maturity, msg);
  }
  void hot() { day(36, 34); }
};

// ---- thermal time ----------------------------------------------------------

TEST(ThermalTime, EachMethodOnHandWorkedDays) {
  struct Case {
    real tmax, tmin, srad, tolerance;
    int leaves;
    real expected;
    const char* what;
  };
  // Day/night at 30/20, 20 MJ: f = 0.8024, TD = 28.024, TN = 23.6354,
  // (TD + TN)/2 - 9 = 16.8297. Hourly at 19/-1: only the hours with a positive
  // sine count, 10 x (sum of sin(0.2616667 i), i = 1..12 = 7.60044) / 24.
  constexpr Case kCases[] = {
      {8.9f, -5, 20, 1, 5, 0, "maximum below base, young plant"},
      {8.9f, -5, 20, 1, 12, 0, "maximum below base, older plant"},
      {36, 34, 20, 1, 5, 24, "minimum above the optimum of 33"},
      {36, 31, 20, 1.1f, 12, 21, "a tolerance of 1.1 lowers the optimum to 30"},
      {30, 20, 20, 1, 10, 16.8297f, "day and night temperatures up to 10 leaves"},
      {30, 20, 20, 1, 11, 16, "the plain mean from 11 leaves"},
      {10, 0, 0, 1, 5, 0, "day temperature 5.9 below base"},
      {40, 32.9f, 20, 1, 5, 24, "day/night limited to optimum minus base"},
      {19, -1, 20, 1, 12, 3.16685f, "hour by hour when the minimum is below base"},
  };
  for (const Case& c : kCases) {
    weather::DailyWeather wx;
    wx.TempMax = c.tmax;
    wx.TempMin = c.tmin;
    wx.SolarRad = c.srad;
    for (real dayLength : {0.0f, 12.0f, 24.0f})
      EXPECT_NEAR(DailyThermalTime(wx, 9, c.tolerance, c.leaves, dayLength), c.expected, 1e-3) << c.what;
  }
}

// The hours' sines kept by the crop are those the library's sin gives at run
// time (a sine worked out when the program is compiled can be rounded
// otherwise), and a day of kept sines gives what a day of fresh ones gives.
TEST(ThermalTime, KeptHourSinesAreTheLibrarysSines) {
  weather::DailyWeather wx;
  wx.TempMax = 36;
  wx.TempMin = 7;
  HourSines hours;
  const real first = DailyThermalTime(wx, 9, 1, 12, 12, hours);
  ASSERT_TRUE(hours.Known);
  volatile real angle = 0.2616667f;  // read at run time: the sine cannot be worked out beforehand
  for (int i = 1; i <= 24; ++i) EXPECT_EQ(hours.Value[i], std::sin(angle * static_cast<real>(i))) << i;
  EXPECT_EQ(first, DailyThermalTime(wx, 9, 1, 12, 12));
  wx.TempMin = 3;
  EXPECT_EQ(DailyThermalTime(wx, 9, 1, 12, 12, hours), DailyThermalTime(wx, 9, 1, 12, 12));
}

TEST(ThermalTime, WaterAndNitrogenEffectsByStage) {
  struct Case {
    int stage;
    real deficit, nstress, factor;
  };
  constexpr Case kCases[] = {
      {1, 0.5f, 1, 1},          // no water effect before induction
      {2, 0.5f, 1, 0.5f},       // induction slows with the deficit
      {3, 0.5f, 1, 0.397769f},  // 0.5^1.33
      {4, 0.5f, 1, 1},          // min(1.5 - 0.5, 1.5) = 1
      {5, 0.2f, 1, 1.3f},       // drought hastens grain filling
      {2, 1, 0.1f, 1.3875f},    // 1.75 - 0.42 + 0.0575
      {4, 1, 0.3f, 1.0075f},    // 1.75 - 1.26 + 0.5175
      {3, 1, 0.1f, 1},          // no N effect in stage 3
      {2, 1, 0.5f, 1},          // N stress from 0.4 on has no effect
  };
  for (const Case& c : kCases) {
    Field f;
    f.x.WaterSwitch = 'Y';
    f.stress.StressDayCount = 3;
    f.cr.CropStage = c.stage;
    f.cr.PiToHeadingTT = 500;
    f.stress.DeficitFactor = c.deficit;
    f.cr.NStress = c.nstress;
    f.hot();
    EXPECT_NEAR(f.cr.DailyTT, 24 * c.factor, 1e-3) << "stage " << c.stage;
    EXPECT_NEAR(f.cr.StageTT, 24 * c.factor, 1e-3) << "stage " << c.stage;
    EXPECT_EQ(f.cr.CropStage, c.stage);
  }
}

// ---- photoperiod -----------------------------------------------------------

TEST(Photoperiod, DayLengthWithTwilightStaysWithinTheDay) {
  struct Case {
    int day;
    real latitude, hours;
  };
  // Equator near the equinox: x = -0.1047, 7.639 x acos(-0.1047) = 12.8006.
  // 80 N at midsummer: x = -3.12 is raised to -0.87, 7.639 x 2.626006. 80 S:
  // x = 1.80 would have no arc cosine; limited to 1 it gives the polar night.
  constexpr Case kCases[] = {{82, 0, 12.8006f}, {172, 80, 20.0601f}, {172, -80, 0}};
  for (const Case& c : kCases) {
    real phi = 0.01745f * c.latitude;
    real h = PhotoperiodDayLength(c.day, std::sin(phi), std::cos(phi));
    EXPECT_NEAR(h, c.hours, 2e-3) << c.latitude;
  }
}

TEST(Photoperiod, InductionRateBelowAndAboveTheCriticalDayLength) {
  struct Case {
    real critical, add, mult;
    char active;
    real induction;
  };
  // Day length 12.8006 h at the equator on day 82; 24 degC day today.
  constexpr Case kCases[] = {
      {13, 0, 0, ' ', 24.0f / 136},           // below the critical length: exactly 1/136
      {12, 0, 0, ' ', 24 / (136 + 80.06f)},   // 0.8006 h above, 100 degC day per hour
      {12, 1, 1, 'Y', 24 / (136 + 180.06f)},  // the modification adds an hour
      {12, 0, 1, 'Y', 24 / (136 + 80.06f)},   // the pair (0, 1) changes nothing
      {12, 0, 0.5f, 'Y', 24.0f / 136},        // halved to 6.4 h
      {12, 1, 1, 'N', 24 / (136 + 80.06f)},   // an inactive modification is ignored
  };
  for (const Case& c : kCases) {
    Field f;
    f.rc.Today = 95081;
    f.x.Cult.CriticalDayLength = c.critical;
    f.w.Mod.Add[1] = c.add;
    f.w.Mod.Mult[1] = c.mult;
    f.w.Mod.Active = c.active;
    f.cr.CropStage = 2;
    f.cr.StageTT = 500;
    f.stress.StressDayCount = 3;
    f.hot();
    EXPECT_NEAR(f.cr.PhotoInduction, c.induction, 1e-4) << c.critical << " " << c.add << " " << c.mult;
    EXPECT_EQ(f.cr.CropStage, 2);
  }
}

TEST(Photoperiod, FirstDayOfInductionCountsTheExcessOverTheJuvenilePhase) {
  // With water simulated the soil water step has counted today as the
  // stage's first day: 420 + 24 - 400 = 44 degC day count. Without it the
  // count is already 2 on the first day, so only the day's 24 count.
  for (char water : {'Y', 'N'}) {
    Field f;
    f.x.WaterSwitch = water;
    f.stress.StressDayCount = water == 'Y' ? 1 : 0;
    f.cr.CropStage = 2;
    f.cr.StageTT = 420;
    f.hot();
    EXPECT_NEAR(f.cr.PhotoInduction, (water == 'Y' ? 44.0f : 24.0f) / 136, 1e-5) << water;
  }
}

TEST(Photoperiod, ColdDelayHoldsPanicleInitiationBack) {
  // Induced, but the stage so far was cold (mean 1 degC over 10 days): the
  // first warm day clears the delay, the second sets it, the third ends.
  Field f;
  f.cr.CropStage = 2;
  f.cr.StageTT = 500;
  f.cr.PhotoInduction = 1;
  f.cr.StageTempSum = 10;
  f.stress.StressDayCount = 10;
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 2);
  EXPECT_EQ(f.cr.ColdDelayCount, 1);
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 2);
  EXPECT_TRUE(f.cr.ColdDelay);
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 3);

  // Days whose temperature T1 = 11 degC lies below 15 keep resetting it.
  Field g;
  g.cr.CropStage = 2;
  g.cr.StageTT = 500;
  g.cr.PhotoInduction = 1;
  g.cr.StageTempSum = 10;
  g.stress.StressDayCount = 10;
  for (int i = 0; i < 5; ++i) g.day(14, 10);
  EXPECT_EQ(g.cr.CropStage, 2);
  EXPECT_FALSE(g.cr.ColdDelay);
  EXPECT_EQ(g.cr.ColdDelayCount, 0);

  // A warm stage (mean 20 degC) is not held back by one cold day.
  Field h;
  h.cr.CropStage = 2;
  h.cr.StageTT = 500;
  h.cr.PhotoInduction = 1;
  h.cr.StageTempSum = 200;
  h.stress.StressDayCount = 10;
  h.day(14, 10);
  EXPECT_EQ(h.cr.CropStage, 3);
}

TEST(Photoperiod, PanicleInitiationSetsTheHeadingThreshold) {
  Field f;
  f.x.WaterSwitch = 'Y';
  f.cr.CropStage = 2;
  f.cr.StageTT = 776;
  f.cr.PhotoInduction = 0.9f;
  f.cr.StageTempSum = 150;
  f.stress.StressDayCount = 5;
  f.stress.PhotoStressSum = 1;
  f.stress.ExpansionStressSum = 2;
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 3);
  EXPECT_NEAR(f.cr.PiToHeadingTT, 523, 1e-3);  // 0.135 x 800 + 5 x 83
  EXPECT_EQ(f.cr.StageTT, 0);
  EXPECT_EQ(f.cr.HeadingCarryTT, 150);
  EXPECT_EQ(f.cr.StageDates[2], 95100);
  EXPECT_NEAR(f.cr.StressIndexTable[2][1], 0.2f, 1e-6);
  EXPECT_NEAR(f.cr.StressIndexTable[2][2], 0.4f, 1e-6);
  EXPECT_EQ(f.cr.StressIndexTable[2][3], 0);
  // The next stage starts with empty sums.
  EXPECT_EQ(f.stress.PhotoStressSum, 0);
  EXPECT_EQ(f.stress.ExpansionStressSum, 0);
  EXPECT_EQ(f.stress.StressDayCount, 0);
  EXPECT_EQ(f.cr.StageTempSum, 0);
}

// ---- heading and grain set -------------------------------------------------

TEST(Heading, SpikeletsWithHeatAndColdReductions) {
  struct Case {
    real heatSum;
    int heatDays;
    real coldSum, factor;
  };
  // The hot day adds 0.25 x 34 + 0.75 x 36 = 35.5 to the heat sum.
  constexpr Case kCases[] = {
      {0, 0, 0, 0.80f},        // heat 35.5: 0.85 - 0.1 x 0.5
      {270, 9, 50, 0.68510f},  // heat 30.55: none; cold 1 - 0.5^1.667
      {270, 9, 120, 0},        // 1 - 1.2^1.667 < 0: no grain set
  };
  for (const Case& c : kCases) {
    Field f;
    f.x.NitrogenSwitch = 'Y';
    f.cr.CropStage = 3;
    f.cr.PiToHeadingTT = 500;
    f.cr.StageTT = 490;
    f.cr.HeatSum = c.heatSum;
    f.cr.StageDayCount = c.heatDays;
    f.cr.StageTempSum = c.coldSum;
    f.cr.StemWeight = 2;
    f.cr.MainStemWeight = 0.8f;
    f.cr.Biomass = 5;
    f.cr.StoverNConc = 0.02f;
    f.cr.LeafAreaIndex = 4;
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 4);
    EXPECT_NEAR(f.cr.StageTT, 14, 1e-3);  // 514 - 500 carries over
    EXPECT_EQ(f.cr.StageDates[3], 95100);
    EXPECT_NEAR(f.cr.SpikeletPot, 100, 1e-3);
    EXPECT_NEAR(f.cr.GrainsPerPlant, 100 * c.factor, 1e-2) << c.coldSum;
    EXPECT_NEAR(f.cr.MainStemGrains, 40 * c.factor, 1e-2) << c.coldSum;
    EXPECT_EQ(f.cr.Rep.HeadingDate, 95100);
    EXPECT_NEAR(f.cr.Rep.BiomassAtHeading, 500, 1e-3);
    EXPECT_NEAR(f.cr.Rep.NAtHeading, 10, 1e-4);
    EXPECT_EQ(f.cr.Rep.LaiAtHeading, 4);
    EXPECT_EQ(f.cr.Rep.MaxLaiSinceHeading, 4);
  }
}

TEST(Heading, TooLittleCropFailsWithItsMessage) {
  for (bool messages : {true, false}) {
    Field f;
    f.set.CropFailureMsg = messages;
    f.cr.CropStage = 3;
    f.cr.PiToHeadingTT = 500;
    f.cr.StageTT = 490;
    f.cr.Biomass = 0.01f;  // 1 g/m2 at 100 plants
    f.cr.GrainWeight = 0.3f;
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 6);
    EXPECT_EQ(f.cr.PlantPop, 0);
    EXPECT_EQ(f.cr.GrainsPerPlant, 1);
    EXPECT_EQ(f.cr.GrainWeight, 0);
    EXPECT_EQ(f.cr.StageDates[3], 95100);
    EXPECT_EQ(f.con.text(), messages ? " Crop failure because of severe stress\n" : "");
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 7);
    EXPECT_EQ(f.maturity, 95101);
    EXPECT_EQ(f.cr.Rep.Yield, 0);
  }
}

TEST(GrainSet, StageFourEndsAt170ButCarriesAllBut150) {
  Field f;
  f.cr.CropStage = 4;
  f.cr.StageTT = 140;
  f.cr.GrainsPerPlant = 100;
  f.cr.MainStemGrains = 40;
  f.cr.StageTempSum = 250;
  f.cr.StageDayCount = 10;
  f.cr.Rep.MaxLaiSinceHeading = 3;
  f.cr.LeafAreaIndex = 5;
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 4);  // 164 < 170
  EXPECT_EQ(f.cr.Rep.MaxLaiSinceHeading, 5);
  f.cr.LeafAreaIndex = 4.5f;
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 5);
  EXPECT_NEAR(f.cr.StageTT, 38, 1e-3);  // 188 - 150
  EXPECT_EQ(f.cr.StageDates[4], 95101);
  EXPECT_EQ(f.cr.Rep.MaxLaiSinceHeading, 5);
  EXPECT_NEAR(f.cr.GrainsPerPlant, 100, 1e-3);  // stage mean 26.7 degC: fully fertile
  EXPECT_NEAR(f.cr.TillerGrains, 60, 1e-3);
}

TEST(GrainSet, FertilityByTemperatureAndDrought) {
  struct Case {
    real tempSum;
    char water;
    real factor;
  };
  // Nine days before plus today's 35: the stage means 36, 16, 10, 5, 25.
  constexpr Case kCases[] = {
      {325, 'N', 0.75f},  // 0.85 - 0.1 x (36 - 35)
      {125, 'N', 0.75f},  // 0.85 - 0.1 x (17 - 16)
      {65, 'N', 0.15f},   // 0.85 - 0.1 x (17 - 10)
      {15, 'N', 0},       // never negative
      {215, 'Y', 0.8f},   // photosynthesis stress 2 over 10 days (not expansion's 8)
  };
  for (const Case& c : kCases) {
    Field f;
    f.x.WaterSwitch = c.water;
    f.cr.CropStage = 4;
    f.cr.StageTT = 160;
    f.cr.GrainsPerPlant = 100;
    f.cr.MainStemGrains = 40;
    f.cr.StageTempSum = c.tempSum;
    f.cr.StageDayCount = 9;
    f.stress.StressDayCount = 10;
    f.stress.PhotoStressSum = 2;
    f.stress.ExpansionStressSum = 8;
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 5);
    EXPECT_NEAR(f.cr.GrainsPerPlant, 100 * c.factor, 1e-3) << c.tempSum;
    EXPECT_NEAR(f.cr.MainStemGrains, 40 * c.factor, 1e-3) << c.tempSum;
    EXPECT_NEAR(f.cr.TillerGrains, 60 * c.factor, 1e-3) << c.tempSum;
  }
}

// ---- grain filling and maturity --------------------------------------------

TEST(Maturity, GrainFillingEndsByModeAndTillers) {
  struct Case {
    int mode;
    real tillerGrainGrowth, tillers;
    int maturityDay;  // the day of stage 6, counted from the first day
  };
  // StageTT 340 + 24 a day: 0.9 x 400 is passed on day 1 at 364. Modes 1
  // and 4 mature on that thermal time; modes 2 and 3 at 400 + 40, reached on
  // day 5 (460), unless the tillers fill slowly on two days or are too few.
  constexpr Case kCases[] = {
      {1, 0.2f, 3, 2},   // sown: at the thermal time of the main stem's end
      {4, 0.2f, 3, 2},   // pregerminated: the same
      {3, 0.2f, 3, 5},   // transplanted: at 440
      {2, 0.2f, 3, 5},   // seedbed transplanted: the same
      {3, 0.05f, 3, 3},  // the second day of slow tiller filling
      {3, 0.2f, 1, 2},   // a single tiller: at once
  };
  for (const Case& c : kCases) {
    Field f;
    f.set.PlantingMode = c.mode;
    f.cr.CropStage = 5;
    f.cr.StageTT = 340;
    f.cr.TillerGrainGrowth = c.tillerGrainGrowth;
    f.cr.TillerCount = c.tillers;
    f.cr.GrainWeight = 2;
    f.cr.GrainsPerPlant = 100;
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 5);
    EXPECT_EQ(f.cr.StageDates[5], 95100);
    int day = 1;
    while (f.cr.CropStage == 5 && day < 10) {
      f.hot();
      ++day;
    }
    EXPECT_EQ(f.cr.StageDates[12], 95099 + day) << c.mode << " " << c.tillerGrainGrowth;
    EXPECT_EQ(day, c.maturityDay) << c.mode << " " << c.tillerGrainGrowth << " " << c.tillers;
  }
}

TEST(Maturity, KernelWeightAndYield) {
  struct Case {
    real grains, kernel;
  };
  // Stage mean 37 degC: temperature factor 0.9, kernel 0.9 x 0.025 = 0.0225,
  // unless 70 grains must hold 2 g: 2/70 = 0.02857, at most 1.05 x 0.025.
  constexpr Case kCases[] = {{100, 0.0225f}, {70, 0.02625f}};
  for (const Case& c : kCases) {
    Field f;
    f.cr.CropStage = 5;
    f.cr.StageTT = 340;
    f.cr.StageTempSum = 300;
    f.cr.StageDayCount = 8;
    f.cr.TillerCount = 3;
    f.cr.TillerGrainGrowth = 0;
    f.cr.GrainWeight = 2;
    f.cr.GrainsPerPlant = c.grains;
    f.cr.SpikeletPot = 90;
    f.cr.Biomass = 5;
    f.hot();
    f.hot();
    ASSERT_EQ(f.cr.CropStage, 6);
    EXPECT_NEAR(f.cr.KernelTempFactor, 0.9f, 1e-5);
    EXPECT_NEAR(f.cr.KernelWeight, c.kernel, 1e-6);
    EXPECT_NEAR(f.cr.GrainsPerM2, 2 / c.kernel * 100, 0.1);
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 7);
    EXPECT_EQ(f.maturity, 95102);
    EXPECT_EQ(f.cr.StageDates[6], 95102);
    EXPECT_NEAR(f.cr.Rep.Yield, 2000, 1e-2);
    EXPECT_NEAR(f.cr.Rep.Yield14, 2325.58f, 1e-2);
    EXPECT_NEAR(f.cr.Rep.Stover, 3000, 1e-2);
    EXPECT_NEAR(f.cr.Rep.GrainStoverRatio, 2.0f / 3, 1e-5);
    EXPECT_NEAR(f.cr.Rep.StemsPerM2, 400, 1e-3);
    EXPECT_NEAR(f.cr.SpikeletPot, std::max(c.grains, 90.0f), 1e-3);
    EXPECT_EQ(f.cr.CumTT, 0);
  }
}

TEST(Maturity, TransplantedSeedlingsLeaveTheField) {
  for (int mode : {1, 3}) {
    Field f;
    f.set.PlantingMode = mode;
    f.cr.CropStage = 6;
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 7);
    EXPECT_EQ(f.cr.InField, mode != 3);
    // No grain filling, so no kernel weight: no grains rather than 0/0.
    EXPECT_EQ(f.cr.GrainsPerM2, 0);
  }
}

// A stage outside the table is a broken invariant: it ends the run through the
// internal-error path in every build.
TEST(Invariants, StageOutsideTheTableIsAnInternalError) {
  for (int stage : {0, 10}) {
    Field f;
    f.cr.CropStage = stage;
    EXPECT_THROW(f.hot(), InternalError) << "stage " << stage;
  }
}

// ---- sowing, germination and emergence -------------------------------------

// Sows on a hot day (germination threshold 150 x exp(-0.055 x 35), raised to
// 28), then gives `coldDays` days of 14/10 degC (mean 12, too cold) and one
// warm day of 30/20.
int StageAfterColdSpell(int coldDays) {
  Field f;
  f.cr.CropStage = 7;
  f.hot();
  for (int i = 0; i < coldDays; ++i) f.day(14, 10);
  f.day(30, 20);
  return f.cr.CropStage;
}

TEST(Germination, FailsOnTheFortiethDay) {
  EXPECT_EQ(StageAfterColdSpell(38), 9);  // day 39 after sowing: germinates
  EXPECT_EQ(StageAfterColdSpell(39), 6);  // day 40: the seed has failed
  Field f;
  f.cr.CropStage = 7;
  f.hot();
  EXPECT_NEAR(f.cr.GerminationTT, 28, 1e-5);
  for (int i = 0; i < 40; ++i) f.day(14, 10);
  EXPECT_EQ(f.cr.CropStage, 6);
  EXPECT_EQ(f.cr.PlantPop, 0);
  EXPECT_EQ(f.cr.GrainsPerPlant, 1);
  EXPECT_EQ(f.cr.KernelTempFactor, 1);
  EXPECT_EQ(f.cr.MaturityTT, f.cr.StageTT);
  EXPECT_EQ(f.con.text(), "");
}

TEST(Germination, MeanTemperatureLimits) {
  struct Case {
    real tmax, tmin;
    bool germinates;
  };
  constexpr Case kCases[] = {{43, 41, true}, {43.2f, 41, false}, {20, 10, true}, {19.8f, 10, false}};
  for (const Case& c : kCases) {
    Field f;
    f.cr.CropStage = 8;
    f.cr.StageTT = 100;
    f.cr.GerminationTT = 28;
    f.day(c.tmax, c.tmin);
    EXPECT_EQ(f.cr.CropStage, c.germinates ? 9 : 8) << (c.tmax + c.tmin) / 2;
  }
}

TEST(Germination, SeedZoneWaterFromTheSeedLayerAndTheOneBelow) {
  struct Case {
    real depth;
    int mode, seedLayer;
    bool germinates;
  };
  // Layers of 10 and 20 cm hold 0.01 and 0.025 above the lower limit.
  constexpr Case kCases[] = {
      {5, 1, 1, false},   // 0.65 x 0.01 + 0.35 x 0.025 = 0.01525 < 0.02
      {100, 1, 2, true},  // below the profile: the last layer alone, 0.025
      {5, 2, 1, true},    // a seedbed is kept moist
  };
  for (const Case& c : kCases) {
    Field f;
    f.x.WaterSwitch = 'Y';
    f.set.PlantingMode = c.mode;
    f.cr.SowingDepth = c.depth;
    f.sw.SoilWater[1] = 0.11f;
    f.sw.SoilWater[2] = 0.125f;
    f.cr.CropStage = 7;
    f.hot();
    EXPECT_EQ(f.cr.SeedLayer, c.seedLayer);
    EXPECT_EQ(f.cr.RootDepth, c.depth);
    f.cr.StageTT = 100;
    f.day(30, 20);
    EXPECT_EQ(f.cr.CropStage, c.germinates ? 9 : 8) << c.depth << " " << c.mode;
  }
}

TEST(Emergence, DeepPlantingMessage) {
  struct Case {
    real depth;
    bool messages;
    real stageTT;
    const char* text;
  };
  // Germination on a hot day leaves 100 + 24 - 28 = 96; three more days reach
  // 168, past an emergence threshold of 20 + 10 x depth.
  constexpr Case kCases[] = {
      {14, true, 8, " Seed ran out of metabolite due to deep planting\n"},
      {13, true, 18, ""},  // exactly 150: not deep
      {14, false, 8, ""},
  };
  for (const Case& c : kCases) {
    Field f;
    f.set.CropFailureMsg = c.messages;
    f.cr.SowingDepth = c.depth;
    f.cr.RootDepth = c.depth;
    f.cr.CropStage = 8;
    f.cr.StageTT = 100;
    f.cr.GerminationTT = 28;
    f.cr.LeafCount = 0;
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 9);
    EXPECT_NEAR(f.cr.EmergenceTT, 20 + 10 * c.depth, 1e-4);
    f.hot();
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 9);
    f.hot();
    EXPECT_EQ(f.cr.CropStage, 1);
    EXPECT_NEAR(f.cr.StageTT, c.stageTT, 1e-3);
    EXPECT_EQ(f.cr.LeafCount, 1);
    EXPECT_NEAR(f.cr.RootDepth, c.depth + 3 * 0.15f * 24, 1e-4);
    EXPECT_EQ(f.con.text(), c.text) << c.depth;
  }
}

TEST(Emergence, InitialRootsDownToTheRootDepth) {
  struct Case {
    real pop, depth;  // depth before today's 0.15 x 24 = 3.6 cm
    real rld1, rld2, rld3, rootDepth;
  };
  // Layers of 10, 10 and 20 cm.
  constexpr Case kCases[] = {
      {100, 11.4f, 0.5f, 0.25f, 0, 15},  // layer 2 half reached
      {100, 50, 0.5f, 0.5f, 0.5f, 40},   // below the profile: its bottom
      {1, 11.4f, 0.02f, 0.01f, 0, 15},   // 0.2 x 1 / 10, half of it
  };
  for (const Case& c : kCases) {
    Field f;
    f.x.WaterSwitch = 'Y';
    f.soil(3, {10, 10, 20});
    f.cr.PlantPop = c.pop;
    f.cr.CropStage = 9;
    f.cr.EmergenceTT = 40;
    f.cr.StageTT = 30;
    f.cr.RootDepth = c.depth;
    f.cr.RootLengthDensity[4] = 9;
    f.cr.RootLengthDensity2[1] = 9;
    f.stress.StressDayCount = 1;
    f.hot();
    ASSERT_EQ(f.cr.CropStage, 1);
    EXPECT_NEAR(f.cr.RootLengthDensity[1], c.rld1, 1e-5);
    EXPECT_NEAR(f.cr.RootLengthDensity[2], c.rld2, 1e-5);
    EXPECT_NEAR(f.cr.RootLengthDensity[3], c.rld3, 1e-5);
    EXPECT_EQ(f.cr.RootLengthDensity[4], 0);
    EXPECT_EQ(f.cr.RootLengthDensity2[1], 0);
    EXPECT_NEAR(f.cr.RootDepth, c.rootDepth, 1e-4);
    EXPECT_EQ(f.cr.TempBase, 9);
  }
}

// ---- field planting --------------------------------------------------------

TEST(FieldPlanting, PregerminatedSeedStartsGerminated) {
  Field f;
  f.set.PlantingMode = 4;
  f.set.TransplantDay = 100;
  f.cr.CropStage = 7;
  f.cr.FieldUptake = false;
  f.hot();
  EXPECT_EQ(f.cr.CropStage, 9);
  EXPECT_EQ(f.cr.StageDates[10], 95100);
  EXPECT_EQ(f.cr.StageDates[7], 999999);
  EXPECT_TRUE(f.cr.FieldUptake);
  EXPECT_NEAR(f.cr.EmergenceTT, 40, 1e-5);
  EXPECT_NEAR(f.cr.StageTT, 24, 1e-5);
}

// Thirty-day-old seedlings (nursery 25 degC, 25 hills of 3) ready for the
// field on day 100, water and N not simulated.
void Seedlings(Field& f) {
  f.set.PlantingMode = 3;
  f.set.WaterRegime = 5;
  f.set.TransplantDay = 100;
  f.set.SeedlingAge = 30;
  f.set.HillDensity = 25;
  f.set.PlantsPerHill = 3;
  f.x.NurseryTemp = 25;
  f.cr.PlantPop = 75;
  f.cr.CropStage = 1;
  f.cr.InField = false;
}

TEST(FieldPlanting, SeedlingsDevelopOnlyOnceInTheField) {
  Field f;
  Seedlings(f);
  f.set.TransplantDay = 101;
  f.hot();
  EXPECT_EQ(f.cr.StageTT, 0);  // still in the nursery
  EXPECT_EQ(f.cr.CropStage, 1);
  f.hot();
  EXPECT_TRUE(f.cr.Transplanted);
  EXPECT_TRUE(f.cr.InField);
  EXPECT_EQ(f.cr.StageDates[11], 95101);
  EXPECT_EQ(f.cr.CropStage, 1);  // 386 + 24 below the raised juvenile 579.4
  EXPECT_NEAR(f.cr.StageTT, 386.0741f + 24, 1e-2);
  EXPECT_EQ(f.cr.DaysAfterTransplant, 1);
  f.hot();
  EXPECT_EQ(f.cr.DaysAfterTransplant, 2);
}

TEST(FieldPlanting, OldSeedlingsAreTransplantedTooLate) {
  // Sixty days at 25 degC: 944 - 37.93 - 40 = 866.07 since emergence, past
  // the juvenile phase of 700, so induction starts at once from
  // (866.07 + 24 - 700)/136 = 1.40 and panicle initiation follows the same day.
  Field f;
  Seedlings(f);
  f.set.SeedlingAge = 60;
  f.hot();
  EXPECT_EQ(f.con.text(), " Seedlings were transplanted too late\n");
  EXPECT_EQ(f.cr.CropStage, 3);
  EXPECT_NEAR(f.cr.PiToHeadingTT, 0.135f * 890.074f + 415, 1e-2);
}

TEST(FieldPlanting, AutomaticTransplantingClearsTheTrigger) {
  struct Case {
    YearDay today;
    real age;
  };
  // Seedlings waiting past day 200 of the year age by the days beyond it.
  constexpr Case kCases[] = {{95150, 30}, {95210, 40}};
  for (const Case& c : kCases) {
    Field f;
    Seedlings(f);
    f.set.TransplantDay = 0;
    f.rc.Today = c.today - 1;
    f.cr.StageDates[11] = c.today;
    f.decide.TransplantTrigger = c.today;
    f.hot();
    EXPECT_EQ(f.decide.TransplantTrigger, 0);
    EXPECT_EQ(f.set.TransplantDay, util::SplitYearDay(c.today).day);
    EXPECT_TRUE(f.cr.Transplanted);
    EXPECT_EQ(f.cr.Sh.SeedlingAge, c.age);
  }
}

// ---- a whole season --------------------------------------------------------

TEST(Season, StagesFollowInOrderOnHotDays) {
  // 24 degC day every day. Sowing on day 1 (germination threshold 28);
  // germination day 3 (48); emergence day 4 (20 + 24 >= 40, 4 carried);
  // juvenile end day 21 (4 + 17 x 24 = 412); induction 6 days of 24/136,
  // day 27, at 556 (heading threshold 0.135 x 556 + 415 = 490.06); heading
  // day 48 (21 x 24 = 504, 13.94 carried); stage 4 day 55 (181.94, 31.94
  // carried); 0.9 x 400 passed day 69 (367.94); with no tillers maturity the
  // next day, 70; the maturity day 71.
  Field f;
  f.cr.CropStage = 7;
  f.cr.Biomass = 5;
  int days = 0;
  do {
    f.hot();
    ++days;
  } while (f.cr.CropStage != 7 && days < 200);
  struct Slot {
    int slot, day;
  };
  constexpr Slot kDates[] = {{7, 1},  {8, 3},  {9, 4},  {1, 21},  {2, 27},
                             {3, 48}, {4, 55}, {5, 69}, {12, 70}, {6, 71}};
  for (const Slot& s : kDates) EXPECT_EQ(f.cr.StageDates[s.slot], 95099 + s.day) << "slot " << s.slot;
  EXPECT_EQ(f.maturity, 95099 + 71);
  EXPECT_EQ(days, 71);
  EXPECT_NEAR(f.cr.PiToHeadingTT, 490.06f, 1e-2);
  EXPECT_TRUE(std::isfinite(f.cr.StageIndex));
}

}  // namespace
}  // namespace paddy::crop

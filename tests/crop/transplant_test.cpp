// Transplanting: seedlings of a given age made from the nursery conditions,
// the field population, the juvenile phase and the cut-back at pulling, the
// refused nursery temperature; and both transplanting shock methods with
// their heat limits and the turn of the year. Values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "crop/crop.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::crop {
namespace {

// Seedlings of given age (mode 3) for a flooded field of 25 hills of 3 plants,
// nursery at 25 degC, sown 2 cm deep; water simulated, N not.
struct Nursery {
  input::Experiment x;
  Setup set;
  Crop cr;
  test::CapturedConsole con;

  Nursery() {
    x.WaterSwitch = 'Y';
    x.NitrogenSwitch = 'N';
    x.NurseryTemp = 25;
    set.PlantingMode = 3;
    set.WaterRegime = 7;
    set.SeedlingAge = 30;
    set.HillDensity = 25;
    set.PlantsPerHill = 3;
    cr.PlantPop = 75;
    cr.SowingDepth = 2;
    cr.CropStage = 1;
    cr.JuvenileTT = cr.JuvenileTTCultivar = 400;
  }
  void transplant() { Transplant(x, set, cr, con.console); }
};

constexpr real kGerminationAt25 = 37.9259f;  // 150 x exp(-0.055 x 25)

TEST(Transplant, ThirtyDayOldSeedlings) {
  Nursery n;
  n.transplant();
  const real T = 464 - kGerminationAt25 - 40;  // 386.0741 degC day since emergence
  EXPECT_NEAR(n.cr.CumTT, 464, 1e-3);          // 29 x (25 - 9)
  EXPECT_EQ(n.con.text(), "");
  EXPECT_FALSE(n.cr.Sh.Tray);
  EXPECT_NEAR(n.cr.StageTT, T, 1e-3);
  EXPECT_NEAR(n.cr.LeafNumber, 4.65149f, 1e-4);
  EXPECT_NEAR(n.cr.StageIndex, 0.965185f, 1e-5);
  EXPECT_EQ(n.cr.CropStage, 1);
  EXPECT_NEAR(n.cr.JuvenileTT, 579.4296f, 1e-3);  // min(700, 0.4 x 386.07 + 425)
  // Seedling: root 14.52273 / 75 = 0.193636 g, tops 1.25 x that, leaf area
  // 45.489 cm2 (below 0.242 / 0.0045); cut back by s = 0.8 x 400 / 464 and
  // the roots by s x 0.55.
  const real s = 0.8f * 400 / 464;
  EXPECT_NEAR(n.cr.Biomass, 0.242046f * s, 1e-5);
  EXPECT_NEAR(n.cr.MainLeafWeight, 0.242046f * s, 1e-5);
  EXPECT_NEAR(n.cr.TopsWeight, n.cr.Biomass, 1e-7);
  EXPECT_NEAR(n.cr.MainLeafArea, 45.4892f * s, 1e-3);
  EXPECT_NEAR(n.cr.RootWeight, 0.193636f * s * 0.55f, 1e-5);
  EXPECT_NEAR(n.cr.LeafAreaIndex, (0.5f + 45.4892f * s) * 75 * 0.0001f, 1e-5);
  EXPECT_EQ(n.cr.PlantPop, 75);
  // Roots 0.5 and 0.45 in the top two layers, merged upwards.
  EXPECT_NEAR(n.cr.RootLengthDensity[1], 0.8375f, 1e-6);
  EXPECT_NEAR(n.cr.RootLengthDensity[2], 0.1125f, 1e-6);
  EXPECT_EQ(n.cr.RootDepth, 5);
  EXPECT_TRUE(n.cr.Transplanted);
  EXPECT_EQ(n.cr.SeedReserve, 0);
  EXPECT_EQ(n.cr.Sh.SeedlingAge, 30);
}

TEST(Transplant, TrayAndDapogSeedlings) {
  struct Case {
    real age, nurseryTemp;
    bool tray;
  };
  constexpr Case kCases[] = {
      {12, 25, true},   // twelve days old: always tray seedlings
      {20, 20, true},   // 11 x 20 = 220 degC day below 240
      {15, 25, false},  // 16 x 15 = 240
  };
  for (const Case& c : kCases) {
    Nursery n;
    n.set.SeedlingAge = c.age;
    n.x.NurseryTemp = c.nurseryTemp;
    n.transplant();
    EXPECT_EQ(n.cr.Sh.Tray, c.tray) << c.age;
    EXPECT_EQ(n.con.text(), c.tray ? " Transplanted using seedling tray or daPog seedlings.\n" : "") << c.age;
    if (c.tray) {
      EXPECT_NEAR(n.cr.JuvenileTT, 425, 1e-4) << c.age;
    }
  }
  // Twelve days at 25: 98.0741 degC day since emergence, root 1.558636 / 75;
  // tray seedlings lose a tenth of the tops and nothing more of the roots.
  Nursery n;
  n.set.SeedlingAge = 12;
  n.transplant();
  EXPECT_NEAR(n.cr.CumTT, 176, 1e-3);
  EXPECT_NEAR(n.cr.RootWeight, 0.0207818f * 0.9f, 1e-6);
  EXPECT_NEAR(n.cr.Biomass, 1.25f * 0.0207818f * 0.9f, 1e-6);
}

TEST(Transplant, SeedbedCropMovedToTheField) {
  Nursery n;
  n.set.PlantingMode = 2;
  n.cr.PlantPop = 300;  // seedbed density
  n.cr.CropStage = 2;
  n.cr.StageTT = 300;
  n.cr.CumTT = 500;
  n.cr.Biomass = 1;
  n.cr.MainLeafArea = 100;
  n.cr.MainLeafWeight = 0.5f;
  n.cr.RootWeight = 0.4f;
  n.cr.TillerLeafArea = 10;
  n.cr.TillerLeafWeight = 0.05f;
  n.cr.RootDepth = 8;
  n.transplant();
  const real s = 0.8f * 400 / 500;          // 0.64
  EXPECT_NEAR(n.cr.JuvenileTT, 545, 1e-3);  // min(700, 0.4 x 300 + 425)
  EXPECT_EQ(n.cr.PlantPop, 75);
  EXPECT_NEAR(n.cr.Biomass, s, 1e-6);
  EXPECT_NEAR(n.cr.MainLeafArea, 100 * s, 1e-4);
  EXPECT_NEAR(n.cr.RootWeight, 0.4f * s * 0.55f, 1e-6);
  EXPECT_NEAR(n.cr.TillerLeafArea, 10 * s, 1e-5);
  EXPECT_NEAR(n.cr.TillerLeafWeight, 0.05f * s, 1e-7);
  EXPECT_NEAR(n.cr.LeafAreaIndex, 110 * s * 75 * 0.0001f, 1e-5);
  EXPECT_EQ(n.cr.RootDepth, 4);  // halved
  EXPECT_EQ(n.cr.StageTT, 300);  // the seedbed's development goes on

  Nursery shallow;
  shallow.set.PlantingMode = 2;
  shallow.cr.RootDepth = 3;
  shallow.transplant();
  EXPECT_EQ(shallow.cr.RootDepth, 2);  // never above the sowing depth
}

TEST(Transplant, NursingDetailsThatChangeTheSeedlings) {
  // A given seedling weight of 50 mg replaces the estimate: 0.05 g of roots,
  // and of leaves holding 0.05 / 0.0045 cm2.
  Nursery weighed;
  weighed.set.SeedlingWeight = 50;
  weighed.transplant();
  const real s = 0.8f * 400 / 464;
  EXPECT_NEAR(weighed.cr.RootWeight, 0.05f * s * 0.55f, 1e-6);
  EXPECT_NEAR(weighed.cr.Biomass, 0.05f * s, 1e-6);
  EXPECT_NEAR(weighed.cr.MainLeafArea, 0.05f / 0.0045f * s, 1e-3);
  EXPECT_EQ(weighed.set.SeedlingWeight, 0);

  // No hills given: the seedlings get no root weight instead of 1/0.
  Nursery empty;
  empty.set.HillDensity = 0;
  empty.cr.PlantPop = 0;
  empty.transplant();
  EXPECT_EQ(empty.cr.RootWeight, 0);
  EXPECT_EQ(empty.cr.Biomass, 0);
  EXPECT_EQ(empty.cr.MainLeafArea, 0);
  EXPECT_EQ(empty.cr.LeafAreaIndex, 0);
  EXPECT_EQ(empty.cr.RootLengthDensity[1], 0);

  // A zero sowing depth is taken as 2 cm: emergence 40 degC day.
  Nursery unsown;
  unsown.cr.SowingDepth = 0;
  unsown.transplant();
  EXPECT_EQ(unsown.cr.SowingDepth, 2);
  EXPECT_NEAR(unsown.cr.EmergenceTT, 40, 1e-5);

  // Outside the transplanted regimes nothing happens.
  Nursery direct;
  direct.set.WaterRegime = 4;
  direct.transplant();
  EXPECT_FALSE(direct.cr.Transplanted);
  EXPECT_EQ(direct.cr.CumTT, 0);
}

TEST(Transplant, NegativeNurseryTemperatureStopsTheRun) {
  Nursery n;
  n.x.NurseryTemp = -1;
  try {
    n.transplant();
    FAIL() << "no error";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key(), "IPPLNT");
    EXPECT_EQ(e.number(), 2);
    EXPECT_EQ(e.file(), "");
    EXPECT_EQ(e.line(), 0);
  }
  EXPECT_EQ(n.con.text(), "Nursery temperature can not be less than zero\n");
}

// ---- transplanting shock ---------------------------------------------------

// A crop transplanted on `planted` and the shock factor on `today`.
struct Shocked {
  control::RunControl rc;
  input::Experiment x;
  input::SpeciesParams sp;
  weather::DailyWeather wx;
  Crop cr;

  explicit Shocked(YearDay planted) {
    x.WaterSwitch = 'Y';
    cr.Transplanted = true;
    cr.StageDates[11] = planted;
    cr.CropStage = 1;
    cr.Sh.SeedlingAge = 30;
    weather(30, 20);
  }
  void weather(real tmax, real tmin) {
    wx.TempMax = tmax;
    wx.TempMin = tmin;
  }
  real on(YearDay today) {
    rc.Today = today;
    rc.DayOfYear = today % 1000;
    UpdateTransplantShock(rc, x, sp, wx, cr);
    return cr.Sh.TransplantShock;
  }
};

TEST(ShockByDays, FadesOverTwoWeeks) {
  struct Case {
    YearDay planted, today;
    real shock;
  };
  constexpr Case kCases[] = {
      {95100, 95100, 0},          // the transplanting day
      {95100, 95107, 0.5f},       // halfway
      {95100, 95114, 1},          // over after 14 days
      {95100, 95115, 1},          // and stays over
      {95100, 95099, 1},          // not yet transplanted that day
      {95360, 95360, 0},          // late December: the shock does not end on day 9
      {95360, 95365, 5.0f / 14},  // of the next year before it began
      {95360, 96002, 0.5f},       // a week on, in the new year
      {96360, 97001, 0.5f},       // 1996 has 366 days
  };
  for (const Case& c : kCases) {
    Shocked s(c.planted);
    EXPECT_NEAR(s.on(c.today), c.shock, 1e-5) << c.planted << " " << c.today;
  }
}

TEST(ShockByDays, HeatAndExemptions) {
  struct Case {
    real tmax, tmin, age;
    char water;
    real shock;
  };
  // Seven days after transplanting, 0.5 before the heat limits.
  constexpr Case kCases[] = {
      {35, 20, 30, 'Y', 0.25f},  // (45 - 35) x 0.05 x 0.5
      {30, 30, 30, 'Y', 0.25f},  // min(0.5, (40 - 30) x 0.5 x 0.05)
      {46, 20, 30, 'Y', 0},      // never negative
      {30, 20, 10, 'Y', 1},      // ten-day-old seedlings feel no shock
      {30, 20, 30, 'N', 1},      // nor a crop whose water is not simulated
  };
  for (const Case& c : kCases) {
    Shocked s(95100);
    s.weather(c.tmax, c.tmin);
    s.cr.Sh.SeedlingAge = c.age;
    s.x.WaterSwitch = c.water;
    EXPECT_NEAR(s.on(95107), c.shock, 1e-5) << c.tmax << " " << c.tmin;
  }
  // Grain filling keeps the factor of the day before.
  Shocked s(95100);
  s.cr.CropStage = 5;
  s.cr.Sh.TransplantShock = 0.3f;
  EXPECT_NEAR(s.on(95107), 0.3f, 1e-6);
}

// Method 2 with 400 degC day of seedling thermal time and 10 a day after:
// LS = 42.08 + 42.1556 - 0.62695 - 9.6 = 74.00865 leaves, shock time
// H = 64.00865, N = H / (25 - 8) = 3.765215 days, end day 100 + 4, no
// assimilation for Z = 18.50216 degC day.
struct ShockedByThermalTime : Shocked {
  ShockedByThermalTime() : Shocked(95100) {
    sp.SHME = 2;
    sp.SHFC = 1;
    cr.Sh.FirstCall = true;
    cr.CumTT = 400;
    cr.DailyTT = 10;
  }
  real day(YearDay today) {
    cr.Assimilate = 1;
    return on(today);
  }
};

TEST(ShockByThermalTime, LastsTheSeedlingsShockTime) {
  ShockedByThermalTime s;
  EXPECT_EQ(s.day(95100), 0);  // 1 - 4 / 3.765 < 0
  EXPECT_EQ(s.cr.Assimilate, 0);
  EXPECT_NEAR(s.cr.Sh.ShockTT, 64.00865f, 1e-3);
  EXPECT_NEAR(s.cr.Sh.ShockDays, 3.765215f, 1e-5);
  EXPECT_EQ(s.cr.Sh.ShockEndDay, 104);
  EXPECT_NEAR(s.cr.Sh.NoAssimTT, 18.50216f, 1e-4);
  EXPECT_NEAR(s.cr.CumTT, 400 - 64.00865f, 1e-3);
  EXPECT_FALSE(s.cr.Sh.FirstCall);

  struct Case {
    YearDay today;
    real shock, assimilate;
  };
  constexpr Case kLater[] = {
      {95101, 1 - 3 / 3.765215f, 0},  // Z = 8.5 left: still no assimilation
      {95102, 1 - 2 / 3.765215f, 1},
      {95103, 1 - 1 / 3.765215f, 1},
      {95104, 1, 1},
      {95105, 1, 1},  // the shock time outlasts its days: 1 at most
      {95106, 1, 1},
      {95107, 1, 1},  // H used up
  };
  for (const Case& c : kLater) {
    EXPECT_NEAR(s.day(c.today), c.shock, 1e-5) << c.today;
    EXPECT_EQ(s.cr.Assimilate, c.assimilate) << c.today;
  }
  EXPECT_EQ(s.cr.Sh.ShockTT, 0);
}

TEST(ShockByThermalTime, ColdDaysAndLimits) {
  // A mean of 8 degC would divide by 0: the divisor becomes 1, so N = H.
  ShockedByThermalTime cold;
  cold.weather(12, 4);
  cold.day(95100);
  EXPECT_NEAR(cold.cr.Sh.ShockDays, 64.00865f, 1e-3);
  EXPECT_EQ(cold.cr.Sh.ShockEndDay, 165);  // 100 + nint(64.5)
  // Ten times the leaves: 730 days, limited to a year.
  ShockedByThermalTime longest;
  longest.sp.SHFC = 10;
  longest.weather(12, 4);
  longest.day(95100);
  EXPECT_EQ(longest.cr.Sh.ShockDays, 365);
  EXPECT_TRUE(std::isfinite(longest.cr.Sh.TransplantShock));

  // Water not simulated: no shock factor, but still no assimilation at first.
  ShockedByThermalTime dry;
  dry.x.WaterSwitch = 'N';
  EXPECT_EQ(dry.day(95100), 1);
  EXPECT_EQ(dry.cr.Assimilate, 0);

  // A seedbed crop before transplanting is not shocked, and its shock is
  // worked out on the transplanting day.
  ShockedByThermalTime seedbed;
  seedbed.cr.Transplanted = false;
  EXPECT_EQ(seedbed.day(95090), 1);
  EXPECT_EQ(seedbed.cr.Assimilate, 1);
  EXPECT_EQ(seedbed.cr.CumTT, 400);
  EXPECT_TRUE(seedbed.cr.Sh.FirstCall);
  seedbed.cr.Transplanted = true;
  EXPECT_EQ(seedbed.day(95100), 0);
  EXPECT_NEAR(seedbed.cr.Sh.ShockTT, 64.00865f, 1e-3);
}

}  // namespace
}  // namespace paddy::crop

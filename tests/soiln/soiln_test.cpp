// Soil N of the layers: the daily transformations, residue spreading,
// fertilizer placement and the nitrate and urea the water carries, on small
// profiles whose answers follow from the rules by hand. Layers are 10 cm of
// bulk density 1.25, so 1 kg N/ha is 0.8 mg N/kg soil.
#include "soiln/soiln.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_support.h"

namespace paddy::soiln {
namespace {

constexpr real kPpmPerKg = 0.8f;

struct Field {
  control::RunControl rc;
  input::Experiment x;
  input::SoilOmParams om;
  input::ResidueTypes types;
  weather::DailyWeather wx;
  soilwater::SoilWater sw;
  soilwater::SoilTemperature st;
  soilwater::Flood fl;
  test::CapturedConsole c;
  util::Messages msg{c.console, c.files};
  SoilN n;

  // `layers` layers of 10 cm at the drained upper limit, 20 degC, pH 7 and
  // 1 % organic carbon; no mineral N, no fresh organic matter.
  explicit Field(int layers = 3) {
    input::SoilProfile& p = x.Soil;
    p.LayerCount = layers;
    for (int L = 1; L <= layers; ++L) {
      p.LayerThickness[L] = 10;
      p.LayerBottom[L] = 10.0f * L;
      p.LowerLimit[L] = 0.1f;
      p.UpperLimit[L] = 0.3f;
      p.Saturation[L] = 0.45f;
      p.BulkDensity[L] = 1.25f;
      p.OrganicCarbon[L] = 1;
      p.TotalNitrogenPct[L] = 0.1f;
      p.SoilPh[L] = 7;
      sw.SoilWater[L] = 0.3f;
      st.SoilTemp[L] = 20;
    }
    sw.AirDryFactor = 1;
    x.NitrogenSwitch = 'Y';
    x.FertilizerCode = 'R';
    x.ResidueCode = 'R';
    rc.Today = rc.PlantingDate = 98150;
    rc.DayOfYear = 150;
    for (int k = 1; k <= types.size(); ++k) types[k] = om;
    InitialiseN(om, st, x, n);
    for (int L = 1; L <= layers; ++L) n.Ammonium[L] = n.Nitrate[L] = 0;
    RefreshPpm(layers, n);
  }
  void Day(real nStress = 1) { DailyN({rc, x, om, types, wx, sw, st, nStress, 0}, fl, msg, n); }
  void Fertilizer(int date, int material, const char* method, real depth, real amount) {
    auto& f = x.Fertilizer;
    f.rec[++f.count] = {date, material, Text<5>(method), depth, amount};
  }
};

TEST(SoilNInitialisation, HumusFromCarbonAndNitrogenAndAShortNitrificationLag) {
  Field f;
  // 1 % C x 1000 x 1.25 g/cm3 x 10 cm; 0.1 % N likewise.
  EXPECT_FLOAT_EQ(f.n.HumusC[1], 12500);
  EXPECT_FLOAT_EQ(f.n.HumusN[1], 1250);
  EXPECT_FLOAT_EQ(f.n.HumusCNRatio[1], 10);
  EXPECT_FLOAT_EQ(f.n.PpmFactor[1], kPpmPerKg);
  // 20 degC: 400 x 0.0009766 is below 1, so the lag factor starts at 0.
  EXPECT_NEAR(f.n.NitrificationLag[1], 0.39064, 1e-5);
}

TEST(SoilNInitialisation, ASoilWithoutCarbonOrNitrogenStaysFinite) {
  Field f(2);
  f.x.Soil.OrganicCarbon[1] = 0;
  f.x.Soil.TotalNitrogenPct[1] = -99;
  f.x.Soil.TotalNitrogenPct[2] = 0;
  f.x.Soil.BulkDensity[2] = 0;  // read as 1.2
  InitialiseN(f.om, f.st, f.x, f.n);
  EXPECT_FLOAT_EQ(f.n.HumusN[1], 0.01f);  // C:N 10 of no carbon, raised to the least humus N
  EXPECT_FLOAT_EQ(f.x.Soil.BulkDensity[2], 1.2f);
  EXPECT_FLOAT_EQ(f.n.HumusN[2], 1.2f * 1000 * 10 / 10);
  f.Day();
  for (int L = 1; L <= 2; ++L) {
    EXPECT_TRUE(std::isfinite(f.n.HumusN[L]) && std::isfinite(f.n.Ammonium[L])) << L;
    EXPECT_TRUE(std::isfinite(f.n.OrganicCarbon[L])) << L;
  }
}

TEST(SoilNDay, UreaHydrolysesOnlyWhileUreaIsPresent) {
  for (bool present : {true, false}) {
    Field f;
    f.n.Urea[2] = 10;
    f.n.UreaPresent = present;
    f.Day();
    // WU 1, TU 20/40 + 0.2 = 0.7; AK = -1.12 + 1.31 + 0.203 x 7 - 0.155 x 7 = 0.526.
    EXPECT_NEAR(f.n.Urea[2], present ? 10 - 0.7 * 0.526 * 10 : 10, 1e-4) << present;
  }
}

TEST(SoilNDay, LittleFreshMatterNeitherDecomposesNorImmobilises) {
  for (real fom : {0.0f, 4.9f}) {
    Field f;
    f.n.FreshOrganicPool[2] = {};
    f.n.FreshOrganicPool[2][1] = fom;
    f.n.FreshOrganicMatter[2] = fom;
    f.n.FreshOrganicN[2] = fom * 0.01f;
    f.n.Nitrate[2] = 10;
    f.Day();
    EXPECT_FLOAT_EQ(f.n.FreshOrganicPool[2][1], fom);
    EXPECT_FLOAT_EQ(f.n.FreshOrganicN[2], fom * 0.01f);
    EXPECT_TRUE(std::isfinite(f.n.Nitrate[2]) && std::isfinite(f.n.Ammonium[2]));
  }
}

TEST(SoilNDay, SwitchesTurnNitrificationAndDenitrificationOff) {
  // Layer 1 near saturation denitrifies (and is too wet to nitrify); layer 2
  // is drier than the drained upper limit and nitrifies.
  struct Case {
    int option;
    bool nitrifies, denitrifies;
  };
  for (Case k : {Case{0, true, true}, Case{5, false, true}, Case{6, true, false}}) {
    Field f;
    f.x.NitrogenOption = k.option;
    f.sw.SoilWater[1] = 0.44f;
    f.sw.SoilWater[2] = 0.25f;
    for (int L = 1; L <= 2; ++L) {
      f.n.NitrificationLag[L] = 5;
      f.n.DenitrificationWetDays[L] = 10;
      f.n.Ammonium[L] = 20;
      f.n.Nitrate[L] = 20;
    }
    RefreshPpm(3, f.n);
    f.Day();
    EXPECT_EQ(f.n.Nitrate[1] < 20, k.denitrifies) << k.option;
    EXPECT_EQ(f.n.CumDenitrification > 0, k.denitrifies) << k.option;
    EXPECT_EQ(f.n.Nitrate[2] > 20, k.nitrifies) << k.option;
  }
}

TEST(SoilNDay, AFloodStopsNitrificationAndTakesTheNitrateAboveHalfAPpm) {
  Field f;
  f.fl.FloodDepth = 50;
  for (int L = 1; L <= 3; ++L) {
    f.sw.SoilWater[L] = 0.45f;
    f.n.NitrificationLag[L] = 8;
    f.n.Ammonium[L] = 20;
    f.n.Nitrate[L] = 10;
  }
  RefreshPpm(3, f.n);
  f.Day();
  EXPECT_FLOAT_EQ(f.n.NitrificationLag[3], 0);  // reset on a flooded day
  EXPECT_NEAR(f.n.Nitrate[3], 0.5f / kPpmPerKg, 1e-5);
  EXPECT_GT(f.n.CumDenitrification, 2 * (10 - 0.5 / kPpmPerKg));
}

TEST(SoilNDay, SlowUreaTurnsToAmmoniumOnItsReleaseDay) {
  Field f;
  f.Fertilizer(98150, 5, "AP019", 15, 30);  // method 19: placed in one layer
  f.Day();
  EXPECT_EQ(f.n.UreaReleaseDay, 171);
  EXPECT_TRUE(f.n.UreaPresent);
  f.rc.Today = 98171;
  f.rc.DayOfYear = 171;
  f.Day();
  EXPECT_FALSE(f.n.UreaPresent);
  for (int L = 1; L <= 3; ++L) EXPECT_EQ(f.n.Urea[L], 0) << L;
}

TEST(ResidueSpread, EveryKilogramStaysInTheProfile) {
  struct Case {
    real depth;
    real expected[3];  // (kg/ha) per layer
  };
  constexpr Case kCases[] = {
      {0, {300, 0, 0}},       // at the surface: all in layer 1
      {5, {300, 0, 0}},       // inside layer 1
      {15, {200, 100, 0}},    // 10/15 and the rest
      {30, {100, 100, 100}},  // down to the bottom of layer 3
      {200, {15, 15, 270}},   // below the profile: the last layer takes the rest
  };
  for (const Case& k : kCases) {
    Field f;
    SpreadResidue(f.x.Soil, 300, 1, k.depth, f.n);
    for (int L = 1; L <= 3; ++L) {
      EXPECT_NEAR(f.n.FreshOrganicMatter[L], k.expected[L - 1], 1e-3) << k.depth << " layer " << L;
      EXPECT_NEAR(f.n.FreshOrganicN[L], k.expected[L - 1] * 0.01f, 1e-5) << k.depth;
    }
  }
}

TEST(ResidueEvent, DateCodeWorksInItsShareAndDayCodeTheWholeAmount) {
  for (char code : {'R', 'D'}) {
    Field f;
    f.x.ResidueCode = code;
    f.rc.DaysAfterPlanting = code == 'D' ? 3 : 0;
    f.rc.Today = code == 'D' ? 98153 : 98150;
    auto& r = f.x.Residue;
    r.rec[++r.count] = {code == 'D' ? 3 : 98150, Text<5>("RE002"), 1000, 0.5f, 40, 5, Text<5>("AP001")};
    ApplyResidue(f.rc, f.x, f.types, f.n);
    const real mass = code == 'R' ? 400 : 1000;
    EXPECT_FLOAT_EQ(f.n.FreshOrganicMatter[1], mass) << code;
    EXPECT_FLOAT_EQ(static_cast<real>(f.n.CumResidueN), mass * 0.005f) << code;
    EXPECT_EQ(f.n.ResidueApplications, 1);
    // The pools of the type: 20 % carbohydrate, 70 % cellulose, 10 % lignin.
    EXPECT_FLOAT_EQ(f.n.FreshOrganicPool[1][2], mass * 0.7f) << code;
  }
}

TEST(ResidueEvent, ANewTypeSplitsThePoolsAtOnceAndDecomposesAtItsRatesFromTheNextDay) {
  Field f;
  input::SoilOmParams manure;
  manure.RDCHO = 0.4f, manure.RDCEL = 0.1f, manure.RDLIG = 0.02f;
  manure.PRCHO = 0.5f, manure.PRCEL = 0.4f, manure.PRLIG = 0.1f;
  f.types[2] = manure;
  auto& r = f.x.Residue;
  r.rec[++r.count] = {98150, Text<5>("RE002"), 1000, 2, 100, 5, Text<5>("AP001")};
  // Layer 1 at its drained upper limit and 20 degC: WF 1, TF 0.5; C:N 0.4 x
  // 1000 / 20 = 20 gives CNRF 1. The pools 500, 400, 100 decompose today at
  // the rates in use this morning (0.2, 0.05, 0.0095) x 0.5.
  f.Day();
  const Arr<real, 3>& pool = f.n.FreshOrganicPool[1];
  EXPECT_NEAR(pool[1], 450, 1e-3);
  EXPECT_NEAR(pool[2], 390, 1e-3);
  EXPECT_NEAR(pool[3], 99.525f, 1e-3);
  EXPECT_NEAR(f.n.FreshOrganicMatter[1], 1000 - 60.475f, 1e-3);
  // The next day at the manure's rates (0.4, 0.1, 0.02) x 0.5.
  f.rc.Today = 98151;
  f.rc.DayOfYear = 151;
  f.Day();
  EXPECT_NEAR(pool[1], 360, 1e-3);
  EXPECT_NEAR(pool[2], 370.5f, 1e-3);
  EXPECT_NEAR(pool[3], 98.52975f, 1e-3);
}

// The share of one application in each of the first four layers.
struct Placement {
  const char* method;
  real depth;
  real soil[4];  // (kg N/ha of 100)
  real flood;    // (kg N/ha)
};

TEST(FertilizerPlacement, MethodAndDepthSplitTheN) {
  constexpr Placement kCases[] = {
      {"AP001", 0, {0, 0, 0, 0}, 100},  // broadcast: all to the flood
      {"AP014", 5, {60, 0, 0, 0}, 40},  // incorporated inside layer 1
      // 0.4, 0.4 and 0.2 down to 25 cm; layer 1 x 1.2 = 0.48, layer 2 the
      // rest, 0.52, less layer 3's new 0.52 - 0.2 = 0.32.
      {"AP014", 25, {28.8f, 12, 19.2f, 0}, 40},
      {"AP017", 35, {0, 0, 92, 0}, 8},   // deep placement in layer 4 ends in layer 3
      {"AP017", 25, {0, 92, 0, 0}, 8},   // deep placement in layer 3 ends in layer 2
      {"AP018", 5, {0, 95, 0, 0}, 5},    // deep placement in layer 1 is forced into layer 2
      {"AP002", 35, {0, 0, 0, 100}, 0},  // any other method: all into the layer of the depth
  };
  for (const Placement& k : kCases) {
    Field f(4);
    f.fl.FloodDepth = 50;
    f.Fertilizer(98150, 2, k.method, k.depth, 100);  // ammonium
    ApplyFertilizer(f.rc, f.x, 1, f.fl.FloodDepth, f.c.console, f.n);
    for (int L = 1; L <= 4; ++L)
      EXPECT_NEAR(f.n.Ammonium[L], k.soil[L - 1], 1e-4) << k.method << " " << k.depth;
    EXPECT_NEAR(f.n.Flood.FloodAmmonium, k.flood, 1e-4) << k.method;
    EXPECT_NEAR(f.n.FertilizerNPlaced, 100, 1e-4) << k.method;
    EXPECT_EQ(f.c.text().find("forcing deep placement") != std::string::npos,
              k.depth == 5 && k.soil[1] == 95);
  }
}

TEST(FertilizerPlacement, UreaOnADryFieldLandsInTheSurfaceOfLayerOne) {
  for (real flood : {0.0f, 40.0f}) {
    Field f;
    f.fl.FloodDepth = flood;
    f.Fertilizer(98150, 5, "AP001", 0, 50);
    ApplyFertilizer(f.rc, f.x, 1, flood, f.c.console, f.n);
    EXPECT_FLOAT_EQ(f.n.Flood.FloodUrea, flood > 0 ? 50 : 0);
    EXPECT_FLOAT_EQ(f.n.Urea[1], flood > 0 ? 0 : 50);
    EXPECT_FLOAT_EQ(f.n.Flood.OxUrea, flood > 0 ? 0 : 50);
    EXPECT_FLOAT_EQ(f.n.UreaPpm[1], flood > 0 ? 0 : 50 * kPpmPerKg);
    EXPECT_TRUE(f.n.UreaPresent && f.n.SurfaceApplication);
    EXPECT_EQ(f.n.Flood.FineStepEndDay, 160);
  }
}

TEST(FertilizerPlacement, TwentyLayersHoldTheirFractions) {
  Field f(20);
  f.Fertilizer(98150, 8, "AP002", 195, 20);  // nitrate into the deepest layer
  ApplyFertilizer(f.rc, f.x, 1, 0, f.c.console, f.n);
  EXPECT_FLOAT_EQ(f.n.Nitrate[20], 20);
  f.x.Fertilizer.rec[1].Date = 98151;
  f.rc.Today = 98151;
  f.x.Fertilizer.rec[1].Method = "AP016";  // incorporated to 195 cm, 90 % into the soil
  ApplyFertilizer(f.rc, f.x, 1, 0, f.c.console, f.n);
  real soil = 0;
  for (int L = 1; L <= 20; ++L) soil += f.n.Nitrate[L];
  EXPECT_NEAR(soil, 40, 1e-3);
}

TEST(FertilizerSchedule, OneRecordADayAndTheNthApplicationTakesTheNthMaterial) {
  Field f;
  f.Fertilizer(98150, 5, "AP001", 0, 10);
  f.Fertilizer(98150, 8, "AP001", 0, 20);  // same date: never applied
  f.Fertilizer(98152, 2, "AP001", 0, 30);
  ApplyFertilizer(f.rc, f.x, 1, 0, f.c.console, f.n);
  EXPECT_FLOAT_EQ(f.n.CumFertilizerN, 10);
  f.rc.Today = 98152;
  ApplyFertilizer(f.rc, f.x, 1, 0, f.c.console, f.n);
  EXPECT_EQ(f.n.FertilizerApplications, 2);
  EXPECT_FLOAT_EQ(f.n.CumFertilizerN, 40);
  EXPECT_EQ(f.n.FertilizerMaterial, 8);  // the second record's material
  EXPECT_FLOAT_EQ(f.n.Nitrate[1], 30);
}

// Planting on 98150. Under "D" the dates are days after planting and no day
// before planting is day 0 of a record; under "R" a date is due on its day,
// before planting too.
TEST(FertilizerSchedule, TodaysRecordByDateOrByDaysAfterPlanting) {
  struct Case {
    char code;
    YearDay today;
    int daysAfterPlanting;
    int record;  // index due today, 0 for none
  };
  constexpr Case kCases[] = {
      {'D', 98140, 0, 0}, {'D', 98150, 0, 1}, {'D', 98155, 5, 2},  {'D', 98156, 6, 0},
      {'R', 98140, 0, 3}, {'R', 98150, 0, 0}, {'R', 98160, 10, 4},
  };
  for (const Case& k : kCases) {
    Field f;
    f.rc.Today = k.today;
    f.rc.DaysAfterPlanting = k.daysAfterPlanting;
    auto& list = f.x.Fertilizer;
    if (k.code == 'D') {
      f.Fertilizer(0, 2, "AP001", 0, 10);
      f.Fertilizer(5, 2, "AP001", 0, 10);
    } else {
      f.Fertilizer(98100, 2, "AP001", 0, 10);
      f.Fertilizer(98120, 2, "AP001", 0, 10);
      f.Fertilizer(98140, 2, "AP001", 0, 10);
      f.Fertilizer(98160, 2, "AP001", 0, 10);
    }
    EXPECT_EQ(TodaysRecord(f.rc, k.code, list), k.record) << k.code << " " << k.today;
  }
}

TEST(FertilizerSchedule, AutomaticApplicationFollowsTheCropsNStress) {
  Field f;
  f.x.FertilizerCode = 'A';
  f.x.AutoFertilizer1 = 0;   // depth
  f.x.AutoFertilizer2 = 30;  // trigger: % N stress
  f.x.AutoFertilizer3 = 25;  // amount
  f.x.AutoFertilizerMaterial = 2;
  struct Step {
    int date;
    real stress;
    real cumulative;
  };
  // 1 - 0.6 is 40 % > 30: applied; the next day is too soon; 20 % is not enough.
  constexpr Step kSteps[] = {{98150, 0.6f, 25}, {98151, 0.6f, 25}, {98152, 0.8f, 25}, {98153, 0.6f, 50}};
  for (const Step& s : kSteps) {
    f.rc.Today = s.date;
    ApplyFertilizer(f.rc, f.x, s.stress, 0, f.c.console, f.n);
    EXPECT_FLOAT_EQ(f.n.CumFertilizerN, s.cumulative) << s.date;
  }
  EXPECT_FLOAT_EQ(f.n.Ammonium[1], 50);
}

TEST(SoluteMovement, ADryLayerPassesNothingOn) {
  Field f;
  for (int L = 1; L <= 3; ++L) f.n.Nitrate[L] = 10;
  f.sw.SoilWater[2] = 0;
  f.sw.LayerFlux[1] = 1;  // 1 cm into layer 2, none out of it
  MoveNDown(f.x, f.sw, f.n);
  // Layer 1: mobile (10 - 0.25/0.8) of which 1 / (0.3 x 10 + 1).
  const real out = (10 - 0.25f / kPpmPerKg) * 1 / 4;
  EXPECT_NEAR(f.n.Nitrate[1], 10 - out, 1e-5);
  EXPECT_NEAR(f.n.Nitrate[2], 10 + out, 1e-5);
  EXPECT_FLOAT_EQ(f.n.Nitrate[3], 10);
  EXPECT_EQ(f.n.CumLeaching, 0);
}

TEST(SoluteMovement, NitrateLeavesTheBottomAsLeaching) {
  Field f(2);
  f.n.Nitrate[2] = 10;
  f.n.Urea[2] = 4;
  f.sw.LayerFlux[1] = 0;
  f.sw.LayerFlux[2] = 3;
  MoveNDown(f.x, f.sw, f.n);
  EXPECT_NEAR(f.n.CumLeaching, (10 - 0.25 / kPpmPerKg) * 0.5, 1e-5);  // 3 / (3 + 3)
  EXPECT_FLOAT_EQ(f.n.Urea[2], 4);                                    // no urea in the soil: it does not move
}

}  // namespace
}  // namespace paddy::soiln

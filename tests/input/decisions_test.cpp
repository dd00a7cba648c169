// The automatic planting window and the harvest decision.
#include "input/decisions.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/error.h"

namespace paddy::input {
namespace {

// Two 10-cm layers with water half way between the limits.
struct Field {
  Experiment x;
  soilwater::SoilWater sw;
  soilwater::SoilTemperature st;
  soilwater::Flood fl;
  crop::Setup set;
  crop::Crop cr;
  Decisions d;
  control::RunControl rc;
  test::CapturedConsole c;
  util::Messages msg{c.console, c.files};
  // The starting values pass every limit set below: (0.3 - 0.2) / (0.4 - 0.2) is 50 % available
  // water, between 40 and 60, and 25 degrees lies between 20 and 30. A test can therefore break
  // one condition at a time.
  Field() {
    SoilProfile& s = x.Soil;
    s.LayerCount = 2;
    for (int L = 1; L <= 2; ++L) {
      s.LayerThickness[L] = 10;
      s.LowerLimit[L] = 0.2f;
      s.UpperLimit[L] = 0.4f;
      sw.SoilWater[L] = 0.3f;
      st.SoilTemp[L] = 25;
    }
    x.PlantingSwLow = 40;
    x.PlantingSwHigh = 60;
    x.PlantingSwDepth = 20;
    x.PlantingTempLow = 20;
    x.PlantingTempHigh = 30;
    // Bare days of the year; the year comes from SimStart, so 150 and 180 stand for 96150 and
    // 96180.
    x.PlantingEarliest = 150;
    x.PlantingLatest = 180;
    rc.SimStart = 96100;
    for (int i = 1; i <= kMaxStages; ++i) cr.StageDates[i] = 999999;
  }
  // Runs one day's decision. The outcome stays in rc, cr and d, so a test that spans several days
  // must call this in date order on the same Field.
  void plantOn(YearDay day) {
    rc.Today = day;
    PlantingWindow(rc, x, sw, st, fl, set, cr, d, msg);
  }
};

TEST(Measures, AvailableWaterAndTemperatureAt10cm) {
  Field f;
  EXPECT_FLOAT_EQ(AvailableWaterPct(f.x.Soil, f.sw, 20), 50);
  // Depth 0 has to give 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(AvailableWaterPct(f.x.Soil, f.sw, 0), 0);
  f.sw.SoilWater[2] = 0.4f;
  // Layer 1 is half full and layer 2 full, but only 5 cm of layer 2 count: (5 + 5) / 15 is 66.7 %.
  EXPECT_FLOAT_EQ(AvailableWaterPct(f.x.Soil, f.sw, 15), (10 * 0.5f + 5 * 1.0f) / 15 * 100);
  // A depth below the profile walks the layers that exist only.
  EXPECT_FLOAT_EQ(AvailableWaterPct(f.x.Soil, f.sw, 40), (10 * 0.5f + 10 * 1.0f) / 40 * 100);
  f.st.SoilTemp[1] = 21;
  EXPECT_FLOAT_EQ(SoilTempAt10cm(f.x.Soil, f.st), 21);
}

TEST(PlantingWindow, DaysOfYearBecomeDatesOfTheStartYear) {
  Field f;
  f.set.PlantingMode = 1;
  f.plantOn(96149);
  // 999999 means still waiting, unlike the -99 expected once the window has passed.
  EXPECT_EQ(f.rc.PlantingDate, 999999);
  EXPECT_EQ(f.cr.StageDates[7], -99);
  f.plantOn(96150);
  EXPECT_EQ(f.rc.PlantingDate, 96150);
  EXPECT_EQ(f.cr.StageDates[7], 96150);
}

TEST(PlantingWindow, SeededCropNeedsTemperatureAndWaterWithinLimits) {
  struct Case {
    real temp, water;
    bool plants;
  };
  // Water 0.28 and 0.32 are 40 and 60 % of the extractable water.
  const Case cases[] = {{20, 0.3f, true},     {30, 0.3f, true},     {25, 0.2802f, true}, {25, 0.3198f, true},
                        {19.9f, 0.3f, false}, {30.1f, 0.3f, false}, {25, 0.279f, false}, {25, 0.321f, false}};
  // The water cases sit just beside the limits (0.2802 is 40.1 %, 0.279 is 39.5 %), which keeps
  // float rounding from deciding them; the temperature cases 20 and 30 hit the limits exactly.
  // Each case needs a new Field because a planting date would carry over.
  for (const Case& c : cases) {
    Field f;
    f.set.PlantingMode = 4;
    f.st.SoilTemp[1] = c.temp;
    // Both layers change because the water is averaged over 20 cm, while the temperature comes
    // from the top 10 cm alone.
    f.sw.SoilWater[1] = f.sw.SoilWater[2] = c.water;
    f.plantOn(96160);
    EXPECT_EQ(f.rc.PlantingDate == 96160, c.plants) << c.temp << " " << c.water;
    if (c.plants) {
      EXPECT_EQ(f.cr.StageDates[10], 96160);
    }
  }
}

TEST(PlantingWindow, TransplantingFiveDaysAfterFloodAndTemperature) {
  Field f;
  f.set.PlantingMode = 3;
  f.fl.FloodDepth = 26;
  f.plantOn(96160);
  EXPECT_EQ(f.d.TransplantTrigger, 96165);
  f.fl.FloodDepth = 0;  // whatever the flood then
  f.plantOn(96164);
  EXPECT_EQ(f.rc.PlantingDate, 999999);
  f.plantOn(96165);
  EXPECT_EQ(f.rc.PlantingDate, 96165);
  EXPECT_EQ(f.cr.StageDates[11], 96165);
  // A trigger set in the last days of a year falls in the next year.
  Field g;
  g.set.PlantingMode = 2;
  // A full date here, so that the window reaches past the end of the year.
  g.x.PlantingLatest = 97100;
  g.fl.FloodDepth = 30;
  g.plantOn(96364);
  // 1996 is a leap year: 364 + 5 = 369, less 366 days, gives day 3 of 1997.
  EXPECT_EQ(g.d.TransplantTrigger, 97003);
}

TEST(PlantingWindow, PassedWindow) {
  Field f;
  f.set.PlantingMode = 1;
  f.x.OverviewSwitch = 'Y';
  f.plantOn(96181);
  EXPECT_EQ(f.rc.PlantingDate, -99);
  EXPECT_EQ(f.rc.MaturityDate, 96181);
  EXPECT_EQ(f.c.text(),
            "\n          Conditions not met during defined window for\n"
            "          planting between DAY  96150 and DAY  96180\n\n");
}

TEST(PlantingWindow, TriggerSetLateInTheWindowIsClearedWhenItPasses) {
  // Three seasons of a sequence share the decisions; the first window ends
  // two days after the flood sets the trigger.
  Field f;
  f.set.PlantingMode = 3;
  f.fl.FloodDepth = 30;
  f.plantOn(96178);
  // 96178 + 5 is 96183, three days after the window closes on 96180, so this trigger can never
  // lead to planting.
  EXPECT_EQ(f.d.TransplantTrigger, 96183);
  f.plantOn(96181);
  EXPECT_EQ(f.rc.PlantingDate, -99);
  EXPECT_EQ(f.d.TransplantTrigger, 0);
  for (YearDay year : {97000, 98000}) {
    // Moving the start date moves the window with it, to 97150 through 97180 in the first pass.
    f.rc.SimStart = year + 100;
    f.plantOn(year + 160);
    EXPECT_EQ(f.d.TransplantTrigger, year + 165);
    f.plantOn(year + 165);
    EXPECT_EQ(f.rc.PlantingDate, year + 165);
    EXPECT_EQ(f.cr.StageDates[crop::stage::kTransplant], year + 165);
    f.d.TransplantTrigger = 0;  // as the phenology does on the transplanting day
  }
}

struct Harvest : Field {
  // Returns the end date of the run, where -99 means that it goes on. Only code D below depends on
  // dap.
  YearDay decide(YearDay today, int dap = 0) {
    rc.Today = today;
    rc.DaysAfterPlanting = dap;
    HarvestDecision(rc, x, sw, cr, d, msg);
    return rc.SimEnd;
  }
};

TEST(HarvestDecision, Codes) {
  Harvest h;
  h.x.Harvest.count = 1;
  h.x.HarvestCode = 'M';
  h.rc.MaturityDate = -99;
  EXPECT_EQ(h.decide(96200), -99);
  h.rc.MaturityDate = 96200;
  EXPECT_EQ(h.decide(96200), 96200);
  EXPECT_EQ(h.cr.StageDates[20], 96200);

  h.x.HarvestCode = 'R';
  h.x.Harvest.rec[1].Date = 96210;
  // The earlier harvest on 96200 must not linger in SimEnd: each call decides afresh, and code R
  // ignores the maturity date still set.
  EXPECT_EQ(h.decide(96209), -99);
  EXPECT_EQ(h.decide(96210), 96210);

  h.x.HarvestCode = 'D';
  // Under code D the record's Date is a count of days after planting, not a calendar date.
  h.x.Harvest.rec[1].Date = 100;
  EXPECT_EQ(h.decide(96250, 99), -99);
  EXPECT_EQ(h.decide(96251, 100), 96251);

  h.x.HarvestCode = 'G';
  h.x.Harvest.rec[1].Stage = 6;
  // Code G looks up the date of the record's stage, so harvest falls on the day stage 6 is
  // reached.
  h.cr.StageDates[6] = 96290;
  EXPECT_EQ(h.decide(96289), -99);
  EXPECT_EQ(h.decide(96290), 96290);
}

TEST(HarvestDecision, AutomaticWindowAfterMaturity) {
  Harvest h;
  h.x.HarvestCode = 'A';
  h.x.HarvestDaysAfterMaturity = 10;
  h.x.HarvestLastDate = 96295;
  h.rc.MaturityDate = 96290;
  h.sw.SoilWater[1] = h.sw.SoilWater[2] = 0.2f;  // too dry for the soil-water test
  EXPECT_EQ(h.decide(96290), -99);               // no harvest on the maturity day itself
  // 96290 + 10 is 96300, already later than the last date 96295, so the window closes before it
  // opens.
  EXPECT_EQ(h.d.HarvestWindowOpen, 96300);
  EXPECT_EQ(h.decide(96299), -99);
  EXPECT_EQ(h.decide(96300), 96300);  // the window has passed: forced harvest
  EXPECT_EQ(h.c.text(),
            "\n          Conditions not met during defined window for\n"
            "          harvesting between DAY  96300 and DAY  96295\n\n");
  // Within the window the soil water decides, limits included.
  Harvest w;
  w.x.HarvestCode = 'A';
  w.x.HarvestLastDate = 96330;
  w.rc.MaturityDate = 96290;
  // The maturity day goes first, as in a daily run; its result is ignored because no harvest
  // happens that day.
  w.decide(96290);
  w.sw.SoilWater[1] = w.sw.SoilWater[2] = 0.281f;  // just above 40 %
  EXPECT_EQ(w.decide(96291), 96291);
}

TEST(HarvestDecision, UnknownCodeStopsTheProgram) {
  Harvest h;
  h.x.HarvestCode = 'Z';
  try {
    h.decide(96200);
    // Reached only when no error was thrown.
    ADD_FAILURE();
  } catch (const util::FatalError& e) {
    EXPECT_FALSE(e.withCatalogue());
    EXPECT_NE(e.message().find("An incorrect code for harvest was written"), std::string::npos);
  }
}

}  // namespace
}  // namespace paddy::input

// Irrigation scheduling: every irrigation code, the automatic condition,
// the efficiency, and the applied-irrigation list.
#include <gtest/gtest.h>

#include <vector>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

struct Record {
  YearDay date;
  real amount;
};

struct Case {
  const char* what;
  char code;
  std::vector<Record> records;  // operation IR001, in file order
  YearDay today;
  real availableFraction, deficit;  // (fraction, cm) of the day before
  real efficiency;
  real gross, applied;  // (mm) the amount decided and the amount reaching the field
  bool appended;        // an automatic irrigation entered in the list
};

// Today is day 100 of 1995, 10 days after planting; threshold 50 %; the
// automatic amount of "F" is 12 mm.
const Case kCases[] = {
    {"R record today", 'R', {{95100, 25}}, 95100, 1, 0, 0.8f, 25, 20, false},
    {"R record of 0.01 mm", 'R', {{95100, 0.01f}}, 95100, 1, 0, 1, 0, 0, false},
    {"R no record today", 'R', {{95090, 5}, {95110, 7}}, 95100, 0, 0, 1, 0, 0, false},
    {"R search stops at a later date", 'R', {{95120, 5}, {95100, 9}}, 95100, 1, 0, 1, 0, 0, false},
    {"D days after planting", 'D', {{5, 3}, {10, 15}}, 95100, 1, 0, 1, 15, 15, false},
    {"A due", 'A', {}, 95100, 0.4f, 1.2f, 1, 17, 17, true},
    {"A due at the threshold, no deficit", 'A', {}, 95100, 0.5f, 0, 1, 5, 5, true},
    {"A not due", 'A', {}, 95100, 0.6f, 1.2f, 1, 0, 0, false},
    {"F due", 'F', {}, 95100, 0.3f, 1.2f, 1, 12, 12, true},
    {"P record today, automatic not applied", 'P', {{95100, 20}}, 95100, 0.1f, 1, 1, 20, 20, false},
    {"P after the last record", 'P', {{95100, 20}}, 95101, 0.1f, 1, 1, 15, 15, true},
    {"P before the last record", 'P', {{95120, 20}}, 95101, 0.1f, 1, 1, 0, 0, false},
    {"P without records", 'P', {}, 95101, 0.1f, 1, 1, 15, 15, true},
    {"W after the last record", 'W', {{95090, 20}}, 95101, 0.1f, 1, 1, 12, 12, true},
    {"efficiency 0 applies the gross amount", 'F', {}, 95100, 0.3f, 0, 0, 12, 12, true},
};

TEST(Irrigation, EveryCode) {
  for (const Case& c : kCases) {
    input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.2f}, {10, 0.1f, 0.3f, 0.4f, 0.2f}});
    x.IrrigationCode = c.code;
    x.IrrigationEfficiency = c.efficiency;
    for (const Record& rec : c.records) x.Irrigation.rec[++x.Irrigation.count] = {rec.date, 1, rec.amount, 0};
    FieldRun r(x);
    r.set.WaterRegime = 2;
    r.set.AutoIrrigationAmount = 12;
    r.rc.Today = c.today;
    r.rc.DaysAfterPlanting = 10;
    r.sw.AvailableFraction = c.availableFraction;
    r.sw.IrrigationDeficit = c.deficit;
    const int before = r.ap.Count;
    const real applied = ScheduleIrrigation(r.rc, r.x, r.wx, r.set, r.sw, r.fl, r.ap, r.irr);
    SCOPED_TRACE(c.what);
    EXPECT_NEAR(applied, c.applied, 1e-5);
    EXPECT_NEAR(r.irr.CumIrrigation, c.gross, 1e-5);
    EXPECT_EQ(r.irr.IrrigationCount, c.gross > 0 ? 1 : 0);
    EXPECT_EQ(r.ap.Count, before + (c.appended ? 1 : 0));
    if (c.appended) {
      EXPECT_EQ(r.ap.Entry[r.ap.Count].Date, c.today);
      EXPECT_NEAR(r.ap.Entry[r.ap.Count].Value, c.gross, 1e-5);
    }
  }
}

TEST(Irrigation, AutomaticWaterReachesTheProfile) {
  // Code "F" on a dry day: 10 mm infiltrate (irrigation never runs off) and
  // count in the season total.
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.12f}, {10, 0.1f, 0.3f, 0.4f, 0.12f}});
  x.IrrigationCode = 'F';
  x.EtMethod = 'N';
  x.Soil.CurveNumber = 100;
  FieldRun r(x);
  r.set.WaterRegime = 2;
  r.sw.AvailableFraction = 0;
  r.day();
  EXPECT_NEAR(r.sw.Irrigation, 10, 0);
  EXPECT_EQ(r.sw.Runoff, 0);
  EXPECT_NEAR(r.sw.InfiltrationMm, 10, 1e-6);
  EXPECT_NEAR(r.irr.CumIrrigation, 10, 0);
  EXPECT_NEAR(r.sw.TotalSoilWater, 2.4f + 1, 1e-5);
}

TEST(Irrigation, FullAppliedListIsABrokenInvariantNotAnOverrun) {
  // Room for 150 records, 25 flood levels and two entries a day of the
  // longest season.
  static_assert(kMaxAppliedIrrigations == 150 + 25 + 2 * 1000);
  AppliedIrrigation ap;
  ap.Count = kMaxAppliedIrrigations - 1;
  AppendIrrigation(ap, 95100, 5);
  EXPECT_EQ(ap.Count, kMaxAppliedIrrigations);
  EXPECT_THROW(AppendIrrigation(ap, 95101, 5), InternalError);
  EXPECT_THROW(AddToIrrigationOfDay(ap, 95101, 5), InternalError);
  AddToIrrigationOfDay(ap, 95100, 2);  // today's entry grows in place
  EXPECT_EQ(ap.Entry[ap.Count].Value, 7);
}

}  // namespace
}  // namespace paddy::soilwater::test

// Solar geometry: day length and declination, the declination from a given
// day length, cloudiness, the mean of the hourly temperatures and the
// radiation at the top of the atmosphere, against values worked out by hand;
// the days of the year worked out once, against the same values one by one.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "weather/weather.h"

namespace paddy::weather {
namespace {

TEST(DayLength, IsTwelveHoursAtTheEquatorOnEveryDay) {
  for (int day : {1, 80, 172, 266, 355, 366}) {
    SunTimes s = DayLength(day, 0);
    EXPECT_NEAR(s.DayLength, 12, 1e-5) << day;
    EXPECT_NEAR(s.Sunrise, 6, 1e-5) << day;
    EXPECT_NEAR(s.Sunset, 18, 1e-5) << day;
  }
}

// Day 172 at 14.2 N: declination -23.45 cos(2 pi 182/365) = 23.4491 degrees,
// x = tan(14.2) tan(23.4491) = 0.109752, day length = asin(x) 24/pi + 12.
TEST(DayLength, MidsummerAtFourteenNorth) {
  SunTimes s = DayLength(172, 14.2f);
  EXPECT_NEAR(s.SunDeclination, 23.4491f, 1e-3);
  EXPECT_NEAR(s.DayLength, 12.8402f, 1e-3);
  EXPECT_NEAR(s.Sunrise, 12 - 6.4201f, 1e-3);
  EXPECT_NEAR(s.Sunset, 12 + 6.4201f, 1e-3);
  // The southern winter mirrors it.
  EXPECT_NEAR(DayLength(172, -14.2f).DayLength, 24 - 12.8402f, 1e-3);
}

TEST(DayLength, PolarDayAndNightAreLimited) {
  EXPECT_NEAR(DayLength(172, 80).DayLength, 24, 1e-4);
  EXPECT_NEAR(DayLength(355, 80).DayLength, 0, 1e-4);
  EXPECT_NEAR(DayLength(172, 90).DayLength, 24, 1e-4);
}

TEST(DeclinationFromDayLength, InvertsTheDayLength) {
  SunTimes s = DayLength(172, 14.2f);
  EXPECT_NEAR(DeclinationFromDayLength(s.DayLength, 14.2f), s.SunDeclination, 1e-2);
  SunTimes w = DayLength(20, -30);
  EXPECT_NEAR(DeclinationFromDayLength(w.DayLength, -30), w.SunDeclination, 1e-2);
}

// Near the equator the pair (12.00573 h, 0.1 degree) stands in whatever the
// day length: atan(sin(0.00573/24 pi)/tan(0.1)) = 23.2556 degrees; south of
// it (11.99427 h, -0.1) gives the same.
TEST(DeclinationFromDayLength, UsesFixedValuesNearTheEquator) {
  EXPECT_NEAR(DeclinationFromDayLength(14, 0.05f), 23.2556f, 2e-3);
  EXPECT_NEAR(DeclinationFromDayLength(10, 0), 23.2556f, 2e-3);
  EXPECT_NEAR(DeclinationFromDayLength(14, -0.05f), 23.2556f, 2e-3);
}

// At the equator with declination 0 and 12 h the clear-sky radiation is
// 7.6394434 x 3600 x 1368 x 0.77 / 10^6 = 28.9695 MJ/m2.
TEST(Cloudiness, IsTheShareOfClearSkyRadiationLost) {
  EXPECT_NEAR(Cloudiness(28.9695f / 2, 0, 12, 0), 0.5f, 1e-4);
  EXPECT_NEAR(Cloudiness(28.9695f / 4, 0, 12, 0), 0.75f, 1e-4);
  EXPECT_FLOAT_EQ(Cloudiness(35, 0, 12, 0), 0);
  EXPECT_FLOAT_EQ(Cloudiness(0, 0, 12, 0), 1);
  // A winter day lengthened far beyond its astronomical length at 60 N leaves
  // no clear-sky radiation: fully clouded, never a division by zero.
  EXPECT_FLOAT_EQ(Cloudiness(5, 60, 24, -23.45f), 1);
}

// Day length 12 h, Tmax 30, Tmin 20: t1 = 7, t2 = 15, sunset temperature
// 28.3147, night minimum 18.9639; the day hours sum to 323.127 and the twelve
// night hours to 271.623, so the mean is 24.7813, below the simple mean 25.
TEST(DailyMeanTemperature, FollowsTheDayCurveAndTheNightDecay) {
  EXPECT_NEAR(DailyMeanTemperature(12, 6, 18, 30, 20), 24.7813f, 2e-3);
  EXPECT_NEAR(DailyMeanTemperature(12, 6, 18, 25, 25), 25, 1e-4);
  // The longest and shortest days the modification allows stay finite.
  EXPECT_TRUE(std::isfinite(DailyMeanTemperature(0, 12, 12, 30, 20)));
  EXPECT_TRUE(std::isfinite(DailyMeanTemperature(24, 0, 24, 30, 20)));
}

// The days of a table are the days worked out one by one, and the parts of a
// day give what the sun, the cloudiness and the mean temperature give, bit
// for bit, at the equator, in the tropics, in both mid-latitudes and beyond
// the polar circle.
TEST(SunOfDay, IsTheSunCloudinessAndCurveOfTheDate) {
  for (real latitude : {0.0f, 14.18f, -33.9f, 52.5f, 80.0f}) {
    const SunTable table(latitude);
    EXPECT_EQ(table.latitude(), latitude);
    for (int day = 1; day <= kDaysOfLongestYear; ++day) {
      SCOPED_TRACE(std::to_string(day) + " at " + std::to_string(latitude));
      EXPECT_FALSE(table.known(day));
      const SunDay& d = table.day(day);
      EXPECT_TRUE(table.known(day));
      EXPECT_EQ(&table.day(day), &d);  // worked out once
      const SunTimes s = DayLength(day, latitude);
      EXPECT_EQ(d.Sun.DayLength, s.DayLength);
      EXPECT_EQ(d.Sun.SunDeclination, s.SunDeclination);
      EXPECT_EQ(d.Sun.Sunrise, s.Sunrise);
      EXPECT_EQ(d.Sun.Sunset, s.Sunset);
      for (real srad : {0.5f, 12.0f, 31.0f})
        EXPECT_EQ(CloudinessOf(srad, d.ClearSkyRad),
                  Cloudiness(srad, latitude, s.DayLength, s.SunDeclination));
      for (auto [tmax, tmin] : {std::pair{31.5f, 22.25f}, std::pair{8.0f, -3.5f}})
        EXPECT_EQ(MeanTemperature(d.Curve, tmax, tmin),
                  DailyMeanTemperature(s.DayLength, s.Sunrise, s.Sunset, tmax, tmin));
    }
  }
}

TEST(SameLatitude, IsTheSameValueBitForBit) {
  EXPECT_TRUE(SameLatitude(14.18f, 14.18f));
  EXPECT_FALSE(SameLatitude(14.18f, 14.180001f));
  EXPECT_FALSE(SameLatitude(0.0f, -0.0f));
}

// Day 355 at the equator: declination -23.45 cos(2 pi 365/365) = -23.45,
// D = 7.6394434 cos(23.45) = 7.00848, and with the orbit factor
// 1 + 0.033 cos(2 pi 355/365) = 1.032512 the radiation is 35.6897.
TEST(ExtraterrestrialRad, MatchesHandValues) {
  EXPECT_NEAR(ExtraterrestrialRad(355, 0), 35.6897f, 2e-3);
  // In the polar night there is none.
  EXPECT_NEAR(ExtraterrestrialRad(355, 80), 0, 1e-4);
}

}  // namespace
}  // namespace paddy::weather

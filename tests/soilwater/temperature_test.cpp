// Soil temperature: the damping constants, the annual wave of a southern
// station, the station defaults and the spin-up of a fresh start. Two
// 10-cm layers of bulk density 1.3 (mid-depths 50 and 150 mm): FX =
// 1.3 / (1.3 + 686 e^-7.319) = 0.74087, DampingDepthMax = 2852.17 mm,
// WaterScale = 0.1688; with 2 cm of available water the damping depth is
// 520.81 mm.
#include <gtest/gtest.h>

#include "soilwater/field.h"

namespace paddy::soilwater::test {
namespace {

struct Station {
  real latitude, annualMean, annualAmp;
};

// The first day of a run on day `dayOfYear`, with the set-up and the day's
// own step as the run control calls them.
SoilTemperature FirstDay(const Station& s, int dayOfYear, const weather::DailyWeather& wx, char initial,
                         weather::WeatherStation* stationOut = nullptr) {
  input::Experiment x = Field({{10, 0.1f, 0.3f, 0.4f, 0.2f}, {10, 0.1f, 0.3f, 0.4f, 0.2f}});
  x.InitialConditions = initial;
  x.Soil.SoilAlbedo = 0.5f;
  control::RunControl rc;
  rc.DayOfYear = dayOfYear;
  SoilWater sw;
  sw.AvailableSoilWater = 2;
  weather::WeatherStation station;
  station.Latitude = s.latitude;
  station.TempAnnualMean = s.annualMean;
  station.TempAnnualAmp = s.annualAmp;
  SoilTemperature st;
  InitialiseTemperature(rc, x, sw, wx, station, st);
  DailyTemperature(rc, x, sw, wx, station, st);
  if (stationOut) *stationOut = station;
  return st;
}

TEST(SoilTemperature, DampingConstantsFromTheProfile) {
  SoilTemperature st = FirstDay({10, 20, 5}, 200, PlainDay(), 'M');
  EXPECT_NEAR(st.DampingDepthMax, 2852.1708f, 0.01f);
  EXPECT_NEAR(st.WaterScale, 0.1688f, 1e-6);
  EXPECT_NEAR(st.TempProfileDepth, 200, 0);
  EXPECT_NEAR(st.LayerMidDepth[1], 50, 0);
  EXPECT_NEAR(st.LayerMidDepth[2], 150, 0);
  EXPECT_EQ(st.TempAlbedo, 0.5f);
}

TEST(SoilTemperature, SouthernStationPeaksNearDayTwenty) {
  // A day of 22.5 degC without sun keeps the surface at 22.5: on the
  // hottest day the offset is 22.5 - (2.5 + 20) = 0 and a layer is
  // 20 + 2.5 cos(ZD) e^ZD, ZD = -mid-depth / 520.81.
  weather::DailyWeather wx = PlainDay();
  wx.TempAvg = 22.5f;
  wx.SolarRad = 0;
  const SoilTemperature south = FirstDay({-10, 20, 5}, 20, wx, 'M');
  EXPECT_EQ(south.HottestDay, 20);
  EXPECT_NEAR(south.SoilTemp[1], 22.260692f, 1e-4);
  EXPECT_NEAR(south.SoilTemp[2], 21.797174f, 1e-4);
  // The same day of the wave as a northern station on day 200.
  const SoilTemperature north = FirstDay({10, 20, 5}, 200, wx, 'M');
  EXPECT_EQ(north.HottestDay, 200);
  EXPECT_NEAR(north.SoilTemp[2], south.SoilTemp[2], 1e-5);
  const SoilTemperature northDay20 = FirstDay({10, 20, 5}, 20, wx, 'M');
  EXPECT_GT(std::abs(northDay20.SoilTemp[2] - south.SoilTemp[2]), 0.1f);
}

TEST(SoilTemperature, StationWithoutAnnualValuesRunsWith20And5) {
  weather::DailyWeather wx = PlainDay();
  wx.TempAvg = 22.5f;
  wx.SolarRad = 0;
  weather::WeatherStation station;
  const SoilTemperature st = FirstDay({-10, 0, 0}, 20, wx, 'M', &station);
  EXPECT_EQ(station.TempAnnualMean, 20);
  EXPECT_EQ(station.TempAnnualAmp, 5);
  EXPECT_NEAR(st.SoilTemp[1], 22.260692f, 1e-4);
}

TEST(SoilTemperature, FreshStartSpinsUpSevenDaysBeforeTheFirst) {
  // Albedo 0.5, the surface target 20 + (30 - 20) x sqrt(0.03 x 100/3) = 30:
  // after n steps the surface is 30 - 10 / 2^n. Seven spin-up steps and the
  // day's own leave the history at n = 8..4, sum 148.7890625.
  weather::DailyWeather wx = PlainDay();
  wx.TempAvg = 20;
  wx.TempMax = 30;
  wx.SolarRad = 100.0f / 3;
  const SoilTemperature st = FirstDay({10, 20, 5}, 200, wx, 'M');
  EXPECT_NEAR(st.SurfaceTempHistory[1], 30 - 10.0f / 256, 1e-4);
  EXPECT_NEAR(st.SurfaceTempHistory[5], 30 - 10.0f / 16, 1e-4);
  EXPECT_NEAR(st.SurfaceTempSum, 148.7890625f, 1e-3);
  EXPECT_NEAR(st.SoilTemp[1], 28.854125f, 1e-3);
  EXPECT_NEAR(st.SoilTemp[2], 27.238732f, 1e-3);

  // A state taken over keeps its (here empty) history: one step only.
  const SoilTemperature kept = FirstDay({10, 20, 5}, 200, wx, 'S');
  EXPECT_NEAR(kept.SurfaceTempHistory[1], 0.5f * 0 + 0.5f * 30, 1e-4);
  EXPECT_NEAR(kept.SurfaceTempHistory[2], 0, 0);
}

}  // namespace
}  // namespace paddy::soilwater::test

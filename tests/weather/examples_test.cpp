// The bundled weather data: the lowland station's daily file reads through
// the whole year, day by day as written, and the generator file of the same
// site reads with both methods.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/test_support.h"
#include "weather/weather_fixture.h"

namespace paddy::weather {
namespace {

struct FileDay {
  YearDay date = 0;
  real srad = 0, tmax = 0, tmin = 0, rain = 0, dew = 0, wind = 0;
};

// The daily records of a weather file, split at blanks (not through the
// reader's column layout).
std::vector<FileDay> RecordsOf(const std::string& path) {
  std::vector<FileDay> v;
  std::ifstream in(path);
  std::string line;
  bool station = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '*' || line[0] == '!' || line[0] == '@') continue;
    if (!station) {
      station = true;
      continue;
    }
    std::istringstream s(line);
    FileDay d;
    s >> d.date >> d.srad >> d.tmax >> d.tmin >> d.rain >> d.dew >> d.wind;
    v.push_back(d);
  }
  return v;
}

// Every day of 2001, from the lowland example's first day (day 20) on as
// from 1 January, is the file's record; the reader's checks (no gap,
// radiation above 0, Tmax above Tmin) pass on every record.
TEST(ExampleWeather, LowlandFileIsReadAsWrittenThroughTheYear) {
  const std::string path = test::SourceDir() + "/examples/lowland/TLOW0101.WTH";
  std::vector<FileDay> records = RecordsOf(path);
  ASSERT_EQ(records.size(), 365u);
  for (YearDay start : {1001, 1020}) {
    SCOPED_TRACE(start);
    test::FileReader r("TLOW0101.WTH");
    r.file.Path = test::SourceDir() + "/examples/lowland/";
    for (YearDay today = start; today <= 1365; ++today) {
      const FileDay& f = records[static_cast<std::size_t>(today - 1001)];
      const DailyWeather& d = r.read(today, start);
      ASSERT_EQ(r.wf.LastDate, today);
      ASSERT_EQ(f.date, today);
      EXPECT_FLOAT_EQ(d.SolarRad, f.srad) << today;
      EXPECT_FLOAT_EQ(d.TempMax, f.tmax) << today;
      EXPECT_FLOAT_EQ(d.TempMin, f.tmin) << today;
      EXPECT_FLOAT_EQ(d.Rain, f.rain) << today;
      EXPECT_FLOAT_EQ(d.DewPoint, f.dew) << today;
      EXPECT_FLOAT_EQ(d.WindRun, f.wind) << today;
    }
    EXPECT_EQ(r.station.StationId.view(), "TLOW");
    EXPECT_FLOAT_EQ(r.station.Latitude, 14.18f);
    EXPECT_FLOAT_EQ(r.station.Longitude, 121.25f);
    EXPECT_FLOAT_EQ(r.station.Elevation, 21);
    EXPECT_FLOAT_EQ(r.station.TempAnnualMean, 27.5f);
    EXPECT_FLOAT_EQ(r.station.TempAnnualAmp, 3.5f);
    EXPECT_FLOAT_EQ(r.station.StationCo2, 380);
  }
}

TEST(ExampleWeather, GeneratorFileReadsWithBothMethods) {
  input::FileRef f;
  f.Name = "TLOWCLIM.CLI";
  f.Path = test::SourceDir() + "/examples/generated/";
  WeatherStation w, s;
  Generator gw, gs;
  int line = 0;
  ReadWgenParams(test::Disk(), f, w, gw, line);
  ReadMonthlyMeans(test::Disk(), f, s, gs, line);
  EXPECT_FLOAT_EQ(w.Latitude, 14.18f);
  EXPECT_FLOAT_EQ(s.Longitude, 121.25f);
  // Both tables hold the dry season's cooler nights and the May heat.
  for (const Generator* g : {&gw, &gs}) {
    EXPECT_LT(g->MonthlyParams[1][kTminMean], g->MonthlyParams[5][kTminMean]);
    EXPECT_LT(g->MonthlyParams[1][kTmaxMeanDry], g->MonthlyParams[5][kTmaxMeanDry]);
    EXPECT_LT(g->MonthlyParams[2][kProbWetAfterDry], g->MonthlyParams[9][kProbWetAfterDry]);
  }
}

}  // namespace
}  // namespace paddy::weather

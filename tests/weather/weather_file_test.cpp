// Weather file reader: positioning at the start day, the station and daily
// defaults, every refused record with its error number and line, and the
// change to the next year's file.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "util/calendar.h"
#include "weather/weather_fixture.h"

namespace paddy::weather {
namespace {

using test::Day;
using test::FileReader;
using test::RecordLine;
using test::Refusal;
using test::Report;
using test::SradOf;
using test::WeatherText;

// Line numbers of WeatherText: 1 section, 2 comment, 3 header, 4 station,
// 5 header, then the record of day k of the file on line 5 + k.
constexpr int kFirstRecordLine = 6;

TEST(WeatherFile, ReadsStationAndFirstRecordOnTheStartDay) {
  test::ScratchDir dir;
  test::WriteFile("WXST0101.WTH", WeatherText(1001, 1010));
  FileReader r("WXST0101.WTH");
  const DailyWeather& d = r.read(1001, 1001);
  EXPECT_EQ(r.station.StationId.view(), "WXST");
  EXPECT_FLOAT_EQ(r.station.Latitude, 14.18f);
  EXPECT_FLOAT_EQ(r.station.Longitude, 121.25f);
  EXPECT_FLOAT_EQ(r.station.Elevation, 21);
  EXPECT_FLOAT_EQ(r.station.TempAnnualMean, 27.5f);
  EXPECT_FLOAT_EQ(r.station.TempAnnualAmp, 3.5f);
  EXPECT_FLOAT_EQ(r.station.StationCo2, 380);
  EXPECT_FLOAT_EQ(d.SolarRad, SradOf(1001));
  EXPECT_FLOAT_EQ(d.TempMax, 32);
  EXPECT_FLOAT_EQ(d.TempMin, 22);
  EXPECT_FLOAT_EQ(d.DewPoint, 21);
  EXPECT_FLOAT_EQ(d.WindRun, 120);
  EXPECT_FLOAT_EQ(d.ParDaily, 40);
  EXPECT_FLOAT_EQ(d.Extra, 5);
  EXPECT_FLOAT_EQ(r.read(1002, 1001).SolarRad, SradOf(1002));
}

// Wherever the run starts in the file, the first day reads the start day's
// record and the following days follow it; a file that begins in the year
// before a start on 1 January (a leap year 00) does not lose the first day.
TEST(WeatherFile, PositionsAtTheStartDay) {
  struct Case {
    YearDay fileStart, fileEnd, simStart;
  };
  constexpr Case kCases[] = {
      {1001, 1200, 1001},  // the first record
      {1001, 1200, 1101},  // 100 days into the file
      {1001, 1200, 1002},  // the second record: the first is the day before
      {360, 366, 1001},    // the file of 2000 ends the day before the start...
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.simStart);
    test::ScratchDir dir;
    std::string text = WeatherText(c.fileStart, c.fileEnd);
    if (c.fileEnd < 1000) text += RecordLine({1001, SradOf(1001)}) + RecordLine({1002, SradOf(1002)});
    test::WriteFile("WXST0101.WTH", text);
    FileReader r("WXST0101.WTH");
    EXPECT_FLOAT_EQ(r.read(c.simStart, c.simStart).SolarRad, SradOf(c.simStart));
    YearDay next = util::AddDays(c.simStart, 1);
    EXPECT_FLOAT_EQ(r.read(next, c.simStart).SolarRad, SradOf(next));
    EXPECT_EQ(r.wf.LastDate, next);
  }
}

TEST(WeatherFile, JoinsThePathToTheName) {
  test::ScratchDir dir;
  std::filesystem::create_directory("wx");
  test::WriteFile("wx/WXST0101.WTH", WeatherText(1001, 1005));
  FileReader r("WXST0101.WTH");
  r.file.Path = "wx/";
  EXPECT_FLOAT_EQ(r.read(1001, 1001).SolarRad, SradOf(1001));
}

TEST(WeatherFile, FillsDefaultsForMissingValues) {
  test::ScratchDir dir;
  std::string text = test::StationLine({14.18f, 0, -99, 0});
  text += RecordLine({1001, 20, 31, 23, 0, -99, 120});
  text += RecordLine({1002, 20, 31, 23, 0, 22, 0});
  test::WriteFile("WXST0101.WTH", text);
  FileReader r("WXST0101.WTH");
  EXPECT_FLOAT_EQ(r.read(1001, 1001).DewPoint, 25);
  EXPECT_FLOAT_EQ(r.station.RefHeight, 1.5f);
  EXPECT_FLOAT_EQ(r.station.WindHeight, 2.0f);
  const DailyWeather& d = r.read(1002, 1001);
  EXPECT_FLOAT_EQ(d.DewPoint, 22);
  EXPECT_FLOAT_EQ(d.WindRun, 86.4f);
}

// A record on the second day of the file (line 7) that the reader refuses.
TEST(WeatherFile, RefusesBadDailyRecords) {
  struct Case {
    const char* what;
    std::string line;  // the record of 01002
    int number;
    int line_;
  };
  const int L = kFirstRecordLine + 1;
  const Case kCases[] = {
      {"gap of two days", RecordLine({1004}), 2, L},
      {"radiation 0", RecordLine({1002, 0}), 3, L},
      {"negative rain", RecordLine({1002, 20, 32, 22, -0.1f}), 3, L},
      {"both temperatures 0 at two decimals", "01002  20.0 0.004 -.003   0.0  21.0 120.0  40.0   5.0", 4, L},
      {"Tmax equal to Tmin", RecordLine({1002, 20, 25, 25}), 5, L},
      {"Tmax below Tmin", RecordLine({1002, 20, 22, 25}), 6, L},
      {"Tmax above 70", RecordLine({1002, 20, 71, 25}), 7, L},
      {"Tmin below -90", RecordLine({1002, 20, 10, -91}), 7, L},
      {"Tmax 1E20", "01002  20.0  1E20  22.0   0.0  21.0 120.0  40.0   5.0", 7, L},
      {"dew point above 70", RecordLine({1002, 20, 32, 22, 0, 75}), 7, L},
      {"radiation not a number", "01002  2O.0  32.0  22.0   0.0  21.0 120.0  40.0   5.0", util::kBadNumber,
       L},
      {"nan", "01002   nan  32.0  22.0   0.0  21.0 120.0  40.0   5.0", util::kBadNumber, L},
      {"inf", "01002  20.0   inf  22.0   0.0  21.0 120.0  40.0   5.0", util::kBadNumber, L},
      {"date not an integer", "0100.  20.0  32.0  22.0   0.0  21.0 120.0  40.0   5.0", util::kBadNumber, L},
      {"eighth value unreadable", "01002  20.0  32.0  22.0   0.0  21.0 120.0  40.0   x.0", util::kBadNumber,
       L},
      {"section line among the records", "*MORE WEATHER", -1, L + 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    test::WriteFile("WXST0101.WTH", WeatherText(1001, 1001) + c.line + "\n");
    FileReader r("WXST0101.WTH");
    r.read(1001, 1001);
    EXPECT_EQ(Refusal([&] { r.read(1002, 1001); }), (Report{"IPWTH", c.number, "WXST0101.WTH", c.line_}));
  }
}

TEST(WeatherFile, AcceptsRecordsAtTheLimitsOfTheChecks) {
  test::ScratchDir dir;
  std::string text = WeatherText(1001, 1001);
  text += "01002  20.0  0.01  0.00   0.0   1.0 120.0  40.0   5.0\n";         // passes the both-zero check
  text += RecordLine({1003, 20, 70, -90}) + RecordLine({1001, 20, 30, 20});  // a past date is accepted
  test::WriteFile("WXST0101.WTH", text);
  FileReader r("WXST0101.WTH");
  r.read(1001, 1001);
  EXPECT_FLOAT_EQ(r.read(1002, 1001).TempMax, 0.01f);
  EXPECT_FLOAT_EQ(r.read(1003, 1001).TempMax, 70);
  EXPECT_FLOAT_EQ(r.read(1004, 1001).TempMax, 30);
}

// Faults met while opening the file and finding the start day.
TEST(WeatherFile, RefusesBadStartsOfFile) {
  struct Case {
    const char* what;
    std::string text;
    YearDay start;
    int number;
    int line;
  };
  const std::string station = test::StationLine();
  const Case kCases[] = {
      {"no station line", "*WEATHER\n! nothing else\n", 1001, -1, 3},
      {"no daily record", "*WEATHER\n" + station, 1001, -1, 3},
      {"a section line after the station", station + "*DAILY\n" + RecordLine({1001}), 1001, -1, 3},
      {"station value unreadable", "  WXST   14.180  121.250    21  27.5   3.5   2.0   2.0   x80\n", 1001,
       util::kBadNumber, 1},
      {"latitude beyond the pole", test::StationLine({95}) + RecordLine({1001}), 1001, 7, 1},
      {"first date unreadable", station + "01O01  20.0  32.0  22.0\n", 1001, util::kBadNumber, 2},
      {"file begins after the start day", WeatherText(1010, 1020), 1005, 1, kFirstRecordLine},
      {"file ends before the start day", WeatherText(1001, 1020), 1060, -1, kFirstRecordLine + 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    test::WriteFile("WXST0101.WTH", c.text);
    FileReader r("WXST0101.WTH");
    EXPECT_EQ(Refusal([&] { r.read(c.start, c.start); }),
              (Report{"IPWTH", c.number, "WXST0101.WTH", c.line}));
  }
}

TEST(WeatherFile, MissingFileCannotBeOpened) {
  test::ScratchDir dir;
  FileReader r("NONE0101.WTH");
  EXPECT_EQ(Refusal([&] { r.read(1001, 1001); }), (Report{"IPWTH", util::kCannotOpen, "NONE0101.WTH", 1}));
}

// At the end of a file the next day comes from the next year's file, from its
// first daily record, under the new name; the first file's station stays.
TEST(WeatherFile, ChangesToTheNextYearsFile) {
  struct Case {
    const char* first;
    const char* second;
    YearDay lastDay, nextDay, nextRecord;
  };
  constexpr Case kCases[] = {
      {"ABCD8501.WTH", "ABCD8601.WTH", 85365, 86001, 86001},
      {"ABCD9901.WTH", "ABCD0001.WTH", 99365, 100001, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.second);
    test::ScratchDir dir;
    test::WriteFile(c.first, WeatherText(c.lastDay - 1, c.lastDay));
    test::WriteFile(c.second, WeatherText(c.nextRecord, c.nextRecord + 1, {-7.5f}));
    FileReader r(c.first);
    r.read(c.lastDay - 1, c.lastDay - 1);
    r.read(c.lastDay, c.lastDay - 1);
    const DailyWeather& d = r.read(c.nextDay, c.lastDay - 1);
    EXPECT_EQ(r.file.Name.view(), c.second);
    EXPECT_FLOAT_EQ(d.SolarRad, SradOf(c.nextRecord));
    EXPECT_EQ(r.wf.LineNo, kFirstRecordLine + 1);
    EXPECT_FLOAT_EQ(r.station.Latitude, 14.18f);
    EXPECT_FLOAT_EQ(r.read(util::AddDays(c.nextDay, 1), c.lastDay - 1).SolarRad, SradOf(c.nextRecord + 1));
  }
}

// A gap of two days is refused in the same way before and after the change
// from 99 to 00, where the simulated date (100xxx) and the file's date (00xxx)
// are written differently.
TEST(WeatherFile, RefusesAGapOnEitherSideOfTheCentury) {
  struct Case {
    const char* first;
    const char* next;
    YearDay lastDay, nextDay, nextRecord;
  };
  constexpr Case kCases[] = {{"ABCD9701.WTH", "ABCD9801.WTH", 97365, 98001, 98001},
                             {"ABCD9901.WTH", "ABCD0001.WTH", 99365, 100001, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.next);
    test::ScratchDir dir;
    test::WriteFile(c.first, WeatherText(c.lastDay, c.lastDay));
    // The next file jumps from its first day to its fourth.
    test::WriteFile(c.next, WeatherText(c.nextRecord, c.nextRecord) + RecordLine({c.nextRecord + 3}));
    FileReader r(c.first);
    r.read(c.lastDay, c.lastDay);
    r.read(c.nextDay, c.lastDay);
    EXPECT_EQ(Refusal([&] { r.read(c.nextDay + 1, c.lastDay); }),
              (Report{"IPWTH", 2, c.next, kFirstRecordLine + 1}));
  }
}

TEST(WeatherFile, RefusesAMissingOrEmptyNextYearsFile) {
  test::ScratchDir dir;
  test::WriteFile("ABCD8501.WTH", WeatherText(85365, 85365));
  FileReader r("ABCD8501.WTH");
  r.read(85365, 85365);
  EXPECT_EQ(Refusal([&] { r.read(86001, 85365); }), (Report{"IPWTH", util::kCannotOpen, "ABCD8601.WTH", 1}));

  test::WriteFile("ABCD8601.WTH", "*WEATHER\n" + test::StationLine());
  r.file.Name = "ABCD8501.WTH";
  r.read(85365, 85365);
  EXPECT_EQ(Refusal([&] { r.read(86001, 85365); }), (Report{"IPWTH", -1, "ABCD8601.WTH", 3}));
}

// A name whose characters 5-6 are no year has no next file: the weather has
// run out, and the name is left as it is.
TEST(WeatherFile, NameWithoutYearDigitsEndsTheWeather) {
  test::ScratchDir dir;
  test::WriteFile("WEATHER.WTH", WeatherText(1001, 1001));
  FileReader r("WEATHER.WTH");
  r.read(1001, 1001);
  EXPECT_EQ(Refusal([&] { r.read(1002, 1001); }),
            (Report{"IPWTH", -1, "WEATHER.WTH ", kFirstRecordLine + 1}));
  EXPECT_EQ(r.file.Name.view(), "WEATHER.WTH ");
}

}  // namespace
}  // namespace paddy::weather

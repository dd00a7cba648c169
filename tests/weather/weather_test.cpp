// The daily weather driver: environment modification codes, the entry in
// force, the order and checks of the modification, CO2, and the derived
// values of the day from file and generator weather, and the days of the sun
// each latitude keeps.
#include "weather/weather.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/calendar.h"
#include "weather/weather_fixture.h"

namespace paddy::weather {
namespace {

using test::Refusal;
using test::Report;

// An entry dated `date` with code c and value v for variable k and no
// change for the others.
input::EnvModRecord Entry(YearDay date, int k, char c, real v) {
  // Only index k is written, so the other variables keep the record's defaults, which must mean no
  // change; the code test checks this by expecting 0 and 1 for them.
  input::EnvModRecord e;
  e.Date = date;
  e.Code[k] = c;
  e.Value[k] = v;
  return e;
}

// Entries are stored from index 1, because the count is raised before it is used as the index;
// slot 0 is left alone. Callers list them in ascending date order.
EnvModTable Table(std::initializer_list<input::EnvModRecord> entries) {
  EnvModTable t;
  for (const auto& e : entries) t.rec[++t.count] = e;
  return t;
}

TEST(EnvironmentModification, CodesGiveTheirPairs) {
  struct Case {
    char code;
    real value, add, mult;
    char active;
  };
  // A pair is (add, mult). S is stored as a negative addition, and R as (value, 0), so the old
  // value drops out. Active depends on the effect, not on the code: A 0, S 0 and M 1 give 'N',
  // while M 0 and R 0 give 'Y'. A negative R, an unknown letter and a lower-case letter count as
  // no change.
  constexpr Case kCases[] = {
      {'A', 2.5f, 2.5f, 1, 'Y'}, {'A', 0, 0, 1, 'N'},  {'S', 3, -3, 1, 'Y'}, {'S', 0, 0, 1, 'N'},
      {'M', 1.1f, 0, 1.1f, 'Y'}, {'M', 1, 0, 1, 'N'},  {'M', 0, 0, 0, 'Y'},  {'R', 0, 0, 0, 'Y'},
      {'R', 20, 20, 0, 'Y'},     {'R', -1, 0, 1, 'N'}, {'X', 5, 0, 1, 'N'},  {'a', 5, 0, 1, 'N'},
      {' ', 0, 0, 1, 'N'},
  };
  for (const Case& c : kCases) {
    // The entry is dated on the day asked for, so it is already in force.
    for (int k = 1; k <= input::kEnvModVariables; ++k) {
      SCOPED_TRACE(std::string(1, c.code) + " " + std::to_string(c.value) + " variable " + std::to_string(k));
      EnvMod mod;
      EnvModPairsOfDay(1100, Table({Entry(1100, k, c.code, c.value)}), mod);
      EXPECT_FLOAT_EQ(mod.Add[k], c.add);
      EXPECT_FLOAT_EQ(mod.Mult[k], c.mult);
      EXPECT_EQ(mod.Active, c.active);
      for (int j = 1; j <= input::kEnvModVariables; ++j) {
        if (j != k) {
          EXPECT_TRUE(mod.Add[j] == 0 && mod.Mult[j] == 1) << j;
        }
      }
    }
  }
}

// Entries on days 100 and 150: nothing before day 100 (the pairs keep what
// they held, here a pair left from an earlier year), the first from day 100
// to 149, the second from day 150 on.
TEST(EnvironmentModification, EntryInForceIsTheLastPassed) {
  EnvModTable t = Table({Entry(1100, 3, 'A', 1), Entry(1150, 3, 'A', 2)});
  struct Case {
    YearDay today;
    real add;
  };
  // 1149 and 1150 are the two sides of the second entry's date. The 7 expected for 1099 is the
  // preset pair showing through, not a value from the table.
  constexpr Case kCases[] = {{1099, 7}, {1100, 1}, {1149, 1}, {1150, 2}, {1300, 2}};
  for (const Case& c : kCases) {
    EnvMod mod;
    mod.Add[3] = 7;
    mod.Mult[3] = 1;
    mod.Active = 'Y';
    EnvModPairsOfDay(c.today, t, mod);
    EXPECT_FLOAT_EQ(mod.Add[3], c.add) << c.today;
    EXPECT_EQ(mod.Active, 'Y');
  }
}

// The sun values are those of day 172 at 14.2 N, the same latitude the tests pass to
// ModifyWeather, so a declination worked out again there stays comparable.
DailyWeather PlainDay() {
  DailyWeather d;
  d.SolarRad = 20;
  d.TempMax = 32;
  d.TempMin = 22;
  d.Rain = 10;
  d.DewPoint = 21;
  d.WindRun = 120;
  d.Co2Ppm = 380;
  SunTimes s = DayLength(172, 14.2f);
  d.DayLength = s.DayLength;
  d.SunDeclination = s.SunDeclination;
  d.Sunrise = s.Sunrise;
  d.Sunset = s.Sunset;
  return d;
}

// Multipliers start at 1 because a 0 would wipe out the variables not listed. Active is 'Y' even
// for an empty list, so the unchanged-pairs test still hands over a modification marked as active.
EnvMod Pairs(std::initializer_list<std::tuple<int, real, real>> pairs) {
  EnvMod m;
  for (int k = 1; k <= 8; ++k) m.Mult[k] = 1;
  for (auto [k, a, mult] : pairs) {
    m.Add[k] = a;
    m.Mult[k] = mult;
  }
  m.Active = 'Y';
  return m;
}

TEST(EnvironmentModification, ModifiesEachVariable) {
  DailyWeather d = PlainDay();
  // The variables are 1 day length, 2 radiation, 3 Tmax, 4 Tmin, 5 rain, 6 CO2, 7 dew point and 8
  // wind run.
  ModifyWeather(
      Pairs({{1, -1, 1}, {2, 0, 0.5f}, {3, 2, 1}, {4, -2, 1}, {5, 0, 0}, {6, 0, 1.1f}, {7, 1, 1}, {8, 0, 2}}),
      14.2f, "WXST0101.WTH", 9, d);
  // 12.8402 - 1 = 11.8402 h, so sunrise moves to about 6.08 and sunset to 17.92, still centred on
  // noon. The declination is then derived from the new day length and no longer from the date.
  const real dayLength = DayLength(172, 14.2f).DayLength - 1;
  EXPECT_FLOAT_EQ(d.DayLength, dayLength);
  EXPECT_FLOAT_EQ(d.Sunrise, 12 - dayLength / 2);
  EXPECT_FLOAT_EQ(d.Sunset, 12 + dayLength / 2);
  EXPECT_FLOAT_EQ(d.SunDeclination, DeclinationFromDayLength(dayLength, 14.2f));
  EXPECT_FLOAT_EQ(d.SolarRad, 10);
  EXPECT_FLOAT_EQ(d.TempMax, 34);
  EXPECT_FLOAT_EQ(d.TempMin, 20);
  EXPECT_FLOAT_EQ(d.Rain, 0);
  EXPECT_FLOAT_EQ(d.Co2Ppm, 363);  // 1.1 x 330 whatever the station's value
  EXPECT_FLOAT_EQ(d.DewPoint, 22);
  EXPECT_FLOAT_EQ(d.WindRun, 240);
}

TEST(EnvironmentModification, UnchangedPairsLeaveTheDayAsItIs) {
  DailyWeather d = PlainDay();
  ModifyWeather(Pairs({}), 14.2f, "WXST0101.WTH", 9, d);
  // The base of 330 applies when the CO2 pair changes something; the pair (0, 1) must keep the
  // station's 380.
  EXPECT_FLOAT_EQ(d.Co2Ppm, 380);
  EXPECT_FLOAT_EQ(d.SunDeclination, PlainDay().SunDeclination);
  EXPECT_FLOAT_EQ(d.Rain, 10);
}

// Modified weather no process can use stops the run at the weather file line.
TEST(EnvironmentModification, RefusesImpossibleWeather) {
  struct Case {
    const char* what;
    int k;
    real add, mult;
  };
  // Worked from PlainDay: rain 10 - 11 = -1, day length 12.84 - 13 = -0.16 or 12.84 + 12 = 24.84,
  // Tmax 32 x 3 = 96, Tmin 22 - 120 = -98, dew point 21 + 50 = 71.
  constexpr Case kCases[] = {
      {"negative rain", 5, -11, 1},
      {"no radiation", 2, 0, 0},
      {"no CO2", 6, 0, 0},
      {"negative day length", 1, -13, 1},
      {"day longer than 24 h", 1, 12, 1},
      {"no wind", 8, 0, 0},
      {"Tmax above 70", 3, 0, 3},
      {"Tmin below -90", 4, -120, 1},
      {"dew point above 70", 7, 50, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DailyWeather d = PlainDay();
    EXPECT_EQ(Refusal([&] {
                ModifyWeather(Pairs({{c.k, c.add, c.mult}}), 14.2f, "WXST0101.WTH", 9, d);
              }),
              (Report{"WTHMOD", 1, "WXST0101.WTH", 9}));
  }
  // Both temperatures at 0 takes two pairs at once, which the one-pair cases above cannot express.
  DailyWeather d = PlainDay();
  EXPECT_EQ(Refusal([&] {
              ModifyWeather(Pairs({{3, 0, 0}, {4, 0, 0}}), 14.2f, "WXST0101.WTH", 9, d);
            }),
            (Report{"WTHMOD", 1, "WXST0101.WTH", 9}));
}

// ---- the driver --------------------------------------------------------------

struct Driver {
  control::RunControl rc;
  input::Experiment x;
  Weather w;
  util::FileSystem* files = &test::Disk();

  Driver(char method, std::string_view file, YearDay start) {
    x.WeatherMethod = method;
    x.WeatherFile.Name = file;
    rc.SimStart = start;
    rc.Today = util::AddDays(start, -1);
  }
  const DailyWeather& next() {
    rc.Today = util::AddDays(rc.Today, 1);
    rc.DayOfYear = util::SplitYearDay(rc.Today).day;
    WeatherOfTheDay(*files, rc, x, w);
    return w.Day;
  }
  // A new run of the same weather state from `start` with the file `file`
  // (a later year of a sequence): the station is read again.
  void restart(std::string_view file, YearDay start) {
    x.WeatherFile.Name = file;
    rc.SimStart = start;
    rc.Today = util::AddDays(start, -1);
    w.File.File.close();  // as the run control closes it at the end of a year
  }
};

// The day's sun and the values that follow from it, as worked out from the
// date and the latitude directly, bit for bit.
void ExpectTheSunOf(const DailyWeather& d, const Weather& w, int dayOfYear, real latitude) {
  const SunTimes s = DayLength(dayOfYear, latitude);
  EXPECT_EQ(d.DayLength, s.DayLength) << dayOfYear << " at " << latitude;
  EXPECT_EQ(d.SunDeclination, s.SunDeclination);
  EXPECT_EQ(d.Sunrise, s.Sunrise);
  EXPECT_EQ(d.Sunset, s.Sunset);
  EXPECT_EQ(w.Sun.DayLength, s.DayLength);
  EXPECT_EQ(d.Cloudiness, Cloudiness(d.SolarRad, latitude, s.DayLength, s.SunDeclination));
  EXPECT_EQ(d.TempAvg, DailyMeanTemperature(s.DayLength, s.Sunrise, s.Sunset, d.TempMax, d.TempMin));
}

TEST(DailyWeather, FileWeatherPassesUnchangedWithTheSunAndTheMeanTemperature) {
  test::ScratchDir dir;
  test::WriteFile("WXST0101.WTH", test::WeatherText(1170, 1175));
  Driver dr('M', "WXST0101.WTH", 1172);
  const DailyWeather& d = dr.next();
  EXPECT_FLOAT_EQ(d.SolarRad, test::SradOf(1172));
  EXPECT_FLOAT_EQ(d.TempMax, 32);
  EXPECT_FLOAT_EQ(d.Rain, 0);
  EXPECT_FLOAT_EQ(d.Co2Ppm, 380);
  // The latitude is the 14.18 of the station line in the file, not the 14.2 used in the
  // modification tests.
  SunTimes s = DayLength(172, 14.18f);
  EXPECT_FLOAT_EQ(d.DayLength, s.DayLength);
  EXPECT_FLOAT_EQ(d.SunDeclination, s.SunDeclination);
  EXPECT_FLOAT_EQ(d.Sunrise, s.Sunrise);
  EXPECT_FLOAT_EQ(d.Sunset, s.Sunset);
  EXPECT_FLOAT_EQ(d.Cloudiness, Cloudiness(d.SolarRad, 14.18f, s.DayLength, s.SunDeclination));
  EXPECT_FLOAT_EQ(d.TempAvg, DailyMeanTemperature(s.DayLength, s.Sunrise, s.Sunset, 32, 22));
  // With no entries in the table the flag stays blank, neither 'Y' nor 'N'.
  EXPECT_EQ(dr.w.Mod.Active, ' ');
  EXPECT_FLOAT_EQ(dr.next().SolarRad, test::SradOf(1173));
}

// The days of the year a run works out once serve only the latitude they
// were worked out for: a later year at another station's latitude gets its
// own, and a day met again in a later year is the same as on its first.
TEST(DailyWeather, TheDaysOfTheSunServeOnlyTheirLatitude) {
  test::ScratchDir dir;
  test::WriteFile("WXST0101.WTH", test::WeatherText(1170, 1175));
  test::WriteFile("WXST0201.WTH", test::WeatherText(2170, 2175, {52.5f}));
  test::WriteFile("WXST0301.WTH", test::WeatherText(3170, 3175));
  Driver dr('M', "WXST0101.WTH", 1172);
  for (int day = 172; day <= 174; ++day) ExpectTheSunOf(dr.next(), dr.w, day, 14.18f);
  dr.restart("WXST0201.WTH", 2172);
  for (int day = 172; day <= 174; ++day) ExpectTheSunOf(dr.next(), dr.w, day, 52.5f);
  dr.restart("WXST0301.WTH", 3173);
  for (int day = 173; day <= 175; ++day) ExpectTheSunOf(dr.next(), dr.w, day, 14.18f);
}

// A day of year outside 1..366 (none that the run control makes) has no
// place in a table: it is worked out for itself.
TEST(DailyWeather, ADayOutsideTheYearIsWorkedOutForItself) {
  test::ScratchDir dir;
  test::WriteFile("WXST0101.WTH", test::WeatherText(1170, 1175));
  Driver dr('M', "WXST0101.WTH", 1172);
  for (int day : {172, 367, 0, 173}) {
    dr.rc.Today = dr.rc.SimStart;  // the start day again: the file is read from the start
    dr.rc.DayOfYear = day;
    WeatherOfTheDay(*dr.files, dr.rc, dr.x, dr.w);
    ExpectTheSunOf(dr.w.Day, dr.w, day, 14.18f);
  }
}

// Inputs shared by runs hold the days of a latitude for their runs to fill
// together; a run takes them for that latitude only.
TEST(DailyWeather, TheInputsDaysOfTheSunServeTheirLatitudeOnly) {
  auto inputs = std::make_shared<util::InputFiles>();
  inputs->texts["WXST0101.WTH"] = std::make_shared<const std::string>(test::WeatherText(1170, 1175));
  inputs->texts["WXST0201.WTH"] = std::make_shared<const std::string>(test::WeatherText(2170, 2175, {52.5f}));
  auto shared = std::make_shared<const SunTable>(14.18f);
  inputs->sun.push_back({14.18f, shared});
  util::MemoryFiles files(inputs, util::OutputFiles::kNone);
  Driver dr('M', "WXST0101.WTH", 1172);
  dr.files = &files;
  ExpectTheSunOf(dr.next(), dr.w, 172, 14.18f);
  EXPECT_EQ(dr.w.SunDays, shared);
  EXPECT_TRUE(shared->known(172));
  ExpectTheSunOf(dr.next(), dr.w, 173, 14.18f);
  dr.restart("WXST0201.WTH", 2172);
  ExpectTheSunOf(dr.next(), dr.w, 172, 52.5f);
  EXPECT_NE(dr.w.SunDays, shared);
  EXPECT_FALSE(shared->known(174));
  // A second run of the inputs finds the days the first one worked out.
  Driver again('M', "WXST0101.WTH", 1172);
  again.files = &files;
  ExpectTheSunOf(again.next(), again.w, 172, 14.18f);
  EXPECT_EQ(&again.w.SunDays->day(172), &shared->day(172));
}

TEST(DailyWeather, StationWithoutCo2Gives330) {
  // Both 0 and -99 count as a missing station value.
  for (real co2 : {0.0f, -99.0f}) {
    test::ScratchDir dir;
    std::string text = test::StationLine({14.18f, 2, 2, co2}) + test::RecordLine({1001});
    test::WriteFile("WXST0101.WTH", text);
    Driver dr('G', "WXST0101.WTH", 1001);
    EXPECT_FLOAT_EQ(dr.next().Co2Ppm, 330) << co2;
  }
}

// The modification acts before cloudiness and the hourly curve, which see the
// modified values; from the entry's date on, every day is rainless.
TEST(DailyWeather, ModificationActsBeforeCloudinessAndMeanTemperature) {
  test::ScratchDir dir;
  std::string text = test::StationLine();
  for (YearDay d = 1001; d <= 1004; ++d) text += test::RecordLine({d, 20, 32, 22, 15});
  test::WriteFile("WXST0101.WTH", text);
  Driver dr('M', "WXST0101.WTH", 1001);
  // One entry changes three variables from 1002 on: rain is replaced by 0, radiation halved from
  // 20 to 10 and Tmax raised from 32 to 36.
  input::EnvModRecord e = Entry(1002, 5, 'R', 0);
  e.Code[2] = 'M';
  e.Value[2] = 0.5f;
  e.Code[3] = 'A';
  e.Value[3] = 4;
  dr.x.EnvMod = Table({e});
  EXPECT_FLOAT_EQ(dr.next().Rain, 15);
  // These are 1002 to 1004; the single entry stays in force after its own date.
  for (int i = 0; i < 3; ++i) {
    const DailyWeather& d = dr.next();
    EXPECT_FLOAT_EQ(d.Rain, 0);
    EXPECT_FLOAT_EQ(d.SolarRad, 10);
    EXPECT_FLOAT_EQ(d.Cloudiness, Cloudiness(10, 14.18f, d.DayLength, d.SunDeclination));
    EXPECT_FLOAT_EQ(d.TempAvg, DailyMeanTemperature(d.DayLength, d.Sunrise, d.Sunset, 36, 22));
  }
  EXPECT_EQ(dr.w.Mod.Active, 'Y');
}

TEST(DailyWeather, ModificationErrorNamesTheWeatherFileLine) {
  test::ScratchDir dir;
  test::WriteFile("WXST0101.WTH", test::WeatherText(1001, 1005));
  Driver dr('M', "WXST0101.WTH", 1001);
  dr.x.EnvMod = Table({Entry(1002, 5, 'S', 5)});
  dr.next();
  EXPECT_EQ(Refusal([&] { dr.next(); }), (Report{"WTHMOD", 1, "WXST0101.WTH", 8}));
}

TEST(DailyWeather, UnknownMethodStopsTheRun) {
  Driver dr('X', "WXST0101.WTH", 1001);
  EXPECT_EQ(Refusal([&] { dr.next(); }), (Report{"WEATHR", 1, "", 0}));
}

// Generated weather: the generator's station heights and no station CO2.
TEST(DailyWeather, GeneratorSetsTheStationHeights) {
  test::ScratchDir dir;
  test::WriteFile("GENS0101.CLI",
                  "*CLIMA\n  GENS   14.180  121.250\n*MONTH\n"
                  "     1  18.0  30.0  21.0  20.0     3\n"
                  "     2  19.0  31.0  21.0  10.0     2\n"
                  "     3  21.0  32.0  22.0  10.0     2\n"
                  "     4  22.0  33.0  23.0  20.0     3\n"
                  "     5  21.0  34.0  24.0  90.0     8\n"
                  "     6  19.0  32.0  24.0 200.0    15\n"
                  "     7  19.0  31.0  24.0 180.0    14\n"
                  "     8  17.0  31.0  24.0 280.0    18\n"
                  "     9  16.0  31.0  24.0 300.0    19\n"
                  "    10  16.0  30.0  23.0 250.0    16\n"
                  "    11  16.0  30.0  23.0 120.0    11\n"
                  "    12  16.0  29.0  22.0  50.0     7\n");
  Driver dr('S', "GENS0101.CLI", 1020);
  // A station value is set beforehand to show that generated weather does not use it: the day must
  // still get 330.
  dr.w.Station.StationCo2 = 380;
  const DailyWeather& d = dr.next();
  EXPECT_FLOAT_EQ(dr.w.Station.RefHeight, 1.5f);
  EXPECT_FLOAT_EQ(dr.w.Station.WindHeight, 2.0f);
  EXPECT_FLOAT_EQ(d.Co2Ppm, 330);
  EXPECT_FLOAT_EQ(dr.w.Station.Latitude, 14.18f);
  EXPECT_FLOAT_EQ(d.DayLength, DayLength(20, 14.18f).DayLength);
  // Generated amounts are not compared with fixed numbers; dew point and wind run are checked
  // against the same defaults the file reader fills in, Tmin + 2 and 86.4.
  EXPECT_FLOAT_EQ(d.DewPoint, d.TempMin + 2);
  EXPECT_FLOAT_EQ(d.WindRun, 86.4f);
}

}  // namespace
}  // namespace paddy::weather

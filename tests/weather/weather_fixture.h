// Small weather files written for the weather tests, and a catcher of the
// fatal reports the readers make.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "util/error.h"
#include "util/layout.h"
#include "weather/weather.h"

namespace paddy::test {

constexpr util::Layout kStationFixture{"'  ',A4,2(1X,F8.3),1X,F5.0,4(1X,F5.1),1X,F5.0"};
constexpr util::Layout kRecordFixture{"I5.5,8(1X,F5.1)"};

struct Station {
  real lat = 14.18f, refHeight = 2.0f, windHeight = 2.0f, co2 = 380;
};

// A station line with the given values (longitude 121.25, elevation 21,
// annual mean 27.5 and amplitude 3.5).
inline std::string StationLine(Station s = {}) {
  return kStationFixture.format(
      {"WXST", s.lat, 121.25f, 21.0f, 27.5f, 3.5f, s.refHeight, s.windHeight, s.co2});
}

// (MJ/m2/day) The radiation WeatherText gives the record of `date`: 10.0 to
// 29.9, one decimal, different for any two days less than 200 days apart.
inline real SradOf(YearDay date) {
  return 10 + static_cast<real>(date % 1000 % 200) / 10;
}

struct Day {
  YearDay date = 0;
  real srad = 20, tmax = 32, tmin = 22, rain = 0, dew = 21, wind = 120;
};

inline std::string RecordLine(const Day& d) {
  return kRecordFixture.format({d.date, d.srad, d.tmax, d.tmin, d.rain, d.dew, d.wind, 40.0f, 5.0f});
}

// A weather file text: a section line, a comment, the station line, a header
// and one plain record for every day from `first` to `last` (same year);
// the radiation of each record tells its day (SradOf).
inline std::string WeatherText(YearDay first, YearDay last, Station s = {}) {
  std::string t = "*WEATHER : TEST STATION\n! written by the weather tests\n";
  t += "@ INSI      LAT     LONG  ELEV   TAV   AMP REFHT WNDHT   CO2\n";
  t += StationLine(s);
  t += "@DATE  SRAD  TMAX  TMIN  RAIN  DEWP  WIND   PAR  EVAP\n";
  for (YearDay d = first; d <= last; ++d) t += RecordLine({d, SradOf(d)});
  return t;
}

struct Report {
  std::string key;
  int number = 0;
  std::string file;
  int line = 0;
  bool operator==(const Report&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << r.key << " " << r.number << " '" << r.file << "' line " << r.line;
}

// The fatal report `f` ends with; a failure when it returns normally.
template <typename F>
Report Refusal(F&& f) {
  try {
    std::forward<F>(f)();
  } catch (const util::FatalError& e) {
    return {std::string(e.key().trimmed()), e.number(), e.file(), e.line()};
  }
  ADD_FAILURE() << "no error was reported";
  return {};
}

// The weather file reader with its state, as the driver holds it.
struct FileReader {
  input::FileRef file;
  weather::WeatherFile wf;
  weather::WeatherStation station;
  weather::DailyWeather day;

  explicit FileReader(std::string_view name) { file.Name = name; }
  const weather::DailyWeather& read(YearDay today, YearDay start) {
    weather::ReadWeatherFile(test::Disk(), today, start, file, wf, station, day);
    return day;
  }
};

}  // namespace paddy::test

// The daily weather driver: the measured or generated values of the day, CO2,
// the sun, the environment modification of the experiment, cloudiness and the
// mean of the hourly temperatures, in that order, so that cloudiness and the
// hourly curve see the modified weather.
#include "weather/weather.h"

#include <cmath>
#include <optional>

#include "util/error.h"

namespace paddy::weather {
namespace {

constexpr real kDefaultCo2 = 330;  // (ppm) when the station gives none

// Variables of a modification entry, in the order the entry holds them.
enum EnvVar : int {
  kDayLength = 1,
  kSolarRad,
  kTempMax,
  kTempMin,
  kRain,
  kCo2,
  kDewPoint,
  kWindRun,
};

bool Modified(const EnvMod& mod, int k) {
  return mod.Add[k] != 0 || mod.Mult[k] != 1;
}

// The sun of the day of year at the station's latitude, from the table in
// use: the inputs' table of that latitude, or the run's own. A day outside
// 1..366 (no date the run control makes) is worked out into `other`.
const SunDay& SunOfTheDay(util::FileSystem& files, int dayOfYear, real latitude, Weather& w,
                          std::optional<SunDay>& other) {
  if (dayOfYear < 1 || dayOfYear > kDaysOfLongestYear) return other.emplace(SunOfDay(dayOfYear, latitude));
  if (!w.SunDays || !SameLatitude(w.SunDays->latitude(), latitude)) {
    w.SunDays = files.sunTable(latitude);
    if (!w.SunDays) w.SunDays = std::make_shared<const SunTable>(latitude);
  }
  return w.SunDays->day(dayOfYear);
}

}  // namespace

void EnvModPairsOfDay(YearDay today, const EnvModTable& table, EnvMod& mod) {
  int inForce = 0;
  for (int i = 1; i <= table.count && today >= table.rec[i].Date; ++i) inForce = i;
  if (inForce == 0) return;
  const input::EnvModRecord& e = table.rec[inForce];
  for (int k = 1; k <= input::kEnvModVariables; ++k) {
    const char c = e.Code[k];
    const real v = e.Value[k];
    real a = 0, m = 1;
    if (c == 'A' && v != 0) {
      a = v;
    } else if (c == 'S' && v != 0) {
      a = -v;
    } else if (c == 'M' && v != 1) {
      m = v;
    } else if (c == 'R' && v >= 0) {
      a = v;
      m = 0;
    }
    mod.Add[k] = a;
    mod.Mult[k] = m;
  }
  mod.Active = 'N';
  for (int k = 1; k <= input::kEnvModVariables; ++k)
    if (Modified(mod, k)) mod.Active = 'Y';
}

void ModifyWeather(const EnvMod& mod, real latitude, std::string_view fileName, int lineNo,
                   DailyWeather& day) {
  auto apply = [&](int k, real& value) {
    if (Modified(mod, k)) value = mod.Add[k] + mod.Mult[k] * value;
  };
  if (Modified(mod, kDayLength)) {
    apply(kDayLength, day.DayLength);
    day.Sunrise = 12 - day.DayLength / 2;
    day.Sunset = 12 + day.DayLength / 2;
    day.SunDeclination = DeclinationFromDayLength(day.DayLength, latitude);
  }
  apply(kSolarRad, day.SolarRad);
  apply(kTempMax, day.TempMax);
  apply(kTempMin, day.TempMin);
  apply(kRain, day.Rain);
  // CO2 is set relative to the reference concentration, not to today's value.
  if (Modified(mod, kCo2)) day.Co2Ppm = mod.Add[kCo2] + mod.Mult[kCo2] * kDefaultCo2;
  apply(kDewPoint, day.DewPoint);
  apply(kWindRun, day.WindRun);

  // The hourly temperature curve divides by 25 - day length, the
  // transpiration step by the wind, the vapour pressure curve by T + 237.3.
  if (day.Rain < 0 || day.SolarRad <= 0 || day.Co2Ppm <= 0 || day.DayLength < 0 || day.DayLength > 24 ||
      day.WindRun <= 0 || (day.TempMax == 0 && day.TempMin == 0) || OutsideAirRange(day.TempMax) ||
      OutsideAirRange(day.TempMin) || OutsideAirRange(day.DewPoint))
    util::ReportError("WTHMOD", 1, fileName, lineNo);
}

void WeatherOfTheDay(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
                     Weather& w) {
  DailyWeather& d = w.Day;
  WeatherStation& st = w.Station;
  if (rc.Today == rc.SimStart) w.File.Ref = x.WeatherFile;
  switch (x.WeatherMethod) {
    case 'M':
    case 'G':
      ReadWeatherFile(files, rc.Today, rc.SimStart, w.File.Ref, w.File, st, d);
      break;
    case 'S':
    case 'W':
      st.RefHeight = 1.5f;
      st.WindHeight = 2.0f;
      st.StationCo2 = 0;
      GenerateDay(files, rc, x, st, d, w.Gen, w.File.LineNo);
      break;
    default:
      util::ReportError("WEATHR", 1, "", 0);
  }
  d.Co2Ppm = st.StationCo2 > 0 ? st.StationCo2 : kDefaultCo2;
  std::optional<SunDay> other;
  const SunDay& sun = SunOfTheDay(files, rc.DayOfYear, st.Latitude, w, other);
  w.Sun = sun.Sun;
  d.DayLength = sun.Sun.DayLength;
  d.SunDeclination = sun.Sun.SunDeclination;
  d.Sunrise = sun.Sun.Sunrise;
  d.Sunset = sun.Sun.Sunset;
  if (x.EnvMod.count > 0) EnvModPairsOfDay(rc.Today, x.EnvMod, w.Mod);
  const bool modified = w.Mod.Active == 'Y';
  if (modified) ModifyWeather(w.Mod, st.Latitude, w.File.Ref.Name.view(), w.File.LineNo, d);
  // A modified day length moves the sun: the cloudless radiation and the
  // hourly curve of the date no longer hold.
  if (modified && Modified(w.Mod, kDayLength)) {
    d.Cloudiness = Cloudiness(d.SolarRad, st.Latitude, d.DayLength, d.SunDeclination);
    d.TempAvg = DailyMeanTemperature(d.DayLength, d.Sunrise, d.Sunset, d.TempMax, d.TempMin);
  } else {
    d.Cloudiness = CloudinessOf(d.SolarRad, sun.ClearSkyRad);
    d.TempAvg = MeanTemperature(sun.Curve, d.TempMax, d.TempMin);
  }
}

}  // namespace paddy::weather

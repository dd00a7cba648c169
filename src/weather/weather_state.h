// State of the weather subsystem: the station, the weather of the day, the
// environment modification in force, the open weather file and the
// generators' random numbers and monthly tables.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "input/experiment.h"
#include "util/files.h"
#include "util/types.h"

namespace paddy::weather {

struct WeatherStation {
  Text<4> StationId;
  real Latitude = 0;        // (degrees) north positive
  real Longitude = 0;       // (degrees)
  real Elevation = 0;       // (m)
  real TempAnnualMean = 0;  // (degC) annual mean air temperature
  real TempAnnualAmp = 0;   // (degC) annual amplitude of the monthly mean temperature
  real RefHeight = 0;       // (m) height of the temperature and humidity measurement
  real WindHeight = 0;      // (m) height of the wind measurement
  real StationCo2 = 0;      // (ppm) atmospheric CO2; <= 0 means 330
};

struct DailyWeather {
  real SolarRad = 0;        // (MJ/m2/day) global solar radiation
  real TempMax = 0;         // (degC)
  real TempMin = 0;         // (degC)
  real Rain = 0;            // (mm) the snow step of the water balance may change it
  real DewPoint = 0;        // (degC)
  real WindRun = 0;         // (km/day)
  real ParDaily = 0;        // (as the file gives it) photosynthetically active radiation; kept, unused
  real Extra = 0;           // (as the file gives it) eighth value of the record; kept, unused
  real Co2Ppm = 0;          // (ppm)
  real DayLength = 0;       // (h)
  real SunDeclination = 0;  // (degrees)
  real Sunrise = 0;         // (h)
  real Sunset = 0;          // (h)
  real Cloudiness = 0;      // (0-1)
  real TempAvg = 0;         // (degC) mean of the 24 hourly air temperatures
};

struct SunTimes {
  real DayLength = 0;       // (h)
  real SunDeclination = 0;  // (degrees)
  real Sunrise = 0;         // (h) local solar time
  real Sunset = 0;          // (h) local solar time
};

// The hourly air temperature curve of a day as its sunrise and sunset shape
// it: each hour weights the day's extremes by the sine of the day curve or by
// the night's decay from the sunset temperature, whichever part of the
// curve it lies on. The day's mean temperature is the curve applied to its
// extremes.
struct HourlyCurve {
  real SunsetSine = 0;         // (-) the day curve's sine at sunset, which sets the sunset temperature
  Arr<real, 24> Factor;        // (-) of hours 1..24: the sine, or the decay since sunset
  std::uint32_t DayHours = 0;  // bit h - 1 set: hour h lies on the day curve
};

// What a day's weather takes from the date and the latitude alone: the sun,
// the radiation of a cloudless day and the hourly temperature curve, before
// any modification of the day length.
struct SunDay {
  SunTimes Sun;
  real ClearSkyRad = 0;  // (MJ/m2/day)
  HourlyCurve Curve;
};

// The days of the year at one latitude, each worked out the first time a
// run asks for it: a run keeps its own table, and inputs shared by many runs
// hold one per latitude that their runs fill together. Safe to ask from any
// number of threads at once; a day is the same whoever worked it out.
constexpr int kDaysOfLongestYear = 366;
class SunTable {
 public:
  explicit SunTable(real latitude) : latitude_(latitude) {}
  SunTable(const SunTable&) = delete;
  SunTable& operator=(const SunTable&) = delete;

  // (degrees) north positive
  real latitude() const { return latitude_; }
  // The day of year `dayOfYear` (1..366): SunOfDay of it and the latitude.
  const SunDay& day(int dayOfYear) const;
  // True when the day has been worked out.
  bool known(int dayOfYear) const;

 private:
  real latitude_;
  mutable Arr<SunDay, kDaysOfLongestYear> days_;
  // known_[d - 1] is set, with release, once day d is in days_.
  mutable std::array<std::atomic<bool>, kDaysOfLongestYear> known_{};
  mutable std::mutex fill_;  // held while a day is worked out
};

// The environment modification in force; persists across the years of an
// invocation (nothing clears it between runs). At program start the pairs are
// (0, 0) and the flag is neither "Y" nor "N".
struct EnvMod {
  Arr<real, 8> Add;   // (unit of the variable) additive term of each variable
  Arr<real, 8> Mult;  // (-) multiplier of each variable
  char Active = ' ';  // "Y" when any pair differs from (0, 1)
};

// The weather file of the year, open from the first day of a run; the run
// control closes it at the end of each year.
struct WeatherTable;

struct WeatherFile {
  input::FileRef Ref;  // the experiment's weather file on the first day; the next year's once a file ends
  util::InFile File;
  // The file read once into its lines (a run in memory), read from instead
  // of File; Next is the index of the line the next reading takes.
  std::shared_ptr<const WeatherTable> Table;
  std::size_t Next = 0;
  std::string Line;      // line buffer
  int LineNo = 0;        // (lines) line counter for error reports; the generator's file too
  YearDay LastDate = 0;  // (YYDDD) date of the last decoded record
};

// Columns of the generator's monthly and daily parameter tables.
enum GenColumn : int {
  kSradMeanDry = 1,  // (MJ/m2/day) mean radiation of dry days
  kSradSdDry,        // (MJ/m2/day) its standard deviation
  kSradMeanWet,      // (MJ/m2/day) mean radiation of wet days
  kSradSdWet,        // (MJ/m2/day)
  kTmaxMeanDry,      // (degC) mean Tmax of dry days
  kTmaxSdDry,        // (degC)
  kTmaxMeanWet,      // (degC) mean Tmax of wet days
  kTmaxSdWet,        // (degC)
  kTminMean,         // (degC) mean Tmin, wet and dry days alike
  kTminSd,           // (degC)
  kGammaShape,       // (-) shape of the gamma distribution of rain amounts
  kGammaScale,       // (mm) its scale
  kProbWetAfterDry,  // (0-1) chance of a wet day after a dry one
  kProbWetAfterWet,  // (0-1) chance of a wet day after a wet one
  kGenColumns = kProbWetAfterWet
};

// The stochastic generators ("W" and "S").
struct Generator {
  Arr<int, 4> RandomState;                   // S1..S4 of a ten-digit number; all 0 until first seeded
  Arr<Arr<real, 14>, 12> MonthlyParams;      // 12 months x the columns above
  Arr<Arr<real, 14>, 12> MonthlyCorrection;  // keeps the monthly means of the daily line
  Arr<real, 14> DailyParams;                 // the columns for today
  Arr<real, 3> Residuals;    // (-) normalised residuals of Tmax, Tmin, radiation of the previous day
  int PrevDayWet = 0;        // 1 when the previous day had rain
  int GenMonth = 1;          // (1-12) month whose middle is the next not before today
  int InGenMonth = 0;        // 1 when today lies inside GenMonth
  YearDay NextMidMonth = 0;  // (YYDDD) middle day of GenMonth
  YearDay MonthEndMark = 0;  // (YYDDD) last day of the month before GenMonth, then of GenMonth
};

struct Weather {
  WeatherStation Station;
  DailyWeather Day;
  SunTimes Sun;  // today's sun at the station, before any modification of the day length
  EnvMod Mod;
  WeatherFile File;
  Generator Gen;
  // The days of the year at the station's latitude: the inputs' table when
  // they hold one, else the run's own.
  std::shared_ptr<const SunTable> SunDays;
};

}  // namespace paddy::weather

// State of the weather subsystem: the station, the weather of the day, the
// environment modification in force, the open weather file and the
// generators' random numbers and monthly tables.
#pragma once

#include <memory>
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
  EnvMod Mod;
  WeatherFile File;
  Generator Gen;
};

}  // namespace paddy::weather

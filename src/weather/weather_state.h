// State of the weather subsystem: the station, the weather of the day, the
// environment modification in force, the open weather file and the
// generators' random numbers and monthly tables.
#pragma once

#include <string>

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
  real ParDaily = 0;        // photosynthetically active radiation of the file (kept, unused)
  real Extra = 0;           // eighth value of the file record (kept, unused)
  real Co2Ppm = 0;          // (ppm)
  real DayLength = 0;       // (h)
  real SunDeclination = 0;  // (degrees)
  real Sunrise = 0;         // (h)
  real Sunset = 0;          // (h)
  real Cloudiness = 0;      // (0-1)
  real TempAvg = 0;         // (degC) mean of the 24 hourly air temperatures
};

// The environment modification in force; persists across the years of an
// invocation (nothing clears it between runs).
struct EnvMod {
  Arr<real, 8> Add;    // additive term of each variable
  Arr<real, 8> Mult;   // multiplier of each variable
  char Active = ' ';   // "Y" when any pair differs from (0, 1); neither Y nor N at start
};

// The weather file of the year, open from the first day of a run.
struct WeatherFile {
  util::InFile File;
  std::string Line;        // line buffer
  int LineNo = 0;          // (lines) line counter for error reports
  YearDay LastDate = 0;    // date of the last decoded record
};

// The stochastic generators ("W" and "S").
struct Generator {
  Arr<int, 4> RandomState;               // S1..S4, lives for the whole program
  Arr<Arr<real, 14>, 12> MonthlyParams;  // 12 months x 14 parameters
  Arr<Arr<real, 14>, 12> MonthlyCorrection;
  Arr<real, 14> DailyParams;
  Arr<real, 3> Residuals;  // normalised residuals of Tmax, Tmin, radiation of the previous day
  int PrevDayWet = 0;
  int GenMonth = 1;
  int InGenMonth = 0;
  YearDay NextMidMonth = 0;
  YearDay MonthEndMark = 0;
};

struct Weather {
  WeatherStation Station;
  DailyWeather Day;
  EnvMod Mod;
  WeatherFile File;
  Generator Gen;
};

}  // namespace paddy::weather

// Weather: the daily weather record from a weather file or a generator, with
// the environment modifications of the experiment, day length and the sun.
#pragma once

#include "input/experiment.h"
#include "run/run_control.h"
#include "weather/weather_state.h"

namespace paddy::weather {

// Fills w.Day for rc.Today (and w.Station on the first day of a file run).
// The weather file name in `x` is rewritten when a file ends and the next
// year's file is opened.
void WeatherOfTheDay(const run::RunControl& rc, input::Experiment& x, Weather& w);

struct SunTimes {
  real DayLength = 0;       // (h)
  real SunDeclination = 0;  // (degrees)
  real Sunrise = 0;         // (h)
  real Sunset = 0;          // (h)
};
// Astronomical day length of a day of year at a latitude (degrees).
SunTimes DayLength(int dayOfYear, real latitude);

}  // namespace paddy::weather

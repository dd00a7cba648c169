// Daily weather driver (not yet built: the day keeps the weather it had).
#include "weather/weather.h"

namespace paddy::weather {

void WeatherOfTheDay(const run::RunControl&, input::Experiment&, Weather&) {}

SunTimes DayLength(int, real) { return {}; }

}  // namespace paddy::weather

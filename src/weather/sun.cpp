// Solar geometry of the day: declination, day length, sunrise and sunset,
// the cloudiness of the sky and the mean of the hourly air temperatures.
// Pure functions of the date, the latitude and the day's weather.
#include <algorithm>
#include <cmath>

#include "weather/weather.h"

namespace paddy::weather {

SunTimes DayLength(int dayOfYear, real latitude) {
  SunTimes s;
  s.SunDeclination = -23.45f * std::cos(6.28318f * static_cast<real>(dayOfYear + 10) / 365.0f);
  // Beyond the polar circles the sun stays up or down all day.
  real x = std::clamp(std::tan(latitude * kRadPerDegree) * std::tan(s.SunDeclination * kRadPerDegree), -1.0f,
                      1.0f);
  s.DayLength = std::asin(x) * 24.0f / kPi + 12.0f;
  s.Sunset = 12.0f + s.DayLength / 2;
  s.Sunrise = 12.0f - s.DayLength / 2;
  return s;
}

real DeclinationFromDayLength(real dayLength, real latitude) {
  real D = dayLength, L = latitude;
  // At the equator every day lasts 12 h whatever the declination: a point
  // just off it stands in.
  if (L >= 0 && L < 0.1f) {
    D = 12.00573f;
    L = 0.1f;
  } else if (L > -0.1f && L < 0) {
    D = 11.99427f;
    L = -0.1f;
  }
  return std::atan(std::sin((D - 12.0f) / 24.0f * kPi) / std::tan(L * kRadPerDegree)) / kRadPerDegree;
}

real Cloudiness(real solarRad, real latitude, real dayLength, real declination) {
  real a = std::sin(declination * kRadPerDegree) * std::sin(latitude * kRadPerDegree);
  real b = std::cos(declination * kRadPerDegree) * std::cos(latitude * kRadPerDegree);
  real r = std::clamp(a / b, -1.0f, 1.0f);
  real Q = (std::sqrt(1 - r * r) * 7.6394434f * b + a * dayLength) * 3600 * 1368 * 0.77f * 1e-6f;
  // A modified day length can leave no clear-sky radiation at all: the sky
  // then counts as fully clouded.
  if (Q <= 0) return 1;
  return std::clamp(1 - solarRad / Q, 0.0f, 1.0f);
}

real DailyMeanTemperature(real dayLength, real sunrise, real sunset, real tempMax, real tempMin) {
  real t1 = sunrise + 1.0f;             // (h) start of the day curve
  real t2 = dayLength / 2 + t1 + 2.0f;  // (h) time of the maximum
  real TS = tempMin + (tempMax - tempMin) * std::sin(1.570795f * (sunset - t1) / (t2 - t1));
  real e = std::exp(-2.2f);
  real TN = (tempMin - TS * e) / (1 - e);  // (degC) night minimum
  real sum = 0;
  for (int h = 1; h <= 24; ++h) {
    real hour = static_cast<real>(h);
    if (hour >= t1 && hour <= sunset) {
      sum += tempMin + (tempMax - tempMin) * std::sin(1.570795f * (hour - t1) / (t2 - t1));
    } else {
      real s = hour < t1 ? hour + 24 - sunset : hour - sunset;  // (h) since sunset
      sum += TN + (TS - TN) * std::exp(-2.2f * s / (25 - dayLength));
    }
  }
  return sum / 24;
}

}  // namespace paddy::weather

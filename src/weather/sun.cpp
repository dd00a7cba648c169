// Solar geometry of the day: declination, day length, sunrise and sunset,
// the cloudiness of the sky and the mean of the hourly air temperatures.
// Pure functions of the date, the latitude and the day's weather; what
// depends on the date and the latitude alone is gathered per day of year.
#include <algorithm>
#include <bit>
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

real ClearSkyRadiation(real latitude, real dayLength, real declination) {
  real a = std::sin(declination * kRadPerDegree) * std::sin(latitude * kRadPerDegree);
  real b = std::cos(declination * kRadPerDegree) * std::cos(latitude * kRadPerDegree);
  real r = std::clamp(a / b, -1.0f, 1.0f);
  return (std::sqrt(1 - r * r) * 7.6394434f * b + a * dayLength) * 3600 * 1368 * 0.77f * 1e-6f;
}

real CloudinessOf(real solarRad, real clearSkyRad) {
  const real Q = clearSkyRad;
  // A modified day length can leave no clear-sky radiation at all: the sky
  // then counts as fully clouded.
  if (Q <= 0) return 1;
  return std::clamp(1 - solarRad / Q, 0.0f, 1.0f);
}

real Cloudiness(real solarRad, real latitude, real dayLength, real declination) {
  return CloudinessOf(solarRad, ClearSkyRadiation(latitude, dayLength, declination));
}

HourlyCurve HourlyCurveOf(real dayLength, real sunrise, real sunset) {
  HourlyCurve c;
  real t1 = sunrise + 1.0f;             // (h) start of the day curve
  real t2 = dayLength / 2 + t1 + 2.0f;  // (h) time of the maximum
  c.SunsetSine = std::sin(1.570795f * (sunset - t1) / (t2 - t1));
  for (int h = 1; h <= 24; ++h) {
    real hour = static_cast<real>(h);
    if (hour >= t1 && hour <= sunset) {
      c.DayHours |= std::uint32_t{1} << (h - 1);
      c.Factor[h] = std::sin(1.570795f * (hour - t1) / (t2 - t1));
    } else {
      real s = hour < t1 ? hour + 24 - sunset : hour - sunset;  // (h) since sunset
      c.Factor[h] = std::exp(-2.2f * s / (25 - dayLength));
    }
  }
  return c;
}

real MeanTemperature(const HourlyCurve& c, real tempMax, real tempMin) {
  real TS = tempMin + (tempMax - tempMin) * c.SunsetSine;  // (degC) at sunset
  real e = std::exp(-2.2f);
  real TN = (tempMin - TS * e) / (1 - e);  // (degC) night minimum
  real sum = 0;
  for (int h = 1; h <= 24; ++h) {
    if (c.DayHours >> (h - 1) & 1) {
      sum += tempMin + (tempMax - tempMin) * c.Factor[h];
    } else {
      sum += TN + (TS - TN) * c.Factor[h];
    }
  }
  return sum / 24;
}

real DailyMeanTemperature(real dayLength, real sunrise, real sunset, real tempMax, real tempMin) {
  return MeanTemperature(HourlyCurveOf(dayLength, sunrise, sunset), tempMax, tempMin);
}

SunDay SunOfDay(int dayOfYear, real latitude) {
  SunDay d;
  d.Sun = DayLength(dayOfYear, latitude);
  d.ClearSkyRad = ClearSkyRadiation(latitude, d.Sun.DayLength, d.Sun.SunDeclination);
  d.Curve = HourlyCurveOf(d.Sun.DayLength, d.Sun.Sunrise, d.Sun.Sunset);
  return d;
}

const SunDay& SunTable::day(int dayOfYear) const {
  std::atomic<bool>& known = known_.at(static_cast<std::size_t>(dayOfYear - 1));
  if (!known.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(fill_);
    if (!known.load(std::memory_order_relaxed)) {
      days_[dayOfYear] = SunOfDay(dayOfYear, latitude_);
      known.store(true, std::memory_order_release);
    }
  }
  return days_[dayOfYear];
}

bool SunTable::known(int dayOfYear) const {
  return known_.at(static_cast<std::size_t>(dayOfYear - 1)).load(std::memory_order_acquire);
}

bool SameLatitude(real a, real b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

}  // namespace paddy::weather

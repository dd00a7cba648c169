// Weather: the daily weather record from a weather file or from a stochastic
// generator, with the environment modifications of the experiment, the day
// length and the sun, cloudiness and the mean of the hourly temperatures.
// The readers here are the only code that opens weather and generator files.
#pragma once

#include <string_view>

#include "control/run_control.h"
#include "input/experiment.h"
#include "weather/weather_state.h"

namespace paddy::weather {

using EnvModTable = input::RecordList<input::EnvModRecord, input::kMaxEnvModRecords>;

// Angles of the solar geometry and the generator: radians per degree, and pi,
// to the digits the model gives them.
constexpr real kRadPerDegree = 0.01745328f;
constexpr real kPi = 3.14159f;
// The latitude terms of the run control (and so the photoperiod) use the
// factor to four digits, as the model states them there.
constexpr real kLatitudeRadPerDegree = 0.01745f;

// Coldest and hottest air temperature (degC) a record may hold: beyond them
// the saturation vapour pressure curve leaves its range (it divides at
// -237.3 degC). Weather outside them is refused as impossible.
constexpr real kLowestTemperature = -90;
constexpr real kHighestTemperature = 70;
constexpr bool OutsideAirRange(real t) {
  return t < kLowestTemperature || t > kHighestTemperature;
}

// ---- daily driver ("WEATHR") ------------------------------------------------

// Fills w.Day for rc.Today: the measured values (weather file for methods "M"
// and "G", generator for "W" and "S"), CO2, day length and sun times, the
// environment modification in force, cloudiness and the mean temperature;
// and w.Sun, the day's sun before any modification. What depends on the
// date and the latitude alone comes from the days of the year kept for the
// station's latitude: the table `files` hold for it, or the run's own in w.
// Reads rc.Today, rc.SimStart, rc.DayOfYear (set from Today before the call),
// and for the generator rc.RunMode, rc.YearIndex, rc.RunNumber. The weather
// file of `x` is taken into w.File.Ref on the first day, whose name moves on
// when a file ends and the next year's file is opened. Files are opened
// through `files`. Another method letter stops the run ("WEATHR" 1).
void WeatherOfTheDay(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
                     Weather& w);

// ---- weather file ("IPWTH") -------------------------------------------------

// One day of measured weather. On the first day of a run (today == simStart)
// opens the file, reads the station line into `station` and positions the
// file at the start day; every day reads, checks and completes the next daily
// record. At the end of a file opens the next year's file (characters 5-6 of
// file.Name advanced by one year, 99 -> 00) whose station line is passed
// over. Every fault stops the run with key "IPWTH", file.Name and the line.
void ReadWeatherFile(util::FileSystem& files, YearDay today, YearDay simStart, input::FileRef& file,
                     WeatherFile& wf, WeatherStation& station, DailyWeather& day);

// ---- environment modification -----------------------------------------------

// The modification of the entry in force on `today` (the last entry whose
// date is not after today) replaces every pair of `mod`, and mod.Active is
// set; before the first entry's date `mod` keeps what it held.
void EnvModPairsOfDay(YearDay today, const EnvModTable& table, EnvMod& mod);

// "WTHMOD": applies each pair that differs from (0, 1) to the day's weather in
// the order day length (with sunrise, sunset and declination), radiation,
// Tmax, Tmin, rain, CO2 (the multiplier acts on 330 ppm), dew point, wind.
// A result that no process can use stops the run ("WTHMOD" 1, fileName,
// lineNo): rain < 0, radiation <= 0, CO2 <= 0, day length outside 0..24,
// wind <= 0, Tmax and Tmin both 0, or a temperature outside the limits above.
void ModifyWeather(const EnvMod& mod, real latitude, std::string_view fileName, int lineNo,
                   DailyWeather& day);

// ---- sun, cloudiness, hourly temperature -------------------------------------

// Astronomical day length (sun centre above the horizon, no twilight) of a
// day of year at a latitude (degrees, north positive), with the declination.
SunTimes DayLength(int dayOfYear, real latitude);
// (degrees) The declination that gives `dayLength` (h) at `latitude`; within
// 0.1 degree of the equator a fixed pair of day length and latitude is used.
real DeclinationFromDayLength(real dayLength, real latitude);
// (0-1) Fraction of the clear-sky radiation lost to clouds.
real Cloudiness(real solarRad, real latitude, real dayLength, real declination);
// (MJ/m2/day) The radiation of a cloudless day of `dayLength` (h) and
// `declination` (degrees) at `latitude`; at or below 0 when the day length
// leaves none.
real ClearSkyRadiation(real latitude, real dayLength, real declination);
// (0-1) Cloudiness from the clear-sky radiation: 1 when there is none.
real CloudinessOf(real solarRad, real clearSkyRad);
// (degC) Mean of the 24 hourly air temperatures: a sine curve from an hour
// after sunrise to two hours after solar noon, decaying by night towards the
// night minimum.
real DailyMeanTemperature(real dayLength, real sunrise, real sunset, real tempMax, real tempMin);
// The hourly curve of a day of `dayLength` (h) from `sunrise` to `sunset`
// (h), and the mean temperature of a day on it: DailyMeanTemperature is the
// two in turn.
HourlyCurve HourlyCurveOf(real dayLength, real sunrise, real sunset);
real MeanTemperature(const HourlyCurve& curve, real tempMax, real tempMin);
// The sun, the clear-sky radiation and the hourly curve of a day of year
// (1..366) at `latitude`, as the daily weather works them out.
SunDay SunOfDay(int dayOfYear, real latitude);
// True when two latitudes are the same value, bit for bit (a table serves
// only its own latitude).
bool SameLatitude(real a, real b);

// ---- weather generators ("WGEN", "WGENIN", "SIMMIN") ---------------------------

// Generated weather of rc.Today into `day` (radiation, Tmax, Tmin, rain, dew
// point Tmin + 2, wind 86.4). On the first day of a run re-seeds the random
// numbers when the run mode and counters ask for it, reads the parameter file
// of x.WeatherMethod ("W" or "S") into `g` and the latitude and longitude into
// `station`, and restarts the residuals and the month bookkeeping. `lineNo`
// is the parameter file's line counter for error reports.
void GenerateDay(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
                 WeatherStation& station, DailyWeather& day, Generator& g, int& lineNo);

// Reads the "*CLIMA" and "*WGEN " sections (method "W", key "WGENIN") or the
// "*CLIMA" and "*MONTH" sections (method "S", key "SIMMIN") and fills the
// monthly table of `g` with its corrections. Errors carry the key, file.Name
// and `lineNo`.
void ReadWgenParams(util::FileSystem& files, const input::FileRef& file, WeatherStation& station,
                    Generator& g, int& lineNo);
void ReadMonthlyMeans(util::FileSystem& files, const input::FileRef& file, WeatherStation& station,
                      Generator& g, int& lineNo);

// The largest value of each part S1..S4 of the ten-digit random state (three,
// two, three and two of its digits). Every call of NextUniform leaves the
// state within them; a state handed over between runs must lie within them.
constexpr int kRandomPartMax[4] = {999, 99, 999, 99};

// True for a random state the generator can be in: all parts 0 (never
// seeded; the generator seeds it on its first day), or parts within their
// digits whose ten-digit number N a seed leads to. The steps keep the
// factors 2 and 5 that N shares with 10^10, and every seed of up to five
// digits gives a share of at most 125000 (2^3 x 5^6). A state that shares
// more goes round in a few steps, some of which the rain's gamma deviate
// rejects for ever (0, 0, 500, 62 does).
bool IsSeededState(const Arr<int, 4>& randomState);

// Sets the random state from the seed (2510 for the first part when the seed
// is not above 0). The seed has at most five digits (its field is I5).
void Reseed(int randomSeed, Arr<int, 4>& randomState);
// The next uniform random number in (0, 1): the ten-digit state times
// 10^5 + 3, modulo 10^10, in exact integer steps. The state is one within
// kRandomPartMax, or the one Reseed sets, which the first call brings within
// them; a negative part would give negative numbers (and a normal deviate
// that never ends), a part above 700 million an integer overflow.
real NextUniform(Arr<int, 4>& randomState);

// Month bookkeeping of the generator for `today`: GenMonth is the month whose
// middle is the next not before today, InGenMonth tells whether today has
// already entered it.
void AdvanceGenMonth(YearDay today, bool firstDay, Generator& g);
// The calendar month (1..12) of the day the bookkeeping was last advanced to.
int CalendarMonth(const Generator& g);

// (MJ/m2/day) Radiation at the top of the atmosphere.
real ExtraterrestrialRad(int dayOfYear, real latitude);

struct Harmonic {
  real Mean = 0;
  real Amplitude = 0;
  real Phase = 0;  // (radians) 0..2 pi
};
// First harmonic of twelve monthly values placed at the middles of the months.
Harmonic FourierFit(const Arr<real, 12>& v);

}  // namespace paddy::weather

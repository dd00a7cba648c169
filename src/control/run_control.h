// The run-control state: the command line, the year and day counters and the
// few quantities the main program computes itself. Every process may read it.
#pragma once

#include <string>

#include "util/types.h"

namespace paddy::control {

// SimEnd and MaturityDate before their day has come. The harvest decision
// sets SimEnd again every day: to this, or on the season's last day to that day.
constexpr YearDay kNoDateYet = -99;

// Run control: the command line, the year and day counters and the few
// quantities the main program computes itself.
struct RunControl {
  std::string ExperimentFile;  // as given on the command line
  char Option = 'I';
  char RunMode = 'I';  // "I", "A", "N", "Q", "G", "S" or "F"
  int RunNumber = 1;
  Text<12> PhosphorusDataName;
  int YearCount = 0;
  int YearIndex = 1;
  YearDay Today = 0;
  int Year = 0;       // two-digit year of Today
  int DayOfYear = 0;  // of the last simulated day (0 before the first)
  YearDay SimStart = 0;
  YearDay PlantingDate = 0;     // kNotReached = not yet known, -99 = window passed
  YearDay SimEnd = kNoDateYet;  // the last simulated day of the season, once decided
  YearDay MaturityDate = kNoDateYet;
  int DaysAfterStart = 0;
  int DaysAfterPlanting = 0;
  int SeasonDays = 0;  // days simulated this year (the day guard)
  YearDay EstablishmentDate = 0;
  real TempMean = 0;     // (degC)
  real CanopyCover = 0;  // (fraction)
  real LatitudeSin = 0, LatitudeCos = 0;
  real AreaFactor = 0;        // 10 x FieldPopulation, fixed for the year
  int HandOverYearShift = 0;  // (years) of the last date move of a taken-over season
};

// The harvest decision has made today the last simulated day of the season.
inline bool SeasonEnded(const RunControl& rc) {
  return rc.SimEnd >= rc.Today;
}

}  // namespace paddy::control

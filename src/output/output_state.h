// State of the output subsystem: the open output files, the period sums of
// the daily records, the crop N values derived on output days, the stage-table
// and phase-statistics accumulators of the overview, and the season values of
// the end-of-year report.
#pragma once

#include <string>

#include "output/overview_state.h"
#include "util/files.h"
#include "util/types.h"

namespace paddy::output {

// The output files on their fixed units; the daily files stay open across
// the years of an invocation.
struct Files {
  util::OutFile Overview;    // unit 36
  util::OutFile Summary;     // unit 37
  util::OutFile Growth;      // unit 30
  util::OutFile Water;       // unit 31
  util::OutFile Nitrogen;    // unit 32
  util::OutFile Pest;        // unit 33
  util::OutFile Carbon;      // unit 34
  util::OutFile Phosphorus;  // unit 35
  util::OutFile Flood;       // unit 39
  // The balance reports, one block a year, each flushed as it is written.
  util::OutFile WaterBalance;
  util::OutFile NitrogenBalance;
  std::string Record;  // reused record buffer
};

// Running sums of the days since the last output day, kept in double
// precision so that a long output interval adds no rounding of its own.
struct Period {
  int Days = 0;                // (days) summed so far
  double Transpiration = 0;    // (mm)
  double SoilEvaporation = 0;  // (mm)
  double ActualET = 0;         // (mm)
  double PotentialET = 0;      // (mm)
  double TempMax = 0;          // (degC)
  double TempMin = 0;          // (degC)
  double SolarRad = 0;         // (MJ/m2)
};

// Crop and soil N values derived on output days when N is simulated. Crop N
// and grain N are shared with the end-of-year report, which overwrites them
// with the season's values; the others keep their last value.
struct DerivedN {
  real CropN = 0;           // (g N/m2) grain + vegetative N; 0 on the first day of a run
  real GrainN = 0;          // (g N/m2)
  real LeafNPct = 0;        // (%) keeps its last value; GROWTH.OUT prints it too
  real VegetativeNPct = 0;  // (%) keeps its last value when the population is 0
  // (%) the same, for the N records a run in memory makes only for the values
  // it keeps (NITROGEN.OUT switched off)
  real KeptVegetativeNPct = 0;
  real SoilInorganicN = 0;  // (kg N/ha) nitrate + ammonium of the profile, as last computed
};

// Season values set by the end-of-year report (crop N and grain N are in
// DerivedN); later reports of the year read them.
struct SeasonValues {
  real TopsWeight = 0;              // (g/m2)
  real GrainYield = 0;              // (g/m2) at 14 % moisture
  real HarvestedProduct = 0;        // (g/m2)
  real HarvestedByproduct = 0;      // (kg/ha)
  real HarvestIndex = 0;            // (fraction) grain / tops
  YearDay MaturityDate = -99;       // (YYDDD) -99 when never planted or not matured
  int PredictedPanicleDay = -99;    // (days after planting) -99 when not reached
  int PredictedFloweringDay = -99;  // (days after planting) -99 when not reached
  int PredictedMaturityDay = -99;   // (days after planting) -99 when not reached
};

// The first day's values of the nitrogen balance (kg N/ha), kept for its
// closing report.
// The soil-side N pools and losses of the nitrogen balance (kg N/ha).
struct SoilSideN {
  double HumusN = 0, FreshN = 0, Nitrate = 0, Ammonium = 0, Urea = 0;
  double AlgalN = 0, Leached = 0, Denitrified = 0, Ammonia = 0, Runoff = 0, Flood = 0, Seedling = 0;
};

struct NitrogenBalanceStart {
  YearDay Date = 0;
  SoilSideN Soil;                // as the first day found them; no urea yet
  double Uptake = 0, Fixed = 0;  // (kg N/ha)
};

struct Output {
  Files F;
  int OutputInterval = 1;  // (days) working copy; 1 on the last day of a run
  Period P;
  DerivedN N;
  SeasonValues Season;
  OverviewState Ov;
  NitrogenBalanceStart NBal;
};

}  // namespace paddy::output

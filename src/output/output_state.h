// State of the output subsystem: the open output files, the period sums of
// the daily records, the stage-table and phase-statistics accumulators of the
// overview, and the season values of the end-of-year report.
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
  std::string Record;        // reused record buffer
};

// Running sums of the days since the last output day.
struct Period {
  int Days = 0;
  real Transpiration = 0, SoilEvaporation = 0, ActualET = 0, PotentialET = 0;  // (mm)
  real TempMax = 0, TempMin = 0, SolarRad = 0;
};

// Crop N values derived on output days.
struct DerivedN {
  real CropN = 0;         // (g N/m2)
  real LeafNPct = 0;      // (%) keeps its last value
  real SoilInorganicN = 0;  // (kg N/ha) the value last computed
};

// Season values set by the end-of-year report.
struct SeasonValues {
  real CropN = 0;               // (g N/m2)
  real GrainN = 0;              // (g N/m2)
  real TopsWeight = 0;          // (g/m2)
  real GrainYield = 0;          // (g/m2) at 14 % moisture
  real HarvestedProduct = 0;    // (g/m2)
  real HarvestedByproduct = 0;  // (kg/ha)
  real HarvestIndex = 0;
  YearDay MaturityDate = -99;
  int PredictedPanicleDay = -99, PredictedFloweringDay = -99, PredictedMaturityDay = -99;  // (days after planting)
};

struct Output {
  Files F;
  int OutputInterval = 1;  // (days) working copy; 1 on the last day of a run
  Period P;
  DerivedN N;
  SeasonValues Season;
  OverviewState Ov;
};

}  // namespace paddy::output

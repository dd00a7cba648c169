// State of the overview report: the stage-table accumulators, the phase
// statistics kept per crop stage, and the measured values of the season.
#pragma once

#include "util/types.h"

namespace paddy::output {

// Mean stresses since the last row of the stage table.
struct StageAccumulators {
  real Days = 0;          // (days) since the last stage row
  real ExpansionSum = 0;  // sum of WaterStressExpansion (0-1)
  real NStressSum = 0;    // sum of NStress (0-1)
  real WaterStress = 0;   // (0-1, 0 = none) 1 - mean WaterStressExpansion
  real NStress = 0;       // (0-1, 0 = none) 1 - mean NStress
};

// One crop stage of the phase statistics: sums during the season, means
// (and stresses as 1 - mean factor) after the harvest day.
struct PhaseEntry {
  int Days = 0;          // (days) spent in the stage
  real TempMax = 0;      // (degC)
  real TempMin = 0;      // (degC)
  real SolarRad = 0;     // (MJ/m2/day)
  real DayLength = 0;    // (h)
  real WaterPhoto = 0;   // (0-1) water factor of photosynthesis, then its stress
  real WaterGrowth = 0;  // (0-1) water factor of expansion growth, then its stress
  real NPhoto = 0;       // (0-1) N factor of photosynthesis, then its stress
  real NGrowth = 0;      // (0-1) N factor of expansion growth, then its stress
  real PStress = 0;      // (0-1) P factor of photosynthesis, then its stress
};

// The column codes of the measured-data file that the comparison knows, in
// their order of matching; each holds one 6-character text.
enum MeasuredCode : int {
  kADAT = 1,  // flowering date
  kPD1T,      // read, not used
  kPDFT,      // read, not used
  kMDAT,      // physiological maturity date
  kHWAM,      // grain yield (kg/ha)
  kPWAM,      // read, not used
  kHnumAM,    // H#AM grain number (per m2)
  kHWUM,      // weight per grain (g)
  kHnumUM,    // H#UM panicle number (per m2)
  kCWAM,      // biomass at harvest maturity (kg/ha)
  kBWAH,      // stalk at harvest maturity (kg/ha)
  kLAIM,      // maximum LAI
  kHIAM,      // harvest index
  kTHAM,      // read, not used
  kGNAM,      // grain N (kg N/ha)
  kCNAM,      // biomass N (kg N/ha)
  kSNAM,      // stalk N (kg N/ha)
  kGNpctM,    // GN%M seed N (%)
  kCWAA,      // biomass at anthesis (kg/ha)
  kCNAA,      // biomass N at anthesis (kg N/ha)
  kLnumSM,    // L#SM final leaf number
  kIDAT,      // panicle initiation date
};
constexpr int kMeasuredCodes = 22;

// Values of the run's treatment row of the measured-data file.
struct MeasuredData {
  Arr<Text<6>, kMeasuredCodes> Value;  // as read, "   -99" when missing
  YearDay Flowering = -99;             // (YYDDD) ADAT, -99 when missing
  YearDay Pd1t = -99, Pdft = -99;      // (YYDDD) read, not used
  YearDay Maturity = -99;              // (YYDDD) MDAT
  YearDay PanicleInit = -99;           // (YYDDD) IDAT
};

struct OverviewState {
  StageAccumulators Acc;
  Arr<PhaseEntry, kMaxStages> Phase;  // indexed by CropStage
  MeasuredData Measured;
};

}  // namespace paddy::output

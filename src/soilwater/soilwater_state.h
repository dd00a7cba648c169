// State of the soil water subsystem: the water of every layer with the
// day's fluxes and the season totals, the water stress factors the crop
// reads, the flood of a bunded field with its operation lists, irrigation,
// and the soil temperature. Layer arrays are 1-based, layer 1 at the surface.
#pragma once

#include "input/experiment.h"
#include "util/kept.h"
#include "util/types.h"

namespace paddy::soilwater {

// The terms of the canopy's aerodynamic resistance that depend on the crop
// height alone, for the CO2 ratio of transpiration.
struct CanopyTerms {
  bool Known = false;  // worked out for H
  real H = 0;          // (m) crop height
  real D = 0;          // (m) zero-plane displacement
  real Z0 = 0;         // (m) roughness length
  real A = 0;          // (-) exp(3 (1 - (D + Z0) / H))
  real KH = 0;         // (-) H / (3 (H - D))
  real LZ = 0;         // (-) ln((2 - D) / Z0)
  real LH = 0;         // (-) ln((2 - D) / (H - D))
  real LS = 0;         // (-) ln((Z0 + D) / 0.01)
};

struct SoilWater {
  Layers<real> SoilWater;           // (cm3/cm3) current water content
  Layers<real> ExtractableWater;    // (cm3/cm3) upper limit - lower limit
  real TotalSoilWater = 0;          // (cm) sum of SoilWater x LayerThickness
  real InitialTotalSoilWater = 0;   // (cm) TotalSoilWater after the initialisation
  real TotalLowerLimitWater = 0;    // (cm) sum of LowerLimit x LayerThickness
  real SaturationWater = 0;         // (cm) sum of Saturation x LayerThickness
  real AvailableSoilWater = 0;      // (cm) max(0, TotalSoilWater - TotalLowerLimitWater)
  real ProfileDepth = 0;            // (cm)
  real RetentionMax = 0;            // (mm) curve-number retention parameter
  real AirDryFactor = 0;            // (fraction of LowerLimit(1)) driest layer 1 can get
  real Stage1Limit = 0;             // (mm) working copy of the first-stage evaporation limit
  real CurveNumber = 0;             // working copy, clamped to 1.5..100
  real WaterTableDepth = 0;         // (cm)
  real Snow = 0;                    // (mm)
  int DrainFlag = 0;                // 1 when water moved down through the profile today
  int SoluteLayerCount = 0;         // layer count handed to the solute movement
  real IrrigationDepth = 0;         // (cm) depth of the automatic irrigation judgement
  real AvailableFraction = 1;       // (fraction) available water in IrrigationDepth / capacity
  real IrrigationDeficit = 0;       // (cm) water to bring IrrigationDepth to the upper limit
  Arr<real, 5> WaterStressHistory;  // photosynthesis water stress of today and the four days before
  real DelayedWaterStress = 1;      // the oldest of the five

  // Evaporation stages (kept from day to day).
  real Stage1Sum = 0;   // (mm) cumulative first-stage evaporation
  real Stage2Sum = 0;   // (mm) cumulative second-stage evaporation
  real Stage2Days = 0;  // (days) time into the second stage

  // Root water uptake constants, set on the first day.
  real UptakeCoef1 = 0;
  Layers<real> UptakeCoef2;
  real UptakeCoef3 = 0;

  // Fluxes of the day.
  real WaterInput = 0;         // (mm) rain plus irrigation after snow
  real Irrigation = 0;         // (mm) applied today
  real Runoff = 0;             // (mm)
  real InfiltrationMm = 0;     // (mm)
  real InfiltrationCm = 0;     // (cm)
  Layers<real> LayerFlux;      // (cm/day) from the bottom of layer L into L+1
  Layers<real> LayerFluxCopy;  // (cm/day) LayerFlux before the solute movement
  real Drainage = 0;           // (mm) out of the bottom of the profile
  Layers<real> UpwardFlow;     // (cm/day) between L and L+1, positive upward
  real PotentialET = 0;        // (mm)
  real SoilEvapPotential = 0;  // (mm)
  real SoilEvaporation = 0;    // (mm)
  real Transpiration = 0;      // (mm)
  real FloodEvaporation = 0;   // (mm)
  real ActualET = 0;           // (mm)
  Layers<real> LayerUptake;    // (cm/day) root water uptake per layer (the potential of a dry layer)
  real TotalUptake = 0;        // (cm/day)
  real AerationStress = 0;     // (0-1) root-length-weighted aeration stress
  real RoomToSaturate = 0;     // (mm) water the profile can still take, as of the last uptake removal
  // Terms of the day kept while a layer's water holds still (a saturated or
  // drained layer): the diffusivity of the flow from layer L + 1 into L, and
  // the water term of a rooted layer's uptake.
  Layers<util::Kept> DiffusivityTerm;
  Layers<util::Kept> UptakeTerm;
  CanopyTerms Canopy;  // of the crop's height, for the CO2 ratio of transpiration

  // Season totals (mm), summed in double precision: a season of daily
  // amounts adds up without drift, and the water balance closes to its last digit.
  double CumPrecip = 0, CumRunoff = 0, CumDrainage = 0, CumSoilEvap = 0, CumTranspiration = 0, CumET = 0;
  double CumFloodEvap = 0, CumPotentialET = 0, CumPercolation = 0;
};

// Water stress factors of the crop and the accumulators the phenology reads
// (it clears them at every stage change).
struct WaterStress {
  real WaterStressPhoto = 1;      // (0-1, 1 = none) photosynthesis
  real WaterStressExpansion = 1;  // (0-1, 1 = none) expansion growth
  real DeficitFactor = 1;         // (0-1, 1 = none) development
  real PhotoStressSum = 0;        // sum of 1 - WaterStressPhoto over the stage
  real ExpansionStressSum = 0;    // sum of 1 - WaterStressExpansion over the stage
  int StressDayCount = 0;         // days in the current stage
};

using input::kMaxBunds;
using input::kMaxFloodLevels;
using input::kMaxSaturatedDepths;
constexpr int kMaxPercolations = 150;
constexpr int kMaxAppliedRecords = 150;
constexpr int kSeasonDayGuard = 1000;  // longest season the run control allows
// Applied irrigations: the records, a constant-flood top-up entry and a new
// entry for every day of the longest season.
constexpr int kMaxAppliedIrrigations = kMaxAppliedRecords + 25 + 2 * kSeasonDayGuard;

struct DatedValue {
  YearDay Date = 0;
  real Value = 0;
};
struct FloodLevelEntry {
  YearDay Date = 0;
  int OperationNumber = 0;
  real Level = 0;  // (mm)
  int Regime = 0;  // water regime code, 0 = unchanged
};
struct BundEntry {
  YearDay Date = 0;
  real Height = 0;  // (mm)
  int Regime = 0;
};

// Irrigations applied or planned this season, with the number of entries.
struct AppliedIrrigation {
  Arr<DatedValue, kMaxAppliedIrrigations> Entry;  // date, amount (mm)
  int Count = 0;
  int RecordCount = 0;  // entries built from the irrigation records
};

struct Flood {
  real FloodDepth = 0;       // (mm) standing water
  real BundHeight = 0;       // (mm)
  real PercolationRate = 0;  // (cm/day) in force, x20 for a profile of 20 cm or less
  real SaturatedDepth = 0;   // (cm) layers below it are held saturated; 0 = none
  bool BundedField = false;
  bool FloodIrrigationOn = false;
  bool ConstantFlood = false;
  real ConstantFloodLevel = 0;  // (mm)
  real MinimumRefill = 0;       // (mm)
  real TargetFlood = 0;         // (mm)
  real LastTarget = 0;          // (mm)
  YearDay LastTargetDate = 0;
  bool FloodChemReset = true;
  bool PuddledField = false;
  real FloodDepthForChem = 0;    // (mm)
  real DailyPercolation = 0;     // (mm)
  Layers<real> PercolationFlux;  // (cm/day)
  bool AllFloodLevelsZero = false;

  // Operation lists built from the irrigation records each run.
  Arr<DatedValue, kMaxSaturatedDepths> SaturatedDepths;  // (cm)
  int SaturatedDepthCount = 0;
  Arr<DatedValue, kMaxPercolations>
      Percolations;  // (cm/day) as read; a shallow profile's x20 comes when taken
  int PercolationCount = 0;
  Arr<BundEntry, kMaxBunds> Bunds;
  int BundCount = 0;
  Arr<FloodLevelEntry, kMaxFloodLevels> FloodLevels;
  int FloodLevelCount = 0;
};

struct IrrigationTotals {
  int IrrigationCount = 0;   // irrigations applied (IR#C)
  double CumIrrigation = 0;  // (mm) gross water applied this season, constant-flood top-ups included
};

struct SoilTemperature {
  real HottestDay = 0;         // (day of year)
  real TempProfileDepth = 0;   // (mm)
  Layers<real> LayerMidDepth;  // (mm)
  real DampingDepthMax = 0;    // (mm)
  real WaterScale = 0;         // (cm3/cm3)
  real DampingLog = 0;
  real TempAlbedo = 0;
  Arr<real, 5> SurfaceTempHistory;  // (degC) today and the four days before
  real SurfaceTempSum = 0;          // (degC)
  Layers<real> SoilTemp;            // (degC) per layer
  // The damping terms of the day, kept while the soil's water (and so the
  // damping depth) holds still: exp of the water term, and of each layer's
  // depth over the damping depth.
  util::Kept WaterDamping;
  Layers<util::Kept> DepthDamping;
};

}  // namespace paddy::soilwater

// State of the nitrogen at the soil surface of a flooded field: the N forms
// and algae of the flood water, the thin oxidised layer at the top of soil
// layer 1, the surface bulk density of a puddled field and the control of
// the sub-daily chemistry steps. The soil layers' own N is in SoilN.
#pragma once

#include <limits>

#include "util/types.h"

namespace paddy::soiln {

// Values of StepMode: the sub-daily steps the fertilizer timing allows.
constexpr int kOneStepMode = 1;     // one step a day (unless abundant algae need twelve)
constexpr int kTwelveStepMode = 2;  // twelve steps a day

struct FloodN {
  // Flood water N and algae, kept from day to day.
  real FloodUrea = 0, FloodAmmonium = 0, FloodNitrate = 0;           // (kg N/ha)
  real FloodUreaPpm = 0, FloodAmmoniumPpm = 0, FloodNitratePpm = 0;  // (mg N/L)
  real FloodAmmoniaPpm = 0;                                          // (mg N/L) dissolved NH3
  real FloodTotalN = 0;      // (kg N/ha) urea + ammonium + nitrate of the flood
  real FloodTotalNPpm = 0;   // (mg N/L)
  real FloodPh = 0;          // (pH) of the flood water
  real Algae = 0;            // (index 0-1) algal biomass of the flood
  real AlgalN = 0;           // (kg N/ha) held in algae
  bool AlgaeTookN = false;   // the algae took up flood N since the last set-up
  bool AlgaeDied = false;    // the algae died and released their N since the last set-up
  int AlgaeDeclineDays = 0;  // (days) consecutive days on which Algae fell
  real PreviousAlgae = 0;    // (index) Algae of the previous day
  real LightIndex = 0, TempIndex = 0, NitrogenIndex = 0;  // (0-1) algal growth limits
  real AlgalGrowthCap = 0;                                // (0-1) further cap on algal growth
  real SurfaceNitrogenIndex = 0;                          // (0-1) N index of the algae on a dry surface
  real HourlyWind = 0;                 // (-) wind term over the flood, current sub-daily step
  real FloodHydrolysis = 0;            // (kg N/ha) urea hydrolysed in the last sub-daily step
  real DailyAmmoniaLoss = 0;           // (kg N/ha) NH3 volatilised today
  real DailySurfaceNitrification = 0;  // (kg N/ha) nitrified today in the oxidised layer
  real Layer1Denitrification = 0;      // (kg N/ha) denitrified in layer 1 today, set by the soil N step
  double CumAmmoniaLoss = 0;           // (kg N/ha) season total of NH3 volatilised
  double CumRunoffN = 0;               // (kg N/ha) season total lost with overflow

  // Oxidised surface layer (its amounts are part of the layer-1 amounts).
  real OxidisedLayerDepth = 0;                              // (cm)
  real OxPpmFactor = 0;                                     // (ppm per kg N/ha)
  real OxUrea = 0, OxAmmonium = 0, OxNitrate = 0;           // (kg N/ha)
  real OxUreaPpm = 0, OxAmmoniumPpm = 0, OxNitratePpm = 0;  // (mg N/kg soil)
  real OxAmmoniumMin = 0, OxNitrateMin = 0;                 // (kg N/ha) floors of the oxidised layer
  real SorptionCapacity = 0;                                // (-) ammonium sorption parameter
  // The sorption terms that depend on the capacity alone, worked out once for
  // the capacity they were computed from (NaN: not yet).
  real SorptionTermsCapacity = std::numeric_limits<real>::quiet_NaN();
  real SorptionExponent = 0;   // (-) Freundlich exponent
  real SorptionBufferMax = 0;  // (-) buffer maximum

  // Surface bulk density of a puddled field.
  real Layer1Thickness = 0;           // (cm) LayerThickness(1) at the start of the run
  real SurfaceBulkDensity = 0;        // (g/cm3) bulk density of layer 1 in the surface chemistry
  Arr<real, 2> PuddledBulkDensity{};  // (g/cm3) layers 1 and 2 right after puddling
  Layers<real> LayerPorosity;         // (-) 1 - bulk density / 2.65
  int DaysWithoutFlood = 0;           // (days) without flood water after transplanting

  // Sub-daily step control.
  int FineStepEndDay = 0;       // (day of year) ten days after the last fertilizer application
  bool FineStepEnded = true;    // FineStepEndDay has been reached
  int StepMode = kOneStepMode;  // kOneStepMode or kTwelveStepMode
  int StepsPerDay = 1;          // 1 or 12; every exchange flux is divided by it

  // The surface-layer step's own values, kept between steps and days.
  real SurfaceBasePh = 0;      // (pH) cyclic pH before the urea effect
  real SurfacePh = 0;          // (pH) used for ammonia and nitrification
  real SurfaceAmmoniaPpm = 0;  // (mg N/kg) dissolved NH3 in the oxidised layer
  real SurfaceWind = 0;        // (-) wind term of the sub-daily step
};

}  // namespace paddy::soiln

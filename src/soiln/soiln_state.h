// State of soil nitrogen and organic matter: the mineral N, the fresh
// organic matter in its three pools and the humus of every layer, the
// fertilizer and residue bookkeeping, and the season totals the reports
// print. The flood-water and surface-layer N is its own record, FloodN.
#pragma once

#include "soiln/flood_n_state.h"
#include "util/types.h"

namespace paddy::soiln {

// Fresh organic matter pools: carbohydrate, cellulose, lignin.
constexpr int kFreshPools = 3;

struct SoilN {
  Layers<real> Nitrate;              // (kg N/ha)
  Layers<real> Ammonium;             // (kg N/ha)
  Layers<real> Urea;                 // (kg N/ha)
  Layers<real> NitratePpm;           // (mg N/kg soil)
  Layers<real> AmmoniumPpm;          // (mg N/kg soil)
  Layers<real> UreaPpm;              // (mg N/kg soil)
  Layers<real> WaterFilledPorosity;  // (-) soil water / saturation
  Layers<real> PpmFactor;            // (mg/kg per kg/ha) 1 / (bulk density x 0.1 x thickness)

  // Organic matter of every layer.
  Layers<Arr<real, kFreshPools>> FreshOrganicPool;  // (kg dry matter/ha)
  Layers<real> FreshOrganicMatter;                  // (kg/ha) sum of the three pools
  Layers<real> FreshOrganicN;                       // (kg N/ha)
  Layers<real> HumusC;                              // (kg C/ha)
  Layers<real> HumusN;                              // (kg N/ha)
  Layers<real> HumusCNRatio;                        // (-) C:N of mineralised humus
  Layers<real> OrganicCarbon;                       // (%) from HumusC, every day
  Layers<real> SoilPh;                              // (pH) as the N processes use it
  real MineralisationFactor = 1;                    // (-) multiplier of humus mineralisation
  // The residue type in use: decomposition rates (per day) and shares of its pools.
  Arr<real, kFreshPools> DecompositionRate;
  Arr<real, kFreshPools> PoolShare;
  Arr<real, 2> DecomposedN;  // (kg N/ha) GRNOM of layers 1 and 2, as last computed

  // Nitrification and denitrification counters.
  Layers<real> NitrificationLag;         // (days) favourable to nitrification
  Layers<int> DenitrificationWetDays;    // (days) wetter than the drained upper limit
  Layers<real> NitrificationWaterIndex;  // (-) WN of the last daily step
  Layers<real> NitrificationPhIndex;     // (-) PN of the last daily step
  Layers<real> NitrificationValue;       // (-) 0.1 from the initialisation; kept for the hand-over
  real Layer1Denitrification = 0;        // (kg N/ha) today, layer 1, for the flood chemistry

  // Urea from fertilizer.
  bool UreaPresent = false;  // urea may be in the soil: hydrolysis and movement run
  int UreaReleaseDay = 0;    // (day of year) the rest of a material::kUrea urea turns to ammonium

  // Fertilizer and residue bookkeeping.
  int FertilizerMaterial = 0;       // material number of the latest fertilizer application
  bool SurfaceApplication = false;  // fertilizer was placed at the surface this run
  int FertilizerApplications = 0;
  real CumFertilizerN = 0;         // (kg N/ha) applied to date (as the records give it)
  double FertilizerNPlaced = 0;    // (kg N/ha) of it that entered soil or flood pools
  YearDay LastAutoFertilizer = 0;  // date of the last automatic application
  int ResidueApplications = 0;
  real CumResidue = 0;     // (kg/ha) residue applied to date
  double CumResidueN = 0;  // (kg N/ha) N of the residue applied by the daily events
  real ReportDepth = 20;   // (cm) depth of the carbon output averages

  // Totals (kg/ha) for the reports and the balance.
  real TotalOrganicN = 0;                    // (kg N/ha) humus N of the profile
  real TotalOrganicC = 0;                    // (kg C/ha) humus C of the profile
  real TotalFreshOrganicN = 0;               // (kg N/ha)
  real TotalFreshOrganicMatter = 0;          // (kg/ha)
  real TotalNitrate = 0, TotalAmmonium = 0;  // (kg N/ha) as the initialisation and the uptake leave them
  double CumLeaching = 0;                    // (kg N/ha) nitrate leached below the profile
  double CumDenitrification = 0;             // (kg N/ha)

  FloodN Flood;  // N of the flood water and the soil surface
};

}  // namespace paddy::soiln

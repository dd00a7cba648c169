// State of soil nitrogen and organic matter: the mineral N of every layer,
// the flood-water N pools and the season totals that the reports print.
// The flood-water and surface-layer N is its own record, FloodN. The
// transformations come with the nitrogen processes; until then these values
// stay as the set-up leaves them.
#pragma once

#include "soiln/flood_n_state.h"
#include "util/types.h"

namespace paddy::soiln {

struct SoilN {
  Layers<real> Nitrate;              // (kg N/ha)
  Layers<real> Ammonium;             // (kg N/ha)
  Layers<real> Urea;                 // (kg N/ha)
  Layers<real> NitratePpm;           // (mg N/kg soil)
  Layers<real> AmmoniumPpm;          // (mg N/kg soil)
  Layers<real> UreaPpm;              // (mg N/kg soil)
  Layers<real> WaterFilledPorosity;  // (-)
  Layers<real> PpmFactor;            // (mg/kg per kg/ha)
  Layers<real> FreshOrganicN;        // (kg N/ha)
  Layers<real> HumusC;               // (kg C/ha)
  Layers<real> HumusN;               // (kg N/ha)
  real CumLeaching = 0;              // (kg N/ha)
  real TotalOrganicN = 0;            // (kg N/ha) for reports
  real TotalOrganicC = 0;            // (kg C/ha) for reports
  real CumFertilizerN = 0;           // (kg N/ha) applied to date
  int FertilizerApplications = 0;
  real CumResidue = 0;              // (kg/ha) residue applied to date
  real ReportDepth = 20;            // (cm) depth of the carbon output averages
  int FertilizerMaterial = 0;       // material number of the latest fertilizer application
  bool SurfaceApplication = false;  // fertilizer was placed at the surface this run
  real Layer1Denitrification = 0;   // (kg N/ha) today, layer 1, for the flood chemistry
  FloodN Flood;                     // N of the flood water and the soil surface
};

}  // namespace paddy::soiln

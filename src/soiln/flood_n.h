// Nitrogen at the surface of a flooded field: the set-up of the flood-water
// chemistry, its exchange with soil layer 1, the ammonium sorption, the
// puddled surface density, the losses with overflow and percolation, and the
// two daily chemistry steps (the flood water on days with standing water,
// the oxidised surface layer otherwise). Amounts are kg N/ha, flood
// concentrations mg N/L, soil concentrations mg N/kg.
#pragma once

#include "input/experiment.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "util/messages.h"
#include "weather/weather_state.h"

namespace paddy::soiln {

// The N forms that move between the flood, the oxidised layer and layer 1.
enum class Species { Urea = 1, Nitrate = 2, Ammonium = 3 };

// The two exchanges of N with soil layer 1.
enum ExchangeMode {
  kFloodExchange = 1,    // between the flood water and the whole of layer 1
  kSurfaceExchange = 2,  // between the oxidised layer and the rest of layer 1
};

// Ammonium in solution at a soil concentration, with its retardation.
struct Sorbed {
  real Solution = 0;     // (mg N/L)
  real Retardation = 1;  // (-) >= 1
};

// The compartments whose ammonium sorption the exchange asks for.
enum SorptionKind {
  kSoilCompartment = 1,  // layer 1 below the oxidised layer (or all of it)
  kOxidisedLayer = 2,
};

// Ammonium sorption at soil concentration C (mg N/kg) for a soil of bulk
// density B (g/cm3) and sorption capacity X. An empty soil compartment keeps
// retardation 1, an empty oxidised layer takes the buffer maximum + 1.
Sorbed AmmoniumSorption(real C, real B, real X, SorptionKind kind);
// The same with the terms of capacity X already worked out: exponent E and
// buffer maximum BM.
struct SorptionTerms {
  real Exponent = 0;
  real BufferMax = 0;
};
SorptionTerms SorptionTermsOf(real X);
Sorbed AmmoniumSorption(real C, real B, SorptionTerms t, SorptionKind kind);

// Exchange of one species in `mode` over one sub-daily step, with a flood of
// `floodDepth` mm in mode 1: equilibration of a richer flood into the soil,
// else diffusion along the concentration gradient, divided by StepsPerDay.
// Updates the amounts and concentrations of the flood (mode 1) or the
// oxidised layer (mode 2) and of layer 1 in place, and returns the N moved
// out of the soil compartment (negative into it). N is conserved. A dry layer
// 1, or in mode 2 an oxidised layer reaching half of layer 1, moves nothing.
real Exchange(Species sp, ExchangeMode mode, real floodDepth, const input::SoilProfile& soil,
              const soilwater::SoilWater& sw, bool puddled, SoilN& n);

// Set-up of the flood chemistry on the first day (water simulated) and at
// every new flood: the oxidised layer, the puddled densities, an empty flood
// (any N still in it goes to layer 1) and, with nitrogen simulated, the
// starting algae and one whole day's exchange with layer 1. Clears
// FloodChemReset and the percolation fluxes.
void SetUpFloodChemistry(const input::Experiment& x, const soilwater::SoilWater& sw, int daysAfterTransplant,
                         soilwater::Flood& fl, SoilN& n);
// Flood N lost with `runoff` (mm) spilling over the bunds; fl.FloodDepth is
// already capped at the bund height. The loss joins CumRunoffN.
void FloodNOverflow(real runoff, const soilwater::Flood& fl, SoilN& n);
// The share `fraction` (0-1) of the flood N percolating into layer 1 and
// its oxidised layer.
void FloodNPercolation(real fraction, SoilN& n);
// The flood's urea, ammonium and nitrate moving into layer 1, whose
// oxidised layer receives them too; the flood keeps none.
void EmptyFloodIntoLayer1(SoilN& n);
// The flood N (and the algal N of living algae) moving into layer 1 as the
// flood disappears; the algae start afresh.
void FloodNToSoil(SoilN& n);
// Bulk density of the surface layers of a puddled field reconsolidating
// over 65 days after transplanting, every day of a bunded field: sets
// SurfaceBulkDensity, the porosities, the water-filled porosity, the ppm
// factors of layers 1 and 2 and every layer's ppm values. Twelve days
// without flood end the puddled state.
void PuddledSurfaceDensity(const input::Experiment& x, const soilwater::SoilWater& sw,
                           int daysAfterTransplant, soilwater::Flood& fl, SoilN& n);

// The day's chemistry of the flood water on a day with standing water
// (algae, pH, urea hydrolysis, ammonia loss, nitrification in the oxidised
// layer, exchange with layer 1) in 1 or 12 sub-daily steps. Reads the day's
// flood evaporation from sw. A mean flood depth of 0 writes the dried-up
// message and moves the flood N into the soil.
void FloodChemistry(int dayOfYear, const input::Experiment& x, const weather::DailyWeather& wx,
                    real leafAreaIndex, const soilwater::SoilWater& sw, soilwater::Flood& fl,
                    util::Messages& msg, SoilN& n);
// The day's chemistry of the oxidised surface layer on a day without
// standing water, once fertilizer has been placed at the surface
// (SurfaceApplication); otherwise nothing.
void SurfaceLayerChemistry(int dayOfYear, const input::Experiment& x, const weather::DailyWeather& wx,
                           real leafAreaIndex, const soilwater::SoilWater& sw, const soilwater::Flood& fl,
                           const soilwater::SoilTemperature& st, SoilN& n);

}  // namespace paddy::soiln

// The layer-1 soil values the flood and surface chemistry read, in one
// place: the bulk density as the soil N initialisation takes it (a density
// of 0 is 1.2 g/cm3), the pH and the daily organic carbon of the soil N;
// the refresh of layer 1's ppm values and the oxidised layer taking them.
#pragma once

#include "input/experiment.h"
#include "soiln/soiln_state.h"

namespace paddy::soiln {

inline real SoilDensity(const input::SoilProfile& soil, int L) {
  return soil.BulkDensity[L] > 0 ? soil.BulkDensity[L] : 1.2f;
}
// The pH and organic carbon (%) of layer 1 as the soil N processes keep them.
inline real Layer1Ph(const SoilN& n) {
  return n.SoilPh[1];
}
inline real Layer1Carbon(const SoilN& n) {
  return n.OrganicCarbon[1];
}

// Layer 1's concentrations follow its amounts after every change.
inline void RefreshLayer1Ppm(SoilN& n) {
  n.UreaPpm[1] = n.Urea[1] * n.PpmFactor[1];
  n.NitratePpm[1] = n.Nitrate[1] * n.PpmFactor[1];
  n.AmmoniumPpm[1] = n.Ammonium[1] * n.PpmFactor[1];
}

// The oxidised layer takes the concentrations of layer 1.
inline void OxidisedLayerFromLayer1(SoilN& n) {
  FloodN& f = n.Flood;
  f.OxUreaPpm = n.UreaPpm[1];
  f.OxNitratePpm = n.NitratePpm[1];
  f.OxAmmoniumPpm = n.AmmoniumPpm[1];
  // Without an oxidised layer set up (no factor yet) it holds nothing.
  const real PF = f.OxPpmFactor;
  f.OxUrea = PF > 0 ? f.OxUreaPpm / PF : 0;
  f.OxNitrate = PF > 0 ? f.OxNitratePpm / PF : 0;
  f.OxAmmonium = PF > 0 ? f.OxAmmoniumPpm / PF : 0;
}

}  // namespace paddy::soiln

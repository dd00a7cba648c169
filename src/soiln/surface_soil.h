// The layer-1 soil values the flood and surface chemistry read, in one
// place: the bulk density and pH as the soil N initialisation takes them
// (a density of 0 is 1.2 g/cm3, a pH outside 1..10 is 7), the organic
// carbon of the profile; the refresh of layer 1's ppm values and the
// oxidised layer taking them.
#pragma once

#include "input/experiment.h"
#include "soiln/soiln_state.h"

namespace paddy::soiln {

inline real SoilDensity(const input::SoilProfile& soil, int L) {
  return soil.BulkDensity[L] > 0 ? soil.BulkDensity[L] : 1.2f;
}
inline real Layer1Ph(const input::SoilProfile& soil) {
  const real pH = soil.SoilPh[1];
  return pH <= 1 || pH > 10 ? 7.0f : pH;
}
// (%)
inline real Layer1Carbon(const input::SoilProfile& soil) {
  return soil.OrganicCarbon[1];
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
  f.OxUrea = f.OxUreaPpm / f.OxPpmFactor;
  f.OxNitrate = f.OxNitratePpm / f.OxPpmFactor;
  f.OxAmmonium = f.OxAmmoniumPpm / f.OxPpmFactor;
}

}  // namespace paddy::soiln

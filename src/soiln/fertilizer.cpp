// Fertilizer application: finds today's application under the fertilizer
// code, and splits its N between the surface (the flood water when there is
// one) and the soil layers by method, depth and material.
#include <algorithm>

#include "soiln/soiln.h"
#include "util/layout.h"

namespace paddy::soiln {
namespace {

// Share of the applied N that goes into the soil, by placement class 1..10.
constexpr real kSoilShare[11] = {0, 0.0f, 0.15f, 0.3f, 0.45f, 0.6f, 0.75f, 0.9f, 0.92f, 0.95f, 1.0f};

// The console box of a deep placement that falls in layer 1.
constexpr util::Layout kDeepPlacementBox{
    "12X,'\xC9',56('\xCD'),'\xBB',/,"
    "12X,'\xBA',' Day ',I5,'  Fertilizer type ',I3,'  Depth ',F5.2,' cm',3X,'\xBA',/,"
    "12X,'\xBA',' Deep placement of fertilizer could not be accomodated. ','\xBA',/,"
    "12X,'\xBA',' Model is forcing deep placement into second layer.     ','\xBA',/,"
    "12X,'\xC8',56('\xCD'),'\xBC'"};

struct Application {
  real Amount = 0;  // (kg N/ha)
  real Depth = 0;   // (cm)
  int Method = 0;   // method number
  bool Found = false;
};

// Placement class from the method number: 1 broadcast on the surface, 2 to
// 7 incorporated down to the depth, 8 and 9 placed deep at the depth, 10
// all in the layer of the depth. The classes below 10 leave a share of the
// N at the surface (kSoilShare).
constexpr int kBroadcast = 1, kWholeInLayer = 10;
int PlacementClass(int method) {
  if (method == 1) return kBroadcast;
  if (method >= 11 && method <= 18) return method - 9;
  return kWholeInLayer;
}
bool Incorporated(int P) {
  return P >= 2 && P <= 7;
}
bool DeepPlaced(int P) {
  return P == 8 || P == 9;
}

// The layer that holds `depth` (cm): the first whose bottom reaches it, the
// last layer below the profile.
int LayerOfDepth(const input::SoilProfile& soil, real depth) {
  const int LC = soil.LayerCount;
  for (int L = 1; L <= LC; ++L)
    if (soil.LayerBottom[L] >= depth) return L;
  return LC;
}

// The share of the soil part of the N in every layer for placement class P
// down to `depth` in `layer`. A deep placement that falls in layer 1 goes
// to layer 2 (a one-layer profile keeps it); the caller shows the box. The
// shallow classes keep part of their N near the surface: layer 1 takes 1.2
// times its share where that stays below 1, layers 2 and 3 share the rest.
Layers<real> PlacementFractions(const input::SoilProfile& soil, int P, int layer, real depth) {
  Layers<real> f;  // all 20 layers
  if (Incorporated(P)) {
    if (layer == 1) {
      f[1] = 1;
    } else {
      f[1] = soil.LayerThickness[1] / depth;
      for (int L = 2; L <= layer; ++L) {
        const real top = soil.LayerBottom[L - 1];
        f[L] = soil.LayerBottom[L] < depth ? soil.LayerThickness[L] / depth : (depth - top) / depth;
      }
    }
  } else if (DeepPlaced(P)) {
    f[layer == 1 ? std::min(2, soil.LayerCount) : layer] = 1;
  } else if (P == kWholeInLayer) {
    f[layer] = 1;
  }
  if (layer > 1 && kSoilShare[P] < 0.95f) {
    if (f[1] * 1.2f < 1) f[1] *= 1.2f;
    f[2] = 1 - f[1];
    if (layer >= 3) {
      f[3] = std::max(0.0f, f[2] - f[3]);
      f[2] -= f[3];
    }
    for (int L = 4; L <= layer; ++L) f[L] = 0;
  }
  return f;
}

// Shares of urea, ammonium and nitrate in the N of a material.
struct Forms {
  real Urea = 0, Ammonium = 0, Nitrate = 0;
  bool CarriesN = true;  // false for the materials without N
};
Forms FormsOf(int material) {
  Forms m;
  switch (material) {
    case 1:
    case 3:
    case 11:
      m.Ammonium = m.Nitrate = 0.5f;
      break;
    case 2:
    case 4:
    case 6:
    case 7:
    case 9:
    case 12:
      m.Ammonium = 1;
      break;
    case input::material::kUrea:
    case input::material::kSlowHydrolysisUrea:
      m.Urea = 1;
      break;
    case 8:
      m.Nitrate = 1;
      break;
    case 10:
      m.Nitrate = m.Ammonium = 0.25f;
      m.Urea = 0.5f;
      break;
    default:
      m.CarriesN = false;
  }
  return m;
}

// Puts `amount` (kg N/ha) in the material's forms: the surface share into
// the flood pools, the soil share into the layers by `f`; a material with
// urea sets the urea release day three weeks on. Adds what it placed to
// FertilizerNPlaced.
void Distribute(const input::SoilProfile& soil, int dayOfYear, real amount, real T, const Layers<real>& f,
                const Forms& m, SoilN& n) {
  FloodN& fl = n.Flood;
  if (m.Urea > 0) {
    n.UreaPresent = true;
    n.UreaReleaseDay = dayOfYear > 344 ? dayOfYear + 21 - 365 : dayOfYear + 21;
  }
  const real surface = amount * (1 - T);
  fl.FloodUrea += surface * m.Urea;
  fl.FloodAmmonium += surface * m.Ammonium;
  fl.FloodNitrate += surface * m.Nitrate;
  double placed = surface;
  for (int L = 1; L <= soil.LayerCount; ++L) {
    const real soilN = amount * T * f[L];
    n.Urea[L] += soilN * m.Urea;
    n.Ammonium[L] += soilN * m.Ammonium;
    n.Nitrate[L] += soilN * m.Nitrate;
    placed += soilN;
  }
  n.FertilizerNPlaced += placed;
}

// Today's application; moves the count, the cumulative N and the material.
Application FindApplication(const control::RunControl& rc, const input::Experiment& x, real nStress,
                            SoilN& n) {
  const auto& list = x.Fertilizer;
  Application a;
  if (n.FertilizerApplications == 0) n.LastAutoFertilizer = 0;
  int material = 0;
  if (x.FertilizerCode == 'R' || x.FertilizerCode == 'D') {
    const int i = TodaysRecord(rc, x.FertilizerCode, list);
    if (i == 0) return a;
    const input::FertilizerRecord& r = list.rec[i];
    a = {r.NAmount, r.Depth, input::FertilizerMethodNumber(r.Method), true};
    ++n.FertilizerApplications;
    // The n-th application uses the material of the n-th record.
    const int k = std::min(n.FertilizerApplications, list.count);
    material = list.rec[k].Material;
  } else if (x.FertilizerCode == 'A') {
    if (!(rc.Today > n.LastAutoFertilizer + 1 && (1 - nStress) * 100 > x.AutoFertilizer2)) return a;
    a = {x.AutoFertilizer3, x.AutoFertilizer1, 1, true};
    n.LastAutoFertilizer = rc.Today;
    ++n.FertilizerApplications;
    material = x.AutoFertilizerMaterial;
  } else {
    return a;
  }
  n.CumFertilizerN += a.Amount;
  n.FertilizerMaterial = material == 17 ? 12 : material;
  return a;
}

}  // namespace

void ApplyFertilizer(const control::RunControl& rc, const input::Experiment& x, real nStress, real floodDepth,
                     util::Console& console, SoilN& n) {
  const Application a = FindApplication(rc, x, nStress, n);
  if (!a.Found || a.Amount <= 0) return;
  const input::SoilProfile& soil = x.Soil;
  const int doy = rc.DayOfYear;
  FloodN& fl = n.Flood;
  fl.FineStepEndDay = doy > 355 ? doy + 10 - 365 : doy + 10;
  fl.FineStepEnded = false;
  const int P = PlacementClass(a.Method);
  if (P < kWholeInLayer) n.SurfaceApplication = true;

  const int layer = LayerOfDepth(soil, a.Depth);
  const Layers<real> f = PlacementFractions(soil, P, layer, a.Depth);
  if (DeepPlaced(P) && layer == 1)
    console.write(kDeepPlacementBox.format({rc.Today, n.FertilizerMaterial, a.Depth}));

  if (n.FertilizerMaterial == input::material::kPlacedAsSlowHydrolysisUrea)
    n.FertilizerMaterial = input::material::kSlowHydrolysisUrea;
  const Forms m = FormsOf(n.FertilizerMaterial);
  if (!m.CarriesN) return;
  Distribute(soil, doy, a.Amount, kSoilShare[P], f, m, n);
  // On a field without flood water the surface N lies in the top of layer 1.
  if (floodDepth == 0) EmptyFloodIntoLayer1(n);
  RefreshPpm(soil.LayerCount, n);
}

}  // namespace paddy::soiln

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

// Placement class from the method number.
int PlacementClass(int method) {
  if (method == 1) return 1;
  if (method >= 11 && method <= 18) return method - 9;
  return 10;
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
  const int LC = soil.LayerCount;
  const int doy = rc.DayOfYear;
  FloodN& fl = n.Flood;

  Layers<real> f;  // placement fractions, all 20 layers
  fl.FineStepEndDay = doy > 355 ? doy + 10 - 365 : doy + 10;
  fl.FineStepEnded = false;
  const int P = PlacementClass(a.Method);
  if (P <= 9) n.SurfaceApplication = true;

  // The layer that holds the depth (the last layer below the profile).
  int layer = LC;
  for (int L = 1; L <= LC; ++L) {
    if (soil.LayerBottom[L] >= a.Depth) {
      layer = L;
      break;
    }
  }
  if (P >= 2 && P <= 7) {
    if (layer == 1) {
      f[1] = 1;
    } else {
      f[1] = soil.LayerThickness[1] / a.Depth;
      for (int L = 2; L <= layer; ++L) {
        const real top = soil.LayerBottom[L - 1];
        f[L] = soil.LayerBottom[L] < a.Depth ? soil.LayerThickness[L] / a.Depth : (a.Depth - top) / a.Depth;
      }
    }
  } else if (P == 8 || P == 9) {
    if (layer == 1) {
      console.write(kDeepPlacementBox.format({rc.Today, n.FertilizerMaterial, a.Depth}));
      f[std::min(2, LC)] = 1;  // a one-layer profile keeps it in its only layer
    } else {
      f[layer] = 1;
    }
  } else if (P == 10) {
    f[layer] = 1;
  }
  // Shallow placement classes keep part of their N near the surface.
  if (layer > 1 && kSoilShare[P] < 0.95f) {
    if (f[1] * 1.2f < 1) f[1] *= 1.2f;
    f[2] = 1 - f[1];
    if (layer >= 3) {
      f[3] = std::max(0.0f, f[2] - f[3]);
      f[2] -= f[3];
    }
    for (int L = 4; L <= layer; ++L) f[L] = 0;
  }

  if (n.FertilizerMaterial == input::material::kPlacedAsSlowHydrolysisUrea)
    n.FertilizerMaterial = input::material::kSlowHydrolysisUrea;
  const int N = n.FertilizerMaterial;
  const real T = kSoilShare[P];
  const real surface = a.Amount * (1 - T);
  // Shares of urea, ammonium and nitrate in the material's N.
  real urea = 0, ammonium = 0, nitrate = 0;
  switch (N) {
    case 1:
    case 3:
    case 11:
      ammonium = nitrate = 0.5f;
      break;
    case 2:
    case 4:
    case 6:
    case 7:
    case 9:
    case 12:
      ammonium = 1;
      break;
    case 5:
    case 19:
      urea = 1;
      break;
    case 8:
      nitrate = 1;
      break;
    case 10:
      nitrate = ammonium = 0.25f;
      urea = 0.5f;
      break;
    default:  // materials without N
      return;
  }
  if (urea > 0) {
    n.UreaPresent = true;
    n.UreaReleaseDay = doy > 344 ? doy + 21 - 365 : doy + 21;
  }
  fl.FloodUrea += surface * urea;
  fl.FloodAmmonium += surface * ammonium;
  fl.FloodNitrate += surface * nitrate;
  double placed = surface;
  for (int L = 1; L <= LC; ++L) {
    const real soilN = a.Amount * T * f[L];
    n.Urea[L] += soilN * urea;
    n.Ammonium[L] += soilN * ammonium;
    n.Nitrate[L] += soilN * nitrate;
    placed += soilN;
  }
  n.FertilizerNPlaced += placed;
  // On a field without flood water the surface N lies in the top of layer 1.
  if (floodDepth == 0) {
    n.Urea[1] += fl.FloodUrea;
    n.Ammonium[1] += fl.FloodAmmonium;
    n.Nitrate[1] += fl.FloodNitrate;
    fl.OxUrea += fl.FloodUrea;
    fl.OxAmmonium += fl.FloodAmmonium;
    fl.OxNitrate += fl.FloodNitrate;
    fl.FloodUrea = fl.FloodAmmonium = fl.FloodNitrate = 0;
  }
  RefreshPpm(LC, n);
}

}  // namespace paddy::soiln

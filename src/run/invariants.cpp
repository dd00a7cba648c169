// The state checker: every pool of the day's state non-negative and finite,
// soil water within its bounds, factors within 0..1, layer counts in range.
// It reports each fault by name (and layer) and changes nothing.
#include "run/invariants.h"

#include <cmath>
#include <sstream>

namespace paddy::run {
namespace {

// Collects faults as text: each failed check appends one clause ending in "; " and the checks go
// on, so one pass reports every fault it finds and an empty text means that all passed. The
// overloads split on a layer argument and, with a layer, on single or double precision.
class Checker {
 public:
  void finite(const char* name, real v) {
    if (!std::isfinite(v)) fail(name, v, "is not finite");
  }
  void nonNegative(const char* name, real v) {
    // A NaN is reported here and only once, since the comparison below is false for it; minus
    // infinity fails both tests and gives two clauses.
    finite(name, v);
    // The tolerance lets rounding residue pass: -5e-7 is accepted, -2e-6 is reported.
    if (v < -1e-6f) fail(name, v, "is negative");
  }
  // A real of one layer.
  void finite(const char* name, int layer, real v) {
    if (!std::isfinite(v)) failAt(name, layer, v, "is not finite");
  }
  void nonNegative(const char* name, int layer, real v) {
    finite(name, layer, v);
    if (v < -1e-6f) failAt(name, layer, v, "is negative");
  }
  // A double-precision pool of one layer, held to a tighter tolerance.
  void nonNegative(const char* name, int layer, double v) {
    // One test covers both faults, so a bad value gives a single clause. The finite test is needed
    // for plus infinity, which would pass the comparison.
    if (std::isfinite(v) && v >= -1e-9) return;
    std::ostringstream s;
    s << name << "(" << layer << ") = " << v << " is negative or not finite; ";
    text_ += s.str();
  }
  void within(const char* name, int layer, real v, real lo, real hi) {
    // The slack of 1e-5 applies on both sides: with a high bound of 0.4, 0.400005 passes and
    // 0.40002 is reported. It also widens narrow ranges, so bounds of -1e-4 and 1e-4 accept values
    // up to about 1.1e-4. NaN needs its own test because both comparisons are false for it.
    if (!std::isfinite(v) || v < lo - 1e-5f || v > hi + 1e-5f) {
      std::ostringstream s;
      s << name << "(" << layer << ") = " << v << " outside " << lo << " .. " << hi << "; ";
      text_ += s.str();
    }
  }
  // A stress or shock factor: 1 is none, 0 the strongest.
  void fraction(const char* name, real v) {
    // Written as a negated range so that NaN fails too. There is no tolerance here: a factor must
    // be clamped exactly to 0 and 1 where it is computed.
    if (!(v >= 0 && v <= 1)) fail(name, v, "is outside 0 .. 1");
  }
  void fail(const char* name, real v, const char* what) {
    std::ostringstream s;
    // The stream prints six significant digits, so a factor a rounding step above 1 is reported as
    // "= 1".
    s << name << " = " << v << " " << what << "; ";
    text_ += s.str();
  }
  void failAt(const char* name, int layer, real v, const char* what) {
    std::ostringstream s;
    s << name << "(" << layer << ") = " << v << " " << what << "; ";
    text_ += s.str();
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Indexed from 0 in step with kPoolOfRow, so both must keep the same order; the row numbers in
// handover.h count from 1, which makes ch_res_rap row 12 there and index 11 here. A missing name
// would leave a null pointer at the end of the table.
constexpr const char* kPoolNames[phosphorus::kPoolRows] = {
    "ch_fert",      "ch_in_act",  "ch_in_act_0",  "ch_in_st",  "ch_in_st_0",  "ch_labile",
    "ch_labile_0",  "ch_org_act", "ch_org_act_0", "ch_org_st", "ch_org_st_0", "ch_res_rap",
    "ch_res_rap_0", "ch_res_slo", "ch_res_slo_0", "ch_sa",     "ch_sol",      "ch_sol_0"};

// The layers a check walks: a layer count out of range is reported by the
// checker; the layers that exist are still checked.
int LayersOf(int layerCount) {
  // A count of -3 becomes 0 and the layer loops do not run; a count above kMaxLayers stops at
  // kMaxLayers, which keeps every index inside the per-layer arrays.
  return std::clamp(layerCount, 0, kMaxLayers);
}

// Every P pool of every layer, the plant P and the stress factor.
void CheckPhosphorus(const phosphorus::Phosphorus& p, bool balance, Checker& c) {
  for (int row = 0; row < phosphorus::kPoolRows; ++row) {
    // The table holds pointers to members, so each row selects one whole per-layer pool of p.Pool.
    const Layers<double>& pool = p.Pool.*phosphorus::kPoolOfRow[row];
    for (int L = 1; L <= LayersOf(p.LayerCount); ++L) c.nonNegative(kPoolNames[row], L, pool[L]);
  }
  // Layer 0 marks a value that belongs to no layer; the report reads "PlantP(0) = ...".
  c.nonNegative("PlantP", 0, p.PlantP);
  c.nonNegative("CumUptakeTops", 0, p.CumUptakeTops);
  // The day's P balance closes within what its check passes (kg P/ha).
  if (balance) c.within("BalanceError", 0, static_cast<real>(p.BalanceError), -1e-4f, 1e-4f);
}

// The flood-water and surface-layer N: pools non-negative, every value finite.
void CheckFloodN(const soiln::FloodN& f, Checker& c) {
  c.nonNegative("FloodUrea", f.FloodUrea);
  c.nonNegative("FloodAmmonium", f.FloodAmmonium);
  c.nonNegative("FloodNitrate", f.FloodNitrate);
  c.finite("FloodUreaPpm", f.FloodUreaPpm);
  c.finite("FloodAmmoniumPpm", f.FloodAmmoniumPpm);
  c.finite("FloodNitratePpm", f.FloodNitratePpm);
  c.nonNegative("FloodAmmoniaPpm", f.FloodAmmoniaPpm);
  c.finite("FloodTotalN", f.FloodTotalN);
  c.finite("FloodPh", f.FloodPh);
  c.nonNegative("Algae", f.Algae);
  c.nonNegative("AlgalN", f.AlgalN);
  c.finite("LightIndex", f.LightIndex);
  c.finite("TempIndex", f.TempIndex);
  c.finite("NitrogenIndex", f.NitrogenIndex);
  c.finite("SurfaceNitrogenIndex", f.SurfaceNitrogenIndex);
  c.nonNegative("FloodHydrolysis", f.FloodHydrolysis);
  c.nonNegative("DailyAmmoniaLoss", f.DailyAmmoniaLoss);
  c.nonNegative("DailySurfaceNitrification", f.DailySurfaceNitrification);
  // The casts select the single-value check, so these totals are held to its tolerance of 1e-6 and
  // not to the 1e-9 of the layered doubles.
  c.nonNegative("CumAmmoniaLoss", static_cast<real>(f.CumAmmoniaLoss));
  c.nonNegative("CumRunoffN", static_cast<real>(f.CumRunoffN));
  c.nonNegative("OxidisedLayerDepth", f.OxidisedLayerDepth);
  c.nonNegative("OxUrea", f.OxUrea);
  c.nonNegative("OxAmmonium", f.OxAmmonium);
  c.nonNegative("OxNitrate", f.OxNitrate);
  c.finite("OxPpmFactor", f.OxPpmFactor);
  c.finite("OxUreaPpm", f.OxUreaPpm);
  c.finite("OxAmmoniumPpm", f.OxAmmoniumPpm);
  c.finite("OxNitratePpm", f.OxNitratePpm);
  c.finite("SurfaceBulkDensity", f.SurfaceBulkDensity);
  c.finite("SurfacePh", f.SurfacePh);
  c.nonNegative("SurfaceAmmoniaPpm", f.SurfaceAmmoniaPpm);
}

// The soil layers' N and organic matter, the season totals and the plant N:
// pools non-negative, every value finite.
void CheckSoilN(const input::SoilProfile& soil, const soiln::SoilN& n, const crop::Crop& cr, Checker& c) {
  for (int L = 1; L <= LayersOf(soil.LayerCount); ++L) {
    c.nonNegative("Nitrate", L, n.Nitrate[L]);
    c.nonNegative("Ammonium", L, n.Ammonium[L]);
    c.nonNegative("Urea", L, n.Urea[L]);
    c.finite("NitratePpm", L, n.NitratePpm[L]);
    c.finite("AmmoniumPpm", L, n.AmmoniumPpm[L]);
    c.finite("UreaPpm", L, n.UreaPpm[L]);
    c.nonNegative("PpmFactor", L, n.PpmFactor[L]);
    c.finite("WaterFilledPorosity", L, n.WaterFilledPorosity[L]);
    // The layer is the first index here, while HandOver::FreshOrganicPool has the pool first. The
    // report gives the layer but not k, so two bad pools of one layer differ only in the printed
    // value.
    for (int k = 1; k <= soiln::kFreshPools; ++k)
      c.nonNegative("FreshOrganicPool", L, n.FreshOrganicPool[L][k]);
    c.nonNegative("FreshOrganicMatter", L, n.FreshOrganicMatter[L]);
    c.nonNegative("FreshOrganicN", L, n.FreshOrganicN[L]);
    c.nonNegative("HumusC", L, n.HumusC[L]);
    c.nonNegative("HumusN", L, n.HumusN[L]);
    c.finite("HumusCNRatio", L, n.HumusCNRatio[L]);
    c.finite("OrganicCarbon", L, n.OrganicCarbon[L]);
    c.nonNegative("NitrificationLag", L, n.NitrificationLag[L]);
  }
  c.nonNegative("TotalOrganicN", n.TotalOrganicN);
  c.nonNegative("TotalOrganicC", n.TotalOrganicC);
  c.nonNegative("TotalFreshOrganicN", n.TotalFreshOrganicN);
  c.nonNegative("TotalFreshOrganicMatter", n.TotalFreshOrganicMatter);
  c.nonNegative("CumLeaching", static_cast<real>(n.CumLeaching));
  c.nonNegative("CumDenitrification", static_cast<real>(n.CumDenitrification));
  c.nonNegative("Layer1Denitrification", n.Layer1Denitrification);
  c.nonNegative("CumFertilizerN", n.CumFertilizerN);
  c.nonNegative("CumResidue", n.CumResidue);
  // The plant N is tested here and not with the crop weights, so it is checked only when nitrogen
  // is simulated.
  c.nonNegative("StoverN", cr.StoverN);
  c.nonNegative("RootN", cr.RootN);
  c.nonNegative("GrainN", cr.GrainN);
}

}  // namespace

// Needs the soil profile, the initial water and AirDryFactor to be set. The daily check calls it
// once, on the first simulated day, and keeps the result for the season. Entries below the last
// layer keep their defaults, and CheckState does not read them.
WaterBounds BoundsOfSeason(const RunState& s) {
  WaterBounds b;
  const input::SoilProfile& soil = s.X.Soil;
  for (int L = 1; L <= LayersOf(soil.LayerCount); ++L) {
    // Only the top layer may dry below its lower limit: with a limit of 0.20 and a factor of 0.5
    // its bound is 0.10. A factor of 0 or less leaves the plain limit.
    real low = L == 1 && s.Sw.AirDryFactor > 0 ? soil.LowerLimit[1] * s.Sw.AirDryFactor : soil.LowerLimit[L];
    // A profile may start outside its own limits without being a fault: an initial 0.15 under a
    // limit of 0.20 lowers the bound to 0.15, and an initial 0.45 over a saturation of 0.42 raises
    // the upper one to 0.45.
    b.Low[L] = std::min(low, s.X.InitialSoilWater[L]);
    b.High[L] = std::max(soil.Saturation[L], s.X.InitialSoilWater[L]);
  }
  return b;
}

// Each group is tested under the switch that makes the model compute it. The daily check of builds
// without NDEBUG turns any returned text into an InternalError, so a test added here can stop such
// a run.
std::string CheckState(const RunState& s, const WaterBounds& bounds, bool balances) {
  Checker c;
  const input::SoilProfile& soil = s.X.Soil;
  if (soil.LayerCount < 1 || soil.LayerCount > kMaxLayers)
    c.fail("LayerCount", static_cast<real>(soil.LayerCount), "out of range");
  const weather::DailyWeather& w = s.Wx.Day;
  c.finite("SolarRad", w.SolarRad);
  c.finite("TempMax", w.TempMax);
  c.finite("TempMin", w.TempMin);
  c.nonNegative("Rain", w.Rain);
  c.finite("DayLength", w.DayLength);
  c.finite("TempAvg", w.TempAvg);
  if (s.X.WaterSwitch == 'Y') {
    for (int L = 1; L <= LayersOf(soil.LayerCount); ++L) {
      c.within("SoilWater", L, s.Sw.SoilWater[L], bounds.Low[L], bounds.High[L]);
      // This and the next two checks pass no layer, so their reports do not say which layer
      // failed. Flux and temperature may be negative.
      c.finite("LayerFlux", s.Sw.LayerFlux[L]);
      c.finite("SoilTemp", s.St.SoilTemp[L]);
      c.nonNegative("RootLengthDensity", s.Cr.RootLengthDensity[L]);
    }
    c.nonNegative("TotalSoilWater", s.Sw.TotalSoilWater);
    c.nonNegative("FloodDepth", s.Fl.FloodDepth);
    c.nonNegative("Runoff", s.Sw.Runoff);
    c.nonNegative("Drainage", s.Sw.Drainage);
    c.nonNegative("SoilEvaporation", s.Sw.SoilEvaporation);
    c.nonNegative("Transpiration", s.Sw.Transpiration);
    c.nonNegative("PotentialET", s.Sw.PotentialET);
    c.nonNegative("CumPrecip", s.Sw.CumPrecip);
    c.nonNegative("CumIrrigation", s.Irr.CumIrrigation);
  }
  // Both switches are needed, as for DailyP in the daily loop; without water the pools are not
  // advanced.
  if (s.X.PhosphorusSwitch == 'Y' && s.X.WaterSwitch == 'Y') CheckPhosphorus(s.P, balances, c);
  if (s.X.NitrogenSwitch == 'Y') {
    CheckFloodN(s.N.Flood, c);
    CheckSoilN(soil, s.N, s.Cr, c);
  }
  const crop::Crop& cr = s.Cr;
  // The crop is checked whatever the switches, in a fallow run too, so the values a year's reset
  // and set-up leave must already pass.
  c.nonNegative("LeafAreaIndex", cr.LeafAreaIndex);
  c.nonNegative("Biomass", cr.Biomass);
  c.nonNegative("LeafWeight", cr.LeafWeight);
  c.nonNegative("StemWeight", cr.StemWeight);
  c.nonNegative("RootWeight", cr.RootWeight);
  c.nonNegative("GrainWeight", cr.GrainWeight);
  c.nonNegative("PanicleWeight", cr.PanicleWeight);
  c.nonNegative("TillerCount", cr.TillerCount);
  c.nonNegative("RootDepth", cr.RootDepth);
  c.nonNegative("PlantPop", cr.PlantPop);
  c.finite("StageTT", cr.StageTT);
  c.finite("DailyTT", cr.DailyTT);
  c.nonNegative("GrainsPerPlant", cr.GrainsPerPlant);
  c.nonNegative("StemReserve", cr.StemReserve);
  // The factors are tested even when the process behind them is off, so NStress and PStressPhoto
  // must hold a value from 0 to 1 in runs without nitrogen or phosphorus.
  c.fraction("WaterStressPhoto", s.Stress.WaterStressPhoto);
  c.fraction("WaterStressExpansion", s.Stress.WaterStressExpansion);
  c.fraction("DeficitFactor", s.Stress.DeficitFactor);
  c.fraction("NStress", cr.NStress);
  c.fraction("NStressExpansion", cr.NStressExpansion);
  c.fraction("PStressPhoto", s.P.PStressPhoto);
  c.fraction("TransplantShock", cr.Sh.TransplantShock);
  // Returned by value, because text() refers to a member of the local checker.
  return c.text();
}

}  // namespace paddy::run

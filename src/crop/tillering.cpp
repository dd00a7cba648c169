// Tillering: new tillers while the main stem still initiates leaves, tiller
// death from panicle initiation on, and the division of the tillers' share of
// assimilate among tiller leaves, stems and, in grain filling, grain. The
// growth step hands the share over and adds the tiller totals to the plant.
#include <algorithm>
#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

constexpr real kTillerLeafWeightPerArea = 0.0045f;      // (g/cm2) before panicle initiation
constexpr real kTillerLeafWeightPerAreaLate = 0.0055f;  // (g/cm2) from panicle initiation on
constexpr real kNewTillersUntilTT = 80;                 // (degC day) after panicle initiation
constexpr real kTillerLeavesUntilTT = 30;               // (degC day) after heading

// New tillers of the day from the rise of the potential tiller number with
// the leaf number, limited by light, shock, temperature, water and N.
void NewTillers(const input::Cultivar& cv, const weather::DailyWeather& wx, real FF, Crop& cr) {
  ++cr.TillerCalls;
  if (cr.TillerCalls == 1) {
    cr.TillerPotential = 0;
    cr.TillerIndex = 0;
  }
  const real P0 = std::max(cr.TillerPotential, 0.0f);
  const real x = cr.LeafNumber - 4;
  const real P = cv.TilleringCoef * (0.0458f * x * x * x - 0.376f * x * x + 1.35f * x - 0.1f);
  cr.TillerPotential = P;
  // The day's radiation per degree-day; a day without thermal time counts
  // as one degree-day for the rest of the day.
  if (cr.DailyTT <= 0) cr.DailyTT = 1.0f;
  const real r = wx.SolarRad / cr.DailyTT;
  const real L = cr.LeafAreaIndex > 3 ? std::exp(-1.15f * cr.LeafAreaIndex) : 1.0f;
  const real Y = std::min(std::exp(-0.4f * cr.TillerIndex) * r * L, 1.0f);
  const real NE = cr.NStressExpansion;
  const real increase =
      std::max(P - P0, 0.0f) * Y * std::min({cr.Sh.TransplantShock, cr.ExpansionTempFactor, FF, NE * NE});
  cr.TillerCount = std::max(cr.TillerCount + increase, 0.0f);
}

}  // namespace

void Tillering(const input::Cultivar& cv, const weather::DailyWeather& wx,
               const soilwater::WaterStress& stress, const soilwater::Flood& fl, real mainLeafGrowth,
               real mainLeafAreaGrowth, Crop& cr) {
  const real A = cr.TillerAssimilate;
  const real TE = cr.ExpansionTempFactor, WSE = stress.WaterStressExpansion;
  const int stage = cr.CropStage;
  // A field without standing water tillers less as soon as it dries.
  const real FF = fl.FloodDepth > 0 ? 1.0f : std::max(1.5f * std::exp(WSE - 1) - 0.5f, 0.0f);
  if (stage < phase::kPanicleGrowth || (stage == phase::kPanicleGrowth && cr.StageTT < kNewTillersUntilTT))
    NewTillers(cv, wx, FF, cr);

  // Specific leaf weight of new tiller leaves: as the tillers' yesterday, or
  // as the main stem's today.
  real S = kTillerLeafWeightPerArea;
  if (cr.TillerLeafGrowth > 0 && cr.TillerLeafAreaGrowth > 0)
    S = cr.TillerLeafGrowth / cr.TillerLeafAreaGrowth;
  if (mainLeafGrowth > 0 && mainLeafAreaGrowth > 0) S = mainLeafGrowth / mainLeafAreaGrowth;
  const real FE = std::min({cr.NStress, TE, WSE});  // expansion of tiller leaves

  switch (stage) {
    case phase::kJuvenile:
      cr.TillerIndex = cr.StageTT / cr.JuvenileTT;
      cr.TillerLeafGrowth = 0.85f * A;
      cr.TillerStemGrowth = A - cr.TillerLeafGrowth;
      cr.TillerLeafAreaGrowth = cr.TillerLeafGrowth / S;
      break;
    case phase::kInduction:
      cr.TillerIndex = 0.5f * cr.PhotoInduction + 1;
      cr.TillerLeafAreaGrowth = FE * 0.8f * A / S;
      cr.TillerLeafGrowth = kTillerLeafWeightPerArea * cr.TillerLeafAreaGrowth;
      cr.TillerStemGrowth = A - cr.TillerLeafGrowth;
      break;
    case phase::kPanicleGrowth: {
      cr.TillerIndex = 3 * cr.StageTT / cr.PiToHeadingTT + 1.5f;
      // Tillers die under cold, N and water stress, and more as heading nears.
      const real a = cr.StageTT / (cr.HeadingCarryTT + cr.PiToHeadingTT + cv.GrainFillTT);
      const real death = std::max((1 - std::min({cr.SenCold, cr.SenNitrogen, cr.SenWater})) * cr.TillerCount,
                                  0.05f * a * a * cr.TillerCount);
      cr.TillerCount = std::max(cr.TillerCount - death, 0.0f);
      const real T = cr.StageTT;
      real F3 = std::max(0.75f - 5e-5f * T - 2e-6f * T * T, 0.35f);
      if (F3 > 0.15f && T > 0.75f * cr.PiToHeadingTT) F3 = 0.15f;
      cr.TillerLeafShare = F3;
      cr.TillerLeafAreaGrowth = FE * A * F3 / S;
      cr.TillerLeafGrowth = kTillerLeafWeightPerAreaLate * cr.TillerLeafAreaGrowth;
      cr.TillerStemGrowth = A - cr.TillerLeafGrowth;
      break;
    }
    case phase::kFlowering: {
      const real a =
          (cr.StageTT + cr.PiToHeadingTT) / (cv.GrainFillTT + cr.HeadingCarryTT + cr.PiToHeadingTT);
      cr.TillerCount = std::max(cr.TillerCount - 0.025f * a * a * cr.TillerCount, 0.0f);
      const real m = std::min(0.015f * cr.DailyTT, A);
      if (cr.StageTT >= kTillerLeavesUntilTT) {
        cr.TillerStemGrowth = A;
        cr.TillerLeafGrowth = 0;
        cr.TillerLeafAreaGrowth = 0;
      } else {
        cr.TillerLeafGrowth = std::min(cr.TillerLeafShare * A, A - m);
        cr.TillerStemGrowth = A - cr.TillerLeafGrowth;
        cr.TillerLeafAreaGrowth = FE * cr.TillerLeafGrowth / kTillerLeafWeightPerAreaLate;
      }
      break;
    }
    case phase::kGrainFilling: {
      // Tiller grains fill once the main-stem grains are finished.
      const real KWP = cv.KernelWeightPot;
      real TGG = (cr.MainStemGrains + cr.TillerGrains - cr.TillerKernelsFilled) * cr.GrainFillRate *
                 cr.DailyTT * cr.GrainFillTempFactor;
      if (cr.GrainsPerPlant < cr.GrainWeight / (1.15f * KWP)) TGG = 0;
      TGG = std::clamp(TGG, 0.0f, std::max(A, 0.0f));
      cr.TillerGrainGrowth = TGG;
      cr.TillerStemGrowth = TGG == 0 ? 0 : A - TGG;
      break;
    }
    default:
      return;
  }
  if (stage <= phase::kFlowering) cr.TillerLeafArea += cr.TillerLeafAreaGrowth;
  cr.TillerLeafWeight += cr.TillerLeafGrowth;
  cr.TillerStemWeight += cr.TillerStemGrowth;
}

}  // namespace paddy::crop

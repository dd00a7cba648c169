// Transplanting: the step that moves seedlings from the nursery to the field
// (creating them from their age and the nursery temperature when the seedbed
// was not simulated), and the daily transplanting shock factor that slows leaf
// growth and tillering in the days after. The phenology calls the first, the
// growth step the second.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "crop/crop.h"
#include "util/calendar.h"
#include "util/error.h"

namespace paddy::crop {
namespace {

constexpr std::string_view kTrayMessage = " Transplanted using seedling tray or daPog seedlings.\n";
constexpr std::string_view kNurseryTempMessage = "Nursery temperature can not be less than zero";

constexpr int kShockByThermalTime = 2;  // SHME of method 2; any other value is method 1, by days
constexpr int kShockDaysMethod1 = 14;   // (days) the shock of method 1 lasts two weeks
constexpr real kLongestShock = 365;     // (days) a shock of method 2 never outlasts a year

// Seedlings of a given age (mode 3): their thermal time, stage, leaves, leaf
// area and weights from the age and the nursery temperature.
void CreateSeedlings(const input::Experiment& x, Setup& set, Crop& cr, util::Console& console, real& N0) {
  Shock& sh = cr.Sh;
  sh.Tray = false;
  const real TN = x.NurseryTemp;  // (degC)
  if (TN < 0) {
    console.line(kNurseryTempMessage);
    util::ReportError("IPPLNT", 2, "", 0);
  }
  const real age = set.SeedlingAge;
  cr.CumTT = (age - 1) * (TN - cr.TempBase);
  if ((TN - cr.TempBase) * age < 240 || age <= 14) {
    console.write(kTrayMessage);
    sh.Tray = true;
  }
  cr.GerminationTT = std::clamp(150 * std::exp(-0.055f * TN), 28.0f, 80.0f);
  if (cr.SowingDepth <= 0) cr.SowingDepth = 2.0f;
  cr.EmergenceTT = 10 * cr.SowingDepth + 20;
  const real T = cr.CumTT - cr.GerminationTT - cr.EmergenceTT;  // (degC day) since emergence
  cr.StageTT = T;
  cr.LeafNumber = T / 83;
  cr.StageIndex = T / cr.JuvenileTTCultivar;
  cr.CropStage = phase::kJuvenile;

  // Leaf area LA (cm2) and root weight RW (g) of one seedling at the seedbed
  // density D (plants/m2); without a population the seedlings carry no roots.
  real LA = 150 * (0.039867f - 0.0002482f * T + 0.00000241f * T * T);
  const real D = cr.PlantPop;
  const real RW = D > 0 ? (1.29f - 0.008f * T + 0.0001095f * T * T) / D : 0;
  real W = 0;  // (g) seedling weight
  if (set.SeedlingWeight > 0) {
    W = set.SeedlingWeight / 1000;
    cr.RootWeight = W;
    LA = W / 0.0045f;
    set.SeedlingWeight = 0;
  } else {
    cr.RootWeight = RW;
    W = 1.25f * RW;
  }
  cr.MainLeafWeight = W;
  cr.Biomass = W;
  cr.MainLeafArea = std::min(cr.Biomass / 0.0045f, LA);

  if (x.NitrogenSwitch == 'Y') {
    NitrogenDemandAndStress(cr);
    N0 = cr.StoverN + cr.RootN;
    cr.StoverN = cr.Biomass * cr.CriticalNConc * 0.5f;
    cr.RootN = cr.RootWeight * cr.RootCriticalNConc;
  }
  cr.RootLengthDensity.fill(0);
  if (x.WaterSwitch == 'Y') {
    const real R = std::min(cr.PlantPop * cr.RootWeight, 0.5f);
    cr.RootDepth = 5.0f;
    cr.RootLengthDensity[1] = R;
    cr.RootLengthDensity[2] = 0.9f * R;
  }
}

// Day of year `offset` days after `day`, wrapped once at the end of `year`.
int DayOfYearAfter(int day, int offset, int year) {
  int end = day + offset;
  if (util::IsLeapYear(year)) {
    if (end > 366) end -= 366;
  } else if (end > 365) {
    end -= 365;
  }
  return end;
}

// The heat limits of the shock factor: hot days deepen the shock. A factor is
// at most 1 (no shock) and never negative.
real HeatLimits(real F, const weather::DailyWeather& wx) {
  F = std::clamp(F, 0.0f, 1.0f);
  if (wx.TempMax >= 32) F = (45 - wx.TempMax) * 0.05f * F;
  if (wx.TempMin >= 28) F = std::min(F, (40 - wx.TempMin) * F * 0.05f);
  return std::max(F, 0.0f);
}

// Method 1: the shock fades linearly over the 14 days after transplanting.
void ShockByDays(const control::RunControl& rc, const input::Experiment& x, const weather::DailyWeather& wx,
                 Crop& cr) {
  Shock& sh = cr.Sh;
  if (cr.CropStage != phase::kGrainFilling) {
    sh.TransplantShock = 1.0f;
    if (cr.Transplanted) {
      const YearDay planted = cr.StageDates[stage::kTransplant];
      const util::YearAndDay td = util::SplitYearDay(planted);
      sh.ShockEndDay = DayOfYearAfter(td.day, kShockDaysMethod1, td.year);
      // Days since transplanting, counted across the new year.
      const int t = util::DaysBetween(planted, rc.Today);
      if (t >= 0 && t <= kShockDaysMethod1) {
        const real F = 1 - static_cast<real>(kShockDaysMethod1 - t) / kShockDaysMethod1;
        sh.TransplantShock = HeatLimits(F, wx);
      }
    }
  }
  if (x.WaterSwitch != 'Y' || sh.SeedlingAge <= 10) sh.TransplantShock = 1.0f;
}

// Method 2: the shock lasts a thermal time that grows with the seedlings'
// leaf number; the first part of it allows no assimilation at all. It is set
// up on the first call after transplanting.
void ShockByThermalTime(const control::RunControl& rc, const input::Experiment& x,
                        const input::SpeciesParams& sp, const weather::DailyWeather& wx, Crop& cr) {
  Shock& sh = cr.Sh;
  if (sh.FirstCall && cr.Transplanted) {
    const real K = cr.CumTT;
    const real LS = 0.000263f * K * K + 0.105389f * K - 0.62695f - 1.5e-7f * K * K * K;  // seedling leaves
    const real H = sp.SHFC * LS - cr.DailyTT;
    real divisor = (wx.TempMax + wx.TempMin) / 2 - 8;  // (degC) daily thermal time of the shock
    if (divisor <= 0) divisor = 1;
    sh.ShockTT = H;
    sh.ShockDays = std::clamp(H / divisor, -kLongestShock, kLongestShock);
    const util::YearAndDay td = util::SplitYearDay(cr.StageDates[stage::kTransplant]);
    sh.ShockEndDay = DayOfYearAfter(td.day, RoundChecked(sh.ShockDays + 0.5f), td.year);
    sh.NoAssimTT = 0.25f * LS;
    cr.CumTT -= H;
    sh.FirstCall = false;
  } else if (!sh.FirstCall) {
    sh.ShockTT = std::max(sh.ShockTT - cr.DailyTT, 0.0f);
    sh.NoAssimTT = std::max(sh.NoAssimTT - cr.DailyTT, 0.0f);
  }
  sh.TransplantShock = 1.0f;
  if (!sh.FirstCall) {
    if (sh.ShockTT > 0) {
      const real N = sh.ShockDays;
      // Days left to the end day, counted from the transplanting date.
      const int left =
          RoundChecked(N + 0.5f) - util::DaysBetween(cr.StageDates[stage::kTransplant], rc.Today);
      const real F = N > 0 ? 1 - static_cast<real>(left) / N : 1.0f;
      sh.TransplantShock = HeatLimits(F, wx);
    }
    if (sh.NoAssimTT > 0) cr.Assimilate = 0;
  }
  if (x.WaterSwitch != 'Y') sh.TransplantShock = 1.0f;
}

}  // namespace

void Transplant(const input::Experiment& x, Setup& set, Crop& cr, util::Console& console) {
  if (!TransplantedRegime(set.WaterRegime)) return;
  const int mode = set.PlantingMode;
  Shock& sh = cr.Sh;
  real N0 = 0;  // (g N per plant) seedling N before transplanting
  if (mode == planting::kSeedlings) CreateSeedlings(x, set, cr, console, N0);
  sh.SeedlingAge = set.SeedlingAge;

  cr.PlantPop = set.PlantsPerHill * set.HillDensity;
  const real JC = cr.JuvenileTTCultivar;
  cr.JuvenileTT = sh.Tray ? JC + 25 : std::min(1.75f * JC, 0.4f * cr.StageTT + JC + 25);
  // Cut-back at pulling: s of the tops, s x t of the roots; old seedlings lose more.
  real s = 0.8f, t = 0.55f;
  if (JC < cr.CumTT) s = std::max(0.8f * JC / cr.CumTT, 0.4f);
  if (sh.Tray) {
    s = 0.9f;
    t = 1.0f;
  }
  if (mode == planting::kSeedbed) cr.RootDepth *= 0.5f;
  cr.RootDepth = std::max(cr.RootDepth, cr.SowingDepth);
  cr.Transplanted = true;
  cr.SeedReserve = 0;
  cr.Biomass *= s;
  cr.MainLeafArea *= s;
  cr.RootWeight *= s * t;
  cr.MainLeafWeight *= s;
  if (cr.CropStage > phase::kJuvenile) {
    cr.TillerLeafArea *= s;
    cr.TillerLeafWeight *= s;
  }
  cr.LeafAreaIndex = (cr.TillerLeafArea + cr.MainLeafArea) * cr.PlantPop * 0.0001f;
  cr.TopsWeight = cr.Biomass;
  // The roots left after pulling sit in the puddled top layer.
  cr.RootLengthDensity[1] += 0.75f * cr.RootLengthDensity[2];
  cr.RootLengthDensity[2] *= 0.25f;
  if (x.NitrogenSwitch == 'Y') {
    if (mode == planting::kSeedbed) N0 = cr.StoverN + cr.RootN;
    cr.StoverN = cr.TopsWeight * cr.CriticalNConc * 0.9f;
    cr.RootN = cr.RootWeight * cr.RootCriticalNConc * 0.25f;
    sh.NChangeAtTransplant = (N0 - cr.RootN - cr.StoverN) * cr.PlantPop * 10;
  }
}

void UpdateTransplantShock(const control::RunControl& rc, const input::Experiment& x,
                           const input::SpeciesParams& sp, const weather::DailyWeather& wx, Crop& cr) {
  if (sp.SHME == kShockByThermalTime) {
    ShockByThermalTime(rc, x, sp, wx, cr);
  } else {
    ShockByDays(rc, x, wx, cr);
  }
}

}  // namespace paddy::crop

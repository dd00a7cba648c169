// Rice phenology: the day's thermal time with its water and N effects, the
// step of every development stage from sowing to maturity, photoperiod
// induction with the cold delay, the yield components fixed at heading and at
// maturity, the three crop messages and the stage change. The transplanting
// step and the shock factor live in transplant.cpp; growth in growth.cpp.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "crop/crop.h"
#include "weather/weather.h"

namespace paddy::crop {
namespace {

constexpr std::string_view kDeepPlantingMessage = " Seed ran out of metabolite due to deep planting\n";
constexpr std::string_view kLateTransplantMessage = " Seedlings were transplanted too late\n";
constexpr std::string_view kSevereStressMessage = " Crop failure because of severe stress\n";

constexpr real kHeadingToFillTT = 170;  // (degC day) heading to the beginning of grain filling
constexpr real kHeadingCarryTT = 150;  // (degC day) all that stage 4 takes off StageTT: the rest carries over
constexpr int kGerminationDays = 40;   // (days) a seed not germinated by then has failed
constexpr real kDeepPlantingTT = 150;  // (degC day) emergence thresholds above it exhaust the seed

// Everything a stage step reads and changes, gathered once per day so that
// the steps read as the stages are described.
struct Day {
  const control::RunControl& rc;
  const input::Experiment& x;
  const input::SpeciesParams& sp;
  const weather::Weather& w;
  const soilwater::SoilWater& sw;
  soilwater::WaterStress& stress;
  Setup& set;
  Crop& cr;
  util::Messages& msg;
  bool water;
  bool nitrogen;
  bool transplantDay;  // today is the field-planting day of modes 2 to 4
};

// Initial roots at emergence: a layer gets min(0.2 x PlantPop / thickness,
// 0.5) down to the root depth, the last layer in proportion to the part of it
// reached. A root depth below the profile becomes the profile depth.
void InitialRoots(const input::SoilProfile& soil, Crop& cr) {
  cr.RootLengthDensity.fill(0);
  cr.RootLengthDensity2.fill(0);
  real D = 0;  // (cm) depth of the bottom of layer L
  for (int L = 1; L <= soil.LayerCount; ++L) {
    real DL = soil.LayerThickness[L];
    D += DL;
    cr.RootLengthDensity[L] = std::min(0.2f * cr.PlantPop / DL, 0.5f);
    if (D >= cr.RootDepth) {
      cr.RootLengthDensity[L] *= 1 - (D - cr.RootDepth) / DL;
      return;
    }
  }
  cr.RootDepth = D;
}

// Moves CropStage to its successor (7, 8, 9, 1, ..., 6, 7). The stage's stress
// sums and counters start afresh; the stage being left sets the thresholds of
// the next one.
void StageChange(Day& d) {
  Crop& cr = d.cr;
  d.stress.PhotoStressSum = 0;
  d.stress.ExpansionStressSum = 0;
  d.stress.StressDayCount = 0;
  cr.NStressSum = 0;
  cr.NStressExpansionSum = 0;
  cr.StageTempSum = 0;
  cr.StageDayCount = 0;
  switch (cr.CropStage) {
    case phase::kJuvenile:
      cr.PhotoInduction = 0;
      cr.ColdDelay = false;
      cr.CropStage = phase::kInduction;
      break;
    case phase::kInduction:
      // StageTT is the thermal time from emergence to panicle initiation.
      cr.PiToHeadingTT = 0.135f * cr.StageTT + 5 * d.sp.PHIN;
      cr.StageTT = 0;
      cr.HeadingCarryTT = kHeadingCarryTT;
      cr.CropStage = phase::kPanicleGrowth;
      break;
    case phase::kPanicleGrowth:
      cr.StageTT -= cr.PiToHeadingTT;
      InitialiseAtHeading(cr);
      cr.CropStage = phase::kFlowering;
      break;
    case phase::kFlowering:
      cr.StageTT -= kHeadingCarryTT;
      InitialiseGrainFilling(d.x, cr);
      cr.CropStage = phase::kGrainFilling;
      break;
    case phase::kGrainFilling:
      cr.CropStage = phase::kMaturity;
      break;
    case phase::kMaturity:
      cr.CumTT = 0;
      cr.DailyTT = 0;
      cr.CropStage = phase::kBeforeSowing;
      break;
    case phase::kBeforeSowing:
      cr.GerminationTT = std::clamp(150 * std::exp(-0.055f * d.rc.TempMean), 28.0f, 85.0f);
      cr.StageTT = 0;
      cr.CumTT = 0;
      cr.GerminationDays = 0;
      cr.RootDepth = cr.SowingDepth;
      cr.CropStage = phase::kGermination;
      break;
    case phase::kGermination:
      cr.EmergenceTT = 20 + 10 * cr.SowingDepth;
      cr.StageTT -= cr.GerminationTT;
      cr.CropStage = phase::kEmergence;
      break;
    case phase::kEmergence:
      cr.StageTT -= cr.EmergenceTT;
      cr.LeafCount = 1;
      cr.TempBase = 9.0f;
      if (d.water) InitialRoots(d.x.Soil, cr);
      cr.CropStage = phase::kJuvenile;
      break;
    default:
      throw InternalError("phenology: crop stage outside 1..9");
  }
}

// Common end of stages 1 to 6: the stage's date (stage 5, physiological
// maturity, writes slot 12), its mean stresses, then the stage change. A
// mode-3 crop leaves the field after its maturity day.
void EndOfStage(Day& d) {
  Crop& cr = d.cr;
  const int stage = cr.CropStage;
  cr.StageDates[stage == phase::kGrainFilling ? stage::kEndTillerFill : stage] = d.rc.Today;
  const real days = static_cast<real>(std::max(d.stress.StressDayCount, 1));
  Arr<real, 4>& row = cr.StressIndexTable[stage];
  row[1] = d.water ? d.stress.PhotoStressSum / days : 0;
  row[2] = d.water ? d.stress.ExpansionStressSum / days : 0;
  row[3] = d.nitrogen ? cr.NStressSum / days : 0;
  row[4] = d.nitrogen ? cr.NStressExpansionSum / days : 0;
  StageChange(d);
  if (stage == phase::kMaturity && d.set.PlantingMode == planting::kSeedlings) cr.InField = false;
}

// Weight of one grain (g): the potential scaled by the grain-fill temperature
// factor, unless the grains present are too few to hold the grain weight.
real KernelWeightOf(const Crop& cr, real KWP) {
  real W = cr.KernelTempFactor * KWP;
  // With no kernel factor yet, any grain weight exceeds what the grains hold.
  const bool overfull = W > 0 ? cr.GrainsPerPlant < cr.GrainWeight / W : cr.GrainWeight > 0;
  if (cr.GrainsPerPlant > 0 && overfull) W = std::min(cr.GrainWeight / cr.GrainsPerPlant, 1.05f * KWP);
  return W;
}

// Grains per m2 from the grain weight; none while no kernel weight is set (a
// crop that failed before grain filling never had its kernel factor).
real GrainsPerM2Of(const Crop& cr) {
  return cr.KernelWeight > 0 ? cr.GrainWeight / cr.KernelWeight * cr.PlantPop : 0;
}

// The day's thermal time with the N and water effects of the stage, counted
// towards the stage and since sowing.
void AccumulateThermalTime(Day& d) {
  Crop& cr = d.cr;
  const weather::DailyWeather& wx = d.w.Day;
  // The astronomical day length of the date, as the weather of the day has it.
  real DL = d.w.Sun.DayLength;
  real TT = DailyThermalTime(wx, cr.TempBase, d.x.Cult.TempTolerance, cr.LeafCount, DL, cr.ThermalHours);
  const int stage = cr.CropStage;
  const real N = cr.NStress;
  // "From flowering on" counts by number: the establishment phases 7 to 9 too.
  if ((stage == phase::kInduction || stage >= phase::kFlowering) && N > 0 && N < 0.4f)
    TT = std::max(TT, (1.75f - 4.2f * N + 5.75f * N * N) * TT);
  const real DF = d.stress.DeficitFactor;
  if (DF < 1) {
    if (stage == phase::kInduction) {
      TT = std::min(DF * TT, TT);
    } else if (stage == phase::kPanicleGrowth) {
      TT = std::min(std::pow(std::max(DF, 0.0f), 1.33f) * TT, TT);
    } else if (stage == phase::kFlowering || stage == phase::kGrainFilling) {
      TT = std::max(std::min(1.5f - DF, 1.5f) * TT, TT);
    }
  }
  cr.DailyTT = TT;
  cr.StageTT += TT;
  cr.CumTT += TT;
  if (d.stress.StressDayCount == 0) d.stress.StressDayCount = 1;
}

// Stage 1: emergence to the end of the juvenile phase.
void Juvenile(Day& d) {
  Crop& cr = d.cr;
  cr.StageIndex = cr.StageTT / cr.JuvenileTT;
  ++cr.StageDayCount;
  if (cr.StageTT >= cr.JuvenileTT) EndOfStage(d);
}

// Stage 2: photoperiod induction to panicle initiation, with the cold delay.
void Induction(Day& d) {
  Crop& cr = d.cr;
  const input::Cultivar& cv = d.x.Cult;
  const weather::DailyWeather& wx = d.w.Day;
  cr.StageIndex = 1 + 0.5f * cr.PhotoInduction;
  if (!d.water) ++d.stress.StressDayCount;
  // On the stage's first day the excess over the juvenile threshold counts.
  real TTI = cr.DailyTT;
  if (d.stress.StressDayCount == 1 && cr.StageTT > cr.JuvenileTT) TTI = cr.StageTT - cr.JuvenileTT;
  const real T1 = 0.75f * wx.TempMin + 0.25f * wx.TempMax;
  cr.StageTempSum += T1;

  cr.PhotoDayLength = PhotoperiodDayLength(d.rc.DayOfYear, d.rc.LatitudeSin, d.rc.LatitudeCos);
  const real a = d.w.Mod.Add[1], m = d.w.Mod.Mult[1];
  if (d.w.Mod.Active == 'Y' && (a != 0 || m != 1)) cr.PhotoDayLength = m * cr.PhotoDayLength + a;
  const real R = cr.PhotoDayLength <= cv.CriticalDayLength
                     ? 1.0f / 136
                     : 1 / (136 + (cr.PhotoDayLength - cv.CriticalDayLength) * cv.PhotoSensitivity);
  if (d.set.PlantingMode == planting::kSown || !d.transplantDay) {
    cr.PhotoInduction += TTI * R;
  } else {
    cr.PhotoInduction = (cr.StageTT - cr.JuvenileTT) * R;
    if (cr.PhotoInduction > 1) d.msg.write(kLateTransplantMessage);
  }
  if (cr.PhotoInduction < 1) return;

  // Induced: a cold stage delays panicle initiation while the days stay warm
  // enough to count.
  const real M = cr.StageTempSum / static_cast<real>(std::max(d.stress.StressDayCount, 1)) * cv.TempTolerance;
  const real L = 15 / cv.TempTolerance;
  if (!cr.ColdDelay) {
    if (cr.ColdDelayCount == 0 || T1 <= L) {
      cr.ColdDelay = false;
      cr.ColdDelayCount = 0;
    } else {
      cr.ColdDelay = true;
    }
    if (M < 15) {
      if (T1 > L) ++cr.ColdDelayCount;
      return;
    }
  }
  cr.NAdjustedTT = 0;
  cr.NAdjustedSet = false;
  cr.HeatSum = 0;
  cr.HeatFactor = 1.0f;
  cr.StageDayCount = 0;
  EndOfStage(d);
}

// Stage 3: panicle initiation to heading; at heading the spikelets per plant
// with their N, heat and cold reductions.
void PanicleGrowth(Day& d) {
  Crop& cr = d.cr;
  const input::Cultivar& cv = d.x.Cult;
  const weather::DailyWeather& wx = d.w.Day;
  if (!cr.NAdjustedSet) {
    const real N = cr.NStress;
    if (N >= 0.4f || N <= 0) {
      cr.NAdjustedTT = cr.StageTT;
    } else {
      cr.NAdjustedTT += std::max((2.0f - 3.9f * N + 3.8f * N * N) * cr.DailyTT, cr.DailyTT);
    }
  }
  cr.StageIndex = 1.5f + 3 * cr.StageTT / cr.PiToHeadingTT;
  const real cold = 15 / cv.TempTolerance;  // (degC) panicles colder than this are damaged
  if (cr.StageTT > 0.65f * cr.PiToHeadingTT) {
    cr.HeatSum += 0.25f * wx.TempMin + 0.75f * wx.TempMax;
    ++cr.StageDayCount;
    const real TP = 0.92f * wx.TempMin + 0.87f;
    if (TP <= cold) cr.StageTempSum += cold - TP;
  }
  if (d.set.PlantingMode == planting::kSeedbed && d.transplantDay) {
    cr.PiToHeadingTT += cr.JuvenileTT - cr.JuvenileTTCultivar;
    d.msg.write(kLateTransplantMessage);
  }
  const real N3 = cr.NAdjustedTT;
  if (!cr.NAdjustedSet && N3 > cr.PiToHeadingTT - 164 && N3 < cr.PiToHeadingTT) {
    cr.NAdjustedSet = true;
    cr.NFactorHeading = N3 > 0 ? cr.StageTT / N3 : 1.0f;
  }
  if (cr.StageTT < cr.PiToHeadingTT) return;

  cr.Rep.HeadingDate = d.rc.Today;
  cr.Rep.LaiAtHeading = cr.LeafAreaIndex;
  cr.Rep.MaxLaiSinceHeading = cr.LeafAreaIndex;
  const real B = cr.PlantPop * cr.Biomass;  // (g/m2)
  cr.Rep.BiomassAtHeading = B;
  cr.Rep.NAtHeading = B * cr.StoverNConc;
  const real S = cr.StageTempSum;  // (degC day) cold degree-days of the panicle
  const real FC = S <= 0 ? 1.0f : std::clamp(1 - std::pow(0.01f * S, 1.667f), 0.0f, 1.0f);
  const real H = cr.HeatSum / static_cast<real>(std::max(cr.StageDayCount, 1)) * cv.TempTolerance;
  if (H >= 35) cr.HeatFactor = 0.85f - 0.1f * (H - 35);
  cr.HeatFactor = std::clamp(cr.HeatFactor, 0.0f, 1.0f);
  cr.SpikeletPot = cr.StemWeight * cv.SpikeletCoef;
  const real F = std::min({cr.NFactorHeading, cr.HeatFactor, FC});
  cr.GrainsPerPlant = cr.SpikeletPot * F;
  cr.MainStemGrains = cr.MainStemWeight * cv.SpikeletCoef * F;
  cr.StageDates[stage::kHeading] = d.rc.Today;
  if (B <= 1.0f) {
    // Too little crop to set grain: the season ends through maturity.
    cr.CropStage = phase::kGrainFilling;
    cr.GrainsPerPlant = 1.0f;
    cr.PlantPop = 0;
    cr.GrainWeight = 0;
    cr.KernelTempFactor = 1.0f;
    if (d.set.CropFailureMsg) d.msg.write(kSevereStressMessage);
  }
  EndOfStage(d);
}

// Stage 4: heading to the beginning of grain filling; at its end the grains
// per plant lose what heat, cold and drought at flowering left unfertilised.
void Flowering(Day& d) {
  Crop& cr = d.cr;
  cr.StageIndex = 1.5f * cr.StageTT / (0.9f * d.x.Cult.GrainFillTT) + 4.5f;
  ++cr.StageDayCount;
  cr.StageTempSum += d.rc.TempMean;
  cr.Rep.MaxLaiSinceHeading = std::max(cr.Rep.MaxLaiSinceHeading, cr.LeafAreaIndex);
  if (cr.StageTT < kHeadingToFillTT) return;
  const real T = cr.StageTempSum / static_cast<real>(std::max(cr.StageDayCount, 1)) * d.x.Cult.TempTolerance;
  real FT = 1.0f;
  if (T >= 35) {
    FT = 0.85f - 0.1f * (T - 35);
  } else if (T <= 17) {
    FT = 0.85f - 0.1f * (17 - T);
  }
  FT = std::max(FT, 0.0f);
  real FW = 1.0f;
  if (d.water) {
    const real days = static_cast<real>(std::max(d.stress.StressDayCount, 1));
    FW = std::max(1 - d.stress.PhotoStressSum / days, 0.0f);
  }
  const real G = cr.GrainsPerPlant * FT * FW;
  cr.MainStemGrains *= FT * FW;
  cr.TillerGrains = G - cr.MainStemGrains;
  cr.GrainsPerPlant = std::max(G, 0.0f);
  EndOfStage(d);
}

// Stage 5: grain filling. The main stem has finished at 0.9 x GrainFillTT;
// the crop matures when the tillers stop filling or the threshold is passed.
void GrainFilling(Day& d) {
  Crop& cr = d.cr;
  const input::Cultivar& cv = d.x.Cult;
  cr.StageIndex = 6 + 4 * cr.StageTT / cv.GrainFillTT;
  ++cr.StageDayCount;
  cr.StageTempSum += d.rc.TempMean;
  if (cr.StageTT < 0.9f * cv.GrainFillTT) return;
  if (!cr.FillStarted) {
    cr.FillStarted = true;
    cr.StageDates[stage::kEndMainStemFill] = d.rc.Today;
    cr.MaturityTT = SownMode(d.set.PlantingMode) ? cr.StageTT : cv.GrainFillTT + 40;
    return;
  }
  if (cr.DailyTT == 0 || cr.TillerCount <= 1.0f) cr.MaturityTT = cr.StageTT;
  if (cr.StageTT < cr.MaturityTT) {
    if (cr.TillerGrainGrowth > 0.12f) return;
    ++cr.SlowFillDays;
    if (cr.SlowFillDays < 2) return;
  }
  // Physiological maturity.
  const real T = cr.StageTempSum / static_cast<real>(std::max(cr.StageDayCount, 1)) * cv.TempTolerance;
  real KTF = 1.0f;
  if (T >= 35) {
    KTF = 1 - 0.05f * (T - 35);
  } else if (T <= 15) {
    KTF = 1 + 0.05f * (15 - T);
  }
  cr.KernelTempFactor = std::clamp(KTF, 0.85f, 1.15f);
  cr.KernelWeight = KernelWeightOf(cr, cv.KernelWeightPot);
  cr.GrainsPerM2 = GrainsPerM2Of(cr);
  EndOfStage(d);
}

// Stage 6: the maturity day fixes the yield and its components.
void Maturity(Day& d, YearDay& maturityDate) {
  Crop& cr = d.cr;
  Report& rep = cr.Rep;
  const real Y = cr.GrainWeight * 10 * cr.PlantPop;  // (kg/ha) dry grain
  rep.Yield = Y;
  maturityDate = d.rc.Today;
  cr.StageDates[stage::kMaturity] = d.rc.Today;
  rep.Yield14 = Y / 0.86f;
  cr.KernelWeight = KernelWeightOf(cr, d.x.Cult.KernelWeightPot);
  const real S = cr.PlantPop * cr.Biomass * 10 - Y;  // (kg/ha) stover
  rep.Stover = S;
  rep.GrainStoverRatio = S == 0 ? 0 : Y / S;
  rep.StemsPerM2 = (cr.TillerCount + 1) * cr.PlantPop;
  cr.SpikeletPot = std::max(cr.GrainsPerPlant, cr.SpikeletPot);
  cr.GrainsPerM2 = GrainsPerM2Of(cr);
  if (d.nitrogen && cr.GrainWeight > 0) {
    rep.GrainNPct = cr.GrainN / cr.GrainWeight * 100;
    rep.GrainNKgHa = cr.GrainN * 10 * cr.PlantPop;
    rep.CropNKgHa = (cr.StoverN + cr.GrainN) * 10 * cr.PlantPop;
  }
  EndOfStage(d);
}

// Stage 7: the sowing day. The seed lies in the first layer whose bottom is
// deeper than the sowing depth (the last layer for a deeper sowing).
void Sowing(Day& d) {
  Crop& cr = d.cr;
  cr.StageDates[stage::kSowing] = d.rc.Today;
  if (d.set.PlantingMode == planting::kSeedbed || d.set.PlantingMode == planting::kPregerminated)
    cr.InField = true;
  StageChange(d);
  cr.SeedLayer = 1;
  if (d.water) {
    const input::SoilProfile& soil = d.x.Soil;
    real D = 0;
    for (int L = 1; L <= soil.LayerCount; ++L) {
      cr.SeedLayer = L;
      D += soil.LayerThickness[L];
      if (D > cr.SowingDepth) break;
    }
  }
}

// Stage 8: sowing to germination; a seed that has not germinated within 40
// days has failed and the season ends through maturity.
void Germination(Day& d) {
  Crop& cr = d.cr;
  real S = 1.0f;  // (cm3/cm3) water above the lower limit in the seed zone
  if (d.water) {
    const input::SoilProfile& soil = d.x.Soil;
    const int L = cr.SeedLayer;
    const int below = std::min(L + 1, soil.LayerCount);
    S = 0.65f * (d.sw.SoilWater[L] - soil.LowerLimit[L]) +
        0.35f * (d.sw.SoilWater[below] - soil.LowerLimit[below]);
  }
  ++cr.GerminationDays;
  if (cr.GerminationDays >= kGerminationDays) {
    cr.CropStage = phase::kGrainFilling;
    cr.PlantPop = 0;
    cr.MaturityTT = cr.StageTT;
    cr.GrainsPerPlant = 1.0f;
    cr.GrainWeight = 0;
    cr.KernelTempFactor = 1.0f;
    StageChange(d);
    return;
  }
  if (d.set.PlantingMode == planting::kSeedbed) S = 1.0f;  // the seedbed is kept moist
  const real T = d.rc.TempMean;
  if (S >= 0.02f && T >= 15 && T <= 42 && cr.StageTT >= cr.GerminationTT) {
    cr.StageDates[stage::kGermination] = d.rc.Today;
    StageChange(d);
  }
}

// Stage 9: germination to emergence; the seedling root grows with the
// thermal time.
void Emergence(Day& d) {
  Crop& cr = d.cr;
  cr.RootDepth += 0.15f * cr.DailyTT;
  if (cr.StageTT < cr.EmergenceTT) return;
  cr.StageDates[stage::kEmergence] = d.rc.Today;
  const bool deep = cr.EmergenceTT > kDeepPlantingTT;
  StageChange(d);
  if (deep && d.set.CropFailureMsg) d.msg.write(kDeepPlantingMessage);
}

// The field-planting day of modes 2, 3 and 4: pregerminated seed goes to the
// field as germinated seed; seedlings are transplanted.
void FieldPlanting(Day& d) {
  Crop& cr = d.cr;
  const int mode = d.set.PlantingMode;
  if (mode == planting::kPregerminated) {
    cr.CropStage = phase::kGermination;
    cr.StageDates[stage::kPregerminatedSowing] = d.rc.Today;
    StageChange(d);
  }
  cr.FieldUptake = true;
  if (TransplantedMode(mode)) {
    Transplant(d.x, d.set, cr, d.msg.console());
    cr.InField = true;
    cr.Rep.CropNAtTransplant = cr.StoverN * 10 * cr.PlantPop;
    cr.StageDates[stage::kTransplant] = d.rc.Today;
    cr.DaysAfterTransplant = 0;
    if (mode == planting::kSeedlings && cr.StageTT > cr.JuvenileTT) StageChange(d);
  }
}

}  // namespace

real DailyThermalTime(const weather::DailyWeather& wx, real tempBase, real tempTolerance, int leafCount,
                      real dayLength) {
  HourSines hours;
  return DailyThermalTime(wx, tempBase, tempTolerance, leafCount, dayLength, hours);
}

real DailyThermalTime(const weather::DailyWeather& wx, real tempBase, real tempTolerance, int leafCount,
                      real dayLength, HourSines& hours) {
  const real TB = tempBase;
  const real TO = 33 / tempTolerance;  // (degC) optimum temperature
  const real TMX = wx.TempMax, TMN = wx.TempMin;
  if (TMX < TB) return 0;
  if (TMN > TO) return TO - TB;
  if (leafCount <= 10) {
    // Young plants: a day and a night temperature, weighted by radiation.
    const real f = 0.01061f * wx.SolarRad + 0.5902f;
    real TD = f * TMX + (1 - f) * TMN;
    real TN = 0.36354f * TMX + 0.63646f * TMN;
    if (TD < TB) return 0;
    TN = std::max(TN, TB);
    TD = std::min(TD, TO);
    const real DL = dayLength;
    const real TM = DL / 24 * TD + (24 - DL) / 24 * TN;
    const real X = TM < TB ? TD + TB : TD + TN;
    return std::min(X / 2 - TB, TO - TB);
  }
  if (TMN >= TB && TMX <= TO) return (TMX + TMN) / 2 - TB;
  // Part of the day lies outside base and optimum: hour by hour.
  if (!hours.Known) {
    for (int i = 1; i <= 24; ++i) hours.Value[i] = std::sin(0.2616667f * static_cast<real>(i));
    hours.Known = true;
  }
  real TT = 0;
  for (int i = 1; i <= 24; ++i) {
    real T = (TMX + TMN) / 2 + (TMX - TMN) / 2 * hours.Value[i];
    T = std::clamp(T, TB, TO);
    TT += (T - TB) / 24;
  }
  return TT;
}

real PhotoperiodDayLength(int dayOfYear, real latitudeSin, real latitudeCos) {
  const real dec = 0.4093f * std::sin(0.0172f * (static_cast<real>(dayOfYear) - 82.2f));  // (rad)
  real x = (-latitudeSin * std::sin(dec) - 0.1047f) / (latitudeCos * std::cos(dec));
  // Polar day and night: the sun never sets or never rises far enough.
  x = std::clamp(x, -0.87f, 1.0f);
  return 7.639f * std::acos(x);
}

void Phenology(const DayInputs& in, soilwater::WaterStress& stress, input::Decisions& decide, Setup& set,
               Crop& cr, YearDay& maturityDate, util::Messages& msg) {
  const control::RunControl& rc = in.rc;
  const input::Experiment& x = in.x;
  const int mode = set.PlantingMode;
  cr.Rep.BiomassKgHa = cr.PlantPop * cr.Biomass * 10;
  cr.Rep.BiomassAtMaturity = cr.Rep.BiomassKgHa;

  // An automatic transplanting was dated today by the planting window.
  if (TransplantedMode(mode) && cr.StageDates[stage::kTransplant] == rc.Today) {
    set.TransplantDay = rc.DayOfYear;
    if (rc.DayOfYear > 200) set.SeedlingAge += static_cast<real>(rc.DayOfYear - 200);
    decide.TransplantTrigger = 0;
  }
  const bool water = x.WaterSwitch == 'Y', nitrogen = x.NitrogenSwitch == 'Y';
  const bool fieldPlanting = mode >= planting::kSeedbed && set.TransplantDay == rc.DayOfYear;
  Day d{rc, x, in.sp, in.w, in.sw, stress, set, cr, msg, water, nitrogen, fieldPlanting};
  if (d.transplantDay) FieldPlanting(d);

  if (cr.InField) {
    if (d.nitrogen) {
      cr.Rep.StoverNKgHa = cr.StoverN * 10 * cr.PlantPop;
    } else {
      cr.StoverN = 0;
      cr.StoverNConc = 0;
    }
    AccumulateThermalTime(d);
  }

  const int stage = cr.CropStage;
  if (GrowingPhase(stage) && cr.Transplanted && cr.InField) ++cr.DaysAfterTransplant;
  switch (stage) {
    case phase::kJuvenile:
      Juvenile(d);
      break;
    case phase::kInduction:
      Induction(d);
      break;
    case phase::kPanicleGrowth:
      PanicleGrowth(d);
      break;
    case phase::kFlowering:
      Flowering(d);
      break;
    case phase::kGrainFilling:
      GrainFilling(d);
      break;
    case phase::kMaturity:
      Maturity(d, maturityDate);
      break;
    case phase::kBeforeSowing:
      Sowing(d);
      break;
    case phase::kGermination:
      Germination(d);
      break;
    case phase::kEmergence:
      Emergence(d);
      break;
    default:
      throw InternalError("phenology: crop stage outside 1..9");
  }
}

}  // namespace paddy::crop

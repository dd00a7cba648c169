// Daily growth of one average rice plant: potential assimilation from the
// light the canopy intercepts, CO2 and temperature; the stress-limited
// assimilate; leaf appearance and leaf area growth; the partitioning of each
// stage among leaves, stems, roots, tillers and grain; senescence and the
// plant totals; and the initialisations at heading and at grain filling.
// Tillering (tillering.cpp) and root growth (roots.cpp) are separate steps.
#include <algorithm>
#include <cmath>

#include "crop/crop.h"

namespace paddy::crop {
namespace {

constexpr real kLeafWeightPerArea = 0.0045f;      // (g/cm2) new leaves up to panicle initiation
constexpr real kLeafWeightPerAreaLate = 0.0055f;  // (g/cm2) new leaves from panicle initiation on
constexpr real kLeastAssimilate = 0.0001f;        // (g/day) keeps the tops/roots split of N demand defined
constexpr real kLeastGrainFillPop = 0.01f;        // (plants/m2) below it grain filling is not simulated
constexpr real kMostLeaves = 1.0e6f;              // far above any main stem: keeps the leaf count in range

// Everything the partitioning of one day reads and produces.
struct Day {
  const control::RunControl& rc;
  const input::Experiment& x;
  const weather::DailyWeather& wx;
  const soilwater::WaterStress& stress;
  const soilwater::Flood& fl;
  Crop& cr;
  bool nitrogen;
  real G;       // (cm2) potential leaf area growth
  real E;       // expansion limit of water, N and temperature
  real TE;      // temperature factor of expansion
  real TS;      // transplanting shock factor
  real GR = 0;  // (g) root growth of the day
};

// CO2 factor of photosynthesis: linear in the species table, held at its end
// values outside it.
real Co2Factor(const input::SpeciesParams& sp, real co2) {
  if (co2 <= sp.CO2X[1]) return sp.CO2Y[1];
  for (int i = 2; i <= 10; ++i) {
    if (co2 > sp.CO2X[i]) continue;
    const real x0 = sp.CO2X[i - 1], x1 = sp.CO2X[i];
    if (x1 <= x0) return sp.CO2Y[i];
    return sp.CO2Y[i - 1] + (co2 - x0) / (x1 - x0) * (sp.CO2Y[i] - sp.CO2Y[i - 1]);
  }
  return sp.CO2Y[10];
}

// Temperature factor of photosynthesis, from a day temperature weighted
// three to one towards the maximum; best at 26 degC.
real PhotosynthesisTempFactor(const weather::DailyWeather& wx) {
  const real T = 0.75f * wx.TempMax + 0.25f * wx.TempMin;
  return std::clamp(1 - 0.0025f * (T - 26) * (T - 26), 0.0f, 1.0f);
}

// Temperature factor of leaf expansion: 1 on days between 14 and 32 degC;
// otherwise summed over eight three-hour periods of the day's temperature
// curve.
real ExpansionTempFactor(const weather::DailyWeather& wx, real TB, const Arr<real, 8>& W) {
  const real TMX = wx.TempMax, TMN = wx.TempMin;
  if (TMN >= 14 && TMX <= 32) return 1.0f;
  if (TMX < TB) return 0;
  real TE = 0;
  for (int j = 1; j <= 8; ++j) {
    const real T = TMN + W[j] * (TMX - TMN);
    if (T > 14 && T <= 32) {
      TE += 0.125f;
    } else if (T >= TB && T < 14) {
      TE += 0.021f * (T - TB);
    } else if (T > 32 && T < 42) {
      TE += 0.0125f * (42 - T);
    }
  }
  return TE;
}

// Leaf appearance of the day; returns the increment I of the main-stem leaf
// number. Leaves come twice as fast while they are still being initiated.
real LeafAppearance(const input::SpeciesParams& sp, Crop& cr) {
  const real LN = cr.LeafNumber;
  real PF = 1.0f;
  if (LN < 5) {
    PF = 0.068f * LN + 0.56f;
  } else if (LN > 9) {
    PF = 0.1f * LN + 0.25f;
  }
  // A seedling with a leaf number far below 0 (planted implausibly deep)
  // would get a rate factor of 0 or below: no leaf appears.
  const real I = PF > 0 ? cr.DailyTT / (PF * sp.PHIN) : 0;
  const int stage = cr.CropStage;
  const bool initiating = stage < phase::kPanicleGrowth ||
                          (stage == phase::kPanicleGrowth && cr.StageTT < cr.PiToHeadingTT - 20 - sp.PHIN);
  cr.LeafNumber += initiating ? 2 * I : I;
  if (stage <= phase::kPanicleGrowth)
    cr.LeafCount = RoundChecked(std::clamp(cr.LeafNumber, 1.0f, kMostLeaves));
  return I;
}

// Potential leaf area growth (cm2) of a main stem with N leaves for a leaf
// increment I. A plant without a leaf yet grows no leaf area.
real PotentialLeafGrowth(real N, real I) {
  if (N <= 0) return 0;
  const real A = 9.678f * std::exp(-0.12f * N);
  return 3800 * 0.12f * A * std::exp(-A) / N * I;
}

// The tillers get nothing today.
void NoTillerGrowth(Crop& cr) {
  cr.TillerAssimilate = 0;
  cr.TillerLeafGrowth = 0;
  cr.TillerLeafAreaGrowth = 0;
  cr.TillerStemGrowth = 0;
}

// Adds the day's growth to the main stem. An organ cannot give more than it
// holds: when leaves or stems pass assimilate to the tillers, the main-stem
// pools stop at 0.
void GrowMainStem(Crop& cr, real PLAG, real GL, real GS) {
  cr.MainLeafArea = std::max(cr.MainLeafArea + PLAG, 0.0f);
  cr.MainLeafWeight = std::max(cr.MainLeafWeight + GL, 0.0f);
  cr.MainStemWeight = std::max(cr.MainStemWeight + GS, 0.0f);
}

// A main-stem leaf or stem gives at most what it holds today: debits GL and
// GS (g) are raised to -MainLeafWeight and -MainStemWeight. Returns what they
// could not give, which the receiving organs do without.
real CapDebits(const Crop& cr, real& GL, real& GS) {
  real unpaid = 0;
  if (GL < -cr.MainLeafWeight) {
    unpaid += -cr.MainLeafWeight - GL;
    GL = -cr.MainLeafWeight;
  }
  if (GS < -cr.MainStemWeight) {
    unpaid += -cr.MainStemWeight - GS;
    GS = -cr.MainStemWeight;
  }
  return unpaid;
}

// Stages 1 and 2 from the seventh leaf: what is left after leaves, stems
// and roots goes to the tillers, less the share of the roots while the
// transplanting shock lasts; then the main stem grows and the plant's leaf
// totals are summed.
void ShareWithTillers(Day& d, real X, real PLAG, real GL, real GS, real& GR) {
  Crop& cr = d.cr;
  if (X <= 0) {
    NoTillerGrowth(cr);
  } else {
    GR += (1 - d.TS) * X;
    cr.TillerAssimilate = d.TS * X;
    Tillering(d.x.Cult, d.wx, d.stress, d.fl, GL, PLAG, cr);
  }
  GrowMainStem(cr, PLAG, GL, GS);
  cr.TotalLeafArea = cr.TillerLeafArea + cr.MainLeafArea;
  cr.LeafWeight = cr.TillerLeafWeight + cr.MainLeafWeight;
}

// Stage 1, emergence to the end of the juvenile phase: leaves and roots, the
// seed reserve paying for leaves the assimilate cannot; from the seventh leaf
// stems and tillers too.
void PartitionJuvenile(Day& d) {
  Crop& cr = d.cr;
  const real A = cr.Assimilate, E = d.E, TS = d.TS;
  real PLAG = d.G * E * TS;
  real GL = kLeafWeightPerArea * PLAG;
  real GR = std::max(0.35f * A, A - GL);
  if (cr.SeedReserve > 0) {
    cr.SeedReserve += A - GL - GR;
    if (cr.SeedReserve < 0) {
      GL = 0.65f * A;
      cr.SeedReserve = 0;
      GR = A - GL;
      PLAG = GL / kLeafWeightPerArea * TS * E;
    }
  }
  if (cr.LeafNumber <= 6 || TS < 1) {
    GrowMainStem(cr, PLAG, GL, 0);
    cr.TotalLeafArea = cr.MainLeafArea;
    cr.LeafWeight = cr.MainLeafWeight;
    cr.StemWeight = cr.MainStemWeight;
  } else {
    if (GL > 0.6f * A) {
      GL = 0.6f * A;
      PLAG = GL / kLeafWeightPerArea * E;
    }
    GR = 0.25f * A;
    if (GL < 0.4f * A * TS) {
      GL = 0.4f * TS * A;
      PLAG = GL / kLeafWeightPerArea * E;
    }
    const real GS = 0.15f * GL;
    const real X = A - GL - GR - GS;
    ShareWithTillers(d, X, PLAG, GL, GS, GR);
    cr.StemWeight = cr.MainStemWeight;
  }
  d.GR = GR;
}

// Stage 2, to panicle initiation: from the seventh leaf the tillers are
// guaranteed a share that grows with the cultivar's tillering.
void PartitionInduction(Day& d) {
  Crop& cr = d.cr;
  const real A = cr.Assimilate, E = d.E, TS = d.TS;
  real PLAG = d.G * E * TS;
  real GL = kLeafWeightPerArea * PLAG;
  real GS = 0, GR = 0;
  if (cr.LeafNumber > 6) {
    GR = 0.2f * A;
    if (GL > 0.45f * A) {
      GL = 0.45f * A;
      PLAG = GL / kLeafWeightPerArea * TS * E;
    }
    GS = 0.15f * GL;
    real X = A - GL - GS - GR;
    const real T = 0.25f * A * d.x.Cult.TilleringCoef * cr.NStressExpansion;
    if (X < T) {
      X += T;
      GL -= T / 2;
      GS -= T / 2;
      X -= CapDebits(cr, GL, GS);
      PLAG = GL / kLeafWeightPerArea * TS * E;
    }
    ShareWithTillers(d, X, PLAG, GL, GS, GR);
    cr.StemWeight = cr.TillerStemWeight + cr.MainStemWeight;
  } else {
    if (GL > 0.6f * A) {
      GL = 0.6f * A;
      PLAG = GL / kLeafWeightPerArea * TS * E;
    }
    GS = 0.15f * GL;
    GR = A - GL - GS;
    GrowMainStem(cr, PLAG, GL, GS);
    cr.TotalLeafArea = cr.MainLeafArea;
    cr.LeafWeight = cr.MainLeafWeight;
    cr.StemWeight = cr.MainStemWeight;
  }
  cr.TillerCarry = 0;
  d.GR = GR;
}

// Stage 3, panicle initiation to heading: the stems elongate; what the
// tillers did not use yesterday returns to the main stem's leaves and stems.
void PartitionPanicle(Day& d) {
  Crop& cr = d.cr;
  const real A = cr.Assimilate, E = d.E;
  const real carry = cr.TillerCarry;
  real PLAG = carry * 0.65f / kLeafWeightPerAreaLate + d.G * E;
  const real GR = 0.15f * A;
  real GL = kLeafWeightPerAreaLate * PLAG;
  real GS = std::min(0.65f * A,
                     0.35f * carry + std::min(d.TE, d.stress.WaterStressExpansion) * cr.DailyTT * 0.0015f);
  if (cr.StageTT > 249 && GL > 0.35f * A) {
    GL = 0.35f * A;
    PLAG = GL / kLeafWeightPerAreaLate * E;
  }
  real X = A - GL - GS - GR;
  const real Y = A - GR;
  if (X <= 0) {
    X = 0.4f * GL + 0.6f * GS;
    GL = 0.6f * GL;
    GS = Y - GL - X;
    PLAG = GL / kLeafWeightPerAreaLate * E;
  }
  // The tillers' share follows the cultivar's tillering; the difference
  // comes from (or goes to) leaves and stems in proportion to their growth.
  real XT = d.x.Cult.TilleringCoef * X;
  if (Y < XT) {
    GL = GS = PLAG = 0;
    XT = Y;
  } else if (XT != X && GL + GS > 0) {
    const real D = XT - X;
    const real dGL = D * GL / (GL + GS), dGS = D * GS / (GL + GS);
    GL -= dGL;
    GS -= dGS;
    XT -= CapDebits(cr, GL, GS);
    PLAG = GL / kLeafWeightPerAreaLate * E;
  }
  GrowMainStem(cr, PLAG, GL, GS);
  if (XT <= 0) {
    NoTillerGrowth(cr);
  } else {
    cr.TillerAssimilate = XT;
    Tillering(d.x.Cult, d.wx, d.stress, d.fl, GL, PLAG, cr);
  }
  cr.TillerCarry = std::max(X - cr.TillerAssimilate, 0.0f);
  cr.LeafWeight = cr.TillerLeafWeight + cr.MainLeafWeight;
  cr.StemWeight = cr.TillerStemWeight + cr.MainStemWeight;
  cr.TotalLeafArea = cr.TillerLeafArea + cr.MainLeafArea;
  const real r = cr.StageTT / cr.PiToHeadingTT;
  cr.SenescenceFloor = r * r * 0.005f * cr.TotalLeafArea;
  d.GR = GR;
}

// Stage 4, heading to the beginning of grain filling: no new main-stem
// leaves; assimilation declines, stems and tillers take what roots leave.
void PartitionFlowering(Day& d) {
  Crop& cr = d.cr;
  const real GFTT = d.x.Cult.GrainFillTT;
  cr.Assimilate *= 1 - 0.25f * cr.StageTT / (GFTT + 150);
  const real A = cr.Assimilate;
  real GS = std::min(d.TE, d.stress.WaterStressPhoto) * cr.DailyTT * 0.001f;
  const real GR = 0.15f * A;
  real X = A - GS - GR;
  if (X < 0) {
    X = 0;
    GS = A - GR;
  }
  const real T = 0.1f * A * d.x.Cult.TilleringCoef * cr.NStressExpansion;
  if (X < T) {
    X += T;
    GS -= T;
    real GL = 0;
    X -= CapDebits(cr, GL, GS);
  }
  if (X <= 0) {
    NoTillerGrowth(cr);
  } else {
    cr.TillerAssimilate = X;
    Tillering(d.x.Cult, d.wx, d.stress, d.fl, 0, 0, cr);
  }
  cr.TotalLeafArea += cr.TillerLeafAreaGrowth;
  cr.LeafWeight = cr.TillerLeafWeight + cr.MainLeafWeight;
  GrowMainStem(cr, 0, 0, GS);
  cr.StemWeight = cr.TillerStemWeight + cr.MainStemWeight;
  const real r = cr.StageTT / (GFTT + 150);
  cr.SenescenceFloor = (r * r * 0.95f + 0.015f) * cr.TotalLeafArea;
  d.GR = GR;
}

// Stage 5, grain filling: the main-stem grains fill from the day's
// assimilate and the stem reserve until 0.9 x GrainFillTT; after that all
// assimilate goes to the tillers' grain. Returns false when the population is
// too small to fill grain (the day's growth then ends).
bool PartitionGrainFilling(Day& d) {
  Crop& cr = d.cr;
  if (cr.PlantPop <= kLeastGrainFillPop) return false;
  const input::Cultivar& cv = d.x.Cult;
  const real GFTT = cv.GrainFillTT, KWP = cv.KernelWeightPot;
  cr.Assimilate *= 1 - 0.45f * cr.StageTT / GFTT;
  const real A = cr.Assimilate;
  const real r = (cr.StageTT + 150) / (GFTT + 150);
  cr.SenescenceFloor = (r * r * 0.85f + 0.015f) * cr.TotalLeafArea;
  const real TM = d.rc.TempMean;
  real FG = 1.0f;
  if (TM < 20) {
    FG = (TM - 7) / 13;
  } else if (TM > 32) {
    FG = 1 - (TM - 32) / 40;
  }
  FG = std::max(FG, 0.0f);
  cr.GrainFillTempFactor = FG;

  if (cr.StageTT >= 0.9f * GFTT) {
    // Main-stem grains are finished: the tillers fill theirs.
    cr.TillerGrainGrowth = 0;
    cr.TillerStemGrowth = 0;
    cr.TillerLeafGrowth = 0;
    cr.TillerAssimilate = A;
    if (A > 0) Tillering(cv, d.wx, d.stress, d.fl, 0, 0, cr);
    cr.StemWeight += cr.TillerStemGrowth;
    cr.TillerGrainWeight += cr.TillerGrainGrowth;
    cr.GrainWeight += cr.TillerGrainGrowth;
    cr.TillerKernelsFilled = cr.TillerGrainWeight / KWP * 0.65f + cr.KernelsFilled;
    // The tillers' late grain takes no N of its own: the grain N is moved
    // with the main-stem grain growth only.
    return true;
  }

  // Main-stem grain filling. Tiller grains join after 75 degC day, or once
  // the main-stem grains are as good as filled.
  const real KF = cr.KernelsFilled;
  const real B =
      (cr.StageTT >= 75 || cr.MainStemGrains <= KF) ? cr.TillerGrains + cr.MainStemGrains : cr.MainStemGrains;
  const real WSP = d.stress.WaterStressPhoto;
  real GG = (B - KF) * cr.GrainFillRate * cr.DailyTT * FG * WSP;
  if (cr.GrainsPerPlant < cr.GrainWeight / (1.05f * KWP)) GG = 0;
  const real GR = (0.2f - 0.1f * WSP) * A;
  const real X = A - GG - GR;
  real leaf = 0, stem = 0;  // (g) change of main-stem leaves and of stems
  if (X >= 0) {
    cr.StemReserve += std::min(0.0025f * cr.StageTT + 0.5f, 1.0f) * X;
    stem = X;
  } else if (cr.StemReserve <= 0) {
    GG = A - GR;
  } else {
    // The grain draws on the stem reserve; leaves and stems give it up.
    cr.StemReserve += X;
    leaf = 0.15f * X;
    stem = 0.85f * X;
    if (cr.StemReserve < 0) {
      GG += cr.StemReserve;
      cr.StemReserve = 0;
    }
  }
  // Leaves and stems give the grain at most what they hold.
  if (leaf < -cr.MainLeafWeight) {
    GG -= -cr.MainLeafWeight - leaf;
    leaf = -cr.MainLeafWeight;
  }
  if (stem < -cr.StemWeight) {
    GG -= -cr.StemWeight - stem;
    stem = -cr.StemWeight;
  }
  cr.MainLeafWeight += leaf;
  cr.LeafWeight = cr.TillerLeafWeight + cr.MainLeafWeight;
  cr.StemWeight += stem;
  cr.GrainWeight += GG;
  cr.KernelsFilled = cr.GrainWeight / KWP * 0.65f;
  if (d.nitrogen && GG != 0) GrainNitrogen(cv, d.wx, TM, GG, cr);
  d.GR = GR;
  return true;
}

// Senescence of leaf area, the leaf area index, roots and the plant totals.
// The tops never lose weight in Biomass: on a day they would, the senesced
// leaf weight is not taken off.
void SenescenceAndTotals(Day& d) {
  Crop& cr = d.cr;
  const control::RunControl& rc = d.rc;
  const soilwater::WaterStress& stress = d.stress;
  cr.Assimilate = std::max(cr.Assimilate, kLeastAssimilate);
  cr.TopsPotAssim = (1 - d.GR / cr.Assimilate) * cr.AssimilatePot;
  cr.RootPotAssim = cr.AssimilatePot - cr.TopsPotAssim;

  const int stage = cr.CropStage;
  const real LAI = cr.LeafAreaIndex;
  const real SW = 0.95f + 0.05f * stress.WaterStressPhoto;
  const real SN = (stage >= phase::kFlowering && LAI >= 2) ? 0.925f + 0.075f * cr.NStressExpansion
                                                           : 0.995f + 0.005f * cr.NStress;
  real SL = 1.0f;
  if (stage < phase::kFlowering) {
    if (LAI > 5) SL = 1 - 0.005f * (LAI - 5);
  } else {
    SL = 1 - 0.0075f * LAI;
  }
  SL = std::max(SL, 0.925f);
  real SC = 1.0f;
  if (rc.TempMean <= 6) SC = 1 - (6 - rc.TempMean) / 6;
  if (d.wx.TempMin <= 0) SC = 0;
  SC = std::max(SC, 0.0f);
  const real S = std::min({SN, SC, SL, SW});
  cr.SenWater = SW;
  cr.SenCold = SC;
  cr.SenNitrogen = SN;

  cr.SenescedLeafArea += (1 - S) * (cr.TotalLeafArea - cr.SenescedLeafArea);
  cr.SenescedLeafArea = std::min(std::max(cr.SenescedLeafArea, cr.SenescenceFloor), cr.TotalLeafArea);
  cr.LeafAreaIndex = (cr.TotalLeafArea - cr.SenescedLeafArea) * cr.PlantPop * 0.0001f;

  const real leafBefore = cr.LeafWeight;
  const real senescedWeight = 0.00045f * cr.SenescedLeafArea;  // (g)
  if (senescedWeight < cr.LeafWeight) cr.LeafWeight -= senescedWeight;
  cr.RootWeight = cr.RootWeight + 0.5f * d.GR - 0.005f * cr.RootWeight;
  cr.PanicleWeight = cr.GrainWeight + cr.PanicleStructure;
  const real tops = cr.StemWeight + cr.LeafWeight + cr.PanicleWeight;
  if (tops < cr.Biomass) {
    cr.LeafWeight = leafBefore;
  } else {
    cr.Biomass = tops;
  }
  cr.TopsWeight = cr.StemWeight + cr.LeafWeight + cr.PanicleWeight;
  const real plant = cr.LeafWeight + cr.RootWeight + cr.StemWeight + cr.PanicleWeight;
  cr.TopsFraction = plant > 0 ? cr.TopsWeight / plant : 1.0f;
}

}  // namespace

void Growth(const DayInputs& d, const soilwater::WaterStress& stress, const phosphorus::Phosphorus& p,
            Crop& cr, soiln::SoilN& n) {
  const control::RunControl& rc = d.rc;
  const input::Experiment& x = d.x;
  const input::SpeciesParams& sp = d.sp;
  const weather::DailyWeather& wx = d.w.Day;
  // The daily loop calls growth only for plants in the field before maturity.
  if (!(cr.PlantPop > 0 && GrowingPhase(cr.CropStage)))
    throw InternalError("growth: no growing crop in the field");
  const bool nitrogen = x.NitrogenSwitch == 'Y';
  cr.DailyRootGrowth = 0;
  if (nitrogen) NitrogenDemandAndStress(cr);

  // Potential assimilation from the light intercepted by the canopy; wide
  // rows of a sparse crop let more light through.
  const real PAR = std::max(0.5f * wx.SolarRad, 0.0f);  // (MJ/m2)
  const real a = std::min(0.001f * cr.PlantPop + 0.5f, 1.0f);
  const real k = cr.RowExtinction(-0.85f * a * cr.RowSpacing, util::Exp);
  const real LAI = cr.LeafAreaIndex;
  const real I = 1 - std::min(std::exp(-LAI * k), std::exp(-0.625f * LAI));
  const real C = Co2Factor(sp, wx.Co2Ppm);
  const real PP = cr.PopulationPower(cr.PlantPop, [](real P) { return std::pow(P, 0.975f); });
  cr.AssimilatePot = I * 6.85f * std::pow(PAR, 0.65f) / PP * C;
  const real PT = PhotosynthesisTempFactor(wx);
  cr.Assimilate = std::min({cr.NStress, p.PStressPhoto, stress.WaterStressPhoto, PT}) * cr.AssimilatePot;

  const real TE = ExpansionTempFactor(wx, cr.TempBase, cr.HourWeights);
  cr.ExpansionTempFactor = TE;
  UpdateTransplantShock(rc, x, sp, wx, cr);

  const real dLN = LeafAppearance(sp, cr);
  const real G = PotentialLeafGrowth(cr.LeafNumber, dLN);
  const real E = std::min({cr.NStressExpansion, TE, stress.WaterStressExpansion});

  Day day{rc, x, wx, stress, d.fl, cr, nitrogen, G, E, TE, cr.Sh.TransplantShock};
  switch (cr.CropStage) {
    case phase::kJuvenile:
      PartitionJuvenile(day);
      break;
    case phase::kInduction:
      PartitionInduction(day);
      break;
    case phase::kPanicleGrowth:
      PartitionPanicle(day);
      break;
    case phase::kFlowering:
      PartitionFlowering(day);
      break;
    case phase::kGrainFilling:
      if (!PartitionGrainFilling(day)) return;
      break;
    default:
      return;
  }
  SenescenceAndTotals(day);
  cr.DailyRootGrowth = day.GR;

  if (nitrogen) {
    if (cr.FieldUptake) NitrogenUptake(x, d.sw, d.fl, cr, n);
    if (cr.TopsWeight > 0) cr.StoverNConc = cr.StoverN / cr.TopsWeight;
    if (cr.RootWeight > 0) cr.RootNConc = cr.RootN / cr.RootWeight;
  }
}

void InitialiseAtHeading(Crop& cr) {
  cr.TopsFraction = 1.0f;
  cr.TillerCount = std::min(cr.TillerCount, cr.TillerCap);
  // Tillers bear at least as many grains as the main stem.
  if (cr.MainStemGrains > 0 && cr.GrainsPerPlant / cr.MainStemGrains < 2) {
    cr.GrainsPerPlant = 2 * cr.MainStemGrains;
    cr.TillerGrains = cr.GrainsPerPlant - cr.MainStemGrains;
  }
}

void InitialiseGrainFilling(const input::Experiment& x, Crop& cr) {
  const input::Cultivar& cv = x.Cult;
  const real KWP = cv.KernelWeightPot, TC = cv.TilleringCoef;
  cr.GrainFillRate = KWP / (0.95f * cv.GrainFillTT);
  if (cv.SpikeletCoef < 50) cr.GrainFillRate = (KWP / cv.GrainFillTT) * cv.SpikeletCoef / 50;
  cr.Rep.StoverNConcAtFill = cr.StoverNConc;
  cr.Rep.MinNConcAtFill = cr.MinNConc;
  cr.KernelsFilled = 0;
  cr.TillerKernelsFilled = 0;
  // No more tillers than the stems can carry.
  if (0.75f * TC * cr.MainStemWeight > 0)
    cr.TillerCount = std::min(cr.TillerCount, cr.StemWeight / (0.75f * TC * cr.MainStemWeight));

  // Reserves moved from leaves and stems into the panicle; drought around
  // flowering leaves less to move. The stems keep at least 35 grain weights.
  const real W =
      std::max(cr.StressIndexTable[phase::kPanicleGrowth][2], cr.StressIndexTable[phase::kFlowering][2]);
  const real g = std::min(cv.SpikeletCoef / 50, 1.0f);
  const real h = 0.65f * g;
  const real K = 35 * KWP;  // (g) least stem weight after the move
  real Q = std::min((1 - 0.5f * W) * (0.2f * cr.MainLeafWeight + 0.4f * cr.MainStemWeight) * g,
                    h * cr.MainStemWeight);
  const real tillerBase = TC * cr.MainStemWeight;
  real Qt = tillerBase > 0 ? std::max(Q * cr.TillerStemWeight / tillerBase, 0.0f) : 0;
  if (cr.StemWeight - (Q + Qt) >= K) {
    cr.MainStemWeight -= Q;
    cr.TillerStemWeight -= Qt;
  } else {
    // Stems lighter than K keep all they have: nothing is moved, and no
    // stem gains weight.
    const real KS = std::min(K, cr.StemWeight);
    const real E = cr.StemWeight - KS;
    if (Qt > 0) {
      cr.MainStemWeight = std::min(KS * Q / Qt, KS);
      Q = std::min(E * Q / Qt, E);
    } else {
      cr.MainStemWeight = KS;
      Q = E;
    }
    cr.TillerStemWeight = KS - cr.MainStemWeight;
    Qt = E - Q;
  }
  cr.StemWeight = cr.TillerStemWeight + cr.MainStemWeight;
  cr.PanicleStructure = Q + Qt;
  cr.StemReserve = std::min(cr.StemWeight, h * cr.PanicleStructure);

  // The first grain, with its N from the stover down to the stover's least.
  if (cr.GrainsPerPlant > 0) {
    cr.GrainWeight = h * cr.PanicleStructure;
    cr.GrainN = 0.011f * cr.GrainWeight;
    const real least = (cr.TopsWeight - cr.GrainWeight) * cr.MinNConc;  // (g N)
    if (cr.StoverN - cr.GrainN < least) {
      // A stover already at or below its least N gives none.
      cr.GrainN = std::max(cr.StoverN - least, 0.0f);
      cr.StoverN -= cr.GrainN;
    } else {
      cr.StoverN -= cr.GrainN;
    }
    if (x.NitrogenSwitch == 'Y' && cr.GrainWeight > 0 && cr.GrainN / cr.GrainWeight < 0.011f)
      cr.GrainWeight = cr.GrainN / 0.011f;
    if (cr.GrainWeight > 0) cr.Rep.GrainNPct = cr.GrainN / cr.GrainWeight * 100;
  } else {
    cr.GrainWeight = 0;
    cr.GrainN = 0;
  }
  cr.PanicleStructure -= cr.GrainWeight;
  cr.TopsWeight -= cr.GrainWeight;
  if (cr.TopsWeight > 0) cr.StoverNConc = cr.StoverN / cr.TopsWeight;
  cr.SlowFillDays = 0;
  cr.FillStarted = false;
}

}  // namespace paddy::crop

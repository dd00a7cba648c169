// The daily P step: fertilizer P into the fertilizer pool, the crop's supply,
// demand and uptake of labile P with the P stress factor, root P returned to
// the residue pools, the first-order exchanges between the pools of every
// layer, erosion and runoff from the top layer, and the P balance check.
#include "phosphorus/phosphorus.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "util/layout.h"

namespace paddy::phosphorus {
namespace {

using util::Layout;

constexpr Layout kApplied{
    "/,1X,' Applied on ',I5,1X,'kg = ',F6.2,1X,'material = ',A5,/,1X,' Amount added to-date = ',F6.2,/,1X,"
    "' Layer of incorporation = ',I2,/,1X,' Todays additions (kg):',/,1X,' Layer #  kg'"};
constexpr Layout kAddition{"5X,I2,1X,F5.2"};
constexpr Layout kBalanceHead{
    "/,11X,'+',49('-'),'+',/,11X,'|   Error    =',F13.7,' Day = ',I5,' "
    "(chem_err)|',/,11X,'+',49('-'),'+',/,/"};
constexpr Layout kBalanceLine{"2X,A,F13.7"};

// The value also serves as the rounding allowance in the checks on placement shares and on
// returned root P, so changing it moves those checks too.
constexpr double kTiny = 1e-6;              // (mg P/kg) a pool below this exchanges nothing
constexpr double kBalanceTolerance = 1e-4;  // (kg P/ha) the largest error the balance passes
constexpr real kGrainConc = 0.002f;         // (g P/g) optimum P concentration of the grain
// (g P/g) optimum P concentration of the vegetative tops against growth stage.
constexpr real kStageOfConc[3] = {1, 3, 6};
constexpr real kVegetativeConc[3] = {0.0043f, 0.003f, 0.0006f};

// A value as a free-form console line writes it.
std::string Free(double v) {
  // The longest result, a blank, a sign, nine digits with a point and a three-digit exponent,
  // takes 17 characters, so 32 leave room to spare.
  char b[32];
  std::snprintf(b, sizeof b, " %.9g", v);
  return b;
}

// The first layer whose bottom is at or below the depth, at most NL.
int ContainingLayer(double depth, int NL, const Layers<double>& bottom) {
  for (int L = 1; L <= NL; ++L)
    if (bottom[L] >= depth) return L;
  return NL;
}

// In run mode N only the day of the year counts: 1987150 and 1992150 both leave 150, so one
// schedule serves every simulated year. Other modes need the full date to match.
bool Due(YearDay date, YearDay today, char runMode) {
  return runMode == 'N' ? date % 1000 == today % 1000 : date == today;
}

void Apply(int k, YearDay today, char runMode, Phosphorus& p, util::Console& console) {
  Schedule& plan = p.Plan;
  const int NL = p.LayerCount;
  // The entry counts as done even when its amount is zero or less; otherwise it would stay next in
  // line and block the entries after it.
  plan.LastApplied = k;
  const double A = plan.Amount[k];
  Layers<double> added, share;
  p.FertilizerToDate += A;
  if (A <= 0) return;
  const double d = plan.Depth[k];
  const int K = ContainingLayer(d, NL, p.Bottom);
  double sum = 0;
  for (int L = 1; L <= K; ++L) {
    // Surface P has depth 0, for which ContainingLayer gives layer 1. It takes the whole amount
    // here, because the formulas below would divide by zero.
    if (d == 0) {
      share[L] = 1;
    } else if (p.Bottom[L] < d) {
      // A layer wholly above the depth gets its part of the mixed thickness. With bottoms at 5, 15
      // and 30 cm and a depth of 20 cm the shares are 5/20, 10/20 and, from the branch below, (20
      // - 15)/20, which sum to 1. When the depth lies below the profile, the divisor becomes the
      // profile's bottom, so the full amount still lands in the soil.
      share[L] = p.Thickness[L] / std::min(d, p.Bottom[NL]);
    } else {
      share[L] = (d - p.Top[L]) / d;
    }
    sum += share[L];
  }
  if (std::fabs(sum - 1) > kTiny) {
    console.diagnose("phosphorus placement", "the shares of the P application's layers sum to" + Free(sum));
    console.line(" *Error* sum_prof = " + Free(sum));
    console.waitEnter();
  }
  for (int L = 1; L <= K; ++L) {
    added[L] = A * share[L];
    // The amount is in kg P/ha while the pools are in mg P/kg soil; the inverse mass factor of the
    // same layer converts it.
    p.Pool.ch_fert[L] += added[L] * p.InverseMassFactor[L];
  }
  console.clearScreen();
  console.write(kApplied.format({today % 100000, A, plan.Material[k], p.FertilizerToDate, K}));
  for (int L = 1; L <= NL; ++L) console.write(kAddition.format({L, added[L]}));
  if (runMode != 'F' && runMode != 'Q' && runMode != 'N') console.waitEnter();
}

// Steps 1 to 9: uptake and the crop's P.
void PlantP(const CropMasses& m, const Layers<real>& rlv, const Layers<real>& waterUptake, Phosphorus& p,
            util::Console& console) {
  const RateConstants& k = p.Rates;
  Pools& q = p.Pool;
  const int NL = p.LayerCount;
  const double Wt = m.Tops, Wr = m.Roots, G = m.Grain;

  double S = 0;
  for (int L = 1; L <= NL; ++L) {
    // The water limit reaches 1 once a layer gives up 1/200 of its thickness in a day: 0.05 cm
    // from a 10 cm layer is 0.05 x 200 / 10 = 1.
    double a = std::min(1.0, waterUptake[L] * 200 / p.Thickness[L]);
    // exp(-0) is 1: a layer without roots needs no exp.
    double b = (p.Bottom[1] / p.Bottom[L]) * (1 - (rlv[L] == 0 ? 1.0 : std::exp(-6.0 * rlv[L])));
    // The tighter of the water and root limits applies, not their product. Because it is at most
    // 1, supply cannot exceed the dissolved share of the layer's labile P.
    p.Supply[L] = std::min(a, b) * q.ch_labile[L] * p.MassFactor[L] * k.fr_labile_in_sol;
    S += p.Supply[L];
    p.LayerUptake[L] = 0;
  }

  // The table gives the vegetative optimum for the stage: stage 2 lies halfway between 0.0043 and
  // 0.003, so cv is 0.00365.
  const real cv = TabexAG(kStageOfConc, kVegetativeConc, static_cast<real>(m.Stage), 3, console);
  const double cg = kGrainConc;
  // Mean of the vegetative and grain optima weighted by mass. Tops of 5000 with 2000 of grain, at
  // cv 0.001 and cg 0.002, give 0.0006 + 0.0008 = 0.0014. The caller ensures that Wt is above 0.
  const double co = cv * (Wt - G) / Wt + G * cg / Wt;
  p.OptimumConc = co;

  const double W = Wt + Wr;
  // Before its first uptake the crop is taken to hold exactly its optimum P, so it starts without
  // stress. DailyP adds the same amount to the balance reference afterwards.
  const double P = p.FirstUptake ? co * W : p.PlantP;
  double demand = 0;
  if (P / W < co) {
    demand = (co - P / W) * W;
    double r = std::min(1.0, S / std::max(demand, 1e-6));
    // With r between 0 and 1 the factor also stays between 0 and 1, and it falls slowly at first:
    // half the demand met gives 1 - 0.5^4 = 0.9375, none gives 0.
    p.PStressPhoto = static_cast<real>(1 - std::pow(r - 1, 4));
  } else {
    p.PStressPhoto = 1;
  }

  const double U = std::min(demand, S);
  double R = 0;
  for (int L = 1; L <= NL; ++L) {
    if (S > 0) q.ch_labile[L] -= p.Supply[L] / S * U * p.InverseMassFactor[L];
    // Labile P is never left below its initial value: the crop pays the refill.
    if (q.ch_labile[L] < q.ch_labile_0[L]) {
      // The refill is summed in kg P/ha and taken off the uptake below. With U = 0.5 and R = 0.2
      // the crop gains 0.3. The pool exchanges can also leave labile P below its initial value, so
      // R may exceed U and the net uptake may be negative.
      R += (q.ch_labile_0[L] - q.ch_labile[L]) * p.MassFactor[L];
      q.ch_labile[L] = q.ch_labile_0[L];
    }
  }
  const double N = U - R;
  p.CumUptakeTops += N * Wt / W;

  const double D = cv * Wr + cg * G + (Wt - G) * cv;  // (kg P/ha) optimum P content of the crop
  // The P held before today's uptake is divided between the organs in proportion to their optimum
  // contents; the roots' part is cv x Wr out of D.
  p.RootP = cv * P * Wr / D;
  p.DeadP = k.k_live_2_dead * p.RootP;
  p.PlantP = N + P - p.DeadP;
  if (p.PlantP < 0) {
    console.diagnose("plant phosphorus", "plant P is negative:" + Free(p.PlantP) + " kg P/ha");
    console.line(" Plant P is negative [chem_par]");
    console.waitEnter();
  }

  if (S > 0) {
    double sum = 0;
    for (int L = 1; L <= NL; ++L) {
      // The net uptake is spread by supply, so a layer's figure is not its own withdrawal less its
      // own refill; only the sum over the layers matches N.
      p.LayerUptake[L] = N * p.Supply[L] / S;
      sum += p.LayerUptake[L];
    }
    if (std::fabs(sum - N) > 0.001) {
      console.diagnose("phosphorus uptake",
                       "the layers' P uptake sums to" + Free(sum) + " kg P/ha, not" + Free(N));
      console.line(" Error in per layer uptake [chem_par]");
      console.waitEnter();
    }
  }

  // Dead roots return their P to the residue pools by root length.
  double roots = 0, returned = 0;
  for (int L = 1; L <= NL; ++L) roots += rlv[L];
  for (int L = 1; L <= NL; ++L) {
    // The caller requires roots in layer 1, so the total root length is above 0 here. An empty
    // layer has an inverse mass factor of 0 and receives nothing.
    double x = rlv[L] / roots * p.DeadP * p.InverseMassFactor[L];
    // The rapid and slow residue pools share the P as 1.7 to 1.0, about 63 and 37 percent; the two
    // fractions must sum to 1 or P is lost.
    q.ch_res_rap[L] += x * 1.7 / 2.7;
    q.ch_res_slo[L] += x * 1.0 / 2.7;
    returned += x * p.MassFactor[L];
  }
  if (std::fabs(returned - p.DeadP) > kTiny) {
    console.diagnose("root phosphorus", "the P returned by dead roots differs from their P by" +
                                            Free(returned - p.DeadP) + " kg P/ha");
    console.line(" diff = " + Free(returned - p.DeadP));
    console.waitEnter();
  }
  // This P now sits in the residue pools, where the balance counts it, so it must not be carried
  // on as a separate amount.
  p.DeadP = 0;

  // The optimum P of the harvested parts is scaled by the crop's actual P over its optimum content
  // D, so a crop at half its optimum yields half that P.
  p.HarvestableP = (cg * m.HarvestGrain + cv * m.HarvestStover) * p.PlantP / D;
  if (p.PlantP < p.HarvestableP) {
    console.diagnose("harvested phosphorus",
                     "harvested P" + Free(p.HarvestableP) + " exceeds plant P" + Free(p.PlantP) + " kg P/ha");
    console.line(" Harvest chemical exceeded live plant chemical [chem_par]");
    console.waitEnter();
  }
}

}  // namespace

CropMasses MassesOfTheDay(const control::RunControl& rc, const input::Experiment& x, const crop::Crop& cr) {
  const real f = rc.AreaFactor;
  CropMasses m;
  m.Tops = f * cr.Biomass;
  m.Roots = f * cr.RootWeight;
  m.Grain = f * cr.GrainWeight;
  // Stover is the tops without grain: 8000 kg/ha of tops with 3000 of grain and 50 percent removed
  // gives 2500.
  m.HarvestStover = f * (cr.Biomass - cr.GrainWeight) * x.ByproductHarvestPct / 100;
  m.HarvestGrain = x.ProductHarvestPct * (f * cr.GrainWeight) / 100;
  m.Stage = cr.CropStage;
  return m;
}

void PoolExchange(double& A, double& B, double kAB, double kBA, double rateFactor) {
  // Both flows are worked out before either pool changes, so the sum is kept. A = 10, B = 4, rates
  // 0.1 and 0.001 and factor 1 move 1 forward and 0.004 back, leaving 9.004 and 4.996.
  const double forward = A > kTiny ? A * kAB * rateFactor : 0;
  const double backward = B > kTiny ? B * kBA * rateFactor : 0;
  A = A - forward + backward;
  B = B + forward - backward;
}

real TabexAG(const real* xs, const real* ys, real x, int n, util::Console& console) {
  // The search stops at the last pair, so i stays within the table. It needs at least two points
  // and strictly increasing xs, since their difference is a divisor.
  int i = 1;  // 0-based: the pair (i - 1, i)
  while (i < n - 1 && x > xs[i]) ++i;
  const real y = ys[i - 1] + (ys[i] - ys[i - 1]) * (x - xs[i - 1]) / (xs[i] - xs[i - 1]);
  if (y <= 0) {
    console.diagnose("phosphorus concentration",
                     "the optimum P concentration interpolated at" + Free(x) + " is" + Free(y));
    console.line(" Interpolated y is non-positive [tabex_AG]");
    console.line(" number of points = " + Free(n) + " unknown x = " + Free(x));
    std::string xsText = " array of x = ", ysText = " array of y = ";
    for (int j = 0; j < n; ++j) {
      xsText += Free(xs[j]);
      ysText += Free(ys[j]);
    }
    console.line(xsText);
    console.line(ysText);
    console.waitEnter();
  }
  return y;
}

void ApplyFertilizer(const control::RunControl& rc, Phosphorus& p, util::Console& console) {
  const Schedule& plan = p.Plan;
  const int next = plan.LastApplied + 1;
  // Cleared before the test for a due entry; otherwise an earlier day's amount would enter today's
  // balance again.
  p.FertilizerToday = 0;
  // Only the entry after the last one applied is tested, once a day, so the schedule must be in
  // date order with distinct dates. The count is checked before the date is read.
  if (plan.Count < 1 || next > plan.Count || !Due(plan.Date[next], rc.Today, rc.RunMode)) return;
  Apply(next, rc.Today, rc.RunMode, p, console);
  p.FertilizerToday = plan.Amount[next];
}

void PlantAndTransformations(const CropMasses& m, const Layers<real>& rlv, const Layers<real>& waterUptake,
                             Phosphorus& p, util::Console& console) {
  p.DeadP = p.ErodedP = p.RunoffP = p.OptimumConc = 0;
  // A crop without tops (no field population) takes up nothing: its
  // concentrations would divide by zero.
  const bool emerged = m.Stage >= crop::phase::kJuvenile && m.Stage <= crop::phase::kMaturity;
  if (rlv[1] > 0 && emerged && m.Tops > 0) PlantP(m, rlv, waterUptake, p, console);

  const RateConstants& k = p.Rates;
  const double rf = p.RateFactor;
  Pools& q = p.Pool;
  for (int L = 1; L <= p.LayerCount; ++L) {
    // The exchanges run in sequence, each on the pools the previous one left. With factor 1 and
    // default rates, 10 in fertilizer puts 5 into an empty labile pool, and the next line already
    // passes 0.5 of it on. Reordering changes the pools but not their total.
    PoolExchange(q.ch_fert[L], q.ch_labile[L], k.k_fert_2_labile, 0, rf);
    PoolExchange(q.ch_labile[L], q.ch_in_act[L], k.k_labile_2_in_act, k.k_in_act_2_labile, rf);
    PoolExchange(q.ch_in_act[L], q.ch_in_st[L], k.k_in_act_2_in_st, k.k_in_st_2_in_act, rf);
    PoolExchange(q.ch_labile[L], q.ch_org_act[L], k.k_labile_2_org_act, k.k_org_act_2_labile, rf);
    PoolExchange(q.ch_org_act[L], q.ch_org_st[L], k.k_org_act_2_org_st, k.k_org_st_2_org_act, rf);
    PoolExchange(q.ch_res_rap[L], q.ch_labile[L], k.k_res_rap_2_labile, 0, rf);
    PoolExchange(q.ch_res_rap[L], q.ch_org_act[L], k.k_res_rap_2_org_act, 0, rf);
    PoolExchange(q.ch_res_slo[L], q.ch_org_act[L], k.k_res_slo_2_org_act, 0, rf);
  }

  // Erosion takes stable P above its initial value, runoff labile P above
  // its initial value, from the top layer only.
  if (q.ch_in_st[1] > q.ch_in_st_0[1]) {
    // Only a fraction of the excess leaves: 12 against an initial 10 at rate 0.001 loses 0.002
    // mg/kg. The rate factor does not apply to these losses.
    double e = (q.ch_in_st[1] - q.ch_in_st_0[1]) * k.k_in_st_2_er_part;
    p.ErodedP += p.MassFactor[1] * e;
    q.ch_in_st[1] -= e;
  }
  if (q.ch_org_st[1] > q.ch_org_st_0[1]) {
    double e = (q.ch_org_st[1] - q.ch_org_st_0[1]) * k.k_org_st_2_er_part;
    p.ErodedP += p.MassFactor[1] * e;
    q.ch_org_st[1] -= e;
  }
  if (q.ch_labile[1] > q.ch_labile_0[1]) {
    double r = (q.ch_labile[1] - q.ch_labile_0[1]) * k.k_labile_2_runoff;
    p.RunoffP += p.MassFactor[1] * r;
    q.ch_labile[1] -= r;
  }
}

void BalanceCheck(YearDay today, Phosphorus& p, util::Console& console) {
  const Pools& q = p.Pool;
  PoolTotals& t = p.Totals;
  // The totals are built by adding, so they must start from zero each day.
  t = PoolTotals{};
  for (int L = 1; L <= p.LayerCount; ++L) {
    const double f = p.MassFactor[L];
    t.InAct += f * q.ch_in_act[L];
    t.InSt += f * q.ch_in_st[L];
    t.OrgAct += f * q.ch_org_act[L];
    t.OrgSt += f * q.ch_org_st[L];
    t.ResRap += f * q.ch_res_rap[L];
    t.ResSlo += f * q.ch_res_slo[L];
    t.Fert += f * q.ch_fert[L];
    t.Labile += f * q.ch_labile[L];
  }
  p.TotalP = t.InAct + t.InSt + t.OrgAct + t.OrgSt + t.ResRap + t.ResSlo + t.Fert + t.Labile + p.PlantP;
  // A positive error means P has gone missing: 100 yesterday plus 20 applied, less 119.5 found,
  // 0.3 eroded and 0.1 in runoff, leaves 0.1.
  p.BalanceError = p.ReferenceTotal + p.FertilizerToday - p.TotalP - p.ErodedP - p.RunoffP;
  if (std::fabs(p.BalanceError) > kBalanceTolerance) {
    console.diagnose("phosphorus balance",
                     "the soil and plant P differ from yesterday's, today's inputs and losses by" +
                         Free(p.BalanceError) + " kg P/ha");
    console.clearScreen();
    console.write(kBalanceHead.format({p.BalanceError, today % 100000}));
    const std::pair<const char*, double> lines[] = {
        {"Total in.active = ", t.InAct},        {"Total in. stabl = ", t.InSt},
        {"Total org. act. = ", t.OrgAct},       {"Total org stabl = ", t.OrgSt},
        {"Total res. rapid= ", t.ResRap},       {"Total res. slow = ", t.ResSlo},
        {"Dead            = ", p.DeadP},        {"Erosion         = ", p.ErodedP},
        {"Harvest         = ", p.HarvestableP}, {"Live            = ", p.PlantP},
        {"Runoff          = ", p.RunoffP},      {"Total fertilizer= ", t.Fert},
        {"Total labile    = ", t.Labile}};
    for (const auto& [label, value] : lines) console.write(kBalanceLine.format({label, value}));
    console.waitEnter();
  }
  // Taking today's actual total, error included, keeps an imbalance from being reported again
  // tomorrow.
  p.ReferenceTotal = p.TotalP;
}

void DailyP(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
            const soilwater::SoilWater& sw, const crop::Crop& cr, Phosphorus& p, util::Console& console) {
  // This must come first, since every later step uses the layer geometry, pools and schedule it
  // sets up.
  if (rc.Today == rc.SimStart) InitialiseP(files, rc, x, p, console);
  ApplyFertilizer(rc, p, console);
  const CropMasses m = MassesOfTheDay(rc, x, cr);
  PlantAndTransformations(m, cr.RootLengthDensity, sw.LayerUptake, p, console);
  // The crop's first P, at the optimum concentration, enters the balance as
  // an input on the first day with tops.
  if (p.FirstUptake && m.Tops > 0) {
    // This has to follow the plant step, which sets OptimumConc and still reads FirstUptake, and
    // precede the balance check, which would otherwise see the starting P as an error.
    p.ReferenceTotal += (m.Tops + m.Roots) * p.OptimumConc;
    p.FirstUptake = false;
  }
  BalanceCheck(rc.Today, p, console);
}

}  // namespace paddy::phosphorus

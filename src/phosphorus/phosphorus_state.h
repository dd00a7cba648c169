// State of the phosphorus subsystem: the rate constants of CHEMICAL.PAR, the
// P pools of every soil layer (mg P/kg soil, double precision), the P
// fertilizer schedule of the chemical data file, the plant P with its stress
// factor, and the day's flows and totals of the P balance.
#pragma once

#include "util/types.h"

namespace paddy::phosphorus {

// (1/day unless stated) first-order rates of the pool exchanges. The defaults
// are the single-precision values of the decimals, as the model states them.
struct RateConstants {
  double k_fert_2_labile = 0.5f, k_in_act_2_in_st = 0.5f, k_in_act_2_labile = 0.001f,
         k_in_st_2_er_part = 0.001f, k_in_st_2_in_act = 0.001f, k_live_2_dead = 0.1f,
         k_org_act_2_org_st = 0.03f, k_org_act_2_labile = 0.001f, k_org_st_2_er_part = 0.001f,
         k_org_st_2_org_act = 0.0001f, k_res_rap_2_org_act = 0.5f, k_res_rap_2_labile = 0.01f,
         k_res_slo_2_org_act = 0.001f, k_labile_2_in_act = 0.1f,
         fr_labile_in_sol = 0.5f,  // (fraction) share of labile P in the soil solution
      k_labile_2_org_act = 0.5f, k_labile_2_runoff = 0.001f;
};

// (mg P/kg soil) per layer, in the order of the rows of the pool matrix.
// The _0 pools hold the initial values that erosion, runoff and the refill
// of labile P measure against; ch_sa, ch_sol and ch_sol_0 are kept only.
struct Pools {
  Layers<double> ch_fert, ch_in_act, ch_in_act_0, ch_in_st, ch_in_st_0, ch_labile, ch_labile_0, ch_org_act,
      ch_org_act_0, ch_org_st, ch_org_st_0, ch_res_rap, ch_res_rap_0, ch_res_slo, ch_res_slo_0, ch_sa, ch_sol,
      ch_sol_0;
};
constexpr int kPoolRows = 18;         // rows of the pool matrix
constexpr int kHandedOverPools = 15;  // rows 1 to 15 travel through TMP.DAT

// The row of the pool matrix that builds each pool, rows 1 to 18.
constexpr Layers<double> Pools::*kPoolOfRow[kPoolRows] = {
    &Pools::ch_fert,      &Pools::ch_in_act,  &Pools::ch_in_act_0,  &Pools::ch_in_st,
    &Pools::ch_in_st_0,   &Pools::ch_labile,  &Pools::ch_labile_0,  &Pools::ch_org_act,
    &Pools::ch_org_act_0, &Pools::ch_org_st,  &Pools::ch_org_st_0,  &Pools::ch_res_rap,
    &Pools::ch_res_rap_0, &Pools::ch_res_slo, &Pools::ch_res_slo_0, &Pools::ch_sa,
    &Pools::ch_sol,       &Pools::ch_sol_0};

constexpr int kMaxApplications = 20;  // P applications the schedule holds per treatment

// The P fertilizer schedule of the treatment.
struct Schedule {
  int Count = 0;        // entries read
  int LastApplied = 0;  // index of the last entry applied (0: none yet)
  Arr<YearDay, kMaxApplications> Date;
  Arr<Text<5>, kMaxApplications> Material;
  Arr<double, kMaxApplications> Depth;   // (cm) incorporation depth
  Arr<double, kMaxApplications> Amount;  // (kg P/ha)
};

// (kg P/ha) the balance pools summed over the layers.
struct PoolTotals {
  double InAct = 0, InSt = 0, OrgAct = 0, OrgSt = 0, ResRap = 0, ResSlo = 0, Fert = 0, Labile = 0;
};

struct Phosphorus {
  RateConstants Rates;
  Pools Pool;
  int LayerCount = 0;
  // Soil geometry of the first day.
  Layers<double> Thickness, BulkDensity;  // (cm), (g/cm3)
  Layers<double> Top, Bottom;             // (cm) depths of the layer's top and bottom
  Layers<double> MassFactor;              // (kg P/ha per mg P/kg) of the layer
  Layers<double> InverseMassFactor;       // (mg P/kg per kg P/ha); 0 for an empty layer
  Schedule Plan;
  double RateFactor = 0;  // (-) multiplies every pool exchange
  double TotalSoilP = 0;  // (kg P/ha) in the soil on the first day
  // The pools of rows 1 to 15 were taken over from TMP.DAT this year (set by
  // the hand-over reader): the first day then reads only the schedule.
  bool HandedOver = false;

  // Plant P and the day's flows.
  real PStressPhoto = 1;        // (0-1, 1 = none) P stress of photosynthesis
  double PlantP = 0;            // (kg P/ha) in the live crop
  bool FirstUptake = true;      // the crop's starting P is not yet in the balance
  double OptimumConc = 0;       // (g P/g) optimum concentration of the crop, today
  double CumUptakeTops = 0;     // (kg P/ha) net uptake into the tops, season
  Layers<double> LayerUptake;   // (kg P/ha) net uptake from the layer, today
  Layers<double> Supply;        // (kg P/ha) labile P the roots can reach, today
  double RootP = 0;             // (kg P/ha) in the roots, today
  double DeadP = 0;             // (kg P/ha) of dying roots, returned to the residues today
  double HarvestableP = 0;      // (kg P/ha) in the harvested grain and stover
  double ErodedP = 0;           // (kg P/ha) lost with eroded soil, today
  double RunoffP = 0;           // (kg P/ha) lost with runoff, today
  double FertilizerToday = 0;   // (kg P/ha) applied today
  double FertilizerToDate = 0;  // (kg P/ha) applied this season
  double ReferenceTotal = 0;    // (kg P/ha) total P of yesterday (at the start: TotalSoilP)
  double TotalP = 0;            // (kg P/ha) soil pools + plant P, today
  double BalanceError = 0;      // (kg P/ha) of today's balance check
  PoolTotals Totals;
};

}  // namespace paddy::phosphorus

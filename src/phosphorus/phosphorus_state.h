// State of the phosphorus subsystem: the rate constants of CHEMICAL.PAR and
// the stress factor the crop reads. The pools and their daily exchanges come
// with the phosphorus processes.
#pragma once

#include "util/types.h"

namespace paddy::phosphorus {

struct RateConstants {
  double k_fert_2_labile = 0.5f, k_in_act_2_in_st = 0.5f, k_in_act_2_labile = 0.001f,
         k_in_st_2_er_part = 0.001f, k_in_st_2_in_act = 0.001f, k_live_2_dead = 0.1f,
         k_org_act_2_org_st = 0.03f, k_org_act_2_labile = 0.001f, k_org_st_2_er_part = 0.001f,
         k_org_st_2_org_act = 0.0001f, k_res_rap_2_org_act = 0.5f, k_res_rap_2_labile = 0.01f,
         k_res_slo_2_org_act = 0.001f, k_labile_2_in_act = 0.1f, fr_labile_in_sol = 0.5f,
         k_labile_2_org_act = 0.5f, k_labile_2_runoff = 0.001f;
};

struct Phosphorus {
  RateConstants Rates;
  real PStressPhoto = 1;  // (0-1, 1 = none) P stress of photosynthesis
};

}  // namespace paddy::phosphorus

// CHEMICAL.PAR reader; the daily phosphorus step is a no-op for now.
#include "phosphorus/phosphorus.h"

#include "util/files.h"
#include "util/layout.h"

namespace paddy::phosphorus {
namespace {

constexpr util::Layout kValue{"23X,F9.5"};

}  // namespace

void ReadRateConstants(RateConstants& k, util::Console& console) {
  k = RateConstants{};
  util::InFile f;
  if (!f.open("CHEMICAL.PAR")) {
    console.line(" Could not find CHEMICAL.PAR file!");
    console.waitEnter();
    return;
  }
  struct Named {
    std::string_view name;
    double* value;
  };
  const Named names[] = {
      {"k_fert_2_labile", &k.k_fert_2_labile},         {"k_in_act_2_in_st", &k.k_in_act_2_in_st},
      {"k_in_act_2_labile", &k.k_in_act_2_labile},     {"k_in_st_2_er_part", &k.k_in_st_2_er_part},
      {"k_in_st_2_in_act", &k.k_in_st_2_in_act},       {"k_live_2_dead", &k.k_live_2_dead},
      {"k_org_act_2_org_st", &k.k_org_act_2_org_st},   {"k_org_act_2_labile", &k.k_org_act_2_labile},
      {"k_org_st_2_er_part", &k.k_org_st_2_er_part},   {"k_org_st_2_org_act", &k.k_org_st_2_org_act},
      {"k_res_rap_2_org_act", &k.k_res_rap_2_org_act}, {"k_res_rap_2_labile", &k.k_res_rap_2_labile},
      {"k_res_slo_2_org_act", &k.k_res_slo_2_org_act}, {"k_labile_2_in_act", &k.k_labile_2_in_act},
      {"fr_labile_in_sol", &k.fr_labile_in_sol},       {"k_labile_2_org_act", &k.k_labile_2_org_act},
      {"k_labile_2_runoff", &k.k_labile_2_runoff},
  };
  std::string line;
  while (f.readLine(line)) {
    Text<19> key(line.size() > 3 ? std::string_view(line).substr(3, 19) : std::string_view());
    for (const Named& n : names) {
      if (!(key == n.name)) continue;
      double v = 0;
      // An unreadable value is passed over and the constant keeps its value.
      if (kValue.read(line, {v})) *n.value = v;
    }
  }
}

void DailyP(const control::RunControl&, const input::Experiment&, const soilwater::SoilWater&, const crop::Crop&,
            Phosphorus&) {}

}  // namespace paddy::phosphorus

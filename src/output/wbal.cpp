// The water balance report: one block per run appended to WBAL.OUT with the
// season's water terms (mm) and the closing error of the balance.
#include <iterator>

#include "output/collect.h"
#include "output/layouts.h"
#include "output/output.h"
#include "util/layout.h"

namespace paddy::output {
namespace {

constexpr util::Layout kTitle{
    "/,5X,'WATER BALANCE PARAMETERS',/,5X,'========================',T42,'--mm--',/"};
// "H20" is written with the digit zero, as readers of the report know it.
constexpr util::Layout kSoilWater{"5X,'Soil H20 (',A5,') on day ',I6,T38,F10.4"};
constexpr util::Layout kTerm{"5X,A,T38,F10.4"};
constexpr util::Layout kBalance{"/,/,5X,'Final Balance ',T36,F12.4,/"};
// The rows under their labels, in the order written: the soil water at the
// start and at the end, then the season's terms.
constexpr std::string_view kSoilWaterRows[] = {"start", "final"};
constexpr std::string_view kTerms[] = {
    "Irrigation",    "Effective Irrigation", "Irrigation Lost", "Precipitation",    "Drainage",
    "Percolation",   "Final flood depth",    "Runoff",          "Soil Evaporation", "Flood Water Evaporation",
    "Transpiration", "Evapotranspiration",   "Potential ET",
};

}  // namespace

const WaterBalanceLayouts& WaterBalanceLayout() {
  static constexpr WaterBalanceLayouts kLayouts{kTitle, kSoilWater, kSoilWaterRows, kTerm, kTerms, kBalance};
  return kLayouts;
}

void WaterBalanceReport(run::RunState& s) {
  const soilwater::SoilWater& sw = s.Sw;
  const real E = s.X.IrrigationEfficiency;  // used as it stands, also when <= 0
  const double irrigation = s.Irr.CumIrrigation;
  const double initialWater = sw.InitialTotalSoilWater * 10.0;
  const double finalWater = sw.TotalSoilWater * 10.0;
  const double effective = irrigation * E;
  const double lost = (1 - E) * irrigation;
  const double et = double(sw.CumSoilEvap) + sw.CumTranspiration + sw.CumFloodEvap;
  const double flood = s.Fl.FloodDepth;
  const double balance = effective + sw.CumPrecip - sw.CumDrainage - sw.CumRunoff - sw.CumPercolation -
                         sw.CumFloodEvap - sw.CumSoilEvap - sw.CumTranspiration - flood - finalWater +
                         initialWater;

  // Each year of an invocation appends its block, complete in the file when
  // the year ends; a file that keeps nothing needs no block.
  util::OutFile& file = s.Out.F.WaterBalance;
  if (!file.isOpen()) file.open(s.Files, kWaterBalanceFile);
  const bool written = !file.discards();
  std::string block;
  if (written) {
    kTitle.write(block, {});
    kSoilWater.write(block, {kSoilWaterRows[0], s.Run.SimStart, initialWater});
    kSoilWater.write(block, {kSoilWaterRows[1], s.Run.Today, finalWater});
  }
  // In the order of kTerms.
  const double terms[] = {irrigation,
                          effective,
                          lost,
                          sw.CumPrecip,
                          sw.CumDrainage,
                          sw.CumPercolation,
                          flood,
                          sw.CumRunoff,
                          sw.CumSoilEvap,
                          sw.CumFloodEvap,
                          sw.CumTranspiration,
                          et,
                          sw.CumPotentialET};
  static_assert(std::size(terms) == std::size(kTerms));
  if (s.Collect) {
    s.Collect->waterBalance("Soil water at start", initialWater, s.Run.SimStart);
    s.Collect->waterBalance("Soil water at end", finalWater, s.Run.Today);
    for (std::size_t i = 0; i < std::size(kTerms); ++i) s.Collect->waterBalance(kTerms[i], terms[i]);
    s.Collect->waterBalance("Final Balance", balance);
  }
  if (!written) return;
  for (std::size_t i = 0; i < std::size(kTerms); ++i) kTerm.write(block, {kTerms[i], terms[i]});
  kBalance.write(block, {balance});
  file.write(block);
  file.flush();
}

}  // namespace paddy::output

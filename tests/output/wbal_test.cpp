// The water balance report: the block of one run, the irrigation
// efficiency applied as it stands, and one block appended per run.
#include <gtest/gtest.h>

#include "output_fixture.h"

namespace paddy::output {
namespace {

// A season of 100 days with standing water at the end. With full
// efficiency the terms would close to 0; 12.3456 mm of rain are extra.
void SetSeason(run::RunState& s, real efficiency) {
  s.Run.SimStart = 98100;
  s.Run.Today = 98200;
  soilwater::SoilWater& sw = s.Sw;
  sw.InitialTotalSoilWater = 23.25f;  // (cm)
  sw.TotalSoilWater = 30.0f;          // (cm)
  sw.CumPrecip = 512.3456f;
  sw.CumDrainage = 200;
  sw.CumPercolation = 50;
  sw.CumRunoff = 30;
  sw.CumSoilEvap = 100;
  sw.CumFloodEvap = 60;
  sw.CumTranspiration = 52.5f;
  sw.CumPotentialET = 400.25f;
  s.Fl.FloodDepth = 20;
  s.Irr.CumIrrigation = 100;
  s.X.IrrigationEfficiency = efficiency;
}

TEST(WaterBalanceReport, OneBlockPerRunWithTheEfficiencyAsItStands) {
  test::OutputFixture f;
  SetSeason(*f.s, 0.8f);
  WaterBalanceReport(*f.s);
  // An efficiency of 0 counts all irrigation as lost, and the balance shows it.
  SetSeason(*f.s, 0);
  WaterBalanceReport(*f.s);
  EXPECT_EQ(test::ReadFile("WBAL.OUT"),
            "\n"
            "     WATER BALANCE PARAMETERS\n"
            "     ========================            --mm--\n"
            "\n"
            "     Soil H20 (start) on day  98100    232.5000\n"
            "     Soil H20 (final) on day  98200    300.0000\n"
            "     Irrigation                        100.0000\n"
            "     Effective Irrigation               80.0000\n"
            "     Irrigation Lost                    20.0000\n"
            "     Precipitation                     512.3456\n"
            "     Drainage                          200.0000\n"
            "     Percolation                        50.0000\n"
            "     Final flood depth                  20.0000\n"
            "     Runoff                             30.0000\n"
            "     Soil Evaporation                  100.0000\n"
            "     Flood Water Evaporation            60.0000\n"
            "     Transpiration                      52.5000\n"
            "     Evapotranspiration                212.5000\n"
            "     Potential ET                      400.2500\n"
            "\n"
            "\n"
            "     Final Balance                      12.3456\n"
            "\n"
            // the second run's block follows
            "\n"
            "     WATER BALANCE PARAMETERS\n"
            "     ========================            --mm--\n"
            "\n"
            "     Soil H20 (start) on day  98100    232.5000\n"
            "     Soil H20 (final) on day  98200    300.0000\n"
            "     Irrigation                        100.0000\n"
            "     Effective Irrigation                0.0000\n"
            "     Irrigation Lost                   100.0000\n"
            "     Precipitation                     512.3456\n"
            "     Drainage                          200.0000\n"
            "     Percolation                        50.0000\n"
            "     Final flood depth                  20.0000\n"
            "     Runoff                             30.0000\n"
            "     Soil Evaporation                  100.0000\n"
            "     Flood Water Evaporation            60.0000\n"
            "     Transpiration                      52.5000\n"
            "     Evapotranspiration                212.5000\n"
            "     Potential ET                      400.2500\n"
            "\n"
            "\n"
            "     Final Balance                     -67.6544\n"
            "\n");
}

}  // namespace
}  // namespace paddy::output

// The state checker watches the flood-water and surface-layer N pools.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <memory>

#include "run/invariants.h"
#include "run/run.h"
#include "support/test_support.h"

namespace paddy::run {
namespace {

TEST(StateChecker, FloodNPoolsFiniteAndNonNegative) {
  test::CapturedConsole c;
  RunState s(c.console, c.files);
  s.X.Soil.LayerCount = 2;
  s.X.NitrogenSwitch = 'Y';
  const WaterBounds bounds = BoundsOfSeason(s);
  EXPECT_EQ(CheckState(s, bounds), "");
  s.N.Flood.FloodUrea = std::numeric_limits<real>::quiet_NaN();
  s.N.Flood.OxAmmonium = -0.5f;
  s.N.Flood.SurfaceBulkDensity = std::numeric_limits<real>::infinity();
  const std::string fault = CheckState(s, bounds);
  EXPECT_NE(fault.find("FloodUrea"), std::string::npos) << fault;
  EXPECT_NE(fault.find("OxAmmonium = -0.5 is negative"), std::string::npos) << fault;
  EXPECT_NE(fault.find("SurfaceBulkDensity"), std::string::npos) << fault;
  // Without nitrogen the flood N is not simulated and not checked.
  s.X.NitrogenSwitch = 'N';
  EXPECT_EQ(CheckState(s, bounds), "");
}

TEST(FloodedUreaSeason, EveryDaySoundWithFineStepsAfterEachApplication) {
  // A puddled, flooded season with 16 + 35 + 25 kg N/ha of urea into the
  // flood water (the basal dressing worked in puts 60 % of its 40 kg in the soil).
  test::ScratchDir dir;
  test::CopyDir(std::filesystem::path(test::SourceDir()) / "tests" / "cases" / "nitro-lowland-urea-public",
                dir.path());
  test::CapturedConsole c;
  auto s = std::make_unique<RunState>(c.console, c.files);
  WaterBounds bounds;
  std::string fault;
  int fineDays = 0;
  s->OnDay = [&](const RunState& st) {
    if (st.Run.Today == st.Run.SimStart) bounds = BoundsOfSeason(st);
    const std::string f = CheckState(st, bounds);
    if (fault.empty() && !f.empty()) fault = std::to_string(st.Run.Today) + ": " + f;
    if (st.N.Flood.StepsPerDay == 12) ++fineDays;
  };
  std::string program = "paddy", file = "RCFU9801.RIX", option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *s);
  EXPECT_TRUE(fault.empty()) << fault;
  EXPECT_GE(fineDays, 30);
  // A few to 30 % of the N put into the flood water is lost as ammonia.
  const double share = s->N.Flood.CumAmmoniaLoss / (16 + 35 + 25);
  EXPECT_GT(share, 0.03);
  EXPECT_LT(share, 0.30);
}

}  // namespace
}  // namespace paddy::run

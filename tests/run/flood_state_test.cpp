// The state checker watches the flood-water and surface-layer N pools.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "run/invariants.h"
#include "support/test_support.h"

namespace paddy::run {
namespace {

TEST(StateChecker, FloodNPoolsFiniteAndNonNegative) {
  test::CapturedConsole c;
  RunState s(c.console);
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

}  // namespace
}  // namespace paddy::run

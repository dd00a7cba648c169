// The state checker against broken states: each one must be reported, and a
// sound state passes.
#include "run/invariants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "support/test_support.h"

namespace paddy::run {
namespace {

// A sound two-layer state with water simulated, and bounds of 0.1 .. 0.5.
struct State {
  // Declared before s, whose initializer takes c.console and c.files: members are built in
  // declaration order and destroyed in reverse.
  test::CapturedConsole c;
  std::unique_ptr<RunState> s = std::make_unique<RunState>(c.console, c.files);
  WaterBounds bounds;
  State() {
    s->X.WaterSwitch = 'Y';
    s->X.Soil.LayerCount = 2;
    // Layers count from 1, so element 0 of these arrays is left alone.
    for (int L = 1; L <= 2; ++L) {
      s->Sw.SoilWater[L] = 0.3f;
      bounds.Low[L] = 0.1f;
      bounds.High[L] = 0.5f;
    }
  }
  std::string check() const { return CheckState(*s, bounds); }
};

TEST(StateChecker, ReportsEveryBrokenState) {
  struct Case {
    const char* what;  // also the name the report must hold
    std::function<void(RunState&)> brk;
  };
  // NaN compares false with any number, so a plain test such as x < 0 would let it through.
  const real nan = std::numeric_limits<real>::quiet_NaN();
  const Case cases[] = {
      {"SoilWater", [](RunState& s) { s.Sw.SoilWater[2] = -0.01f; }},
      {"SoilWater", [](RunState& s) { s.Sw.SoilWater[1] = 0.6f; }},
      {"Biomass", [nan](RunState& s) { s.Cr.Biomass = nan; }},
      {"StemReserve", [nan](RunState& s) { s.Cr.StemReserve = nan; }},
      {"Nitrate(2)",
       [nan](RunState& s) {
         // State() turns on water only, so this case switches nitrogen on itself; the expected
         // name carries the layer index, 2.
         s.X.NitrogenSwitch = 'Y';
         s.N.Nitrate[2] = nan;
       }},
      {"FloodDepth", [](RunState& s) { s.Fl.FloodDepth = -1; }},
      {"WaterStressPhoto", [](RunState& s) { s.Stress.WaterStressPhoto = 1.2f; }},
      {"WaterStressExpansion", [](RunState& s) { s.Stress.WaterStressExpansion = -0.1f; }},
      {"DeficitFactor", [nan](RunState& s) { s.Stress.DeficitFactor = nan; }},
      {"NStress", [](RunState& s) { s.Cr.NStress = 1.5f; }},
      {"PStressPhoto", [](RunState& s) { s.P.PStressPhoto = -0.5f; }},
      {"TransplantShock", [](RunState& s) { s.Cr.Sh.TransplantShock = 2; }},
      {"LayerCount", [](RunState& s) { s.X.Soil.LayerCount = 0; }},
      {"LayerCount", [](RunState& s) { s.X.Soil.LayerCount = kMaxLayers + 1; }},
      {"LayerCount",
       [](RunState& s) {
         // Both layer counts go one past kMaxLayers with nitrogen and phosphorus on, and the
         // report must still name LayerCount.
         s.X.NitrogenSwitch = s.X.PhosphorusSwitch = 'Y';
         s.X.Soil.LayerCount = s.P.LayerCount = kMaxLayers + 1;
       }},
  };
  // The unbroken state must give an empty report, or the searches below could match a fault that
  // was there before brk ran.
  EXPECT_EQ(State().check(), "");
  for (const Case& c : cases) {
    // A new state for each case keeps one break from hiding or causing the next.
    State st;
    c.brk(*st.s);
    EXPECT_NE(st.check().find(c.what), std::string::npos) << c.what << ": " << st.check();
  }
}

}  // namespace
}  // namespace paddy::run

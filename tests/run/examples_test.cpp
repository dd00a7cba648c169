// Every example experiment runs to its harvest with status 0, and the state
// checker finds every invariant kept after every simulated day.
#include <gtest/gtest.h>

#include <filesystem>

#include "run/invariants.h"
#include "run/run.h"
#include "support/test_support.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

struct Example {
  const char* folder;
  const char* experiment;
};

class Examples : public testing::TestWithParam<Example> {};

TEST_P(Examples, RunToHarvestKeepingEveryInvariant) {
  const Example& e = GetParam();
  fs::path source = fs::path(test::SourceDir()) / "examples" / e.folder;
  if (!fs::exists(source / e.experiment)) GTEST_SKIP() << "no example " << e.experiment;
  test::ScratchDir dir;
  test::CopyDir(source, dir.path());
  test::CapturedConsole c;
  auto s = std::make_unique<RunState>(c.console);
  int days = 0;
  std::string firstFault;
  WaterBounds bounds;
  s->OnDay = [&](const RunState& st) {
    if (st.Run.Today == st.Run.SimStart) bounds = BoundsOfSeason(st);
    ++days;
    std::string fault = CheckState(st, bounds);
    if (!fault.empty() && firstFault.empty()) firstFault = std::to_string(st.Run.Today) + ": " + fault;
  };
  std::string program = "paddy", file = e.experiment, option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *s);
  EXPECT_GT(days, 30);
  EXPECT_TRUE(firstFault.empty()) << firstFault;
  EXPECT_NE(s->Run.SimEnd, -99);
}

INSTANTIATE_TEST_SUITE_P(All, Examples,
                         testing::Values(Example{"lowland", "TLDS0101.RIX"}, Example{"generated", "TLGS0101.RIX"},
                                         Example{"fallow", "TLFA0101.RIX"}, Example{"upland", "TLUP0101.RIX"},
                                         Example{"upland", "TLUI0101.RIX"}),
                         [](const testing::TestParamInfo<Example>& i) {
                           std::string n = i.param.experiment;
                           return n.substr(0, 8);
                         });

}  // namespace
}  // namespace paddy::run

// Nitrogen over whole seasons: the balance of NBAL.OUT closes and the state
// checker finds every N pool sound every day on every example and reference
// run that simulates N, N is conserved inside every day of a fertilised
// flooded season, and the examples answer fertilizer as a crop does.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <sstream>

#include "run/invariants.h"
#include "run/run.h"
#include "support/test_support.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

// Runs `experiment` from the folder `source` (copied into the current
// scratch directory, after `edit` changed its text), calling `each` after
// every day.
std::unique_ptr<RunState> RunSeason(const fs::path& source, const std::string& experiment,
                                    test::CapturedConsole& c, std::function<void(const RunState&)> each = {},
                                    std::function<void(std::string&)> edit = {}) {
  test::CopyDir(source, fs::current_path());
  if (edit) {
    std::string text = test::ReadFile(experiment);
    edit(text);
    test::WriteFile(experiment, text);
  }
  auto s = std::make_unique<RunState>(c.console, c.files);
  if (each) s->OnDay = each;
  std::string program = "paddy", file = experiment, option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *s);
  return s;
}

fs::path Examples(const char* folder) {
  return fs::path(test::SourceDir()) / "examples" / folder;
}

// The initial and final "Total N" of every block of NBAL.OUT.
std::vector<std::pair<double, double>> BalanceTotals() {
  std::istringstream in(test::ReadFile("NBAL.OUT"));
  std::vector<std::pair<double, double>> v;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("     Total N ", 0) != 0) continue;
    std::istringstream row(line.substr(13));
    std::vector<double> x;
    for (double d; row >> d;) x.push_back(d);
    if (x.size() == 2) v.emplace_back(x[0], x[1]);  // the plant table's row has three
  }
  return v;
}

struct BalanceCase {
  const char* folder;  // under examples/, or a path under tests/cases/
  const char* experiment;
  bool reference;
};

class NitrogenBalance : public testing::TestWithParam<BalanceCase> {};

TEST_P(NitrogenBalance, InitialAndFinalTotalsAgreeAndEveryDayKeepsTheInvariants) {
  const BalanceCase& b = GetParam();
  test::ScratchDir dir;
  test::CapturedConsole c;
  fs::path source =
      b.reference ? fs::path(test::SourceDir()) / "tests" / "cases" / b.folder : Examples(b.folder);
  WaterBounds bounds;
  std::string fault;
  RunSeason(source, b.experiment, c, [&](const RunState& s) {
    if (s.Run.Today == s.Run.SimStart) bounds = BoundsOfSeason(s);
    std::string f = CheckState(s, bounds);
    if (!f.empty() && fault.empty()) fault = std::to_string(s.Run.Today) + ": " + f;
  });
  EXPECT_TRUE(fault.empty()) << fault;
  auto totals = BalanceTotals();
  ASSERT_FALSE(totals.empty());
  for (auto [initial, final] : totals) EXPECT_NEAR(initial, final, 0.01) << b.experiment;
}

INSTANTIATE_TEST_SUITE_P(EveryRunWithN, NitrogenBalance,
                         testing::Values(BalanceCase{"lowland", "TLDS0101.RIX", false},
                                         BalanceCase{"generated", "TLGS0101.RIX", false},
                                         BalanceCase{"upland", "TLUN0101.RIX", false},
                                         BalanceCase{"upland", "TLUZ0101.RIX", false},
                                         BalanceCase{"nitro-lowland-urea-public", "RCFU9801.RIX", true},
                                         BalanceCase{"phos-public", "RCPP9801.RIX", true}),
                         [](const testing::TestParamInfo<BalanceCase>& i) {
                           return std::string(i.param.experiment).substr(0, 8);
                         });

TEST(NitrogenBalanceOfAnUnripeCrop, ClosesWhenTheHarvestComesBeforeMaturity) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  auto s = RunSeason(Examples("lowland"), "TLDS0101.RIX", c, {}, [](std::string& t) {
    auto swap = [&t](const std::string& from, const std::string& to) {
      ASSERT_NE(t.find(from), std::string::npos) << from;
      t.replace(t.find(from), from.size(), to);
    };
    swap("MANAGEMENT         R     A     R     N     M", "MANAGEMENT         R     A     R     N     R");
    swap("*HARVEST DETAILS\n", "*HARVEST DETAILS\n   01100    06 XX00H XX001  100.    0.\n");
  });
  EXPECT_EQ(s->Run.Today, 1100);
  EXPECT_EQ(s->Cr.Rep.CropNKgHa, 0);  // never matured
  auto totals = BalanceTotals();
  ASSERT_EQ(totals.size(), 1u);
  EXPECT_NEAR(totals[0].first, totals[0].second, 0.01);
}

// Every N of the field (kg N/ha): the soil layers, the flood, the plant and
// what has left the field.
double FieldN(const RunState& s) {
  const soiln::SoilN& n = s.N;
  double t = 0;
  for (int L = 1; L <= s.X.Soil.LayerCount; ++L)
    t += double(n.Nitrate[L]) + n.Ammonium[L] + n.Urea[L] + n.FreshOrganicN[L] + n.HumusN[L];
  t += double(n.Flood.FloodUrea) + n.Flood.FloodAmmonium + n.Flood.FloodNitrate + n.Flood.AlgalN;
  const crop::Crop& cr = s.Cr;
  t += (double(cr.StoverN) + cr.RootN + cr.GrainN) * cr.PlantPop * 10;
  t += n.CumLeaching + n.CumDenitrification + n.Flood.CumAmmoniaLoss + n.Flood.CumRunoffN;
  return t;
}

// N brought to the field so far: fertilizer, residue and the transplanted
// seedlings' own N.
double InputsN(const RunState& s) {
  return s.N.FertilizerNPlaced + s.N.CumResidueN - s.Cr.Sh.NChangeAtTransplant;
}

TEST(NitrogenConservation, EveryDayOfAFertilisedFloodedSeason) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  double before = 0;
  int days = 0, flooded = 0;
  std::string first;
  RunSeason(Examples("lowland"), "TLDS0101.RIX", c, [&](const RunState& s) {
    const double now = FieldN(s) - InputsN(s);
    if (s.Run.Today != s.Run.SimStart && std::fabs(now - before) > 0.001 && first.empty())
      first = std::to_string(s.Run.Today) + ": " + std::to_string(now - before);
    before = now;
    ++days;
    if (s.Fl.FloodDepth > 0) ++flooded;
  });
  EXPECT_TRUE(first.empty()) << first;
  EXPECT_GT(days, 90);
  EXPECT_GT(flooded, 60);
}

// The bundled example with its 120 kg N/ha of urea against the same season
// without fertilizer.
TEST(BundledExample, AnswersUreaAsACropDoes) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  double intoFlood = 0;
  auto s = RunSeason(Examples("lowland"), "TLDS0101.RIX", c);
  const double applied = s->N.FertilizerNPlaced;
  EXPECT_NEAR(applied, 120, 0.01);
  // 40 kg worked in with 90 % into the soil, then two 40 kg splits broadcast into the flood.
  intoFlood = 40 * 0.1 + 40 + 40;
  const double uptake = s->Out.N.CropN * 10;
  EXPECT_GE(uptake, 80);
  EXPECT_LE(uptake, 160);
  const double ammonia = s->N.Flood.CumAmmoniaLoss / intoFlood;
  EXPECT_GE(ammonia, 0.03);
  EXPECT_LE(ammonia, 0.3);
  const real fertilised = s->Cr.Rep.Yield14;

  test::ScratchDir dir2;
  auto bare = RunSeason(Examples("lowland"), "TLDS0101.RIX", c, {}, [](std::string& t) {
    const std::string from = "MANAGEMENT         R     A     R", to = "MANAGEMENT         R     A     N";
    ASSERT_NE(t.find(from), std::string::npos);
    t.replace(t.find(from), from.size(), to);
  });
  EXPECT_EQ(bare->N.CumFertilizerN, 0);
  EXPECT_GT(fertilised, 1.5f * bare->Cr.Rep.Yield14);
  EXPECT_LT(bare->Out.N.CropN, s->Out.N.CropN);
}

TEST(UplandExamples, UreaAndStrawAgainstStrawAlone) {
  real yields[2], uptake[2];
  const char* experiments[2] = {"TLUN0101.RIX", "TLUZ0101.RIX"};
  for (int i = 0; i < 2; ++i) {
    test::ScratchDir dir;
    test::CapturedConsole c;
    auto s = RunSeason(Examples("upland"), experiments[i], c);
    yields[i] = s->Cr.Rep.Yield14;
    uptake[i] = s->Out.N.CropN * 10;
    // The straw: 2500 kg/ha at 0.7 % N, 80 % worked in.
    EXPECT_NEAR(s->N.CumResidueN, 2500 * 0.8 * 0.007, 1e-3) << experiments[i];
  }
  EXPECT_GT(yields[0], yields[1]);
  EXPECT_GT(uptake[0], uptake[1]);
}

}  // namespace
}  // namespace paddy::run

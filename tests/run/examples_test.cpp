// Every example experiment runs to its harvest with status 0, and the state
// checker finds every invariant kept after every simulated day.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

#include "run/invariants.h"
#include "run/run.h"
#include "support/test_support.h"
#include "util/calendar.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

// One row of the table below. `folder` is compared with the name of the directory that directly
// holds the experiment file, so it is a single directory name and not a path.
struct Example {
  const char* folder;
  const char* experiment;
};

class Examples : public testing::TestWithParam<Example> {};

TEST_P(Examples, RunToHarvestKeepingEveryInvariant) {
  const Example& e = GetParam();
  fs::path source = fs::path(test::SourceDir()) / "examples" / e.folder;
  ASSERT_TRUE(fs::exists(source / e.experiment)) << "no example " << e.experiment;
  // The scratch directory becomes the current directory, and the example is copied into it, so the
  // run reads and writes the copy and leaves the source tree as it was.
  test::ScratchDir dir;
  test::CopyDir(source, dir.path());
  test::CapturedConsole c;
  auto s = std::make_unique<RunState>(c.console, c.files);
  int days = 0;
  std::string firstFault;
  WaterBounds bounds;
  // The bounds are taken from the state on the first simulated day, before CheckState first uses
  // them, and every later day is judged against those same bounds. The lambda holds locals by
  // reference, so they must stay alive until Program returns.
  s->OnDay = [&](const RunState& st) {
    if (st.Run.Today == st.Run.SimStart) bounds = BoundsOfSeason(st);
    ++days;
    std::string fault = CheckState(st, bounds);
    // Keeps the first faulty day only, with its date in front, so a later fault cannot overwrite
    // the place where the trouble began.
    if (!fault.empty() && firstFault.empty()) firstFault = std::to_string(st.Run.Today) + ": " + fault;
  };
  // The strings own the writable buffers that argv points into, so they must outlive the call. The
  // array has no closing null pointer; the count of 5 passed to Program has to match it.
  std::string program = "paddy", file = e.experiment, option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *s);
  // An empty firstFault proves little if the callback hardly ran, so the day count guards against
  // a run that stops early.
  EXPECT_GT(days, 30);
  EXPECT_TRUE(firstFault.empty()) << firstFault;
  EXPECT_EQ(c.text().find("(chem_err)"), std::string::npos);  // the P balance check stays silent
  EXPECT_NE(s->Run.SimEnd, -99);
}

// A new .RIX file under examples/ needs a row here, or EveryExperimentFileIsRun fails.
constexpr Example kExamples[] = {{"lowland", "TLDS0101.RIX"}, {"generated", "TLGS0101.RIX"},
                                 {"fallow", "TLFA0101.RIX"},  {"upland", "TLUP0101.RIX"},
                                 {"upland", "TLUI0101.RIX"},  {"upland", "TLUN0101.RIX"},
                                 {"upland", "TLUZ0101.RIX"},  {"upland", "TLUL0101.RIX"},
                                 {"chain", "TLCH0101.RIX"},   {"california", "CAWS0501.RIX"}};

// Every experiment file under examples/ is one of the examples run above.
TEST(Examples, EveryExperimentFileIsRun) {
  int found = 0;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(test::SourceDir()) / "examples")) {
    if (e.path().extension() != ".RIX") continue;
    ++found;
    const std::string folder = e.path().parent_path().filename().string(),
                      name = e.path().filename().string();
    bool listed = false;
    // Both parts must match: examples/upland/TLUP0101.RIX gives "upland" and "TLUP0101.RIX".
    for (const Example& x : kExamples) listed = listed || (folder == x.folder && name == x.experiment);
    EXPECT_TRUE(listed) << folder << "/" << name << " is not run by the examples test";
  }
  // The loop finds files without a row; the equal count also catches a row without a file, or a
  // row entered twice.
  EXPECT_EQ(found, static_cast<int>(std::size(kExamples)));
}

// GoogleTest allows only letters, digits and underscores in these names, so the extension is cut
// off: "TLDS0101.RIX" becomes "TLDS0101". The first eight characters must differ between rows,
// since the names have to be unique.
INSTANTIATE_TEST_SUITE_P(All, Examples, testing::ValuesIn(kExamples),
                         [](const testing::TestParamInfo<Example>& i) {
                           std::string n = i.param.experiment;
                           return n.substr(0, 8);
                         });

}  // namespace
}  // namespace paddy::run

namespace paddy::run {
namespace {

// What a finished run leaves for the checks: its final state and the extremes seen on the way,
// which the final state alone does not give. The maxima start at 0, so a season without stress
// reports exactly 0.
struct Season {
  std::unique_ptr<RunState> s;
  real maxWaterStress = 0;  // largest 1 - WaterStressPhoto of the season
  real maxLai = 0;
  int days = 0;
};

// Runs one example in a scratch directory, calling `each` after every day.
Season RunExample(const char* folder, const char* experiment, test::CapturedConsole& c,
                  std::function<void(const RunState&)> each = {}) {
  // The files go into the current directory, so the caller must have made its ScratchDir first and
  // must keep it while it reads the outputs.
  fs::path source = fs::path(test::SourceDir()) / "examples" / folder;
  test::CopyDir(source, fs::current_path());
  Season r;
  r.s = std::make_unique<RunState>(c.console, c.files);
  // `each` is a parameter held by reference, so this callback is good only until RunExample
  // returns; the returned state must not be run again with it.
  r.s->OnDay = [&r, &each](const RunState& st) {
    ++r.days;
    // The state holds a factor where 1 means no stress, so a factor of 0.75 counts as a stress of
    // 0.25.
    r.maxWaterStress = std::max(r.maxWaterStress, 1 - st.Stress.WaterStressPhoto);
    r.maxLai = std::max(r.maxLai, st.Cr.LeafAreaIndex);
    // The default `each` is empty, and calling an empty std::function throws.
    if (each) each(st);
  };
  std::string program = "paddy", file = experiment, option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *r.s);
  return r;
}

// The "Final Balance" of the last block of WBAL.OUT.
double FinalBalance() {
  std::string text = test::ReadFile("WBAL.OUT");
  std::size_t at = text.rfind("Final Balance");
  EXPECT_NE(at, std::string::npos);
  // The label has 13 characters, so the number is looked for from one character after it; stod
  // skips leading blanks and stops after the number. Without the label the result is 1e9, which
  // also fails the callers' near-zero checks.
  return at == std::string::npos ? 1e9 : std::stod(text.substr(at + 14, 40));
}

TEST(BundledExample, WeatherIsTheFilesWeatherDayByDay) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  struct Day {
    real srad, tmax, tmin, rain;
  };
  std::map<YearDay, Day> file;
  std::istringstream in(test::ReadFile(test::SourceDir() + "/examples/lowland/TLOW0101.WTH"));
  std::string line;
  while (std::getline(in, line)) {
    // Only lines that begin with a digit and have at least 30 characters are taken as daily
    // records; headings, comments and blank lines fall out here.
    if (line.size() < 30 || line[0] < '0' || line[0] > '9') continue;
    std::istringstream f(line);
    YearDay d;
    Day v;
    f >> d >> v.srad >> v.tmax >> v.tmin >> v.rain;
    file[d] = v;
  }
  int checked = 0;
  RunExample("lowland", "TLDS0101.RIX", c, [&](const RunState& st) {
    // The lookup is by date, not by position, so the file may start before the season. A simulated
    // day that the file lacks makes at() throw.
    const Day& v = file.at(st.Run.Today);
    EXPECT_FLOAT_EQ(st.Wx.Day.SolarRad, v.srad) << st.Run.Today;
    EXPECT_FLOAT_EQ(st.Wx.Day.TempMax, v.tmax) << st.Run.Today;
    EXPECT_FLOAT_EQ(st.Wx.Day.TempMin, v.tmin) << st.Run.Today;
    EXPECT_FLOAT_EQ(st.Wx.Day.Rain, v.rain) << st.Run.Today;
    ++checked;
  });
  EXPECT_GT(checked, 100);
  EXPECT_EQ(c.text().find("IPWTH"), std::string::npos);
}

TEST(BundledExample, PlausibleTransplantedSeason) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  Season r = RunExample("lowland", "TLDS0101.RIX", c);
  const RunState& s = *r.s;
  // Days after sowing: the seedlings were sown 21 days before transplanting.
  YearDay sowing = util::AddDays(s.X.PlantingDate, -static_cast<int>(s.X.SeedlingAge));
  int flowering = util::DaysBetween(sowing, s.Cr.Rep.HeadingDate);
  int maturity = util::DaysBetween(sowing, s.Run.MaturityDate);
  EXPECT_GE(flowering, 85);
  EXPECT_LE(flowering, 95);
  EXPECT_GE(maturity, 115);
  EXPECT_LE(maturity, 125);
  EXPECT_GE(s.Cr.Rep.Yield14, 5000);
  EXPECT_LE(s.Cr.Rep.Yield14, 9000);
  EXPECT_GE(r.maxLai, 4);
  EXPECT_LE(r.maxLai, 11);
  EXPECT_GE(s.Out.Season.HarvestIndex, 0.3);
  EXPECT_LE(s.Out.Season.HarvestIndex, 0.55);
  // Reads WBAL.OUT from the current directory, so it has to come while `dir` still exists.
  EXPECT_NEAR(FinalBalance(), 0, 0.01);
}

TEST(UplandExamples, DrySpellStressesTheRainfedCropAndCostsYield) {
  real yields[2], stress[2];
  // The order matters: index 0 is the rainfed crop and index 1 the irrigated one it is compared
  // with.
  const char* experiments[2] = {"TLUP0101.RIX", "TLUI0101.RIX"};
  for (int i = 0; i < 2; ++i) {
    // A new directory for each pass keeps the two runs' outputs apart, so FinalBalance reads the
    // run just made.
    test::ScratchDir dir;
    test::CapturedConsole c;
    Season r = RunExample("upland", experiments[i], c);
    yields[i] = r.s->Cr.Rep.Yield14;
    stress[i] = r.maxWaterStress;
    EXPECT_NEAR(FinalBalance(), 0, 0.01) << experiments[i];
  }
  EXPECT_GT(stress[0], 0.2f);
  EXPECT_LT(yields[0], yields[1]);
}

// On the phosphorus-poor terrace the irrigated crop feels P stress from
// tillering on and yields far less than on the same soil without P limits.
TEST(UplandExamples, LowSoilPStressesTheCropAndCostsYield) {
  real yields[2], stress[2];
  const char* experiments[2] = {"TLUL0101.RIX", "TLUI0101.RIX"};
  for (int i = 0; i < 2; ++i) {
    test::ScratchDir dir;
    test::CapturedConsole c;
    real most = 0;
    Season r = RunExample("upland", experiments[i], c,
                          [&](const RunState& st) { most = std::max(most, 1 - st.P.PStressPhoto); });
    yields[i] = r.s->Cr.Rep.Yield14;
    stress[i] = most;
    if (i == 0) {
      // Read inside the loop, because the directory goes at the end of the pass.
      EXPECT_GT(test::ReadFile("TLUL0101.RIP").size(), 10000u);  // PHOSPHOR.OUT of the season
    }
  }
  EXPECT_GT(stress[0], 0.5f);
  // The exact comparison holds because `most` starts at 0 and rises only on a day when the factor
  // is below 1.
  EXPECT_EQ(stress[1], 0);
  // The yield must fall by more than 30 %: against 6000, anything from 4200 up fails.
  EXPECT_LT(yields[0], 0.7f * yields[1]);
}

// Without its chemical data file the run stops on its first day with the
// catalogue report of the file, status 99.
TEST(UplandExamples, MissingChemicalDataFileStopsTheRun) {
  test::ScratchDir dir;
  test::CopyDir(fs::path(test::SourceDir()) / "examples" / "upland", dir.path());
  // The relative name refers to the copy in the scratch directory, not to the source tree.
  fs::remove("TLUL0101.RIC");
  test::CapturedConsole c;
  std::string program = test::ProgramPath(), file = "TLUL0101.RIX", option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  // Main is used here, not Program, because it returns the exit status that the test checks.
  EXPECT_EQ(Main(5, argv, c.console), 99);
  EXPECT_NE(c.text().find("File: TLUL0101.RIC"), std::string::npos) << c.text();
  EXPECT_NE(c.text().find("Error key: IPCHEM"), std::string::npos) << c.text();
}

TEST(FallowExample, WaterBalanceCloses) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  Season r = RunExample("fallow", "TLFA0101.RIX", c);
  EXPECT_GT(r.days, 100);
  EXPECT_NEAR(FinalBalance(), 0, 0.01);
}

}  // namespace
}  // namespace paddy::run

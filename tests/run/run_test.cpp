// The main program: the command line, the years of a sequence, the day
// guard, and the crop set-up of each year.
#include "run/run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "input/experiment_fixture.h"
#include "run/invariants.h"
#include "run/setup.h"
#include "soilwater/soilwater.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::run {
namespace {

using test::Join;
using test::Lines;

// A weather file of steady dry-season days for every day of the years given.
void WriteWeather(const std::string& name, int year) {
  std::string s = "*WEATHER DATA : TEST\n@ INSI      LAT     LONG  ELEV   TAV   AMP REFHT WNDHT   CO2\n";
  s += "  WXST   14.000  121.000    20.  27.0   3.0   2.0   2.0  380.\n";
  s += "@DATE  SRAD  TMAX  TMIN  RAIN  DEWP  WIND   PAR  EVAP\n";
  for (int d = 1; d <= (year % 4 == 0 ? 366 : 365); ++d) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "%02d%03d  20.0  31.0  22.0   0.0  21.0  120.  -99.  -99.\n", year % 100,
                  d);
    s += buf;
  }
  test::WriteFile(name, s);
}

// The fixture turned into a fallow run that ends on a harvest date.
std::vector<std::string> Fallow(std::string harvestLine = "   01030    00 XX00H XX001   80.   20.",
                                char harvestCode = 'R') {
  auto v = Lines(test::ExperimentText());
  v[30] = "   FA TC0001 TEST CULTIVAR";
  v[17] = std::string("MANAGEMENT         R     A     R     R     ") + harvestCode;
  for (auto& l : v)
    if (l.rfind("   01190", 0) == 0) l = harvestLine;
  v.resize(v.size() - 2);  // no cultivar heading or record
  return v;
}

struct Outcome {
  int status;
  std::string console;
};

Outcome RunMain(std::vector<std::string> args) {
  test::CapturedConsole c;
  std::vector<char*> argv;
  std::string program = test::ProgramPath();
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  int status = Main(static_cast<int>(argv.size()), argv.data(), c.console);
  return {status, c.text()};
}

TEST(CommandLine, RefusedArguments) {
  test::ScratchDir dir;
  test::WriteFile("EXPT0101.RIX", Join(Fallow()));
  struct Case {
    std::vector<std::string> args;
    std::string location;  // what the report says of where the error is
  };
  const Case cases[] = {
      {{}, " Error key: RICE  \n"},  // no file name: the open fails
      {{"NONE0101.RIX", "I", "I", "1"}, " File: NONE0101.RIX   Line:     0   Error key: RICE  \n"},
      {{"EXPT0101.RIX", "X", "I", "1"}, "Line:     0   Error key: RICE  \n"},  // only "I" runs
      {{"EXPT0101.RIX", "I", "I", "12a"}, "Error key: RICE  \n"},
      {{"EXPT0101.RIX", "I", "I", "123456"}, "Error key: RICE  \n"},
      {{"EXPT0101.RIX", "I", "I", "-1"}, "Error key: RICE  \n"},
  };
  for (const Case& c : cases) {
    Outcome o = RunMain(c.args);
    EXPECT_EQ(o.status, 99);
    EXPECT_NE(o.console.find(c.location), std::string::npos) << o.console;
    EXPECT_NE(o.console.find("Please press < ENTER > key to continue"), std::string::npos);
  }
}

// Runs the program in a state the test keeps, recording each simulated day.
struct Recorded {
  std::vector<std::pair<int, YearDay>> days;  // (year index, date)
  int runNumber = 0;
  std::string phosphorusDataName;
  bool cropStarted = false;  // a stage of the crop was reached
};

Recorded RunProgram(std::vector<std::string> args) {
  test::CapturedConsole c;
  auto s = std::make_unique<RunState>(c.console, c.files);
  Recorded r;
  s->OnDay = [&r](const RunState& st) {
    r.days.push_back({st.Run.YearIndex, st.Run.Today});
    r.cropStarted = r.cropStarted || st.Cr.StageDates[7] != 999999 || st.Cr.CropStage != 7;
  };
  std::vector<char*> argv;
  std::string program = "paddy";
  argv.push_back(program.data());
  for (auto& a : args) argv.push_back(a.data());
  Program(static_cast<int>(argv.size()), argv.data(), *s);
  r.runNumber = s->Run.RunNumber;
  r.phosphorusDataName = s->Run.PhosphorusDataName.str();
  return r;
}

TEST(YearLoop, OneYearFromStartToHarvest) {
  test::ScratchDir dir;
  auto v = Fallow();
  v[14] = "GENERAL            1     1     S 01020  1234 READER TEST RUN               M";
  test::WriteFile("EXPT0101.RIX", Join(v));
  WriteWeather("WXST0101.WTH", 1);
  Recorded r = RunProgram({"EXPT0101.RIX", "i", "n", "00007"});  // letters are upper-cased
  ASSERT_EQ(r.days.size(), 11u);
  EXPECT_EQ(r.days.front().second, 1020);
  EXPECT_EQ(r.days.back().second, 1030);  // the harvest day is simulated whole
  EXPECT_FALSE(r.cropStarted);            // a fallow field has no crop, whatever its planting date
  EXPECT_EQ(r.runNumber, 7);
  // The chemical data file: the first file name's first 9 characters, the
  // crop code of the species file name and "C"; a blank species name is fallow.
  EXPECT_EQ(r.phosphorusDataName, "ABCD0101.RIC");
  v[6] = "SPECIES";
  test::WriteFile("EXPT0101.RIX", Join(v));
  EXPECT_EQ(RunProgram({"EXPT0101.RIX", "I", "N", "1"}).phosphorusDataName, "ABCD0101.FAC");
}

TEST(YearLoop, SequenceOfThreeYearsAndBlankCount) {
  test::ScratchDir dir;
  auto v = Fallow();
  v[14] = "GENERAL            3     1     S 01020  1234 READER TEST RUN               M";
  test::WriteFile("EXPT0101.RIX", Join(v));
  for (int y = 1; y <= 3; ++y) WriteWeather("WXST0" + std::to_string(y) + "01.WTH", y);
  Recorded r = RunProgram({"EXPT0101.RIX", "I", "N", "1"});
  ASSERT_EQ(r.days.size(), 33u);
  EXPECT_EQ(r.days[11], std::make_pair(2, YearDay{2020}));
  EXPECT_EQ(r.days.back(), std::make_pair(3, YearDay{3030}));
  EXPECT_EQ(r.runNumber, 3);
  // A blank year count runs one year.
  v[14] = "GENERAL                  1     S 01020  1234 READER TEST RUN               M";
  test::WriteFile("EXPT0101.RIX", Join(v));
  EXPECT_EQ(RunProgram({"EXPT0101.RIX", "I", "N", "1"}).days.size(), 11u);
}

TEST(YearLoop, SeasonThatNeverEndsIsStopped) {
  test::ScratchDir dir;
  // Harvest at a growth stage that a fallow field never reaches.
  auto v = Fallow("   01030    13 XX00H XX001   80.   20.", 'G');
  v[14] = "GENERAL            1     1     S 01020  1234 READER TEST RUN               M";
  v[15] = "PROCESSES          N     N     N     N     N     N     N     N";
  v[15 + 3] = "OUTPUTS            N     N     N     1     N     N     N     N     N     N     Y     N     N";
  test::WriteFile("EXPT0101.RIX", Join(v));
  WriteWeather("WXST0101.WTH", 1);
  WriteWeather("WXST0201.WTH", 2);
  WriteWeather("WXST0301.WTH", 3);
  WriteWeather("WXST0401.WTH", 4);
  try {
    RunProgram({"EXPT0101.RIX", "I", "N", "1"});
    ADD_FAILURE() << "the season ran on";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "RICE");
    EXPECT_EQ(e.number(), 4);
  }
}

// The crop set-up of the fixture with some lines replaced.
struct YearSetUp {
  test::CapturedConsole c;
  std::unique_ptr<RunState> s = std::make_unique<RunState>(c.console, c.files);
  explicit YearSetUp(const std::vector<std::string>& v) {
    test::WriteFile("EXPT0101.RIX", Join(v));
    util::InFile f;
    f.open(test::Disk(), "EXPT0101.RIX");
    s->X.FileName = "EXPT0101.RIX";
    ResetYear(*s);
    input::ReadExperiment(f, 1, s->Run.RunNumber, s->X);
    s->Run.SimStart = s->X.SimStart;
    s->Run.PlantingDate = s->X.PlantingDate;
    soilwater::BuildFloodLists(s->X, s->Fl, s->Applied);
    SetUpCrop(*s);
  }
};

TEST(CropSetUp, TransplantedRiceWithWater) {
  test::ScratchDir dir;
  YearSetUp t(Lines(test::ExperimentText()));
  EXPECT_EQ(t.s->Set.WaterRegime, 7);
  EXPECT_EQ(t.s->Set.PlantingMode, 3);
  EXPECT_FLOAT_EQ(t.s->Cr.PlantPop, 75);  // 25 hills x 3 plants
  EXPECT_FLOAT_EQ(t.s->Cr.FieldPopulation, 75);
  EXPECT_EQ(t.s->Cr.CropStage, 1);
  EXPECT_FALSE(t.s->Cr.InField);
  EXPECT_TRUE(t.s->Cr.Sh.FirstCall);
  EXPECT_EQ(t.s->Cr.StageDates[14], 1020);
  EXPECT_EQ(t.s->Cr.StageDates[1], 999999);
  EXPECT_EQ(t.s->Cr.StageNames[11].view(), "Transplant");
  EXPECT_FLOAT_EQ(t.s->Cr.StoverN, 0.001f * 0.044f);
  EXPECT_FLOAT_EQ(t.s->Set.AutoIrrigationAmount, 12);
}

TEST(CropSetUp, WaterNotSimulatedTurnsNitrogenOff) {
  test::ScratchDir dir;
  auto v = Lines(test::ExperimentText());
  v[15] = "PROCESSES          N     Y     N     N     N     N     N     N";
  YearSetUp t(v);
  EXPECT_EQ(t.s->Set.WaterRegime, 5);
  EXPECT_EQ(t.s->X.NitrogenOption, 0);
  EXPECT_EQ(t.s->X.NitrogenSwitch, 'N');
}

TEST(CropSetUp, SeededRiceWithoutBunds) {
  test::ScratchDir dir;
  struct Case {
    const char* planting;
    int mode;
  };
  const Case cases[] = {
      {"   01025     0 100.0 100.0     S     R  0.20    0.    3.    0.    0.   27.    0.    0.", 1},
      {"   01025     0 100.0 100.0     P     R  0.20    0.    3.    0.    3.   27.    0.    0.", 4},
      {"   01025     0 100.0 100.0     S     R  0.20    0.    3.    0.    3.   27.    0.    0.", 4},
  };
  for (const Case& c : cases) {
    auto v = Lines(test::ExperimentText());
    for (auto& l : v)
      if (l.rfind("   01025     0", 0) == 0) l = c.planting;
    // No bund records: the irrigation list holds the puddling record only.
    for (auto it = v.begin(); it != v.end();) it = (it->rfind("   01025 IR", 0) == 0) ? v.erase(it) : it + 1;
    YearSetUp t(v);
    EXPECT_EQ(t.s->Set.WaterRegime, 3) << c.planting;
    EXPECT_EQ(t.s->Set.PlantingMode, c.mode) << c.planting;
    EXPECT_FLOAT_EQ(t.s->Cr.PlantPop, 100) << c.planting;
  }
}

TEST(CropSetUp, TillerCapFromTheSpacing) {
  test::ScratchDir dir;
  struct Case {
    const char* planting;
    real cap, spacing;
  };
  const Case cases[] = {
      // 25 plants per m2 in rows of 0.2 m: plants 0.2 m apart in the row.
      {"   01025     0  25.0   1.0     T     H  0.20    0.    3.    0.   21.   27.   25.    0.", 40, 0.2f},
      // Rows of 0.01 m: 4 m in the row, much longer one way than the other.
      {"   01025     0  25.0   1.0     T     H  0.01    0.    3.    0.   21.   27.   25.    0.", 1.0f, 4},
  };
  for (const Case& c : cases) {
    auto v = Lines(test::ExperimentText());
    for (auto& l : v)
      if (l.rfind("   01025     0", 0) == 0) l = c.planting;
    YearSetUp t(v);
    EXPECT_NEAR(t.s->Cr.TillerCap, c.cap, 1e-4) << c.planting;
    EXPECT_NEAR(t.s->Cr.RowSpacing, c.spacing, 1e-5) << c.planting;
  }
}

TEST(CropSetUp, SeedbedStartsInTheYearOfSowing) {
  test::ScratchDir dir;
  struct Case {
    const char* start;
    const char* planting;
    YearDay nursery;
    int plantingDay;
  };
  const Case cases[] = {
      // Transplanting on day 15 with 21-day seedlings: sown on day 359 of the year before.
      {"GENERAL            1     1     S 95010  1234 X",
       "   95015     0  75.0  25.0     N     H  0.20    0.    3.    0.   21.   27.    3.    0.", 94359, 359},
      {"GENERAL            1     1     S 95040  1234 X",
       "   95065     0  75.0  25.0     N     H  0.20    0.    3.    0.   21.   27.    3.    0.", 95040, 44},
  };
  for (const Case& c : cases) {
    auto v = Lines(test::ExperimentText());
    v[14] = c.start;
    for (auto& l : v)
      if (l.rfind("   01025     0", 0) == 0) l = c.planting;
    YearSetUp t(v);
    EXPECT_EQ(t.s->Set.PlantingMode, 2);
    EXPECT_EQ(t.s->Set.PlantingDay, c.plantingDay);
    EXPECT_EQ(t.s->Set.NurseryStart, c.nursery);
    EXPECT_FLOAT_EQ(t.s->Cr.PlantPop, 300);  // the seedbed density
  }
}

TEST(CropSetUp, FallowStageNames) {
  test::ScratchDir dir;
  YearSetUp t(Fallow());
  EXPECT_EQ(t.s->Cr.StageNames[14].view(), "Start Sim ");
  EXPECT_EQ(t.s->Cr.StageNames[15].view(), "End Sim   ");
  EXPECT_TRUE(t.s->Cr.StageNames[1].blank());
}

}  // namespace
}  // namespace paddy::run

namespace paddy::run {
namespace {

// A rice crop given no hills never grows: the phenology still runs, the crop
// fails at heading and the season ends at its maturity, with no value of the
// state turning negative or non-finite on the way.
TEST(YearLoop, CropWithoutPlantsEndsThroughFailure) {
  test::ScratchDir dir;
  auto v = Lines(test::ExperimentText());
  v[14] = "GENERAL            1     1     S 01020  1234 READER TEST RUN               M";
  for (auto& l : v)
    if (l.rfind("   01025     0", 0) == 0)
      l = "   01025     0   0.0   0.0     T     H  0.20    0.    3.    0.   21.   27.    3.    0.";
  test::WriteFile("EXPT0101.RIX", Join(v));
  WriteWeather("WXST0101.WTH", 1);
  test::CapturedConsole c;
  auto s = std::make_unique<RunState>(c.console, c.files);
  WaterBounds bounds;
  std::string fault;
  s->OnDay = [&](const RunState& st) {
    if (st.Run.Today == st.Run.SimStart) bounds = BoundsOfSeason(st);
    std::string f = CheckState(st, bounds);
    if (fault.empty() && !f.empty()) fault = std::to_string(st.Run.Today) + ": " + f;
  };
  std::string program = "paddy", file = "EXPT0101.RIX", option = "I", mode = "N", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *s);
  EXPECT_TRUE(fault.empty()) << fault;
  EXPECT_NE(s->Run.MaturityDate, -99);
  EXPECT_EQ(s->Run.SimEnd, s->Run.MaturityDate);
  EXPECT_FLOAT_EQ(s->Cr.PlantPop, 0);
  EXPECT_NE(c.text().find(" Crop failure because of severe stress"), std::string::npos);
}

}  // namespace
}  // namespace paddy::run

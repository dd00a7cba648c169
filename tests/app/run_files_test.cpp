// A run never writes over, appends to or removes one of its own input files:
// an output name that falls on an input (by its name, or as the same file
// under another name) stops the run before any output is written, and the
// input stays as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "input/experiment_toml.h"
#include "app/cli.h"
#include "support/paddy_command.h"
#include "support/test_support.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

using test::Paddy;
using Result = test::CommandResult;

void Set(const std::string& experiment, const std::string& key, const std::string& value) {
  test::WriteFile(experiment, input::ExperimentWithField(experiment, key, value));
}

TEST(RunFiles, AnOutputThatFallsOnAnInputStopsTheRunAndSparesTheInput) {
  struct Case {
    const char* what;
    const char* example;
    const char* experiment;
    const char* input;  // the input file that must stay as it was
    std::function<void(const std::string&)> arrange;
  };
  const Case kCases[] = {
      // Output name TLUL0101 and data file TLUL0101.RIX make the carbon
      // output TLUL0101.RIC, the chemical data file.
      {"carbon output on the chemical data", "upland", "TLUL0101.RIX", "TLUL0101.RIC",
       [](const std::string& x) { Set(x, "outputs.carbon", "Y"); }},
      // With the summary not kept, its name is removed at the end: output
      // name TLDS0101 makes it TLDS0101.RIS, here the measured data.
      {"removed summary on the measured data", "lowland", "TLDS0101.RIX", "TLDS0101.RIS",
       [](const std::string& x) {
         fs::copy_file("TLDS0101.RIA", "TLDS0101.RIS");
         Set(x, "output.stem", "TLDS0101");
         Set(x, "files.measured.name", "TLDS0101.RIS");
         Set(x, "outputs.summary", "N");
       }},
      // The growth output is the rate constants file under another name.
      {"growth output linked to CHEMICAL.PAR", "lowland", "TLDS0101.RIX", "CHEMICAL.PAR",
       [](const std::string&) { ASSERT_EQ(::link("CHEMICAL.PAR", "GROWTH.OUT"), 0); }},
      // The weather file reached through a path that names the working directory.
      {"water output as the weather file", "lowland", "TLDS0101.RIX", "WATER.OUT",
       [](const std::string& x) {
         fs::rename("TLOW0101.WTH", "WATER.OUT");
         Set(x, "files.weather.name", "WATER.OUT");
         Set(x, "files.weather.path", "./");
       }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    test::CopyDir(test::SourceDir() + "/examples/" + c.example, dir.path());
    c.arrange(c.experiment);
    const std::string before = test::ReadFile(c.input);
    Result r = Paddy({c.experiment, "I", "N", "1"});
    EXPECT_EQ(r.status, 99);
    EXPECT_NE(r.out.find("Error key: MRUN"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Line:    13"), std::string::npos) << r.out;
    EXPECT_EQ(test::ReadFile(c.input), before);
    // The check tells it before any run.
    Result check = Paddy({"check", c.experiment});
    EXPECT_EQ(check.status, kCheckFailed);
    EXPECT_NE(check.out.find("Error key: MRUN"), std::string::npos) << check.out;
  }
}

}  // namespace
}  // namespace paddy::run

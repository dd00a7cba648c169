// The command line: help and version, names that are not options, `paddy
// check` on the bundled example and on damaged copies of it, `paddy convert`
// and a run straight from the TOML form.
#include "app/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "input/experiment_toml.h"
#include "support/paddy_command.h"
#include "support/test_support.h"

namespace paddy::run {
namespace {

using test::Join;
using test::LineOf;
using test::Lines;

namespace fs = std::filesystem;

using test::Paddy;
using Result = test::CommandResult;

std::string BundledDir() {
  return test::SourceDir() + "/examples/lowland";
}

std::vector<std::string> Listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(CommandLine, HelpAndVersion) {
  for (const char* flag : {"--help", "-h"}) {
    Result r = Paddy({flag});
    EXPECT_EQ(r.status, 0);
    for (const char* part : {"paddy EXPERIMENT OPTION MODE RUN", "check EXPERIMENT [RUN]", "convert FROM TO",
                             "MODEL.ERR", "Exit status"})
      EXPECT_TRUE(Has(r.out, part)) << part;
  }
  Result v = Paddy({"--version"});
  EXPECT_EQ(v.status, 0);
  EXPECT_EQ(v.out, "paddy 0.1\n");
}

// Nothing to run: the usage, status 2, no open error and no wait for ENTER.
TEST(CommandLine, NoArgumentsGiveTheUsage) {
  test::ScratchDir dir;
  Result r = Paddy({}, "\n");
  EXPECT_EQ(r.status, kUsageError);
  EXPECT_EQ(r.out.rfind("Usage: paddy EXPERIMENT OPTION MODE RUN\n", 0), 0u) << r.out;
  EXPECT_TRUE(Has(r.out, "paddy batch BASE TABLE.csv")) << r.out;
  EXPECT_FALSE(Has(r.out, "ENTER")) << r.out;
  EXPECT_FALSE(Has(r.out, "cannot be opened")) << r.out;
}

// A name that starts with "-" and is no option is an experiment file name:
// the run reports that it cannot be opened.
TEST(CommandLine, ANameStartingWithADashReachesTheRun) {
  test::ScratchDir dir;
  Result r = Paddy({"-x", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, "A file cannot be opened.")) << r.out;
  EXPECT_TRUE(Has(r.out, "File: -x")) << r.out;
}

// A field that does not read during a run: the report names it, with its
// columns and the text found there, below the catalogue text.
TEST(CommandLine, ARunReportsTheFieldThatDoesNotRead) {
  test::ScratchDir dir;
  test::CopyDir(BundledDir(), dir.path());
  std::vector<std::string> v = Lines(test::ReadFile("TLDS0101.RIX"));
  const int line = LineOf(v, "GENERAL");
  std::string& general = v[static_cast<std::size_t>(line - 1)];
  general[37] = 'x';  // the last digit of the start date
  test::WriteFile("TLDS0101.RIX", Join(v));
  Result r = Paddy({"TLDS0101.RIX", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  std::string field =
      " Field: first simulated day (date), columns 34-38, text found: \"" + general.substr(33, 5) + "\"\n";
  std::string number = std::to_string(line);
  std::string where =
      " File: TLDS0101.RIX   Line: " + std::string(5 - number.size(), ' ') + number + "   Error key: MRUN";
  ASSERT_TRUE(Has(r.out, field)) << r.out;
  EXPECT_LT(r.out.find("A field of the experiment file cannot be read"), r.out.find(field));
  EXPECT_LT(r.out.find(field), r.out.find(where)) << r.out;
}

TEST(Check, TheBundledExampleWouldRun) {
  test::ScratchDir dir;
  test::CopyDir(BundledDir(), dir.path());
  std::vector<std::string> before = Listing(dir.path());
  Result r = Paddy({"check", "TLDS0101.RIX", "1"}, "some answer\n");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(Listing(dir.path()), before);  // writes nothing
  EXPECT_FALSE(Has(r.out, "ENTER"));
  for (const char* part :
       {" line 15   years, start and seed", "   34-38   first simulated day (date)",
        "\"01022\"          1022 (22 JAN 2001)", "   76-80   plants per hill",
        "weather, year 1               TLOW0101.WTH            found",
        "species parameters            RICE0101.SPE            missing: written with the built-in",
        "The run would start."})
    EXPECT_TRUE(Has(r.out, part)) << part;
}

TEST(Check, AMissingWeatherFileStopsTheRun) {
  test::ScratchDir dir;
  test::CopyDir(BundledDir(), dir.path());
  fs::remove(dir.path() / "TLOW0101.WTH");
  Result r = Paddy({"check", "TLDS0101.RIX"});
  EXPECT_EQ(r.status, kCheckFailed);
  EXPECT_TRUE(Has(r.out, "TLOW0101.WTH            missing: the run stops")) << r.out;
}

// Dates that do not follow the planting, on damaged copies of the examples:
// each is warned at its line, and the run would still start.
TEST(Check, DatesThatDoNotFollowThePlantingAreWarned) {
  struct Case {
    const char* what;
    const char* example;
    const char* lineStart;  // the line edited, "" for none
    int first;              // its columns from here hold `text`
    const char* text;
    int warnedLine;  // 0: the line edited
    std::string warning;
  };
  const Case kCases[] = {
      {"fertilizer before planting", "lowland/TLDS0101.RIX", "   01026 FE005", 4, "01024", 0,
       "fertilizer record 1 (2001-01-24) lies 2 days before the planting date 2001-01-26"},
      {"fertilizer before the first day", "lowland/TLDS0101.RIX", "   01026 FE005", 4, "01020", 0,
       "fertilizer record 1 (2001-01-20) lies 2 days before the first simulated day 2001-01-22: the run "
       "never applies it"},
      {"flood record before the first day", "lowland/TLDS0101.RIX", "   01022 IR010", 4, "01018", 0,
       "irrigation record 1 (IR010, 2001-01-18) lies 4 days before the first simulated day 2001-01-22"},
      {"planting before the first day", "lowland/TLDS0101.RIX", "   01026     0", 4, "01020", 0,
       "the planting date 2001-01-20 lies 2 days before the first simulated day 2001-01-22"},
      // A year on from 2001-01-22 is 2002-01-22, 365 days; 8 more.
      {"planting more than a year on", "lowland/TLDS0101.RIX", "   01026     0", 4, "02030", 0,
       "the planting date 2002-01-30 lies 373 days after the first simulated day 2001-01-22, more than a "
       "year"},
      // Day 152 of 2001 is 1 June, day 160 is 9 June.
      {"residue before planting", "upland/TLUN0101.RIX", "", 0, "", 0,
       "residue record 1 (2001-06-01) lies 8 days before the planting date 2001-06-09"},
      {"negative days after planting", "california/CAWS0501.RIX", "       0 FE009", 7, "-5", 0,
       "fertilizer record 1 (-5 days after planting) lies before the planting: the run never applies it"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    const fs::path from = fs::path(test::SourceDir()) / "examples" / c.example;
    test::CopyDir(from.parent_path(), dir.path());
    std::vector<std::string> v = Lines(test::ReadFile(from.string()));
    int line = 0;
    if (*c.lineStart) {
      line = LineOf(v, c.lineStart);
      std::string& l = v[static_cast<std::size_t>(line - 1)];
      l.replace(static_cast<std::size_t>(c.first - 1), std::string(c.text).size(), c.text);
    }
    test::WriteFile(from.filename().string(), Join(v));
    Result r = Paddy({"check", from.filename().string()});
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(Has(r.out, " Warnings (the run would still start):")) << r.out;
    EXPECT_TRUE(Has(r.out, c.warning)) << r.out;
    if (line > 0) {
      EXPECT_TRUE(Has(r.out, "   line " + std::to_string(line) + ":   " + c.warning)) << r.out;
    }
  }
  // Records that follow the planting give none; a shifted TOML experiment
  // whose run reads a P schedule as it stands is told so.
  test::ScratchDir dir;
  test::CopyDir(BundledDir(), dir.path());
  Result r = Paddy({"check", "TLDS0101.RIX"});
  EXPECT_FALSE(Has(r.out, "fertilizer record 1 (")) << r.out;
  EXPECT_FALSE(Has(r.out, "P fertilizer schedule")) << r.out;
  test::WriteFile("moved.toml", input::FixedToToml("TLDS0101.RIX") + "\n[shift]\ndays = 5\n");
  r = Paddy({"check", "moved.toml"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(Has(r.out, "not those of the P fertilizer schedule of the chemical data file")) << r.out;
}

// Damaged copies of the bundled example: the check points at the line and the
// field, and ends with status 1 when the experiment does not read.
TEST(Check, DamagedFilesPointAtTheLineAndField) {
  const std::vector<std::string> original = Lines(test::ReadFile(BundledDir() + "/TLDS0101.RIX"));
  const int surface = LineOf(original, "SURFACE");
  const int harvestHeading = LineOf(original, "*HARVEST DETAILS");
  const int irrigation = LineOf(original, "IRRIGATION");
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int status, line;
    std::string shown;  // in the report: the field, or the row of the table
    int caretColumn;    // first column of the caret under the line (0: none)
  };
  std::vector<Case> cases;
  {
    // The efficiency one column to the left reads as .000 under its columns: the
    // table shows the value taken.
    auto v = original;
    v[static_cast<std::size_t>(irrigation - 1)].erase(50, 1);  // the blank in column 51
    cases.push_back({"a digit one column off", v, 0, irrigation,
                     "   52-56   irrigation efficiency (fraction)                   \".000\"           0",
                     0});
  }
  {
    auto v = original;
    std::string& line = v[static_cast<std::size_t>(surface - 1)];
    line[11] = 'E';  // the last digit of the albedo
    cases.push_back(
        {"a letter in a number", v, kCheckFailed, surface,
         "Field: bare soil albedo (fraction), columns 8-12, text found: \"" + line.substr(7, 5) + "\"", 8});
  }
  {
    // Without the model line every line after it moves up: the run-control
    // line's place holds the process switches, whose "Y" is no year count.
    auto v = original;
    v.erase(v.begin() + 2);
    cases.push_back({"a missing line", v, kCheckFailed, 15,
                     "Field: years in the sequence, columns 19-20, text found: \" Y\"", 19});
  }
  {
    auto v = original;
    for (int k = 0; k < 4; ++k)
      v.insert(v.begin() + harvestHeading + k, "   01120    11 GR000 XX001  100.    0.");
    cases.push_back({"an overlong list", v, kCheckFailed, harvestHeading + 4,
                     "A list of the experiment file holds more records", 1});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    test::CopyDir(BundledDir(), dir.path());
    test::WriteFile("TLDS0101.RIX", Join(c.lines));
    Result r = Paddy({"check", "TLDS0101.RIX"});
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(Has(r.out, c.shown)) << r.out;
    if (c.status == 0) {
      EXPECT_TRUE(Has(r.out, " line " + std::to_string(c.line) + " ")) << r.out;
      continue;
    }
    std::string where =
        "Line: " + std::string(5 - std::to_string(c.line).size(), ' ') + std::to_string(c.line);
    EXPECT_TRUE(Has(r.out, " The experiment does not read: line " + std::to_string(c.line) + ".")) << r.out;
    EXPECT_TRUE(Has(r.out, where)) << r.out;
    // The line as read, and the caret under the field's first column.
    std::vector<std::string> out = Lines(r.out);
    auto at = std::find(out.begin(), out.end(), "   " + c.lines[static_cast<std::size_t>(c.line - 1)]);
    ASSERT_TRUE(at != out.end() && at + 1 != out.end()) << r.out;
    EXPECT_EQ((at + 1)->find('^'), static_cast<std::size_t>(2 + c.caretColumn));
  }
}

TEST(Convert, BothWaysAndNothingWrittenOnAnError) {
  test::ScratchDir dir;
  test::CopyDir(BundledDir(), dir.path());
  EXPECT_EQ(Paddy({"convert", "TLDS0101.RIX", "x.toml"}).status, 0);
  EXPECT_EQ(Paddy({"convert", "x.toml", "BACK.RIX"}).status, 0);
  EXPECT_EQ(test::ReadFile("BACK.RIX"), test::ReadFile("TLDS0101.RIX"));

  std::string bad = test::ReadFile("x.toml");
  bad.replace(bad.find("seed = 4321"), 11, "seed = 123456");
  test::WriteFile("bad.toml", bad);
  Result r = Paddy({"convert", "bad.toml", "BACK.RIX"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, "Key: run.seed: 123456 does not fit the 5 columns of the field")) << r.out;
  EXPECT_EQ(test::ReadFile("BACK.RIX"), test::ReadFile("TLDS0101.RIX"));  // left as it was
  r = Paddy({"convert", "bad.toml", "NEW.RIX"});
  EXPECT_EQ(r.status, 99);
  EXPECT_FALSE(fs::exists("NEW.RIX"));
  EXPECT_FALSE(fs::exists("NEW.RIX.tmp"));

  EXPECT_EQ(Paddy({"convert", "TLDS0101.RIX", "OTHER.RIX"}).status, kUsageError);
  EXPECT_EQ(Paddy({"convert", "TLDS0101.RIX"}).status, kUsageError);
}

// An experiment to convert that is no regular file (a device, a pipe
// without a writer) or is larger than any experiment ends with a clear
// error naming the file, never waits or fills the memory, and writes nothing.
TEST(Convert, RefusesWhatCannotBeAnExperiment) {
  test::ScratchDir dir;
  ASSERT_EQ(::mkfifo("pipe.toml", 0644), 0);
  test::WriteFile("huge.RIX", std::string((std::size_t{4} << 20) + 1, ' '));
  struct Case {
    std::vector<std::string> args;
    std::string why;
  };
  const Case cases[] = {
      {{"convert", "/dev/zero", "x.toml"}, "the file is not a regular file"},
      {{"convert", "pipe.toml", "x.RIX"}, "the file is not a regular file"},
      {{"convert", "huge.RIX", "x.toml"}, "the file is larger than 4 MiB"},
  };
  for (const Case& c : cases) {
    Result r = Paddy(c.args);
    EXPECT_EQ(r.status, 99) << c.args[1];
    EXPECT_TRUE(Has(r.out, "A file cannot be opened.")) << r.out;
    EXPECT_TRUE(Has(r.out, " Reason: " + c.why)) << r.out;
    EXPECT_TRUE(Has(r.out, c.args[1])) << r.out;
  }
  EXPECT_FALSE(fs::exists("x.toml"));
  EXPECT_FALSE(fs::exists("x.RIX"));
}

// A run from the TOML form writes the same files as the run from the fixed
// form; a fault found in the run names the TOML line.
TEST(Convert, ARunFromTomlEqualsTheFixedRun) {
  test::ScratchDir fixed;
  test::CopyDir(BundledDir(), fixed.path());
  ASSERT_EQ(Paddy({"TLDS0101.RIX", "I", "N", "1"}).status, 0);
  std::string toml = input::FixedToToml("TLDS0101.RIX");

  test::ScratchDir fromToml;
  test::CopyDir(BundledDir(), fromToml.path());
  fs::remove(fromToml.path() / "TLDS0101.RIX");
  test::WriteFile("exp.toml", toml);
  ASSERT_EQ(Paddy({"exp.toml", "I", "N", "1"}).status, 0);
  int outputs = 0;
  for (const auto& e : fs::directory_iterator(fixed.path())) {
    if (e.path().extension() != ".OUT") continue;
    ++outputs;
    SCOPED_TRACE(e.path().filename().string());
    EXPECT_EQ(test::ReadFile(e.path().string()),
              test::ReadFile((fromToml.path() / e.path().filename()).string()));
  }
  EXPECT_GE(outputs, 5);

  // Lower limit above the upper limit in the third soil layer: "MRUN" 4 at
  // the TOML line of that layer's table.
  std::vector<std::string> v = Lines(toml);
  int third = 0, seen = 0;
  for (std::size_t i = 0; i < v.size(); ++i)
    if (v[i].rfind("[[soil.layer]]", 0) == 0 && ++seen == 3) third = static_cast<int>(i) + 1;
  for (std::size_t i = static_cast<std::size_t>(third); i < v.size(); ++i)
    if (v[i].rfind("lower_limit = ", 0) == 0) {
      v[i] = "lower_limit = 0.395";
      break;
    }
  test::WriteFile("bad.toml", Join(v));
  Result r = Paddy({"bad.toml", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, "File: bad.toml")) << r.out;
  EXPECT_TRUE(
      Has(r.out, "Line: " + std::string(5 - std::to_string(third).size(), ' ') + std::to_string(third)))
      << r.out;

  // A fault of the TOML form itself keeps its own line: a shift out of the
  // years of the files, told on line 2.
  test::WriteFile("far.toml", "[shift]\ndays = 40000\n" + toml);
  r = Paddy({"far.toml", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, "Key: shift.days: 40000 days moves every date out of the years 1950-2049")) << r.out;
  EXPECT_TRUE(Has(r.out, "File: far.toml       Line:     2")) << r.out;
}

}  // namespace
}  // namespace paddy::run

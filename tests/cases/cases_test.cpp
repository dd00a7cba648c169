// End-to-end cases: each folder under tests/cases holds the input files of a
// run, a RUN file with the arguments of each invocation, and the expected
// output files (expected-<NAME>). The program runs in a scratch directory
// with an empty standard input; every expected file must match. Every
// invocation ends with status 0, except that a STATUS file gives the status
// the last invocation ends with (99 for a run that stops on an input error).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "cases/compare.h"
#include "cases/free_form_compare.h"
#include "support/test_support.h"

namespace paddy::test {
namespace {

namespace fs = std::filesystem;

// Runs the program with `args` in the current directory; standard output
// is appended to `out`. Returns the exit status.
int RunProgram(const std::vector<std::string>& args, const std::string& out) {
  return RunProgramProcess(args, out, OutputTo::kAppend);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> v;
  std::string w;
  while (in >> w) v.push_back(w);
  return v;
}

class Case : public testing::TestWithParam<std::string> {};

TEST_P(Case, OutputsMatch) {
  fs::path source = fs::path(SourceDir()) / "tests" / "cases" / GetParam();
  ScratchDir dir;
  for (const auto& e : fs::directory_iterator(source)) {
    if (e.path().filename() == "NOTES") continue;  // the case's remarks, not an input
    std::string name = e.path().filename().string();
    if (name == "RUN" || name == "STATUS" || name.rfind("expected-", 0) == 0) continue;
    fs::copy_file(e.path(), dir.path() / name);
  }
  ASSERT_TRUE(fs::exists(source / "RUN")) << "the case has no RUN file";
  int lastStatus = 0;
  if (fs::exists(source / "STATUS")) std::istringstream(ReadFile((source / "STATUS").string())) >> lastStatus;
  std::vector<std::vector<std::string>> invocations;
  std::ifstream run(source / "RUN");
  std::string line;
  while (std::getline(run, line))
    if (!Words(line).empty()) invocations.push_back(Words(line));
  ASSERT_FALSE(invocations.empty()) << "the RUN file names no invocation";
  for (std::size_t i = 0; i < invocations.size(); ++i) {
    int expected = i + 1 == invocations.size() ? lastStatus : 0;
    EXPECT_EQ(RunProgram(invocations[i], "STDOUT.txt"), expected) << ReadFile("STDOUT.txt");
  }
  int compared = 0;
  for (const auto& e : fs::directory_iterator(source)) {
    std::string name = e.path().filename().string();
    if (name.rfind("expected-", 0) != 0) continue;
    ++compared;
    std::string produced = name.substr(9);
    ASSERT_TRUE(fs::exists(produced)) << produced << " was not written";
    // The hand-over file is free form, its reals printed to single precision.
    const auto compare = produced == "TMP.DAT" ? CompareFreeForm : CompareOutputs;
    Difference d = compare(ReadFile(e.path().string()), ReadFile(produced));
    EXPECT_TRUE(d.same) << produced << ": " << Describe(d);
  }
  EXPECT_GT(compared, 0) << "the case has no expected output";
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(fs::path(SourceDir()) / "tests" / "cases"))
    if (e.is_directory()) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

// The cases are found by listing their folder: none found is a failure, not
// a suite that silently runs nothing.
TEST(Cases, ArePresent) {
  EXPECT_FALSE(CaseNames().empty()) << "no case under " << SourceDir() << "/tests/cases";
}

INSTANTIATE_TEST_SUITE_P(EndToEnd, Case, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& i) {
                           std::string n = i.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

TEST(Compare, NumbersWithinOneUnitOfTheLastDigit) {
  EXPECT_TRUE(CompareOutputs(" 98182  0.18    94\n", " 98182  0.19    95\n").same);
  EXPECT_FALSE(CompareOutputs(" 98182  0.18    94\n", " 98182  0.20    94\n").same);
  EXPECT_TRUE(CompareOutputs(" 0.8300E-04\n", " 0.8301E-04\n").same);
  EXPECT_FALSE(CompareOutputs(" RUN NO.   1\n", " RUN NO.   1\n extra\n").same);
  Difference d =
      CompareOutputs("@DATE  CDAY  LAID\n 98182     0  0.18\n", "@DATE  CDAY  LAID\n 98182     0  0.25\n");
  EXPECT_EQ(d.line, 2);
  EXPECT_EQ(d.header, "LAID");
}

// Fields are read by column: a shifted field fails even with the right value,
// a blank field counts, and the tolerance is the finer of the two last digits.
TEST(Compare, FieldsEndInTheirColumns) {
  struct Row {
    const char* what;
    const char* expected;
    const char* actual;
    bool same;
  };
  constexpr Row kRows[] = {
      {"same columns", " 98182  0.18    94", " 98182  0.18    94", true},
      {"number ends one column early", " 98182  0.18    94", " 98182  0.18   94 ", false},
      {"text shifted", " RUN NO.   1", "  RUN NO.  1", false},
      {"blank field missing", " 98182        94", " 98182  94", false},
      {"trailing blank field", " 98182  0.18     ", " 98182  0.18", false},
      {"finer value decides the unit", "  1.5", " 1.55", false},
      {"one unit of the finer value", " 1.50", " 1.51", true},
  };
  for (const Row& r : kRows) EXPECT_EQ(CompareOutputs(r.expected, r.actual).same, r.same) << r.what;
  Difference d = CompareOutputs(" 98182  0.18    94\n", " 98182  0.18   94\n");
  EXPECT_EQ(d.line, 1);
  EXPECT_EQ(d.column, 17);
}

}  // namespace
}  // namespace paddy::test

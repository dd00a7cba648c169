// End-to-end cases: each folder under tests/cases holds the input files of a
// run, a RUN file with the arguments of each invocation, and the expected
// output files (expected-<NAME>). The program runs in a scratch directory
// with an empty standard input; every expected file must match.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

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
// goes to `out`. Returns the exit status.
int RunProgram(const std::vector<std::string>& args, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    dup2(in, 0);
    dup2(o, 1);
    std::vector<char*> argv;
    std::string program = ProgramPath();
    argv.push_back(program.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    if (name == "RUN" || name.rfind("expected-", 0) == 0) continue;
    fs::copy_file(e.path(), dir.path() / name);
  }
  std::ifstream run(source / "RUN");
  std::string line;
  while (std::getline(run, line)) {
    if (Words(line).empty()) continue;
    EXPECT_EQ(RunProgram(Words(line), "STDOUT.txt"), 0) << ReadFile("STDOUT.txt");
  }
  for (const auto& e : fs::directory_iterator(source)) {
    std::string name = e.path().filename().string();
    if (name.rfind("expected-", 0) != 0) continue;
    std::string produced = name.substr(9);
    ASSERT_TRUE(fs::exists(produced)) << produced << " was not written";
    // The hand-over file is free form, its reals printed to single precision.
    const auto compare = produced == "TMP.DAT" ? CompareFreeForm : CompareOutputs;
    Difference d = compare(ReadFile(e.path().string()), ReadFile(produced));
    EXPECT_TRUE(d.same) << produced << ": " << Describe(d);
  }
}

std::vector<std::string> CaseNames() {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(fs::path(SourceDir()) / "tests" / "cases"))
    if (e.is_directory() && fs::exists(e.path() / "RUN")) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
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

}  // namespace
}  // namespace paddy::test

// `paddy batch`: the CSV reader, the table checks that stop a batch before
// any run, runs that write what the same runs by hand write, the summary,
// resuming, and the job files for GNU parallel and Slurm.
#include "run/batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/test_support.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

std::string Lowland() {
  return test::SourceDir() + "/examples/lowland";
}
std::string Base() {
  return Lowland() + "/TLDS0101.RIX";
}

struct Result {
  int status;
  std::string out;
};

Result RunBatch(std::vector<std::string> args) {
  test::CapturedConsole c;
  int status = Batch(args, test::ProgramPath(), c.console);
  return {status, c.text()};
}

// Runs a shell command line in the working directory; returns its exit status.
int Shell(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// The program started by hand in `dir` as "paddy EXPERIMENT I N 1" with no
// standard input; its standard output goes to `out`. Returns the exit status.
int RunByHand(const fs::path& dir, const std::string& experiment, const fs::path& out) {
  std::string command = "cd '" + dir.string() + "' && '" + test::ProgramPath() + "' " + experiment +
                        " I N 1 </dev/null >'" + out.string() + "' 2>&1";
  return Shell(command);
}

// The experiment with the text at columns first..first+text.size()-1 of line
// `line` (from 1) replaced: the hand edit a user makes in the fixed file.
std::string Edited(std::string text, int line, int first, const std::string& with) {
  std::size_t at = 0;
  for (int l = 1; l < line; ++l) at = text.find('\n', at) + 1;
  text.replace(at + static_cast<std::size_t>(first - 1), with.size(), with);
  return text;
}

// Every regular file of a directory (not the links), name to contents.
std::map<std::string, std::string> Written(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::directory_iterator(dir))
    if (!e.is_symlink() && e.is_regular_file())
      files[e.path().filename().string()] = test::ReadFile(e.path().string());
  return files;
}

// summary.csv as rows of cells keyed by the header's names.
std::vector<std::map<std::string, std::string>> Summary(const std::string& path) {
  std::vector<CsvRecord> recs = ReadCsv(test::ReadFile(path), path);
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t i = 1; i < recs.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < recs[0].cells.size() && c < recs[i].cells.size(); ++c)
      row[recs[0].cells[c]] = recs[i].cells[c];
    rows.push_back(row);
  }
  return rows;
}

TEST(BatchCsv, ReadsQuotesLineEndsAndEmptyLines) {
  struct Case {
    const char* text;
    std::vector<std::vector<std::string>> cells;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, {1, 2}},
      {"a,b\r\n1,\r\n", {{"a", "b"}, {"1", ""}}, {1, 2}},
      {"a\n\n\nb", {{"a"}, {"b"}}, {1, 4}},
      {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}, {1}},
      {"\"two\nlines\",z\nnext\n", {{"two\nlines", "z"}, {"next"}}, {1, 3}},
      {"\xEF\xBB\xBFname\n", {{"name"}}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<CsvRecord> r = ReadCsv(c.text, "t.csv");
    ASSERT_EQ(r.size(), c.cells.size()) << c.text;
    for (std::size_t i = 0; i < r.size(); ++i) {
      EXPECT_EQ(r[i].cells, c.cells[i]) << c.text;
      EXPECT_EQ(r[i].line, c.lines[i]) << c.text;
    }
  }
  EXPECT_THROW(ReadCsv("a,\"open\n1,2\n", "t.csv"), BatchError);
  // Written cells read back as they were.
  for (std::string cell : {"plain", "a,b", "say \"hi\"", " padded ", "two\nlines", ""})
    EXPECT_EQ(ReadCsv(CsvCell(cell) + ",end\n", "t.csv")[0].cells[0], cell);
}

// A bad table stops the batch before any run, with one message naming the
// line and the column; no run directory is made.
TEST(Batch, BadTableStopsBeforeAnyRun) {
  struct Case {
    const char* table;
    const char* where;  // what the message must name
  };
  const Case cases[] = {
      {"name,plantng.date\na,01030\n", "line 1, column 2 (plantng.date)"},
      {"name,fertilizer.9.amount\na,40\n", "line 1, column 2 (fertilizer.9.amount)"},
      // A record number with parts beyond it, or before the list's name.
      {"name,fertilizer.1.2.amount\na,40\n", "line 1, column 2 (fertilizer.1.2.amount)"},
      {"name,1.fertilizer.amount\na,40\n", "line 1, column 2 (1.fertilizer.amount)"},
      {"name,planting.date\na,01030\nb,123456\n", "line 3 (row 2, run b), column 2 (planting.date)"},
      {"name,planting.plant_population\na,1234567\n", "line 2 (row 1, run a), column 2"},
      {"name,planting.date\na,01030\nb\n", "line 3 (row 2), column 2"},
      {"planting.date,name\n01030,a\n01031,a\n", "line 3 (row 2), column 2: the name \"a\""},
      {"name,planting.date\nsub/dir,01030\n", "line 2 (row 1), column 1: the name \"sub/dir\" holds a path"},
      {"name,planting.date\n..,01030\n", "line 2 (row 1), column 1"},
      {"name,planting.date\nsummary.csv,01030\n",
       "line 2 (row 1), column 1: the name \"summary.csv\" is the name of a file"},
      {"planting.date,name\n01030,2\n01031,\n", "line 3 (row 2), column 2: the name is empty"},
      {"planting.date,name\n01030,2\n01031,x\n01032,y\n", ""},  // a name equal to a default is fine
      {"planting.date\n01030\n01031\n", ""},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    test::WriteFile("t.csv", c.table);
    Result r = RunBatch({Base(), "t.csv", "--out", "out", "--emit", "parallel"});
    if (std::string(c.where).empty()) {
      EXPECT_EQ(r.status, 0) << c.table << r.out;
      continue;
    }
    EXPECT_EQ(r.status, 2) << c.table;
    EXPECT_NE(r.out.find(std::string("t.csv, ") + c.where), std::string::npos) << c.table << r.out;
    EXPECT_FALSE(fs::exists("out")) << c.table;
  }
}

TEST(Batch, BadArgumentsAreRefused) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "planting.date\n01030\n");
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {Base(), "t.csv", "--jobs", "0"},
           {Base(), "t.csv", "--jobs=two"},
           {Base(), "t.csv", "--emit", "make"},
           {Base(), "t.csv", "--colour"},
           {Base()},
           {"--collect"},
           {"missing.RIX", "t.csv"},
       }) {
    EXPECT_EQ(RunBatch(args).status, 2) << args.back();
  }
  EXPECT_FALSE(fs::exists("t"));
  // Run directories are never made among other files.
  fs::create_directory("busy");
  test::WriteFile("busy/notes.txt", "mine");
  EXPECT_EQ(RunBatch({Base(), "t.csv", "--out", "busy"}).status, 2);
  EXPECT_EQ(test::ReadFile("busy/notes.txt"), "mine");
  EXPECT_FALSE(fs::exists("busy/1"));
}

// Each run of a batch writes exactly what the same run writes when started
// by hand in a directory of its own, console output included; the summary
// holds each row's inputs and its season values, and a failed run neither
// stops the others nor goes unnamed.
TEST(Batch, RunsWriteWhatRunsByHandWrite) {
  test::ScratchDir dir;
  test::WriteFile("t.csv",
                  "name,planting.date,planting.plant_population,files.weather.name\n"
                  "early,01024,,\n"
                  "late,2001-030,60,\n"
                  "dry,,,NOSUCH01.WTH\n");
  Result r = RunBatch({Base(), "t.csv", "--jobs", "2"});
  EXPECT_EQ(r.status, kRunsFailed) << r.out;
  EXPECT_NE(r.out.find("2 of 3 runs succeeded"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Failed or not run (1): dry"), std::string::npos) << r.out;

  // The same runs by hand: the inputs copied, the fixed file edited.
  std::string base = test::ReadFile(Base());
  const std::pair<std::string, std::string> byHand[] = {
      {"early", Edited(base, 45, 4, "01024")},
      {"late", Edited(Edited(base, 45, 4, "01030"), 45, 16, " 60.0")},
  };
  for (const auto& [name, experiment] : byHand) {
    fs::path hand = dir.path() / ("hand-" + name);
    fs::create_directory(hand);
    test::CopyDir(Lowland(), hand);
    test::WriteFile((hand / "TLDS0101.RIX").string(), experiment);
    ASSERT_EQ(RunByHand(hand, "TLDS0101.RIX", dir.path() / ("stdout-" + name)), 0);
    std::map<std::string, std::string> want = Written(hand);
    for (const auto& e : fs::directory_iterator(Lowland())) want.erase(e.path().filename().string());
    want[std::string(kConsoleFile)] = test::ReadFile((dir.path() / ("stdout-" + name)).string());
    std::map<std::string, std::string> got = Written(dir.path() / "t" / name);
    got.erase("TLDS0101.RIX");
    EXPECT_EQ(got.erase(std::string(kStatusFile)), 1u);
    ASSERT_GT(want.size(), 5u);
    EXPECT_EQ(got, want) << name;
  }

  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["name"], "early");
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[0]["PDAT"], "1024");  // YYDDD modulo 100000, as SUMMARY.OUT prints it
  EXPECT_EQ(rows[1]["planting.date"], "2001-030");
  EXPECT_EQ(rows[1]["PDAT"], "1030");
  EXPECT_EQ(rows[1]["planting.plant_population"], "60");
  EXPECT_EQ(rows[1]["TNAM"], "FLOODED");
  EXPECT_EQ(rows[1]["ROC"], "110");
  EXPECT_EQ(rows[2]["status"], "failed (exit status 99)");
  EXPECT_EQ(rows[2]["HWAM"], "");
  EXPECT_NE(test::ReadFile("t/dry/batch-console.txt").find("NOSUCH01.WTH"), std::string::npos);
}

// A run that crashes ends only its own process: its status names the signal,
// and the runs beside it end well.
TEST(Batch, CrashStaysInItsRun) {
  test::ScratchDir dir;
  test::WriteFile("crashy", "#!/bin/sh\ncase \"$PWD\" in */b) kill -SEGV $$;; esac\nexec '" +
                                test::ProgramPath() + "' \"$@\"\n");
  fs::permissions("crashy", fs::perms::owner_all);
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\n");
  test::CapturedConsole console;
  EXPECT_EQ(Batch({Base(), "t.csv", "--jobs", "3"}, (dir.path() / "crashy").string(), console.console),
            kRunsFailed);
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[1]["status"], "failed (signal 11)");
  EXPECT_EQ(rows[2]["status"], "ok");
  EXPECT_NE(console.text().find("Failed or not run (1): b"), std::string::npos) << console.text();
}

// A sequence of years gives one summary row per year.
TEST(Batch, SequenceGivesOneSummaryRowPerYear) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name\nclimate\n");
  Result r = RunBatch({test::SourceDir() + "/examples/generated/TLGS0101.RIX", "t.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(rows[static_cast<std::size_t>(y)]["name"], "climate");
    EXPECT_EQ(rows[static_cast<std::size_t>(y)]["RP"], std::to_string(y + 1));
  }
}

// Started again, a batch skips the runs done and completes the rest: a run
// killed part-way (no status) and a row whose values changed run again.
TEST(Batch, ResumesWhereItStopped) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--out", "o"}).status, 0);
  struct stat before {};
  stat("o/a/GROWTH.OUT", &before);
  fs::remove("o/b/batch-status.txt");  // b was killed before it ended
  test::WriteFile("o/b/GROWTH.OUT", "half a file");
  std::string c = test::ReadFile("o/c/GROWTH.OUT");
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01029\n");
  Result r = RunBatch({Base(), "t.csv", "--out", "o"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("1 of 3 runs are done already"), std::string::npos) << r.out;
  struct stat after {};
  stat("o/a/GROWTH.OUT", &after);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_NE(test::ReadFile("o/b/GROWTH.OUT"), "half a file");
  EXPECT_NE(test::ReadFile("o/c/GROWTH.OUT"), c);
  std::vector<std::map<std::string, std::string>> rows = Summary("o/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["PDAT"], "1029");
  EXPECT_FALSE(fs::exists("o/summary.csv.tmp"));
}

// The job file runs through GNU parallel itself, then --collect gathers the
// summary; a second pass with --resume runs nothing again.
TEST(Batch, EmittedJobsRunThroughGnuParallel) {
  if (Shell("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\n");
  Result r = RunBatch({Base(), "t.csv", "--emit", "parallel", "--jobs", "2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists("t/a/GROWTH.OUT"));  // prepared, not run
  std::istringstream jobs(test::ReadFile("t/parallel-jobs.txt"));
  std::string line;
  int count = 0;
  while (std::getline(jobs, line)) ++count;
  EXPECT_EQ(count, 3);
  const std::string parallel = "parallel --will-cite --joblog log --resume -j 2 < t/parallel-jobs.txt";
  ASSERT_EQ(Shell(parallel), 0);
  ASSERT_EQ(Shell(parallel), 0);
  std::string log = test::ReadFile("log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
  Result c = RunBatch({"--collect", "t"});
  ASSERT_EQ(c.status, 0) << c.out;
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  for (const char* pdat : {"1024", "1026", "1028"})
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](auto& row) { return row["PDAT"] == pdat; }));
}

// The Slurm script: one array task per run with the limit of --jobs; each
// task runs its own directory (here started as Slurm would, by task id).
TEST(Batch, EmittedSlurmArrayRunsEachTasksDirectory) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\nit's,01024\nb b,01026\nc,01028\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--emit", "slurm", "--jobs", "2"}).status, 0);
  std::string script = test::ReadFile("t/slurm-array.sh");
  EXPECT_NE(script.find("#SBATCH --array=1-3%2\n"), std::string::npos) << script;
  Result before = RunBatch({"--collect", "t"});
  EXPECT_EQ(before.status, kRunsFailed);
  EXPECT_NE(before.out.find("Failed or not run (3): it's, b b, c"), std::string::npos) << before.out;
  for (int task : {3, 1, 2})
    ASSERT_EQ(Shell("SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " bash t/slurm-array.sh"), 0) << task;
  Result after = RunBatch({"--collect", "t"});
  ASSERT_EQ(after.status, 0) << after.out;
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0]["name"], "it's");
  EXPECT_EQ(rows[0]["PDAT"], "1024");
  EXPECT_EQ(rows[1]["PDAT"], "1026");
}

// A TOML base is run as its fixed-column form, with the same results.
TEST(Batch, TomlBaseRunsAsItsFixedForm) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\nx,01024\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--out", "fixed"}).status, 0);
  ASSERT_EQ(RunBatch({Lowland() + "/TLDS0101.toml", "t.csv", "--out", "toml"}).status, 0);
  EXPECT_EQ(Written("toml/x"), Written("fixed/x"));
}

}  // namespace
}  // namespace paddy::run

// `paddy batch` through the library: the runs on threads leave the very
// directories and summary the runs as processes leave (failed runs, a
// sequence, moved dates with phosphorus, a resumed batch); a run that needs
// a process of its own gets one; the reason of a failed run read from its
// report equals the one read from its console; and the emitted tasks of
// many runs each, through GNU parallel and through the Slurm script.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "app/batch.h"
#include "app/batch_summary.h"
#include "app/summary_csv.h"
#include "paddy/paddy.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;
using test::Summary;

std::string Lowland() {
  return test::SourceDir() + "/examples/lowland";
}

struct Outcome {
  int status;
  std::string out;
};

Outcome RunBatch(const std::vector<std::string>& args, const std::string& program = test::ProgramPath()) {
  test::CapturedConsole c;
  int status = Batch(args, program, c.console);
  return {status, c.text()};
}

// Every entry under a batch's directory but the marker the lock lives in:
// a regular file's bytes, a link's target, or a directory, by path below it.
std::map<std::string, std::string> Contents(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), dir);
    if (it->is_symlink())
      tree[rel.string()] = "link " + fs::read_symlink(it->path()).string();
    else if (it->is_regular_file())
      tree[rel.string()] = "file " + test::ReadFile(it->path().string());
    else
      tree[rel.string()] = "directory";
  }
  return tree;
}

// The differences of two trees, by path, for a failure message.
std::string Differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::set<std::string> paths;
  for (const auto& [p, what] : a) paths.insert(p);
  for (const auto& [p, what] : b) paths.insert(p);
  std::string d;
  for (const std::string& p : paths) {
    auto x = a.find(p), y = b.find(p);
    if (x == a.end())
      d += "  only in the second: " + p + "\n";
    else if (y == b.end())
      d += "  only in the first: " + p + "\n";
    else if (x->second != y->second)
      d += "  differs: " + p + "\n";
  }
  return d;
}

// A batch's messages with the output directory's name taken out.
std::string Messages(std::string out, const std::string& dir) {
  for (std::size_t at; (at = out.find(dir)) != std::string::npos;) out.replace(at, dir.size(), "DIR");
  return out;
}

// The output directories of the two routes.
const std::string kByProcesses = "by-processes", kOnThreads = "on-threads";

// The same table run as processes and on threads, then compared whole: the
// batch's messages and status, summary.csv and every file and link of every
// run's directory.
void ExpectRoutesAlike(const std::string& base, const std::string& table, const std::string& what) {
  SCOPED_TRACE(what);
  Outcome p = RunBatch({base, table, "--jobs", "3", "--out", kByProcesses});
  Outcome t = RunBatch({base, table, "--threads", "3", "--out", kOnThreads});
  EXPECT_EQ(t.status, p.status) << p.out << t.out;
  EXPECT_EQ(Messages(t.out, kOnThreads), Messages(p.out, kByProcesses));
  EXPECT_EQ(test::ReadFile(kOnThreads + "/summary.csv"), test::ReadFile(kByProcesses + "/summary.csv"));
  std::map<std::string, std::string> pt = Contents(kByProcesses), tt = Contents(kOnThreads);
  EXPECT_EQ(tt, pt) << Differences(pt, tt);
}

// A base whose runs fail in their several ways (one after the first year of
// its sequence) and move their dates with P on: both routes leave the same
// directories and summary, fresh and when resumed after a run lost its
// status and a row changed, and a batch of either route resumes in the other.
TEST(BatchInProcess, ThreadsLeaveWhatProcessesLeave) {
  test::ScratchDir dir;
  fs::create_directory("base");
  test::CopyDir(Lowland(), "base");
  // A weather file whose day 35 does not read, the same for the second year
  // of a sequence, and a measured-data file that is no regular file (a run
  // that reads it needs a process of its own).
  std::vector<std::string> weather = test::Lines(test::ReadFile("base/TLOW0101.WTH"));
  weather[39].replace(6, 5, " xx.x");
  test::WriteFile("base/BADW0101.WTH", test::Join(weather));
  for (std::string& line : weather)
    if (line.rfind("01", 0) == 0) line.replace(0, 2, "02");
  test::WriteFile("base/TLOW0201.WTH", test::Join(weather));
  ASSERT_EQ(mkfifo("base/PIPE0101.RIA", 0644), 0);
  const std::string table =
      "name,shift.days,planting.date,files.weather.name,run.years,files.measured.name\n"
      "plain,,,,,\n"
      "early,-10,,,,\n"
      "late,25,,,,\n"
      "moved,,2001-02-05,,,\n"
      "dry,,,NOSUCH01.WTH,,\n"
      "bad,,,BADW0101.WTH,,\n"
      "twoyears,,,,2,\n"
      "pipe,,,,,PIPE0101.RIA\n";
  test::WriteFile("t.csv", table);
  ExpectRoutesAlike("base/TLDS0101.RIX", "t.csv", "fresh");
  std::vector<std::map<std::string, std::string>> rows = Summary(kOnThreads + "/summary.csv");
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[2]["PDAT_DATE"], "2001-02-20");
  const std::string unread = "IPWTH 6002: A field does not read as a number, or its value is not finite.";
  EXPECT_EQ(rows[4]["reason"], "IPWTH 6001: A file cannot be opened. (NOSUCH01.WTH line 1)");
  EXPECT_EQ(rows[5]["reason"], unread + " (BADW0101.WTH line 40)");
  // The sequence's first year, as its SUMMARY.OUT holds it, and why its second stopped.
  EXPECT_EQ(rows[6]["status"], "failed (exit status 99)");
  EXPECT_EQ(rows[6]["RP"], "1");
  EXPECT_EQ(rows[6]["PDAT"], "1026");
  EXPECT_EQ(rows[6]["reason"], unread + " (TLOW0201.WTH line 40)");
  EXPECT_EQ(rows[7]["reason"].rfind("READA 6005: The input file named below is not a plain file", 0), 0u)
      << rows[7]["reason"];

  // Resumed: a run that lost its status and a changed row run again.
  for (const std::string& out : {kByProcesses, kOnThreads}) fs::remove(out + "/plain/batch-status.txt");
  std::string changed = table;
  changed.replace(changed.find("late,25"), 7, "late,26");
  test::WriteFile("t.csv", changed);
  ExpectRoutesAlike("base/TLDS0101.RIX", "t.csv", "resumed");

  // Each route finds the other's runs done, and --collect gives the same summary.
  for (const std::string& out : {kByProcesses, kOnThreads}) fs::remove(out + "/early/batch-status.txt");
  Outcome pt = RunBatch({"base/TLDS0101.RIX", "t.csv", "--threads", "2", "--out", kByProcesses});
  Outcome tp = RunBatch({"base/TLDS0101.RIX", "t.csv", "--jobs", "2", "--out", kOnThreads});
  EXPECT_NE(pt.out.find("3 of 8 runs are done already; running the other 5"), std::string::npos) << pt.out;
  EXPECT_EQ(Messages(pt.out, kByProcesses), Messages(tp.out, kOnThreads));
  EXPECT_EQ(test::ReadFile(kByProcesses + "/summary.csv"), test::ReadFile(kOnThreads + "/summary.csv"));
  ASSERT_EQ(RunBatch({"--collect", kOnThreads}).status, kRunsFailed);
  EXPECT_EQ(test::ReadFile(kOnThreads + "/summary.csv"), test::ReadFile(kByProcesses + "/summary.csv"));
}

// A sequence of generated weather: one summary row per year either way.
TEST(BatchInProcess, ASequenceOfGeneratedWeatherRunsAlike) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\nclimate,\nlater,2001-030\n");
  ExpectRoutesAlike(test::SourceDir() + "/examples/generated/TLGS0101.RIX", "t.csv", "sequence");
  EXPECT_EQ(Summary(kOnThreads + "/summary.csv").size(), 6u);
}

// A run needs a process of its own where the library cannot report as the
// program does: when the program's catalogue is not the library's, every
// run is the program started in its directory; beside the library's own
// catalogue no run starts the program.
TEST(BatchInProcess, ARunStartsTheProgramOnlyWhenItNeedsItsOwnProcess) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\n");
  for (bool catalogue : {true, false}) {
    SCOPED_TRACE(catalogue ? "the library's catalogue" : "no catalogue");
    const fs::path bin = dir.path() / (catalogue ? "with" : "without");
    fs::create_directory(bin);
    test::WriteFile((bin / "paddy").string(), "#!/bin/sh\necho started >> ../../started-" +
                                                  bin.filename().string() + "\nexec '" + test::ProgramPath() +
                                                  "' \"$@\"\n");
    fs::permissions(bin / "paddy", fs::perms::owner_all);
    if (catalogue) fs::copy_file(test::SourceDir() + "/data/MODEL.ERR", bin / "MODEL.ERR");
    const std::string out = "o-" + bin.filename().string();
    Outcome r = RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--out", out}, (bin / "paddy").string());
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(test::Lines(test::ReadFile("started-" + bin.filename().string())).size(), catalogue ? 0u : 2u);
    EXPECT_EQ(Summary(out + "/summary.csv")[1]["PDAT"], "1026");
  }
}

// The reason of a failed run read from its report (a run in memory) is the
// one read from the console the program prints: for every entry of the
// catalogue, with and without a field and a file, and for a number the
// catalogue does not hold.
TEST(BatchInProcess, AReasonFromTheReportEqualsTheOneFromTheConsole) {
  const std::string catalogue = test::SourceDir() + "/data/MODEL.ERR";
  std::set<std::string> keys;
  for (const std::string& line : test::Lines(std::string(util::BuiltInCatalogue())))
    if (line.size() >= 11 && line[0] != ' ' &&
        line.substr(6).find_first_not_of(" 0123456789") == std::string::npos)
      keys.insert(line.substr(0, line.find(' ')));
  ASSERT_GT(keys.size(), 5u);
  std::vector<std::pair<std::string, int>> reports;
  for (const std::string& key : keys) {
    for (const util::CatalogueEntry& e : util::CatalogueEntries(catalogue, key))
      reports.emplace_back(key, e.number);
    reports.emplace_back(key, 5999);  // no entry
  }
  util::FieldReport field;
  field.label = "Field";
  field.name = "planting date (PDATE)";
  field.first = 4;
  field.width = 5;
  field.text = "0x030";
  int checked = 0;
  for (const auto& [key, number] : reports)
    for (bool withField : {false, true})
      for (const char* file : {"", "TLDS0101.RIX"}) {
        util::FatalError f(key, number, file, 45);
        if (withField) f.setField(field);
        paddy::Error e;
        e.key = key;
        e.number = number;
        e.message = util::CatalogueMessage(util::BuiltInCatalogue(), key, number);
        e.file = file;
        e.line = 45;
        if (withField) e.field = util::DescribeFieldReport(field).substr(1, std::string::npos);
        if (!e.field.empty()) e.field.pop_back();
        e.text = util::FatalErrorText(f, util::BuiltInCatalogue());
        const std::string console = " a line of the run\n" + e.text + util::FatalErrorPrompt();
        EXPECT_EQ(batch::ReasonOfError(e, console), batch::ReasonInConsole(console, catalogue))
            << key << " " << number << (withField ? " with a field" : "") << " " << file;
        ++checked;
      }
  EXPECT_GT(checked, 100);
  // A stop without catalogue: its last line.
  paddy::Error stop;
  stop.message = stop.text = " The run stopped.\n Here is why.\n";
  const std::string console = " a line\n" + stop.text + util::FatalErrorPrompt();
  EXPECT_EQ(batch::ReasonOfError(stop, console), batch::ReasonInConsole(console, catalogue));
}

// The runs of a batch, each directory as a run on threads leaves it.
std::map<std::string, std::string> RunDirs(const fs::path& out, const std::vector<std::string>& names) {
  std::map<std::string, std::string> all;
  for (const std::string& n : names)
    for (const auto& [path, what] : Contents(out / n)) all[n + "/" + path] = what;
  return all;
}

int Shell(const std::string& command) {
  int st = std::system(command.c_str());
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs of awkward names, five of them, for the tasks of two runs each.
const std::vector<std::string> kNames = {"it's", "sp ace", "$(touch CANARY)", "a;touch CANARY", "e"};

std::string TableOfNames() {
  std::string table = "name,planting.date\n";
  int day = 24;
  for (const std::string& n : kNames) table += CsvCell(n) + ",010" + std::to_string(day++) + "\n";
  return table;
}

// Jobs of two runs each through GNU parallel: three jobs, each one process
// running its runs through the library, whose directories are those of a
// batch run here; nothing runs that nobody wrote.
TEST(BatchPerTask, JobsOfManyRunsRunThroughGnuParallel) {
  if (Shell("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  test::ScratchDir dir;
  test::WriteFile("t.csv", TableOfNames());
  const std::string out = "out $(touch CANARY) 'q'";
  Outcome r =
      RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--out", out, "--emit", "parallel", "--per-task", "2"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Prepared 5 runs in " + out + ", 3 jobs of up to 2 runs."), std::string::npos)
      << r.out;
  const std::vector<std::string> jobs = test::Lines(test::ReadFile(out + "/parallel-jobs.txt"));
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_NE(jobs[2].find(" batch --range " + Quoted((dir.path() / out).string()) + " 5 5"), std::string::npos)
      << jobs[2];
  const std::string parallel =
      "parallel --will-cite --joblog log --resume -j 2 < " + Quoted(out + "/parallel-jobs.txt");
  ASSERT_EQ(Shell(parallel), 0);
  ASSERT_EQ(RunBatch({"--collect", out}).status, 0);
  ASSERT_EQ(RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--out", "here", "--threads", "2"}).status, 0);
  EXPECT_EQ(RunDirs(out, kNames), RunDirs("here", kNames));
  EXPECT_EQ(test::ReadFile(out + "/summary.csv"), test::ReadFile("here/summary.csv"));
  EXPECT_FALSE(fs::exists("CANARY"));
}

// Array tasks of two runs each, started as Slurm starts them: the task id
// is taken only as a number, a task beyond the runs does nothing, and an
// array past Slurm's size limit is told the tasks' size that fits.
TEST(BatchPerTask, SlurmTasksOfManyRunsTakeOnlyTheirNumber) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", TableOfNames());
  ASSERT_EQ(
      RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--emit", "slurm", "--per-task", "2", "--jobs", "2"})
          .status,
      0);
  const std::string script = test::ReadFile("t/slurm-array.sh");
  EXPECT_NE(script.find("#SBATCH --array=1-3%2\n"), std::string::npos) << script;
  auto task = [](const std::string& id) {
    return Shell("SLURM_ARRAY_TASK_ID=" + Quoted(id) + " bash t/slurm-array.sh >task.log 2>&1");
  };
  for (const char* refused : {"x[$(touch CANARY)]", "1;touch CANARY", "", "4", "0", "99999999999999999999"})
    EXPECT_EQ(task(refused), 2) << refused << test::ReadFile("task.log");
  EXPECT_EQ(RunBatch({"--collect", "t"}).out.find("Failed or not run (5)") != std::string::npos, true);
  for (const char* id : {"03", "1", "2"}) ASSERT_EQ(task(id), 0) << id << test::ReadFile("task.log");
  Outcome c = RunBatch({"--collect", "t"});
  ASSERT_EQ(c.status, 0) << c.out;
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i]["name"], kNames[i]);
    EXPECT_EQ(rows[i]["PDAT"], std::to_string(1024 + i));
  }
  EXPECT_FALSE(fs::exists("CANARY"));

  std::string many = "name\n";
  for (int i = 1; i <= 1001; ++i) {
    many += 'r';
    many += std::to_string(i);
    many += '\n';
  }
  test::WriteFile("many.csv", many);
  Outcome one = RunBatch({Lowland() + "/TLDS0101.RIX", "many.csv", "--emit", "slurm"});
  ASSERT_EQ(one.status, 0) << one.out;
  EXPECT_NE(
      one.out.find(" Note: Slurm refuses arrays of 1001 tasks or more unless its MaxArraySize is raised; "
                   "--per-task 2 makes 501 tasks of up to 2 runs."),
      std::string::npos)
      << one.out;
  Outcome two = RunBatch({Lowland() + "/TLDS0101.RIX", "many.csv", "--emit", "slurm", "--per-task", "2"});
  ASSERT_EQ(two.status, 0) << two.out;
  EXPECT_EQ(two.out.find("Note:"), std::string::npos) << two.out;
  EXPECT_NE(test::ReadFile("many/slurm-array.sh").find("#SBATCH --array=1-501%"), std::string::npos);
}

// A range touches nothing unless every run of it is one the batch prepared.
TEST(BatchPerTask, ARangeRunsOnlyRunsTheBatchPrepared) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\n");
  ASSERT_EQ(RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--emit", "parallel", "--per-task", "3"}).status,
            0);
  fs::remove_all("t/b");
  fs::create_directory("t/b");
  test::WriteFile("t/b/notes.txt", "mine\n");
  Outcome r = RunBatch({"--range", "t", "1", "3"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("t/b/TLDS0101.RIX: no run the batch prepared there"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists("t/a/batch-status.txt"));
  EXPECT_EQ(test::Names("t/b"), std::vector<std::string>{"notes.txt"});
  for (const std::vector<std::string>& bad :
       std::vector<std::vector<std::string>>{{"--range", "t", "2", "1"},
                                             {"--range", "t", "0", "1"},
                                             {"--range", "t", "1", "4"},
                                             {"--range", "t", "1", "x"},
                                             {"--range", "t", "1"},
                                             {"--range", "nowhere", "1", "1"}})
    EXPECT_EQ(RunBatch(bad).status, 2) << bad.back();
  Outcome one = RunBatch({"--range", "t", "3", "3"});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(test::ReadFile("t/c/batch-status.txt").substr(0, 3), "ok\n");
}

// A range and the collection read the table of runs a record at a time,
// however long it is: a table padded past what a file read whole may hold
// runs its last two runs and collects all three, each summary row with its
// cells whole; a range stops at its last run, so a record damaged past it
// is found only by a range that reaches it and by the collection.
TEST(BatchPerTask, ARangeAndTheCollectionReadATableOfRunsOfAnyLength) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\n");
  ASSERT_EQ(RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--emit", "parallel", "--per-task", "2"}).status,
            0);
  const std::string note(std::size_t{22} << 20, 'x');
  test::WriteFile("t/runs.csv", "name,planting.date,note\na,01024," + note + "\nb,01026," + note +
                                    "\nc,01028," + note + "\n");
  ASSERT_GT(fs::file_size("t/runs.csv"), std::uintmax_t{64} << 20);
  Outcome r = RunBatch({"--range", "t", "2", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_FALSE(fs::exists("t/a/batch-status.txt"));
  EXPECT_EQ(test::ReadFile("t/c/batch-status.txt").substr(0, 3), "ok\n");
  Outcome c = RunBatch({"--collect", "t"});
  EXPECT_EQ(c.status, kRunsFailed);
  EXPECT_NE(c.out.find(" 2 of 3 runs succeeded"), std::string::npos) << c.out;
  {
    std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0]["status"], "not run");
    for (std::size_t i = 1; i < 3; ++i) {
      EXPECT_EQ(rows[i]["status"], "ok");
      EXPECT_EQ(rows[i]["PDAT"], std::to_string(1024 + 2 * i));
      EXPECT_TRUE(rows[i]["note"] == note);
    }
  }

  test::WriteFile("t/runs.csv", "name,planting.date\na,01024\nb,01026\nc,\"01028\n");
  EXPECT_EQ(RunBatch({"--range", "t", "2", "2"}).status, 0);
  for (const std::vector<std::string>& reaching :
       std::vector<std::vector<std::string>>{{"--range", "t", "2", "3"}, {"--collect", "t"}}) {
    Outcome o = RunBatch(reaching);
    EXPECT_EQ(o.status, 2) << reaching[0];
    EXPECT_NE(o.out.find("t/runs.csv, line 4: a quoted cell is never closed"), std::string::npos) << o.out;
  }
}

// SIGTERM to a batch on threads and to a range: the running runs of their
// own processes are passed the signal and recorded, no run starts after it,
// and each ends with 143.
TEST(BatchPerTask, SigtermStopsThreadsAndRangesWithEveryRunRecorded) {
  test::ScratchDir dir;
  // No catalogue beside it: every run is this program started on its own.
  test::WriteFile("slow", "#!/bin/sh\necho $$ >> ../../started\nexec sleep 60\n");
  fs::permissions("slow", fs::perms::owner_all);
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\nd,01030\n");
  ASSERT_EQ(RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", "--out", "r", "--emit", "parallel"}).status, 0);
  const std::vector<std::vector<std::string>> commands = {
      {Lowland() + "/TLDS0101.RIX", "t.csv", "--threads", "2"}, {"--range", "r", "1", "4"}};
  for (const std::vector<std::string>& args : commands) {
    SCOPED_TRACE(args[0]);
    fs::remove("started");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGTERM, SIG_DFL);
      _exit(RunBatch(args, dir.file("slow")).status);
    }
    const std::size_t running = args[0] == "--range" ? 1 : 2;
    auto started = [] { return test::Lines(test::ReadFile("started")); };
    for (int i = 0; i < 1000 && started().size() < running; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(started().size(), running);
    kill(child, SIGTERM);
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 143);
    for (const std::string& pid : started())
      EXPECT_NE(kill(std::stoi(pid), 0), 0) << "run " << pid << " still runs";
    const std::string out = args[0] == "--range" ? "r" : "t";
    EXPECT_EQ(test::ReadFile(out + "/a/batch-status.txt").substr(0, 18), "failed (signal 15)");
    EXPECT_FALSE(fs::exists(out + "/d/batch-status.txt"));
  }
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[1]["status"], "failed (signal 15)");
  EXPECT_EQ(rows[3]["status"], "not run");
}

// The summary takes each run's row in table order as runs end in any order:
// a slow first run and a failed one ending before it, a run still running
// when the batch is stopped, and the rows after them, on either route. The
// statuses recorded in the directories and in the summary agree.
TEST(BatchInProcess, RunsEndingOutOfOrderAreSummedUpInTableOrder) {
  test::ScratchDir dir;
  // No catalogue beside it: every run is this program started on its own.
  test::WriteFile("runs",
                  "#!/bin/sh\nrun=$(basename \"$PWD\")\necho \"$run $$\" >> ../../started\n"
                  "case \"$run\" in a | c) exec sleep 60 ;; b) exit 7 ;; esac\n");
  fs::permissions("runs", fs::perms::owner_all);
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\nd,01030\ne,01032\n");
  for (const char* route : {"--threads", "--jobs"}) {
    SCOPED_TRACE(route);
    fs::remove_all("t");
    fs::remove("started");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      signal(SIGTERM, SIG_DFL);
      Outcome o = RunBatch({Lowland() + "/TLDS0101.RIX", "t.csv", route, "2"}, dir.file("runs"));
      test::WriteFile("console.txt", o.out);
      _exit(o.status);
    }
    // a and c run; b ended before either and is recorded.
    auto started = [] { return test::Lines(test::ReadFile("started")); };
    for (int i = 0; i < 1000 && (started().size() < 3 || !fs::exists("t/b/batch-status.txt")); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(started().size(), 3u);
    kill(child, SIGTERM);
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 143);
    const std::vector<std::pair<std::string, std::string>> expected = {{"a", "failed (signal 15)"},
                                                                       {"b", "failed (exit status 7)"},
                                                                       {"c", "failed (signal 15)"},
                                                                       {"d", "not run"},
                                                                       {"e", "not run"}};
    std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i]["name"], expected[i].first);
      EXPECT_EQ(rows[i]["status"], expected[i].second) << expected[i].first;
      const std::string recorded = test::ReadFile("t/" + expected[i].first + "/batch-status.txt");
      EXPECT_EQ(recorded.substr(0, recorded.find('\n')), i < 3 ? expected[i].second : "")
          << expected[i].first;
    }
    const std::string console = test::ReadFile("console.txt");
    EXPECT_NE(
        console.find(
            " 0 of 5 runs succeeded; summary in t/summary.csv\n Failed or not run (5): a, b, c, d, e\n"),
        std::string::npos)
        << console;
  }
}

}  // namespace
}  // namespace paddy::run

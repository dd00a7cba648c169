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
#include "paddy/paddy.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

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

}  // namespace
}  // namespace paddy::run

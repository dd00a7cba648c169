// `paddy batch`: the CSV reader, the table checks that stop a batch before
// any run, runs that write what the same runs by hand write, the summary,
// resuming, and the job files for GNU parallel and Slurm; and what the batch
// never does: clear a directory or a file it did not make, work beside
// another batch, run a command nobody wrote, count a stale or outside run,
// or leave a run unrecorded after a fault or a signal.
#include "app/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "app/batch_table.h"
#include "app/summary_csv.h"
#include "support/test_support.h"
#include "util/calendar.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;
using test::LineOf;
using test::Lines;
using test::Summary;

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

// Every entry under a directory, links not followed: its kind and its
// contents (a link's target), by path; what a batch that touches nothing
// leaves as it was.
std::map<std::string, std::string> Tree(const fs::path& dir) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path& p = it->path();
    struct stat st {};
    lstat(p.c_str(), &st);
    std::string what =
        "mtime " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
    if (it->is_symlink())
      what += " link " + fs::read_symlink(p).string();
    else if (it->is_regular_file())
      what += " file " + test::ReadFile(p.string());
    else
      what += " directory";
    tree[p.string()] = what;
  }
  return tree;
}

// A text quoted for the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// True when a file of that name lies anywhere under `dir`.
bool Found(const fs::path& dir, const std::string& name) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename() == name) return true;
  return false;
}

// The first line of a file.
std::string FirstLineOf(const std::string& path) {
  std::string text = test::ReadFile(path);
  return text.substr(0, text.find('\n'));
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

// The table is read from its file a block at a time: a table of many blocks,
// with quoted cells (line ends and commas in them) across the blocks' edges,
// reads as the same text read whole; a name used twice is found however far
// apart, and names that only look alike are not taken for one another.
TEST(BatchCsv, TableReadInBlocksReadsAsTheWholeText) {
  test::ScratchDir dir;
  std::string table = "name,planting.date,note\n";
  for (int i = 1; i <= 6000; ++i) {
    const std::string n = std::to_string(i);
    table.append("r").append(n).append(",").append(std::to_string(1020 + i % 30));
    table.append(",\"say \"\"").append(n).append("\"\",\nand more\"\n");
  }
  test::WriteFile("t.csv", table);
  const std::vector<CsvRecord> whole = ReadCsv(table, "t.csv");
  const RunTable t = ReadRunTable("t.csv");
  ASSERT_EQ(t.rows.size() + 1, whole.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    EXPECT_EQ(t.rows[i].line, whole[i + 1].line);
    EXPECT_EQ(t.rows[i].name, whole[i + 1].cells[0]);
    EXPECT_EQ(t.rows[i].values, (std::vector<std::string>{whole[i + 1].cells[1], whole[i + 1].cells[2]}));
  }
  test::WriteFile("u.csv", table + "r17,01030,x\n");
  try {
    ReadRunTable("u.csv");
    ADD_FAILURE() << "a name used twice was not found";
  } catch (const BatchError& e) {
    EXPECT_NE(
        std::string(e.what()).find("line 12002 (row 6001), column 1: the name \"r17\" is also the name of "
                                   "the run of line 34"),
        std::string::npos)
        << e.what();
  }
}

// A file read a block at a time may be of any length when only its records
// are limited: records of many blocks in all read as the text read whole,
// and a record past the limit, or a quoted cell never closed that runs on
// past it, is refused at the line it starts on.
TEST(BatchCsv, ARecordLimitBoundsEachRecordNotTheFile) {
  test::ScratchDir dir;
  constexpr std::size_t kLimit = 4096;
  std::string text = "name,note\n";
  for (int i = 1; i <= 400; ++i)
    text.append("r").append(std::to_string(i)).append(",").append(1000, 'x') += '\n';
  auto records = [&](const std::string& t) {
    test::WriteFile("t.csv", t);
    const int fd = ::open("t.csv", O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd, 0);
    std::vector<CsvRecord> read;
    try {
      batch::CsvReader csv(fd, "t.csv", SIZE_MAX, kLimit);
      for (CsvRecord r; csv.next(r);) read.push_back(r);
    } catch (...) {
      ::close(fd);
      throw;
    }
    ::close(fd);
    return read;
  };
  const std::vector<CsvRecord> whole = ReadCsv(text, "t.csv"), read = records(text);
  ASSERT_EQ(read.size(), whole.size());
  EXPECT_EQ(read.back().cells, whole.back().cells);
  EXPECT_EQ(read.back().line, 401);
  for (const std::string& bad : {text + "long," + std::string(kLimit, 'y') + "\nr,x\n",
                                 text + "open,\"" + std::string(std::size_t{1} << 17, 'y') + "\n"}) {
    try {
      records(bad);
      ADD_FAILURE() << "a record past the limit was read";
    } catch (const BatchError& e) {
      EXPECT_EQ(std::string(e.what()),
                "t.csv, line 402: the record is larger than 4 KiB, more than a record of the table may hold");
    }
  }
}

// A batch prepared for a cluster works its rows out a block at a time and
// again as it writes them: a fault in a late block still stops it before
// anything is written, and a row's fault comes before a name too long in an
// earlier block; a table of many blocks gives one job per run in table
// order and its runs' table as given.
TEST(Batch, ManyRowsPreparedForAClusterAsOne) {
  test::ScratchDir dir;
  const int n = 1300;
  std::string table = "name,planting.date\n";
  for (int i = 1; i <= n; ++i)
    table.append("r")
        .append(std::to_string(i))
        .append(",")
        .append(std::to_string(1020 + i % 30))
        .append("\n");
  const std::string header = "name,planting.date\n", rows = table.substr(header.size());
  for (const auto& [name, text] :
       {std::pair<std::string, std::string>{"late", table + "late,123456\n"},
        {"long", header + std::string(300, 'n') + ",01024\n" + rows + "late,123456\n"}}) {
    SCOPED_TRACE(name);
    test::WriteFile("bad.csv", text);
    Result r = RunBatch({Base(), "bad.csv", "--out", "o", "--emit", "parallel", "--jobs", "3"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find("run late), column 2 (planting.date)"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists("o"));
  }
  test::WriteFile("t.csv", table);
  Result r = RunBatch({Base(), "t.csv", "--out", "o", "--emit", "parallel", "--jobs", "3"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> jobs = Lines(test::ReadFile("o/parallel-jobs.txt"));
  ASSERT_EQ(jobs.size(), static_cast<std::size_t>(n));
  for (int i : {1, 512, 513, n})
    EXPECT_NE(jobs[static_cast<std::size_t>(i - 1)].find("/o/r" + std::to_string(i) + "' "),
              std::string::npos)
        << jobs[static_cast<std::size_t>(i - 1)];
  EXPECT_EQ(test::ReadFile("o/runs.csv"), table);
  EXPECT_NE(test::ReadFile("o/r1300/TLDS0101.RIX").find(" 01030 "), std::string::npos);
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
      // A column naming no field is refused when none of its cells is set.
      {"name,planting.date,plantng.population\na,01030,\nb,01031,\n",
       "line 1, column 3 (plantng.population)"},
      {"name,fertilizer.9.amount\na,\n", "line 1, column 2 (fertilizer.9.amount)"},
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
      {"planting.date\n2001-01-28\n", ""},  // an ISO date
      {"name,planting.date\na,2001-02-30\n",
       "line 2 (row 1, run a), column 2 (planting.date): 2001-02-30 does not exist"},
      // A value the run would refuse, whichever way it is written: the
      // reader's own checks, named by row and column.
      {"name,planting.plant_population\na,5000\n",
       "line 2 (row 1, run a), column 2 (planting.plant_population): the run would refuse its experiment: "
       "MRUN "
       "13: A value of the planting record is out of range"},
      {"name,planting.plant_population\na,50\nb,5e3\n",
       "line 3 (row 2, run b), column 2 (planting.plant_population): the run would refuse its experiment: "
       "MRUN "
       "13"},
      {"name,soil.layer.2.lower_limit\na,0.5\n",
       "line 2 (row 1, run a), column 2 (soil.layer.2.lower_limit): the run would refuse its experiment: "
       "MRUN 4"},
      {"name,cultivar.critical_day_length\na,30\n",
       "line 2 (row 1, run a), column 2 (cultivar.critical_day_length): the run would refuse its experiment: "
       "MRUN 14"},
      // The second fertilizer record now lies before the first: the reader
      // names its line, which no cell of the row changed.
      {"name,fertilizer.1.date\na,01060\n",
       "line 2 (row 1, run a): the run would refuse its experiment: MRUN 15"},
      {"name,shift.days\na,ten\n",
       "line 2 (row 1, run a), column 2 (shift.days): \"ten\" is not a whole number"},
      {"name,shift.days\na,40000\n",
       "line 2 (row 1, run a), column 2 (shift.days): 40000 days moves every date out of the years "
       "1950-2049"},
      // 403 days back the flood records run from 1999 into 2000.
      {"name,shift.days\na,-403\n",
       "line 2 (row 1, run a), column 2 (shift.days): the experiment with its dates moved does not read: "
       "MRUN "
       "15"},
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
           {Base(), "t.csv", "--threads", "0"},
           {Base(), "t.csv", "--jobs", "2", "--threads", "2"},
           {Base(), "t.csv", "--per-task", "2"},
           {Base(), "t.csv", "--emit", "slurm", "--per-task", "0"},
           {Base(), "t.csv", "--emit", "slurm", "--threads", "2"},
           {"--range", "t"},
           {Base(), "t.csv", "--emit", "make"},
           {Base(), "t.csv", "--colour"},
           {Base()},
           {"--collect"},
           {"missing.RIX", "t.csv"},
       }) {
    EXPECT_EQ(RunBatch(args).status, 2) << args.back();
  }
  EXPECT_FALSE(fs::exists("t"));
  // A table that is no regular file, or larger than any table, is refused
  // unread, by name.
  ASSERT_EQ(mkfifo("pipe.csv", 0644), 0);
  test::WriteFile("huge.csv", "planting.date\n01030\n");
  fs::resize_file("huge.csv", (std::uintmax_t{64} << 20) + 1);  // sparse: refused by its size
  for (const char* table : {"/dev/zero", "pipe.csv", "huge.csv"}) {
    Result r = RunBatch({Base(), table, "--out", "z"});
    EXPECT_EQ(r.status, 2) << table;
    EXPECT_NE(r.out.find(std::string(" ") + table + ": is "), std::string::npos) << r.out;
  }
  EXPECT_FALSE(fs::exists("z"));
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
    EXPECT_EQ(got.erase(std::string(kRunMarker)), 1u);
    ASSERT_GT(want.size(), 5u);
    EXPECT_EQ(got, want) << name;
  }

  // The failed run says why, in the console and in the summary.
  const std::string why = "IPWTH 6001: A file cannot be opened. (NOSUCH01.WTH line 1)";
  EXPECT_NE(r.out.find("   dry: " + why), std::string::npos) << r.out;

  // Today's columns keep their places; new ones follow them.
  const std::string header =
      test::ReadFile("t/summary.csv").substr(0, test::ReadFile("t/summary.csv").find('\n'));
  EXPECT_EQ(
      header,
      "name,planting.date,planting.plant_population,files.weather.name,status,RP,TN,ROC,CR,TNAM,FNAM,SDAT,"
      "PDAT,ADAT,MDAT,HDAT,DWAP,CWAM,HWAM,HWAH,BWAH,HWUM,H#AM,H#UM,IR#M,IRCM,PRCM,ETCM,ROCM,DRCM,SWXM,NI#M,"
      "NICM,NFXM,NUCM,NLCM,NIAM,CNAM,GNAM,RECM,ONAM,OCAM,PO#M,POCM,CPAM,SPAM,reason,treatment_name,SDAT_DATE,"
      "PDAT_DATE,ADAT_DATE,MDAT_DATE,HDAT_DATE");
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2]["reason"], why);
  EXPECT_EQ(rows[0]["reason"], "");
  EXPECT_EQ(rows[1]["treatment_name"], "FLOODED 120 KG N/HA");  // TNAM holds its first 8 characters
  EXPECT_EQ(rows[1]["SDAT_DATE"], "2001-01-22");
  EXPECT_EQ(rows[1]["PDAT_DATE"], "2001-01-30");
  EXPECT_EQ(rows[2]["PDAT_DATE"], "");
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
  EXPECT_EQ(rows[1]["reason"], "signal 11 (Segmentation fault)");
  EXPECT_EQ(rows[2]["status"], "ok");
  EXPECT_NE(console.text().find("Failed or not run (1): b"), std::string::npos) << console.text();
}

// The days after planting of each change of a cumulative column of a daily
// output (NAPC fertilizer N, PAPC fertilizer P), for a run planted on `planting`.
std::vector<int> ApplicationDays(const std::string& path, const std::string& code, YearDay planting) {
  std::vector<int> days;
  std::istringstream in(test::ReadFile(path));
  std::string line;
  int column = -1;
  double last = 0;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (!w.empty() && w[0] == "@DATE") {
      column = static_cast<int>(std::find(w.begin(), w.end(), code) - w.begin());
      continue;
    }
    if (column < 0 || w.size() <= static_cast<std::size_t>(column) ||
        w[0].find_first_not_of("0123456789") != std::string::npos)
      continue;
    double v = std::stod(w[static_cast<std::size_t>(column)]);
    if (v > last) days.push_back(util::DaysBetween(planting, std::stoi(w[0])));
    last = v;
  }
  return days;
}

// A planting-date study: rows that move the planting with shift.days give
// fertilizer N and P on the same days after planting in every run, the P
// schedule from a moved copy of the chemical data file; a row that moves only
// the planting date is warned of (its fertilizer now goes on before
// planting), and gets the base's schedule. Started again the batch finds
// every run done; --collect counts a run whose moved copy was edited as stale.
TEST(Batch, APlantingDateStudyKeepsManagementOnItsDaysAfterPlanting) {
  test::ScratchDir dir;
  test::WriteFile("t.csv",
                  "name,shift.days,planting.date\n"
                  "early,-10,\n"
                  "base,,\n"
                  "late,25,\n"
                  "moved,,2001-02-05\n");
  Result r = RunBatch({Base(), "t.csv", "--jobs", "4"});
  ASSERT_EQ(r.status, 0) << r.out;
  std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
  ASSERT_EQ(rows.size(), 4u);
  // The bundled example's fertilizer: on the planting day, 21 and 45 days
  // after (2001-01-26, 02-16, 03-12); its P on the planting day.
  const std::vector<int> nitrogen{0, 21, 45}, phosphorus{0};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.at("name"));
    const YearDay planting = std::stoi(row.at("PDAT"));
    const std::string run = "t/" + row.at("name") + "/";
    const bool moved = row.at("name") == "moved";
    // Planted 10 days later on its own, the run gets the base's dates.
    const std::vector<int> movedNitrogen{-10, 11, 35}, movedPhosphorus{-10};
    EXPECT_EQ(ApplicationDays(run + "NITROGEN.OUT", "NAPC", planting), moved ? movedNitrogen : nitrogen);
    EXPECT_EQ(ApplicationDays(run + "PHOSPHOR.OUT", "PAPC", planting), moved ? movedPhosphorus : phosphorus);
    const bool shifted = row.at("shift.days") != "";
    EXPECT_EQ(fs::is_symlink(run + "TLDS0101.RIC"), !shifted);
  }
  EXPECT_EQ(rows[0]["PDAT_DATE"], "2001-01-16");
  EXPECT_EQ(rows[2]["PDAT_DATE"], "2001-02-20");
  // The row that moves the planting alone is warned of, the others are not.
  EXPECT_NE(
      r.out.find("t.csv, line 5 (row 4, run moved): irrigation record 1 (IR010, 2001-01-22) lies 14 days "
                 "before the planting date 2001-02-05"),
      std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("fertilizer record 1 (2001-01-26) lies 10 days before the planting date 2001-02-05"),
            std::string::npos)
      << r.out;
  for (const char* name : {"run early)", "run base)", "run late)"})
    EXPECT_EQ(r.out.find(name), std::string::npos);

  Result again = RunBatch({Base(), "t.csv", "--jobs", "4"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_NE(again.out.find("4 of 4 runs are done already"), std::string::npos) << again.out;
  test::WriteFile("t/late/TLDS0101.RIC", test::ReadFile(Lowland() + "/TLDS0101.RIC"));
  ASSERT_EQ(RunBatch({"--collect", "t"}).status, kRunsFailed);
  rows = Summary("t/summary.csv");
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[2]["status"], "stale (its experiment or an input changed after it ran)");
}

// A TOML base that moves its own dates: a row's shift.days takes the place
// of the base's, and a row without one keeps it; a row's dates are moved
// with the rest.
TEST(Batch, ARowsShiftTakesThePlaceOfTheBases) {
  test::ScratchDir dir;
  test::CopyDir(Lowland(), dir.path());
  fs::remove("TLDS0101.toml");
  test::WriteFile("moved.toml", test::ReadFile(Lowland() + "/TLDS0101.toml") + "\n[shift]\ndays = 10\n");
  test::WriteFile("t.csv", "name,shift.days,fertilizer.1.date\nbase,,\nnone,0,\nset,,2001-01-30\n");
  Result r = RunBatch({"moved.toml", "t.csv", "--emit", "parallel"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::vector<std::string> v = Lines(test::ReadFile("TLDS0101.RIX"));
  const std::size_t planting = static_cast<std::size_t>(LineOf(v, "   01026     0") - 1);
  const std::size_t fertilizer = static_cast<std::size_t>(LineOf(v, "   01026 FE005") - 1);
  const std::pair<const char*, const char*> kCases[][2] = {{{"base", "01036"}, {"base", "01036"}},
                                                           {{"none", "01026"}, {"none", "01026"}},
                                                           {{"set", "01036"}, {"set", "01040"}}};
  for (const auto& c : kCases) {
    std::vector<std::string> got = Lines(test::ReadFile(std::string("t/") + c[0].first + "/moved.RIX"));
    EXPECT_EQ(got[planting].substr(3, 5), c[0].second) << c[0].first;
    EXPECT_EQ(got[fertilizer].substr(3, 5), c[1].second) << c[1].first;
  }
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

// --one runs only a directory the batch prepared inside its batch's
// directory, and clears there only what the batch and an earlier attempt of
// the run wrote; a person's directory or file is never touched.
TEST(Batch, OneClearsOnlyWhatTheBatchPutInItsOwnRunDirectory) {
  test::ScratchDir dir;
  fs::create_directory("one");
  test::CopyDir(Lowland(), "one");
  test::WriteFile("one/thesis.tex", "chapter 1\n");
  test::WriteFile("one/GROWTH.OUT", "a run by hand\n");
  std::map<std::string, std::string> before = Tree("one");
  Result r = RunBatch({"--one", "one", "TLDS0101.RIX"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("no run the batch prepared there"), std::string::npos) << r.out;
  EXPECT_EQ(Tree("one"), before);

  test::WriteFile("t.csv", "name,planting.date\na,01024\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--emit", "parallel"}).status, 0);
  test::WriteFile("t/a/GROWTH.OUT", "half a file\n");  // an earlier attempt, cut short
  test::WriteFile("t/a/batch-status.txt", "failed (signal 9)\n");
  test::WriteFile("t/a/notes.txt", "mine\n");
  fs::create_directory("t/mine");  // a person's directory inside the batch's
  test::CopyDir(Lowland(), "t/mine");
  Result one = RunBatch({"--one", "t/a", "TLDS0101.RIX"});
  EXPECT_EQ(one.status, 0) << one.out;
  EXPECT_EQ(FirstLineOf("t/a/batch-status.txt"), "ok");
  EXPECT_EQ(test::ReadFile("t/a/GROWTH.OUT").find("half a file"), std::string::npos);  // anew, not appended
  EXPECT_EQ(test::ReadFile("t/a/notes.txt"), "mine\n");
  before = Tree("t/mine");
  EXPECT_EQ(RunBatch({"--one", "t/mine", "TLDS0101.RIX"}).status, 2);
  EXPECT_EQ(Tree("t/mine"), before);
}

// An output directory that is not an earlier batch's is refused unless it
// is empty, whatever it holds (a copy of a run table included), and left as
// it was. In a batch's own directory a person's file survives a resume.
TEST(Batch, OutputDirectoryOfNoBatchIsRefusedWhateverItHolds) {
  test::ScratchDir dir;
  const std::string table = "name,planting.date\nr1,01024\n";
  test::WriteFile("t.csv", table);
  const std::vector<std::vector<std::pair<std::string, std::string>>> cases = {
      {{"notes.txt", "mine\n"}},
      {{"runs.csv", table}},
      {{"r1/notes.txt", "data\n"}, {"runs.csv", table}},
      {{".hidden", ""}},
      {{"runs.csv", table}, {"experiment-name.txt", "TLDS0101.RIX\n"}, {"r1/batch-status.txt", "ok\n"}},
  };
  for (const auto& files : cases) {
    fs::remove_all("od");
    for (const auto& [name, text] : files) {
      fs::create_directories(fs::path("od/" + name).parent_path());
      test::WriteFile("od/" + name, text);
    }
    std::map<std::string, std::string> before = Tree("od");
    Result r = RunBatch({Base(), "t.csv", "--out", "od"});
    EXPECT_EQ(r.status, 2) << files[0].first;
    EXPECT_NE(r.out.find("od: holds files of no batch"), std::string::npos) << r.out;
    EXPECT_EQ(Tree("od"), before) << files[0].first;
  }
  fs::remove_all("od");
  fs::create_directory("od");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--out", "od"}).status, 0);  // an empty directory is taken
  test::WriteFile("od/r1/notes.txt", "data\n");
  test::WriteFile("t.csv", "name,planting.date\nr1,01026\n");
  Result again = RunBatch({Base(), "t.csv", "--out", "od"});
  ASSERT_EQ(again.status, 0) << again.out;
  EXPECT_EQ(Summary("od/summary.csv")[0]["PDAT"], "1026");
  EXPECT_EQ(test::ReadFile("od/r1/notes.txt"), "data\n");
}

// The experiments worked out for the rows live in memory: no file by a
// name anyone could foresee, so a link planted where one used to be is
// neither written through nor removed.
TEST(Batch, ScratchExperimentsLeaveNoNameToPlantALinkAt) {
  test::ScratchDir dir;
  fs::create_directory("tmp");
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string before = tmpdir ? tmpdir : "";
  setenv("TMPDIR", dir.file("tmp").c_str(), 1);
  test::WriteFile("victim", "mine\n");
  const std::string stem = "tmp/paddy-batch-" + std::to_string(getpid());
  for (const char* suffix : {".RIX", ".RIX.tmp", ".tmp"})
    fs::create_symlink(dir.file("victim"), stem + suffix);
  std::map<std::string, std::string> planted = Tree("tmp");
  // Two cells whose changes lay over each other badly: the fields are set one
  // after the other, the second on the first's experiment.
  test::WriteFile("t.csv", "name,files.weather.path,planting.date\na,./,01024\n");
  Result r = RunBatch({Base(), "t.csv"});
  if (tmpdir)
    setenv("TMPDIR", before.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(test::ReadFile("victim"), "mine\n");
  EXPECT_EQ(Tree("tmp"), planted);
  EXPECT_EQ(Summary("t/summary.csv")[0]["PDAT"], "1024");
}

// An input path written with "./", through a directory and back, or with a
// doubled slash leads the run to the same file as in the base's directory,
// so the run works in the batch as it does by hand; one above the run's
// directory is refused.
TEST(Batch, InputPathsWrittenAnyHarmlessWayLinkTheSameFile) {
  test::ScratchDir dir;
  fs::create_directories("base/wth");
  fs::create_directories("base/x");
  test::CopyDir(Lowland(), "base");
  fs::copy_file("base/TLOW0101.WTH", "base/wth/TLOW0101.WTH");
  test::WriteFile("t.csv",
                  "name,files.weather.path\nplain,\ndot,./\nsub,wth/\ndotsub,./wth/\nsubdot,wth/./\n"
                  "updown,x/../wth/\nup,x/../\ndouble,wth//\n");
  Result r = RunBatch({"base/TLDS0101.RIX", "t.csv"});
  ASSERT_EQ(r.status, 0) << r.out;
  const std::string growth = test::ReadFile("t/plain/GROWTH.OUT");
  ASSERT_FALSE(growth.empty());
  for (const char* name : {"dot", "sub", "dotsub", "subdot", "updown", "up", "double"})
    EXPECT_EQ(test::ReadFile("t/" + std::string(name) + "/GROWTH.OUT"), growth) << name;
  test::WriteFile("above.csv", "name,files.weather.path\nup,wth/../../\n");
  Result above = RunBatch({"base/TLDS0101.RIX", "above.csv"});
  EXPECT_EQ(above.status, 2);
  EXPECT_NE(above.out.find("lies above the run's directory"), std::string::npos) << above.out;
}

// Names a shell or a job runner could take for code: each is a legal run
// name, runs through GNU parallel and through bash as the Slurm array runs
// the script, and nothing runs that nobody wrote (the canary is never made).
// The base's directory, the experiment's name, the program's path and the
// output directory are hostile too.
TEST(Batch, HostileNamesRunThroughParallelAndSlurmAndRunNothingElse) {
  if (Shell("command -v parallel >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU parallel is not installed";
  test::ScratchDir dir;
  const std::vector<std::string> names = {"sp ace",
                                          "it's",
                                          "dq\"uote",
                                          "$(touch CANARY)",
                                          "`touch CANARY`",
                                          "a;touch CANARY",
                                          "#hash",
                                          "-lead",
                                          "ünïcödé",
                                          "{}",
                                          "{.}",
                                          "%a %% %j",
                                          "a|b&c>d",
                                          "*",
                                          "~",
                                          "!x",
                                          "x'\"$(touch CANARY)\"'"};
  std::string table = "name,planting.date\n";
  for (const std::string& n : names) table += CsvCell(n) + ",01024\n";
  test::WriteFile("t.csv", table);
  const fs::path base = dir.path() / "base $(touch CANARY) 'q' %a";
  fs::create_directory(base);
  test::CopyDir(Lowland(), base);
  const std::string experiment = "T $(touch CANARY) 'x' #.RIX";
  fs::rename(base / "TLDS0101.RIX", base / experiment);
  const fs::path programDir = dir.path() / "prog `touch CANARY` ;";
  fs::create_directory(programDir);
  fs::create_symlink(test::ProgramPath(), programDir / "paddy");
  const std::string program = (programDir / "paddy").string();
  auto batch = [&](std::vector<std::string> args) {
    test::CapturedConsole c;
    int status = Batch(args, program, c.console);
    return Result{status, c.text()};
  };
  auto allOk = [&](const std::string& out) {
    Result c = batch({"--collect", out});
    EXPECT_EQ(c.status, 0) << c.out;
    std::vector<std::map<std::string, std::string>> rows = Summary(out + "/summary.csv");
    EXPECT_EQ(rows.size(), names.size());
    for (std::size_t i = 0; i < rows.size() && i < names.size(); ++i) {
      EXPECT_EQ(rows[i]["name"], names[i]);
      EXPECT_EQ(rows[i]["status"], "ok") << names[i];
      EXPECT_EQ(rows[i]["PDAT"], "1024") << names[i];
    }
  };

  const std::string out = "out $(touch CANARY) `x` ; #%{} 'q' \"d\" %a";
  Result p =
      batch({(base / experiment).string(), "t.csv", "--out", out, "--emit", "parallel", "--jobs", "4"});
  ASSERT_EQ(p.status, 0) << p.out;
  EXPECT_EQ(Shell("parallel --will-cite --joblog log -j 4 < " + Quoted(out + "/parallel-jobs.txt")), 0);
  allOk(out);

  const std::string slurm = out + " slurm";
  Result s = batch({(base / experiment).string(), "t.csv", "--out", slurm, "--emit", "slurm", "--jobs", "4"});
  ASSERT_EQ(s.status, 0) << s.out;
  const std::string script = test::ReadFile(slurm + "/slurm-array.sh");
  std::string logs = (dir.path() / slurm).string();
  std::string quoted;
  for (char c : logs)
    quoted += c == '"' ? std::string("\\\"") : c == '%' ? std::string("%%") : std::string(1, c);
  EXPECT_NE(script.find("#SBATCH --output=\"" + quoted + "/slurm-logs/task-%a.log\"\n"), std::string::npos)
      << script;
  for (std::size_t task = 1; task <= names.size(); ++task)
    EXPECT_EQ(
        Shell("SLURM_ARRAY_TASK_ID=" + std::to_string(task) + " bash " + Quoted(slurm + "/slurm-array.sh")),
        0)
        << task;
  allOk(slurm);
  // A task number that is no number is no array index for bash to evaluate.
  EXPECT_EQ(Shell("SLURM_ARRAY_TASK_ID='x[$(touch CANARY)]' bash " + Quoted(slurm + "/slurm-array.sh") +
                  " 2>/dev/null"),
            2);
  EXPECT_FALSE(Found(dir.path(), "CANARY"));
}

// A control character in anything that goes into a job file or script (the
// output directory, also the one taken from the table's name; the program's
// path; the experiment's name) is refused before anything is written.
TEST(Batch, ControlCharactersNeverReachAJobFile) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\n");
  test::WriteFile("o\ntouch PWNED #.csv", "name,planting.date\na,01024\n");
  fs::create_directory("tab");
  test::CopyDir(Lowland(), "tab");
  fs::rename("tab/TLDS0101.RIX", "tab/T\tX.RIX");
  fs::create_directory("prog\nx");
  fs::create_symlink(test::ProgramPath(), "prog\nx/paddy");
  struct Case {
    std::vector<std::string> args;  // before --emit
    std::string program;
    std::string what;
  };
  const Case cases[] = {
      {{Base(), "t.csv", "--out", "o\ntouch PWNED #"}, test::ProgramPath(), "output directory"},
      {{Base(), "o\ntouch PWNED #.csv"}, test::ProgramPath(), "output directory"},
      {{Base(), "t.csv", "--out", "o\tx"}, test::ProgramPath(), "output directory"},
      {{Base(), "t.csv", "--out", "o\rx"}, test::ProgramPath(), "output directory"},
      {{Base(), "t.csv", "--out", "o\x1b[2Jx"}, test::ProgramPath(), "output directory"},
      {{Base(), "t.csv", "--out", "o"}, dir.file("prog\nx/paddy"), "program path"},
      {{"tab/T\tX.RIX", "t.csv", "--out", "o"}, test::ProgramPath(), "experiment name"},
  };
  for (const Case& c : cases)
    for (const char* emit : {"parallel", "slurm"}) {
      std::vector<std::string> args = c.args;
      args.insert(args.end(), {"--emit", emit});
      test::CapturedConsole console;
      EXPECT_EQ(Batch(args, c.program, console.console), 2) << c.what << " " << emit;
      EXPECT_NE(console.text().find("the " + c.what), std::string::npos) << console.text();
      EXPECT_NE(console.text().find("holds a control character"), std::string::npos) << console.text();
    }
  Result slash = RunBatch({Base(), "t.csv", "--out", "back\\slash", "--emit", "slurm"});
  EXPECT_EQ(slash.status, 2);
  EXPECT_NE(slash.out.find("holds a backslash"), std::string::npos) << slash.out;
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path())) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"o\ntouch PWNED #.csv", "prog\nx", "t.csv", "tab"}));
}

// A batch holds its directory's lock from preparing to the summary: while
// another batch holds it, a batch, an emit, a collect or a run of --one on
// the directory is refused at once and touches nothing; runs of --one share
// it with each other, not with a batch.
TEST(Batch, ASecondBatchOnTheSameDirectoryIsRefusedAndTouchesNothing) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--out", "o", "--emit", "parallel"}).status, 0);
  int fd = open("o/.paddy-batch", O_RDWR);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);  // the other batch
  std::map<std::string, std::string> before = Tree("o");
  const std::vector<std::vector<std::string>> second = {
      {Base(), "t.csv", "--out", "o"},
      {Base(), "t.csv", "--out", "o", "--emit", "slurm"},
      {"--collect", "o"},
      {"--one", "o/a", "TLDS0101.RIX"},
  };
  for (const std::vector<std::string>& args : second) {
    Result r = RunBatch(args);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_NE(r.out.find("o: another batch works in this directory"), std::string::npos) << r.out;
    EXPECT_EQ(Tree("o"), before) << args[0];
  }
  ASSERT_EQ(flock(fd, LOCK_SH | LOCK_NB), 0);  // a run of --one
  EXPECT_EQ(RunBatch({Base(), "t.csv", "--out", "o"}).status, 2);
  EXPECT_EQ(RunBatch({"--one", "o/a", "TLDS0101.RIX"}).status, 0);
  close(fd);
  EXPECT_EQ(RunBatch({Base(), "t.csv", "--out", "o"}).status, 0);
}

// A run is done only while its experiment and the content of every input it
// reads are what they were: a changed or a new input makes it run again, and
// --collect counts it as stale meanwhile.
TEST(Batch, ARunIsDoneOnlyWhileItsInputsAreUnchanged) {
  test::ScratchDir dir;
  fs::create_directory("base");
  test::CopyDir(Lowland(), "base");
  test::WriteFile("t.csv", "name,planting.date\na,01024\n");
  ASSERT_EQ(RunBatch({"base/TLDS0101.RIX", "t.csv", "--out", "o"}).status, 0);
  // The defaults the run wrote, to be found in the base as new inputs.
  const std::string species = test::ReadFile("o/a/RICE0101.SPE");
  const std::string soil = test::ReadFile("o/a/SOILN980.SOL");
  ASSERT_FALSE(species.empty());
  ASSERT_FALSE(soil.empty());
  const std::pair<std::string, std::string> changes[] = {
      {"TLOW0101.WTH", "append"}, {"TLDS0101.RIC", "append"}, {"TLDS0101.RIA", "append"},
      {"CHEMICAL.PAR", "append"}, {"RICE0101.SPE", species},  {"SOILN980.SOL", soil},
  };
  for (const auto& [file, change] : changes) {
    Result done = RunBatch({"base/TLDS0101.RIX", "t.csv", "--out", "o"});
    ASSERT_NE(done.out.find("1 of 1 runs are done already"), std::string::npos) << file << done.out;
    const fs::path input = fs::path("base") / file;
    if (change == "append")
      test::WriteFile(input.string(), test::ReadFile(input.string()) + "\n");
    else
      test::WriteFile(input.string(), change);
    if (change == "append") {  // an input the run read through its link
      Result collected = RunBatch({"--collect", "o"});
      EXPECT_EQ(collected.status, kRunsFailed) << file;
      EXPECT_EQ(Summary("o/summary.csv")[0]["status"],
                "stale (its experiment or an input changed after it ran)");
      EXPECT_EQ(Summary("o/summary.csv")[0]["HWAM"], "");
    }
    Result again = RunBatch({"base/TLDS0101.RIX", "t.csv", "--out", "o"});
    EXPECT_EQ(again.status, 0) << file << again.out;
    EXPECT_EQ(again.out.find("done already"), std::string::npos) << file << again.out;
    EXPECT_TRUE(fs::is_symlink(fs::path("o/a") / file)) << file;
  }
  EXPECT_EQ(RunBatch({"--collect", "o"}).status, 0);
}

// --collect counts only the batch's own run directories inside its
// directory: a name in the run list that leads elsewhere is refused, and a
// run directory replaced by a link counts as not run.
TEST(Batch, CollectCountsOnlyRunDirectoriesInsideTheBatch) {
  test::ScratchDir dir;
  test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--out", "o"}).status, 0);
  test::WriteFile("s.csv", "name,planting.date\nr1,01030\n");
  ASSERT_EQ(RunBatch({Base(), "s.csv", "--out", "stale"}).status, 0);
  const std::string runs = test::ReadFile("o/runs.csv");
  for (const std::string& outside : {std::string("../stale/r1"), dir.file("stale/r1"), std::string("..")}) {
    test::WriteFile("o/runs.csv", runs + outside + ",01030\n");
    Result r = RunBatch({"--collect", "o"});
    EXPECT_EQ(r.status, 2) << outside;
    EXPECT_NE(r.out.find("o/runs.csv, line 4: the name \"" + outside), std::string::npos) << r.out;
  }
  test::WriteFile("o/runs.csv", runs);
  fs::rename("o/b", "b-moved");
  fs::create_symlink(dir.file("stale/r1"), "o/b");
  Result r = RunBatch({"--collect", "o"});
  EXPECT_EQ(r.status, kRunsFailed);
  EXPECT_NE(r.out.find("o/b: is a link, not a run directory of the batch"), std::string::npos) << r.out;
  std::vector<std::map<std::string, std::string>> rows = Summary("o/summary.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["status"], "ok");
  EXPECT_EQ(rows[1]["status"], "not run");
  EXPECT_EQ(rows[1]["PDAT"], "");
}

// Names the file system cannot hold stop the batch before anything is
// written, with the table's line and column: a name longer than a file name
// may be, and one whose run's files would have too long a path.
TEST(Batch, NamesBeyondTheFileSystemsLimitsStopBeforeAnyRun) {
  test::ScratchDir dir;
  const std::string longName(300, 'n');
  test::WriteFile("t.csv", "planting.date,name\n01024,a\n01026," + longName + "\n");
  Result r = RunBatch({Base(), "t.csv", "--out", "o"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("t.csv, line 3 (row 2, run " + longName + "), column 2: the name has 300 bytes"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists("o"));
  std::string deep;
  for (int i = 0; i < 16; ++i) deep += std::string(250, 'd') + "/";
  test::WriteFile("u.csv", "name,planting.date\n" + std::string(100, 'u') + ",01024\n");
  r = RunBatch({Base(), "u.csv", "--out", deep + "o"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("u.csv, line 2 (row 1, run " + std::string(100, 'u') +
                       "), column 1: the run's files would have paths of"),
            std::string::npos)
      << r.out;
  EXPECT_FALSE(fs::exists(std::string(250, 'd')));
}

// A fault part-way (here a person's file where a run's directory would go)
// stops the starting of runs; the run that was running ends and is
// recorded, the summary names every run's status, the batch ends with
// kBatchStopped naming the fault, and the person's file is left as it was;
// as processes and through the library (on one thread, so that no run is
// taken beside the one that meets the fault).
TEST(Batch, AFaultPartWayStopsNewRunsAndRecordsEveryRun) {
  for (const char* route : {"--jobs=2", "--threads=1"}) {
    SCOPED_TRACE(route);
    test::ScratchDir dir;
    test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\nd,01030\n");
    ASSERT_EQ(RunBatch({Base(), "t.csv", "--out", "o", "--emit", "parallel"}).status, 0);
    fs::remove_all("o/b");
    test::WriteFile("o/b", "a person's file\n");
    Result r = RunBatch({Base(), "t.csv", "--out", "o", route});
    EXPECT_EQ(r.status, kBatchStopped) << r.out;
    EXPECT_NE(r.out.find("The batch stopped: o/b: something that is no directory of the batch is in the way"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("1 of 4 runs succeeded; summary in o/summary.csv"), std::string::npos) << r.out;
    EXPECT_EQ(test::ReadFile("o/b"), "a person's file\n");
    std::vector<std::map<std::string, std::string>> rows = Summary("o/summary.csv");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0]["status"], "ok");
    EXPECT_EQ(rows[0]["PDAT"], "1024");
    for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(rows[i]["status"], "not run") << i;
    EXPECT_FALSE(fs::exists("o/c/GROWTH.OUT"));
  }
}

// A disk that fills part-way (a small tmpfs in a mount namespace of its
// own): the batch ends non-zero with its message, every run it started has
// ended (the file system can be unmounted at once), and no temporary is
// left; as processes and through the library.
TEST(Batch, AFullDiskEndsTheBatchWithEveryRunEnded) {
  for (const char* route : {"--jobs=2", "--threads=2"}) {
    SCOPED_TRACE(route);
    test::ScratchDir dir;
    fs::create_directory("disk");
    std::string table = "name,planting.date\n";
    for (int i = 1; i <= 20; ++i) {
      table += 'r';
      table += std::to_string(i);
      table += ",010";
      table += std::to_string(20 + i % 9);
      table += '\n';
    }
    test::WriteFile("t.csv", table);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
          mount("tmpfs", "disk", "tmpfs", 0, "size=600k") != 0)
        _exit(77);
      test::CapturedConsole c;
      int status = Batch({Base(), "t.csv", "--out", "disk/o", route}, test::ProgramPath(), c.console);
      test::WriteFile("console.txt", c.text());
      std::string left;
      for (const auto& e : fs::recursive_directory_iterator("disk"))
        if (e.path().extension() == ".tmp") left += e.path().string() + "\n";
      test::WriteFile("temporaries.txt", left);
      _exit(umount("disk") != 0 ? 78 : status);
    }
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st));
    if (WEXITSTATUS(st) == 77) GTEST_SKIP() << "a tmpfs cannot be mounted here (no mount namespace)";
    EXPECT_NE(WEXITSTATUS(st), 78) << "a run was still running in the full file system";
    EXPECT_TRUE(WEXITSTATUS(st) == kBatchStopped || WEXITSTATUS(st) == kRunsFailed) << WEXITSTATUS(st);
    const std::string console = test::ReadFile("console.txt");
    EXPECT_NE(console.find("runs succeeded"), std::string::npos) << console;
    EXPECT_NE(console.find("Failed or not run"), std::string::npos) << console;
    EXPECT_EQ(test::ReadFile("temporaries.txt"), "");
  }
}

// SIGINT and SIGTERM stop the starting of runs, go on to the running runs,
// and the batch records every run and writes the summary before it ends with
// 128 + the signal; no run is left running.
TEST(Batch, SignalsStopTheBatchWithEveryRunRecorded) {
  for (auto [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    test::ScratchDir dir;
    test::WriteFile("slow", "#!/bin/sh\necho $$ >> ../../started\nexec sleep 60\n");
    fs::permissions("slow", fs::perms::owner_all);
    test::WriteFile("t.csv", "name,planting.date\na,01024\nb,01026\nc,01028\nd,01030\ne,01032\n");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // As from a terminal, whatever the test runner ignores.
      signal(SIGINT, SIG_DFL);
      signal(SIGTERM, SIG_DFL);
      test::CapturedConsole c;
      int st = Batch({Base(), "t.csv", "--jobs", "2"}, dir.file("slow"), c.console);
      test::WriteFile("console.txt", c.text());
      _exit(st);
    }
    auto started = [] { return test::Lines(test::ReadFile("started")); };
    for (int i = 0; i < 1000 && started().size() < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(started().size(), 2u);
    kill(child, sig);
    int st = 0;
    ASSERT_EQ(waitpid(child, &st, 0), child);
    ASSERT_TRUE(WIFEXITED(st)) << sig;
    EXPECT_EQ(WEXITSTATUS(st), status);
    for (const std::string& pid : started())
      EXPECT_NE(kill(std::stoi(pid), 0), 0) << "run " << pid << " still runs";
    std::vector<std::map<std::string, std::string>> rows = Summary("t/summary.csv");
    ASSERT_EQ(rows.size(), 5u);
    const std::string stopped = "failed (signal " + std::to_string(sig) + ")";
    EXPECT_EQ(rows[0]["status"], stopped);
    EXPECT_EQ(rows[1]["status"], stopped);
    for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(rows[i]["status"], "not run");
    EXPECT_EQ(FirstLineOf("t/a/batch-status.txt"), stopped);
    EXPECT_NE(test::ReadFile("console.txt").find("stopped by signal " + std::to_string(sig)),
              std::string::npos);
  }
}

// A run of --one (a Slurm task cancelled, a job of GNU parallel stopped)
// passes SIGTERM on to its run, records it and ends with 143.
TEST(Batch, OneStoppedBySigtermRecordsItsRun) {
  test::ScratchDir dir;
  test::WriteFile("slow", "#!/bin/sh\necho $$ >> ../../started\nexec sleep 60\n");
  fs::permissions("slow", fs::perms::owner_all);
  test::WriteFile("t.csv", "name,planting.date\na,01024\n");
  ASSERT_EQ(RunBatch({Base(), "t.csv", "--emit", "parallel"}).status, 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    signal(SIGTERM, SIG_DFL);
    test::CapturedConsole c;
    _exit(Batch({"--one", "t/a", "TLDS0101.RIX"}, dir.file("slow"), c.console));
  }
  for (int i = 0; i < 1000 && test::ReadFile("started").empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(test::ReadFile("started").empty());
  kill(child, SIGTERM);
  int st = 0;
  ASSERT_EQ(waitpid(child, &st, 0), child);
  ASSERT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 143);
  EXPECT_NE(kill(std::stoi(test::ReadFile("started")), 0), 0);
  EXPECT_EQ(FirstLineOf("t/a/batch-status.txt"), "failed (signal 15)");
}

}  // namespace
}  // namespace paddy::run

// The plan of a batch: every row of the run table worked out (its
// experiment, the inputs it links or gets written, its summary file, its
// treatment, the hash of what it reads) a block of rows at a time, and the
// checks that stop a bad table before anything is written. A batch keeps
// no run: it works the rows out once to check them, and again as it
// prepares and runs them, so that its memory does not grow with the table.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "app/batch_patch.h"
#include "app/batch_rundir.h"
#include "app/batch_table.h"
#include "input/date_shift.h"
#include "util/console.h"
#include "util/error.h"

namespace paddy::run::batch {

// A link the batch makes in a run's directory to an input in the base's.
struct Link {
  std::string name;  // as the experiment gives it
  LinkPlace place;
};

// An input the batch writes into a run's directory itself: the base's file
// with the row's dates.
struct WrittenInput {
  std::string name;  // as the experiment gives it
  LinkPlace place;
  std::string text;
};

struct Run {
  int line = 0;   // the row's line in the table
  int index = 0;  // the row's number, from 1
  std::string name;
  std::vector<std::string> values;           // the row's cells, one per key
  std::string text;                          // the row's fixed-column experiment
  int shift = 0;                             // (days) its dates moved by, after its other cells
  int shiftColumn = 0;                       // the table's column of the shift (from 1); 0 when none
  std::vector<Link> links;                   // its inputs in the base's directory
  std::vector<WrittenInput> written;         // its inputs with moved dates, written into its directory
  std::string summary;                       // the run's SUMMARY.OUT name; empty when it writes none
  std::string treatment;                     // the experiment's treatment name, whole
  std::vector<input::DateWarning> warnings;  // its dates that do not follow the planting
  std::uint64_t inputs = 0;                  // hash of the experiment and the content of every input
  std::vector<InputFile> reads;              // every input it reads, in the order of the hash
  std::string fault;  // why the row cannot run, when it no longer works out as it did when checked
};

struct Plan {
  fs::path baseDir;            // where the files the experiment names are found
  std::string experimentName;  // the experiment's file name in each run's directory
  std::string table;           // the run table's file name, for the messages
  int nameColumn = 0;          // the table's column of names (from 1); 0 when rows are numbered
  std::vector<std::string> keys;
  std::size_t runCount = 0;                      // the table's rows
  std::vector<input::DateWarning> baseWarnings;  // the base experiment's own
  // The rows whose dates warn beyond the base's: the row's number (from 1)
  // and its warnings in words, kept once for all rows that share them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> warned;
  std::vector<std::string> warningTexts;
};

RunRow RowOf(const Run& r);

// (runs) The runs a batch holds at a time while it runs them: worked out
// ahead of the runs that run, and ended but waiting for the runs before
// them to end. More than a block of the table's rows, so that the runs have
// others to follow while the next block is worked out.
std::size_t RunWindow(int threads);

// The runs of a table worked out in table order, a block of rows at a time
// on up to `threads` threads. Opening it reads the whole table once (each
// row's cells and its name checked, see ReadRunTable) and the base
// experiment, and refuses a column that names no field; nothing is written.
class RunSource {
 public:
  RunSource(const std::string& base, const std::string& table, int threads, std::string catalogue);

  Plan& plan() { return plan_; }

  // Calls use(run) for every run in table order. Each row's experiment is
  // read and checked as its run will read it, so a value the run would
  // refuse throws BatchError, named by its row and the column that set it,
  // before the runs after it (and the block of rows it is in) are used.
  void forEach(const std::function<void(Run&)>& use);
  // The next run in table order, worked out and checked as forEach does;
  // false after the last, when the table is back before its first row. Once
  // the table has been checked (`checked`), a row that no longer works out
  // (an input changed meanwhile) is not thrown but given as a run with its
  // fault.
  bool next(Run& run, bool checked = false);
  // Calls use(row) for every row in table order, without working it out.
  void forEachRow(const std::function<void(const RunRow&)>& use);

 private:
  void workOut(std::vector<RunRow>& rows, std::vector<Run>& runs, bool checked);

  RunTableReader table_;
  TableCount count_;
  Plan plan_;
  std::optional<RowExperiments> experiments_;
  ContentHashes hashes_;
  int threads_;
  std::string catalogue_;
  // The block of rows being given out by next().
  std::vector<RunRow> rows_;
  std::vector<Run> runs_;
  std::size_t given_ = 0;
  bool tableEnded_ = false;
};

// Works out and checks every run of the table before anything is written:
// the faults of the rows (see RunSource::forEach), then a run whose
// directory or files would have a name or a path longer than the file
// system at `out` allows (named by the table's line and column); notes the
// rows' date warnings.
void CheckRuns(RunSource& source, const fs::path& out);

// The columns of the table of runs, and one run's row.
std::vector<std::string> InputHeader(const Plan& plan);

std::vector<std::string> InputsRow(const Run& r);
std::vector<std::string> InputsRow(const RunRow& r);

// The dates that do not follow the planting: the base's once, and each
// row's own beyond them (a row that moves the planting but not the records).
void ReportDateWarnings(RunSource& source, util::Console& console);

}  // namespace paddy::run::batch

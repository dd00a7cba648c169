// The plan of a batch: every row of the run table worked out before any run
// starts (its experiment, the inputs it links or gets written, its summary
// file, its treatment, the hash of what it reads), and the checks that stop
// a bad table before anything is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/batch.h"
#include "app/batch_rundir.h"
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
};

struct Plan {
  fs::path baseDir;            // where the files the experiment names are found
  std::string experimentName;  // the experiment's file name in each run's directory
  std::string table;           // the run table's file name, for the messages
  int nameColumn = 0;          // the table's column of names (from 1); 0 when rows are numbered
  std::vector<std::string> keys;
  std::vector<Run> runs;
  std::vector<input::DateWarning> baseWarnings;  // the base experiment's own
};

RunRow RowOf(const Run& r);

// Reads the table and works out every run; nothing is written, so a bad
// table stops the batch before any run starts. Each row's experiment is read
// and checked as its run will read it, so a value the run would refuse
// stops the batch here, named by its row and the column that set it.
Plan MakePlan(const std::string& base, const std::string& table, int threads, const std::string& catalogue);

// Refuses, with the table's line and column, a run whose directory or files
// would have a name or a path longer than the file system at `out` allows.
void CheckNameLimits(const Plan& plan, const fs::path& out);

// The columns of the table of runs, and one run's row.
std::vector<std::string> InputHeader(const Plan& plan);

std::vector<std::string> InputsRow(const Run& r);

// The dates that do not follow the planting: the base's once, and each
// row's own beyond them (a row that moves the planting but not the records).
void ReportDateWarnings(const Plan& plan, util::Console& console);

}  // namespace paddy::run::batch

// The summary of a batch: each run's status, its season records and why it
// failed, read from its directory, and DIR/summary.csv; --collect builds the
// same from the directories however they were run.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_files.h"
#include "paddy/paddy.h"
#include "util/console.h"
#include "util/whole_file.h"

namespace paddy::run::batch {

// The codes of SUMMARY.OUT's columns.
struct SummaryColumns {
  std::vector<std::string> codes;
};

// The codes of SUMMARY.OUT, in the order of its columns.
SummaryColumns SummaryColumnsOf();

// The season records of the SUMMARY.OUT named `summary` in `dir`, each as
// one text per code.
std::vector<std::vector<std::string>> SummaryRecords(const fs::path& dir, const std::string& summary,
                                                     const SummaryColumns&);

// What a run's directory tells of its run: the status and its season
// records (none for a run that did not run, or whose results are stale).
struct RunResult {
  std::string status;
  std::vector<std::vector<std::string>> records;
  std::string reason;     // why a failed run failed, in one line
  std::string treatment;  // the treatment name of its experiment, whole
};

// The report that ended a run, in one line, from the run's console output:
// the catalogue key and number (the number found by the explanation the
// report printed), the first line of the explanation, the field it names
// and the file and line; or the stop message; or the console's last line.
std::string ReasonInConsole(const std::string& console, const std::string& catalogue);

// The same reason from the report itself, for a run in memory whose console
// is `console`: the catalogue key and number, the first line of the message,
// the first line naming the field and the file and line; or, for a report
// without catalogue, its last line.
std::string ReasonOfError(const paddy::Error& error, const std::string& console);

// Why the run whose status is `status` failed, in one line: the signal, the
// report that ended it, or what kept it from starting; "" for a run that did
// not fail.
std::string ReasonOf(const fs::path& dir, const std::string& status, const std::string& catalogue);

// What the directory of a run whose status is `status` tells: its season
// records (none when it did not run or is stale) and why it failed.
RunResult ResultOf(const fs::path& dir, const std::string& summary, const SummaryColumns& cols,
                   const std::string& status, const std::string& catalogue, const std::string& treatment);

// Text that grows with the runs of a batch, to be written out whole at its
// end: held in memory up to a limit, beyond it in a temporary file that has
// no name (it is gone however the batch ends). When that file cannot be
// written the text stays in memory.
class Spool {
 public:
  Spool() = default;
  ~Spool();
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;

  void append(std::string_view text);
  // Everything appended, in order.
  void writeTo(util::Console& console);

 private:
  std::string kept_;
  int fd_ = -1;
  bool unwritable_ = false;
};

// DIR/summary.csv written a run at a time, in table order: per run, its
// inputs, its status and its season values (one row per year; one row of
// blanks without any). The rows go to a temporary beside it, put in place
// whole by finish(), so that a batch stopped meanwhile leaves the summary
// it had; the names of the runs that failed or did not run and why are
// kept for finish() to tell. Nothing grows with the runs in memory.
class SummaryWriter {
 public:
  SummaryWriter(const fs::path& out, const std::vector<std::string>& inputHeader, const SummaryColumns& cols);

  // The next run: its inputs (its name first) and what it left.
  void add(const std::vector<std::string>& inputs, const RunResult& r);
  // Puts the summary in place and names the runs that failed or did not
  // run. Returns the exit status: kBatchStopped when the summary cannot be
  // written (the console then still names the runs).
  int finish(util::Console& console);

 private:
  fs::path out_;
  const SummaryColumns& cols_;
  std::vector<std::size_t> dateColumns_;  // the SUMMARY.OUT dates also written as ISO dates
  util::WholeFileReplacement file_;
  std::string csv_;  // the rows of the run being added
  std::vector<std::string> cells_;
  std::size_t total_ = 0, failed_ = 0;
  Spool failedNames_, reasons_;
};

// `--collect DIR`: the summary built from the run directories, however they
// were run. Only directories the batch made inside DIR count; a run whose
// experiment or inputs changed after it ran counts as stale, not as done.
int Collect(const fs::path& out, const std::string& catalogue, util::Console& console);

}  // namespace paddy::run::batch

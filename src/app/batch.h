// Many runs of one experiment: a run table (a CSV file whose columns name
// fields of the experiment by their TOML keys), one directory per run, the
// runs on threads through the model library or as processes a pool of jobs
// at a time, and the summary of every run's season values. The same
// directories can be prepared for GNU parallel or a Slurm job array and
// collected afterwards. A run leaves in its directory exactly what the
// program leaves when started there by hand as "paddy EXPERIMENT I N 1" with
// no standard input, whichever way it ran.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/console.h"

namespace paddy::run {

// Exit status of a batch in which some run failed (or did not run).
constexpr int kRunsFailed = 1;
// Exit status of a batch that a fault stopped part-way (a run's directory
// that cannot be made, a full disk): the runs that ended are recorded and
// summed up, the others did not run. A batch ended by a signal exits with
// 128 + the signal's number (130 for SIGINT, 143 for SIGTERM) after the same.
constexpr int kBatchStopped = 3;

// Files the batch keeps in each run's directory beside the run's own files.
// The status file's second line, "inputs" and a hash, tells the experiment
// and the content of every input the run was started with.
constexpr std::string_view kStatusFile = "batch-status.txt";    // "ok" or "failed (...)"
constexpr std::string_view kConsoleFile = "batch-console.txt";  // the run's standard output and error
// Marks a directory the batch made for a run, naming the run's experiment:
// the batch clears only such a directory, and in it only the files it and
// its run put there (the run's outputs, by the names its experiment gives).
constexpr std::string_view kRunMarker = ".paddy-run";
// Files the batch keeps in its output directory.
// Marks the directory as a batch's, and is the file a batch locks while it
// works there (runs of `--one` share the lock): a directory without it is
// used only while it is empty.
constexpr std::string_view kBatchMarker = ".paddy-batch";
constexpr std::string_view kRunsFile = "runs.csv";  // names and inputs of the runs, in table order
constexpr std::string_view kSummaryFile = "summary.csv";
constexpr std::string_view kParallelJobs = "parallel-jobs.txt";
constexpr std::string_view kSlurmScript = "slurm-array.sh";

// A table, a value or a directory the batch cannot use. The text names the
// file, its line, the run and the column where that applies.
class BatchError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One record of a CSV file: the line it starts on and its cells.
struct CsvRecord {
  int line = 0;
  std::vector<std::string> cells;
};

// The records of CSV text: cells separated by commas, a cell in double quotes
// may hold commas, line ends and doubled quotes; lines end in LF or CRLF;
// empty lines are skipped. An unclosed quote is an error naming `file`.
std::vector<CsvRecord> ReadCsv(std::string_view text, const std::string& file);

// One cell as CSV writes it: quoted when it holds a comma, a quote, a line
// end or a blank at either end.
std::string CsvCell(std::string_view cell);

// The run table: a header of TOML keys (and "name"), one row per run.
struct RunRow {
  int line = 0;                     // line of the table where the row starts
  int index = 0;                    // the row's number, from 1
  std::string name;                 // the run's directory name: the "name" cell, or the row number
  std::vector<std::string> values;  // one per key; empty keeps the base experiment's value
};
struct RunTable {
  std::vector<std::string> keys;  // the columns other than "name", in table order
  std::vector<int> keyColumns;    // the column number (from 1) of each key in the file
  int nameColumn = 0;             // the column number of "name"; 0 when the rows are numbered
  std::vector<RunRow> rows;
};

// Reads the run table at `path`. Every row must have as many cells as the
// header; names must be unique and usable as a directory name (no path
// separator, not "." or "..", no control character). Errors name the line
// and the column. A table that is no regular file or is larger than any
// table of runs is refused.
RunTable ReadRunTable(const std::string& path);

// The program file as started (`argv0` made absolute), or the running
// program file when it was started through PATH.
std::string ProgramFile(const char* argv0);

// `paddy batch ...`: the arguments after "batch"; `program` is the paddy
// program each run starts. Returns 0 when every run succeeded, kRunsFailed
// when some did not, 2 when the batch could not start (nothing is written
// then), kBatchStopped or 128 + a signal's number when it stopped part-way.
// SIGINT and SIGTERM are held back while it works: they stop the starting of
// runs, go on to the running ones, and the batch records and sums up the
// runs before it returns.
int Batch(const std::vector<std::string>& args, const std::string& program, util::Console& console);

}  // namespace paddy::run

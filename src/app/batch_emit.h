// The job file for GNU parallel and the job-array script for Slurm: each
// job runs prepared directories with paddy batch --one or --range. Whatever goes into
// them is quoted, and a control character is refused.
#pragma once

#include <string>
#include <string_view>

#include "app/batch_files.h"
#include "util/console.h"
#include "util/whole_file.h"

namespace paddy::run::batch {

struct Plan;
struct Run;

// Quotes a text for the shell: '...' with each ' written as '\''.
std::string ShellWord(std::string_view s);

// Refuses a path or name that would go into a job file or script with a
// control character: a line end there would start a command of its own.
// Every other byte is quoted.
void CheckScriptText(const std::string& what, std::string_view text);

// A path for an #SBATCH line, to stand inside double quotes: sbatch's own
// reading of the line takes \" for a quote, and its file name patterns take
// %% for a %. A backslash there would turn the patterns off, so it is refused.
std::string SbatchQuoted(const std::string& what, std::string_view s);

// The job file for GNU parallel (DIR/parallel-jobs.txt) or the job-array
// script for Slurm (DIR/slurm-array.sh), written a run at a time as the
// runs' directories are prepared, and put in place whole by finish(), which
// tells how to run it (`jobs` at a time) and collect afterwards. Each job or
// array task runs `perTask` runs in one process, through --range (or one run
// through --one when `perTask` is 1). The Slurm script takes only a number
// as its task id. Nothing is put in place when finish() is not reached.
class JobFile {
 public:
  JobFile(const Plan& plan, const fs::path& out, std::string emit, std::string program, int jobs,
          int perTask);

  // The next run's line, in table order.
  void add(const Run& r);
  void finish(util::Console& console);

 private:
  const Plan& plan_;
  fs::path out_, abs_;
  std::string emit_, program_;
  int jobs_;
  std::size_t perTask_, tasks_;
  util::WholeFileReplacement file_;
};

}  // namespace paddy::run::batch

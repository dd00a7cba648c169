// The job file for GNU parallel and the job-array script for Slurm: each
// job runs prepared directories with paddy batch --one. Whatever goes into
// them is quoted, and a control character is refused.
#pragma once

#include <string>
#include <string_view>

#include "app/batch_files.h"
#include "util/console.h"

namespace paddy::run::batch {

struct Plan;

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

// Writes DIR/parallel-jobs.txt and tells how to run it with GNU parallel,
// `jobs` at a time, and collect afterwards. Each job runs `perTask` runs in
// one process, through --range (or one run through --one when `perTask` is 1).
void EmitParallel(const Plan& plan, const fs::path& out, const std::string& program, int jobs, int perTask,
                  util::Console& console);

// Writes DIR/slurm-array.sh, a job array with at most `jobs` tasks at a
// time, and tells how to submit it and collect afterwards. Each task runs
// `perTask` runs in one process, through --range (or one run through --one
// when `perTask` is 1); the script takes only a number as its task id.
void EmitSlurm(const Plan& plan, const fs::path& out, const std::string& program, int jobs, int perTask,
               util::Console& console);

}  // namespace paddy::run::batch

// The process route: each run the program started in its directory as
// "paddy EXPERIMENT I N 1", a pool of jobs at a time, and --one, which runs
// one prepared directory.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/batch_files.h"
#include "util/console.h"

namespace paddy::run::batch {

struct Plan;
struct RunResult;
struct Stop;
struct DoneRuns;
class EndingSignals;
class RunSource;
class SummaryWriter;

// Starts the run in `dir`, which holds only its experiment and inputs: the
// program with its directory as working directory, standard input from
// /dev/null, standard output and error into the console file, the signal
// mask `mask`. Returns the process id, or -1 when it could not start.
pid_t StartRun(const fs::path& dir, const std::string& experiment, const std::string& program,
               const sigset_t& mask);

// The status a run's wait status records: "ok", "failed (exit status N)" or
// "failed (signal N)".
std::string StatusOf(int waitStatus);

// Runs the runs of `source` not `done` already, `jobs` at a time, each in a
// directory made fresh shortly before it starts (while earlier runs run); a
// failed run does not stop the others. Each run's status is recorded as
// soon as it ends, after its job slot has been given to the next run, and
// its results go into `summary` in table order as soon as it and the runs
// before it have ended, so that only a window of runs is held. A fault (a
// directory that cannot be made or a status that cannot be written) or an
// ending signal stops the starting of runs; the running ones are waited for
// (after a signal, passed the same signal) and recorded, and the summary
// gets every run of the table all the same. `catalogue` is the one the runs
// report from; `stop` tells why the batch stopped early.
void RunAll(RunSource& source, const fs::path& out, const DoneRuns& done, const std::string& program,
            int jobs, EndingSignals& signals, SummaryWriter& summary, Stop& stop,
            const std::string& catalogue);

// The cores this process may run on.
int CoreCount();

// `--one RUNDIR EXPERIMENT`: runs one directory the batch prepared, inside
// its batch's directory, and records its status; the batch's lock is shared
// with the other runs meanwhile.
int RunOne(const fs::path& given, const std::string& experiment, const std::string& program,
           EndingSignals& signals, util::Console& console);

}  // namespace paddy::run::batch

// The in-process route: runs in their prepared directories through the
// model library, on threads, each writing there the files the program would
// write (its outputs, batch-console.txt, batch-status.txt). A run the
// library cannot run as the program would is started as its own process.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/batch_files.h"
#include "app/batch_summary.h"
#include "util/console.h"

namespace paddy::run::batch {

struct Plan;
struct Run;
struct Stop;
struct DoneRuns;
class EndingSignals;
class RunSource;

// The texts of input files, each read once (by the path given) however many
// runs read it. Safe to call from several threads.
class InputTexts {
 public:
  // The bytes of the regular file at `path`; null when it is no regular file,
  // cannot be read or is larger than any input (the program would then find
  // it there but fail to read it, or read it as it grows).
  std::shared_ptr<const std::string> of(const fs::path& path);

 private:
  std::mutex m_;
  std::map<std::string, std::shared_ptr<const std::string>> known_;
  std::set<std::string> unreadable_;
};

// An input of a run in memory: the name the run opens it by, and its bytes.
struct InputText {
  std::string name;
  std::shared_ptr<const std::string> text;
};

// Runs prepared run directories in this process. A run needs a process of
// its own only where the library cannot do what the program does: when the
// program's message catalogue is not the one the library carries (the
// reports of failed runs would differ), or when an input cannot be held in
// memory (`ownProcess`: no regular file, unreadable, too large). Such a run
// is the program started in its directory, as the process route starts it.
class LibraryRunner {
 public:
  // `program` is the program a run of its own starts, `runMask` the signal
  // mask it starts with; `catalogue` the catalogue that program reports from.
  LibraryRunner(std::string program, const sigset_t& runMask, std::string catalogue);

  // Runs the run prepared in `dir`: its experiment `text` (the file
  // `experiment` there), its inputs, the hash of what it reads and the name
  // of its SUMMARY.OUT (empty when it keeps none). Writes its outputs, its
  // console and its status into `dir` and returns its status, its season
  // records and why it failed. Throws BatchError when its console or status
  // cannot be written.
  RunResult run(const fs::path& dir, const std::string& experiment, const std::string& text,
                const std::vector<InputText>& inputs, bool ownProcess, std::uint64_t hash,
                const std::string& summary);

  // Passes an ending signal on to the runs running as processes, and to
  // any started from now on.
  void passOn(int signal);

 private:
  RunResult inLibrary(const fs::path& dir, const std::string& experiment, const std::string& text,
                      const std::vector<InputText>& inputs, std::uint64_t hash, const std::string& summary);
  RunResult asProcess(const fs::path& dir, const std::string& experiment, std::uint64_t hash,
                      const std::string& summary);

  std::string program_;
  sigset_t runMask_;
  std::string catalogue_;
  bool builtInCatalogue_;
  SummaryColumns cols_;
  std::mutex m_;
  std::set<pid_t> running_;
  int passedOn_ = 0;
};

// The inputs of a worked-out run as texts: the files of the base's
// directory from `texts`, those the batch writes itself from the run. False
// when one cannot be held in memory.
bool TextsOfRun(const Run& r, InputTexts& texts, std::vector<InputText>& inputs);

// Runs the runs of `source` not `done` already through `runner` on
// `threads` threads, each in a directory made fresh just before it runs; a
// failed run does not stop the others. The threads take the runs in table
// order from a window of runs worked out ahead, and every run's results go
// into `summary` in table order as soon as it and the runs before it have
// ended, so that only the window's runs are held: a run is not taken before
// the run a window before it is in the summary. A fault (a directory that
// cannot be made, a status that cannot be written) or an ending signal
// stops the taking of new runs; the running ones end (those running as
// processes passed the signal) and are recorded, and the summary gets
// every run of the table all the same (the runs done already with their
// results, the others as not run). `stop` tells why the batch stopped early.
void RunInProcess(RunSource& source, const fs::path& out, const DoneRuns& done, int threads,
                  LibraryRunner& runner, EndingSignals& signals, SummaryWriter& summary, Stop& stop);

// `--range DIR FIRST LAST`: runs the prepared runs FIRST to LAST of the
// batch in DIR (their rows in DIR/runs.csv, from 1) one after the other in
// this process, as --one runs one, sharing the batch's lock. Every run's
// directory is checked before any is cleared. An ending signal stops it
// after the run it is in (a run of its own process is passed the signal).
// Returns 0, kRunsFailed when a run failed, or 128 + the signal's number.
int RunRange(const fs::path& out, const std::string& first, const std::string& last,
             const std::string& program, EndingSignals& signals, util::Console& console);

}  // namespace paddy::run::batch

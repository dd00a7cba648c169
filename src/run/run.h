// Run control: the command line, the loop over the years of a sequence and
// the daily loop.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "run/run_state.h"
#include "util/console.h"

namespace paddy::run {

// What starts a run: the four arguments of the command line, as text.
struct Start {
  std::string ExperimentFile;  // the name the run opens the experiment under
  std::string Option;          // "I" lets the run go on
  std::string RunMode;         // one of "IANQGSF"; any other letter is "I"
  std::string RunNumber;       // at most 5 digits; blank or 0 is 1
  // The experiment's fixed-column text when the caller holds it already (a
  // TOML experiment converted once, with the TOML line of every fixed line);
  // null: read from ExperimentFile through the run's files.
  std::shared_ptr<const std::string> Fixed;
  std::shared_ptr<const std::vector<int>> TomlLines;
  // The experiment as its first year reads it from Fixed (read once for
  // many runs); null: read in the run.
  std::shared_ptr<const input::Experiment> FirstYear;
  // Set by the caller (from another thread) to stop the run at the end of
  // the season it is in; null: the run goes to its end.
  const std::atomic<bool>* Cancel = nullptr;
};

// The run was stopped by Start::Cancel at the end of a season, before the
// next one started.
struct Cancelled {};

// The start that a command line gives.
Start StartOfCommandLine(int argc, char** argv);

// Runs the whole program in `s` (start-up, every year, finish); a reported
// error leaves as util::FatalError. Tests call it to observe the run state.
void Program(int argc, char** argv, RunState& s);
void Run(const Start& start, RunState& s);

// Runs the program with its command line; returns the exit status (0 at the
// normal end, 99 after a reported error).
int Main(int argc, char** argv, util::Console& console);

}  // namespace paddy::run

// `paddy batch`: the command line of the batch. A run table becomes one
// directory per run; the runs go through the model library on threads (or,
// with --jobs, are started as separate processes a pool of jobs at a time),
// and their SUMMARY.OUT records are summed up. Preparing,
// running and collecting are separate steps, so that GNU parallel or Slurm
// can do the running instead. The batch works only in directories it marked
// as its own, under a lock, and removes there only what it and its runs wrote.
#include "app/batch.h"

#include <charconv>
#include <optional>
#include <utility>

#include "app/batch_emit.h"
#include "app/batch_files.h"
#include "app/batch_inprocess.h"
#include "app/batch_plan.h"
#include "app/batch_pool.h"
#include "app/batch_rundir.h"
#include "app/batch_signals.h"
#include "app/batch_summary.h"
#include "util/error.h"

namespace paddy::run {
namespace {

using namespace batch;

constexpr int kCannotStart = 2;  // the batch's arguments, table or directory are unusable

constexpr std::string_view kBatchUsage =
    " Usage: paddy batch BASE TABLE.csv [--threads N | --jobs N] [--out DIR]\n"
    "        paddy batch BASE TABLE.csv --emit parallel|slurm [--per-task K] [--jobs N] [--out DIR]\n"
    "        paddy batch --collect DIR\n"
    "        paddy batch --one RUNDIR EXPERIMENT\n"
    "        paddy batch --range DIR FIRST LAST";

int BatchUsage(util::Console& console, const std::string& problem) {
  console.line(" " + problem);
  console.write(kBatchUsage);
  console.line();
  console.flush();
  return kCannotStart;
}

}  // namespace

std::string ProgramFile(const char* argv0) {
  std::string a = argv0 ? argv0 : "";
  std::error_code ec;
  if (a.find('/') != std::string::npos) return fs::absolute(a, ec).string();
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? a : self.string();
}

int Batch(const std::vector<std::string>& args, const std::string& program, util::Console& console) {
  EndingSignals signals;
  // The catalogue the runs' reports come from, for the reasons of failed runs.
  const std::string catalogue = util::CataloguePath(program.c_str());
  const auto interrupted = [&](int sig) {
    console.line(" The batch was stopped by signal " + std::to_string(sig) + " before any run started");
    console.flush();
    return 128 + sig;
  };
  try {
    if (!args.empty() && args[0] == "--collect") {
      if (args.size() != 2) return BatchUsage(console, "--collect takes the batch's directory");
      int status = Collect(args[1], catalogue, console);
      if (int sig = signals.caught()) return 128 + sig;
      return status;
    }
    if (!args.empty() && args[0] == "--one") {
      if (args.size() != 3) return BatchUsage(console, "--one takes a run's directory and its experiment");
      return RunOne(args[1], args[2], program, signals, console);
    }
    if (!args.empty() && args[0] == "--range") {
      if (args.size() != 4)
        return BatchUsage(console, "--range takes the batch's directory and its first and last run");
      return RunRange(args[1], args[2], args[3], program, signals, console);
    }
    std::vector<std::string> positional;
    std::string out, emit, jobsText, threadsText, perTaskText;
    const std::pair<std::string_view, std::string*> options[] = {{"--jobs", &jobsText},
                                                                 {"--threads", &threadsText},
                                                                 {"--out", &out},
                                                                 {"--emit", &emit},
                                                                 {"--per-task", &perTaskText}};
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      std::size_t eq = a.find('=');
      std::string option = a.substr(0, eq);
      std::string* target = nullptr;
      for (const auto& [name, value] : options)
        if (option == name) target = value;
      if (!target) {
        if (a.size() > 1 && a[0] == '-') return BatchUsage(console, "unknown option " + a);
        positional.push_back(a);
        continue;
      }
      if (eq != std::string::npos) {
        *target = a.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        *target = args[++i];
      } else {
        return BatchUsage(console, option + " needs a value");
      }
    }
    if (positional.size() != 2) return BatchUsage(console, "batch takes a base experiment and a run table");
    // The route: with --jobs every run is a process of its own, N at a time;
    // else the runs go through the library on threads (--threads, or every
    // core), and only a run that needs a process of its own gets one.
    int jobs = CoreCount();
    for (const auto& [name, text] : {std::pair{"--jobs", &jobsText}, std::pair{"--threads", &threadsText}}) {
      if (text->empty()) continue;
      std::optional<int> n = CountOf<int>(*text);
      if (!n)
        return BatchUsage(console,
                          std::string(name) + " takes a whole number of 1 or more, not \"" + *text + "\"");
      jobs = *n;
    }
    const bool processes = !jobsText.empty();
    if (processes && !threadsText.empty())
      return BatchUsage(console,
                        "--jobs runs each run as a process, --threads runs them on threads: give one");
    if (!emit.empty() && emit != "parallel" && emit != "slurm")
      return BatchUsage(console, "--emit takes parallel or slurm, not \"" + emit + "\"");
    if (!emit.empty() && !threadsText.empty())
      return BatchUsage(console, "--threads runs the batch here; the tasks of --emit run one thread each");
    int perTask = 1;
    if (!perTaskText.empty()) {
      std::optional<int> k = CountOf<int>(perTaskText);
      if (!k)
        return BatchUsage(console,
                          "--per-task takes a whole number of 1 or more, not \"" + perTaskText + "\"");
      if (emit.empty()) return BatchUsage(console, "--per-task goes with --emit parallel or slurm");
      perTask = *k;
    }
    const std::string& base = positional[0];
    const std::string& table = positional[1];
    if (out.empty()) {
      fs::path p(table);
      out = (p.extension() == ".csv" || p.extension() == ".CSV") ? p.replace_extension().string()
                                                                 : table + "-runs";
    }
    // The rows are worked out once to check them, and again as their
    // directories are written and they run: no run is kept.
    RunSource source(base, table, jobs, catalogue);
    CheckRuns(source, out);
    ReportDateWarnings(source, console);
    const Plan& plan = source.plan();
    if (!emit.empty()) {
      // What the job file or the script will hold, checked before anything is written.
      CheckScriptText("program path", program);
      CheckScriptText("output directory", fs::absolute(out).string());
      CheckScriptText("experiment name", plan.experimentName);
      if (emit == "slurm") SbatchQuoted("output directory", fs::absolute(out).string());
    }
    signals.stopIfCaught();
    DirLock lock = TakeOutputDir(out);
    if (!emit.empty()) {
      JobFile jobFile(plan, out, emit, program, jobs, perTask);
      PrepareAll(source, out, jobFile, signals);
      jobFile.finish(console);
      signals.stopIfCaught();
      return 0;
    }
    const DoneRuns done = Prepare(source, out);
    if (done.count > 0) {
      std::string told(" ");
      told += std::to_string(done.count);
      console.line(told + " of " + std::to_string(plan.runCount) +
                   " runs are done already; running the other " + std::to_string(plan.runCount - done.count));
    }
    console.flush();
    const SummaryColumns cols = SummaryColumnsOf();
    // Each run's row goes into the summary as soon as it and the runs
    // before it have ended: runs done already with their recorded results,
    // the others "not run" unless they end in this batch.
    SummaryWriter summary(out, InputHeader(plan), cols);
    Stop stop;
    if (processes) {
      RunAll(source, out, done, program, jobs, signals, summary, stop, catalogue);
    } else {
      LibraryRunner runner(program, signals.runMask(), catalogue);
      RunInProcess(source, out, done, jobs, runner, signals, summary, stop);
    }
    int status = summary.finish(console);
    if (!stop.signal) stop.signal = signals.caught();
    if (!stop.fault.empty()) {
      console.line(" The batch stopped: " + stop.fault +
                   ". No run was started after it; the runs that had started ended and are recorded. "
                   "Started again, the batch goes on with the runs not done.");
      status = kBatchStopped;
    }
    if (stop.signal) {
      console.line(" The batch was stopped by signal " + std::to_string(stop.signal) +
                   ": no run was started after it, " +
                   (processes ? "the running ones were stopped" : "the running ones ended") +
                   " and are recorded. Started again, the batch goes on with the runs not done.");
      status = 128 + stop.signal;
    }
    console.flush();
    return status;
  } catch (const Interrupted& i) {
    return interrupted(i.signal);
  } catch (const BatchError& e) {
    console.line(std::string(" ") + e.what());
    console.flush();
    return kCannotStart;
  } catch (const util::FatalError& e) {
    // A base experiment that does not read even before a row changes it.
    console.line(" The base experiment does not read (" + std::string(e.key().view()) + " " +
                 std::to_string(e.number()) + ", " + e.file() + " line " + std::to_string(e.line()) +
                 "); paddy check tells more");
    console.flush();
    return kCannotStart;
  } catch (const fs::filesystem_error& e) {
    console.line(std::string(" ") + e.what());
    console.flush();
    return kCannotStart;
  }
}

}  // namespace paddy::run

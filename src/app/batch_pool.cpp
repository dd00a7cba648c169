// Starting runs as processes, waiting for them and recording their ends.
#include "app/batch_pool.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

#include "app/batch.h"
#include "app/batch_patch.h"
#include "app/batch_plan.h"
#include "app/batch_progress.h"
#include "app/batch_rundir.h"
#include "app/batch_signals.h"
#include "app/batch_summary.h"
#include "util/error.h"

namespace paddy::run::batch {

pid_t StartRun(const fs::path& dir, const std::string& experiment, const std::string& program,
               const sigset_t& mask) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string console(kConsoleFile);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::string a0 = program, a1 = experiment, a2 = "I", a3 = "N", a4 = "1";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus))
    return WEXITSTATUS(waitStatus) == 0
               ? std::string(kOk)
               : "failed (exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
  if (WIFSIGNALED(waitStatus)) return "failed (signal " + std::to_string(WTERMSIG(waitStatus)) + ")";
  return "failed";
}

void RunAll(RunSource& source, const fs::path& out, const DoneRuns& done, const std::string& program,
            int jobs, EndingSignals& signals, SummaryWriter& summary, Stop& stop,
            const std::string& catalogue) {
  const Plan& plan = source.plan();
  const SummaryColumns cols = SummaryColumnsOf();
  Progress progress(static_cast<int>(plan.runCount - done.count));
  // The runs of the table from `first` (from 0) on, worked out ahead of
  // those that run and ended but waiting for the runs before them to end:
  // each goes into the summary in table order as soon as it may.
  struct Entry {
    Run run;
    bool done = false;     // done already: its results are read from its directory
    bool started = false;  // started in this batch (or could not be)
    std::string status;    // how it ended; "" while it runs or when it did not run
  };
  std::deque<Entry> window;
  const std::size_t width = RunWindow(jobs);
  std::size_t first = 0;
  auto at = [&](std::size_t k) -> Entry& { return window[k - first]; };
  auto dirOf = [&](std::size_t k) { return out / at(k).run.name; };
  struct Running {
    pid_t pid;
    std::size_t run;
  };
  std::vector<Running> running;
  std::vector<std::pair<std::size_t, std::string>> ended;  // runs ended, not yet recorded
  auto fault = [&](const std::string& why) {
    if (stop.fault.empty()) stop.fault = why;
  };
  auto onSignal = [&](int sig) {
    if (!sig || stop.signal) return;
    stop.signal = sig;
    for (const Running& r : running) ::kill(r.pid, sig);
  };
  bool more = true;
  // The next run to start, and the runs to start prepared ahead of it.
  std::size_t next = 0, prepared = 0;
  int ahead = 0;
  // What the summary takes of an entry: its results, read from its directory.
  auto result = [&](const Run& r, bool isDone, const std::string& status) {
    if (!isDone && status.empty()) return RunResult{std::string(kNotRun), {}, {}, r.treatment};
    return ResultOf(out / r.name, r.summary, cols, isDone ? std::string(kOk) : status, catalogue,
                    r.treatment);
  };
  // The entries at the window's front that are settled: done already, or
  // ended; after a stop with nothing running, every one.
  auto writeSettled = [&](bool all) {
    while (!window.empty()) {
      Entry& e = window.front();
      const bool settled = e.done || (e.started && !e.status.empty());
      if (!settled && !all) break;
      summary.add(InputsRow(e.run), result(e.run, e.done, e.status));
      window.pop_front();
      ++first;
      next = std::max(next, first);
      prepared = std::max(prepared, first);
    }
  };
  auto fill = [&] {
    while (more && window.size() < width && !stop.any()) {
      Run r;
      try {
        more = source.next(r, true);
      } catch (const std::exception& e) {
        fault(e.what());
        more = false;
      }
      if (!more) break;
      Entry e;
      e.done = done.done[static_cast<std::size_t>(r.index - 1)];
      if (!r.fault.empty()) fault(r.fault);
      e.run = std::move(r);
      window.push_back(std::move(e));
    }
  };
  auto end = [&] { return first + window.size(); };
  for (;;) {
    writeSettled(false);
    fill();
    onSignal(signals.caught());
    // A free job slot is filled first; the bookkeeping of the runs that
    // ended and the directories of the next runs are done while they run.
    while (next < end() && at(next).done) ++next;
    while (!stop.any() && next < end() && static_cast<int>(running.size()) < jobs) {
      const std::size_t k = next;
      try {
        if (prepared <= k) {  // not made ahead: only at the start
          PrepareDir(dirOf(k), plan, at(k).run);
          prepared = k + 1;
        } else {
          --ahead;
        }
      } catch (const std::exception& e) {
        fault(e.what());
        break;
      }
      at(k).started = true;
      pid_t pid = StartRun(dirOf(k), plan.experimentName, program, signals.runMask());
      if (pid < 0)
        ended.emplace_back(k, "failed (the program could not be started)");
      else
        running.push_back({pid, k});
      for (++next; next < end() && at(next).done;) ++next;
      if (next == end()) fill();
      while (next < end() && at(next).done) ++next;
    }
    for (const auto& [k, status] : ended) {
      at(k).status = status;
      progress.ended(status == kOk);
      try {
        FinishRun(dirOf(k), status, at(k).run.inputs);
      } catch (const std::exception& e) {
        fault(e.what());
      }
    }
    ended.clear();
    try {
      for (; !stop.any() && prepared < end() && ahead < jobs; ++prepared) {
        if (prepared < next || at(prepared).done) continue;
        PrepareDir(dirOf(prepared), plan, at(prepared).run);
        ++ahead;
      }
    } catch (const std::exception& e) {
      fault(e.what());
    }
    if (running.empty()) {
      if (stop.any() || (!more && next >= end())) break;
      continue;
    }
    onSignal(signals.waitForChildOrSignal());
    for (std::size_t i = 0; i < running.size();) {
      int st = 0;
      pid_t pid = ::waitpid(running[i].pid, &st, WNOHANG);
      if (pid == 0 || (pid < 0 && errno == EINTR)) {
        ++i;
        continue;
      }
      ended.emplace_back(running[i].run,
                         pid < 0 ? std::string("failed (its end was not seen)") : StatusOf(st));
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  progress.finish();
  // Every run of the window, then those of the table not yet worked out.
  writeSettled(true);
  try {
    for (Run r; more && source.next(r, true);)
      summary.add(InputsRow(r), result(r, done.done[static_cast<std::size_t>(r.index - 1)], {}));
  } catch (const std::exception& e) {
    fault(e.what());
  }
}

int CoreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

int RunOne(const fs::path& given, const std::string& experiment, const std::string& program,
           EndingSignals& signals, util::Console& console) {
  fs::path dir = fs::absolute(given).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();  // a name given with a slash at its end
  if (MarkedExperiment(dir) != experiment || !IsRealFile(dir / experiment))
    throw BatchError((dir / experiment).string() + ": no run the batch prepared there (no " +
                     std::string(kRunMarker) + " naming it); nothing was cleared or run");
  if (!IsRealFile(dir.parent_path() / kBatchMarker))
    throw BatchError(dir.string() + ": lies in no batch's directory; nothing was cleared or run");
  DirLock lock = DirLock::Take(dir.parent_path(), false, false);
  ClearRunDir(dir, true);
  std::string text = ReadWhole(dir / experiment, kExperimentLimit);
  ContentHashes hashes;
  std::vector<InputFile> inputs;
  try {
    inputs = InputsInRunDir(dir, *ExperimentOf(text, experiment), experiment);
  } catch (const util::FatalError&) {
    // The run reports it; its status says it failed.
  }
  const std::uint64_t hash = InputsHash(text, inputs, hashes);
  std::string status = "failed (the program could not be started)";
  if (pid_t pid = StartRun(dir, experiment, program, signals.runMask()); pid > 0) {
    bool passedOn = false;
    for (;;) {
      int st = 0;
      pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        status = StatusOf(st);
        break;
      }
      if (r < 0 && errno != EINTR) {
        status = "failed (its end was not seen)";
        break;
      }
      if (int sig = r == 0 ? signals.waitForChildOrSignal() : 0; sig && !passedOn) {
        ::kill(pid, sig);
        passedOn = true;
      }
    }
  }
  FinishRun(dir, status, hash);
  if (int sig = signals.caught()) {
    console.line(" " + dir.string() + ": stopped by signal " + std::to_string(sig) + "; " + status);
    console.flush();
    return 128 + sig;
  }
  if (status == kOk) return 0;
  const std::string reason = ReasonOf(dir, status, util::CataloguePath(program.c_str()));
  console.line(" " + dir.string() + ": " + status + (reason.empty() ? "" : ": " + reason) +
               "; its console output is in " + std::string(kConsoleFile));
  console.flush();
  return kRunsFailed;
}

}  // namespace paddy::run::batch

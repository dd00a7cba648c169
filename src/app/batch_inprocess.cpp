// Runs through the model library: the inputs held as texts, the run's files
// written into its directory, and the threads that take the runs in turn
// while this thread looks for signals and shows the progress.
#include "app/batch_inprocess.h"

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <optional>
#include <thread>

#include "app/batch.h"
#include "app/batch_patch.h"
#include "app/batch_plan.h"
#include "app/batch_pool.h"
#include "app/batch_progress.h"
#include "app/batch_rundir.h"
#include "app/batch_signals.h"
#include "app/batch_table.h"
#include "paddy/paddy.h"
#include "util/error.h"
#include "util/whole_file.h"

namespace paddy::run::batch {
namespace {

// (bytes) The largest input held in memory: a weather file of a century is
// some 2 MB.
constexpr std::size_t kInputLimit = std::size_t{64} << 20;

// How often the thread that waits for the runs looks for an ending signal.
constexpr std::chrono::milliseconds kSignalLook{50};

// (bytes) A run through the library allocates and frees its output texts,
// some hundred kilobytes each, run after run. Beyond malloc's threshold of
// mapping (128 KiB, until some larger block happens to be freed) each is a
// fresh mapping, faulted in page by page and returned at its end, which
// costs a batch a fifth of its time; blocks up to this size come from the
// heap instead, and the heap keeps what the runs free for the next ones.
constexpr int kRunBlocks = 4 << 20;
constexpr int kHeapKept = 64 << 20;

// The status of a run the library ran: the program's exit status after a
// report is 99.
std::string StatusOfResult(const paddy::Result& r) {
  return r.error ? "failed (exit status " + std::to_string(util::kErrorExitStatus) + ")" : std::string(kOk);
}

// The program prints its internal errors without waiting for ENTER, and
// every other report with the wait.
bool IsInternal(const paddy::Error& e) {
  return e.key.empty() && e.message.rfind(" Internal error: ", 0) == 0;
}

// Calls work(k) for every k below n on `threads` threads, taking no new k
// once a fault or an ending signal came: work returns whether run k ended
// well, or nothing when it did not run, and sets `fault` when the batch
// must stop. On this thread meanwhile: ended(k, ok) for each run that ended,
// and an ending signal noted in `stop` and passed on through `runner`.
void RunOnThreads(std::size_t n, int threads, LibraryRunner& runner, EndingSignals& signals, Stop& stop,
                  const std::function<std::optional<bool>(std::size_t, std::string&)>& work,
                  const std::function<void(std::size_t, bool)>& ended) {
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopping{false};
  std::mutex m;
  std::condition_variable changed;
  std::vector<std::pair<std::size_t, bool>> done;  // ended, not yet told
  std::string fault;
  int finished = 0;
  auto worker = [&] {
    for (std::size_t k; !stopping && (k = next++) < n;) {
      std::string why;
      std::optional<bool> ok = work(k, why);
      std::lock_guard<std::mutex> hold(m);
      if (ok) done.emplace_back(k, *ok);
      if (!why.empty()) {
        if (fault.empty()) fault = why;
        stopping = true;
      }
      changed.notify_one();
    }
    std::lock_guard<std::mutex> hold(m);
    ++finished;
    changed.notify_one();
  };
  const int count =
      static_cast<int>(std::min<std::size_t>(n, static_cast<std::size_t>(std::max(1, threads))));
  std::vector<std::thread> pool;
  for (int t = 0; t < count; ++t) pool.emplace_back(worker);
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    const bool last = finished == count;
    std::vector<std::pair<std::size_t, bool>> told;
    told.swap(done);
    lock.unlock();
    for (const auto& [k, ok] : told) ended(k, ok);
    if (int s = signals.caught(); s && !stop.signal) {
      stop.signal = s;
      stopping = true;
      runner.passOn(s);
    }
    lock.lock();
    if (last) break;
    changed.wait_for(lock, kSignalLook);
  }
  lock.unlock();
  for (std::thread& t : pool) t.join();
  if (stop.fault.empty()) stop.fault = fault;
}

// The season records of a run the library ran, as its SUMMARY.OUT holds
// them: the years it writes there.
std::vector<std::vector<std::string>> RecordsOf(const paddy::Result& r, const std::string& summary) {
  std::vector<std::vector<std::string>> records;
  if (summary.empty()) return records;
  for (const paddy::Year& y : r.years) {
    if (!y.complete || !y.inSummaryFile) continue;
    std::vector<std::string> texts;
    texts.reserve(y.summaryValues.size());
    for (const paddy::SummaryValue& v : y.summaryValues) texts.push_back(v.text);
    records.push_back(std::move(texts));
  }
  return records;
}

}  // namespace

std::shared_ptr<const std::string> InputTexts::of(const fs::path& path) {
  const std::string& key = path.native();
  {
    std::lock_guard<std::mutex> hold(m_);
    if (unreadable_.count(key)) return nullptr;
    if (auto it = known_.find(key); it != known_.end()) return it->second;
  }
  std::shared_ptr<const std::string> text;
  struct stat st;
  std::string bytes;
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
      util::ReadWholeFile(path.string(), kInputLimit, bytes) == util::ReadOutcome::kRead)
    text = std::make_shared<const std::string>(std::move(bytes));
  std::lock_guard<std::mutex> hold(m_);
  if (text)
    known_.emplace(key, text);
  else
    unreadable_.insert(key);
  return text;
}

LibraryRunner::LibraryRunner(std::string program, const sigset_t& runMask, std::string catalogue)
    : program_(std::move(program)),
      runMask_(runMask),
      catalogue_(std::move(catalogue)),
      cols_(SummaryColumnsOf()) {
  ::mallopt(M_MMAP_THRESHOLD, kRunBlocks);
  ::mallopt(M_TRIM_THRESHOLD, kHeapKept);
  std::string text;
  builtInCatalogue_ = util::ReadWholeFile(catalogue_, kInputLimit, text) == util::ReadOutcome::kRead &&
                      text == util::BuiltInCatalogue();
}

RunResult LibraryRunner::run(const fs::path& dir, const std::string& experiment, const std::string& text,
                             const std::vector<InputText>& inputs, bool ownProcess, std::uint64_t hash,
                             const std::string& summary) {
  if (ownProcess || !builtInCatalogue_) return asProcess(dir, experiment, hash, summary);
  return inLibrary(dir, experiment, text, inputs, hash, summary);
}

RunResult LibraryRunner::inLibrary(const fs::path& dir, const std::string& experiment,
                                   const std::string& text, const std::vector<InputText>& inputs,
                                   std::uint64_t hash, const std::string& summary) {
  paddy::Result result;
  paddy::Expected<paddy::Inputs> from = paddy::Inputs::FromText(experiment, text);
  if (from) {
    paddy::Inputs in = from.value();
    for (const InputText& f : inputs) in = in.withFile(f.name, *f.text);
    paddy::Options options;
    options.files = paddy::OutputFiles::kDirectory;
    options.directory = dir.string();
    result = paddy::Simulate(in, options);
  } else {
    result.error = from.error();
    result.console = from.error().text;
  }
  std::string console = result.console;
  if (result.error && !IsInternal(*result.error)) console += util::FatalErrorPrompt();
  RunResult r;
  r.status = StatusOfResult(result);
  WriteStraight(dir / kConsoleFile, console);
  FinishRun(dir, r.status, hash);
  if (result.error) {
    // The years before the one that stopped, as the file holds them.
    r.records = SummaryRecords(dir, summary, cols_);
    r.reason = ReasonOfError(*result.error, result.console);
  } else {
    r.records = RecordsOf(result, summary);
  }
  return r;
}

RunResult LibraryRunner::asProcess(const fs::path& dir, const std::string& experiment, std::uint64_t hash,
                                   const std::string& summary) {
  std::string status = "failed (the program could not be started)";
  if (pid_t pid = StartRun(dir, experiment, program_, runMask_); pid > 0) {
    {
      std::lock_guard<std::mutex> hold(m_);
      if (passedOn_) ::kill(pid, passedOn_);
      running_.insert(pid);
    }
    int st = 0;
    pid_t w;
    while ((w = ::waitpid(pid, &st, 0)) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> hold(m_);
      running_.erase(pid);
    }
    status = w == pid ? StatusOf(st) : "failed (its end was not seen)";
  }
  FinishRun(dir, status, hash);
  return ResultOf(dir, summary, cols_, status, catalogue_, {});
}

void LibraryRunner::passOn(int signal) {
  std::lock_guard<std::mutex> hold(m_);
  if (!passedOn_) passedOn_ = signal;
  for (pid_t pid : running_) ::kill(pid, signal);
}

bool TextsOfRun(const Run& r, InputTexts& texts, std::vector<InputText>& inputs) {
  inputs.clear();
  for (const InputFile& f : r.reads) {
    std::shared_ptr<const std::string> text;
    if (f.content) {
      for (const WrittenInput& w : r.written)
        if (w.name == f.name) text = std::make_shared<const std::string>(w.text);
    } else {
      text = texts.of(f.path);
    }
    if (!text) return false;
    inputs.push_back({f.name, std::move(text)});
  }
  return true;
}

namespace {

// A run of the window: taken by the threads in table order, and written to
// the summary in table order once it and the runs before it have ended.
struct Slot {
  enum class State { kWaiting, kTaken, kEnded };
  Run run;
  bool done = false;  // done already: its results are read from its directory
  bool ran = false;   // it ran in this batch
  State state = State::kWaiting;
  RunResult result;
};

// The result of a run that is not run in this batch: read from its
// directory when it is done already, else "not run".
RunResult NotRunResult(const fs::path& out, const Run& r, bool done, const SummaryColumns& cols) {
  if (done) return ResultOf(out / r.name, r.summary, cols, std::string(kOk), {}, r.treatment);
  return RunResult{std::string(kNotRun), {}, {}, r.treatment};
}

}  // namespace

void RunInProcess(RunSource& source, const fs::path& out, const DoneRuns& done, int threads,
                  LibraryRunner& runner, EndingSignals& signals, SummaryWriter& summary, Stop& stop) {
  const Plan& plan = source.plan();
  const SummaryColumns cols = SummaryColumnsOf();
  Progress progress(static_cast<int>(plan.runCount - done.count));
  InputTexts texts;
  const std::size_t width = RunWindow(threads);
  std::vector<Slot> window(width);
  std::mutex m;
  std::condition_variable waiting, ended;  // runs to take; runs that ended
  // The window holds the runs [first, last) of the table, from 0; `next` is
  // the next to take.
  std::size_t first = 0, next = 0, last = 0;
  bool closed = false;     // no run comes after `last`
  bool stopping = false;   // no run is taken any more
  int finished = 0;        // threads that took their last run
  std::vector<bool> told;  // runs that ran, not yet shown in the progress, by how they ended
  std::string fault;
  auto stopWith = [&](const std::string& why) {
    if (fault.empty()) fault = why;
    stopping = true;
    waiting.notify_all();
  };
  // One run, or the results of one done already; `why` tells a fault that
  // stops the batch. Run on the threads.
  auto work = [&](Slot& s, std::string& why) {
    s.result = NotRunResult(out, s.run, s.done, cols);
    if (s.done) return;
    const fs::path dir = out / s.run.name;
    try {
      PrepareDir(dir, plan, s.run);
    } catch (const std::exception& e) {
      why = e.what();
      return;
    }
    std::vector<InputText> inputs;
    const bool own = !TextsOfRun(s.run, texts, inputs);
    try {
      RunResult r =
          runner.run(dir, plan.experimentName, s.run.text, inputs, own, s.run.inputs, s.run.summary);
      r.treatment = s.run.treatment;
      s.result = std::move(r);
      s.ran = true;
    } catch (const std::exception& e) {
      // The console or the status could not be written: the run is done again.
      why = e.what();
    }
  };
  auto worker = [&] {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      waiting.wait(lock, [&] { return stopping || closed || next < last; });
      if (stopping || next == last) break;
      Slot& s = window[next++ % width];
      s.state = Slot::State::kTaken;
      lock.unlock();
      std::string why;
      work(s, why);
      // What the summary needs of an ended run is its name and cells.
      Run kept;
      kept.name = std::move(s.run.name);
      kept.values = std::move(s.run.values);
      s.run = std::move(kept);
      lock.lock();
      s.state = Slot::State::kEnded;
      if (s.ran) told.push_back(s.result.status == kOk);
      if (!why.empty()) stopWith(why);
      ended.notify_one();
    }
    ++finished;
    ended.notify_one();
  };
  const int count = std::max(1, threads);
  std::vector<std::thread> pool;
  for (int t = 0; t < count; ++t) pool.emplace_back(worker);
  std::vector<bool> shown;
  // Shows the runs that ran in the progress, and looks for an ending
  // signal; with the lock not held.
  auto look = [&](std::unique_lock<std::mutex>& lock) {
    shown.clear();
    shown.swap(told);
    lock.unlock();
    for (bool ok : shown) progress.ended(ok);
    const int sig = signals.caught();
    if (sig && !stop.signal) runner.passOn(sig);
    lock.lock();
    if (sig && !stop.signal) {
      stop.signal = sig;
      stopping = true;
      waiting.notify_all();
    }
  };
  bool more = true;
  std::unique_lock<std::mutex> lock(m);
  for (;;) {
    // The runs that ended, in table order, into the summary.
    while (first < last && window[first % width].state == Slot::State::kEnded) {
      Slot& s = window[first % width];
      lock.unlock();
      summary.add(InputsRow(s.run), s.result);
      lock.lock();
      ++first;
    }
    look(lock);
    if (stopping) break;
    // The window filled with the next runs of the table.
    while (more && last - first < width) {
      lock.unlock();
      Run r;
      std::string why;
      try {
        more = source.next(r, true);
      } catch (const std::exception& e) {
        why = e.what();
        more = false;
      }
      lock.lock();
      if (!why.empty()) stopWith(why);
      if (!more) {
        closed = true;
        waiting.notify_all();
        break;
      }
      Slot& s = window[last % width];
      s.done = done.done[static_cast<std::size_t>(r.index - 1)];
      s.ran = false;
      s.state = Slot::State::kWaiting;
      if (!r.fault.empty()) {
        s.state = Slot::State::kEnded;
        s.result = NotRunResult(out, r, s.done, cols);
        stopWith(r.fault);
      }
      s.run = std::move(r);
      ++last;
      waiting.notify_one();
      if (stopping) break;
    }
    if (stopping || (!more && first == last)) break;
    ended.wait_for(lock, kSignalLook);
  }
  // The runs taken end; the threads take no more.
  closed = true;
  waiting.notify_all();
  while (finished < count) {
    ended.wait_for(lock, kSignalLook);
    look(lock);
  }
  lock.unlock();
  for (std::thread& t : pool) t.join();
  for (bool ok : told) progress.ended(ok);
  progress.finish();
  // The runs not taken, and those of the table not yet worked out, in order.
  for (; first < last; ++first) {
    Slot& s = window[first % width];
    if (s.state == Slot::State::kWaiting) s.result = NotRunResult(out, s.run, s.done, cols);
    summary.add(InputsRow(s.run), s.result);
  }
  try {
    for (Run r; more && source.next(r, true);)
      summary.add(InputsRow(r), NotRunResult(out, r, done.done[static_cast<std::size_t>(r.index - 1)], cols));
  } catch (const std::exception& e) {
    if (fault.empty()) fault = e.what();
  }
  if (stop.fault.empty()) stop.fault = fault;
}

int RunRange(const fs::path& out, const std::string& first, const std::string& last,
             const std::string& program, EndingSignals& signals, util::Console& console) {
  if (!IsRealFile(out / kBatchMarker))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kBatchMarker) + ")");
  DirLock lock = DirLock::Take(out, false, false);
  const std::string experiment = FirstLine(out / kExperimentNameFile);
  const fs::path runsPath = out / kRunsFile;
  if (experiment.empty() || !IsRealFile(runsPath))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kRunsFile) + ")");
  const std::optional<std::size_t> from = CountOf<std::size_t>(first), to = CountOf<std::size_t>(last);
  const bool given = from && to && *from <= *to;
  // The table read up to the range's last run, its runs kept; to the end
  // only to tell how many runs it has when the range is none of them.
  std::vector<CsvRecord> runs;
  std::size_t count = 0;
  {
    RunsFileReader table(runsPath.string());
    for (CsvRecord r; (!given || count < *to) && table.next(r);) {
      ++count;
      if (given && count >= *from) runs.push_back(std::move(r));
    }
  }
  if (!given || count < *to)
    throw BatchError(out.string() + ": runs " + first + " to " + last + " are no range of its " +
                     std::to_string(count) + " runs (from 1)");
  // Every run of the range must be one the batch prepared, before any is cleared.
  std::vector<fs::path> dirs;
  for (const CsvRecord& run : runs) {
    const std::string& name = run.cells[0];
    const std::string problem = NameProblem(name);
    if (!problem.empty())
      throw BatchError(runsPath.string() + ", line " + std::to_string(run.line) + ": " + problem +
                       ", so it names no run directory inside " + out.string());
    const fs::path dir = out / name;
    if (MarkedExperiment(dir) != experiment || !IsRealFile(dir / experiment))
      throw BatchError((dir / experiment).string() + ": no run the batch prepared there (no " +
                       std::string(kRunMarker) + " naming it); nothing was cleared or run");
    dirs.push_back(dir);
  }
  LibraryRunner runner(program, signals.runMask(), util::CataloguePath(program.c_str()));
  InputTexts texts;
  ContentHashes hashes;
  Stop stop;
  std::vector<std::pair<fs::path, RunResult>> failed;
  std::size_t ended = 0;
  auto work = [&](std::size_t k, std::string& fault) -> std::optional<bool> {
    const fs::path& dir = dirs[k];
    try {
      ClearRunDir(dir, true);
      const std::string text = ReadWhole(dir / experiment, kExperimentLimit);
      std::vector<InputFile> files;
      try {
        files = InputsInRunDir(dir, *ExperimentOf(text, experiment), experiment);
      } catch (const util::FatalError&) {
        // The run reports it; its status says it failed.
      }
      std::vector<InputText> inputs;
      bool own = false;
      for (const InputFile& f : files) {
        // By the file a link leads to, so that the runs of the range read
        // each input of the base's directory once.
        std::error_code ec;
        const fs::path at = fs::canonical(f.path, ec);
        std::shared_ptr<const std::string> t = texts.of(ec ? f.path : at);
        if (!t) own = true;
        if (t) inputs.push_back({f.name, std::move(t)});
      }
      RunResult r = runner.run(dir, experiment, text, inputs, own, InputsHash(text, files, hashes), {});
      if (r.status == kOk) return true;
      failed.emplace_back(dir, std::move(r));
      return false;
    } catch (const std::exception& e) {
      fault = e.what();
      return std::nullopt;
    }
  };
  RunOnThreads(dirs.size(), 1, runner, signals, stop, work, [&](std::size_t, bool) { ++ended; });
  for (const auto& [dir, r] : failed) {
    std::string line(" ");
    line += dir.string() + ": " + r.status;
    if (!r.reason.empty()) line += ": " + r.reason;
    console.line(line + "; its console output is in " + std::string(kConsoleFile));
  }
  const std::string left = ended < dirs.size() ? "; runs " + std::to_string(*from + ended) + " to " +
                                                     std::to_string(*to) + " were not run"
                                               : std::string();
  if (!stop.fault.empty()) {
    console.line(" " + out.string() + ": " + stop.fault + left);
    console.flush();
    return kBatchStopped;
  }
  if (stop.signal) {
    console.line(" " + out.string() + ": stopped by signal " + std::to_string(stop.signal) + left);
    console.flush();
    return 128 + stop.signal;
  }
  console.flush();
  return failed.empty() ? 0 : kRunsFailed;
}

}  // namespace paddy::run::batch

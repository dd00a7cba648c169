// SIGINT and SIGTERM held back while a batch works, so that it stops in
// order: no run started after them, every run that started recorded.
#pragma once

#include <signal.h>

#include <string>

namespace paddy::run::batch {

// The batch was stopped by SIGINT or SIGTERM before its runs started.
struct Interrupted {
  int signal;
};

// SIGINT and SIGTERM held back for the batch's life, so that it stops in
// order instead of dying: it looks for them where it can stop (between the
// preparations of two runs, while it waits for its runs) and takes note.
// SIGCHLD is held back too, so that waiting for a run's end and for a signal
// is one wait that no signal can slip past. Runs start with the signal mask
// the batch was started with.
class EndingSignals {
 public:
  EndingSignals();
  ~EndingSignals();
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // The mask the runs start with.
  const sigset_t& runMask() const { return before_; }
  // The first ending signal that came (its number), or 0.
  int caught();
  // Throws Interrupted when an ending signal came.
  void stopIfCaught();
  // Waits until a child process ends or an ending signal comes (a second
  // at most), then tells the signal as caught() does.
  int waitForChildOrSignal();

 private:
  sigset_t ending_, before_;
  struct sigaction childBefore_;
  int signal_ = 0;
};

// Why the batch stopped before it had run every run: a fault (its message)
// or an ending signal (its number); neither when it ran them all.
struct Stop {
  std::string fault;
  int signal = 0;
  bool any() const { return !fault.empty() || signal != 0; }
};

}  // namespace paddy::run::batch

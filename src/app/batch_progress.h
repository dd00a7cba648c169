// The progress line of a batch on standard error, redrawn in place when it
// is a terminal: runs done and failed, the rate and the time left.
#pragma once

#include <chrono>

namespace paddy::run::batch {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;
  // A line for `total` runs, shown when standard error is a terminal.
  explicit Progress(int total);
  // One run ended, well or not: the line is redrawn (at most ten times a second).
  void ended(bool ok);
  // The line ends, when one was shown.
  void finish();

 private:
  int total_, done_ = 0, failed_ = 0;
  bool show_;
  Clock::time_point start_, shown_;
};

}  // namespace paddy::run::batch

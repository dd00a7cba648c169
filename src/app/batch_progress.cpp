// The progress line on standard error.
#include "app/batch_progress.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace paddy::run::batch {

Progress::Progress(int total) : total_(total), show_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}

void Progress::ended(bool ok) {
  ++done_;
  if (!ok) ++failed_;
  if (!show_) return;
  Clock::time_point now = Clock::now();
  // The last run gets past the throttle, so the line ends on the full count: with total_ 40, the
  // 40th end is drawn even 5 ms after the 39th.
  if (done_ < total_ && now - shown_ < std::chrono::milliseconds(100))
    return;  // redraw at most 10 times a second
  shown_ = now;
  double s = std::chrono::duration<double>(now - start_).count();
  double rate = s > 0 ? done_ / s : 0;
  char line[160];
  // The escape clears the old line first; 30 of 120 runs done in 15 s show 2.0 runs/s and about 45
  // s left.
  std::snprintf(line, sizeof line, "\r\033[K %d/%d runs done, %d failed, %.1f runs/s, about %.0f s left",
                done_, total_, failed_, rate, rate > 0 ? (total_ - done_) / rate : 0.0);
  std::cerr << line << std::flush;
}

void Progress::finish() {
  if (show_ && done_ > 0) std::cerr << "\n" << std::flush;
}

}  // namespace paddy::run::batch

// Holding back the ending signals, and looking for them.
#include "app/batch_signals.h"

namespace paddy::run::batch {

EndingSignals::EndingSignals() {
  sigemptyset(&ending_);
  sigaddset(&ending_, SIGINT);
  sigaddset(&ending_, SIGTERM);
  sigset_t held = ending_;
  sigaddset(&held, SIGCHLD);
  ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  // An ignored SIGCHLD would reap the runs unseen: the default meanwhile.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGCHLD, &dfl, &childBefore_);
}

EndingSignals::~EndingSignals() {
  caught();  // one that came after the last look is taken, not left to end the caller
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  timespec zero{0, 0};
  while (::sigtimedwait(&child, nullptr, &zero) > 0) {
  }
  ::sigaction(SIGCHLD, &childBefore_, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int EndingSignals::caught() {
  timespec zero{0, 0};
  for (int s; (s = ::sigtimedwait(&ending_, nullptr, &zero)) > 0;)
    if (!signal_) signal_ = s;
  return signal_;
}

void EndingSignals::stopIfCaught() {
  if (int s = caught()) throw Interrupted{s};
}

int EndingSignals::waitForChildOrSignal() {
  sigset_t both = ending_;
  sigaddset(&both, SIGCHLD);
  timespec second{1, 0};
  int s = ::sigtimedwait(&both, nullptr, &second);
  if ((s == SIGINT || s == SIGTERM) && !signal_) signal_ = s;
  return caught();
}

}  // namespace paddy::run::batch

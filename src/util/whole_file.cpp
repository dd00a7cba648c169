// Whole-file reading with a limit and whole-file replacing through a
// temporary beside the file.
#include "util/whole_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <utility>

namespace paddy::util {
namespace {

// Attempts at a temporary name before giving up: a clash of 62^8 names is
// never seen twice in a row unless something plants names on purpose.
constexpr int kNameAttempts = 100;

// Eight letters and digits no one can foresee, for a temporary's name.
std::string UnforeseenLetters() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8];
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // No entropy yet (early boot): the clock and the process still differ
    // between attempts, and the exclusive creation catches a clash.
    unsigned long long x =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(::getpid()) << 40);
    for (unsigned char& b : bytes) {
      x = x * 6364136223846793005ULL + 1442695040888963407ULL;
      b = static_cast<unsigned char>(x >> 56);
    }
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetters[b % (sizeof kLetters - 1)];
  return s;
}

// Holds back the signals that end a program while a temporary exists, so
// that it is renamed or removed before such a signal takes effect.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ}) sigaddset(&held, s);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~EndingSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// CreateWholeFile with the ending signals held by the caller.
int CreateHeld(const std::string& path, std::string_view text, bool synced) {
  // Never through a link, never over a file that is there.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  int error = 0;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n == 0) error = EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (error == 0 && synced && ::fsync(fd) != 0) error = errno;
  if (::close(fd) != 0 && error == 0) error = errno;
  if (error != 0) ::unlink(path.c_str());
  return error;
}

}  // namespace

ReadOutcome ReadWholeFile(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return ReadOutcome::kNotOpened;
  if (!S_ISREG(st.st_mode)) return ReadOutcome::kNotRegular;
  if (static_cast<unsigned long long>(st.st_size) > limit) return ReadOutcome::kTooLarge;
  // O_NONBLOCK: should the name be swapped for a pipe after the look above,
  // the opening does not wait for a writer (the second look refuses it).
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return ReadOutcome::kNotOpened;
  ReadOutcome outcome = ReadOutcome::kRead;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    outcome = ReadOutcome::kNotRegular;
  } else {
    // One byte of room past the size tells the end of the file, or that it
    // grew; it may grow up to the limit and one byte beyond, no further.
    text.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    while (outcome == ReadOutcome::kRead) {
      if (done == text.size()) {
        if (done > limit) {
          outcome = ReadOutcome::kTooLarge;
          break;
        }
        text.resize(std::min(done + 65536, limit + 1));
      }
      const ssize_t n = ::read(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) outcome = ReadOutcome::kReadFailed;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    if (outcome == ReadOutcome::kRead && done > limit) outcome = ReadOutcome::kTooLarge;
    text.resize(done);
  }
  ::close(fd);
  if (outcome != ReadOutcome::kRead) {
    text.clear();
    text.shrink_to_fit();
  }
  return outcome;
}

std::string ReadOutcomeText(ReadOutcome outcome, std::size_t limit) {
  switch (outcome) {
    case ReadOutcome::kRead:
      return "was read";
    case ReadOutcome::kNotOpened:
      return "cannot be opened";
    case ReadOutcome::kNotRegular:
      return "is not a regular file (a directory, a device or a pipe)";
    case ReadOutcome::kTooLarge: {
      std::string size = limit % (1 << 20) == 0 ? std::to_string(limit >> 20) + " MiB"
                         : limit % 1024 == 0    ? std::to_string(limit >> 10) + " KiB"
                                                : std::to_string(limit) + " bytes";
      return "is larger than " + size + ", more than such a file can hold";
    }
    case ReadOutcome::kReadFailed:
      break;
  }
  return "could not be read to its end";
}

int CreateWholeFile(const std::string& path, std::string_view text, bool synced) {
  EndingSignalsHeld held;
  return CreateHeld(path, text, synced);
}

int ReplaceWholeFile(const std::string& path, std::string_view text, bool synced) {
  const std::size_t slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  EndingSignalsHeld held;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string tmp = dir + "." + name + "." + UnforeseenLetters() + ".tmp";
    int error = CreateHeld(tmp, text, synced);
    if (error == EEXIST) continue;  // a name planted or taken: another one
    if (error == 0 && std::rename(tmp.c_str(), path.c_str()) != 0) {
      error = errno;
      ::unlink(tmp.c_str());
    }
    return error;
  }
  return EEXIST;
}

namespace {
// (bytes) The text a replacement holds before it writes it out.
constexpr std::size_t kPendingLimit = std::size_t{1} << 20;
}  // namespace

WholeFileReplacement::WholeFileReplacement(std::string path, bool synced)
    : path_(std::move(path)), synced_(synced) {
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
    tmp_ = dir + "." + name + "." + UnforeseenLetters() + ".tmp";
    fd_ = ::open(tmp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    error_ = fd_ < 0 ? errno : 0;
    if (fd_ < 0 && error_ != EEXIST) break;  // a name planted or taken: another one
  }
  if (fd_ < 0) tmp_.clear();
}

WholeFileReplacement::~WholeFileReplacement() {
  if (fd_ >= 0) ::close(fd_);
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
}

void WholeFileReplacement::append(std::string_view text) {
  if (error_) return;
  pending_.append(text);
  if (pending_.size() >= kPendingLimit) flush();
}

void WholeFileReplacement::flush() {
  for (std::size_t done = 0; error_ == 0 && done < pending_.size();) {
    const ssize_t n = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error_ = errno;
    if (n == 0) error_ = EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  pending_.clear();
}

int WholeFileReplacement::commit() {
  EndingSignalsHeld held;
  if (error_ == 0) flush();
  if (error_ == 0 && synced_ && ::fsync(fd_) != 0) error_ = errno;
  if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ == 0 && std::rename(tmp_.c_str(), path_.c_str()) != 0) error_ = errno;
  if (error_ == 0) tmp_.clear();  // renamed: nothing to remove
  if (!tmp_.empty()) ::unlink(tmp_.c_str());
  tmp_.clear();
  return error_;
}

}  // namespace paddy::util

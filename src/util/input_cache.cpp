// The per-run cache of input files: which files were opened, and the bytes
// of those opened more than once.
#include "util/input_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace paddy::util {
namespace {

// The cache in place on this thread: the run that owns it lives on the same
// thread, and a thread running another run has its own.
thread_local InputCache* tCurrent = nullptr;

// The most a kept file may hold: every input file of a run is far smaller.
// A larger one is read from the file at each opening, as without a cache.
constexpr std::size_t kMostKeptBytes = std::size_t{64} << 20;

// The whole file at `path`, or null when it cannot be opened or read, is no
// regular file (the opening then refuses it) or is larger than kMostKeptBytes.
std::shared_ptr<const std::string> ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe does not wait
  if (fd < 0) return nullptr;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > static_cast<off_t>(kMostKeptBytes)) {
    ::close(fd);
    return nullptr;
  }
  auto bytes = std::make_shared<std::string>();
  if (st.st_size > 0) bytes->resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  bool ok = true;
  while (ok) {
    if (done > kMostKeptBytes) {  // the file grew while it was read
      ok = false;
      break;
    }
    // One byte of room past the expected size tells the end of the file.
    if (done == bytes->size()) bytes->resize(done + 4096);
    const ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) return nullptr;
  bytes->resize(done);
  return bytes;
}

}  // namespace

InputCache::InputCache() : outer_(tCurrent) {
  tCurrent = this;
}

InputCache::~InputCache() {
  tCurrent = outer_;
}

std::shared_ptr<const std::string> InputCache::Opening(const std::string& path) {
  InputCache* c = tCurrent;
  if (!c) return nullptr;
  for (Entry& e : c->entries_) {
    if (e.path != path) continue;
    if (!e.bytes) e.bytes = ReadWhole(path);
    return e.bytes;
  }
  c->entries_.push_back({path, nullptr});
  return nullptr;
}

void InputCache::Forget(const std::string& path) {
  InputCache* c = tCurrent;
  if (!c) return;
  for (Entry& e : c->entries_) {
    if (e.path != path) continue;
    // The next opening is taken for a first one again.
    std::swap(e, c->entries_.back());
    c->entries_.pop_back();
    return;
  }
}

}  // namespace paddy::util

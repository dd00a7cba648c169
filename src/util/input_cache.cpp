// The per-run cache of input files: which files were opened, and the bytes
// of those opened more than once.
#include "util/input_cache.h"

#include <utility>

#include "util/whole_file.h"

namespace paddy::util {
namespace {

// The cache in place on this thread: the run that owns it lives on the same
// thread, and a thread running another run has its own.
thread_local InputCache* tCurrent = nullptr;

// The most a kept file may hold: every input file of a run is far smaller.
// A larger one is read from the file at each opening, as without a cache.
constexpr std::size_t kMostKeptBytes = std::size_t{64} << 20;

// The whole file at `path`, or null when it cannot be read whole, is no
// regular file or is larger than kMostKeptBytes.
std::shared_ptr<const std::string> ReadWhole(const std::string& path) {
  std::string text;
  if (ReadWholeFile(path, kMostKeptBytes, text) != ReadOutcome::kRead) return nullptr;
  return std::make_shared<const std::string>(std::move(text));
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

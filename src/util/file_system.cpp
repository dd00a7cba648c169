// The disk and the memory forms of a run's files.
#include "util/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cstdint>

#include "util/error.h"
#include "util/files.h"

namespace paddy::util {
namespace {

// The most a kept file may hold: every input file of a run is far smaller.
// A larger one is read from the file at each opening, as without keeping.
constexpr std::size_t kMostKeptBytes = std::size_t{64} << 20;

}  // namespace

// ---- disk ------------------------------------------------------------------

std::shared_ptr<const std::string> DiskFiles::kept(const std::string& path) {
  // Goes by how often a name was opened: the first opening only notes it, with null bytes, the
  // second reads the whole file, and the third gets that same text without touching the disk. Null
  // sends openRead to a descriptor.
  if (!keep_) return nullptr;
  for (Entry& e : entries_) {
    if (e.path != path) continue;
    // A failed or too large reading leaves the bytes null, so each later opening tries the whole
    // file again before it falls back to the descriptor.
    if (!e.bytes) {
      std::string text;
      if (ReadWholeFile(path, kMostKeptBytes, text) == ReadOutcome::kRead)
        e.bytes = std::make_shared<const std::string>(std::move(text));
    }
    return e.bytes;
  }
  entries_.push_back({path, nullptr});
  return nullptr;
}

// A name has at most one entry, as kept() adds one only after its search fails, so the first match
// ends the work. The order of entries carries no meaning, which lets the last one fill the gap.
// Readers still holding the dropped bytes keep them alive.
void DiskFiles::forget(const std::string& path) {
  for (Entry& e : entries_) {
    if (e.path != path) continue;
    // The next opening is taken for a first one again.
    std::swap(e, entries_.back());
    entries_.pop_back();
    return;
  }
}

bool DiskFiles::openRead(const std::string& path, std::string_view key, InSource& source) {
  source = InSource{};
  source.bytes = kept(path);
  if (source.bytes) return true;
  // Without O_NONBLOCK the opening of a pipe would wait for a writer; it is
  // taken off again once the name is known to be a regular file.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // The test asks the open descriptor and not the name, so the file tested is the very one that is
  // read. The descriptor is closed ahead of ReportError, which does not return.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    ReportError(key, kNoRegularFile, path, 0);
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  source.fd = fd;
  return true;
}

bool DiskFiles::isFile(const std::string& path) {
  return FileExists(path);
}

bool DiskFiles::nameExists(const std::string& path) {
  return NameExists(path);
}

bool DiskFiles::remove(const std::string& path) {
  forget(path);
  return std::remove(path.c_str()) == 0;
}

// Goes past the kept bytes: it neither uses them nor counts as an opening of the file.
ReadOutcome DiskFiles::readWhole(const std::string& path, std::size_t limit, std::string& text) {
  return ReadWholeFile(path, limit, text);
}

int DiskFiles::replaceWhole(const std::string& path, std::string_view text, bool synced) {
  forget(path);
  return ReplaceWholeFile(path, text, synced);
}

bool DiskFiles::openWrite(const std::string& path, bool append, OutTarget& target) {
  forget(path);
  target = OutTarget{};
  target.stream = std::fopen(path.c_str(), append ? "ab" : "wb");
  return target.stream != nullptr;
}

// ---- memory ----------------------------------------------------------------

MemoryFiles::MemoryFiles(std::shared_ptr<const InputFiles> inputs, OutputFiles outputs, std::string directory)
    : inputs_(std::move(inputs)), outputs_(outputs), directory_(std::move(directory)) {
  // Names are appended to the directory as they stand: "out" becomes "out/", so that "A.OUT" gives
  // "out/A.OUT". An empty directory stays empty and leaves the names relative to the working
  // directory.
  if (!directory_.empty() && directory_.back() != '/') directory_ += '/';
}

// The pointer leads into written_ and holds only until an entry is added or erased.
MemoryFiles::Written* MemoryFiles::writtenFile(std::string_view path) {
  for (Written& w : written_)
    if (w.path == path) return &w;
  return nullptr;
}

// The run's own files are searched ahead of the inputs, so a file it has written hides an input of
// the same name.
std::shared_ptr<const std::string> MemoryFiles::find(std::string_view path) const {
  for (const Written& w : written_)
    if (w.path == path) return w.text;
  if (inputs_) {
    auto it = inputs_->texts.find(path);
    if (it != inputs_->texts.end()) return it->second;
  }
  return nullptr;
}

std::shared_ptr<const std::string> MemoryFiles::writtenText(std::string_view path) const {
  for (const Written& w : written_)
    if (w.path == path) return w.text;
  return nullptr;
}

std::shared_ptr<const weather::WeatherTable> MemoryFiles::weatherTable(const std::string& path) {
  // The table belongs to the input, so it no longer applies once the run has written a file under
  // that name.
  if (!inputs_ || writtenFile(path)) return nullptr;
  auto it = inputs_->weather.find(path);
  return it == inputs_->weather.end() ? nullptr : it->second;
}

std::shared_ptr<const weather::SunTable> MemoryFiles::sunTable(float latitude) {
  if (!inputs_) return nullptr;
  for (const InputFiles::Sun& s : inputs_->sun)
    if (std::bit_cast<std::uint32_t>(s.latitude) == std::bit_cast<std::uint32_t>(latitude)) return s.table;
  return nullptr;
}

template <typename T>
std::shared_ptr<const T> MemoryFiles::formOf(
    const std::map<std::string, std::shared_ptr<const ReadOnce<T>>, std::less<>>& forms,
    const std::string& path) const {
  auto it = forms.find(path);
  // The texts are compared by pointer, not by content: a form serves only when the reading would
  // find the very object it was made from. forReading counts its calls, so it is asked only after
  // the match; the first matching call still gets null and reads the text.
  if (it == forms.end() || !it->second->text() || it->second->text() != find(path)) return nullptr;
  return it->second->forReading();
}

std::shared_ptr<const phosphorus::ChemicalDataLines> MemoryFiles::chemicalData(const std::string& path) {
  return inputs_ ? formOf(inputs_->chemicalData, path) : nullptr;
}

std::shared_ptr<const phosphorus::RateConstants> MemoryFiles::rateConstants(const std::string& path) {
  return inputs_ ? formOf(inputs_->rateConstants, path) : nullptr;
}

std::shared_ptr<const output::MeasuredLines> MemoryFiles::measuredData(const std::string& path) {
  return inputs_ ? formOf(inputs_->measuredData, path) : nullptr;
}

bool MemoryFiles::openRead(const std::string& path, std::string_view, InSource& source) {
  source = InSource{};
  source.bytes = find(path);
  return source.bytes != nullptr;
}

bool MemoryFiles::isFile(const std::string& path) {
  return find(path) != nullptr;
}

bool MemoryFiles::nameExists(const std::string& path) {
  return find(path) != nullptr;
}

bool MemoryFiles::remove(const std::string& path) {
  for (std::size_t i = 0; i < written_.size(); ++i) {
    if (written_[i].path != path) continue;
    // erase keeps the other files in the order first written, which written() gives out. An input
    // of the same name is not removed and is found again from here on.
    written_.erase(written_.begin() + static_cast<std::ptrdiff_t>(i));
    if (outputs_ == OutputFiles::kDirectory) std::remove((directory_ + path).c_str());
    return true;
  }
  return false;
}

ReadOutcome MemoryFiles::readWhole(const std::string& path, std::size_t limit, std::string& text) {
  text.clear();
  std::shared_ptr<const std::string> bytes = find(path);
  if (!bytes) return ReadOutcome::kNotOpened;
  if (bytes->size() > limit) return ReadOutcome::kTooLarge;
  text = *bytes;
  return ReadOutcome::kRead;
}

int MemoryFiles::replaceWhole(const std::string& path, std::string_view text, bool synced) {
  Written* w = writtenFile(path);
  if (!w) {
    written_.push_back({path, std::make_shared<std::string>()});
    w = &written_.back();
  }
  // A text that readers hold keeps its bytes: the new one is a new text.
  w->text = std::make_shared<std::string>(text);
  // The memory copy above is made in the directory form too, because find never looks into the
  // directory.
  if (outputs_ == OutputFiles::kDirectory) return ReplaceWholeFile(directory_ + path, text, synced);
  return 0;
}

bool MemoryFiles::openWrite(const std::string& path, bool append, OutTarget& target) {
  target = OutTarget{};
  switch (outputs_) {
    case OutputFiles::kNone:
      target.discard = true;
      return true;
    case OutputFiles::kDirectory:
      target.stream = std::fopen((directory_ + path).c_str(), append ? "ab" : "wb");
      return target.stream != nullptr;
    case OutputFiles::kMemory:
      break;
  }
  Written* w = writtenFile(path);
  if (!w) {
    written_.push_back({path, std::make_shared<std::string>()});
    w = &written_.back();
  } else if (!append) {
    w->text = std::make_shared<std::string>();
  }
  // The target shares its text with written_, so find sees appended bytes at once, without a
  // flush. Appending goes on in the same object; truncating has put a new one in place and leaves
  // the old bytes to whoever holds them.
  target.text = w->text;
  return true;
}

std::vector<std::pair<std::string, std::string>> MemoryFiles::written() const {
  std::vector<std::pair<std::string, std::string>> files;
  for (const Written& w : written_) files.emplace_back(w.path, *w.text);
  return files;
}

}  // namespace paddy::util

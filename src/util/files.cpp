// Line input over a file descriptor with its own buffer, and buffered
// appending output over C streams.
#include "util/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/error.h"

namespace paddy::util {
namespace {

// (bytes) The buffers of an input and an output file on the disk.
constexpr std::size_t kInBuffer = std::size_t{1} << 16;
constexpr std::size_t kOutBuffer = std::size_t{1} << 16;

}  // namespace

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NameExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

std::string JoinPath(std::string_view path, std::string_view name) {
  // A 12-character name field is blank-padded; the file has no such blanks.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::size_t blank = path.find(' ');
  // The directory must bring its own separator: "DATA/  " and "A.SOL " give "DATA/A.SOL". A path
  // that fills its whole field has no blank, so the name stands alone.
  if (path.empty() || path[0] == ' ' || blank == std::string_view::npos) return std::string(name);
  std::string full(path.substr(0, blank));
  full += name;
  return full;
}

bool InFile::open(FileSystem& files, const std::string& path, std::string_view key) {
  close();
  files_ = &files;
  path_ = path;
  key_ = key;
  InSource source;
  if (!files.openRead(path, key, source)) return false;
  kept_ = std::move(source.bytes);
  fd_ = source.fd;
  // Kept bytes act as one full buffer at offset 0. For a descriptor length_ is still 0 from
  // close(), so the first readLine calls fill.
  if (kept_) {
    data_ = kept_->data();
    length_ = kept_->size();
  } else {
    if (!buffer_) buffer_ = std::make_unique<char[]>(kInBuffer);
    data_ = buffer_.get();
  }
  return true;
}

void InFile::openText(FileSystem& files, const std::string& path, std::string text, std::string_view key) {
  close();
  files_ = &files;
  path_ = path;
  key_ = key;
  kept_ = std::make_shared<const std::string>(std::move(text));
  data_ = kept_->data();
  length_ = kept_->size();
}

FileSystem& InFile::files() const {
  if (!files_) throw InternalError("the files of " + path_ + " asked before it is opened");
  return *files_;
}

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  kept_.reset();
  data_ = buffer_.get();
  bufferStart_ = 0;
  length_ = next_ = 0;
  lastStart_ = -1;
  lineNo_ = 0;
  failed_ = false;
}

bool InFile::fill() {
  if (kept_) return false;  // the whole file is in the kept bytes
  // Must come before length_ is cleared: a buffer at offset 65536 holding 65536 bytes puts the
  // next chunk at 131072.
  bufferStart_ += static_cast<long long>(length_);
  length_ = next_ = 0;
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_.get(), kInBuffer);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  length_ = static_cast<std::size_t>(n);
  // No bytes without an error is the end of the file, which leaves failed_ unset.
  return n > 0;
}

void InFile::seekTo(long long offset) {
  if (kept_) {
    next_ = static_cast<std::size_t>(offset) < length_ ? static_cast<std::size_t>(offset) : length_;
    return;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) failed_ = true;
  // With length_ at 0 the next fill adds nothing to this offset, so bufferStart_ stays right.
  bufferStart_ = offset;
  length_ = next_ = 0;
}

bool InFile::readLine(std::string& line) {
  line.clear();
  if (!isOpen() || failed_) return false;
  lastStart_ = bufferStart_ + static_cast<long long>(next_);
  bool any = false;
  bool ended = false;
  while (!ended) {
    // A last line without a line end is still given out: fill returns false here, but "any" is
    // already true.
    if (next_ == length_ && !fill()) break;
    const char* from = data_ + next_;
    const std::size_t n = length_ - next_;
    const char* nl = static_cast<const char*>(std::memchr(from, '\n', n));
    const std::size_t take = nl ? static_cast<std::size_t>(nl - from) : n;
    // The test comes before the append, so the line never holds more than kLongestLine + 1 bytes
    // and the subtraction cannot wrap below zero.
    if (take > kLongestLine + 1 - line.size()) tooLong(line);  // room for a CR before the LF
    line.append(from, take);
    next_ += nl ? take + 1 : take;
    any = true;
    ended = nl != nullptr;
  }
  if (failed_ || !any) {
    line.clear();
    lastStart_ = -1;  // no line to step back over
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // 1048577 bytes ending in a CR come down to 1048576 and pass; without the CR they are too long.
  if (line.size() > kLongestLine) tooLong(line);
  ++lineNo_;
  return true;
}

void InFile::tooLong(std::string& line) {
  line.clear();
  failed_ = true;  // nothing more is read
  ReportError(key_.view(), kLineTooLong, path_, lineNo_ + 1);
}

void InFile::backspace() {
  // lastStart_ is -1 before the first reading, after a step back and at the end of the file, so a
  // second call in a row changes nothing and lineNo_ keeps in step.
  if (!isOpen() || lastStart_ < 0) return;
  // The line last read mostly starts in the buffer still.
  if (lastStart_ >= bufferStart_)
    next_ = static_cast<std::size_t>(lastStart_ - bufferStart_);
  else
    seekTo(lastStart_);
  lastStart_ = -1;
  --lineNo_;
}

void InFile::rewind() {
  if (isOpen()) {
    // While the first chunk is still buffered only next_ moves; the descriptor stays at the
    // chunk's end, where the next fill goes on. Kept bytes always take this way.
    if (bufferStart_ == 0)
      next_ = 0;
    else
      seekTo(0);
    failed_ = false;
  }
  lastStart_ = -1;
  lineNo_ = 0;
}

void OutFile::open(FileSystem& files, const std::string& path, bool append) {
  if (open_) throw InternalError("output file " + path_ + " opened again as " + path);
  path_ = path;
  if (!files.openWrite(path, append, target_)) ReportError("OPFILE", kCannotOpen, path, 0);
  open_ = true;
  if (target_.stream) {
    // setvbuf has to precede any other use of the stream, and the buffer must outlive the stream;
    // later openings use the same buffer again.
    if (!buffer_) buffer_ = std::make_unique<char[]>(kOutBuffer);
    std::setvbuf(target_.stream, buffer_.get(), _IOFBF, kOutBuffer);
  }
}

void OutFile::write(std::string_view text) {
  if (!open_) throw InternalError("write to the closed output file " + path_);
  if (target_.text) {
    target_.text->append(text);
    return;
  }
  if (!target_.stream) return;  // discarded
    // One thread writes each file: the stream needs no lock per record.
#if defined(__GLIBC__)
  const std::size_t written = fwrite_unlocked(text.data(), 1, text.size(), target_.stream);
#else
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), target_.stream);
#endif
  // The state is cleared before the report, which does not return, so the destructor finds no
  // stream to close a second time.
  if (written != text.size()) {
    std::fclose(target_.stream);
    target_ = OutTarget{};
    open_ = false;
    ReportError("OPFILE", kWriteFailed, path_, 0);
  }
}

void OutFile::flush() {
  if (!open_) throw InternalError("flush of the closed output file " + path_);
  if (target_.stream && std::fflush(target_.stream) != 0) {
    std::fclose(target_.stream);
    target_ = OutTarget{};
    open_ = false;
    ReportError("OPFILE", kWriteFailed, path_, 0);
  }
}

void OutFile::close() {
  if (!open_) return;
  bool failed = false;
  if (target_.stream) {
    failed = std::fflush(target_.stream) != 0;
    // fclose stands first in the condition so that it runs even when the flush failed.
    failed = std::fclose(target_.stream) != 0 || failed;
  }
  target_ = OutTarget{};
  open_ = false;
  if (failed) ReportError("OPFILE", kWriteFailed, path_, 0);
}

// The destructor calls this, also while another error unwinds, so nothing may be reported from
// here.
void OutFile::closeQuietly() {
  if (!open_) return;
  if (target_.stream) std::fclose(target_.stream);
  target_ = OutTarget{};
  open_ = false;
}

}  // namespace paddy::util

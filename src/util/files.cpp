// Line input over a file descriptor with its own buffer, and buffered
// appending output over C streams.
#include "util/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "util/error.h"
#include "util/input_cache.h"

namespace paddy::util {

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NameExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool RemoveFile(const std::string& path) {
  InputCache::Forget(path);
  return std::remove(path.c_str()) == 0;
}

std::string JoinPath(std::string_view path, std::string_view name) {
  // A 12-character name field is blank-padded; the file has no such blanks.
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::size_t blank = path.find(' ');
  if (path.empty() || path[0] == ' ' || blank == std::string_view::npos) return std::string(name);
  std::string full(path.substr(0, blank));
  full += name;
  return full;
}

bool InFile::open(const std::string& path, std::string_view key) {
  close();
  path_ = path;
  key_ = key;
  kept_ = InputCache::Opening(path);
  if (kept_) {
    data_ = kept_->data();
    length_ = kept_->size();
    return true;
  }
  // Without O_NONBLOCK the opening of a pipe would wait for a writer; it is
  // taken off again once the name is known to be a regular file.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd_ < 0) return false;
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    close();
    ReportError(key_.view(), kNoRegularFile, path_, 0);
  }
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
  return true;
}

bool InFile::openText(const std::string& path, std::string text, std::string_view key) {
  close();
  path_ = path;
  key_ = key;
  // An anonymous in-memory file, read, stepped back and rewound as any other.
  fd_ = ::memfd_create("paddy-experiment", MFD_CLOEXEC);
  if (fd_ < 0) return false;
  for (std::size_t done = 0; done < text.size();) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close();
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  seekTo(0);
  return !failed_;
}

void InFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  kept_.reset();
  data_ = buffer_;
  bufferStart_ = 0;
  length_ = next_ = 0;
  lastStart_ = -1;
  lineNo_ = 0;
  failed_ = false;
}

bool InFile::fill() {
  if (kept_) return false;  // the whole file is in the kept bytes
  bufferStart_ += static_cast<long long>(length_);
  length_ = next_ = 0;
  ssize_t n = 0;
  do {
    n = ::read(fd_, buffer_, sizeof buffer_);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    failed_ = true;
    return false;
  }
  length_ = static_cast<std::size_t>(n);
  return n > 0;
}

void InFile::seekTo(long long offset) {
  if (kept_) {
    next_ = static_cast<std::size_t>(offset) < length_ ? static_cast<std::size_t>(offset) : length_;
    return;
  }
  if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) failed_ = true;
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
    if (next_ == length_ && !fill()) break;
    const char* from = data_ + next_;
    const std::size_t n = length_ - next_;
    const char* nl = static_cast<const char*>(std::memchr(from, '\n', n));
    const std::size_t take = nl ? static_cast<std::size_t>(nl - from) : n;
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
    if (bufferStart_ == 0)
      next_ = 0;
    else
      seekTo(0);
    failed_ = false;
  }
  lastStart_ = -1;
  lineNo_ = 0;
}

void OutFile::open(const std::string& path, bool append) {
  if (f_) throw InternalError("output file " + path_ + " opened again as " + path);
  path_ = path;
  InputCache::Forget(path);
  f_ = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!f_) ReportError("OPFILE", kCannotOpen, path, 0);
  std::setvbuf(f_, buffer_, _IOFBF, sizeof buffer_);
}

void OutFile::write(std::string_view text) {
  if (!f_) throw InternalError("write to the closed output file " + path_);
    // One thread writes each file: the stream needs no lock per record.
#if defined(__GLIBC__)
  const std::size_t written = fwrite_unlocked(text.data(), 1, text.size(), f_);
#else
  const std::size_t written = std::fwrite(text.data(), 1, text.size(), f_);
#endif
  if (written != text.size()) {
    std::fclose(f_);
    f_ = nullptr;
    ReportError("OPFILE", kWriteFailed, path_, 0);
  }
}

void OutFile::flush() {
  if (!f_) throw InternalError("flush of the closed output file " + path_);
  if (std::fflush(f_) != 0) {
    std::fclose(f_);
    f_ = nullptr;
    ReportError("OPFILE", kWriteFailed, path_, 0);
  }
}

void OutFile::close() {
  if (!f_) return;
  bool failed = std::fflush(f_) != 0;
  failed = std::fclose(f_) != 0 || failed;
  f_ = nullptr;
  if (failed) ReportError("OPFILE", kWriteFailed, path_, 0);
}

void OutFile::closeQuietly() {
  if (!f_) return;
  std::fclose(f_);
  f_ = nullptr;
}

}  // namespace paddy::util

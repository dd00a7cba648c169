// Text files of the program: a line reader that can step back one line and
// rewind, reading through its own buffer, and an appending output file with
// its own buffer. Failures are
// reported by the callers (they know the error key); OutFile reports its own
// write failures under "OPFILE".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace paddy::util {

bool FileExists(const std::string& path);
bool RemoveFile(const std::string& path);

// Joins an 80-character directory path and a file name: the path up to its
// first blank followed by the name, or the name alone when the path begins
// with a blank or holds no blank at all. Trailing blanks of the name are dropped.
std::string JoinPath(std::string_view path, std::string_view name);

class InFile {
 public:
  InFile() = default;
  ~InFile() { close(); }
  InFile(const InFile&) = delete;
  InFile& operator=(const InFile&) = delete;

  // Opens an existing file; false when it cannot be opened.
  bool open(const std::string& path);
  // Reads `text` as the file named `path` (an experiment converted in
  // memory); false when no in-memory file can be made.
  bool openText(const std::string& path, std::string text);
  void close();
  bool isOpen() const { return fd_ >= 0 || kept_ != nullptr; }
  const std::string& path() const { return path_; }

  // Reads the next line without its line end; false at the end of the file
  // or on a read error (`line` is then empty).
  bool readLine(std::string& line);
  // Steps back to the start of the line last read (once).
  void backspace();
  void rewind();

 private:
  // Reads the chunk that follows the buffered one; false at the end of the
  // file or on a read error.
  bool fill();
  // Moves the reading position to a byte offset, dropping the buffer.
  void seekTo(long long offset);

  int fd_ = -1;
  std::string path_;
  long long bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t length_ = 0;     // bytes held in buffer_
  std::size_t next_ = 0;       // next byte to read in buffer_
  long long lastStart_ = -1;   // file offset of the line last read; -1 after a step back
  bool failed_ = false;        // a read failed: no more lines
  // The file's bytes when the run's input cache keeps them (no descriptor
  // then): they stand for one buffer holding the whole file.
  std::shared_ptr<const std::string> kept_;
  const char* data_ = buffer_;  // buffer_, or the kept bytes
  char buffer_[1 << 16];
};

class OutFile {
 public:
  // Provided, so that a value-initialised file (make_unique) does not clear
  // its 64 KiB buffer.
  OutFile() {}
  ~OutFile() { closeQuietly(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens for appending (or truncating); reports "OPFILE" 6001 on failure.
  // Opening a file that is already open is an internal error.
  void open(const std::string& path, bool append = true);
  bool isOpen() const { return f_ != nullptr; }
  const std::string& path() const { return path_; }
  // Writes text as it stands; reports "OPFILE" 6004 on failure. A write to a
  // closed file is an internal error.
  void write(std::string_view text);
  // Hands what is buffered to the file, so that readers see it; reports
  // "OPFILE" 6004 on failure.
  void flush();
  // Flushes and closes; reports "OPFILE" 6004 when the flush fails.
  void close();
  // Flushes and closes, ignoring failures (unwinding after another error).
  void closeQuietly();

 private:
  std::FILE* f_ = nullptr;
  std::string path_;
  char buffer_[1 << 16];
};

}  // namespace paddy::util

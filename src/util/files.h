// Text files of the program: a line reader that can step back one line and
// rewind, and an appending output file with its own buffer. Failures are
// reported by the callers (they know the error key); OutFile reports its own
// write failures under "OPFILE".
#pragma once

#include <cstdio>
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
  // Reads `text` as the file named `path` (an experiment converted in memory).
  bool openText(const std::string& path, std::string text);
  void close();
  bool isOpen() const { return f_ != nullptr; }
  const std::string& path() const { return path_; }

  // Reads the next line without its line end; false at the end of the file
  // or on a read error (`line` is then empty).
  bool readLine(std::string& line);
  // Steps back to the start of the line last read (once).
  void backspace();
  void rewind();

 private:
  std::FILE* f_ = nullptr;
  std::string path_;
  std::string text_;  // the contents read by openText
  long lastStart_ = -1;
};

class OutFile {
 public:
  OutFile() = default;
  ~OutFile() { closeQuietly(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens for appending (or truncating); reports "OPFILE" 6001 on failure.
  void open(const std::string& path, bool append = true);
  bool isOpen() const { return f_ != nullptr; }
  const std::string& path() const { return path_; }
  // Writes text as it stands; reports "OPFILE" 6004 on failure.
  void write(std::string_view text);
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

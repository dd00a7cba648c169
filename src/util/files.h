// Text files of the program: a line reader that can step back one line and
// rewind, reading through its own buffer, and an appending output file with
// its own buffer. A failed opening and the end of the file are reported by
// the callers (they know what the file's absence means); the reader itself
// reports, under the key its caller gives, an input that is no regular file
// and a line longer than any record. OutFile reports its own write failures
// under "OPFILE".
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "util/file_system.h"
#include "util/types.h"

namespace paddy::util {

// The longest line an input file may hold, in bytes before its line end. The
// longest record of any input file is under 300 characters (a measured-data
// line of 40 six-column fields, a layer record of the hand-over file); 1 MiB
// leaves a margin of over 3000 times that for comments and trailing text,
// while a file without line ends (a device, a sparse file of zeros) is
// stopped after 1 MiB instead of filling the memory.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;

// The disk itself, for the programs' own files (never a run's: a run
// reaches its files through its FileSystem).
// True for a regular file (a link to one included).
bool FileExists(const std::string& path);
// True when anything is found under the name: a file, a directory, a device.
bool NameExists(const std::string& path);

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

  // Opens an existing file through the run's files; false when it cannot be
  // opened. `key` is the error key of the file's reader, under which the
  // reader's own faults are reported: a name that is no regular file (a
  // directory, a device, a pipe) is reported at once with kNoRegularFile and
  // line 0, and a line longer than kLongestLine, when it is read, with
  // kLineTooLong and its line number.
  bool open(FileSystem& files, const std::string& path, std::string_view key = "MISC");
  // Reads `text` as the file named `path` (an experiment converted in
  // memory), for a run whose other files are `files`.
  void openText(FileSystem& files, const std::string& path, std::string text, std::string_view key = "MISC");
  void close();
  bool isOpen() const { return fd_ >= 0 || kept_ != nullptr; }
  const std::string& path() const { return path_; }
  // The files this one was opened through: a reader that asks about other
  // files of the run (is the weather file there?) asks them.
  FileSystem& files() const;

  // Reads the next line without its line end; false at the end of the file
  // or on a read error (`line` is then empty). A line longer than
  // kLongestLine is reported (see open); nothing beyond that is read.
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
  // Reports the line being read as longer than kLongestLine.
  [[noreturn]] void tooLong(std::string& line);

  int fd_ = -1;
  FileSystem* files_ = nullptr;
  std::string path_;
  Text<6> key_;                // error key of the file's reader
  int lineNo_ = 0;             // lines read from the start of the file
  long long bufferStart_ = 0;  // file offset of buffer_[0]
  std::size_t length_ = 0;     // bytes held in buffer_
  std::size_t next_ = 0;       // next byte to read in buffer_
  long long lastStart_ = -1;   // file offset of the line last read; -1 after a step back
  bool failed_ = false;        // a read failed: no more lines
  // The file's bytes when the run's files keep them in memory (no
  // descriptor then): they stand for one buffer holding the whole file.
  std::shared_ptr<const std::string> kept_;
  const char* data_ = nullptr;  // buffer_, or the kept bytes
  // The buffer of a file read through its descriptor, made at its first opening.
  std::unique_ptr<char[]> buffer_;
};

class OutFile {
 public:
  OutFile() = default;
  ~OutFile() { closeQuietly(); }
  OutFile(const OutFile&) = delete;
  OutFile& operator=(const OutFile&) = delete;

  // Opens for appending (or truncating) through the run's files; reports
  // "OPFILE" 6001 on failure. Opening a file that is already open is an
  // internal error.
  void open(FileSystem& files, const std::string& path, bool append = true);
  bool isOpen() const { return open_; }
  // True for a file whose bytes go nowhere (a run in memory that keeps no
  // output files): its writers need not even make the records.
  bool discards() const { return target_.discard; }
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
  bool open_ = false;
  OutTarget target_;
  std::string path_;
  std::unique_ptr<char[]> buffer_;  // the stream's buffer, made when it is opened
};

}  // namespace paddy::util

// Whole files: one read into memory, refused when it is no regular file or
// larger than its reader allows, and one replaced whole, so that no reader
// ever finds it half written. Failures are returned; the callers report them
// (they know what the file is and what its absence means).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace paddy::util {

enum class ReadOutcome {
  kRead,        // the whole file is in the text
  kNotOpened,   // no such file, or it may not be read
  kNotRegular,  // a directory, a device (/dev/zero), a pipe or a socket
  kTooLarge,    // more bytes than the caller's limit
  kReadFailed,  // a read error part-way
};

// Reads the regular file at `path` (or the one a link there leads to) whole
// into `text`. A name that is no regular file is refused before it is opened,
// so a pipe without a writer is not waited for and a device is not read; a
// file of more than `limit` bytes is refused by its size (a sparse file of
// gigabytes is not read either) and one that grows past the limit while it
// is read is refused then. On every outcome but kRead `text` is empty.
ReadOutcome ReadWholeFile(const std::string& path, std::size_t limit, std::string& text);

// The outcome in words, to follow the file's name in a message ("is not a
// regular file (a directory, a device or a pipe)", "is larger than 4 MiB").
std::string ReadOutcomeText(ReadOutcome outcome, std::size_t limit);

// Creates the file `path` holding `text`, synced to the disk unless
// `synced` is false (for a file made again whenever it is missing, whose
// writer should not wait for the disk). Anything at
// the name already (a file, a link, a directory) is left as it is and
// EEXIST returned; no link is ever followed. Returns 0, or the errno of the
// step that failed, and then removes what it created. The usual ending
// signals (interrupt, terminate, hang-up, quit, file size limit) wait until
// the file is written or removed.
[[nodiscard]] int CreateWholeFile(const std::string& path, std::string_view text, bool synced = true);

// Replaces the file at `path` by `text`, whole or not at all: the text goes
// to a temporary file beside it, created as CreateWholeFile does under a
// name no one can foresee (".NAME.XXXXXXXX.tmp"; a name taken is passed
// over for another; synced as there), which is then renamed over `path` (a link there is
// replaced, not followed). Returns 0, or the errno of the step that failed;
// `path` is then as it was and the temporary is gone. The ending signals
// wait as for CreateWholeFile.
[[nodiscard]] int ReplaceWholeFile(const std::string& path, std::string_view text, bool synced = true);

// A file replaced whole as ReplaceWholeFile replaces it, its text written a
// piece at a time (a file too long to be held in memory first): the pieces
// go to the temporary beside it, and commit() renames it over `path`. A
// replacement never committed leaves `path` as it was and removes its
// temporary. Ending signals are held back only while it commits; an error
// is kept, returned by commit().
class WholeFileReplacement {
 public:
  explicit WholeFileReplacement(std::string path, bool synced = true);
  ~WholeFileReplacement();
  WholeFileReplacement(const WholeFileReplacement&) = delete;
  WholeFileReplacement& operator=(const WholeFileReplacement&) = delete;

  void append(std::string_view text);
  // Returns 0, or the errno of the first step that failed.
  [[nodiscard]] int commit();

 private:
  void flush();

  std::string path_, tmp_;
  bool synced_;
  int fd_ = -1;
  int error_ = 0;
  std::string pending_;
};

}  // namespace paddy::util

// Reading and writing the batch's own files, and the texts of its messages.
#include "app/batch_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "app/batch.h"
#include "util/text.h"
#include "util/whole_file.h"

namespace paddy::run::batch {

std::string ReadWhole(const fs::path& path, std::size_t limit) {
  std::string text;
  util::ReadOutcome r = util::ReadWholeFile(path.string(), limit, text);
  // Any outcome but a full read throws, so a caller never gets part of a file.
  if (r != util::ReadOutcome::kRead) throw BatchError(path.string() + ": " + util::ReadOutcomeText(r, limit));
  return text;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the newline. For "a\n\nb" `at` goes 0, 2, 3, 5 and the lines are "a", "" and "b";
    // a newline at the very end adds no empty line.
    at = end + 1;
  }
  return lines;
}

std::string FirstLine(const fs::path& path) {
  std::string text;
  // An unreadable file and one with an empty first line look the same to the caller; RunRange
  // takes either as no prepared batch.
  if (util::ReadWholeFile(path.string(), kLineFileLimit, text) != util::ReadOutcome::kRead) return {};
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

void WriteWhole(const fs::path& path, std::string_view text) {
  if (int e = util::ReplaceWholeFile(path.string(), text))
    throw BatchError(path.string() + ": cannot be written (" + std::strerror(e) + ")");
}

void WriteStraight(const fs::path& path, std::string_view text, bool fresh) {
  // O_EXCL fails on any existing entry, O_TRUNC empties a file already there; O_NOFOLLOW guards
  // only the last part of the path.
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, 0644);
  int error = fd < 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    // Without this a write that takes no bytes would repeat forever.
    if (n == 0) error = EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Closing can report a write failure that came late; an earlier error is kept, being the first
  // cause.
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error) throw BatchError(path.string() + ": cannot be written (" + std::strerror(error) + ")");
}

bool IsRealDirectory(const fs::path& p) {
  struct stat st;
  // lstat looks at the link itself, so a link to a directory gives false, as does a name that
  // cannot be looked up.
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRealFile(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsLink(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

void RemoveEntry(const fs::path& p) {
  if (::unlink(p.c_str()) != 0 && errno != ENOENT)
    throw BatchError(p.string() + ": cannot be removed (" + std::strerror(errno) + ")");
}

bool IsControl(char c) {
  // Where char is signed, a byte such as 0xC3 is negative and would pass as below 32; the cast
  // keeps UTF-8 text out.
  return static_cast<unsigned char>(c) < 32 || c == 127;
}

std::string Visible(std::string_view s) {
  std::string v;
  for (char c : s) {
    if (c == '\n') {
      v += "\\n";
    } else if (c == '\t') {
      v += "\\t";
    } else if (c == '\r') {
      v += "\\r";
    } else if (IsControl(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      v += hex;
    } else {
      v += c;
    }
  }
  return v;
}

std::string Trimmed(std::string_view s) {
  return std::string(util::Trim(s));
}

std::string Explained(const util::FatalError& e, const std::string& catalogue) {
  if (!e.withCatalogue()) return util::FirstLineOf(e, catalogue);
  // The parts join as key, number, ": " and first line, then the field in brackets; the last two
  // are left out when missing.
  std::string s = std::string(util::TrimRight(e.key().view())) + " " + std::to_string(e.number());
  const std::string first = util::FirstLineOf(e, catalogue);
  if (!first.empty()) s += ": " + first;
  if (const util::FieldReport* f = e.field()) s += " (" + f->label + ": " + f->name + ")";
  return s;
}

}  // namespace paddy::run::batch

// Line input and buffered appending output over C streams.
#include "util/files.h"

#include <sys/stat.h>

#include "util/error.h"

namespace paddy::util {

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) {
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

bool InFile::open(const std::string& path) {
  close();
  path_ = path;
  f_ = std::fopen(path.c_str(), "rb");
  lastStart_ = -1;
  return f_ != nullptr;
}

bool InFile::openText(const std::string& path, std::string text) {
  close();
  path_ = path;
  text_ = std::move(text);
  // fmemopen takes no empty buffer: an empty text is read as one empty line.
  if (text_.empty()) text_ = "\n";
  f_ = fmemopen(text_.data(), text_.size(), "rb");
  lastStart_ = -1;
  return f_ != nullptr;
}

void InFile::close() {
  if (f_) std::fclose(f_);
  f_ = nullptr;
}

bool InFile::readLine(std::string& line) {
  line.clear();
  if (!f_) return false;
  lastStart_ = std::ftell(f_);
  int c = std::getc(f_);
  if (c == EOF) return false;
  while (c != EOF && c != '\n') {
    line.push_back(static_cast<char>(c));
    c = std::getc(f_);
  }
  if (std::ferror(f_)) {
    line.clear();
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

void InFile::backspace() {
  if (f_ && lastStart_ >= 0) {
    std::fseek(f_, lastStart_, SEEK_SET);
    lastStart_ = -1;
  }
}

void InFile::rewind() {
  if (f_) std::rewind(f_);
  lastStart_ = -1;
}

void OutFile::open(const std::string& path, bool append) {
  if (f_) return;
  path_ = path;
  f_ = std::fopen(path.c_str(), append ? "ab" : "wb");
  if (!f_) ReportError("OPFILE", kCannotOpen, path, 0);
  std::setvbuf(f_, buffer_, _IOFBF, sizeof buffer_);
}

void OutFile::write(std::string_view text) {
  if (!f_) return;
  if (std::fwrite(text.data(), 1, text.size(), f_) != text.size()) {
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

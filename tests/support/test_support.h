// Shared test helpers: scratch directories, file contents, a captured console.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "util/console.h"
#include "util/error.h"
#include "util/file_system.h"

namespace paddy::test {

// A fresh empty directory under the system temp dir, removed at destruction.
// While it lives, the process works inside it (the program reads and writes
// its files in the working directory).
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return dir_; }
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text);
// The names in a directory, links and dot files included, sorted.
std::vector<std::string> Names(const std::filesystem::path& dir);
// Copies every file of a directory into `to` (not recursive).
void CopyDir(const std::filesystem::path& from, const std::filesystem::path& to);

// A text's lines without their line ends, and lines joined back, each ended.
std::vector<std::string> Lines(const std::string& text);
std::string Join(const std::vector<std::string>& lines);
// 1-based number of the first line that starts with `start`; a test failure
// and 0 when no line does.
int LineOf(const std::vector<std::string>& lines, std::string_view start);

std::string SourceDir();    // the project's source tree
std::string ProgramPath();  // the built paddy program

// How the built program's standard output goes to its file.
enum class OutputTo { kReplace, kAppend };
// Runs the built program as a process of its own with `args`, in `dir` (the
// working directory when empty), standard input from /dev/null and standard
// output into the file `out`. Returns its exit status, -1 when it did not
// exit.
int RunProgramProcess(const std::vector<std::string>& args, const std::string& out,
                      OutputTo to = OutputTo::kReplace, const std::filesystem::path& dir = {});

// The disk, without keeping any input: for tests that open files themselves.
util::FileSystem& Disk();

// A console whose output is collected and whose input is a given text, and
// the files of the run it belongs to (the disk, in the working directory).
struct CapturedConsole {
  explicit CapturedConsole(std::string input = {}) : in(std::move(input)), console(out, in) {}
  std::string text() const { return out.str(); }
  std::ostringstream out;
  std::istringstream in;
  util::Console console;
  util::DiskFiles files{true};
};

// Runs `f`, which must report an error (throw util::FatalError); returns
// the error, or adds a test failure when none was reported.
template <typename F>
util::FatalError Refused(F f) {
  try {
    f();
  } catch (const util::FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no error reported";
  return util::FatalError("none");
}

}  // namespace paddy::test

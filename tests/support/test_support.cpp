// Shared test helpers.
#include "support/test_support.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace paddy::test {

// The old working directory is saved first so the destructor can return to it. create_directory
// yields false for a name already taken, so the loop draws another random suffix, up to 100 times.
ScratchDir::ScratchDir() {
  previous_ = std::filesystem::current_path();
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = std::filesystem::temp_directory_path() /
                     ("paddy-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    if (std::filesystem::create_directory(candidate)) {
      dir_ = candidate;
      break;
    }
  }
  std::filesystem::current_path(dir_);
}

ScratchDir::~ScratchDir() {
  // Leave the directory before deleting it. The error_code overloads report failure without
  // throwing from the destructor.
  std::error_code ec;
  std::filesystem::current_path(previous_, ec);
  std::filesystem::remove_all(dir_, ec);
}

// Binary mode keeps line endings byte for byte; a file that cannot be opened reads as an empty
// string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Copies the top level only, skipping subdirectories; the target directory must already exist.
void CopyDir(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const auto& e : std::filesystem::directory_iterator(from))
    if (e.is_regular_file())
      std::filesystem::copy_file(e.path(), to / e.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
}

std::string SourceDir() {
  return PADDY_SOURCE_DIR;
}
std::string ProgramPath() {
  return PADDY_BINARY;
}

int RunProgramProcess(const std::vector<std::string>& args, const std::string& out, OutputTo to,
                      const std::filesystem::path& dir) {
  std::string program = ProgramPath();
  std::vector<std::string> words = args;
  // These pointers refer into program and words, so both must outlive the exec.
  std::vector<char*> argv{program.data()};
  for (auto& a : words) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int mode = O_WRONLY | O_CREAT | (to == OutputTo::kAppend ? O_APPEND : O_TRUNC);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Opened before chdir, so a relative output path refers to the caller's directory, not to dir.
    int o = open(out.c_str(), mode, 0644);
    if (in < 0 || o < 0 || dup2(in, 0) < 0 || dup2(o, 1) < 0) _exit(126);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
    execv(program.c_str(), argv.data());
    // _exit skips the destructors and stdio flushing the child inherited; 127 means exec failed,
    // 126 that the set-up before it did.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> v;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// Ends each line with a newline, so "a\nb" passed through Lines and Join becomes "a\nb\n".
std::string Join(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

// Counts from 1, so 0 can mean no match, which also fails the test without stopping it.
int LineOf(const std::vector<std::string>& lines, std::string_view start) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i) + 1;
  ADD_FAILURE() << "no line starts with " << start;
  return 0;
}

std::vector<std::string> Names(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    names.push_back(e.path().filename().string());
  // Directory iteration order is unspecified; sorting makes the result comparable.
  std::sort(names.begin(), names.end());
  return names;
}

util::FileSystem& Disk() {
  static util::DiskFiles disk;  // keeps nothing: no state between tests
  return disk;
}

}  // namespace paddy::test

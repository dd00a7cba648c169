// Whole files: reading refuses what is no regular file or is too large
// without reading it; creating and replacing never go through a link or over
// another file, and a failure leaves the file as it was with nothing beside it.
#include "util/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "support/test_support.h"
#include "util/input_cache.h"

namespace paddy::util {
namespace {

namespace fs = std::filesystem;

// The names in the scratch directory, links and dot files included.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ReadWholeFile, ReadsRegularFilesAndRefusesTheRestUnread) {
  test::ScratchDir dir;
  const std::string bytes("a\0b\r\nlast", 9);
  test::WriteFile("plain", bytes);
  test::WriteFile("empty", "");
  test::WriteFile("limit", std::string(1000, 'x'));
  test::WriteFile("over", std::string(1001, 'x'));
  fs::create_directory("sub");
  fs::create_symlink("plain", "to-plain");
  fs::create_symlink("/dev/zero", "to-zero");
  ASSERT_EQ(::mkfifo("fifo", 0644), 0);  // no writer: opening it would wait for ever
  // A sparse file of 8 GB: refused by its size, not read.
  {
    int fd = ::open("sparse", O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{8} << 30), 0);
    ::close(fd);
  }
  struct Case {
    const char* path;
    ReadOutcome outcome;
    std::string text;
  };
  const Case cases[] = {
      {"plain", ReadOutcome::kRead, bytes},      {"to-plain", ReadOutcome::kRead, bytes},
      {"empty", ReadOutcome::kRead, ""},         {"limit", ReadOutcome::kRead, std::string(1000, 'x')},
      {"over", ReadOutcome::kTooLarge, ""},      {"sparse", ReadOutcome::kTooLarge, ""},
      {"sub", ReadOutcome::kNotRegular, ""},     {"/dev/zero", ReadOutcome::kNotRegular, ""},
      {"to-zero", ReadOutcome::kNotRegular, ""}, {"fifo", ReadOutcome::kNotRegular, ""},
      {"missing", ReadOutcome::kNotOpened, ""},  {"", ReadOutcome::kNotOpened, ""},
  };
  for (const Case& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(ReadWholeFile(c.path, 1000, text), c.outcome) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
  EXPECT_EQ(ReadOutcomeText(ReadOutcome::kTooLarge, std::size_t{4} << 20),
            "is larger than 4 MiB, more than such a file can hold");
  EXPECT_EQ(ReadOutcomeText(ReadOutcome::kNotRegular, 1),
            "is not a regular file (a directory, a device or a pipe)");
}

TEST(ReplaceWholeFile, WritesWholeAndLeavesNothingBeside) {
  test::ScratchDir dir;
  ASSERT_EQ(ReplaceWholeFile("out.txt", "first\n"), 0);
  ASSERT_EQ(ReplaceWholeFile(dir.file("out.txt"), "second\n"), 0);
  EXPECT_EQ(test::ReadFile("out.txt"), "second\n");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.txt"});
  // A file read through the run's input cache is read anew once replaced.
  InputCache cache;
  InputCache::Opening("out.txt");
  ASSERT_NE(InputCache::Opening("out.txt"), nullptr);
  ASSERT_EQ(ReplaceWholeFile("out.txt", "third\n"), 0);
  EXPECT_EQ(InputCache::Opening("out.txt"), nullptr);
}

// Links planted where the writer writes (the target itself, and the names a
// writer with a foreseeable temporary would use) are replaced or passed by,
// and the files they lead to stay as they were.
TEST(ReplaceWholeFile, NeverWritesThroughALink) {
  test::ScratchDir dir;
  test::WriteFile("victim", "mine\n");
  for (const char* planted : {"out.txt.tmp", ".out.txt.tmp", "out.txt~"})
    fs::create_symlink(dir.file("victim"), planted);
  fs::create_symlink(dir.file("victim"), "out.txt");
  ASSERT_EQ(ReplaceWholeFile("out.txt", "written\n"), 0);
  EXPECT_FALSE(fs::is_symlink("out.txt"));
  EXPECT_EQ(test::ReadFile("out.txt"), "written\n");
  EXPECT_EQ(test::ReadFile("victim"), "mine\n");
}

// How the replacing writer makes its temporary: a link or a file planted at
// the name is neither followed nor written over.
TEST(CreateWholeFile, LeavesWhatIsThereAlone) {
  test::ScratchDir dir;
  test::WriteFile("victim", "mine\n");
  fs::create_symlink(dir.file("victim"), "link");
  fs::create_symlink(dir.file("nowhere"), "dangling");
  EXPECT_EQ(CreateWholeFile("link", "x"), EEXIST);
  EXPECT_EQ(CreateWholeFile("dangling", "x"), EEXIST);  // not created where the link points
  EXPECT_EQ(CreateWholeFile("victim", "x"), EEXIST);
  EXPECT_EQ(test::ReadFile("victim"), "mine\n");
  EXPECT_FALSE(fs::exists("nowhere"));
  EXPECT_EQ(CreateWholeFile("new", "text"), 0);
  EXPECT_EQ(test::ReadFile("new"), "text");
}

// A write that fails part-way (the file size limit here, a full disk alike)
// or a rename that cannot be done leaves the target as it was and no
// temporary beside it.
TEST(ReplaceWholeFile, FailureLeavesTheTargetAsItWas) {
  test::ScratchDir dir;
  test::WriteFile("out.txt", "old\n");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);  // the write then fails with EFBIG
    rlimit small{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &small);
    _exit(ReplaceWholeFile("out.txt", std::string(1000, 'n')) == EFBIG ? 0 : 1);
  }
  int st = 0;
  ASSERT_EQ(::waitpid(child, &st, 0), child);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  EXPECT_EQ(test::ReadFile("out.txt"), "old\n");
  fs::create_directory("adir");
  EXPECT_NE(ReplaceWholeFile("adir", "x"), 0);
  EXPECT_TRUE(fs::is_directory("adir"));
  EXPECT_NE(ReplaceWholeFile("no/such/dir/out.txt", "x"), 0);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"adir", "out.txt"}));
}

}  // namespace
}  // namespace paddy::util

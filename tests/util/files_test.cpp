// File names and the program's text files: joining a directory path and a
// name, reading lines with one step back and a rewind, appending output and
// the reports of failed opens and writes.
#include "util/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "support/test_support.h"
#include "util/error.h"
#include "util/input_cache.h"

namespace paddy::util {
namespace {

std::string Field80(std::string s) {
  s.resize(80, ' ');
  return s;
}

TEST(JoinPath, PathUpToItsFirstBlankThenTheName) {
  struct Case {
    std::string path, name, full;
  };
  const Case cases[] = {
      {Field80("C:\\WEATHER\\"), "ABCD8501.WTH", "C:\\WEATHER\\ABCD8501.WTH"},
      {Field80("/data/wth/"), "ABCD8501.WTH", "/data/wth/ABCD8501.WTH"},
      {Field80("/data/my wth/"), "A.WTH", "/data/myA.WTH"},  // cut at the first blank
      {Field80(""), "ABCD8501.WTH", "ABCD8501.WTH"},         // all blank: the name alone
      {Field80(" /data/"), "A.WTH", "A.WTH"},                // begins with a blank
      {std::string(80, 'd'), "A.WTH", "A.WTH"},              // no blank at all: the name alone
      {"", "A.WTH", "A.WTH"},
      {Field80("wth/"), "A.WTH       ", "wth/A.WTH"},  // the name's padding is dropped
      {Field80(""), "A.WTH       ", "A.WTH"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinPath(c.path, c.name), c.full) << "[" << c.path << "]";
}

class Files : public ::testing::Test {
 protected:
  test::ScratchDir dir;
};

TEST_F(Files, ExistsOnlyForRegularFiles) {
  test::WriteFile(dir.file("A.TXT"), "x");
  std::filesystem::create_directory(dir.file("SUB"));
  EXPECT_TRUE(FileExists(dir.file("A.TXT")));
  EXPECT_FALSE(FileExists(dir.file("SUB")));
  EXPECT_FALSE(FileExists(dir.file("NONE.TXT")));
  EXPECT_FALSE(FileExists(""));
  EXPECT_TRUE(RemoveFile(dir.file("A.TXT")));
  EXPECT_FALSE(FileExists(dir.file("A.TXT")));
  EXPECT_FALSE(RemoveFile(dir.file("A.TXT")));
}

TEST_F(Files, InFileReadsLinesStepsBackAndRewinds) {
  test::WriteFile(dir.file("IN.TXT"), "one\r\n\nthree");
  InFile f;
  EXPECT_FALSE(f.open(dir.file("NONE.TXT")));
  ASSERT_TRUE(f.open(dir.file("IN.TXT")));
  std::string line;
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "one");
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "");  // an empty line is a line
  f.backspace();
  f.backspace();  // only the line last read can be stepped back over
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "");
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "three");
  f.backspace();
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "three");
  EXPECT_FALSE(f.readLine(line));
  EXPECT_EQ(line, "");
  f.rewind();
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "one");
  f.close();
  EXPECT_FALSE(f.isOpen());
  EXPECT_FALSE(f.readLine(line));
}

// The reader holds 64 KiB of the file at a time: lines longer than that,
// lines and line ends split between two fills, and steps back over them.
TEST_F(Files, InFileLinesAcrossItsBuffer) {
  constexpr std::size_t kBuffer = 1 << 16;
  const std::string first(kBuffer - 1, 'a');  // its '\r' is the buffer's last byte
  const std::string longer(3 * kBuffer + 7, 'b');
  test::WriteFile(dir.file("BIG.TXT"), first + "\r\n" + "short\n" + longer + "\nlast");
  InFile f;
  ASSERT_TRUE(f.open(dir.file("BIG.TXT")));
  std::string line;
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, first);
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "short");
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, longer);
  f.backspace();  // back to a line that began three fills ago
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, longer);
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, "last");  // no line end after the last line
  EXPECT_FALSE(f.readLine(line));
  f.rewind();
  ASSERT_TRUE(f.readLine(line));
  EXPECT_EQ(line, first);
}

// Runs `f`, which must report an error; returns it.
template <typename F>
FatalError Refused(F f) {
  try {
    f();
  } catch (const FatalError& e) {
    return e;
  }
  ADD_FAILURE() << "no error reported";
  return FatalError("none");
}

// A name that is no regular file is refused when it is opened, under the
// reader's key, before anything is read: a pipe would wait for a writer for
// ever, a device or a directory holds no lines. A link to a regular file is
// a file.
TEST_F(Files, InFileRefusesWhatIsNoRegularFile) {
  namespace fs = std::filesystem;
  fs::create_directory(dir.file("SUB"));
  ASSERT_EQ(::mkfifo(dir.file("PIPE").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir.file("ZERO"));
  test::WriteFile(dir.file("A.TXT"), "line\n");
  fs::create_symlink(dir.file("A.TXT"), dir.file("LINK"));
  for (const char* name : {"SUB", "PIPE", "ZERO"}) {
    SCOPED_TRACE(name);
    InFile f;
    FatalError e = Refused([&] { f.open(dir.file(name), "IPWTH"); });
    EXPECT_EQ(e.key().trimmed(), "IPWTH");
    EXPECT_EQ(e.number(), kNoRegularFile);
    EXPECT_EQ(e.file(), dir.file(name));
    EXPECT_EQ(e.line(), 0);
    EXPECT_FALSE(f.isOpen());
  }
  InFile link;
  ASSERT_TRUE(link.open(dir.file("LINK"), "IPWTH"));
  std::string line;
  ASSERT_TRUE(link.readLine(line));
  EXPECT_EQ(line, "line");
}

// A line may hold kLongestLine bytes before its line end; one more is
// refused with the line's number in the file, counted across steps back and
// rewinds, whether it is read from the file or from the kept bytes of the
// run's input cache.
TEST_F(Files, InFileRefusesALineLongerThanAnyRecord) {
  const std::string longest(kLongestLine, 'a');
  test::WriteFile(dir.file("IN.TXT"), "one\n" + longest + "\r\nthree\n" + longest + "b\nfive\n");
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached ? "kept bytes" : "file");
    InputCache cache;
    InFile f;
    if (cached) {
      ASSERT_TRUE(f.open(dir.file("IN.TXT")));  // the second opening reads the kept bytes
      f.close();
    }
    ASSERT_TRUE(f.open(dir.file("IN.TXT"), "IPPARM"));
    std::string line;
    ASSERT_TRUE(f.readLine(line));
    f.rewind();
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(f.readLine(line)) << n;
    EXPECT_EQ(line, "three");
    f.backspace();
    ASSERT_TRUE(f.readLine(line));
    FatalError e = Refused([&] { f.readLine(line); });
    EXPECT_EQ(e.key().trimmed(), "IPPARM");
    EXPECT_EQ(e.number(), kLineTooLong);
    EXPECT_EQ(e.file(), dir.file("IN.TXT"));
    EXPECT_EQ(e.line(), 4);
    EXPECT_FALSE(f.readLine(line));  // nothing more is read after the report
  }
}

// A sparse file of 8 GiB (no line end, and no room taken on the disk) stops
// at its first line, after reading 1 MiB of it.
TEST_F(Files, InFileOfASparseFileStopsAtItsFirstLine) {
  const std::string path = dir.file("BIG.RIX");
  test::WriteFile(path, "");
  std::filesystem::resize_file(path, std::uintmax_t{8} << 30);
  InputCache cache;
  for (int opening = 1; opening <= 2; ++opening) {  // the second goes past the cache
    SCOPED_TRACE(opening);
    InFile f;
    ASSERT_TRUE(f.open(path, "RICE"));
    std::string line;
    FatalError e = Refused([&] { f.readLine(line); });
    EXPECT_EQ(e.number(), kLineTooLong);
    EXPECT_EQ(e.line(), 1);
  }
}

TEST_F(Files, OutFileAppendsOrStartsAnew) {
  std::string path = dir.file("OUT.TXT");
  test::WriteFile(path, "year 1\n");
  {
    OutFile out;
    out.open(path);
    out.write("year 2\n");
    out.flush();  // complete on disk while the file stays open
    EXPECT_EQ(test::ReadFile(path), "year 1\nyear 2\n");
    out.write("year 3\n");
    out.close();
  }
  EXPECT_EQ(test::ReadFile(path), "year 1\nyear 2\nyear 3\n");
  {
    OutFile out;
    out.open(path, false);
    out.write("anew\n");
  }  // closed, and flushed, when it goes
  EXPECT_EQ(test::ReadFile(path), "anew\n");
}

// Misuse by the program itself: neither may pass unnoticed, and neither may
// touch the file on disk.
TEST_F(Files, OutFileMisuseIsAnInternalError) {
  std::string first = dir.file("FIRST.OUT"), second = dir.file("SECOND.OUT");
  OutFile out;
  EXPECT_THROW(out.write("before opening\n"), InternalError);
  out.open(first);
  EXPECT_THROW(out.open(second), InternalError);
  EXPECT_EQ(out.path(), first);
  out.write("kept\n");
  out.close();
  EXPECT_THROW(out.write("after closing\n"), InternalError);
  EXPECT_EQ(test::ReadFile(first), "kept\n");
  EXPECT_FALSE(std::filesystem::exists(second));
}

TEST_F(Files, OutFileFailuresAreReported) {
  OutFile out;
  try {
    out.open(dir.file("NO/SUCH/DIR/OUT.TXT"));
    FAIL() << "open of a missing directory succeeded";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "OPFILE");
    EXPECT_EQ(e.number(), kCannotOpen);
    EXPECT_EQ(e.file(), dir.file("NO/SUCH/DIR/OUT.TXT"));
  }
  EXPECT_FALSE(out.isOpen());

  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device to write to";
  OutFile full;
  full.open("/dev/full");
  full.write("buffered, so the failure shows when it is flushed\n");
  try {
    full.close();
    FAIL() << "a write to a full device succeeded";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "OPFILE");
    EXPECT_EQ(e.number(), kWriteFailed);
    EXPECT_EQ(e.file(), "/dev/full");
  }
  EXPECT_FALSE(full.isOpen());

  full.open("/dev/full");
  full.write("the same failure at a flush\n");
  try {
    full.flush();
    FAIL() << "a flush to a full device succeeded";
  } catch (const FatalError& e) {
    EXPECT_EQ(e.number(), kWriteFailed);
  }
  EXPECT_FALSE(full.isOpen());
}

}  // namespace
}  // namespace paddy::util

// File names and the program's text files: joining a directory path and a
// name, reading lines with one step back and a rewind, appending output and
// the reports of failed opens and writes.
#include "util/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"
#include "util/error.h"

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

TEST_F(Files, InFileOfADirectoryHasNoLines) {
  std::filesystem::create_directory(dir.file("SUB"));
  InFile f;
  if (!f.open(dir.file("SUB"))) GTEST_SKIP() << "directories cannot be opened here";
  std::string line = "x";
  EXPECT_FALSE(f.readLine(line));
  EXPECT_EQ(line, "");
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

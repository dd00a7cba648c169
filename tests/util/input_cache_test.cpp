// The run's input cache: a file opened again reads the kept bytes exactly as
// it reads the file, and a file the program writes or removes is read anew.
#include "util/input_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/test_support.h"
#include "util/files.h"

namespace paddy::util {
namespace {

// Every line of a reading that steps back over each line once and, at the
// end, rewinds and reads the first line again.
std::vector<std::string> Reading(const std::string& path) {
  std::vector<std::string> lines;
  InFile f;
  if (!f.open(path)) return {"(cannot open)"};
  std::string line;
  while (f.readLine(line)) {
    lines.push_back(line);
    f.backspace();
    if (!f.readLine(line)) return {"(lost the line stepped back over)"};
  }
  f.rewind();
  if (f.readLine(line)) lines.push_back("again: " + line);
  return lines;
}

class Cache : public ::testing::Test {
 protected:
  test::ScratchDir dir;
};

TEST_F(Cache, KeptBytesReadAsTheFile) {
  const std::string texts[] = {
      "one\r\n\nthree",                                         // a CR, an empty line, no last line end
      "",                                                       // empty
      "\n",                                                     // one empty line
      std::string(70000, 'a') + "\r\n" + "short\n" + "tail\n",  // a line beyond the reader's buffer
  };
  int n = 0;
  for (const std::string& text : texts) {
    const std::string path = dir.file("IN" + std::to_string(++n) + ".TXT");
    test::WriteFile(path, text);
    const std::vector<std::string> fromFile = Reading(path);
    InputCache cache;
    EXPECT_EQ(Reading(path), fromFile) << n;  // the first opening: the file itself
    EXPECT_EQ(Reading(path), fromFile) << n;  // the second: read whole and kept
    std::remove(path.c_str());
    EXPECT_EQ(Reading(path), fromFile) << n;  // later ones: the kept bytes, no file needed
  }
}

TEST_F(Cache, WrittenOrRemovedFilesAreReadAnew) {
  const std::string path = dir.file("PARAM.TXT");
  test::WriteFile(path, "old\n");
  InputCache cache;
  Reading(path);
  Reading(path);
  {
    OutFile out;
    out.open(path, false);
    out.write("new\n");
  }
  EXPECT_EQ(Reading(path), (std::vector<std::string>{"new", "again: new"}));
  Reading(path);  // kept again
  EXPECT_TRUE(RemoveFile(path));
  EXPECT_EQ(Reading(path), (std::vector<std::string>{"(cannot open)"}));

  // A missing file is not kept: once created, it is read.
  const std::string later = dir.file("LATER.TXT");
  EXPECT_EQ(Reading(later), (std::vector<std::string>{"(cannot open)"}));
  EXPECT_EQ(Reading(later), (std::vector<std::string>{"(cannot open)"}));
  test::WriteFile(later, "made\n");
  EXPECT_EQ(Reading(later), (std::vector<std::string>{"made", "again: made"}));
}

TEST_F(Cache, OnlyWhileInPlace) {
  const std::string path = dir.file("PARAM.TXT");
  test::WriteFile(path, "one\n");
  {
    InputCache cache;
    Reading(path);
    Reading(path);
    {
      InputCache inner;  // sets the outer one aside: nothing kept in it yet
      test::WriteFile(path, "two\n");
      EXPECT_EQ(Reading(path), (std::vector<std::string>{"two", "again: two"}));
    }
    EXPECT_EQ(Reading(path), (std::vector<std::string>{"one", "again: one"}));  // the outer one's bytes
  }
  test::WriteFile(path, "three\n");
  EXPECT_EQ(Reading(path), (std::vector<std::string>{"three", "again: three"}));
  EXPECT_EQ(Reading(path), (std::vector<std::string>{"three", "again: three"}));
}

}  // namespace
}  // namespace paddy::util

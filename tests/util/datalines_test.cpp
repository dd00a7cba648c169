// Data-line readers: which line kinds each reader passes over, the status it
// returns, the line count it keeps, and the section search.
#include "util/datalines.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace paddy::util {
namespace {

class DataLines : public ::testing::Test {
 protected:
  InFile& Open(const std::string& text) {
    test::WriteFile(dir.file("DATA.TXT"), text);
    EXPECT_TRUE(file.open(test::Disk(), dir.file("DATA.TXT")));
    return file;
  }
  test::ScratchDir dir;
  InFile file;
  std::string buffer;
  int lines = 0;
};

TEST_F(DataLines, OnlyCommentsHeadersAndBlanksGiveEndOfFile) {
  Open("! comment\n@DATE SRAD\n\n   \t \n! last");
  EXPECT_EQ(ReadDataLine(file, lines, buffer), kEndOfFile);
  EXPECT_EQ(lines, 5);
}

TEST_F(DataLines, DataLineStopsAtASectionAndGoesOnIntoIt) {
  Open("! head\n*WEATHER\n@DATE\n 95001  1.0\r\n 95002  2.0");
  EXPECT_EQ(ReadDataLine(file, lines, buffer), kSectionLine);
  EXPECT_EQ(buffer, "*WEATHER");
  EXPECT_EQ(lines, 2);
  EXPECT_EQ(ReadDataLine(file, lines, buffer), kDataLine);
  EXPECT_EQ(buffer, " 95001  1.0");  // the line end of another system is dropped
  EXPECT_EQ(lines, 4);
  EXPECT_EQ(ReadDataLine(file, lines, buffer), kDataLine);
  EXPECT_EQ(buffer, " 95002  2.0");  // a last line without a line end
  EXPECT_EQ(ReadDataLine(file, lines, buffer), kEndOfFile);
  EXPECT_EQ(lines, 5);
}

TEST_F(DataLines, TableLineReturnsHeadersAndPassesSections) {
  Open("*SECTION\n! comment\n@TRNO HWAM\n   1  5000\n*NEXT\n   2  6000\n");
  EXPECT_EQ(ReadTableLine(file, lines, buffer), kHeaderLine);
  EXPECT_EQ(buffer, "@TRNO HWAM");
  EXPECT_EQ(lines, 3);
  EXPECT_EQ(ReadTableLine(file, lines, buffer), kDataLine);
  EXPECT_EQ(buffer, "   1  5000");
  // A section passed on the way to a data line shows in the status.
  EXPECT_EQ(ReadTableLine(file, lines, buffer), kSectionLine);
  EXPECT_EQ(buffer, "   2  6000");
  EXPECT_EQ(lines, 6);
  EXPECT_EQ(ReadTableLine(file, lines, buffer), kEndOfFile);
  EXPECT_EQ(lines, 6);
}

TEST_F(DataLines, TableLineStatusStaysSectionOverBlanksAndComments) {
  Open("*A\n\n! c\n*B\n  \n 7\n");
  EXPECT_EQ(ReadTableLine(file, lines, buffer), kSectionLine);
  EXPECT_EQ(buffer, " 7");
  EXPECT_EQ(lines, 6);
}

TEST_F(DataLines, FindSectionFoldsCaseOnBothSides) {
  Open("*CLIMATE\n data\n*wgen  parameters\n next\n");
  std::string name = "*WgEn";
  EXPECT_TRUE(FindSection(file, name, lines));
  EXPECT_EQ(name, "*WGEN ");  // the caller's name, upper-cased and padded to six
  EXPECT_EQ(lines, 3);        // the section line is counted
  ASSERT_TRUE(file.readLine(buffer));
  EXPECT_EQ(buffer, " next");  // reading goes on after the section line
}

TEST_F(DataLines, FindSectionStartsWhereTheFileStands) {
  Open("*MONTH\n a\n b\n");
  ASSERT_TRUE(file.readLine(buffer));
  std::string name = "*MONTH";
  EXPECT_FALSE(FindSection(file, name, lines));  // no rewind: the section is behind
  EXPECT_EQ(lines, 3);                           // 1 + the two lines read
}

TEST_F(DataLines, FindSectionMatchesSixCharactersOnly) {
  Open("*WGENX\n*WGEN\n");
  std::string name = "*WGEN";
  EXPECT_TRUE(FindSection(file, name, lines));
  EXPECT_EQ(lines, 2);
}

}  // namespace
}  // namespace paddy::util

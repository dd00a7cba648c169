// Console helpers: the clear-screen lines, ENTER waits that take the end of
// input as ENTER, the upper-casing of one character, and season messages that
// are copied to the overview file once it is asked for.
#include "util/console.h"

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "util/messages.h"

namespace paddy::util {
namespace {

TEST(Console, ClearScreenIsTheEscapeLineAndSixEmptyLines) {
  test::CapturedConsole c;
  c.console.clearScreen();
  EXPECT_EQ(c.text(), " \x1b[2J\n\n\n\n\n\n\n");
}

TEST(Console, WaitEnterWritesThePromptAndTakesOneLine) {
  test::CapturedConsole c("typed\r\nnext\n");
  c.console.waitEnter();
  EXPECT_EQ(c.text(), " Please press < ENTER > key to continue\n");
  std::string line;
  EXPECT_TRUE(c.console.readLine(line));
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(c.console.readLine(line));  // end of input
  EXPECT_EQ(line, "");
  c.console.waitEnter(" Go on");  // returns at the end of input too
  EXPECT_EQ(c.text(), " Please press < ENTER > key to continue\n Go on\n");
}

// Input without a line end in sight (a device such as /dev/zero as the
// standard input) is no answer: it ends the input after a few kilobytes
// instead of filling the memory, and the waits and questions after it take
// the end of input as ENTER.
TEST(Console, InputWithoutLineEndsEndsTheInput) {
  const std::string answer(4000, '1');
  test::CapturedConsole c(answer + "\n" + std::string(1 << 20, '\0'));
  std::string line;
  EXPECT_TRUE(c.console.readLine(line));
  EXPECT_EQ(line, answer);
  EXPECT_FALSE(c.console.readLine(line));
  EXPECT_EQ(line, "");
  EXPECT_GT(c.in.rdbuf()->in_avail(), (1 << 20) - 8192);  // the rest is left unread
  EXPECT_FALSE(c.console.readLine(line));
  c.console.waitEnter();
}

TEST(Console, UpperCaseOnlyChangesLettersAToZ) {
  struct Case {
    char in, out;
  };
  constexpr Case kCases[] = {{'a', 'A'}, {'z', 'Z'}, {'m', 'M'}, {'A', 'A'}, {'`', '`'},
                             {'{', '{'}, {'1', '1'}, {' ', ' '}, {'*', '*'}};
  for (const Case& c : kCases) EXPECT_EQ(UpperCase(c.in), c.out) << c.in;
}

TEST(Messages, CopiedToTheOverviewFromItsFirstWrite) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  Messages m(c.console);
  m.write(" before the overview is asked for\n");
  OutFile overview;
  std::string path = dir.file("OVERVIEW.OUT");
  test::WriteFile(path, "earlier run\n");
  m.copyTo(&overview, path);
  EXPECT_FALSE(overview.isOpen());  // opened only when a message comes
  m.write(" Crop failure\n");
  EXPECT_TRUE(overview.isOpen());
  overview.close();
  EXPECT_EQ(c.text(), " before the overview is asked for\n Crop failure\n");
  EXPECT_EQ(test::ReadFile(path), "earlier run\n Crop failure\n");  // appended
}

}  // namespace
}  // namespace paddy::util

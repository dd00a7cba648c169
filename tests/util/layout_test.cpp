// Column layout engine: records written and read item by item, with the
// expected columns worked out by hand from the layout rules (rounding half
// away from zero on the stored binary value, leading zero only when there is
// room, asterisks for what does not fit, implied decimals on input).
#include "util/layout.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace paddy::util {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A layout built at run time, as a malformed text must be to be tested. The
// layout keeps a view of its text, which must outlive it (literals do).
Layout Runtime(std::string_view text) {
  return Layout(text);
}

struct WriteCase {
  const char* layout;
  std::vector<Value> values;
  const char* expected;  // the record(s), line ends included
};

void ExpectWrites(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    Layout l = Runtime(c.layout);
    EXPECT_EQ(l.format(std::span<const Value>(c.values)), c.expected) << "layout " << c.layout;
  }
}

TEST(LayoutWrite, Integers) {
  ExpectWrites({
      {"I5", {42}, "   42\n"},
      {"I5", {-42}, "  -42\n"},
      {"I5.3", {7}, "  007\n"},
      {"I5.3", {-7}, " -007\n"},
      {"I5.3", {12345}, "12345\n"},
      {"I5.0", {0}, "     \n"},  // no digits asked for, none written
      {"I3", {-99}, "-99\n"},
      {"I3", {1234}, "***\n"},
      {"I3", {-100}, "***\n"},
      {"I1", {0}, "0\n"},
      {"I1", {9}, "9\n"},
      {"I1", {10}, "*\n"},
      {"I1", {-1}, "*\n"},
      {"I2", {-1}, "-1\n"},
      {"I2", {-10}, "**\n"},
      {"I20", {std::numeric_limits<long long>::min()}, "-9223372036854775808\n"},
      {"I19", {std::numeric_limits<long long>::max()}, "9223372036854775807\n"},
      {"I19", {std::numeric_limits<long long>::min()}, "*******************\n"},
  });
}

TEST(LayoutWrite, RealsIntoIntegerItemsAreRounded) {
  ExpectWrites({
      {"I5", {2.5}, "    3\n"},
      {"I5", {-2.5}, "   -3\n"},
      {"I5", {2.49}, "    2\n"},
      {"I5", {real(99.5)}, "  100\n"},
      {"I5.3", {2.6}, "  003\n"},
      {"I3", {0.49999999999999994}, "  0\n"},  // the double just below a half
      {"I3", {-0.5}, " -1\n"},
      {"I17", {9.0e15}, " 9000000000000000\n"},
      {"I17", {9.000000000000002e15}, "*****************\n"},  // past the integers kept
      {"I5", {1e20}, "*****\n"},
      {"I5", {kNaN}, "*****\n"},
      {"I5", {-kInf}, "*****\n"},
  });
}

TEST(LayoutWrite, FixedRoundsHalfAwayFromZeroOnTheStoredValue) {
  ExpectWrites({
      {"F5.2", {0.125}, " 0.13\n"},   // exactly a half: up
      {"F5.2", {-0.125}, "-0.13\n"},  // and away from zero
      {"F5.2", {2.675}, " 2.67\n"},   // stored as 2.67499999...
      {"F5.2", {real(2.675)}, " 2.67\n"},
      // A float is written as the float it is, not as its shortest decimal.
      {"F12.10", {real(0.1)}, "0.1000000015\n"},
      {"F4.1", {99.75}, "99.8\n"},
      {"F4.1", {9.96875}, "10.0\n"},  // the carry adds an integer digit
      {"F3.1", {9.96875}, "***\n"},   // ... that no longer fits
      {"F3.0", {-2.5}, "-3.\n"},
      {"F8.3", {12}, "  12.000\n"},  // an integer value in a real field
      {"F6.2", {1234.5}, "******\n"},
      {"F10.2", {1e300}, "**********\n"},
  });
}

TEST(LayoutWrite, FixedLeadingZeroOnlyWhenThereIsRoom) {
  ExpectWrites({
      {"F4.2", {0.5}, "0.50\n"},
      {"F3.2", {0.5}, ".50\n"},
      {"F4.2", {-0.5}, "-.50\n"},
      {"F5.2", {-0.5}, "-0.50\n"},
      {"F2.0", {3.0}, "3.\n"},
      {"F2.0", {0.25}, "0.\n"},
      {"F1.0", {0.25}, ".\n"},
      {"F1.0", {3.0}, "*\n"},
  });
}

TEST(LayoutWrite, NegativeZeroLosesItsSign) {
  ExpectWrites({
      {"F5.2", {-0.001}, " 0.00\n"},
      {"F6.4", {-0.00001}, "0.0000\n"},  // a balance that closes to rounding
      {"F5.2", {-0.0}, " 0.00\n"},
      {"F5.2", {-0.005}, "-0.01\n"},  // -0.005000000000000000104 rounds away
  });
}

TEST(LayoutWrite, NonFiniteRealsAreAsterisks) {
  ExpectWrites({
      {"F5.1", {kNaN}, "*****\n"},
      {"F5.1", {kInf}, "*****\n"},
      {"F5.1", {-kInf}, "*****\n"},
      {"E10.3", {kNaN}, "**********\n"},
      {"1X,F3.1,1X", {real(kInf)}, " ***\n"},
  });
}

// The stored binary value decides: each expected field was worked out from
// the value's exact decimal expansion, given in the comment where it matters.
TEST(LayoutWrite, FixedAtTheEdgesOfTheField) {
  ExpectWrites({
      // True halves in the last place round away from zero.
      {"F5.1", {0.25}, "  0.3\n"},
      {"F5.1", {-0.25}, " -0.3\n"},
      {"F4.0", {0.5}, "  1.\n"},
      {"F4.0", {-0.5}, " -1.\n"},
      {"F4.0", {2.5}, "  3.\n"},  // away from zero, not to even
      {"F7.0", {-1234.5}, " -1235.\n"},
      // Near halves go the way their stored value lies.
      {"F6.3", {1.0005}, " 1.000\n"},      // 1.000499999999999944...
      {"F5.2", {0.045}, " 0.04\n"},        // 0.044999999999999998...
      {"F5.2", {real(0.045)}, " 0.05\n"},  // 0.045000001788139343...
      {"F6.2", {-0.005}, " -0.01\n"},      // -0.005000000000000000104...
      {"F7.5", {5e-6}, "0.00001\n"},       // 0.0000050000000000000004...
      {"F7.5", {-5e-6}, "-.00001\n"},      // no room for the zero
      // Values that just fit and values the rounding carries out of the field.
      {"F5.1", {999.94}, "999.9\n"},
      {"F5.1", {999.95}, "*****\n"},  // 999.950000000000045...: 1000.0
      {"F5.1", {-99.94}, "-99.9\n"},
      {"F5.1", {-99.96}, "*****\n"},  // -100.0
      {"F5.2", {9.995}, " 9.99\n"},   // 9.994999999999999218...
      {"F4.2", {9.999}, "****\n"},    // 10.00
      {"F3.1", {0.95}, "0.9\n"},      // 0.949999999999999955...
      {"F3.1", {0.96}, "1.0\n"},
      {"F6.0", {99999.0}, "99999.\n"},
      {"F5.0", {99999.0}, "*****\n"},   // the point needs a column too
      {"F6.0", {99999.5}, "******\n"},  // 100000.
      // Around 2^63 and 18 decimals, where the integer rounding hands over to
      // the full expansion.
      {"F22.1", {9223372036854774784.0}, " 9223372036854774784.0\n"},  // the double below 2^63
      {"F22.1", {9223372036854775808.0}, " 9223372036854775808.0\n"},  // 2^63
      {"F22.0", {1e19}, " 10000000000000000000.\n"},
      {"F20.18", {0.1}, "0.100000000000000006\n"},  // 0.1000000000000000055511...
      {"F21.19", {0.1}, "0.1000000000000000056\n"},
      {"F5.2", {5e-324}, " 0.00\n"},  // the least subnormal
      {"F5.2", {-5e-324}, " 0.00\n"},
      {"F5.1", {-0.0f}, "  0.0\n"},
  });
}

// Rounds the exact decimal expansion of x half away from zero to d decimals
// and lays it out as an Fw.d field: the rule, on digits, apart from the
// writer's arithmetic.
std::string FixedByExpansion(double x, int w, int d) {
  char buf[1200];
  // 1100 decimals hold every double's expansion exactly.
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::fixed, 1100);
  std::string s(buf, res.ptr);
  std::size_t point = s.find('.');
  std::string digits = s.substr(0, point) + s.substr(point + 1, static_cast<std::size_t>(d));
  if (s[point + 1 + static_cast<std::size_t>(d)] >= '5') {
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0 && digits[static_cast<std::size_t>(i)] == '9') digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[static_cast<std::size_t>(i)];
  }
  std::string ip = digits.substr(0, digits.size() - static_cast<std::size_t>(d));
  std::string fp = digits.substr(ip.size());
  ip.erase(0, std::min(ip.find_first_not_of('0'), ip.size()));
  bool zero = ip.empty() && fp.find_first_not_of('0') == std::string::npos;
  std::string field = (x < 0 && !zero ? "-" : "") + ip + "." + fp;
  if (ip.empty() && static_cast<int>(field.size()) + 1 <= w) field.insert(field.find('.'), "0");
  if (static_cast<int>(field.size()) > w) return std::string(static_cast<std::size_t>(w), '*');
  return std::string(static_cast<std::size_t>(w) - field.size(), ' ') + field;
}

TEST(LayoutWrite, FixedMatchesTheRoundedExpansionOverManyValues) {
  // Values of every magnitude the records hold, and halves in the last place
  // of each decimal count, from a fixed pseudo-random sequence.
  std::uint64_t seed = 12345;
  auto next = [&]() {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return seed >> 11;
  };
  const int decimals[] = {0, 1, 2, 3, 4, 5, 10, 18, 19};
  for (int i = 0; i < 4000; ++i) {
    const double unit = static_cast<double>(next()) / 9007199254740992.0;  // [0, 1)
    const int scale = static_cast<int>(next() % 40) - 20;
    double x = unit * std::pow(10.0, scale) * ((next() & 1) ? -1 : 1);
    if (i % 3 == 1) x = static_cast<real>(x);
    const int d = decimals[next() % std::size(decimals)];
    if (i % 4 == 3) x = (std::floor(std::fabs(x) * std::pow(10.0, d)) + 0.5) / std::pow(10.0, d);
    const int w = 40;
    std::string layout = "F40." + std::to_string(d);
    ASSERT_EQ(Runtime(layout).format({x}), FixedByExpansion(x, w, d) + "\n")
        << std::hexfloat << x << " " << layout;
  }
}

TEST(LayoutWrite, Exponent) {
  ExpectWrites({
      {"E12.4", {0.000083}, "  0.8300E-04\n"},
      {"E10.4", {0.0}, "0.0000E+00\n"},
      {"E11.4", {-0.000083}, "-0.8300E-04\n"},
      {"E10.4", {-0.000083}, "-.8300E-04\n"},  // no room for the zero
      {"E10.4", {0.99996}, "0.1000E+01\n"},    // the carry moves the exponent
      {"E10.4", {12345.0}, "0.1235E+05\n"},    // a true half rounds up
      {"E10.3", {1.0}, " 0.100E+01\n"},
      {"E8.4", {1.0}, "********\n"},
      {"E12.4", {1.5e300}, "  0.1500+301\n"},  // three-digit exponent
      {"E12.4", {2.0e-300}, "  0.2000-299\n"},
      {"E12.4", {1.5e308}, "  0.1500+309\n"},
      {"E12.4", {7}, "  0.7000E+01\n"},  // an integer value
  });
}

TEST(LayoutWrite, Text) {
  ExpectWrites({
      {"A5", {"ab"}, "   ab\n"},
      {"A2", {"abcd"}, "ab\n"},
      {"A", {"hello"}, "hello\n"},
      {"A3", {""}, "   \n"},
      {"A8", {Text<6>("RICE")}, "  RICE  \n"},
      {"A1,A1", {"x", "yz"}, "xy\n"},
  });
}

TEST(LayoutWrite, QuotedTextsAndGroups) {
  ExpectWrites({
      {"'it''s',1X,\"say \"\"hi\"\"\"", {}, "it's say \"hi\"\n"},
      {"'a\"b',\"c'd\"", {}, "a\"bc'd\n"},
      {"36(\"-\")", {}, "------------------------------------\n"},
      {"2(I2,2('x'))", {1, 2}, " 1xx 2xx\n"},
      {"2(1X,2(I1,'.'),'|')", {1, 2, 3, 4}, " 1.2.| 3.4.|\n"},
      {"3I2", {1, 2, 3}, " 1 2 3\n"},
      {"I2,0(I5),I2", {1, 2}, " 1 2\n"},
      {"i2,1x,f4.1", {3, 2.5}, " 3  2.5\n"},  // lower-case items
  });
}

TEST(LayoutWrite, SkipAndTabOnlyMoveThePosition) {
  ExpectWrites({
      {"I2,3X,I2", {1, 2}, " 1    2\n"},
      {"I2,3X", {1}, " 1\n"},  // trailing X adds no blanks
      {"T5,'ab'", {}, "    ab\n"},
      {"'abcdef',T3,'XY'", {}, "abXYef\n"},  // backwards: overwrite
      {"'abc',T2,'WXYZ'", {}, "aWXYZ\n"},    // overwrite, then extend
      {"'ab',T6,'c'", {}, "ab   c\n"},
      {"'abc',T9", {}, "abc\n"},
  });
}

TEST(LayoutWrite, SlashEndsARecordAndDollarKeepsItOpen) {
  ExpectWrites({
      {"I2,/,I2", {1, 2}, " 1\n 2\n"},
      {"'x',/", {}, "x\n\n"},
      {"/,A,I5,/", {"n=", 7}, "\nn=    7\n\n"},
      {"'Answer: ',$", {}, "Answer: "},
      {"1X,'Go',2X,$", {}, " Go  "},  // the blanks before the answer stay
      {"'a',T3,/,'b'", {}, "a\nb\n"},
  });
}

TEST(LayoutWrite, StopsAtTheFirstDataItemWithoutAValue) {
  ExpectWrites({
      {"I3,' kg',I3,' ha'", {5}, "  5 kg\n"},
      {"'head',I3", {}, "head\n"},
      {"3(1X,I2)", {1, 2}, "  1  2\n"},
      {"I3,/,I3", {5}, "  5\n\n"},
  });
}

TEST(LayoutWrite, AppendsToTheCallersText) {
  constexpr Layout kRow{"I3"};
  std::string out = "first\n";
  kRow.write(out, {4});
  kRow.write(out, {5});
  EXPECT_EQ(out, "first\n  4\n  5\n");

  // Records built in a loop, without allocating.
  Values<4> v;
  v.add(1).add(2.5f).add("ab");
  EXPECT_EQ(Layout("I2,F4.1,A3").format(v.span()), " 1 2.5 ab\n");
}

// Records are made in a buffer of their own and handed over whole; one
// longer than that buffer (a long text, or many lines by "/") goes on in the
// caller's text, where a T back into it still overwrites.
TEST(LayoutWrite, RecordsLongerThanTheWritersBuffer) {
  const std::string text(5000, 'a');
  std::string out = "before\n";
  Layout("A,T3,A,2X,I2").write(out, {text, "xy", 7});
  std::string expected = text;
  expected.replace(2, 2, "xy");  // columns 3 and 4
  expected.replace(6, 2, " 7");  // columns 7 and 8
  EXPECT_EQ(out, "before\n" + expected + "\n");

  const std::string a(2000, 'a'), b(2000, 'b'), c(2000, 'c');
  EXPECT_EQ(Layout("3(A,/)").format({a, b, c}), a + "\n" + b + "\n" + c + "\n\n");
}

TEST(LayoutWrite, WrongValuesAreInternalErrors) {
  constexpr Layout kOne{"I3"};
  EXPECT_THROW(kOne.format({1, 2}), InternalError);  // more values than items
  EXPECT_THROW(kOne.format({"x"}), InternalError);
  EXPECT_THROW(Layout("F5.1").format({"x"}), InternalError);
  EXPECT_THROW(Layout("A5").format({3}), InternalError);
}

TEST(LayoutParse, MalformedTextsThrowWhenBuiltAtRunTime) {
  // As constexpr constants these would not compile.
  for (const char* bad : {"I", "F5", "F5.", "E10", "2(I3", "I3)", "'abc", "Q5", "T0", "3T5", "A5.2", "F5.6",
                          "I3.4", "I300", "I99999999999", "2", "(I1,"}) {
    EXPECT_THROW(Runtime(bad), std::logic_error) << "layout " << bad;
  }
  std::string tooMany = "200(I1)";
  EXPECT_THROW(Runtime(tooMany), std::logic_error);
}

TEST(LayoutParse, GroupsAreExpandedOnce) {
  constexpr Layout kNested{"2(I1,2(1X))"};
  EXPECT_EQ(kNested.itemCount(), 6);
  constexpr Layout kNone{"I2,0(I5,1X),I2"};
  EXPECT_EQ(kNone.itemCount(), 2);
}

// ---- reading -----------------------------------------------------------------

struct RealCase {
  const char* layout;
  const char* line;
  double expected;
};

TEST(LayoutRead, Reals) {
  const RealCase cases[] = {
      {"F5.2", "  125", 1.25},  // two implied decimals
      {"F5.2", "-125 ", -1.25},
      {"F5.2", " 1.5 ", 1.5},  // a point overrides them
      {"F5.0", "  12.", 12},
      {"F5.2", "     ", 0},      // a blank field is 0
      {"F5.2", "", 0},           // and so is one past the end of the line
      {"F6.2", " 1 2.5", 12.5},  // blanks inside are ignored
      {"F8.2", "  1.5E2 ", 150},
      {"F8.2", "  15E1  ", 1.5},  // implied decimals, then the exponent
      {"F8.0", "  1.5D2 ", 150},
      {"F8.0", "  1.5d+2", 150},
      {"F8.0", "  1.5+2 ", 150},  // exponent sign without its letter
      {"F8.0", " 1.5e-2 ", 0.015},
      {"F8.3", "    -.5 ", -0.5},
      {"E12.4", "  0.8300E-04", 0.000083},
      {"2X,F4.1", "xx 2.5", 2.5},
      {"T3,F3.0", "ab 42", 42},
      {"'a''b',F2.0", "xxx42", 42},  // a quoted text is skipped by its width
  };
  for (const RealCase& c : cases) {
    double v = -1;
    ReadResult r = Runtime(c.layout).read(c.line, {v});
    EXPECT_TRUE(r.ok) << c.layout << " on \"" << c.line << "\"";
    EXPECT_DOUBLE_EQ(v, c.expected) << c.layout << " on \"" << c.line << "\"";
  }
}

// Every real read is the double nearest the decimal text, as the compiler
// rounds the same text written as a literal: short mantissas by one exact
// scaling, long ones and large exponents by the full conversion.
TEST(LayoutRead, RealsAreTheNearestDouble) {
  const RealCase cases[] = {
      {"F5.0", "  0.1", 0.1},
      {"F8.2", "  314159", 3141.59},  // implied decimals
      {"F17.0", " 3.14159265358979", 3.14159265358979},
      {"F17.0", " 9007199254740993", 9007199254740993.0},  // 2^53 + 1: a tie, to even
      {"F31.0", " 123456789012345678901234567890", 123456789012345678901234567890.0},
      {"F6.0", "  1E22", 1e22},
      {"F6.0", "  1E23", 1e23},  // 10^23 is not exact in a double
      {"F8.0", "1.5E-22 ", 1.5e-22},
      {"F9.0", " 4.9E-324", 4.9e-324},
      {"F10.7", "  12345678", 1.2345678},
      {"F12.0", "-0.000000001", -1e-9},
  };
  for (const RealCase& c : cases) {
    double v = -1;
    ASSERT_TRUE(Runtime(c.layout).read(c.line, {v})) << c.layout << " on \"" << c.line << "\"";
    EXPECT_EQ(v, c.expected) << c.layout << " on \"" << c.line << "\"";
  }
  double z = 1;
  ASSERT_TRUE(Runtime("F4.0").read(" -0.", {z}));
  EXPECT_TRUE(z == 0 && std::signbit(z));
}

TEST(LayoutRead, LongFieldsKeepEveryDigit) {
  std::string big = "1" + std::string(120, '0') + ".";
  double v = 0;
  ASSERT_TRUE(Runtime("F150.0").read(big, {v}));
  EXPECT_DOUBLE_EQ(v, 1e120);
}

TEST(LayoutRead, IntegersAndFieldsPastTheEnd) {
  constexpr Layout kThree{"3I3"};
  int a = -5, b = -5, c = -5;
  ASSERT_TRUE(kThree.read("  1 2 3", {a, b, c}));  // " 2 " is 2, "3" is 3
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
  ASSERT_TRUE(kThree.read("  7", {a, b, c}));
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(c, 0);
  int d = 0;
  ASSERT_TRUE(Layout("I4").read(" 1 2", {d}));
  EXPECT_EQ(d, 12);
  ASSERT_TRUE(Layout("I4").read("  -3", {d}));
  EXPECT_EQ(d, -3);
  // Signs, and the extremes of an int on either side of nine digits.
  const std::pair<const char*, int> more[] = {{"         +5", 5},
                                              {"  123456789", 123456789},
                                              {" 2147483647", 2147483647},
                                              {"-2147483648", -2147483647 - 1}};
  for (const auto& [line, value] : more) {
    ASSERT_TRUE(Layout("I11").read(line, {d})) << line;
    EXPECT_EQ(d, value) << line;
  }
  float f = 0;
  ASSERT_TRUE(Layout("I4").read("  16", {f}));  // an integer field into a real
  EXPECT_EQ(f, 16.0f);
}

struct FailCase {
  const char* layout;
  const char* line;
  int field, column;
};

TEST(LayoutRead, FailuresNameTheFieldAndItsColumn) {
  const FailCase cases[] = {
      {"I3,I3", "  1  x", 2, 4},
      {"F5.2", " nan ", 1, 1},
      {"F5.2", "  inf", 1, 1},
      {"F5.2", "    +", 1, 1},
      {"F5.2", "  -  ", 1, 1},
      {"F5.2", "    .", 1, 1},
      {"I3", "  -", 1, 1},
      {"I3", "1.5", 1, 1},
      {"1X,F5.2,F4.1", " 1.00 abc", 2, 7},
      {"F6.0", " 1E400", 1, 1},  // too large for any real
      {"F6.0", "1.5E  ", 1, 1},
      {"F6.0", "1.5E+ ", 1, 1},
      {"F6.0", "1.5E2x", 1, 1},
      {"T10,I2", "123456789ab", 1, 10},
      {"I12", " 99999999999", 1, 1},  // beyond an int
  };
  for (const FailCase& c : cases) {
    // Integer targets for I items, double targets for real items.
    bool reals = std::string_view(c.layout).find('F') != std::string_view::npos;
    int i1 = 0, i2 = 0;
    double d1 = 0, d2 = 0;
    Layout l = Runtime(c.layout);
    ReadResult r = reals ? l.read(c.line, {d1, d2}) : l.read(c.line, {i1, i2});
    EXPECT_FALSE(r.ok) << c.layout << " on \"" << c.line << "\"";
    EXPECT_EQ(r.field, c.field) << c.layout << " on \"" << c.line << "\"";
    EXPECT_EQ(r.column, c.column) << c.layout << " on \"" << c.line << "\"";
  }
}

TEST(LayoutRead, AFailureLeavesTheLaterTargetsUnchanged) {
  int a = -5, b = -5, c = -5;
  ReadResult r = Layout("3I3").read("  1  x  3", {a, b, c});
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.field, 2);
  EXPECT_EQ(r.column, 4);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, -5);
  EXPECT_EQ(c, -5);
}

TEST(LayoutRead, NonFiniteForTheTarget) {
  float f = 0;
  double d = 0;
  EXPECT_FALSE(Layout("F6.0").read("  1E39", {f}).ok);  // beyond a float
  ASSERT_TRUE(Layout("F6.0").read("  1E39", {d}).ok);
  EXPECT_DOUBLE_EQ(d, 1e39);
  // A magnitude that would wrap a 64-bit integer is no number.
  EXPECT_FALSE(Layout("I20").read("20000000000000000000", {d}).ok);
}

TEST(LayoutRead, TextFields) {
  char c = ' ';
  ASSERT_TRUE(Layout("A5").read("abcde", {c}));
  EXPECT_EQ(c, 'e');  // wider than the target: the rightmost characters

  Text<5> t5;
  ASSERT_TRUE(Layout("A2").read("xy", {t5}));
  EXPECT_EQ(t5.view(), "xy   ");  // narrower: from the left, blank-padded

  Text<2> t2;
  ASSERT_TRUE(Layout("A4").read("wxyz", {t2}));
  EXPECT_EQ(t2.view(), "yz");

  Text<3> first, second;
  ASSERT_TRUE(Layout("A,A").read("abcdef", {first, second}));  // A alone: the target's width
  EXPECT_EQ(first.view(), "abc");
  EXPECT_EQ(second.view(), "def");

  Text<6> shortLine;
  ASSERT_TRUE(Layout("A6").read("ab\r", {shortLine}));
  EXPECT_EQ(shortLine.view(), "ab    ");

  int n = 0;
  Text<4> code;
  ASSERT_TRUE(Layout("3X,A4,I3").read("   FA01  9", {code, n}));
  EXPECT_EQ(code.view(), "FA01");
  EXPECT_EQ(n, 9);
}

TEST(LayoutRead, MismatchedTargetsAreInternalErrors) {
  int n = 0;
  Text<3> t;
  EXPECT_THROW(Layout("A3").read("abc", {n}), InternalError);
  EXPECT_THROW(Layout("I3").read("abc", {t}), InternalError);
  EXPECT_THROW(Layout("I3").read("  1  2", {n, n}), InternalError);  // more targets than items
  EXPECT_THROW(Layout("I3,/,I3").read("  1  2", {n, n}), InternalError);
}

}  // namespace
}  // namespace paddy::util

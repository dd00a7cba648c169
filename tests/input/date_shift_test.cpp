// Dates moved together: every dated record of the experiment moves with the
// planting, across year ends, 99 to 00 and leap days, while records in days
// after planting and every other byte stay; the P fertilizer schedule of the
// chemical data file moves the same way. Expected dates are counted by hand
// from the planting date: a record keeps its distance from it.
#include "input/date_shift.h"

#include <gtest/gtest.h>

#include "input/experiment_toml.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::input {
namespace {

using test::Join;
using test::LineOf;
using test::Lines;

std::string Example(const std::string& name) {
  return test::ReadFile(test::SourceDir() + "/examples/" + name);
}

using test::Refused;

// The bundled example with a record in every list it leaves empty: a
// residue 6 days before planting (2001-01-20), a chemical 4 days after, a
// tillage 5 days before, an environment modification 24 days after and a
// harvest 104 days after.
std::vector<std::string> EveryList() {
  std::vector<std::string> v = Lines(Example("lowland/TLDS0101.RIX"));
  auto after = [&](const char* heading, const char* record) {
    v.insert(v.begin() + LineOf(v, heading), record);
  };
  after("*RESIDUES", "   01020 RE001 1000.  0.80  0.00  0.00   50.   10. AP001");
  after("*CHEMICALS", "   01030 CH001    1. AP001    0. -99");
  after("*TILLAGE", "   01021 TI001   15.");
  after("*ENVIRONMENT", "   01050 A 0.0 A 0.0 A 1.0 A 0.0 A 0.0 A  0. A 0.0 A 0.0");
  after("*HARVEST DETAILS", "   01130    11 GR000 XX001  100.    0.");
  return v;
}

// `lines` with the five columns from `first` of the line starting `start`
// set to `date`: the edit by hand that a shift must equal.
void Put(std::vector<std::string>& lines, const std::vector<std::string>& original, const char* start,
         int occurrence, int first, const char* date) {
  int line = LineOf(original, start);
  for (int k = 1; k < occurrence; ++k) {
    auto next = std::find_if(original.begin() + line, original.end(),
                             [&](const std::string& l) { return l.rfind(start, 0) == 0; });
    line = static_cast<int>(next - original.begin()) + 1;
  }
  lines[static_cast<std::size_t>(line - 1)].replace(static_cast<std::size_t>(first - 1), 5, date);
}

// Each moved date against the same edit made by hand, over a leap day, a
// year end backwards, into 2000 (written 00DDD) and into 1999; every other
// byte stays.
TEST(ShiftDates, EveryDatedRecordKeepsItsDaysFromThePlanting) {
  const std::vector<std::string> original = EveryList();
  struct Date {
    const char* lineStart;
    int occurrence, first;
  };
  // In file order: start, window earliest and latest, harvest window, initial
  // residue, planting, irrigation 1-6, fertilizer 1-3, residue, chemical,
  // tillage, environment modification, harvest.
  const Date kDates[] = {
      {"GENERAL", 1, 34},        {"PLANTING ", 1, 16},     {"PLANTING ", 1, 22},  {"HARVEST ", 1, 22},
      {"   RI    01022", 1, 10}, {"   01026     0", 1, 4}, {"   01022 IR", 1, 4}, {"   01022 IR", 2, 4},
      {"   01022 IR", 3, 4},     {"   01026 IR", 1, 4},    {"   01058", 1, 4},    {"   01111", 1, 4},
      {"   01026 FE", 1, 4},     {"   01047", 1, 4},       {"   01071", 1, 4},    {"   01020", 1, 4},
      {"   01030", 1, 4},        {"   01021", 1, 4},       {"   01050", 1, 4},    {"   01130", 1, 4},
  };
  constexpr int kFields = sizeof kDates / sizeof kDates[0];
  struct Case {
    int days;
    const char* dates[kFields];
    bool back;  // moved back, the text as it was (a window date of 2000 comes back as a day of the year)
  };
  const Case kCases[] = {
      // 2001-01-26 + 1129 days = 2004-02-29 (three common years, then 31 + 3
      // days), day 60 of the leap year; the records keep their distances
      // (-4, -11, +14, +174, -4, 0, -4 x3, 0, +32, +85, 0, +21, +45, -6, +4,
      // -5, +24, +104), past the leap day.
      {1129,
       {"04056", "04049", "04074", "04234", "04056", "04060", "04056", "04056", "04056", "04060",
        "04092", "04145", "04060", "04081", "04105", "04054", "04064", "04055", "04084", "04164"},
       true},
      // 366 days back is 2000-01-26 (2000 has 366 days): year 00, the window
      // a date of the first simulated day's own year.
      {-366,
       {"00022", "00015", "00040", "00200", "00022", "00026", "00022", "00022", "00022", "00026",
        "00058", "00111", "00026", "00047", "00071", "00020", "00030", "00021", "00050", "00130"},
       false},
      // 731 days back is 1999-01-26, across 00 back to 99.
      {-731,
       {"99022", "99015", "99040", "99200", "99022", "99026", "99022", "99022", "99022", "99026",
        "99058", "99111", "99026", "99047", "99071", "99020", "99030", "99021", "99050", "99130"},
       true},
  };
  const std::string text = Join(original);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.days);
    std::vector<std::string> expected = original;
    for (int k = 0; k < kFields; ++k)
      Put(expected, original, kDates[k].lineStart, kDates[k].occurrence, kDates[k].first, c.dates[k]);
    const std::string moved = ShiftDates(text, c.days, "x.RIX");
    EXPECT_EQ(Lines(moved), expected);
    if (c.back) {
      EXPECT_EQ(ShiftDates(moved, -c.days, "x.RIX"), text);
    }
  }
  EXPECT_EQ(ShiftDates(text, 0, "x.RIX"), text);
  // Forward from 1999 into 2000: 1999-01-26 + 365 days is 2000-01-26.
  EXPECT_EQ(ShiftDates(ShiftDates(text, -731, "x.RIX"), 365, "x.RIX"), ShiftDates(text, -366, "x.RIX"));
}

// A season moved so that a list runs from 1999 into 2000: the file's two-digit
// years cannot hold that order (00021 reads before 99354), and the reader
// refuses it as a run would, at the first record of 2000.
TEST(ShiftDates, AListAcrossTheCenturyIsRefusedAsTheRunWould) {
  const std::vector<std::string> v = Lines(Example("lowland/TLDS0101.RIX"));
  // 2001-01-22 - 403 days = 1999-12-16 (366 days to 2000-12-16, 37 more);
  // the fifth irrigation record, 36 days on, falls on 2000-01-21.
  util::FatalError e = Refused([&] { ShiftDates(Join(v), -403, "x.RIX"); });
  EXPECT_EQ(e.key(), "MRUN");
  EXPECT_EQ(e.number(), 15);
  EXPECT_EQ(e.line(), LineOf(v, "   01058"));
}

// Records in days after planting (code D) stay; so do dates of 0 or -99.
TEST(ShiftDates, DaysAfterPlantingStay) {
  const std::vector<std::string> v = Lines(Example("california/CAWS0501.RIX"));
  const std::vector<std::string> moved = Lines(ShiftDates(Join(v), 10, "x.RIX"));
  for (const char* start : {"       0 FE009", "      45 FE002", "*IRRIGATION", "   1.000"})
    EXPECT_EQ(moved[static_cast<std::size_t>(LineOf(v, start) - 1)],
              v[static_cast<std::size_t>(LineOf(v, start) - 1)])
        << start;
  EXPECT_EQ(moved[static_cast<std::size_t>(LineOf(v, "   05250") - 1)].substr(3, 5), "05260");
  EXPECT_EQ(moved[static_cast<std::size_t>(LineOf(v, "   05145") - 1)].substr(3, 5), "05155");
}

// A window of days of the year stays so while it lies in the year of the
// moved first day, else it becomes a date.
TEST(ShiftDates, AWindowOfDaysOfTheYear) {
  std::vector<std::string> v = Lines(Example("lowland/TLDS0101.RIX"));
  const std::size_t window = static_cast<std::size_t>(LineOf(v, "PLANTING ") - 1);
  v[window].replace(15, 11, "   15    40");
  v[static_cast<std::size_t>(LineOf(v, "MANAGEMENT") - 1)][19] = 'A';
  // +10: 25 and 50. +350: the start 22 + 350 = day 7 of 2002; 15 + 350 is
  // 2001-12-31, a date of the year before; 40 + 350 is day 25 of 2002.
  const std::pair<int, const char*> kCases[] = {{10, "   25    50"}, {350, "01365    25"}};
  for (const auto& [days, expected] : kCases) {
    std::vector<std::string> moved = Lines(ShiftDates(Join(v), days, "x.RIX"));
    EXPECT_EQ(moved[window].substr(15, 11), expected) << days;
  }
}

TEST(ShiftDates, DatesBeyondTheYearsOfTheFilesAreRefused) {
  const std::string text = Example("lowland/TLDS0101.RIX");
  const int general = LineOf(Lines(text), "GENERAL");
  // 20000 days are nearly 55 years: 2001 becomes 1946.
  for (int days : {36601, -20000}) {
    util::FatalError e = Refused([&] { ShiftDates(text, days, "x.RIX"); });
    EXPECT_EQ(e.key(), "TOML");
    EXPECT_EQ(e.number(), kTomlBadDate);
    EXPECT_EQ(e.line(), general);
    ASSERT_NE(e.field(), nullptr);
    EXPECT_EQ(e.field()->name.rfind("shift.days: ", 0), 0u) << e.field()->name;
    EXPECT_NE(e.field()->name.find("1950-2049"), std::string::npos) << e.field()->name;
  }
}

// The P application rows of every treatment move; nothing else of the file.
TEST(ShiftChemicalDates, MovesTheScheduleOnly) {
  const std::vector<std::string> v = Lines(Example("lowland/TLDS0101.RIC"));
  std::vector<std::string> expected = v;
  for (const char* row : {" 1 01026 FE006", " 9 01026 FE006"})
    expected[static_cast<std::size_t>(LineOf(v, row) - 1)].replace(3, 5, "04060");
  EXPECT_EQ(Lines(ShiftChemicalDates(Join(v), 1129, "x.RIC")), expected);
  // A schedule without its closing line ends the file early.
  std::vector<std::string> cut(v.begin(), v.begin() + LineOf(v, " 9 01026 FE006"));
  util::FatalError e = Refused([&] { ShiftChemicalDates(Join(cut), 10, "x.RIC"); });
  EXPECT_EQ(e.key(), "IPCHEM");
  EXPECT_EQ(e.number(), util::kUnexpectedEnd);
}

}  // namespace
}  // namespace paddy::input

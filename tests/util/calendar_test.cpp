// Calendar arithmetic on YearDay dates: the year and leap-year boundaries,
// the turn of the century (99 + 1 = 100) and the month tables.
#include "util/calendar.h"

#include <gtest/gtest.h>

namespace paddy::util {
namespace {

// A date packs its year and its day of the year as year * 1000 + day, so 95032 is day 32 of year
// 95. Each row is checked both ways, which makes JoinYearDay the inverse of SplitYearDay here.
TEST(Calendar, SplitAndJoin) {
  struct Case {
    YearDay date;
    int year, day;
  };
  // The year part is not limited to two digits or to nonzero values: 366 is day 366 of year 0, and
  // 100001 is day 1 of year 100.
  constexpr Case kCases[] = {{95032, 95, 32}, {366, 0, 366}, {100001, 100, 1}, {99365, 99, 365}};
  for (const Case& c : kCases) {
    YearAndDay yd = SplitYearDay(c.date);
    EXPECT_EQ(yd.year, c.year) << c.date;
    EXPECT_EQ(yd.day, c.day) << c.date;
    EXPECT_EQ(JoinYearDay(c.year, c.day), c.date);
  }
}

TEST(Calendar, LeapYearsAreTheYearsDivisibleByFour) {
  struct Case {
    int year, days;
  };
  // There is no exception for centuries: year 100 has 366 days, just as year 0 has. The negative
  // years pin the rule below zero, where -4 is a leap year and -1 is not.
  constexpr Case kCases[] = {{96, 366}, {95, 365}, {0, 366}, {100, 366}, {-4, 366}, {-1, 365}, {98, 365}};
  for (const Case& c : kCases) EXPECT_EQ(DaysInYear(c.year), c.days) << c.year;
}

TEST(Calendar, DaysBetween) {
  struct Case {
    YearDay from, to;
    int days;
  };
  // The sign follows the direction, positive when `to` is the later date. Plain subtraction would
  // fail at a year end: 95365 to 96001 is 1 day, though the numbers differ by 636.
  constexpr Case kCases[] = {
      {95365, 96001, 1},     {96001, 95365, -1},   {96060, 96001, -59},
      {96001, 97001, 366},   {95001, 96001, 365},  {96366, 97001, 1},
      {99365, 100001, 1},    {99001, 100001, 365}, {90001, 96001, 2191},  // 1992 is a leap year
      {96001, 90001, -2191}, {95100, 95100, 0},
  };
  for (const Case& c : kCases) EXPECT_EQ(DaysBetween(c.from, c.to), c.days) << c.from << " to " << c.to;
}

TEST(Calendar, AddDays) {
  struct Case {
    YearDay date;
    int n;
    YearDay result;
  };
  // The last four cross more than one year end: 95 has 365 days, 96 has 366.
  constexpr Case kCases[] = {
      {96366, 1, 97001},    {95365, 1, 96001},   {96365, 1, 96366},    {97001, -1, 96366},
      {99365, 1, 100001},   {100001, -1, 99365}, {96001, -1, 95365},   {95060, 5, 95065},
      {95360, 10, 96005},   {96005, -10, 95360}, {95100, 0, 95100},    {95360, 400, 97029},
      {97029, -400, 95360}, {96001, 731, 98001}, {99365, 367, 101001},
  };
  for (const Case& c : kCases) EXPECT_EQ(AddDays(c.date, c.n), c.result) << c.date << " + " << c.n;
}

TEST(Calendar, MonthEndAndMiddle) {
  struct Case {
    int year, month, end, middle;
  };
  // Both results are days of the year, not of the month. February of 96 ends on 31 + 29 = 60 and
  // has its middle on 31 + 16 = 47. The middle is the 16th in these rows except in the 28-day
  // February, where it is the 15th (31 + 15 = 46).
  constexpr Case kCases[] = {
      {96, 2, 60, 47},    {95, 2, 59, 46},    {96, 1, 31, 16}, {95, 1, 31, 16},
      {96, 12, 366, 351}, {95, 12, 365, 350}, {0, 3, 91, 76},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(MonthEndDay(c.year, c.month), c.end) << c.year << "/" << c.month;
    EXPECT_EQ(MidMonthDay(c.year, c.month), c.middle) << c.year << "/" << c.month;
  }
}

// Months below 1 or above 12 must throw instead of giving a day.
TEST(Calendar, AMonthOutsideTheYearIsAProgrammingError) {
  EXPECT_THROW(MonthEndDay(95, 0), InternalError);
  EXPECT_THROW(MonthEndDay(95, 13), InternalError);
  EXPECT_THROW(MidMonthDay(96, -1), InternalError);
}

TEST(Calendar, AddMonthsWrapsOnce) {
  struct Case {
    int year, month, n, toYear, toMonth;
  };
  // No row crosses more than one year end. In 95/3 - 3 the month would come to 0, which becomes
  // month 12 of year 94.
  constexpr Case kCases[] = {
      {95, 12, 1, 96, 1},  {95, 1, -1, 94, 12}, {95, 6, 3, 95, 9},
      {95, 3, -3, 94, 12}, {95, 12, 0, 95, 12}, {99, 12, 1, 100, 1},
  };
  for (const Case& c : kCases) {
    // AddMonths changes its arguments in place, so it works on copies and the row keeps its start
    // values for the messages.
    int year = c.year, month = c.month;
    AddMonths(year, month, c.n);
    EXPECT_EQ(year, c.toYear) << c.year << "/" << c.month << " + " << c.n;
    EXPECT_EQ(month, c.toMonth) << c.year << "/" << c.month << " + " << c.n;
  }
}

TEST(Calendar, MonthAndDay) {
  struct Case {
    int dayOfYear, year;
    const char* name;
    int day;
  };
  // Day 60 shows the leap-year shift: it is FEB 29 in year 96 but MAR 1 in year 95.
  constexpr Case kCases[] = {
      {60, 96, "FEB", 29}, {60, 95, "MAR", 1}, {366, 96, "DEC", 31}, {1, 95, "JAN", 1},
      {31, 95, "JAN", 31}, {32, 95, "FEB", 1}, {365, 95, "DEC", 31}, {182, 96, "JUN", 30},
  };
  for (const Case& c : kCases) {
    Text<3> name;
    int day = 0;
    MonthAndDay(c.dayOfYear, c.year, name, day);
    EXPECT_EQ(name.view(), c.name) << c.dayOfYear << " of " << c.year;
    EXPECT_EQ(day, c.day) << c.dayOfYear << " of " << c.year;
  }
}

TEST(Calendar, MonthAndDayBeyondTheYearLeavesItsOutputs) {
  // The outputs start with values no real date gives, so any write to them would show. Day 366
  // does not exist in year 95.
  Text<3> name("XYZ");
  int day = 77;
  MonthAndDay(366, 95, name, day);
  EXPECT_EQ(name.view(), "XYZ");
  EXPECT_EQ(day, 77);
}

// Dates as people write them, by the century rule of the files (50-99 are
// 1950-1999, 00-49 2000-2049; the year 100 after 99 is 2000).
TEST(Calendar, IsoDates) {
  struct Case {
    YearDay date;
    const char* iso;  // "" for no day of its year
  };
  // Leading zeros vanish in the integer, so 1022 is day 22 of year 1.
  constexpr Case kCases[] = {
      {1022, "2001-01-22"},
      {96060, "1996-02-29"},
      {95060, "1995-03-01"},
      {5, "2000-01-05"},
      {100001, "2000-01-01"},
      {49365, "2049-12-31"},
      {50001, "1950-01-01"},
      {0, ""},
      {-99, ""},
      {95366, ""},
      {99999, ""},
      {96366, "1996-12-31"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(IsoDate(c.date), c.iso) << c.date;
    YearDay back = -1;
    // Rows without a text have nothing to parse. 100001 is left out because day 1 of year 0 has
    // the same ISO form, so the text cannot give back the year 100.
    if (*c.iso && c.date < 100000) {
      EXPECT_TRUE(ParseIsoDate(c.iso, back)) << c.iso;
      EXPECT_EQ(back, c.date) << c.iso;
    }
  }
  // These fail for different reasons: days their month lacks, years just outside 1950 to 2049, a
  // month 13, and texts not in the full YYYY-MM-DD form.
  for (const char* bad : {"1999-02-29", "2050-01-01", "1949-12-31", "2001-13-01", "2001-04-31", "2001-2-25",
                          "20010225", "2001-02-2x", ""}) {
    // A refused text must leave the caller's date as it was, here 7.
    YearDay d = 7;
    EXPECT_FALSE(ParseIsoDate(bad, d)) << bad;
    EXPECT_EQ(d, 7) << bad;
  }
}

}  // namespace
}  // namespace paddy::util

// Calendar arithmetic on YearDay dates.
#include "util/calendar.h"

namespace paddy::util {
namespace {

// The values are stored from index 1 on, so a month number 1..12 indexes the tables directly and
// element 1 is January.
constexpr Arr<int, 12> MonthTable(std::initializer_list<int> v) {
  Arr<int, 12> a;
  int i = 1;
  for (int x : v) a[i++] = x;
  return a;
}

// The three tables hold a common year of 365 days; the functions below make the leap-year
// correction.
constexpr Arr<int, 12> kMonthLength = MonthTable({31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31});
constexpr Arr<int, 12> kMonthEnd = MonthTable({31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365});
constexpr Arr<int, 12> kMonthMiddle = MonthTable({16, 46, 75, 106, 136, 167, 197, 228, 259, 289, 320, 350});
constexpr std::string_view kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Days of years 1..Y-1 (every fourth year of 366 days) plus D.
int SerialDay(int year, int day) {
  // Year 100 has 99 full years before it, 24 of them leap: day 1 is 366 * 24 + 365 * 75 + 1 =
  // 36160.
  int leaps = (year - 1) / 4;
  return 366 * leaps + 365 * (year - 1 - leaps) + day;
}

}  // namespace

int DaysBetween(YearDay from, YearDay to) {
  int d = to - from;
  // Two dates of one year differ by at most 365, while a step over a year end adds at least 635
  // (96366 to 97001), so a small difference is already the day count.
  if (d >= -365 && d <= 365) return d;
  YearAndDay f = SplitYearDay(from), t = SplitYearDay(to);
  return SerialDay(t.year, t.day) - SerialDay(f.year, f.day);
}

YearDay AddDays(YearDay date, int n) {
  YearAndDay yd = SplitYearDay(date);
  // Going forward takes off the length of the year being left, going back adds that of the year
  // entered: 99360 plus 10 gives day 370, hence 100005; 97001 minus 1 gives 96366.
  int year = yd.year, day = yd.day + n;
  while (day > DaysInYear(year)) day -= DaysInYear(year++);
  while (day < 1) day += DaysInYear(--year);
  return JoinYearDay(year, day);
}

int MonthEndDay(int year, int month) {
  return kMonthEnd[month] + (IsLeapYear(year) && month >= 2 ? 1 : 0);
}

int MidMonthDay(int year, int month) {
  return kMonthMiddle[month] + (IsLeapYear(year) && month >= 2 ? 1 : 0);
}

void AddMonths(int& year, int& month, int n) {
  // The sum must lie in -11..24 for one wrap to bring it back to 1..12: month 11 plus 3 is 14,
  // which becomes month 2 of the next year.
  month += n;
  if (month > 12) {
    year += 1;
    month -= 12;
  } else if (month <= 0) {
    year -= 1;
    month += 12;
  }
}

void MonthAndDay(int dayOfYear, int year, Text<3>& monthName, int& dayOfMonth) {
  Arr<int, 12> length = kMonthLength;
  length[2] = IsLeapYear(year) ? 29 : 28;
  int sum = 0;
  for (int m = 1; m <= 12; ++m) {
    // Day 60 leaves 29 after January, which is 29 FEB in a leap year; otherwise February is passed
    // too and 1 MAR remains.
    if (length[m] >= dayOfYear - sum) {
      dayOfMonth = dayOfYear - sum;
      monthName = kMonthNames[m - 1];
      return;
    }
    sum += length[m];
  }
}

}  // namespace paddy::util

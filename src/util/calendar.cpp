// Calendar arithmetic on YearDay dates.
#include "util/calendar.h"

#include <cstdio>

namespace paddy::util {
namespace {

// Values go in from index 1, so a month number indexes these tables directly; kMonthNames starts
// at 0 and needs month - 1.
constexpr Arr<int, 12> MonthTable(std::initializer_list<int> v) {
  Arr<int, 12> a;
  int i = 1;
  for (int x : v) a[i++] = x;
  return a;
}

constexpr Arr<int, 12> kMonthLength = MonthTable({31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31});
constexpr Arr<int, 12> kMonthEnd = MonthTable({31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365});
constexpr Arr<int, 12> kMonthMiddle = MonthTable({16, 46, 75, 106, 136, 167, 197, 228, 259, 289, 320, 350});
constexpr std::string_view kMonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                              "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// Days of years 1..Y-1 (every fourth year of 366 days) plus D.
int SerialDay(int year, int day) {
  int leaps = (year - 1) / 4;
  return 366 * leaps + 365 * (year - 1 - leaps) + day;
}

}  // namespace

int DaysBetween(YearDay from, YearDay to) {
  int d = to - from;
  // Valid dates of one year differ by at most 365 and those of different years by at least 635
  // (366 to 1001), so a small difference is already the day count.
  if (d >= -365 && d <= 365) return d;
  YearAndDay f = SplitYearDay(from), t = SplitYearDay(to);
  return SerialDay(t.year, t.day) - SerialDay(f.year, f.day);
}

YearDay AddDays(YearDay date, int n) {
  YearAndDay yd = SplitYearDay(date);
  // The day may now lie outside its year, and the loops shift it year by year: 99365 plus 1
  // becomes 100001, the year staying 100.
  int year = yd.year, day = yd.day + n;
  while (day > DaysInYear(year)) day -= DaysInYear(year++);
  while (day < 1) day += DaysInYear(--year);
  return JoinYearDay(year, day);
}

bool IsDay(YearDay date) {
  if (date <= 0) return false;
  YearAndDay yd = SplitYearDay(date);
  // A multiple of 1000 splits into day 0, hence the lower bound.
  return yd.year <= 100 && yd.day >= 1 && yd.day <= DaysInYear(yd.year);
}

std::string IsoDate(YearDay date) {
  if (!IsDay(date)) return {};
  YearAndDay yd = SplitYearDay(date);
  int day = yd.day, month = 1;
  for (; month < 12 && day > MonthEndDay(yd.year, month); ++month) {
  }
  // Month ends are cumulative: day 60 is March 1 in year 1 (60 - 59) but February 29 in year 4 (60
  // - 31).
  if (month > 1) day -= MonthEndDay(yd.year, month - 1);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", FullYear(yd.year), month, day);
  return text;
}

int DayOfYear(int year, int month, int dayOfMonth) {
  if (month < 1 || month > 12 || dayOfMonth < 1) return 0;
  const int before = month == 1 ? 0 : MonthEndDay(year, month - 1);
  return before + dayOfMonth > MonthEndDay(year, month) ? 0 : before + dayOfMonth;
}

bool ParseIsoDate(std::string_view text, YearDay& date) {
  // Exactly four digits, a dash, two digits, a dash, two digits.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {0, 0, 0};
  int part = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == 4 || i == 7) {
      ++part;
      continue;
    }
    if (text[i] < '0' || text[i] > '9') return false;
    parts[part] = parts[part] * 10 + (text[i] - '0');
  }
  if (parts[0] < kFirstFullYear || parts[0] > kLastFullYear) return false;
  // Dropping the century keeps the leap test valid, since 100 is divisible by 4.
  const int yy = parts[0] % 100;
  const int day = DayOfYear(yy, parts[1], parts[2]);
  if (day == 0) return false;
  // Reached only after every check, so a rejected text leaves the caller's date unchanged.
  date = JoinYearDay(yy, day);
  return true;
}

int MonthEndDay(int year, int month) {
  return kMonthEnd[month] + (IsLeapYear(year) && month >= 2 ? 1 : 0);
}

int MidMonthDay(int year, int month) {
  return kMonthMiddle[month] + (IsLeapYear(year) && month >= 2 ? 1 : 0);
}

void AddMonths(int& year, int& month, int n) {
  // With month in 1..12 and n in -12..12 one wrap is enough: 11 plus 3 gives 14, month 2 of the
  // next year.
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
  // A local copy, because February's length depends on the year.
  Arr<int, 12> length = kMonthLength;
  length[2] = IsLeapYear(year) ? 29 : 28;
  int sum = 0;
  for (int m = 1; m <= 12; ++m) {
    if (length[m] >= dayOfYear - sum) {
      dayOfMonth = dayOfYear - sum;
      monthName = kMonthNames[m - 1];
      return;
    }
    sum += length[m];
  }
}

}  // namespace paddy::util

// Calendar arithmetic on YearDay dates (two-digit year x 1000 + day of year).
// Leap years are the years divisible by 4, with no century rule. No state, no
// files, no errors: a month index outside 1..12 is a programming error.
#pragma once

#include <string>
#include <string_view>

#include "util/types.h"

namespace paddy::util {

struct YearAndDay {
  int year;  // two-digit year as written (0..99, or 100 after 99)
  int day;   // day of year
};

constexpr YearAndDay SplitYearDay(YearDay date) {
  return {date / 1000, date - 1000 * (date / 1000)};
}
constexpr YearDay JoinYearDay(int year, int day) {
  return year * 1000 + day;
}

constexpr bool IsLeapYear(int year) {
  return year % 4 == 0;
}
constexpr int DaysInYear(int year) {
  return IsLeapYear(year) ? 366 : 365;
}

// Signed days from `from` to `to` (positive when `to` is later).
int DaysBetween(YearDay from, YearDay to);
// The date n days after `date` (before it for n < 0), across as many year
// ends as the days reach.
YearDay AddDays(YearDay date, int n);
// The century of the files' two-digit years: 50-99 are 1950-1999 and 00-49
// are 2000-2049 (the year 100 that follows 99 in a sequence is 2000).
constexpr int kFirstFullYear = 1950;
constexpr int kLastFullYear = 2049;
constexpr int FullYear(int year) {
  const int yy = year % 100;
  return yy < 50 ? 2000 + yy : 1900 + yy;
}
// True when `date` is a day of its year: a day 1..365 (366 in a leap year)
// of a year 0..100; 0, -99 and day numbers beyond the year are no dates.
bool IsDay(YearDay date);
// The date as people write it, YYYY-MM-DD by the century rule; "" when it
// is no day of its year.
std::string IsoDate(YearDay date);
// The YearDay (two-digit year) of a date written YYYY-MM-DD in the years
// 1950-2049; false when the text is no such date.
bool ParseIsoDate(std::string_view text, YearDay& date);
// Day of year of a month (1..12) and day of that month; 0 when the day does
// not exist in that month of the year.
int DayOfYear(int year, int month, int dayOfMonth);

// Day of year of the last and of the middle day of a month (1..12).
int MonthEndDay(int year, int month);
int MidMonthDay(int year, int month);
// Moves (year, month) by n months, wrapping once at most.
void AddMonths(int& year, int& month, int n);
// Three-letter month name and day of month of a day of year; both left as
// they were when the day lies beyond the year.
void MonthAndDay(int dayOfYear, int year, Text<3>& monthName, int& dayOfMonth);

}  // namespace paddy::util

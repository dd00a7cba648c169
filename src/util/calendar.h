// Calendar arithmetic on YearDay dates (two-digit year x 1000 + day of year).
// Leap years are the years divisible by 4, with no century rule. No state, no
// files, no errors: a month index outside 1..12 is a programming error.
#pragma once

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
// Day of year of the last and of the middle day of a month (1..12).
int MonthEndDay(int year, int month);
int MidMonthDay(int year, int month);
// Moves (year, month) by n months, wrapping once at most.
void AddMonths(int& year, int& month, int n);
// Three-letter month name and day of month of a day of year; both left as
// they were when the day lies beyond the year.
void MonthAndDay(int dayOfYear, int year, Text<3>& monthName, int& dayOfMonth);

}  // namespace paddy::util

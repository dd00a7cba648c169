// Dates in the TOML form: a YYDDD field is written as { year, day } with the
// full year (1950-2049), and read back from that form, from a TOML local date
// (2001-01-26) or from its integer; a field edit also takes YYYY-DDD. A day
// that does not exist in its year is refused, never moved.
#include <cstdio>
#include <string>

#include "input/toml_form.h"
#include "util/calendar.h"

namespace paddy::input::toml_form {
namespace {

// A TOML date as written, YYYY-MM-DD.
std::string IsoText(const toml::date& d) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year), static_cast<int>(d.month),
                static_cast<int>(d.day));
  return text;
}

}  // namespace

// The range test comes before the narrowing to int. It also leaves out year 00: day 26 of 2000 is
// the integer 26, which can't be told from a plain small number, so PutDate writes it as an
// integer.
bool IsDate(long long v) {
  if (v < 1000 || v > 99999) return false;
  int yy = static_cast<int>(v / 1000), day = static_cast<int>(v % 1000);
  // 1026 splits into year 1 and day 26 and passes; 1366 fails because 2001 has 365 days.
  return day >= 1 && day <= util::DaysInYear(yy);
}

void PutDate(toml::table& t, std::string_view key, int v, bool days) {
  // 1026 becomes { year = 2001, day = 26 }, while a value such as -99 fails IsDate and stays an
  // integer.
  if (!days && IsDate(v))
    t.insert_or_assign(key, toml::table{{kYear, util::FullYear(v / 1000)}, {kDay, v % 1000}});
  else
    t.insert_or_assign(key, static_cast<int64_t>(v));
}

// An integer is returned at once and never refused, which is how days after planting and values
// that are no date get through. The other forms are range-checked and packed as year * 1000 + day.
DateValue DateOfNode(const toml::node& n, const std::string& key, bool days, const FixedWriter& w) {
  // A date given as its integer is written zero-filled, as dates are.
  if (const auto* v = n.as_integer()) return {v->get(), IsDate(v->get())};
  const toml::table* t = n.as_table();
  const auto* local = n.as_date();
  // Since fail does not return, exactly one of `t` and `local` is set past this point; the table
  // branch below dereferences `t` relying on that.
  if ((!t && !local) || days)
    w.fail(kTomlWrongType, &n, key,
           days ? "days after planting are expected (an integer)"
                : "a date (2001-01-26 or { year = 2001, day = 26 }) or an integer is expected");
  if (local) {
    const toml::date d = local->get();
    // This must precede the % 100 below: two digits stand for one year only within 1950-2049, and
    // 1901 would otherwise pass as 2001.
    if (d.year < util::kFirstFullYear || d.year > util::kLastFullYear)
      w.fail(kTomlBadDate, &n, key, "the year must lie in 1950-2049");
    const int yy = d.year % 100;
    const int day = util::DayOfYear(yy, d.month, d.day);
    // DayOfYear gives 0 for a date such as 2001-02-30, which a field edit can store; 2001-01-26
    // gives 26 and so 1026.
    if (day == 0) w.fail(kTomlBadDate, &n, key, IsoText(d) + " does not exist");
    return {yy * 1000LL + day, true};
  }
  const toml::node* y = t->get(kYear);
  const toml::node* d = t->get(kDay);
  if (!y || !y->as_integer())
    w.fail(kTomlMissing, y ? y : &n, FixedWriter::Key(key, kYear), "an integer year is expected");
  if (!d || !d->as_integer())
    w.fail(kTomlMissing, d ? d : &n, FixedWriter::Key(key, kDay), "an integer day is expected");
  long long year = y->as_integer()->get(), day = d->as_integer()->get();
  // Checked as long long, so the cast to int below cannot cut a huge year down to a plausible one.
  if (year < util::kFirstFullYear || year > util::kLastFullYear)
    w.fail(kTomlBadDate, y, key, "the year must lie in 1950-2049");
  int yy = static_cast<int>(year % 100);
  if (day < 1 || day > util::DaysInYear(yy))
    w.fail(kTomlBadDate, d, key,
           "day " + std::to_string(day) + " does not exist in " + std::to_string(year) + " (1 to " +
               std::to_string(util::DaysInYear(yy)) + ")");
  return {yy * 1000LL + day, true};
}

// Unlike DateOfNode this reports nothing: a value of another kind or out of range simply does not
// match.
bool SameDate(const toml::node& n, long long v) {
  if (n.as_integer()) return n.as_integer()->get() == v;
  if (const auto* local = n.as_date()) {
    const toml::date d = local->get();
    if (d.year < util::kFirstFullYear || d.year > util::kLastFullYear) return false;
    const int day = util::DayOfYear(d.year % 100, d.month, d.day);
    // Without day > 0, a date that does not exist would count as day 0 and match an integer such
    // as 1000.
    return day > 0 && (d.year % 100) * 1000 + day == v;
  }
  if (const toml::table* t = n.as_table()) {
    const toml::node* y = t->get(kYear);
    const toml::node* d = t->get(kDay);
    if (!y || !d || !y->as_integer() || !d->as_integer()) return false;
    long long year = y->as_integer()->get(), day = d->as_integer()->get();
    // Any day number a YYDDD field holds: the text is kept only when it is the same.
    if (year < util::kFirstFullYear || year > util::kLastFullYear || day < 1 || day > 366) return false;
    // { year = 2001, day = 366 } matches 1366 here, although DateOfNode refuses that day.
    return (year % 100) * 1000 + day == v;
  }
  return false;
}

// The number of dashes picks the form. Only the text's shape is checked here; whether the day
// exists is left to DateOfNode.
void SetDateFromText(toml::table& rec, std::string_view field, const std::string& v, std::string_view key,
                     const FixedWriter& w) {
  // The search starts at the second character so that a leading minus is a sign: "-99" has no dash
  // and is taken as an integer.
  std::size_t dash = v.find('-', 1);
  std::size_t second = dash == std::string::npos ? dash : v.find('-', dash + 1);
  if (second != std::string::npos) {
    // YYYY-MM-DD, as TOML writes a local date.
    long long year = 0, month = 0, day = 0;
    Parsed py = ParseWhole(std::string_view(v).substr(0, dash), year);
    Parsed pm = ParseWhole(std::string_view(v).substr(dash + 1, second - dash - 1), month);
    Parsed pd = ParseWhole(std::string_view(v).substr(second + 1), day);
    // The limits also protect the narrowing casts below, where month 257 would wrap to 1.
    if (py != Parsed::kNumber || pm != Parsed::kNumber || pd != Parsed::kNumber || month < 1 || month > 12 ||
        day < 1 || day > 31 || year < 0 || year > 9999)
      w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a date YYYY-MM-DD");
    rec.insert_or_assign(field, toml::date{static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                           static_cast<uint8_t>(day)});
  } else if (dash != std::string::npos) {
    long long year = 0, day = 0;
    Parsed py = ParseWhole(std::string_view(v).substr(0, dash), year);
    Parsed pd = ParseWhole(std::string_view(v).substr(dash + 1), day);
    if (py == Parsed::kNotNumber || pd == Parsed::kNotNumber)
      w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a date YYYY-DDD");
    // Out of range here means too large for a long long; "2001-400" parses and is stored as { year
    // = 2001, day = 400 }.
    if (py == Parsed::kOutOfRange || pd == Parsed::kOutOfRange)
      w.fail(kTomlBadDate, nullptr, key, "\"" + v + "\" is no day of the years 1950-2049");
    rec.insert_or_assign(field, toml::table{{kYear, year}, {kDay, day}});
  } else {
    long long iv = 0;
    Parsed p = ParseNumber(v, iv);
    // Tested before the general failure, so that a number too large gets its own message instead
    // of being called no date.
    if (p == Parsed::kOutOfRange)
      w.fail(kTomlNoFit, nullptr, key, "\"" + v + "\" does not fit the columns of the field");
    if (p != Parsed::kNumber)
      w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a date YYDDD, YYYY-DDD or YYYY-MM-DD");
    rec.insert_or_assign(field, static_cast<int64_t>(iv));
  }
}

std::string DateNote(const toml::node& n) {
  const toml::table* t = n.as_table();
  // Integers and local dates have no such keys and get no note. Both keys must hold integers, as
  // PutDate writes them, because as_integer() is null for any other kind.
  if (!t || !t->get(kYear) || !t->get(kDay)) return "";
  int year = static_cast<int>(t->get(kYear)->as_integer()->get());
  int day = static_cast<int>(t->get(kDay)->as_integer()->get());
  Text<3> month;
  int dom = 0;
  // Day 26 of year 1 comes back as month "Jan" and dom 26, giving ", 26 Jan".
  util::MonthAndDay(day, year % 100, month, dom);
  return ", " + std::to_string(dom) + " " + std::string(month.view());
}

}  // namespace paddy::input::toml_form

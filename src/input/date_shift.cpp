// Moving an experiment's dates together, and the dates that do not follow
// the planting. The experiment reader tells which line holds which record;
// only the columns of the dates are rewritten, so every other byte stays.
#include "input/date_shift.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "input/experiment_toml.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/file_system.h"
#include "util/files.h"
#include "util/layout.h"

namespace paddy::input {
namespace {

namespace R = records;
using util::YearAndDay;

constexpr util::Layout kDateField{"I5"};  // every date of the experiment file
constexpr util::Layout kChemicalFirstField{"I2"};
constexpr util::Layout kChemicalDate{"3X,I5"};  // the date of a P application row
constexpr int kChemicalDateColumn = 4;
constexpr int kDateWidth = 5;
constexpr int kFirstDateOfYear = 1000;  // a planting window value below is a day of year

// True for a value a date field may hold as a date: a day 1..366 of a
// two-digit year (year 00 written 00DDD reads as DDD). A day 366 of a common
// year stands for the day after its last, as the calendar counts it.
bool IsDateValue(int v) {
  return v > 0 && v <= 99999 && v % 1000 >= 1 && v % 1000 <= 366;
}

std::string Shown(YearDay d) {
  std::string iso = util::IsoDate(d);
  return iso.empty() ? std::to_string(d) : iso;
}

std::string Days(int n) {
  return std::to_string(n) + (n == 1 ? " day" : " days");
}

// The text's lines without their line ends, and the ends kept apart.
struct Lines {
  std::vector<std::string> text;
  std::vector<std::string> ends;  // "\n", "\r\n" or "" for a last line without one

  explicit Lines(const std::string& s) {
    for (std::size_t at = 0; at < s.size();) {
      std::size_t nl = s.find('\n', at);
      std::size_t end = nl == std::string::npos ? s.size() : nl;
      std::size_t cut = end > at && s[end - 1] == '\r' ? end - 1 : end;
      text.push_back(s.substr(at, cut - at));
      ends.push_back(s.substr(cut, (nl == std::string::npos ? end : nl + 1) - cut));
      at = nl == std::string::npos ? s.size() : nl + 1;
    }
  }
  std::string joined() const {
    std::string s;
    for (std::size_t i = 0; i < text.size(); ++i) s += text[i] + ends[i];
    return s;
  }
  // Writes `date` into the five columns from `first` (1-based) of line
  // `line` (1-based): zero-filled as dates are, or right-aligned after
  // blanks, as a day of the year is.
  void put(int line, int first, YearDay date, bool dayOfYear = false) {
    std::string& l = text[static_cast<std::size_t>(line - 1)];
    const std::size_t from = static_cast<std::size_t>(first - 1);
    if (l.size() < from + kDateWidth) l.resize(from + kDateWidth, ' ');
    char digits[8];
    std::snprintf(digits, sizeof digits, dayOfYear ? "%5d" : "%05d", date);
    l.replace(from, kDateWidth, digits);
  }
};

// Moves dates by a number of days within the years 1950-2049, reporting a
// date moved beyond them at its line.
class Mover {
 public:
  Mover(int days, const std::string& name) : days_(days), name_(name) {}

  // `date` moved; `what` and `at` name it in a report.
  YearDay move(YearDay date, const std::string& what, int line, const util::FieldReport& at) const {
    YearAndDay yd = util::SplitYearDay(date);
    const int full = util::FullYear(yd.year);
    if (days_ > kLongestShift || days_ < -kLongestShift)
      fail(line, at, std::to_string(days_) + " days moves every date out of the years 1950-2049");
    YearAndDay moved = util::SplitYearDay(util::AddDays(util::JoinYearDay(full, yd.day), days_));
    if (moved.year < util::kFirstFullYear || moved.year > util::kLastFullYear)
      fail(line, at,
           "moves the " + what + " from " + Shown(date) + " to day " + std::to_string(moved.day) + " of " +
               std::to_string(moved.year) + ", out of the years 1950-2049");
    return util::JoinYearDay(moved.year % 100, moved.day);
  }

  [[noreturn]] void fail(int line, util::FieldReport at, const std::string& why) const {
    at.label = "Key";
    at.name = "shift.days: " + why;
    util::ReportFieldError("TOML", kTomlBadDate, name_, line, std::move(at));
  }

 private:
  int days_;
  const std::string& name_;
};

// The experiment `text` read as a run reads it for its first year; with
// `trace`, the records of its lines.
std::unique_ptr<Experiment> Read(const std::string& text, const std::string& name, ExperimentTrace* trace) {
  auto x = std::make_unique<Experiment>();
  util::DiskFiles files;  // its first year reads no other file
  util::InFile f;
  f.openText(files, name, text, "RICE");
  x->FileName = name;
  int run = 1;
  ReadExperiment(f, 1, run, *x, trace);
  return x;
}

}  // namespace

std::string ShiftDates(const std::string& text, int days, const std::string& name) {
  ExperimentTrace trace;
  std::unique_ptr<Experiment> x = Read(text, name, &trace);
  if (days == 0) return text;
  Lines lines(text);
  const Mover mover(days, name);
  // The year a planting window day of year is taken in, before and after.
  const int startYear = util::SplitYearDay(x->SimStart).year;
  int movedStartYear = startYear;
  for (const TracedLine& l : trace) {
    const RecordDef& def = *l.def;
    if (def.kind == RecordKind::Heading || HoldsDays(def, *x)) continue;
    for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
      const FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
      if (f.kind != FieldKind::Date) continue;
      const FieldColumns c = ColumnsOf(def.layout, k);
      const std::size_t from = static_cast<std::size_t>(c.first - 1);
      int v = 0;
      if (from >= l.text.size() || !kDateField.read(l.text.substr(from, kDateWidth), {v}) || !IsDateValue(v))
        continue;
      const util::FieldReport at = DescribeField(def, k, l.text);
      const std::string what = std::string(f.words) + " of the " + std::string(def.words);
      const bool windowDay = &def == &R::kPlantingWindow && v < kFirstDateOfYear;
      // A window day of year is a day of the year of the first simulated day.
      const YearDay date = windowDay ? util::JoinYearDay(startYear, v) : v;
      YearDay moved = mover.move(date, what, l.line, at);
      if (&def == &R::kGeneral) movedStartYear = util::SplitYearDay(moved).year;
      if (&def == &R::kPlantingWindow) {
        // The run takes a value below 1000 as a day of the year of its first
        // simulated day: a day of that year is written so, and a date of
        // 2000 (written 00DDD, below 1000) can stand only in that year.
        const int movedYear = util::SplitYearDay(moved).year;
        if (windowDay && movedYear == movedStartYear) {
          lines.put(l.line, c.first, util::SplitYearDay(moved).day, true);
          continue;
        }
        if (movedYear == 0 && movedStartYear != 0 && x->PlantingCode == 'A')
          mover.fail(l.line, at,
                     "moves the " + what + " to " + Shown(moved) +
                         ", which the field can hold only as a day of the year of the first simulated day");
      }
      lines.put(l.line, c.first, moved);
    }
  }
  std::string shifted = lines.joined();
  Read(shifted, name, nullptr);  // a shifted text the run would refuse is reported now
  return shifted;
}

std::string ShiftChemicalDates(const std::string& text, int days, const std::string& name) {
  Lines lines(text);
  const Mover mover(days, name);
  std::size_t at = 0;  // the next line
  auto next = [&]() -> const std::string& {
    if (at >= lines.text.size())
      util::ReportError("IPCHEM", util::kUnexpectedEnd, name, static_cast<int>(at) + 1);
    return lines.text[at++];
  };
  auto skip = [&](int n) {
    for (int i = 0; i < n; ++i) next();
  };
  // Rows up to the line whose first field is negative.
  auto rows = [&](bool schedule) {
    while (true) {
      const std::string& row = next();
      const int line = static_cast<int>(at);
      int first = 0;
      if (!kChemicalFirstField.read(row, {first})) util::ReportError("IPCHEM", util::kBadNumber, name, line);
      if (first < 0) return;
      int date = 0;
      if (!schedule || !kChemicalDate.read(row, {date}) || !IsDateValue(date)) continue;
      util::FieldReport where;
      where.name = "date of the P application";
      where.first = kChemicalDateColumn;
      where.width = kDateWidth;
      where.text = row.size() >= kChemicalDateColumn ? row.substr(kChemicalDateColumn - 1, kDateWidth) : "";
      lines.put(line, kChemicalDateColumn, mover.move(date, "date of the P application", line, where));
    }
  };
  skip(4);
  rows(false);  // the fraction rows
  skip(2);
  rows(true);  // the P application schedule
  return days == 0 ? text : lines.joined();
}

std::vector<DateWarning> DateWarnings(const Experiment& x) {
  std::vector<DateWarning> w;
  const YearDay start = x.SimStart;
  const YearDay planting = x.PlantingDate;
  const bool planted = GrowsCrop(x) && x.PlantingCode == 'R' && IsDateValue(planting);
  if (planted) {
    const int after = util::DaysBetween(start, planting);
    const YearAndDay s = util::SplitYearDay(start);
    const YearDay yearOn = util::JoinYearDay(s.year + 1, std::min(s.day, util::DaysInYear(s.year + 1)));
    if (after < 0)
      w.push_back({DateWarningKind::kPlantingBeforeStart, &R::kPlanting, 0, -after,
                   "the planting date " + Shown(planting) + " lies " + Days(-after) +
                       " before the first simulated day " + Shown(start)});
    else if (util::DaysBetween(yearOn, planting) > 0)
      w.push_back({DateWarningKind::kPlantingLate, &R::kPlanting, 0, after,
                   "the planting date " + Shown(planting) + " lies " + Days(after) +
                       " after the first simulated day " + Shown(start) + ", more than a year"});
  }
  // One record of a list: its date, or its day after planting.
  auto check = [&](const RecordDef& def, int i, YearDay date, const std::string& label) {
    std::string record = std::string(def.words) + " " + std::to_string(i);
    if (HoldsDays(def, x)) {
      if (date < 0)
        w.push_back({DateWarningKind::kBeforePlanting, &def, i, -date,
                     record + " (" + label + std::to_string(date) +
                         " days after planting) lies before the planting: the run never applies it"});
      return;
    }
    if (!IsDateValue(date)) return;
    const int fromStart = util::DaysBetween(start, date);
    const int fromPlanting = planted ? util::DaysBetween(planting, date) : 0;
    if (fromStart < 0)
      w.push_back({DateWarningKind::kBeforeStart, &def, i, -fromStart,
                   record + " (" + label + Shown(date) + ") lies " + Days(-fromStart) +
                       " before the first simulated day " + Shown(start) + ": the run never applies it"});
    else if (fromPlanting < 0)
      w.push_back({DateWarningKind::kBeforePlanting, &def, i, -fromPlanting,
                   record + " (" + label + Shown(date) + ") lies " + Days(-fromPlanting) +
                       " before the planting date " + Shown(planting)});
  };
  auto usesRecords = [](char code) { return code == 'R' || code == 'D'; };
  if (x.WaterSwitch == 'Y' && std::string_view("AFRDPW").find(x.IrrigationCode) != std::string_view::npos) {
    for (int i = 1; i <= x.Irrigation.count; ++i) {
      char op[16];
      std::snprintf(op, sizeof op, "IR%03d, ", x.Irrigation.rec[i].OperationNumber % 1000);
      check(R::kIrrigation, i, x.Irrigation.rec[i].Date, op);
    }
  }
  if (x.NitrogenSwitch == 'Y' && usesRecords(x.FertilizerCode))
    for (int i = 1; i <= x.Fertilizer.count; ++i) check(R::kFertilizer, i, x.Fertilizer.rec[i].Date, "");
  if (x.NitrogenSwitch == 'Y' && usesRecords(x.ResidueCode))
    for (int i = 1; i <= x.Residue.count; ++i) check(R::kResidue, i, x.Residue.rec[i].Date, "");
  return w;
}

}  // namespace paddy::input

// Management that follows the planting: an experiment's dates moved by a
// number of days, the planting and every dated record together, and the
// dates that do not follow the planting (records before the planting or
// before the first simulated day), which a check reports. Pure functions of
// the texts and the experiment read from them: no file is opened.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "input/experiment.h"

namespace paddy::input {

// A shift of more days than this moves every date out of the years
// 1950-2049 the files' two-digit years stand for.
constexpr int kLongestShift = 36600;

// The fixed-column experiment `text` (named `name` in the reports) with its
// dates moved by `days` (earlier for days < 0): the first simulated day,
// the planting date, the initial residue date, the planting window, the last
// date of the harvest window, and every irrigation and flood, fertilizer,
// residue, chemical, tillage, environment modification and harvest record.
// Records given in days after planting (their list's code "D") stay as they
// are, and so do fields that hold no date (0, -99). A date crosses year ends
// as the calendar does (99 to 00); a planting window day of year stays a day
// of year while it lies in the year of the moved first day. Only the
// columns of the moved dates change: each is written as YYDDD, zero-filled.
// The text is read with the experiment reader before and after (a text it
// refuses is reported as in a run); a date moved out of the years 1950-2049
// is reported under "TOML" 4 at its line, naming shift.days.
std::string ShiftDates(const std::string& text, int days, const std::string& name);

// The chemical data file `text` with the dates of its phosphorus fertilizer
// schedule moved by `days`, in the rows of every treatment; every other byte
// stays. A table without its closing negative line or a first field that
// does not read is reported under "IPCHEM" as the phosphorus reader does.
std::string ShiftChemicalDates(const std::string& text, int days, const std::string& name);

// A date of the experiment that does not follow the planting.
enum class DateWarningKind : std::uint8_t {
  kPlantingBeforeStart,  // the planting date lies before the first simulated day
  kPlantingLate,         // the planting date lies more than a year after it
  kBeforeStart,          // a record lies before the first simulated day: never applied
  kBeforePlanting,       // a record lies before the planting date
};
struct DateWarning {
  DateWarningKind kind;
  const RecordDef* record;  // the record's list, or the planting record
  int index;                // the record's number in its list; 0 for the planting date
  int days;                 // how many days before (after, for kPlantingLate)
  std::string text;         // the warning in words
  // The same warning of the same record, whatever the dates.
  bool sameAs(const DateWarning& o) const {
    return kind == o.kind && record == o.record && index == o.index && days == o.days;
  }
};

// The warnings of `x` as read: the planting date (planting code R) before the
// first simulated day or more than a year after it; and each fertilizer and
// residue record (with nitrogen simulated) and each irrigation and flood
// record (with water simulated) that lies before the first simulated day, or
// else before the planting date. Records in days after planting warn when
// their day is negative.
std::vector<DateWarning> DateWarnings(const Experiment& x);

}  // namespace paddy::input

// Experiments in TOML: the fixed-column experiment file written as TOML with
// readable keys and units in comments, and back, through the same records
// and layouts the reader uses. Fixed -> TOML -> fixed gives the same bytes:
// a line whose spacing the program would not write itself is kept in the
// record's `line` key, and its fields keep their text while their values stand.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/file_system.h"

namespace paddy::input {

// Error numbers of the key "TOML" (the catalogue explains each).
constexpr int kTomlSyntax = 1;  // not valid TOML
constexpr int kTomlUnknownKey = 2;
constexpr int kTomlWrongType = 3;  // a value of the wrong type or form
constexpr int kTomlBadDate = 4;    // a date that does not exist
constexpr int kTomlTooMany = 5;    // more records than a list holds
constexpr int kTomlMissing = 6;    // a required value is missing
constexpr int kTomlNoFit = 7;      // a value that does not fit its field's columns
constexpr int kTomlNotText = 8;    // a fixed-column line the TOML form cannot hold

// True for a file name ending in ".toml" (any case).
bool IsTomlName(std::string_view path);

// The experiment file at `path` (fixed-column) as TOML text. The file is read
// by the experiment reader, so an experiment it refuses is reported as in a run.
std::string FixedToToml(const std::string& path);

// The TOML text `toml` (read from the file named `name`, for the reports) as
// the fixed-column experiment file. Every fault is reported through
// ReportError under "TOML" with the key and its line; nothing is returned then.
std::string TomlToFixed(std::string_view toml, const std::string& name);

// The experiment file at `path` (fixed-column, or TOML by its name) as
// fixed-column text. For a TOML file, `tomlLines` (when given) receives for
// every fixed line (from line 1) the TOML line it comes from.
std::string ExperimentText(const std::string& path, std::vector<int>* tomlLines = nullptr);
// The same through a run's files.
std::string ExperimentText(util::FileSystem& files, const std::string& path, std::vector<int>* tomlLines);

// The days a TOML experiment moves its dates by (`[shift] days = N`, applied
// to the fixed-column text it gives, see ShiftDates); 0 for a fixed-column file.
int ShiftDaysOf(const std::string& path);

// The experiment at `path` (fixed-column or TOML) as fixed-column text with
// one field changed: `key` is the TOML key of the field, with the record
// number for a list ("planting.date", "fertilizer.2.amount",
// "files.weather.name", "cultivar.juvenile_tt"); `value` is its text as in
// the fixed file or in TOML (a date as YYDDD, YYYY-DDD or YYYY-MM-DD, a
// switch as Y, N, true or false). The key "shift.days" sets the days every
// date is moved by, after the fields. An unknown key, a record beyond the
// list or a value that does not fit the field's columns is reported under
// "TOML".
std::string ExperimentWithField(const std::string& path, std::string_view key, std::string_view value);

// The fixed-column text of an experiment before `[shift] days` moved its
// dates, and those days: what a new shift.days moves instead, since a
// shift set again replaces the one the experiment had.
struct UnshiftedText {
  int days = 0;      // 0 when no shift moved the dates (`text` is then empty)
  std::string text;  // line ends as the moved text has them
};

// The same two on the experiment's text, as read from the file named `name`
// (TOML by its name): no file is read. With `unshifted`, also the text
// before its shift.
std::string ExperimentTextOf(const std::string& text, const std::string& name,
                             std::vector<int>* tomlLines = nullptr, UnshiftedText* unshifted = nullptr);
// `toml` tells the form of `text` (an experiment read from a TOML file and
// changed once is fixed-column text under its TOML name).
std::string ExperimentTextWithField(const std::string& text, const std::string& name, bool toml,
                                    std::string_view key, std::string_view value);
// The same with several fields changed, in their order, at one reading;
// with `unshifted`, also the text before its shift.
std::string ExperimentTextWithFields(const std::string& text, const std::string& name, bool toml,
                                     const std::vector<std::pair<std::string, std::string>>& fields,
                                     UnshiftedText* unshifted = nullptr);

}  // namespace paddy::input

// The pieces of the TOML form of the experiment file that its files share
// (experiment_toml.h is its public face): the keys of the form's own tables,
// one record's fields as its layout reads them, the writer of a record's
// fixed-column line, and the entry point of each job, one file each:
// toml_text.cpp (TOML text checked and parsed), toml_dates.cpp (date forms),
// fixed_line.cpp (a record's line from its TOML values), fixed_to_toml.cpp
// (the table of a fixed file), toml_writer.cpp (the table as TOML text),
// toml_to_fixed.cpp (the fixed file of a table) and toml_field_edit.cpp
// (fields changed by their keys). Nothing here is used outside src/input.
#pragma once

#include <toml++/toml.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/experiment.h"
#include "input/experiment_toml.h"
#include "util/file_system.h"
#include "util/text.h"

namespace paddy::input::toml_form {

namespace R = records;

// Keys of the form's own tables.
constexpr std::string_view kHeadings = "headings";
constexpr std::string_view kAfter = "after";                 // lines after the last record read
constexpr std::string_view kFinalNewline = "final_newline";  // false: the last line has no line end
constexpr std::string_view kLineEnds = "line_ends";          // "CRLF": the file's lines end so
constexpr std::string_view kLineKey = "line";                // a line as written, spacing kept
// The override that moves the experiment's dates: `[shift] days = N`.
constexpr std::string_view kShiftTable = "shift";
constexpr std::string_view kShiftDays = "days";
constexpr std::string_view kShiftKey = "shift.days";

// ---- one record's fields as its layout reads them --------------------------------------
constexpr int kMaxFields = 24;  // most fields of one record
struct Fields {
  std::array<int, kMaxFields> i{};
  std::array<double, kMaxFields> r{};
  std::array<Text<128>, kMaxFields> t{};
};
// Reads the fields of `def` from `line`; false when the line does not read.
bool ReadFields(const RecordDef& def, std::string_view line, Fields& f);

// ---- small helpers -------------------------------------------------------------------
using util::TrimRight;
// "column 20" or "columns 16-20".
std::string Columns(const FieldColumns& c);
// The parts of a dotted path ("files.data" -> files, data).
std::vector<std::string> SplitPath(std::string_view path);
// The table under the first `n` parts of `parts`, made where missing.
toml::table& SubTable(toml::table& root, const std::vector<std::string>& parts, std::size_t n);
// The value at a dotted path; null when it is not there.
const toml::node* NodeAt(const toml::table& root, std::string_view path);
// The record whose table (or list) is `path`; null for none.
const RecordDef* RecordAt(std::string_view path);
// The field of `def` under `key`; null for none.
const FieldDef* FieldOf(const RecordDef& def, std::string_view key);

// ---- numbers in the text of a field edit ---------------------------------------------------
enum class Parsed : std::uint8_t { kNumber, kNotNumber, kOutOfRange };
// Reads the whole of `text` as a number of out's type; a number beyond the
// range of that type is told apart, as a value no field's columns hold.
template <typename T>
Parsed ParseWhole(std::string_view text, T& out) {
  auto r = std::from_chars(text.data(), text.data() + text.size(), out);
  if (text.empty() || r.ptr != text.data() + text.size()) return Parsed::kNotNumber;
  if (r.ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
  return r.ec == std::errc() ? Parsed::kNumber : Parsed::kNotNumber;
}
// The same, with blanks around the number and a leading '+' allowed.
template <typename T>
Parsed ParseNumber(std::string_view t, T& out) {
  while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
  while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  return ParseWhole(t, out);
}

// ---- a record's fixed-column line (fixed_line.cpp) --------------------------------------
class FixedWriter {
 public:
  explicit FixedWriter(const std::string& file) : file_(file) {}

  // Ends the conversion under "TOML" `number`, naming `key` and the line of `at` (0 without).
  [[noreturn]] void fail(int number, const toml::node* at, std::string_view key,
                         const std::string& why) const;

  // The line of record `def` from the table `rec` (null: not given). The
  // record's `line`, when given, is the template whose fields keep their text
  // while it still reads as the value; else the columns no field covers hold
  // the record's usual text. `days`: the record's dates are days after
  // planting. `at` is the node errors point to when the table is missing.
  std::string line(const RecordDef& def, const toml::table* rec, std::string_view path, bool days,
                   const toml::node* at) const;

  // "path.key".
  static std::string Key(std::string_view path, std::string_view key);

  // Any character is kept in its column but a line end, which would split the line.
  void CheckText(const std::string& s, const toml::node* at, std::string_view key) const;

 private:
  std::string FieldText(const FieldDef& f, const FieldColumns& c, const toml::node& n, const std::string& key,
                        bool days) const;
  std::string IntText(long long v, int w, bool zeroFilled, const toml::node& n, const std::string& key) const;

  const std::string& file_;
};

// ---- date forms (toml_dates.cpp) ----------------------------------------------------------
// The keys of a date written as { year = 2001, day = 26 }.
constexpr std::string_view kYear = "year";
constexpr std::string_view kDay = "day";
// True for an integer that is a YYDDD date: a day that exists in its year.
bool IsDate(long long v);
// The TOML value of a YYDDD field as fixed -> TOML writes it: { year, day }
// for a date, the integer itself for anything else or for days after planting.
void PutDate(toml::table& t, std::string_view key, int v, bool days);
// The YYDDD integer of a TOML date value (`2001-01-26`, `{ year = 2001, day = 26 }`
// or the integer itself), and whether it is written zero-filled; a value
// that is no date, or days after planting given as a date, is refused through `w`.
struct DateValue {
  long long value = 0;
  bool zeroFilled = false;
};
DateValue DateOfNode(const toml::node& n, const std::string& key, bool days, const FixedWriter& w);
// Whether the TOML value `n` stands for the YYDDD integer `v` (a line's
// text is then kept as it is).
bool SameDate(const toml::node& n, long long v);
// The TOML value of a date given as text in a field edit: YYYY-MM-DD,
// YYYY-DDD or the YYDDD integer; refused through `w` under `key`.
void SetDateFromText(toml::table& rec, std::string_view field, const std::string& v, std::string_view key,
                     const FixedWriter& w);
// The day of a { year, day } value in words (", 26 Jan"), for the comment; empty for others.
std::string DateNote(const toml::node& n);

// ---- the jobs ---------------------------------------------------------------------------
// The experiment file at `path`, whole; "RICE" when it cannot be read (experiment_toml.cpp).
std::string ReadWhole(util::FileSystem& files, const std::string& path);
// TOML text checked for what the TOML reader must not be given, then
// parsed; every fault under "TOML" 1 (toml_text.cpp).
toml::table ParseToml(std::string_view text, const std::string& name);
// The table of the fixed-column file `whole`, read from `path` (fixed_to_toml.cpp).
toml::table TableOfFixed(const std::string& whole, const std::string& path);
// The table as TOML text with the fields' words, units and columns in
// comments; `source` names the fixed file in the first comment (toml_writer.cpp).
std::string TomlText(const toml::table& root, const std::string& source);
// Refuses every key that no record knows, naming it with its line (toml_to_fixed.cpp).
void CheckKeys(const FixedWriter& w, const toml::table& t, const std::string& path);
// The fixed-column file of the table; for every fixed line the TOML line it
// comes from in `tomlLines`, when given (toml_to_fixed.cpp).
// With `unshifted`, also the text as it stands before `[shift] days` moves
// its dates, and those days.
std::string FixedOfTable(const toml::table& root, const std::string& name, std::vector<int>* tomlLines,
                         UnshiftedText* unshifted = nullptr);
// Sets one field of the table by its key (see ExperimentWithField); every
// fault is reported through `w` (toml_field_edit.cpp).
void SetField(toml::table& root, const FixedWriter& w, std::string_view key, std::string_view value);

}  // namespace paddy::input::toml_form

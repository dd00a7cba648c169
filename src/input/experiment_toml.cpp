// The TOML form of the experiment file. Both directions go through the
// records of experiment_records.h: fixed -> TOML reads the file with the
// experiment reader and takes each traced line apart with its layout;
// TOML -> fixed writes each record with its layout, line by line in the
// reader's order. A value never changes on the way: a real is written with
// the layout's decimals when they give it back exactly, else with more, and
// a value that no text of its columns gives back is refused.
#include "input/experiment_toml.h"

#include <toml++/toml.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "input/date_shift.h"
#include "input/experiment.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/file_system.h"
#include "util/files.h"
#include "util/whole_file.h"

namespace paddy::input {
namespace {

namespace R = records;
using Op = util::Layout::Op;

constexpr std::string_view kHeadings = "headings";
constexpr std::string_view kAfter = "after";                 // lines after the last record read
constexpr std::string_view kFinalNewline = "final_newline";  // false: the last line has no line end
constexpr std::string_view kLineEnds = "line_ends";          // "CRLF": the file's lines end so
constexpr std::string_view kLineKey = "line";                // a line as written, spacing kept
constexpr int kMaxFields = 24;                               // most fields of one record
// The override that moves the experiment's dates: `[shift] days = N`.
constexpr std::string_view kShiftTable = "shift";
constexpr std::string_view kShiftDays = "days";
constexpr std::string_view kShiftKey = "shift.days";

// A TOML date as written, YYYY-MM-DD.
std::string IsoText(const toml::date& d) {
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(d.year), static_cast<int>(d.month),
                static_cast<int>(d.day));
  return text;
}

// ---- dates --------------------------------------------------------------------

// Two-digit years 50-99 are 1950-1999, 00-49 are 2000-2049.
int FullYear(int yy) {
  return yy < 50 ? 2000 + yy : 1900 + yy;
}

bool IsDate(long long v) {
  if (v < 1000 || v > 99999) return false;
  int yy = static_cast<int>(v / 1000), day = static_cast<int>(v % 1000);
  return day >= 1 && day <= util::DaysInYear(yy);
}

// ---- one record's fields as its layout reads them ---------------------------------

struct Fields {
  std::array<int, kMaxFields> i{};
  std::array<double, kMaxFields> r{};
  std::array<Text<128>, kMaxFields> t{};
};

bool ReadFields(const RecordDef& def, std::string_view line, Fields& f) {
  std::vector<util::Target> targets;
  for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
    std::size_t j = static_cast<std::size_t>(k - 1);
    Op op = ColumnsOf(def.layout, k).op;
    if (op == Op::Int)
      targets.emplace_back(f.i[j]);
    else if (op == Op::Text)
      targets.emplace_back(f.t[j]);
    else
      targets.emplace_back(f.r[j]);
  }
  return def.layout.read(line, std::span<const util::Target>(targets.data(), targets.size())).ok;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string Columns(const FieldColumns& c) {
  if (c.width <= 1) return "column " + std::to_string(c.first);
  return "columns " + std::to_string(c.first) + "-" + std::to_string(c.first + c.width - 1);
}

std::vector<std::string> SplitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t dot = path.find('.', start);
    parts.emplace_back(
        path.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return parts;
}

// The layout text "Fw.d".
std::string RealLayout(int w, int d) {
  std::string s(1, 'F');
  s += std::to_string(w);
  s += '.';
  s += std::to_string(d);
  return s;
}

// ---- writing the fixed-column lines ------------------------------------------------

class FixedWriter {
 public:
  explicit FixedWriter(const std::string& file) : file_(file) {}

  [[noreturn]] void fail(int number, const toml::node* at, std::string_view key,
                         const std::string& why) const {
    int line = at ? static_cast<int>(at->source().begin.line) : 0;
    util::FieldReport f;
    f.label = "Key";
    f.name = std::string(key) + ": " + why;
    util::ReportFieldError("TOML", number, file_, line, f);
  }

  // The line of record `def` from the table `rec` (null: not given). The
  // record's `line`, when given, is the template whose fields keep their text
  // while it still reads as the value; else the columns no field covers hold
  // the record's usual text. `at` is the node errors point to when the table
  // is missing.
  std::string line(const RecordDef& def, const toml::table* rec, std::string_view path, bool days,
                   const toml::node* at) const {
    const toml::node* lineNode = rec ? rec->get(kLineKey) : nullptr;
    std::string templ;
    bool kept = false;
    if (lineNode) {
      const std::string* s = lineNode->as_string() ? &lineNode->as_string()->get() : nullptr;
      if (!s) fail(kTomlWrongType, lineNode, Key(path, kLineKey), "a text is expected");
      CheckText(*s, lineNode, Key(path, kLineKey));
      templ = *s;
      kept = true;
    } else {
      templ = std::string(def.skeleton);
    }
    Fields tv;
    bool templateReads = kept && ReadFields(def, templ, tv);
    std::string out = templ;
    for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
      const FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
      FieldColumns c = ColumnsOf(def.layout, k);
      std::size_t from = static_cast<std::size_t>(c.first - 1), w = static_cast<std::size_t>(c.width);
      if (out.size() < from + w) out.resize(from + w, ' ');
      const toml::node* n = rec ? rec->get(f.key) : nullptr;
      std::string key = Key(path, f.key);
      std::string text;
      if (!n) {
        if (f.used && f.key != "path" && !kept)
          fail(kTomlMissing, rec ? static_cast<const toml::node*>(rec) : at, key,
               "a required value is missing");
        text = kept ? out.substr(from, w) : std::string(w, ' ');
      } else if (templateReads && SameValue(f, c, *n, tv, k, out.substr(from, w))) {
        text = out.substr(from, w);
      } else {
        text = FieldText(f, c, *n, key, days);
      }
      out.replace(from, w, text);
    }
    std::size_t keep = kept ? templ.size() : 0;
    while (out.size() > keep && out.back() == ' ') out.pop_back();
    return out;
  }

  static std::string Key(std::string_view path, std::string_view key) {
    std::string s(path);
    s += '.';
    s += key;
    return s;
  }

  // Any character is kept in its column but a line end, which would split the line.
  void CheckText(const std::string& s, const toml::node* at, std::string_view key) const {
    if (s.find_first_of("\r\n") != std::string::npos) fail(kTomlWrongType, at, key, "a line end in the text");
  }

 private:
  // The field's text in its columns for the TOML value `n`.
  std::string FieldText(const FieldDef& f, const FieldColumns& c, const toml::node& n, const std::string& key,
                        bool days) const {
    const int w = c.width;
    switch (f.kind) {
      case FieldKind::Int:
      case FieldKind::Digits: {
        const auto* v = n.as_integer();
        if (!v) fail(kTomlWrongType, &n, key, "an integer is expected");
        return IntText(v->get(), w, f.kind == FieldKind::Digits, n, key);
      }
      case FieldKind::Date: {
        // A date given as its integer is written zero-filled, as dates are.
        if (const auto* v = n.as_integer()) return IntText(v->get(), w, IsDate(v->get()), n, key);
        const toml::table* t = n.as_table();
        const auto* local = n.as_date();
        if ((!t && !local) || days)
          fail(kTomlWrongType, &n, key,
               days ? "days after planting are expected (an integer)"
                    : "a date (2001-01-26 or { year = 2001, day = 26 }) or an integer is expected");
        if (local) {
          const toml::date d = local->get();
          if (d.year < util::kFirstFullYear || d.year > util::kLastFullYear)
            fail(kTomlBadDate, &n, key, "the year must lie in 1950-2049");
          const int yy = d.year % 100;
          const int day = util::DayOfYear(yy, d.month, d.day);
          if (day == 0) fail(kTomlBadDate, &n, key, IsoText(d) + " does not exist");
          return IntText(yy * 1000LL + day, w, true, n, key);
        }
        const toml::node* y = t->get("year");
        const toml::node* d = t->get("day");
        if (!y || !y->as_integer())
          fail(kTomlMissing, y ? y : &n, Key(key, "year"), "an integer year is expected");
        if (!d || !d->as_integer())
          fail(kTomlMissing, d ? d : &n, Key(key, "day"), "an integer day is expected");
        long long year = y->as_integer()->get(), day = d->as_integer()->get();
        if (year < 1950 || year > 2049) fail(kTomlBadDate, y, key, "the year must lie in 1950-2049");
        int yy = static_cast<int>(year % 100);
        if (day < 1 || day > util::DaysInYear(yy))
          fail(kTomlBadDate, d, key,
               "day " + std::to_string(day) + " does not exist in " + std::to_string(year) + " (1 to " +
                   std::to_string(util::DaysInYear(yy)) + ")");
        return IntText(yy * 1000LL + day, w, true, n, key);
      }
      case FieldKind::Real: {
        double x = 0;
        if (const auto* v = n.as_floating_point())
          x = v->get();
        else if (const auto* iv = n.as_integer())
          x = static_cast<double>(iv->get());
        else
          fail(kTomlWrongType, &n, key, "a number is expected");
        if (!std::isfinite(x)) fail(kTomlWrongType, &n, key, "a finite number is expected");
        std::string t;
        if (!RealText(x, c, t)) {
          std::string why = "the value does not fit the ";
          why += std::to_string(w);
          why += ' ';
          why += Columns(c);
          fail(kTomlNoFit, &n, key, why + " of the field");
        }
        return t;
      }
      case FieldKind::Switch:
        if (const auto* b = n.as_boolean()) return std::string(1, b->get() ? 'Y' : 'N');
        [[fallthrough]];
      case FieldKind::Letter:
      case FieldKind::Text: {
        const auto* s = n.as_string();
        if (!s)
          fail(kTomlWrongType, &n, key,
               f.kind == FieldKind::Switch ? "true, false or a letter is expected"
                                           : "a text in quotes is expected");
        const std::string& v = s->get();
        CheckText(v, &n, key);
        if (static_cast<int>(TrimRight(v).size()) > w)
          fail(kTomlNoFit, &n, key,
               "\"" + v + "\" is longer than the " + std::to_string(w) + " " + Columns(c) + " of the field");
        std::string t(TrimRight(v));
        t.resize(static_cast<std::size_t>(w), ' ');
        return t;
      }
    }
    return std::string(static_cast<std::size_t>(w), ' ');
  }

  // The integer in the field's w columns, zero-filled when asked; refused
  // when it does not fit them.
  std::string IntText(long long v, int w, bool zeroFilled, const toml::node& n,
                      const std::string& key) const {
    // The magnitude in unsigned arithmetic: the most negative integer has no
    // positive counterpart.
    const unsigned long long magnitude =
        v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    std::string digits = std::to_string(magnitude);
    std::string t = v < 0 ? "-" + digits : digits;
    if (zeroFilled && v >= 0 && static_cast<int>(t.size()) < w)
      t.insert(0, static_cast<std::size_t>(w) - t.size(), '0');
    if (static_cast<int>(t.size()) > w)
      fail(kTomlNoFit, &n, key,
           std::to_string(v) + " does not fit the " + std::to_string(w) + " columns of the field");
    t.insert(0, static_cast<std::size_t>(w) - t.size(), ' ');
    return t;
  }

  // Does the template's text of field k still read as the TOML value?
  static bool SameValue(const FieldDef& f, const FieldColumns& c, const toml::node& n, const Fields& tv,
                        int k, std::string_view text) {
    std::size_t j = static_cast<std::size_t>(k - 1);
    switch (f.kind) {
      case FieldKind::Int:
      case FieldKind::Digits:
        return n.as_integer() && n.as_integer()->get() == tv.i[j];
      case FieldKind::Date:
        if (n.as_integer()) return n.as_integer()->get() == tv.i[j];
        if (const auto* local = n.as_date()) {
          const toml::date d = local->get();
          if (d.year < util::kFirstFullYear || d.year > util::kLastFullYear) return false;
          const int day = util::DayOfYear(d.year % 100, d.month, d.day);
          return day > 0 && (d.year % 100) * 1000 + day == tv.i[j];
        }
        if (const toml::table* t = n.as_table()) {
          const toml::node* y = t->get("year");
          const toml::node* d = t->get("day");
          if (!y || !d || !y->as_integer() || !d->as_integer()) return false;
          long long year = y->as_integer()->get(), day = d->as_integer()->get();
          if (year < 1950 || year > 2049 || day < 1 || day > 366) return false;
          return (year % 100) * 1000 + day == tv.i[j];
        }
        return false;
      case FieldKind::Real:
        if (n.as_floating_point()) return n.as_floating_point()->get() == tv.r[j];
        if (n.as_integer()) return static_cast<double>(n.as_integer()->get()) == tv.r[j];
        return false;
      case FieldKind::Switch:
        if (n.as_boolean()) return text.size() == 1 && text[0] == (n.as_boolean()->get() ? 'Y' : 'N');
        [[fallthrough]];
      case FieldKind::Letter:
      case FieldKind::Text:
        (void)c;
        return n.as_string() && TrimRight(n.as_string()->get()) == TrimRight(text);
    }
    return false;
  }

  // The shortest text in the field's columns that reads back as x exactly:
  // the layout's decimals first, then more, then fewer.
  static bool RealText(double x, const FieldColumns& c, std::string& out) {
    std::vector<int> tries{c.decimals};
    for (int d = c.decimals + 1; d < c.width; ++d) tries.push_back(d);
    for (int d = c.decimals - 1; d >= 0; --d) tries.push_back(d);
    std::string readText = RealLayout(c.width, c.decimals);
    util::Layout reader(readText);
    for (int d : tries) {
      std::string fmt = RealLayout(c.width, d);
      util::Layout one(fmt);
      std::string t;
      one.write(t, {x});
      t.pop_back();  // the line end
      if (t.find('*') != std::string::npos) continue;
      double back = 0;
      if (reader.read(t, {back}) && back == x) {
        out = t;
        return true;
      }
    }
    return false;
  }

  const std::string& file_;
};

// ---- the table from a traced fixed file --------------------------------------------

toml::table& SubTable(toml::table& root, const std::vector<std::string>& parts, std::size_t n) {
  toml::table* t = &root;
  for (std::size_t i = 0; i < n; ++i) {
    toml::node* next = t->get(parts[i]);
    if (!next) next = &t->insert_or_assign(parts[i], toml::table{}).first->second;
    t = next->as_table();
  }
  return *t;
}

const toml::node* NodeAt(const toml::table& root, std::string_view path) {
  const toml::table* t = &root;
  std::vector<std::string> parts = SplitPath(path);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const toml::node* next = t->get(parts[i]);
    if (!next || !next->as_table()) return nullptr;
    t = next->as_table();
  }
  return t->get(parts.back());
}

// True when `s` is UTF-8 text, which is all a TOML string can hold: no
// overlong forms, no surrogates, nothing beyond U+10FFFF.
bool IsUtf8(std::string_view s) {
  auto byte = [&](std::size_t i) { return i < s.size() ? static_cast<unsigned char>(s[i]) : 0u; };
  for (std::size_t i = 0; i < s.size();) {
    unsigned c = byte(i);
    int n = 0;
    unsigned lo = 0x80, hi = 0xBF;  // range of the second byte
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (byte(i + 1) < lo || byte(i + 1) > hi) return false;
    for (int k = 2; k <= n; ++k)
      if ((byte(i + static_cast<std::size_t>(k)) & 0xC0u) != 0x80u) return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

void PutField(toml::table& t, const FieldDef& f, const FieldColumns& c, const Fields& v, int k, bool days) {
  std::size_t j = static_cast<std::size_t>(k - 1);
  std::string_view text = TrimRight(v.t[j].view().substr(0, static_cast<std::size_t>(c.width)));
  switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Digits:
      t.insert_or_assign(f.key, static_cast<int64_t>(v.i[j]));
      break;
    case FieldKind::Date:
      if (!days && IsDate(v.i[j]))
        t.insert_or_assign(f.key, toml::table{{"year", FullYear(v.i[j] / 1000)}, {"day", v.i[j] % 1000}});
      else
        t.insert_or_assign(f.key, static_cast<int64_t>(v.i[j]));
      break;
    case FieldKind::Real:
      t.insert_or_assign(f.key, v.r[j]);
      break;
    case FieldKind::Switch:
      if (text == "Y" || text == "N") {
        t.insert_or_assign(f.key, text == "Y");
        break;
      }
      [[fallthrough]];
    case FieldKind::Letter:
    case FieldKind::Text:
      t.insert_or_assign(f.key, std::string(text));
      break;
  }
}

// The record's fields of `text` in `t`, and the line itself when the program
// would not write it so.
void PutRecord(toml::table& t, const RecordDef& def, const TracedLine& l, bool days,
               const FixedWriter& writer, const std::string& file) {
  std::string_view text = l.text, path = def.table;
  Fields v;
  ReadFields(def, text, v);
  for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
    FieldColumns c = ColumnsOf(def.layout, k);
    // A text field that cuts a character of several bytes in two is no text.
    if (c.op == Op::Text &&
        !IsUtf8(v.t[static_cast<std::size_t>(k - 1)].view().substr(0, static_cast<std::size_t>(c.width)))) {
      util::FieldReport why = DescribeField(def, k, text);
      why.name += " (it cuts a character of the line in two, which TOML cannot hold)";
      util::ReportFieldError("TOML", kTomlNotText, file, l.line, why);
    }
    PutField(t, def.fields[static_cast<std::size_t>(k - 1)], c, v, k, days);
  }
  bool same = false;
  try {
    same = writer.line(def, &t, path, days, nullptr) == text;
  } catch (const util::FatalError&) {
    same = false;  // a value the program writes only with the file's own text
  }
  if (!same) t.insert_or_assign(kLineKey, std::string(text));
}

// The most an experiment file may hold: the longest lists of records in
// either form take some hundred kilobytes.
constexpr std::size_t kExperimentFileLimit = std::size_t{4} << 20;

// The experiment file at `path`, whole; a name that cannot be opened, is no
// regular file or is too large for an experiment is reported under "RICE".
std::string ReadWhole(util::FileSystem& files, const std::string& path) {
  std::string text;
  const util::ReadOutcome r = files.readWhole(path, kExperimentFileLimit, text);
  if (r == util::ReadOutcome::kRead) return text;
  if (r == util::ReadOutcome::kNotOpened) util::ReportError("RICE", util::kCannotOpen, path, 0);
  util::FieldReport why;
  why.label = "Reason";
  why.name = "the file " + util::ReadOutcomeText(r, kExperimentFileLimit);
  util::ReportFieldError("RICE", util::kCannotOpen, path, 0, why);
}

toml::table TableOfFixed(const std::string& whole, const std::string& path) {
  // Every line must be text a TOML string can hold, with the line ends the
  // TOML form can give back (LF, or CRLF throughout).
  const bool crlf = whole.find("\r\n") != std::string::npos;
  int lineNo = 0;
  for (std::size_t at = 0; at < whole.size();) {
    std::size_t end = whole.find('\n', at);
    std::string_view line(whole.data() + at, (end == std::string::npos ? whole.size() : end) - at);
    ++lineNo;
    bool hasCr = !line.empty() && line.back() == '\r';
    if (hasCr) line.remove_suffix(1);
    util::FieldReport why;
    why.label = "Line";
    if (!IsUtf8(line)) why.name = "holds bytes that are not UTF-8 text, which TOML cannot hold";
    if (line.find_first_of("\r") != std::string_view::npos || (end != std::string::npos && hasCr != crlf))
      why.name = "has line ends that differ from the other lines";
    if (!why.name.empty()) util::ReportFieldError("TOML", kTomlNotText, path, lineNo, why);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The first year reads no file but the experiment itself.
  util::DiskFiles disk;
  util::InFile f;
  f.openText(disk, path, whole, "RICE");
  auto x = std::make_unique<Experiment>();
  x->FileName = path;
  ExperimentTrace trace;
  int run = 1;
  ReadExperiment(f, 1, run, *x, &trace);
  std::vector<std::string> after;
  std::string rest;
  while (f.readLine(rest)) after.push_back(rest);
  f.close();

  FixedWriter writer(path);
  toml::table root;
  toml::table headings;
  for (const TracedLine& l : trace) {
    const RecordDef& def = *l.def;
    if (def.kind == RecordKind::Heading) {
      if (l.text != def.skeleton) headings.insert_or_assign(def.table, l.text);
      continue;
    }
    std::vector<std::string> parts = SplitPath(def.table);
    toml::table& parent = SubTable(root, parts, parts.size() - 1);
    if (def.kind == RecordKind::Fixed) {
      toml::table& t = SubTable(parent, {parts.back()}, 1);
      PutRecord(t, def, l, false, writer, path);
    } else {
      toml::node* a = parent.get(parts.back());
      if (!a) a = &parent.insert_or_assign(parts.back(), toml::array{}).first->second;
      toml::table t;
      PutRecord(t, def, l, HoldsDays(def, *x), writer, path);
      a->as_array()->push_back(std::move(t));
    }
  }
  if (!after.empty()) {
    toml::array lines;
    for (const std::string& s : after) lines.push_back(s);
    headings.insert_or_assign(kAfter, std::move(lines));
  }
  if (!whole.empty() && whole.back() != '\n') headings.insert_or_assign(kFinalNewline, false);
  if (crlf) headings.insert_or_assign(kLineEnds, "CRLF");
  if (!headings.empty()) root.insert_or_assign(kHeadings, std::move(headings));
  return root;
}

// ---- TOML text ---------------------------------------------------------------------

std::string Quoted(std::string_view s) {
  std::string q = "\"";
  for (char ch : s) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (ch == '"' || ch == '\\') {
      q += '\\';
      q += ch;
    } else if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04X", u);
      q += buf;
    } else {
      q += ch;
    }
  }
  return q + "\"";
}

std::string Number(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

std::string ValueText(const toml::node& n) {
  if (const auto* i = n.as_integer()) return std::to_string(i->get());
  if (const auto* d = n.as_floating_point()) return Number(d->get());
  if (const auto* b = n.as_boolean()) return b->get() ? "true" : "false";
  if (const auto* s = n.as_string()) return Quoted(s->get());
  if (const auto* t = n.as_table()) {
    const toml::node* year = t->get("year");
    const toml::node* day = t->get("day");
    if (year && day && t->size() == 2)
      return "{ year = " + ValueText(*year) + ", day = " + ValueText(*day) + " }";
    std::string s = "{ ";
    bool first = true;
    for (auto&& [k, v] : *t) {
      if (!first) s += ", ";
      first = false;
      s += std::string(k.str()) + " = " + ValueText(v);
    }
    return s + " }";
  }
  return "\"\"";
}

std::string DateNote(const toml::node& n) {
  const toml::table* t = n.as_table();
  if (!t || !t->get("year") || !t->get("day")) return "";
  int year = static_cast<int>(t->get("year")->as_integer()->get());
  int day = static_cast<int>(t->get("day")->as_integer()->get());
  Text<3> month;
  int dom = 0;
  util::MonthAndDay(day, year % 100, month, dom);
  return ", " + std::to_string(dom) + " " + std::string(month.view());
}

void WriteEntry(std::string& out, std::string_view key, const std::string& value, const std::string& note) {
  std::string s = std::string(key) + " = " + value;
  if (!note.empty()) {
    if (s.size() < 34) s.resize(34, ' ');
    s += "  # " + note;
  }
  out += s + "\n";
}

void WriteRecord(std::string& out, const RecordDef& def, const toml::table& t) {
  for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
    const FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
    const toml::node* n = t.get(f.key);
    if (!n) continue;
    std::string note(f.words);
    if (f.kind == FieldKind::Date) note += DateNote(*n);
    note += "; " + Columns(ColumnsOf(def.layout, k));
    WriteEntry(out, f.key, ValueText(*n), note);
  }
  if (const toml::node* l = t.get(kLineKey))
    WriteEntry(out, kLineKey, ValueText(*l),
               "the line as written; its fields keep their text while their values stand");
}

std::string TomlText(const toml::table& root, const std::string& source) {
  std::string out;
  out += "# Experiment " + source + " as TOML, written by `paddy convert`.\n";
  out += "# Each table is one line of the fixed-column file and each key one of its\n";
  out += "# fields (name, unit and columns in the comment). Dates are a year and a day\n";
  out += "# of the year; switches are true (Y) or false (N). `paddy convert` writes the\n";
  out += "# fixed-column file back; `paddy FILE.toml I N 1` runs this file directly.\n";
  for (const RecordDef* def : R::kOrder) {
    if (def->kind == RecordKind::Heading) continue;
    const toml::node* n = NodeAt(root, def->table);
    if (!n) continue;
    if (def->kind == RecordKind::Fixed) {
      if (!n->as_table()) continue;
      out += "\n[" + std::string(def->table) + "]  # " + std::string(def->words) + "\n";
      WriteRecord(out, *def, *n->as_table());
    } else if (const toml::array* a = n->as_array()) {
      int k = 0;
      for (const toml::node& e : *a) {
        if (!e.as_table()) continue;
        out += "\n[[" + std::string(def->table) + "]]  # " + std::string(def->words) + " " +
               std::to_string(++k) + "\n";
        WriteRecord(out, *def, *e.as_table());
      }
    }
  }
  if (const toml::node* h = root.get(kHeadings); h && h->as_table()) {
    out += "\n[headings]  # lines the program does not read, where they differ from its usual ones\n";
    for (auto&& [k, v] : *h->as_table()) {
      if (const toml::array* a = v.as_array()) {
        out += std::string(k.str()) + " = [\n";
        for (const toml::node& e : *a) out += "  " + ValueText(e) + ",\n";
        out += "]\n";
      } else {
        WriteEntry(out, k.str(), ValueText(v), "");
      }
    }
  }
  return out;
}

// ---- TOML to fixed -------------------------------------------------------------------

const RecordDef* RecordAt(std::string_view path) {
  for (const RecordDef* s : R::kOrder)
    if (s->kind != RecordKind::Heading && s->table == path) return s;
  return nullptr;
}

bool IsTablePrefix(std::string_view path) {
  for (const RecordDef* s : R::kOrder) {
    if (s->kind == RecordKind::Heading) continue;
    std::string_view t = s->table;
    if (t.size() > path.size() && t.substr(0, path.size()) == path && t[path.size()] == '.') return true;
  }
  return false;
}

const FieldDef* FieldOf(const RecordDef& def, std::string_view key) {
  for (const FieldDef& f : def.fields)
    if (f.key == key) return &f;
  return nullptr;
}

// Refuses every key that no record knows, naming it with its line.
void CheckKeys(const FixedWriter& w, const toml::table& t, const std::string& path) {
  const RecordDef* own = RecordAt(path);
  for (auto&& [k, v] : t) {
    std::string key(k.str());
    std::string p = path.empty() ? key : path + "." + key;
    if (path.empty() && key == kShiftTable) {
      if (!v.as_table()) w.fail(kTomlWrongType, &v, p, "a table with the key days is expected");
      for (auto&& [sk, sv] : *v.as_table()) {
        if (sk.str() != kShiftDays)
          w.fail(kTomlUnknownKey, &sv, p + "." + std::string(sk.str()), "the shift has only days");
        if (!sv.as_integer())
          w.fail(kTomlWrongType, &sv, std::string(kShiftKey), "a whole number of days is expected");
      }
      continue;
    }
    if (path == kHeadings) {
      bool known = key == kAfter || key == kFinalNewline || key == kLineEnds;
      for (const RecordDef* s : R::kOrder)
        known = known || (s->kind == RecordKind::Heading && s->table == key);
      if (!known) w.fail(kTomlUnknownKey, &v, p, "no such heading");
      continue;
    }
    if (own) {
      const FieldDef* f = FieldOf(*own, key);
      if (f || key == kLineKey) {
        if (f && f->kind == FieldKind::Date && v.as_table())
          for (auto&& [dk, dv] : *v.as_table())
            if (dk.str() != "year" && dk.str() != "day")
              w.fail(kTomlUnknownKey, &dv, p + "." + std::string(dk.str()),
                     "a date has only a year and a day");
        continue;
      }
    }
    if (p == kHeadings || IsTablePrefix(p) || (RecordAt(p) && RecordAt(p)->kind == RecordKind::Fixed)) {
      if (!v.as_table()) w.fail(kTomlWrongType, &v, p, "a table is expected");
      CheckKeys(w, *v.as_table(), p);
      continue;
    }
    if (const RecordDef* list = RecordAt(p); list && list->kind == RecordKind::List) {
      const toml::array* a = v.as_array();
      if (!a) w.fail(kTomlWrongType, &v, p, "a list of tables [[" + p + "]] is expected");
      for (const toml::node& e : *a) {
        if (!e.as_table()) w.fail(kTomlWrongType, &e, p, "each record is a table");
        for (auto&& [ek, ev] : *e.as_table()) {
          const FieldDef* f = FieldOf(*list, ek.str());
          if (!f && ek.str() != kLineKey)
            w.fail(kTomlUnknownKey, &ev, p + "." + std::string(ek.str()), "no such field");
        }
      }
      continue;
    }
    w.fail(kTomlUnknownKey, &v, p, "no such key");
  }
}

// The heading's own text in [headings], when given.
const toml::node* HeadingNode(const toml::table& root, const RecordDef& def) {
  const toml::node* h = root.get(kHeadings);
  return h && h->as_table() ? h->as_table()->get(def.table) : nullptr;
}

std::string HeadingText(const FixedWriter& w, const toml::table& root, const RecordDef& def) {
  const toml::node* h = root.get(kHeadings);
  const toml::node* n = h && h->as_table() ? h->as_table()->get(def.table) : nullptr;
  if (!n) return std::string(def.skeleton);
  std::string key = std::string(kHeadings) + "." + std::string(def.table);
  if (!n->as_string()) w.fail(kTomlWrongType, n, key, "a text is expected");
  w.CheckText(n->as_string()->get(), n, key);
  return n->as_string()->get();
}

std::string CropCodeOf(const toml::table& root) {
  const toml::node* n = NodeAt(root, "crop.code");
  return n && n->as_string() ? std::string(TrimRight(n->as_string()->get())) : "";
}

std::string FixedOfTable(const toml::table& root, const std::string& name, std::vector<int>* tomlLines) {
  FixedWriter w(name);
  CheckKeys(w, root, "");
  // A list holds days after planting when its management code is "D".
  auto holdsDays = [&](const RecordDef& def) {
    if (def.daysCode.empty()) return false;
    const toml::node* n = NodeAt(root, std::string(R::kManagement.table) + "." + std::string(def.daysCode));
    return n && n->as_string() && n->as_string()->get() == "D";
  };
  const std::string crop = CropCodeOf(root);
  std::string out;
  auto emit = [&](const std::string& line, const toml::node* at) {
    out += line;
    out += '\n';
    if (tomlLines) tomlLines->push_back(at ? static_cast<int>(at->source().begin.line) : 0);
  };
  const RecordDef* previousList = nullptr;
  int previousCount = 0;      // soil layers
  int previousListCount = 0;  // records of the list just written
  std::string lastLayer;      // the last soil layer line
  for (const RecordDef* def : R::kOrder) {
    if ((def == &R::kCultivarHeading && crop == "FA") || (def == &R::kCultivar && crop != "RI")) {
      if (def == &R::kCultivar && NodeAt(root, def->table))
        w.fail(kTomlUnknownKey, NodeAt(root, def->table), def->table,
               "a cultivar record is read only for crop code RI");
      continue;
    }
    const toml::node* n = NodeAt(root, def->table);
    if (def->kind == RecordKind::Heading) {
      std::string text = HeadingText(w, root, *def);
      // A heading after a list must end it: it may not read as one more
      // record. The soil layers end at a smaller bottom, and a second soil
      // table of one line per layer ends without a look at the next line.
      bool fullSecondTable = previousList == &R::kSoilBottom && previousListCount == previousCount;
      if (def == &R::kSoilSeparator) {
        // It ends the layers by a bottom above the last one's; after 20
        // layers it must not read as a 21st.
        Fields sep, last;
        ReadFields(R::kSoilLayer, lastLayer, last);
        bool reads = ReadFields(R::kSoilLayer, text, sep);
        bool ends = previousListCount < R::kSoilLayer.capacity
                        ? reads && sep.r[0] < last.r[0]
                        : !(reads && sep.r[0] >= last.r[0] && sep.r[0] > 0);
        if (!ends)
          w.fail(kTomlWrongType, HeadingNode(root, *def),
                 std::string(kHeadings) + "." + std::string(def->table),
                 "the line after the last soil layer must read as a layer bottom above the last one");
      }
      if (previousList && previousList != &R::kSoilLayer && !fullSecondTable) {
        Fields probe;
        if (ReadFields(*previousList, text, probe))
          w.fail(kTomlWrongType, HeadingNode(root, *def),
                 std::string(kHeadings) + "." + std::string(def->table),
                 "the heading reads as one more " + std::string(previousList->words));
      }
      emit(text, HeadingNode(root, *def));
      previousList = nullptr;
      continue;
    }
    previousList = nullptr;
    if (def->kind == RecordKind::Fixed) {
      if (n && !n->as_table()) w.fail(kTomlWrongType, n, def->table, "a table is expected");
      emit(w.line(*def, n ? n->as_table() : nullptr, def->table, false, nullptr), n);
      continue;
    }
    const toml::array* a = n ? n->as_array() : nullptr;
    int count = a ? static_cast<int>(a->size()) : 0;
    int capacity = def->capacity;
    if (def == &R::kSoilBottom) capacity = previousCount;  // one line per soil layer at most
    if (count > capacity)
      w.fail(kTomlTooMany, &(*a)[static_cast<std::size_t>(capacity)], def->table,
             "more records than the list holds (" + std::to_string(capacity) + ")");
    for (int i = 0; i < count; ++i) {
      const toml::node& e = (*a)[static_cast<std::size_t>(i)];
      std::string path = std::string(def->table) + "." + std::to_string(i + 1);
      std::string line = w.line(*def, e.as_table(), path, holdsDays(*def), &e);
      if (def == &R::kSoilLayer) {
        // A bottom above the one before would end the layers there.
        Fields now, before;
        if (i > 0 && ReadFields(*def, line, now) && ReadFields(*def, lastLayer, before) &&
            now.r[0] < before.r[0])
          w.fail(kTomlWrongType, e.as_table()->get("bottom"), path + ".bottom",
                 "each layer's bottom must lie at or below the one above it");
        lastLayer = line;
      }
      emit(line, &e);
    }
    if (def == &R::kSoilLayer) {
      if (count < 1) w.fail(kTomlMissing, n, def->table, "the soil profile needs at least one layer");
      previousCount = count;
    }
    previousList = def;
    previousListCount = count;
  }
  const toml::node* h = root.get(kHeadings);
  const toml::table* ht = h && h->as_table() ? h->as_table() : nullptr;
  if (const toml::node* after = ht ? ht->get(kAfter) : nullptr) {
    std::string key = std::string(kHeadings) + "." + std::string(kAfter);
    if (!after->as_array()) w.fail(kTomlWrongType, after, key, "a list of texts is expected");
    for (const toml::node& e : *after->as_array()) {
      if (!e.as_string()) w.fail(kTomlWrongType, &e, key, "a list of texts is expected");
      w.CheckText(e.as_string()->get(), &e, key);
      emit(e.as_string()->get(), &e);
    }
  }
  if (const toml::node* shift = NodeAt(root, kShiftKey)) {
    const long long by = shift->as_integer()->get();
    if (by > kLongestShift || by < -kLongestShift)
      w.fail(kTomlBadDate, shift, kShiftKey,
             std::to_string(by) + " days moves every date out of the years 1950-2049");
    try {
      out = ShiftDates(out, static_cast<int>(by), name);
    } catch (util::FatalError& e) {
      // A date moved out of the years is the key's fault, told at its line.
      if (e.key() == "TOML") e.setLine(static_cast<int>(shift->source().begin.line));
      throw;
    }
  }
  if (const toml::node* le = ht ? ht->get(kLineEnds) : nullptr) {
    if (!le->as_string() || (le->as_string()->get() != "CRLF" && le->as_string()->get() != "LF"))
      w.fail(kTomlWrongType, le, "headings.line_ends", "\"CRLF\" or \"LF\" is expected");
    if (le->as_string()->get() == "CRLF") {
      std::string crlf;
      for (char c : out) {
        if (c == '\n') crlf += '\r';
        crlf += c;
      }
      out = crlf;
    }
  }
  if (const toml::node* fn = ht ? ht->get(kFinalNewline) : nullptr) {
    if (!fn->as_boolean()) w.fail(kTomlWrongType, fn, "headings.final_newline", "true or false is expected");
    if (!fn->as_boolean()->get() && !out.empty()) {
      out.pop_back();
      if (!out.empty() && out.back() == '\r') out.pop_back();
    }
  }
  return out;
}

// The deepest value of an experiment lies five keys and list places below
// the top of the file: the year of a date in a record of a list
// (irrigation.record, the record, date, year). The TOML reader (toml++ 3.3)
// reads tables, dotted keys and nested values by recursion, and a file
// nested some thousands deep runs out of stack inside it before any key can
// be refused as unknown; so text nested deeper than 16 is refused before it
// reads. 16 is over three times what an experiment needs, and deeper files
// hold keys no experiment has in any case.
constexpr int kDeepestToml = 16;

// What the TOML reader must not be given: its line, and what it is.
struct TextFault {
  int line = 0;  // 0: none
  std::string what;
};

// The first fault of `s` that is refused before the TOML reader reads it:
// a character beyond ASCII outside a one-line string or a comment (TOML
// allows such characters nowhere else, and toml++ 3.3 reaches an unreachable
// point on some of them where it looks for whitespace; a multi-line string is
// kept to ASCII for the same reason), or a value nested deeper than
// kDeepestToml. A value's depth counts every key and list place on its path
// from the top, however it is written: the parts of a [table] or [[list]]
// header (a list of tables adds its place), the dotted parts of a key, and
// each array [...] and inline table {...} it lies in. Strings and comments
// are passed over, whatever dots and brackets they hold. The count assumes
// the text is TOML; text that is not is refused by the reader.
TextFault CheckBeforeReading(std::string_view s) {
  enum class In : std::uint8_t { Code, Basic, Literal, LongBasic, LongLiteral, Comment } in = In::Code;
  struct Open {
    char kind;  // '[' an array, '{' an inline table
    int depth;  // of the array or table itself
  };
  std::array<Open, kDeepestToml + 1> open{};
  int opened = 0;
  int table = 0;          // depth of the table the keys of the lines below go into
  bool lineStart = true;  // only blanks since the line end, outside every array
  bool key = true;        // reading a key, whose dots separate its parts
  bool header = false;    // the key is a [table] or [[list]] header
  bool listHeader = false;
  int base = 0;   // depth of the table the key goes into
  int parts = 1;  // parts of the key so far
  int value = 0;  // depth of the value being read
  int line = 1;
  auto at = [&](std::size_t i, std::string_view t) { return s.substr(i, t.size()) == t; };
  auto deep = [&] {
    return TextFault{line, "nested deeper than " + std::to_string(kDeepestToml) +
                               " tables, dotted keys, lists and inline tables"};
  };
  const std::string nonAscii = "a character beyond ASCII outside a one-line string or a comment";
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\n') {
      ++line;
      if (in == In::Comment || in == In::Basic || in == In::Literal) in = In::Code;
      if (in == In::Code && opened == 0) {
        lineStart = key = true;
        header = false;
        base = table;
        parts = 1;
      }
      continue;
    }
    bool ascii = static_cast<unsigned char>(c) < 0x80;
    switch (in) {
      case In::Code: {
        if (!ascii) return {line, nonAscii};
        if (c == ' ' || c == '\t' || c == '\r') break;
        const bool first = lineStart;
        lineStart = false;
        if (c == '#') {
          in = In::Comment;
        } else if (at(i, "\"\"\"")) {
          in = In::LongBasic;
          i += 2;
        } else if (at(i, "\'\'\'")) {
          in = In::LongLiteral;
          i += 2;
        } else if (c == '"') {
          in = In::Basic;
        } else if (c == '\'') {
          in = In::Literal;
        } else if (c == '[' && first && opened == 0) {
          listHeader = at(i, "[[");
          if (listHeader) ++i;
          header = key = true;
          base = 0;
          parts = 1;
        } else if (c == '.' && key) {
          if (base + ++parts > kDeepestToml) return deep();
        } else if (c == ']' && header) {
          table = parts + (listHeader ? 1 : 0);
          if (table > kDeepestToml) return deep();
          header = key = false;
        } else if (c == '=' && key) {
          value = base + parts;
          key = false;
          if (value > kDeepestToml) return deep();
        } else if ((c == '[' || c == '{') && !key) {
          // What it holds lies one level below it.
          if (value + 1 > kDeepestToml || opened == static_cast<int>(open.size())) return deep();
          open[static_cast<std::size_t>(opened++)] = {c, value};
          if (c == '[') {
            ++value;
          } else {
            key = true;
            base = value;
            parts = 1;
          }
        } else if ((c == ']' || c == '}') && opened > 0) {
          --opened;
          key = false;
        } else if (c == ',' && opened > 0) {
          const Open& o = open[static_cast<std::size_t>(opened - 1)];
          if (o.kind == '[') {
            value = o.depth + 1;
          } else {
            key = true;
            base = o.depth;
            parts = 1;
          }
        }
        break;
      }
      case In::Basic:
        if (c == '\\' && i + 1 < s.size() && s[i + 1] != '\n')
          ++i;
        else if (c == '"')
          in = In::Code;
        break;
      case In::Literal:
        if (c == '\'') in = In::Code;
        break;
      case In::LongBasic:
      case In::LongLiteral:
        if (!ascii) return {line, nonAscii};
        if (in == In::LongBasic && c == '\\' && i + 1 < s.size() && s[i + 1] != '\n') {
          ++i;
        } else if (at(i, in == In::LongBasic ? "\"\"\"" : "\'\'\'")) {
          in = In::Code;
          i += 2;
        }
        break;
      case In::Comment:
        break;
    }
  }
  return {};
}

toml::table ParseToml(std::string_view text, const std::string& name) {
  if (TextFault fault = CheckBeforeReading(text); fault.line > 0) {
    util::FieldReport f;
    f.label = "TOML";
    f.name = fault.what;
    util::ReportFieldError("TOML", kTomlSyntax, name, fault.line, f);
  }
  try {
    return toml::parse(text, name);
  } catch (const toml::parse_error& e) {
    util::FieldReport f;
    f.label = "TOML";
    f.name = std::string(e.description());
    util::ReportFieldError("TOML", kTomlSyntax, name, static_cast<int>(e.source().begin.line), f);
  }
}

// Sets one field of the experiment's table by its key (see
// ExperimentWithField); every fault is reported through `w`.
void SetField(toml::table& root, FixedWriter& w, std::string_view key, std::string_view value) {
  if (key == kShiftKey) {
    long long days = 0;
    std::string_view t = value;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    auto r = std::from_chars(t.data(), t.data() + t.size(), days);
    if (t.empty() || r.ptr != t.data() + t.size() || r.ec != std::errc())
      w.fail(kTomlWrongType, nullptr, key, "\"" + std::string(value) + "\" is not a whole number of days");
    SubTable(root, {std::string(kShiftTable)}, 1).insert_or_assign(kShiftDays, static_cast<int64_t>(days));
    return;
  }
  // The record: a table path, or a list path and a record number.
  std::vector<std::string> parts = SplitPath(key);
  std::string field = parts.back();
  parts.pop_back();
  // A record number stands only between the list's table and the field
  // ("fertilizer.2.amount"); anywhere else a part of digits names no table.
  std::string tablePath, indexText;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    bool digits = !p.empty() && p.find_first_not_of("0123456789") == std::string::npos;
    if (digits && i > 0 && i + 1 == parts.size()) {
      indexText = p;
      continue;
    }
    tablePath += (tablePath.empty() ? "" : ".") + p;
  }
  const RecordDef* def = RecordAt(tablePath);
  const FieldDef* f = def ? FieldOf(*def, field) : nullptr;
  bool isList = def && def->kind == RecordKind::List;
  if (!f || isList == indexText.empty())
    w.fail(kTomlUnknownKey, nullptr, key,
           isList ? "a list field is named with its record number, as " + tablePath + ".1." + field
                  : "no such key");
  std::vector<std::string> tparts = SplitPath(tablePath);
  toml::table* rec = nullptr;
  if (isList) {
    toml::node* a = SubTable(root, tparts, tparts.size() - 1).get(tparts.back());
    int index = 0;
    std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
    if (!a || !a->as_array() || index < 1 || index > static_cast<int>(a->as_array()->size()))
      w.fail(kTomlUnknownKey, nullptr, key,
             "the experiment has " + std::to_string(a && a->as_array() ? a->as_array()->size() : 0) + " " +
                 std::string(def->words) + "s");
    rec = (*a->as_array())[static_cast<std::size_t>(index - 1)].as_table();
  } else {
    rec = &SubTable(root, tparts, tparts.size());
  }
  // The value text, taken as the field's kind.
  std::string v(value);
  // Reads the whole of `text` as a number of out's type; a number beyond the
  // range of that type is told apart, as a value no field's columns hold.
  enum class Parsed : std::uint8_t { kNumber, kNotNumber, kOutOfRange };
  auto parse = [](std::string_view text, auto& out) {
    auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (text.empty() || r.ptr != text.data() + text.size()) return Parsed::kNotNumber;
    if (r.ec == std::errc::result_out_of_range) return Parsed::kOutOfRange;
    return r.ec == std::errc() ? Parsed::kNumber : Parsed::kNotNumber;
  };
  // The same, with blanks around the number and a leading '+' allowed.
  auto number = [&](auto& out) {
    std::string_view t = v;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    return parse(t, out);
  };
  auto tooLarge = [&] {
    w.fail(kTomlNoFit, nullptr, key, "\"" + v + "\" does not fit the columns of the field");
  };
  long long iv = 0;
  double dv = 0;
  switch (f->kind) {
    case FieldKind::Int:
    case FieldKind::Digits: {
      Parsed p = number(iv);
      if (p == Parsed::kOutOfRange) tooLarge();
      if (p != Parsed::kNumber) w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not an integer");
      rec->insert_or_assign(f->key, static_cast<int64_t>(iv));
      break;
    }
    case FieldKind::Date: {
      std::size_t dash = v.find('-', 1);
      std::size_t second = dash == std::string::npos ? dash : v.find('-', dash + 1);
      if (second != std::string::npos) {
        // YYYY-MM-DD, as TOML writes a local date.
        long long year = 0, month = 0, day = 0;
        Parsed py = parse(std::string_view(v).substr(0, dash), year);
        Parsed pm = parse(std::string_view(v).substr(dash + 1, second - dash - 1), month);
        Parsed pd = parse(std::string_view(v).substr(second + 1), day);
        if (py != Parsed::kNumber || pm != Parsed::kNumber || pd != Parsed::kNumber || month < 1 ||
            month > 12 || day < 1 || day > 31 || year < 0 || year > 9999)
          w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a date YYYY-MM-DD");
        rec->insert_or_assign(f->key, toml::date{static_cast<uint16_t>(year), static_cast<uint8_t>(month),
                                                 static_cast<uint8_t>(day)});
      } else if (dash != std::string::npos) {
        long long year = 0, day = 0;
        Parsed py = parse(std::string_view(v).substr(0, dash), year);
        Parsed pd = parse(std::string_view(v).substr(dash + 1), day);
        if (py == Parsed::kNotNumber || pd == Parsed::kNotNumber)
          w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a date YYYY-DDD");
        if (py == Parsed::kOutOfRange || pd == Parsed::kOutOfRange)
          w.fail(kTomlBadDate, nullptr, key, "\"" + v + "\" is no day of the years 1950-2049");
        rec->insert_or_assign(f->key, toml::table{{"year", year}, {"day", day}});
      } else {
        Parsed p = number(iv);
        if (p == Parsed::kOutOfRange) tooLarge();
        if (p != Parsed::kNumber)
          w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a date YYDDD, YYYY-DDD or YYYY-MM-DD");
        rec->insert_or_assign(f->key, static_cast<int64_t>(iv));
      }
      break;
    }
    case FieldKind::Real: {
      Parsed p = number(dv);
      if (p == Parsed::kOutOfRange) tooLarge();
      if (p != Parsed::kNumber) w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a number");
      rec->insert_or_assign(f->key, dv);
      break;
    }
    case FieldKind::Switch:
      if (v == "true" || v == "false") {
        rec->insert_or_assign(f->key, v == "true");
        break;
      }
      [[fallthrough]];
    case FieldKind::Letter:
    case FieldKind::Text:
      rec->insert_or_assign(f->key, v);
      break;
  }
}

}  // namespace

bool IsTomlName(std::string_view path) {
  if (path.size() < 5) return false;
  std::string_view ext = path.substr(path.size() - 5);
  std::string lower;
  for (char c : ext) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == ".toml";
}

std::string FixedToToml(const std::string& path) {
  util::DiskFiles disk;
  return TomlText(TableOfFixed(ReadWhole(disk, path), path), path);
}

std::string TomlToFixed(std::string_view toml, const std::string& name) {
  return FixedOfTable(ParseToml(toml, name), name, nullptr);
}

std::string ExperimentText(const std::string& path, std::vector<int>* tomlLines) {
  util::DiskFiles disk;
  return ExperimentText(disk, path, tomlLines);
}

std::string ExperimentText(util::FileSystem& files, const std::string& path, std::vector<int>* tomlLines) {
  return ExperimentTextOf(ReadWhole(files, path), path, tomlLines);
}

std::string ExperimentTextOf(const std::string& text, const std::string& name, std::vector<int>* tomlLines) {
  if (IsTomlName(name)) return FixedOfTable(ParseToml(text, name), name, tomlLines);
  return text;
}

int ShiftDaysOf(const std::string& path) {
  if (!IsTomlName(path)) return 0;
  util::DiskFiles disk;
  toml::table root = ParseToml(ReadWhole(disk, path), path);
  const toml::node* shift = NodeAt(root, kShiftKey);
  return shift && shift->as_integer() ? static_cast<int>(shift->as_integer()->get()) : 0;
}

std::string ExperimentWithField(const std::string& path, std::string_view key, std::string_view value) {
  util::DiskFiles disk;
  return ExperimentTextWithField(ReadWhole(disk, path), path, IsTomlName(path), key, value);
}

std::string ExperimentTextWithField(const std::string& experiment, const std::string& path, bool toml,
                                    std::string_view key, std::string_view value) {
  return ExperimentTextWithFields(experiment, path, toml, {{std::string(key), std::string(value)}});
}

std::string ExperimentTextWithFields(const std::string& experiment, const std::string& path, bool toml,
                                     const std::vector<std::pair<std::string, std::string>>& fields) {
  toml::table root = toml ? ParseToml(experiment, path) : TableOfFixed(experiment, path);
  FixedWriter w(path);
  CheckKeys(w, root, "");  // every table where its record expects it
  for (const auto& [key, value] : fields) SetField(root, w, key, value);
  return FixedOfTable(root, path, nullptr);
}

}  // namespace paddy::input

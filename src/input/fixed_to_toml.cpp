// Fixed -> TOML: the experiment file read by the experiment reader, each
// traced line taken apart with its record's layout into the table of its
// TOML key; a line the program would not write so keeps its text under
// `line`, headings that differ from the usual ones go to [headings].
#include <memory>
#include <string>
#include <vector>

#include "input/toml_form.h"
#include "util/error.h"
#include "util/files.h"

namespace paddy::input::toml_form {
namespace {

using Op = util::Layout::Op;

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

// The value of field k of `v` in `t` under the field's key, as its kind is written.
void PutField(toml::table& t, const FieldDef& f, const FieldColumns& c, const Fields& v, int k, bool days) {
  std::size_t j = static_cast<std::size_t>(k - 1);
  std::string_view text = TrimRight(v.t[j].view().substr(0, static_cast<std::size_t>(c.width)));
  switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Digits:
      t.insert_or_assign(f.key, static_cast<int64_t>(v.i[j]));
      break;
    case FieldKind::Date:
      PutDate(t, f.key, v.i[j], days);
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

// Refuses a line that a TOML string cannot hold (bytes that are not UTF-8)
// or whose line end the TOML form cannot give back (LF, or CRLF throughout).
// True when the lines end in CRLF.
bool CheckLines(const std::string& whole, const std::string& path) {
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
  return crlf;
}

}  // namespace

toml::table TableOfFixed(const std::string& whole, const std::string& path) {
  const bool crlf = CheckLines(whole, path);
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

}  // namespace paddy::input::toml_form

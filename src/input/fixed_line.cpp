// A record's fixed-column line from its TOML values: each field's text in
// its columns, taken from the record's `line` template while that still
// reads as the value, else written from the value by the field's kind. A
// value that no text of its columns gives back is refused, never changed.
#include <cmath>
#include <string>
#include <vector>

#include "input/toml_form.h"
#include "util/error.h"

namespace paddy::input::toml_form {
namespace {

// The layout text "Fw.d".
std::string RealLayout(int w, int d) {
  std::string s(1, 'F');
  s += std::to_string(w);
  s += '.';
  s += std::to_string(d);
  return s;
}

// Does the template's text of field k still read as the TOML value?
bool SameValue(const FieldDef& f, const FieldColumns& c, const toml::node& n, const Fields& tv, int k,
               std::string_view text) {
  // Fields are numbered from 1, while the arrays of values start at 0.
  std::size_t j = static_cast<std::size_t>(k - 1);
  switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Digits:
      return n.as_integer() && n.as_integer()->get() == tv.i[j];
    case FieldKind::Date:
      return SameDate(n, tv.i[j]);
    case FieldKind::Real:
      // The comparison is exact, with no tolerance. An integer in the TOML also matches a real
      // field, so 5 stands for a template text that reads as 5.0.
      if (n.as_floating_point()) return n.as_floating_point()->get() == tv.r[j];
      if (n.as_integer()) return static_cast<double>(n.as_integer()->get()) == tv.r[j];
      return false;
    case FieldKind::Switch:
      // Only a capital Y or N alone in the columns matches a boolean; other text there is written
      // anew. A switch given as a string is compared as text below.
      if (n.as_boolean()) return text.size() == 1 && text[0] == (n.as_boolean()->get() ? 'Y' : 'N');
      [[fallthrough]];
    case FieldKind::Letter:
    case FieldKind::Text:
      (void)c;
      // Trailing blanks do not count, but leading ones do.
      return n.as_string() && TrimRight(n.as_string()->get()) == TrimRight(text);
  }
  return false;
}

// The shortest text in the field's columns that reads back as x exactly:
// the layout's decimals first, then more, then fewer.
bool RealText(double x, const FieldColumns& c, std::string& out) {
  // For width 5 and 2 decimals the order is 2, 3, 4, 1, 0.
  std::vector<int> tries{c.decimals};
  for (int d = c.decimals + 1; d < c.width; ++d) tries.push_back(d);
  for (int d = c.decimals - 1; d >= 0; --d) tries.push_back(d);
  // Each candidate is read back with the field's own layout, whatever decimals it was written
  // with, since that is how the finished line is read.
  std::string readText = RealLayout(c.width, c.decimals);
  util::Layout reader(readText);
  for (int d : tries) {
    std::string fmt = RealLayout(c.width, d);
    util::Layout one(fmt);
    std::string t;
    one.write(t, {x});
    t.pop_back();  // the line end
    // Stars fill the columns when the number is too wide for them.
    if (t.find('*') != std::string::npos) continue;
    double back = 0;
    // With width 5 and 1 decimal, 0.25 loses a digit on the first try and does not come back
    // equal; the second try, with 2 decimals, gives " 0.25" and is taken.
    if (reader.read(t, {back}) && back == x) {
      out = t;
      return true;
    }
  }
  return false;
}

}  // namespace

// Callers count on this not returning: they go on to use the pointer or value that was just
// refused.
void FixedWriter::fail(int number, const toml::node* at, std::string_view key, const std::string& why) const {
  int line = at ? static_cast<int>(at->source().begin.line) : 0;
  util::FieldReport f;
  f.label = "Key";
  f.name = std::string(key) + ": " + why;
  util::ReportFieldError("TOML", number, file_, line, f);
}

std::string FixedWriter::Key(std::string_view path, std::string_view key) {
  std::string s(path);
  s += '.';
  s += key;
  return s;
}

void FixedWriter::CheckText(const std::string& s, const toml::node* at, std::string_view key) const {
  // A line end inside a field would split the record into two fixed lines.
  if (s.find_first_of("\r\n") != std::string::npos) fail(kTomlWrongType, at, key, "a line end in the text");
}

// Lays the fields one by one over a start text, the record's own `line` or else the layout's
// skeleton, so whatever stands between the fields comes from there. `rec` may be null, which makes
// every field absent; `at` then gives the place for the report. PutRecord calls this before it
// sets `line`, to learn whether the values alone give the same text.
std::string FixedWriter::line(const RecordDef& def, const toml::table* rec, std::string_view path, bool days,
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
  // `tv` is filled only for a kept line, so it may be used only when this is true.
  bool templateReads = kept && ReadFields(def, templ, tv);
  std::string out = templ;
  for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
    const FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
    FieldColumns c = ColumnsOf(def.layout, k);
    std::size_t from = static_cast<std::size_t>(c.first - 1), w = static_cast<std::size_t>(c.width);
    // A template may end before the field does; the replacement below needs the columns to exist.
    if (out.size() < from + w) out.resize(from + w, ' ');
    const toml::node* n = rec ? rec->get(f.key) : nullptr;
    std::string key = Key(path, f.key);
    std::string text;
    if (!n) {
      if (f.used && f.key != "path" && !kept)
        fail(kTomlMissing, rec ? static_cast<const toml::node*>(rec) : at, key,
             "a required value is missing");
      // With a kept line an absent key leaves the template's text standing, even for a required
      // field; without one the field is blank.
      text = kept ? out.substr(from, w) : std::string(w, ' ');
    } else if (templateReads && SameValue(f, c, *n, tv, k, out.substr(from, w))) {
      text = out.substr(from, w);
    } else {
      text = FieldText(f, c, *n, key, days);
    }
    // The text has to be exactly w characters long, or the fields after it move out of their
    // columns.
    out.replace(from, w, text);
  }
  // Trailing blanks of a kept line are part of its text, so trimming stops at the template's
  // length. A line built from the skeleton loses all of them.
  std::size_t keep = kept ? templ.size() : 0;
  while (out.size() > keep && out.back() == ' ') out.pop_back();
  return out;
}

// The field's text in its columns for the TOML value `n`.
std::string FixedWriter::FieldText(const FieldDef& f, const FieldColumns& c, const toml::node& n,
                                   const std::string& key, bool days) const {
  const int w = c.width;
  switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Digits: {
      const auto* v = n.as_integer();
      if (!v) fail(kTomlWrongType, &n, key, "an integer is expected");
      return IntText(v->get(), w, f.kind == FieldKind::Digits, n, key);
    }
    case FieldKind::Date: {
      const DateValue d = DateOfNode(n, key, days, *this);
      return IntText(d.value, w, d.zeroFilled, n, key);
    }
    case FieldKind::Real: {
      double x = 0;
      if (const auto* v = n.as_floating_point())
        x = v->get();
      else if (const auto* iv = n.as_integer())
        x = static_cast<double>(iv->get());
      else
        fail(kTomlWrongType, &n, key, "a number is expected");
      // NaN never equals itself, so RealText would refuse it as a matter of width; it is named
      // here for what it is.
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
      // Padding on the right fills the columns. The length is counted in bytes, so a character of
      // two bytes takes two columns.
      std::string t(TrimRight(v));
      t.resize(static_cast<std::size_t>(w), ' ');
      return t;
    }
  }
  return std::string(static_cast<std::size_t>(w), ' ');
}

// The integer in the field's w columns, zero-filled when asked; refused
// when it does not fit them.
std::string FixedWriter::IntText(long long v, int w, bool zeroFilled, const toml::node& n,
                                 const std::string& key) const {
  // The magnitude in unsigned arithmetic: the most negative integer has no
  // positive counterpart.
  const unsigned long long magnitude =
      v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  std::string digits = std::to_string(magnitude);
  std::string t = v < 0 ? "-" + digits : digits;
  // With w = 5, a zero-filled 1005 becomes "01005". Negative numbers are padded with blanks only,
  // as zeros would land before the sign.
  if (zeroFilled && v >= 0 && static_cast<int>(t.size()) < w)
    t.insert(0, static_cast<std::size_t>(w) - t.size(), '0');
  // This check has to come before the padding below, where the unsigned difference would wrap
  // round for a text longer than w.
  if (static_cast<int>(t.size()) > w)
    fail(kTomlNoFit, &n, key,
         std::to_string(v) + " does not fit the " + std::to_string(w) + " columns of the field");
  // Numbers stand at the right of their columns: 42 in 5 columns is "   42".
  t.insert(0, static_cast<std::size_t>(w) - t.size(), ' ');
  return t;
}

}  // namespace paddy::input::toml_form

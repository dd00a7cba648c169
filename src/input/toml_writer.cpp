// The table of a fixed experiment as TOML text: one table per record in the
// file's order, each key with its field's words, unit and columns in a
// comment, dates with their day and month, then the [headings] the file
// keeps. TOML -> fixed reads it back to the same bytes.
#include <charconv>
#include <cstdio>
#include <string>

#include "input/toml_form.h"

namespace paddy::input::toml_form {
namespace {

// A TOML basic string: quotes and backslashes escaped, control characters as \uXXXX.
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

// The shortest text that reads back as x, with a point so that TOML reads a float.
std::string Number(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  std::string s(buf, r.ptr);
  if (s.find_first_of(".eE") == std::string::npos) s += ".0";
  return s;
}

// A value as TOML text; a date as { year = Y, day = D }.
std::string ValueText(const toml::node& n) {
  if (const auto* i = n.as_integer()) return std::to_string(i->get());
  if (const auto* d = n.as_floating_point()) return Number(d->get());
  if (const auto* b = n.as_boolean()) return b->get() ? "true" : "false";
  if (const auto* s = n.as_string()) return Quoted(s->get());
  if (const auto* t = n.as_table()) {
    const toml::node* year = t->get(kYear);
    const toml::node* day = t->get(kDay);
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

// One "key = value" line, its comment from column 37 on.
void WriteEntry(std::string& out, std::string_view key, const std::string& value, const std::string& note) {
  std::string s = std::string(key) + " = " + value;
  if (!note.empty()) {
    if (s.size() < 34) s.resize(34, ' ');
    s += "  # " + note;
  }
  out += s + "\n";
}

// The fields of a record's table in the order of its layout, then its kept line.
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

}  // namespace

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

}  // namespace paddy::input::toml_form

// paddy_tables: writes the program's own tables as JSON for the Python and R
// readers (python/paddy/program_tables.json): the output files' names and
// letters, the daily files' header lines and record layouts at both widths,
// SUMMARY.OUT's columns, the balance reports' layouts and row labels, and
// every record of the experiment file in its order with its TOML key,
// layout, line and fields (key, words, unit, kind, columns). It reads the
// tables the writers and the reader use, so the file cannot say otherwise.
//   paddy_tables [FILE]     (standard output without FILE)
#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/experiment_records.h"
#include "output/collect.h"
#include "output/layouts.h"
#include "output/output.h"

namespace {

using namespace paddy;
namespace R = input::records;

// ---- a JSON value and its text ---------------------------------------------------------

class Json {
 public:
  enum class Kind { Bool, Int, Text, List, Object };
  Json(bool b) : kind_(Kind::Bool), int_(b) {}               // NOLINT
  Json(int i) : kind_(Kind::Int), int_(i) {}                 // NOLINT
  Json(std::string_view s) : kind_(Kind::Text), text_(s) {}  // NOLINT
  Json(const char* s) : kind_(Kind::Text), text_(s) {}       // NOLINT
  static Json List() { return Json(Kind::List); }
  static Json Object() { return Json(Kind::Object); }
  template <typename T>
  static Json ListOf(const T& items) {
    Json l = List();
    for (const auto& i : items) l.add(Json(std::string_view(i)));
    return l;
  }

  Json& add(Json v) {
    items_.emplace_back(std::string(), std::move(v));
    return *this;
  }
  Json& set(std::string_view key, Json v) {
    items_.emplace_back(std::string(key), std::move(v));
    return *this;
  }

  // The text at `indent`: lists and objects of scalars on one line when it
  // stays short, anything else one item a line.
  std::string text(int indent = 0) const {
    if (kind_ == Kind::Bool) return int_ ? "true" : "false";
    if (kind_ == Kind::Int) return std::to_string(int_);
    if (kind_ == Kind::Text) return Quoted(text_);
    const bool object = kind_ == Kind::Object;
    const char* open = object ? "{" : "[";
    const char* close = object ? "}" : "]";
    if (items_.empty()) return std::string(open) + close;
    bool flat = true;
    for (const auto& [k, v] : items_)
      flat = flat && (v.kind_ != Kind::List || v.items_.empty()) && v.kind_ != Kind::Object;
    if (flat) {
      std::string line = open;
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) line += ", ";
        if (object) line += Quoted(items_[i].first) + ": ";
        line += items_[i].second.text();
      }
      line += close;
      if (indent + static_cast<int>(line.size()) <= kWidth) return line;
    }
    const std::string pad(static_cast<std::size_t>(indent + 2), ' ');
    std::string out = std::string(open) + "\n";
    for (std::size_t i = 0; i < items_.size(); ++i) {
      out += pad;
      if (object) out += Quoted(items_[i].first) + ": ";
      out += items_[i].second.text(indent + 2);
      out += i + 1 < items_.size() ? ",\n" : "\n";
    }
    return out + std::string(static_cast<std::size_t>(indent), ' ') + close;
  }

 private:
  static constexpr int kWidth = 200;  // longest line of a list or object written on one line
  explicit Json(Kind k) : kind_(k) {}

  // A JSON string. The output files hold single bytes beyond ASCII (0xB3, a
  // box-drawing bar); each is written as the code point of that byte, as
  // the readers decode the files (latin-1).
  static std::string Quoted(std::string_view s) {
    std::string q = "\"";
    for (char ch : s) {
      const unsigned char u = static_cast<unsigned char>(ch);
      if (ch == '"' || ch == '\\') {
        q += '\\';
        q += ch;
      } else if (u < 0x20 || u >= 0x7F) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", u);
        q += buf;
      } else {
        q += ch;
      }
    }
    return q + "\"";
  }

  Kind kind_;
  long long int_ = 0;
  std::string text_;
  std::vector<std::pair<std::string, Json>> items_;
};

// ---- the output files -------------------------------------------------------------------

std::string_view Text(const util::Layout& l) {
  return l.text();
}

Json OutputFiles() {
  Json files = Json::List();
  for (const R::OutputFileDef& f : R::kOutputFiles)
    files.add(Json::Object().set("name", f.defaultName).set("letter", std::string_view(&f.letter, 1)));
  return Json::Object().set("default_stem", R::kDefaultOutputStem).set("files", std::move(files));
}

Json DailyFiles() {
  Json daily = Json::List();
  for (int i = 0; i < output::kDailyFiles; ++i) {
    const auto f = static_cast<output::DailyFile>(i);
    const std::string_view name = output::DailyFileName(f);
    const output::DailyRecordLayouts& r = output::DailyRecordLayout(f);
    // The readers name the columns from the "@" line; the lines of units
    // above it are the program's to write, and only counted here.
    const std::vector<std::string_view> header = output::DailyHeaderLines(f);
    daily.add(Json::Object()
                  .set("kind", name.substr(0, name.find('.')))
                  .set("file", name)
                  .set("header_lines", static_cast<int>(header.size()))
                  .set("codes_line", header.back())
                  .set("full", Text(r.full))
                  .set("short", Text(r.brief))
                  .set("values", r.values)
                  .set("short_values", r.shortValues));
  }
  return daily;
}

Json Summary() {
  Json columns = Json::List();
  for (const output::SummaryColumn& c : output::SummaryColumns())
    columns.add(Json::Object()
                    .set("code", c.code)
                    .set("first", c.first)
                    .set("width", c.width)
                    .set("items", c.items)
                    .set("text", c.text));
  return Json::Object()
      .set("file", R::DefaultOutputName('S'))
      .set("codes_layout", Text(output::SummaryCodesLayout()))
      .set("record", Text(output::SummaryRecordLayout()))
      .set("columns", std::move(columns))
      .set("dates", Json::ListOf(output::SummaryDateCodes()));
}

Json WaterBalance() {
  const output::WaterBalanceLayouts& w = output::WaterBalanceLayout();
  return Json::Object()
      .set("file", output::kWaterBalanceFile)
      .set("title", Text(w.title))
      .set("soil_water", Text(w.soilWater))
      .set("soil_water_rows", Json::ListOf(w.soilWaterRows))
      .set("term", Text(w.term))
      .set("terms", Json::ListOf(w.terms))
      .set("balance", Text(w.balance));
}

Json NitrogenBalance() {
  const output::NitrogenBalanceLayouts& n = output::NitrogenBalanceLayout();
  return Json::Object()
      .set("file", output::kNitrogenBalanceFile)
      .set("dates", Text(n.dates))
      .set("row", Text(n.row))
      .set("rows", Json::ListOf(n.rows))
      .set("row_after_gap", Text(n.rowAfterGap))
      .set("rows_after_gap", Json::ListOf(n.rowsAfterGap))
      .set("plant_header", Text(n.plantHeader))
      .set("plant_row", Text(n.plantRow))
      .set("plant_rows", Json::ListOf(n.plantRows))
      .set("total_row", Text(n.totalRow))
      .set("total_rows", Json::ListOf(n.totalRows))
      .set("uptake_row", Text(n.uptakeRow));
}

// ---- the experiment file ------------------------------------------------------------------

const char* KindName(input::FieldKind k) {
  switch (k) {
    case input::FieldKind::Int:
      return "Int";
    case input::FieldKind::Real:
      return "Real";
    case input::FieldKind::Text:
      return "Text";
    case input::FieldKind::Switch:
      return "Switch";
    case input::FieldKind::Letter:
      return "Letter";
    case input::FieldKind::Date:
      return "Date";
    case input::FieldKind::Digits:
      break;
  }
  return "Digits";
}

const char* KindName(input::RecordKind k) {
  switch (k) {
    case input::RecordKind::Fixed:
      return "fixed";
    case input::RecordKind::List:
      return "list";
    case input::RecordKind::Heading:
      break;
  }
  return "heading";
}

// The unit of a number, as the field's words give it in their closing
// brackets: the text before the first ", " or "; " there ("cm" of "(cm, not
// used)"), when it is a unit (a note of a few words with no ":", not "not
// used" or "not read"); empty for texts, codes, dates and fields without one.
std::string_view UnitOf(const input::FieldDef& f) {
  if (f.kind != input::FieldKind::Int && f.kind != input::FieldKind::Real) return {};
  const std::string_view w = f.words;
  if (w.empty() || w.back() != ')') return {};
  const std::size_t open = w.rfind('(');
  if (open == std::string_view::npos) return {};
  std::string_view u = w.substr(open + 1, w.size() - open - 2);
  u = u.substr(0, std::min(u.find(", "), u.find("; ")));
  int words = 1;
  for (char c : u) words += c == ' ';
  if (u.empty() || u == "not used" || u == "not read" || u.find(':') != std::string_view::npos || words > 4)
    return {};
  return u;
}

Json Field(const input::RecordDef& def, int k) {
  const input::FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
  const input::FieldColumns c = input::ColumnsOf(def.layout, k);
  return Json::Object()
      .set("key", f.key)
      .set("words", f.words)
      .set("unit", UnitOf(f))
      .set("kind", KindName(f.kind))
      .set("used", f.used)
      .set("blank", f.blank)
      .set("first", c.first)
      .set("width", c.width);
}

Json Experiment() {
  Json records = Json::List();
  for (const input::RecordDef* def : R::kOrder) {
    Json fields = Json::List();
    for (int k = 1; k <= static_cast<int>(def->fields.size()); ++k) fields.add(Field(*def, k));
    records.add(Json::Object()
                    .set("table", def->table)
                    .set("kind", KindName(def->kind))
                    .set("words", def->words)
                    .set("layout", Text(def->layout))
                    .set("line", R::LineOf(*def))
                    .set("text", def->skeleton)
                    .set("capacity", def->capacity)
                    .set("days_code", def->daysCode)
                    .set("fields", std::move(fields)));
  }
  return records;
}

std::string Tables() {
  Json root = Json::Object();
  root.set("about",
           "The program's own tables, for its Python and R readers: the output files and their layouts, and "
           "the records of the experiment file in their order. Written by the program (paddy_tables); do not "
           "edit: cmake --build --preset release --target program_tables");
  root.set("output_files", OutputFiles());
  root.set("daily", DailyFiles());
  root.set("summary", Summary());
  root.set("water_balance", WaterBalance());
  root.set("nitrogen_balance", NitrogenBalance());
  root.set("experiment", Experiment());
  return root.text() + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  const std::string text = Tables();
  if (argc < 2) return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() ? 0 : 1;
  // A temporary file renamed over the file: never a part of the tables.
  const std::string path = argv[1], tmp = path + ".tmp";
  std::FILE* out = std::fopen(tmp.c_str(), "wb");
  bool ok = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
  ok = out && std::fclose(out) == 0 && ok && std::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) {
    std::remove(tmp.c_str());
    std::fprintf(stderr, "paddy_tables: cannot write %s\n", path.c_str());
    return 1;
  }
  return 0;
}

// TOML -> fixed: the table's keys checked against the records, then each
// record written with its layout, line by line in the file's order: a
// heading as given or as usual, a fixed record from its table, a list from
// its array of tables; then the lines after the last record, the shift of
// the dates, the line ends and the end of the last line. A table that would
// read back as another file (a heading that reads as one more record, soil
// layers out of depth order) is refused.
#include <string>
#include <vector>

#include "input/date_shift.h"
#include "input/toml_form.h"
#include "util/error.h"

namespace paddy::input::toml_form {
namespace {

// True when `path` is a table above some record's table ("files" of "files.data").
bool IsTablePrefix(std::string_view path) {
  for (const RecordDef* s : R::kOrder) {
    if (s->kind == RecordKind::Heading) continue;
    std::string_view t = s->table;
    if (t.size() > path.size() && t.substr(0, path.size()) == path && t[path.size()] == '.') return true;
  }
  return false;
}

// The heading's own text in [headings], when given.
const toml::node* HeadingNode(const toml::table& root, const RecordDef& def) {
  const toml::node* h = root.get(kHeadings);
  return h && h->as_table() ? h->as_table()->get(def.table) : nullptr;
}

// The heading's text: its own in [headings], else the usual one.
std::string HeadingText(const FixedWriter& w, const toml::table& root, const RecordDef& def) {
  const toml::node* n = HeadingNode(root, def);
  if (!n) return std::string(def.skeleton);
  std::string key = FixedWriter::Key(kHeadings, def.table);
  if (!n->as_string()) w.fail(kTomlWrongType, n, key, "a text is expected");
  w.CheckText(n->as_string()->get(), n, key);
  return n->as_string()->get();
}

// The crop code of the table, trailing blanks dropped (empty when none).
std::string CropCodeOf(const toml::table& root) {
  const std::string key = std::string(R::kCrop.table) + "." + std::string(R::kCropFields[0].key);
  const toml::node* n = NodeAt(root, key);
  return n && n->as_string() ? std::string(TrimRight(n->as_string()->get())) : "";
}

// The fixed-column text being written from a table, record by record in the
// file's order, with the TOML line of each fixed line when asked.
class FixedFile {
 public:
  FixedFile(const toml::table& root, const FixedWriter& w, std::vector<int>* tomlLines)
      : root_(root), w_(w), tomlLines_(tomlLines), crop_(CropCodeOf(root)) {}

  // Whether the file holds `def` for the table's crop; a cultivar record
  // given for a crop that has none is refused.
  bool holds(const RecordDef& def) const {
    if (HoldsRecord(def, crop_)) return true;
    if (&def == &R::kCultivar && NodeAt(root_, def.table))
      w_.fail(kTomlUnknownKey, NodeAt(root_, def.table), def.table,
              "a cultivar record is read only for crop code RI");
    return false;
  }

  // A heading after a list must end it: it may not read as one more record.
  // The soil layers end at a smaller bottom, and a second soil table of one
  // line per layer ends without a look at the next line.
  void heading(const RecordDef& def) {
    std::string text = HeadingText(w_, root_, def);
    const bool fullSecondTable = previousList_ == &R::kSoilBottom && previousListCount_ == layerCount_;
    if (&def == &R::kSoilSeparator) checkSeparator(def, text);
    if (previousList_ && previousList_ != &R::kSoilLayer && !fullSecondTable) {
      Fields probe;
      if (ReadFields(*previousList_, text, probe))
        w_.fail(kTomlWrongType, HeadingNode(root_, def),
                std::string(kHeadings) + "." + std::string(def.table),
                "the heading reads as one more " + std::string(previousList_->words));
    }
    emit(text, HeadingNode(root_, def));
    previousList_ = nullptr;
  }

  void fixed(const RecordDef& def) {
    previousList_ = nullptr;
    const toml::node* n = NodeAt(root_, def.table);
    if (n && !n->as_table()) w_.fail(kTomlWrongType, n, def.table, "a table is expected");
    emit(w_.line(def, n ? n->as_table() : nullptr, def.table, false, nullptr), n);
  }

  // The records of a list, no more than it holds; the second soil table has
  // a line per soil layer at most.
  void list(const RecordDef& def) {
    previousList_ = nullptr;
    const toml::node* n = NodeAt(root_, def.table);
    const toml::array* a = n ? n->as_array() : nullptr;
    int count = a ? static_cast<int>(a->size()) : 0;
    int capacity = &def == &R::kSoilBottom ? layerCount_ : def.capacity;
    if (count > capacity)
      w_.fail(kTomlTooMany, &(*a)[static_cast<std::size_t>(capacity)], def.table,
              "more records than the list holds (" + std::to_string(capacity) + ")");
    const bool days = holdsDays(def);
    for (int i = 0; i < count; ++i) {
      const toml::node& e = (*a)[static_cast<std::size_t>(i)];
      std::string path = std::string(def.table) + "." + std::to_string(i + 1);
      std::string line = w_.line(def, e.as_table(), path, days, &e);
      if (&def == &R::kSoilLayer) checkLayer(def, line, i, e, path);
      emit(line, &e);
    }
    if (&def == &R::kSoilLayer) {
      if (count < 1) w_.fail(kTomlMissing, n, def.table, "the soil profile needs at least one layer");
      layerCount_ = count;
    }
    previousList_ = &def;
    previousListCount_ = count;
  }

  // The lines after the last record, as [headings] keeps them.
  void after() {
    const toml::node* h = root_.get(kHeadings);
    const toml::table* ht = h && h->as_table() ? h->as_table() : nullptr;
    const toml::node* lines = ht ? ht->get(kAfter) : nullptr;
    if (!lines) return;
    std::string key = std::string(kHeadings) + "." + std::string(kAfter);
    if (!lines->as_array()) w_.fail(kTomlWrongType, lines, key, "a list of texts is expected");
    for (const toml::node& e : *lines->as_array()) {
      if (!e.as_string()) w_.fail(kTomlWrongType, &e, key, "a list of texts is expected");
      w_.CheckText(e.as_string()->get(), &e, key);
      emit(e.as_string()->get(), &e);
    }
  }

  std::string& text() { return out_; }

 private:
  void emit(const std::string& line, const toml::node* at) {
    out_ += line;
    out_ += '\n';
    if (tomlLines_) tomlLines_->push_back(at ? static_cast<int>(at->source().begin.line) : 0);
  }

  // A list holds days after planting when its management code is "D".
  bool holdsDays(const RecordDef& def) const {
    if (def.daysCode.empty()) return false;
    const toml::node* n = NodeAt(root_, std::string(R::kManagement.table) + "." + std::string(def.daysCode));
    return n && n->as_string() && n->as_string()->get() == "D";
  }

  // The separator ends the layers by a bottom above the last one's; after a
  // full profile it must not read as one more layer.
  void checkSeparator(const RecordDef& def, const std::string& text) const {
    Fields sep, last;
    ReadFields(R::kSoilLayer, lastLayer_, last);
    bool reads = ReadFields(R::kSoilLayer, text, sep);
    bool ends = previousListCount_ < R::kSoilLayer.capacity
                    ? reads && sep.r[0] < last.r[0]
                    : !(reads && sep.r[0] >= last.r[0] && sep.r[0] > 0);
    if (!ends)
      w_.fail(kTomlWrongType, HeadingNode(root_, def), std::string(kHeadings) + "." + std::string(def.table),
              "the line after the last soil layer must read as a layer bottom above the last one");
  }

  // A bottom (a layer's first field) above the one before would end the layers there.
  void checkLayer(const RecordDef& def, const std::string& line, int i, const toml::node& e,
                  const std::string& path) {
    Fields now, before;
    if (i > 0 && ReadFields(def, line, now) && ReadFields(def, lastLayer_, before) && now.r[0] < before.r[0])
      w_.fail(kTomlWrongType, e.as_table()->get(def.fields[0].key), FixedWriter::Key(path, def.fields[0].key),
              "each layer's bottom must lie at or below the one above it");
    lastLayer_ = line;
  }

  const toml::table& root_;
  const FixedWriter& w_;
  std::vector<int>* tomlLines_;
  const std::string crop_;
  std::string out_;
  const RecordDef* previousList_ = nullptr;  // the list just written, before the line that ends it
  int previousListCount_ = 0;                // its records
  int layerCount_ = 0;                       // soil layers
  std::string lastLayer_;                    // the last soil layer line
};

// `[shift] days`: every date of the text moved by that many days.
void ShiftText(std::string& out, const toml::table& root, const FixedWriter& w, const std::string& name) {
  const toml::node* shift = NodeAt(root, kShiftKey);
  if (!shift) return;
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

// The line ends and the end of the last line, as [headings] keeps them.
void LineEnds(std::string& out, const toml::table& root, const FixedWriter& w) {
  const toml::node* h = root.get(kHeadings);
  const toml::table* ht = h && h->as_table() ? h->as_table() : nullptr;
  if (const toml::node* le = ht ? ht->get(kLineEnds) : nullptr) {
    if (!le->as_string() || (le->as_string()->get() != "CRLF" && le->as_string()->get() != "LF"))
      w.fail(kTomlWrongType, le, FixedWriter::Key(kHeadings, kLineEnds), "\"CRLF\" or \"LF\" is expected");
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
    if (!fn->as_boolean())
      w.fail(kTomlWrongType, fn, FixedWriter::Key(kHeadings, kFinalNewline), "true or false is expected");
    if (!fn->as_boolean()->get() && !out.empty()) {
      out.pop_back();
      if (!out.empty() && out.back() == '\r') out.pop_back();
    }
  }
}

}  // namespace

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
            if (dk.str() != kYear && dk.str() != kDay)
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

std::string FixedOfTable(const toml::table& root, const std::string& name, std::vector<int>* tomlLines) {
  FixedWriter w(name);
  CheckKeys(w, root, "");
  FixedFile file(root, w, tomlLines);
  for (const RecordDef* def : R::kOrder) {
    if (!file.holds(*def)) continue;
    switch (def->kind) {
      case RecordKind::Heading:
        file.heading(*def);
        break;
      case RecordKind::Fixed:
        file.fixed(*def);
        break;
      case RecordKind::List:
        file.list(*def);
        break;
    }
  }
  file.after();
  std::string& out = file.text();
  ShiftText(out, root, w, name);
  LineEnds(out, root, w);
  return out;
}

}  // namespace paddy::input::toml_form

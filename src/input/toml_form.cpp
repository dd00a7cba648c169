// The pieces the files of the TOML form share: one record's fields read
// with its layout, and the paths of the form's tables and keys.
#include "input/toml_form.h"

#include <span>
#include <string>
#include <vector>

namespace paddy::input::toml_form {

using Op = util::Layout::Op;

// The three arrays of `f` run in parallel: field k uses slot k - 1 of the array its layout type
// selects. The targets refer straight into `f`, and a record may have at most kMaxFields fields.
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

std::string Columns(const FieldColumns& c) {
  if (c.width <= 1) return "column " + std::to_string(c.first);
  // First column 16 with width 5 gives "columns 16-20".
  return "columns " + std::to_string(c.first) + "-" + std::to_string(c.first + c.width - 1);
}

// The result is never empty, so callers may use back() unchecked: "" gives one empty part, and
// "a..b" keeps the empty one in the middle.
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

// Passing one less than the number of parts stops at the parent, as a list needs. Whatever already
// stands on the path must be a table.
toml::table& SubTable(toml::table& root, const std::vector<std::string>& parts, std::size_t n) {
  toml::table* t = &root;
  for (std::size_t i = 0; i < n; ++i) {
    toml::node* next = t->get(parts[i]);
    // Takes the node stored inside the parent, so the next step fills the tree of `root` and not a
    // copy.
    if (!next) next = &t->insert_or_assign(parts[i], toml::table{}).first->second;
    t = next->as_table();
  }
  return *t;
}

const toml::node* NodeAt(const toml::table& root, std::string_view path) {
  const toml::table* t = &root;
  std::vector<std::string> parts = SplitPath(path);
  // Stops before the last part, whose value may be of any kind; unlike SubTable, nothing is
  // created on the way.
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const toml::node* next = t->get(parts[i]);
    if (!next || !next->as_table()) return nullptr;
    t = next->as_table();
  }
  return t->get(parts.back());
}

const RecordDef* RecordAt(std::string_view path) {
  // Headings are passed over, so a path naming one gives null.
  for (const RecordDef* s : R::kOrder)
    if (s->kind != RecordKind::Heading && s->table == path) return s;
  return nullptr;
}

const FieldDef* FieldOf(const RecordDef& def, std::string_view key) {
  for (const FieldDef& f : def.fields)
    if (f.key == key) return &f;
  return nullptr;
}

}  // namespace paddy::input::toml_form

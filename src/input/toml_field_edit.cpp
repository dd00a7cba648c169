// Fields of an experiment changed by their TOML keys, as a batch's run
// table changes them: the key names a record's table (with the record's
// number for a list) and a field; the value's text is taken as the field's
// kind. The key "shift.days" sets the days every date is moved by.
#include <string>
#include <vector>

#include "input/toml_form.h"

namespace paddy::input::toml_form {
namespace {

// `[shift] days` from its text, a whole number of days.
void SetShift(toml::table& root, const FixedWriter& w, std::string_view key, std::string_view value) {
  long long days = 0;
  if (ParseNumber(value, days) != Parsed::kNumber)
    w.fail(kTomlWrongType, nullptr, key, "\"" + std::string(value) + "\" is not a whole number of days");
  SubTable(root, {std::string(kShiftTable)}, 1).insert_or_assign(kShiftDays, static_cast<int64_t>(days));
}

// The record a key names and its field: the record's table, made where it
// is missing, or the numbered record of a list, which must be there.
struct Named {
  toml::table* rec = nullptr;
  const FieldDef* field = nullptr;
};
Named RecordOfKey(toml::table& root, const FixedWriter& w, std::string_view key) {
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
  if (!isList) return {&SubTable(root, tparts, tparts.size()), f};
  toml::node* a = SubTable(root, tparts, tparts.size() - 1).get(tparts.back());
  int index = 0;
  std::from_chars(indexText.data(), indexText.data() + indexText.size(), index);
  if (!a || !a->as_array() || index < 1 || index > static_cast<int>(a->as_array()->size()))
    w.fail(kTomlUnknownKey, nullptr, key,
           "the experiment has " + std::to_string(a && a->as_array() ? a->as_array()->size() : 0) + " " +
               std::string(def->words) + "s");
  return {(*a->as_array())[static_cast<std::size_t>(index - 1)].as_table(), f};
}

}  // namespace

void SetField(toml::table& root, const FixedWriter& w, std::string_view key, std::string_view value) {
  if (key == kShiftKey) {
    SetShift(root, w, key, value);
    return;
  }
  const Named named = RecordOfKey(root, w, key);
  toml::table& rec = *named.rec;
  const FieldDef& f = *named.field;
  // The value text, taken as the field's kind.
  std::string v(value);
  auto tooLarge = [&] {
    w.fail(kTomlNoFit, nullptr, key, "\"" + v + "\" does not fit the columns of the field");
  };
  switch (f.kind) {
    case FieldKind::Int:
    case FieldKind::Digits: {
      long long iv = 0;
      Parsed p = ParseNumber(v, iv);
      if (p == Parsed::kOutOfRange) tooLarge();
      if (p != Parsed::kNumber) w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not an integer");
      rec.insert_or_assign(f.key, static_cast<int64_t>(iv));
      break;
    }
    case FieldKind::Date:
      SetDateFromText(rec, f.key, v, key, w);
      break;
    case FieldKind::Real: {
      double dv = 0;
      Parsed p = ParseNumber(v, dv);
      if (p == Parsed::kOutOfRange) tooLarge();
      if (p != Parsed::kNumber) w.fail(kTomlWrongType, nullptr, key, "\"" + v + "\" is not a number");
      rec.insert_or_assign(f.key, dv);
      break;
    }
    case FieldKind::Switch:
      if (v == "true" || v == "false") {
        rec.insert_or_assign(f.key, v == "true");
        break;
      }
      [[fallthrough]];
    case FieldKind::Letter:
    case FieldKind::Text:
      rec.insert_or_assign(f.key, v);
      break;
  }
}

}  // namespace paddy::input::toml_form

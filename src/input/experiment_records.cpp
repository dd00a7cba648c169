// Columns of the fields of the experiment file's records.
#include "input/experiment.h"

namespace paddy::input {

// Locates a record's k-th field by walking its layout: skips and tabs move the column position,
// data items advance it by their width and are counted until the k-th. DescribeField pairs that
// column range with the field's name and cuts the matching text from the line.
FieldColumns ColumnsOf(const util::Layout& layout, int k) {
  using Op = util::Layout::Op;
  int pos = 0, n = 0;
  for (int i = 0; i < layout.itemCount(); ++i) {
    const util::Layout::Item& it = layout.item(i);
    switch (it.op) {
      case Op::Skip:
        pos += it.a;
        break;
      case Op::Tab:
        // Tab columns are 1-based; pos counts the columns already passed.
        pos = it.a - 1;
        break;
      case Op::Int:
      case Op::Real:
      case Op::Exp:
      case Op::Text:
        if (++n == k) return {pos + 1, it.w, it.op, it.d == 0xFF ? 0 : it.d};
        pos += it.w;
        break;
      default:
        break;
    }
  }
  return {};
}

util::FieldReport DescribeField(const RecordDef& def, int k, std::string_view line) {
  util::FieldReport f;
  f.name = k >= 1 && k <= static_cast<int>(def.fields.size())
               ? std::string(def.fields[static_cast<std::size_t>(k - 1)].words)
               : std::string(def.words);
  FieldColumns c = ColumnsOf(def.layout, k);
  f.first = c.first;
  f.width = c.width;
  if (c.width > 0) {
    std::size_t from = static_cast<std::size_t>(c.first - 1);
    std::string text(from < line.size() ? line.substr(from, static_cast<std::size_t>(c.width)) : "");
    // A short line is padded with blanks to the full width.
    text.resize(static_cast<std::size_t>(c.width), ' ');
    f.text = text;
  }
  return f;
}

}  // namespace paddy::input

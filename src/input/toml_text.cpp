// TOML text before and while it is read: what the TOML reader must not be
// given (characters beyond ASCII outside strings and comments, nesting far
// deeper than any experiment) is refused at its line first, then the text
// is parsed; every fault is "TOML" 1 with the reader's own description.
#include <array>
#include <string>

#include "input/toml_form.h"
#include "util/error.h"

namespace paddy::input::toml_form {
namespace {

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

}  // namespace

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

}  // namespace paddy::input::toml_form

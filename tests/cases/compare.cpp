// Tolerant comparison of fixed-column outputs and reports.
#include "cases/compare.h"

#include <cmath>
#include <sstream>
#include <vector>

namespace paddy::test {
namespace {

std::vector<std::string> SplitLines(const std::string& s) {
  std::vector<std::string> v;
  std::string cur;
  for (char c : s) {
    if (c == '\n') {
      v.push_back(cur);
      cur.clear();
    } else if (c != '\r') {
      cur += c;
    }
  }
  if (!cur.empty()) v.push_back(cur);
  return v;
}

struct Token {
  bool number = false;
  std::string text;
  double value = 0;
  double unit = 1;  // one unit of the last printed digit
  int column = 0;
};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Numbers (optional sign, digits, point, exponent) and the text between them,
// each with the column it starts in; the blanks between them are placed by
// those columns.
std::vector<Token> Tokens(const std::string& line) {
  std::vector<Token> v;
  std::size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ') {
      ++i;
      continue;
    }
    std::size_t j = i;
    bool sign = (c == '-' || c == '+') && i + 1 < line.size() &&
                (IsDigit(line[i + 1]) || (line[i + 1] == '.' && i + 2 < line.size() && IsDigit(line[i + 2])));
    if (IsDigit(c) || sign || (c == '.' && i + 1 < line.size() && IsDigit(line[i + 1]))) {
      if (sign) ++j;
      int decimals = 0;
      bool point = false;
      while (j < line.size() && (IsDigit(line[j]) || (line[j] == '.' && !point))) {
        if (line[j] == '.')
          point = true;
        else if (point)
          ++decimals;
        ++j;
      }
      int exponent = 0;
      if (j + 1 < line.size() && (line[j] == 'E' || line[j] == 'e') &&
          (line[j + 1] == '-' || line[j + 1] == '+' || IsDigit(line[j + 1]))) {
        std::size_t k = j + 1;
        if (line[k] == '-' || line[k] == '+') ++k;
        std::size_t start = k;
        while (k < line.size() && IsDigit(line[k])) ++k;
        if (k > start) {
          exponent = std::stoi(line.substr(j + 1, k - j - 1));
          j = k;
        }
      }
      Token t;
      t.number = true;
      t.text = line.substr(i, j - i);
      t.value = std::strtod(t.text.c_str(), nullptr);
      t.unit = std::pow(10.0, exponent - decimals);
      t.column = static_cast<int>(i) + 1;
      v.push_back(t);
      i = j;
    } else {
      Token t;
      while (j < line.size() && line[j] != ' ' && !IsDigit(line[j]) &&
             !(line[j] == '-' && j + 1 < line.size() && IsDigit(line[j + 1])))
        ++j;
      if (j == i) ++j;
      t.text = line.substr(i, j - i);
      t.column = static_cast<int>(i) + 1;
      v.push_back(t);
      i = j;
    }
  }
  return v;
}

int EndColumn(const Token& t) {
  return t.column + static_cast<int>(t.text.size()) - 1;
}

// The files are read by column: a field must end where the expected one ends,
// and a number may differ by one unit of the finer of the two printed values.
bool Close(const Token& a, const Token& b) {
  if (a.number != b.number || EndColumn(a) != EndColumn(b)) return false;
  if (!a.number) return a.text == b.text;
  double unit = std::min(a.unit, b.unit);
  return std::fabs(a.value - b.value) <= unit * 1.0001;
}

std::string HeaderAt(const std::vector<std::string>& lines, std::size_t upTo, int column) {
  for (std::size_t k = upTo + 1; k-- > 0;) {
    const std::string& h = lines[k];
    if (h.empty() || h[0] != '@') continue;
    // The code whose field ends at or after the column.
    std::size_t c = static_cast<std::size_t>(column - 1);
    std::size_t start = c < h.size() ? c : h.size();
    while (start > 0 && h[start - 1] != ' ') --start;
    std::size_t end = start;
    while (end < h.size() && h[end] != ' ') ++end;
    if (end == start && c < h.size()) {
      end = c;
      while (end < h.size() && h[end] == ' ') ++end;
      start = end;
      while (end < h.size() && h[end] != ' ') ++end;
    }
    return h.substr(start, end - start);
  }
  return "";
}

}  // namespace

Difference CompareOutputs(const std::string& expected, const std::string& actual) {
  std::vector<std::string> e = SplitLines(expected), a = SplitLines(actual);
  std::size_t n = std::max(e.size(), a.size());
  for (std::size_t k = 0; k < n; ++k) {
    Difference d;
    d.line = static_cast<int>(k) + 1;
    d.expected = k < e.size() ? e[k] : "<no line>";
    d.actual = k < a.size() ? a[k] : "<no line>";
    if (k >= e.size() || k >= a.size()) {
      d.same = false;
      return d;
    }
    std::vector<Token> te = Tokens(e[k]), ta = Tokens(a[k]);
    std::size_t m = std::max(te.size(), ta.size());
    for (std::size_t i = 0; i < m; ++i) {
      if (i < te.size() && i < ta.size() && Close(te[i], ta[i])) continue;
      d.same = false;
      d.column = i < te.size() ? te[i].column : (i < ta.size() ? ta[i].column : 1);
      d.header = HeaderAt(e, k, d.column);
      return d;
    }
    // A blank field is a field too: trailing blanks must match as well.
    if (e[k].size() != a[k].size()) {
      d.same = false;
      d.column = static_cast<int>(std::min(e[k].size(), a[k].size())) + 1;
      d.header = HeaderAt(e, k, d.column);
      return d;
    }
  }
  return {};
}

std::string Describe(const Difference& d) {
  std::ostringstream s;
  s << "first difference at line " << d.line << ", column " << d.column;
  if (!d.header.empty()) s << " (" << d.header << ")";
  s << "\n  expected: " << d.expected << "\n  actual:   " << d.actual;
  return s.str();
}

}  // namespace paddy::test

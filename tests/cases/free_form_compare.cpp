// Word-by-word comparison of free-form files of single-precision values.
#include "cases/free_form_compare.h"

#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace paddy::test {
namespace {

// Both texts are cut into lines and each pair of lines into words, paired by position, so the
// width of the blanks between words does not count. The walk stops at the first pair that Close
// refuses and returns its place; the default result, with same still true, comes back only after
// all lines have matched.
std::vector<std::string> Lines(const std::string& s) {
  std::vector<std::string> v;
  std::istringstream in(s);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    v.push_back(line);
  }
  return v;
}

struct Word {
  std::string text;
  int column = 0;  // 1-based column where it starts
};

std::vector<Word> Words(const std::string& line) {
  std::vector<Word> v;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    std::size_t j = line.find(' ', i);
    if (j == std::string::npos) j = line.size();
    v.push_back({line.substr(i, j - i), static_cast<int>(i) + 1});
    i = j;
  }
  return v;
}

// The number must fill the whole word: "1.5x" stops at the x and is refused, as are out-of-range
// values.
bool ReadFloat(const std::string& w, float& v) {
  auto r = std::from_chars(w.data(), w.data() + w.size(), v);
  return r.ec == std::errc() && r.ptr == w.data() + w.size() && std::isfinite(v);
}

bool WrittenAsInteger(const std::string& w) {
  return w.find_first_of(".eE") == std::string::npos;
}

bool Close(const std::string& e, const std::string& a) {
  if (e == a) return true;
  float x = 0, y = 0;
  if (!ReadFloat(e, x) || !ReadFloat(a, y)) return false;
  if (WrittenAsInteger(e) && WrittenAsInteger(a)) return false;
  const double X = x, Y = y;
  return std::fabs(X - Y) <= kFreeFormRelative * std::max(std::fabs(X), std::fabs(Y));
}

}  // namespace

Difference CompareFreeForm(const std::string& expected, const std::string& actual) {
  std::vector<std::string> e = Lines(expected), a = Lines(actual);
  for (std::size_t k = 0; k < std::max(e.size(), a.size()); ++k) {
    Difference d;
    d.same = false;
    d.line = static_cast<int>(k) + 1;
    d.expected = k < e.size() ? e[k] : "<no line>";
    d.actual = k < a.size() ? a[k] : "<no line>";
    // A line present on one side only leaves the column at 0.
    if (k >= e.size() || k >= a.size()) return d;
    std::vector<Word> we = Words(e[k]), wa = Words(a[k]);
    for (std::size_t i = 0; i < std::max(we.size(), wa.size()); ++i) {
      if (i < we.size() && i < wa.size() && Close(we[i].text, wa[i].text)) continue;
      d.column = i < we.size() ? we[i].column : wa[i].column;
      return d;
    }
  }
  return {};
}

}  // namespace paddy::test

// Blanks at the ends of a text: the padding of fixed-column fields (kept on
// the right) and of the cells people type (on either side).
#pragma once

#include <string_view>

namespace paddy::util {

// The text without its trailing blanks.
constexpr std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The text without its leading and trailing blanks.
constexpr std::string_view Trim(std::string_view s) {
  s = TrimRight(s);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace paddy::util

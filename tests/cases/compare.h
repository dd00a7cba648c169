// Comparison of an output file with its expected version: line by line and
// field by field, every field ending in the same column, text exactly,
// numbers within one unit of the finer last printed digit of the two.
#pragma once

#include <string>

namespace paddy::test {

struct Difference {
  bool same = true;
  int line = 0;                  // 1-based line of the first difference
  int column = 0;                // 1-based column where it starts
  std::string header;            // the "@" column code above it, when the file has one
  std::string expected, actual;  // the two lines
};

Difference CompareOutputs(const std::string& expected, const std::string& actual);
std::string Describe(const Difference& d);

}  // namespace paddy::test

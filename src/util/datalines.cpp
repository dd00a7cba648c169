// Data-line readers over the line kinds of the input files.
#include "util/datalines.h"

#include "util/console.h"

namespace paddy::util {
namespace {

// An empty string counts as blank, and characters from position n on are not looked at.
bool BlankUpTo(const std::string& s, std::size_t n) {
  for (std::size_t i = 0; i < s.size() && i < n; ++i)
    if (s[i] != ' ' && s[i] != '\t') return false;
  return true;
}

}  // namespace

int ReadDataLine(InFile& file, int& lineCount, std::string& buffer) {
  while (true) {
    if (!file.readLine(buffer)) return kEndOfFile;
    ++lineCount;
    if (!buffer.empty() && buffer[0] == '*') return kSectionLine;
    if (!buffer.empty() && (buffer[0] == '!' || buffer[0] == '@')) continue;
    // Text that starts only after column 80 does not make a data line; ReadTableLine below tests
    // the whole line instead.
    if (BlankUpTo(buffer, 80)) continue;
    return kDataLine;
  }
}

int ReadTableLine(InFile& file, int& lineCount, std::string& buffer) {
  int status = kDataLine;
  while (true) {
    if (!file.readLine(buffer)) return kEndOfFile;
    ++lineCount;
    if (!buffer.empty() && buffer[0] == '*') {
      // The section line is not returned itself; its status stays set for the next data line,
      // while a header line returns its own status even after a section.
      status = kSectionLine;
      continue;
    }
    if (!buffer.empty() && buffer[0] == '@') return kHeaderLine;
    if (!buffer.empty() && buffer[0] == '!') continue;
    if (BlankUpTo(buffer, buffer.size())) continue;
    return status;
  }
}

bool FindSection(InFile& file, std::string& name, int& lineCount) {
  // Both sides are cut or padded to six characters, so short names match and the rest of the line
  // is ignored.
  name.resize(6, ' ');
  for (char& c : name) c = UpperCase(c);
  // Counting starts at 1 and grows on each mismatch, so a match on the third line read leaves 3.
  lineCount = 1;
  std::string line;
  while (file.readLine(line)) {
    line.resize(6, ' ');
    for (char& c : line) c = UpperCase(c);
    if (line == name) return true;
    ++lineCount;
  }
  return false;
}

}  // namespace paddy::util

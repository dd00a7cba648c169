// Readers of the data-line convention shared by the weather, generator,
// pest and measured-data files: the first character of a line tells its kind
// ("*" section, "@" header, "!" comment, blank line, anything else data).
// They count lines for error reports and never parse fields.
#pragma once

#include <string>

#include "util/files.h"

namespace paddy::util {

enum LineStatus : int {
  kEndOfFile = 0,  // end of file or read error
  kDataLine = 1,
  kSectionLine = 2,
  kHeaderLine = 3,
};

// Next data line or section line; comment, header and blank lines are passed.
int ReadDataLine(InFile& file, int& lineCount, std::string& buffer);
// Next data line or header line, passing over section lines (the status is
// then 2 for the line returned), comment and blank lines.
int ReadTableLine(InFile& file, int& lineCount, std::string& buffer);
// Reads forward to the line whose first six characters name the section
// (compared upper-cased; `name` is upper-cased in place). `lineCount` is the
// number of lines read by this call, the section line included.
bool FindSection(InFile& file, std::string& name, int& lineCount);

}  // namespace paddy::util

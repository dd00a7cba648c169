// The column codes and the record layout of SUMMARY.OUT, for the readers
// that gather the season values of many runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/layout.h"

namespace paddy::output {

const util::Layout& SummaryCodesLayout();   // the "@RP TN ROC ..." line
const util::Layout& SummaryRecordLayout();  // one season's record

// A field of a season's record under its code: its text with the blanks
// around it trimmed (the three one-digit items of ROC together), and
// whether the column holds a number.
struct SummaryField {
  std::string code;
  std::string text;
  bool numeric = true;
};
// Every field of `record` (one line of SUMMARY.OUT, its line end left out)
// in the order of the codes; a field beyond the end of a short line is empty.
std::vector<SummaryField> SummaryFields(std::string_view record);

}  // namespace paddy::output

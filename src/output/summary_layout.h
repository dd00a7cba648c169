// The column codes and the record layout of SUMMARY.OUT, for the readers
// that gather the season values of many runs.
#pragma once

#include "util/layout.h"

namespace paddy::output {

const util::Layout& SummaryCodesLayout();   // the "@RP TN ROC ..." line
const util::Layout& SummaryRecordLayout();  // one season's record

}  // namespace paddy::output

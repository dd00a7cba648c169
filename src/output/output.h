// Output files: their names, opening and column headers, the daily records,
// the water balance report and the closing of the files.
#pragma once

#include "run/run_state.h"

namespace paddy::output {

// The daily output driver: on the first day of a run opens and heads the
// daily files; writes the records of an output day; hands over to the stage
// table of the overview.
void DailyOutput(run::RunState& s);

// Appends the season's block to WBAL.OUT.
void WaterBalanceReport(const run::RunState& s);

// After the last year: a one-blank record to every open daily file, then close.
void CloseOutputs(run::RunState& s);

}  // namespace paddy::output

// The overview report of each year: the stage table, the phase statistics,
// the predicted-versus-measured block, the stress table, the yield line, the
// season summary record and the console run table.
#pragma once

#include "run/run_state.h"

namespace paddy::output {

// Every day, after the daily records: the rows of the stages reached today.
void StageTable(run::RunState& s);
// Every day the run control calls it: weather and stress sums per crop stage.
void PhaseStatistics(run::RunState& s);
// Once after the last day of each year.
void EndOfYearReport(run::RunState& s);

}  // namespace paddy::output

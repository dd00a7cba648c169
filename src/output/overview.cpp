// Overview report (not yet built).
#include "output/overview.h"

namespace paddy::output {

void StageTable(run::RunState&) {}
void PhaseStatistics(run::RunState&) {}
void EndOfYearReport(run::RunState&) {}

}  // namespace paddy::output

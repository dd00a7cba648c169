// Output driver (not yet built).
#include "output/output.h"

namespace paddy::output {

void DailyOutput(run::RunState&) {}
void WaterBalanceReport(const run::RunState&) {}
void CloseOutputs(run::RunState&) {}

}  // namespace paddy::output

// Soil nitrogen processes (no-ops until the nitrogen processes are built).
#include "soiln/soiln.h"

namespace paddy::soiln {

void InitialiseN(const input::Experiment&, SoilN&) {}
void InitialResidue(const input::Experiment&, SoilN&) {}
void SetUpFloodChemistry(const input::Experiment&, const soilwater::Flood&, SoilN&) {}
void DailyN(const run::RunControl&, const input::Experiment&, const soilwater::SoilWater&, const soilwater::Flood&,
            SoilN&) {}

}  // namespace paddy::soiln

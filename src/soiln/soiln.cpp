// Soil nitrogen processes (no-ops until the nitrogen processes are built).
#include "soiln/soiln.h"

namespace paddy::soiln {

void InitialiseN(const input::Experiment&, SoilN&) {}
void InitialResidue(const input::Experiment&, SoilN&) {}
void DailyN(const control::RunControl&, const input::Experiment&, const soilwater::SoilWater&,
            const soilwater::Flood&, SoilN&) {}

// The water-driven N steps keep the N where it is until the nitrogen processes are built.
void MoveNDown(const input::Experiment&, const soilwater::SoilWater&, SoilN&) {}
void MoveNUp(const input::Experiment&, soilwater::SoilWater&, SoilN&) {}

}  // namespace paddy::soiln

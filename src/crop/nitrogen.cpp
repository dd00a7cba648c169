// Crop nitrogen demand, uptake and grain N (no-ops until the nitrogen
// processes are built).
#include "crop/crop.h"

namespace paddy::crop {

void NitrogenDemandAndStress(Crop&) {}
void NitrogenUptake(const input::Experiment&, const soilwater::SoilWater&, const soilwater::Flood&, Crop&,
                    soiln::SoilN&) {}
void GrainNitrogen(const weather::DailyWeather&, real, Crop&) {}

}  // namespace paddy::crop

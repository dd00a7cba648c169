// Flood-water and surface-layer nitrogen (no-ops until the flood chemistry is built).
#include "soiln/flood_n.h"

namespace paddy::soiln {

void SetUpFloodChemistry(const input::Experiment&, const soilwater::Flood&, SoilN&) {}
void FloodNOverflow(real, const soilwater::Flood&, SoilN&) {}
void FloodNPercolation(real, SoilN&) {}
void FloodNToSoil(const input::Experiment&, SoilN&) {}
void PuddledSurfaceDensity(const input::Experiment&, const soilwater::SoilWater&, int, soilwater::Flood&,
                           SoilN&) {}
void FloodChemistry(int, const input::Experiment&, const weather::DailyWeather&, real,
                    const soilwater::SoilWater&, const soilwater::Flood&, const soilwater::SoilTemperature&,
                    SoilN&) {}
void SurfaceLayerChemistry(int, const input::Experiment&, const weather::DailyWeather&, real,
                           const soilwater::SoilWater&, const soilwater::SoilTemperature&, SoilN&) {}

}  // namespace paddy::soiln

// Rice growth, tillering and roots (not yet built).
#include "crop/crop.h"

namespace paddy::crop {

void Growth(const run::RunControl&, const input::Experiment&, const input::SpeciesParams&,
            const weather::DailyWeather&, const soilwater::WaterStress&, const soilwater::Flood&,
            const phosphorus::Phosphorus&, Crop&, soiln::SoilN&) {}
void InitialiseAtHeading(Crop&) {}
void InitialiseGrainFilling(const input::Experiment&, Crop&) {}
void RootGrowth(const input::Experiment&, const input::SpeciesParams&, const soilwater::SoilWater&,
                const soilwater::WaterStress&, const soilwater::Flood&, const soiln::SoilN&, Crop&) {}

}  // namespace paddy::crop

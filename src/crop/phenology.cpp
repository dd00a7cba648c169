// Rice phenology and transplanting (not yet built).
#include "crop/crop.h"

namespace paddy::crop {

void Phenology(const run::RunControl&, const input::Experiment&, const input::SpeciesParams&,
               const weather::Weather&, const soilwater::SoilWater&, soilwater::WaterStress&, input::Decisions&,
               Setup&, Crop&, YearDay&, util::Messages&) {}
void UpdateTransplantShock(const run::RunControl&, const input::Experiment&, const input::SpeciesParams&,
                           const weather::DailyWeather&, Crop&) {}

}  // namespace paddy::crop

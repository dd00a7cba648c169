// Soil water processes (not yet built: the soil keeps its water).
#include "soilwater/soilwater.h"

namespace paddy::soilwater {

// Both counts stay as passed in, so default-constructed lists remain empty.
void BuildFloodLists(const input::Experiment&, Flood&, AppliedIrrigation&) {}
void InitialiseWater(const input::Experiment&, SoilWater&) {}
// The stress factors keep the caller's values, 1 (no stress) in a default WaterStress, and
// StressDayCount does not advance.
void DailyWater(const run::RunControl&, const input::Experiment&, const input::SpeciesParams&, const crop::Crop&,
                crop::Setup&, weather::DailyWeather&, SoilWater&, WaterStress&, Flood&, AppliedIrrigation&,
                IrrigationTotals&, soiln::SoilN&) {}
// The station is left untouched: an annual mean or amplitude of 0 or less stays as it is.
void InitialiseTemperature(const run::RunControl&, const input::Experiment&, const SoilWater&,
                           const weather::DailyWeather&, weather::WeatherStation&, SoilTemperature&) {}
void DailyTemperature(const run::RunControl&, const input::Experiment&, const SoilWater&,
                      const weather::DailyWeather&, const weather::WeatherStation&, SoilTemperature&) {}

}  // namespace paddy::soilwater

// The run state: every subsystem's state gathered in one record that lives
// for the whole invocation. The run initialisation resets the parts that
// start afresh each year; the rest carries over as the model says.
#pragma once

#include <functional>
#include <string>

#include "control/run_control.h"
#include "crop/crop_state.h"
#include "input/decisions.h"
#include "input/experiment.h"
#include "input/params.h"
#include "output/output_state.h"
#include "phosphorus/phosphorus_state.h"
#include "soiln/soiln_state.h"
#include "soilwater/soilwater_state.h"
#include "util/file_system.h"
#include "util/messages.h"
#include "weather/weather_state.h"

namespace paddy::output {
class Collector;
}

namespace paddy::run {

// Bounds of each layer's water that the water balance never crosses: the
// lower limit (the air-dry limit for layer 1) and saturation, widened to the
// water the layer started the season with.
struct WaterBounds {
  Layers<real> Low, High;  // (cm3/cm3)
};

struct RunState {
  RunState(util::Console& console, util::FileSystem& files) : Files(files), Msg(console, files) {}

  // Every file of the run is opened, tested, replaced and removed here.
  util::FileSystem& Files;

  control::RunControl Run;
  input::Experiment X;
  input::SpeciesParams Species;
  input::PestData Pests;
  input::SoilOmParams SoilOm;
  input::ResidueTypes ResidueTypes;
  input::Decisions Decide;
  weather::Weather Wx;
  soilwater::SoilWater Sw;
  soilwater::WaterStress Stress;
  soilwater::Flood Fl;
  soilwater::AppliedIrrigation Applied;
  soilwater::IrrigationTotals Irr;
  soilwater::SoilTemperature St;
  crop::Setup Set;
  crop::Crop Cr;
  soiln::SoilN N;
  phosphorus::Phosphorus P;
  output::Output Out;
  util::Messages Msg;
  // The results a run in memory keeps (the library's); null for the program.
  output::Collector* Collect = nullptr;
  // (days) between daily records when above 0, in place of the experiment's.
  int OutputInterval = 0;
  // Called at the end of every simulated day when set (tests check the state).
  std::function<void(const RunState&)> OnDay;
  // The water bounds of the season, for the daily check of the debug builds.
  WaterBounds Bounds;
};

}  // namespace paddy::run

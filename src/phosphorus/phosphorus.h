// Phosphorus: the rate constants of CHEMICAL.PAR, read at the set-up of every
// year; the P pools of every soil layer, built on the first day from the
// chemical data file (or taken over from TMP.DAT); and the daily P step:
// fertilizer P, the crop's P uptake with its stress factor, root turnover,
// the pool exchanges, erosion and runoff, and the P balance check.
// The checks write their message, wait for ENTER and carry on; only a broken
// chemical data file stops the run.
#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "control/run_control.h"
#include "crop/crop_state.h"
#include "input/experiment.h"
#include "phosphorus/phosphorus_state.h"
#include "soilwater/soilwater_state.h"
#include "util/console.h"
#include "util/file_system.h"

namespace paddy::phosphorus {

// (cm) bottoms of the 20 standard layers on which the fraction profile is
// held: 5, 15, 30, 45, 60 cm, then every 30 cm down to 510 cm.
Layers<double> StandardBottoms();

// Reads CHEMICAL.PAR in the working directory; without it writes a message,
// waits for ENTER and keeps the defaults. The constants of a text read once
// (`files` hold them) are taken as they are.
void ReadRateConstants(util::FileSystem& files, RateConstants& k, util::Console& console);
// The constants CHEMICAL.PAR's text gives, read once for runs that share it.
std::shared_ptr<const RateConstants> RateConstantsOfText(std::string_view text);

// The chemical data file read once into its lines, each line read as every
// kind of row the file holds reads it (a first field, a fraction row, a P
// application, a pool matrix row, the rate factor): runs in memory that
// share the file take their rows from here instead of reading the text again
// every season. A line keeps what the reader finds in it, faults included,
// so that a run stops where, and as, the text would stop it.
struct ChemicalDataLines {
  struct Line {
    bool firstRead = false;  // the first field reads (I2)
    int first = 0;
    bool fractionRead = false;  // the line reads as a fraction row
    int fractionTreatment = 0;
    double bottom = 0;                  // (cm)
    std::array<double, 18> fraction{};  // columns 1..17 (0 unused)
    bool applicationRead = false;       // the line reads as a P application
    int applicationTreatment = 0, date = 0;
    Text<5> material;
    double depth = 0, amount = 0;          // (cm), (kg P/ha)
    bool poolRead = false;                 // the line reads as a pool matrix row
    std::array<double, 13> coefficient{};  // columns 1..12 (0 unused)
    bool rateFactorRead = false;           // the line reads as the rate factor
    double rateFactor = 0;
  };
  std::vector<Line> lines;  // every line of the file, in order
};
// The lines of a chemical data file's text; null when a line is longer than
// any record (the reader then reads the text itself, and stops there).
std::shared_ptr<const ChemicalDataLines> ChemicalDataLinesOfText(std::string_view text);

// First day of a run: the soil geometry and the pools. A continuation run
// (run mode "F" or "Q" whose pools were handed over) reads only the schedule
// and the rate factor; every other run builds the pools from the fraction
// profile and the pool matrix of the chemical data file named by run control,
// with the labile-P dialogue unless the run mode is "N". A missing or broken
// file is reported under "IPCHEM".
void InitialiseP(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
                 Phosphorus& p, util::Console& console);

// The nearest multiple of 0.000001 to `v`: the precision the soil mass
// factors and the pools taken over from a previous season are kept at.
double RoundToMillionth(double v);

// Maps the values of n sampled rows with bottoms `sampled` (cm) onto the
// standard layers with bottoms `standard`: each standard layer takes the
// thickness-weighted mean of the rows it overlaps; the last row's value runs
// on into the standard layer that holds its bottom. Entries 1..filled of
// `values` are replaced, the rest set to 0. Returns the number filled.
int MapProfile(int n, const Layers<double>& sampled, Layers<double>& values, const Layers<double>& standard);

// The crop as the P step sees it (kg/ha, from the per-plant weights x the
// area factor of the year).
struct CropMasses {
  double Tops = 0;           // Wt
  double Roots = 0;          // Wr
  double Grain = 0;          // G
  double HarvestGrain = 0;   // grain removed at harvest
  double HarvestStover = 0;  // stover removed at harvest
  int Stage = 0;             // CropStage
};
CropMasses MassesOfTheDay(const control::RunControl& rc, const input::Experiment& x, const crop::Crop& cr);

// The daily P step (run control calls it when phosphorus and water are
// simulated): the first-day initialisation, fertilizer P, plant P and the
// pool transformations, and the balance check.
void DailyP(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
            const soilwater::SoilWater& sw, const crop::Crop& cr, Phosphorus& p, util::Console& console);

// Applies the next schedule entry when it is due today (by day of year in
// run mode "N"); sets FertilizerToday.
void ApplyFertilizer(const control::RunControl& rc, Phosphorus& p, util::Console& console);

// Uptake, root P and harvestable P (only with roots in layer 1, stages 1-6
// and tops above 0), then the pool exchanges and the top layer's erosion and
// runoff losses (every day). `rlv` (cm/cm3) and `waterUptake` (cm/day) per layer.
void PlantAndTransformations(const CropMasses& m, const Layers<real>& rlv, const Layers<real>& waterUptake,
                             Phosphorus& p, util::Console& console);

// Moves P between two pools of a layer: forward A x kAB x rf and backward
// B x kBA x rf, each only from a pool above 0.000001 mg/kg.
void PoolExchange(double& A, double& B, double kAB, double kBA, double rateFactor);

// Linear interpolation in a table of n points (x increasing), extrapolating
// from the end pairs; a result at or below 0 is reported, and returned.
real TabexAG(const real* xs, const real* ys, real x, int n, util::Console& console);

// Today's pool totals and total P; reports an imbalance above 0.0001 kg P/ha
// and makes today's total the reference of tomorrow.
void BalanceCheck(YearDay today, Phosphorus& p, util::Console& console);

}  // namespace paddy::phosphorus

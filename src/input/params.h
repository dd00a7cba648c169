// Parameter files read at the start of every year: the species file (written
// with its defaults when missing), the pest parameter and progress files, and
// the soil organic-matter parameters of SOILN980.SOL (written with defaults
// when missing).
#pragma once

#include <string>

#include "input/experiment.h"
#include "util/console.h"
#include "util/file_system.h"
#include "util/types.h"

namespace paddy::input {

struct SpeciesParams {
  int SHME = 1;      // transplanting shock method (1 or 2)
  real SHFC = 1.0;   // transplanting shock factor
  real PHIN = 83.0;  // (degC day per leaf) phyllochron interval
  // The CO2 table belongs to the program's initial state: set once, kept
  // across the years of a sequence unless a file gives it again.
  Arr<real, 10> CO2X;  // (ppm)
  Arr<real, 10> CO2Y;  // (factor)
  real RWEP = 1.5;     // UptakeToDemandThreshold
  real PORM = 0.0;     // (cm3/cm3) AerationThreshold
  real RWMX = 0.03;    // (cm3 water per cm root per day) MaxUptakePerRoot
  real RLWR = 1.05;    // root length per unit root weight
  SpeciesParams();
};

constexpr int kMaxPests = 40;
constexpr int kMaxReplicates = 6;
constexpr int kMaxObservationDays = 100;

struct PestEntry {
  Text<5> Code{"xxxxx"};
  Text<20> Name;
  int Value = 0;
  int Replicates = 0;
  Arr<Text<5>, kMaxReplicates> ReplicateCode;
  Arr<real, kMaxReplicates> ReplicateValue;
};

struct PestObservations {
  int Count = 0;
  Arr<int, kMaxObservationDays> Day;
  Arr<real, kMaxObservationDays> Value;
};

struct PestData {
  Arr<PestEntry, kMaxPests> Entry;
  int EntryCount = 0;
  Arr<PestObservations, kMaxPests> Progress;
};

struct SoilOmParams {
  real DMINR = 0.000083f;                             // (per day) humus decomposition rate
  real RTCNR = 40.0f;                                 // C:N ratio of the initial root residue
  real DSNCV = 20.0f;                                 // (cm) depth of the carbon output sums
  real RDCHO = 0.2f, RDCEL = 0.05f, RDLIG = 0.0095f;  // (per day) decomposition rates of the residue type
  real PRCHO = 0.2f, PRCEL = 0.7f, PRLIG = 0.1f;      // (fraction) composition of the residue type
};

// Reads the species file into `p` (the defaults first, the CO2 table kept);
// writes the default file when none exists.
void ReadSpecies(util::FileSystem& files, const FileRef& file, const Text<2>& cropCode, SpeciesParams& p);
void WriteDefaultSpecies(util::FileSystem& files, const std::string& path, const Text<2>& cropCode,
                         const SpeciesParams& p);

// Reads the pest parameter file ("IPPARM") and the pest progress file
// ("IPPROG"); messages of unreadable lines go to the console.
void ReadPestParams(util::FileSystem& files, const FileRef& file, PestData& pests, util::Console& console);
void ReadPestProgress(util::FileSystem& files, const FileRef& file, YearDay plantingDate, int treatment,
                      PestData& pests, util::Console& console);

// Reads SOILN980.SOL (in the working directory) for one residue type; writes
// the default file when none exists.
SoilOmParams ReadSoilOm(util::FileSystem& files, std::string_view residueType);
void WriteDefaultSoilOm(util::FileSystem& files, const std::string& path, const SoilOmParams& p);

// The parameters of every residue type the soil N process may ask for:
// entries 1..9 for "RE001".."RE009", entry 10 (the defaults of a type with
// the file's general values) for any other code. Read at the start of every
// year, so the residue events of the season open no file.
constexpr int kResidueTypes = 9;
using ResidueTypes = Arr<SoilOmParams, kResidueTypes + 1>;
void ReadResidueTypes(util::FileSystem& files, ResidueTypes& types);
// The entry of `types` for a residue type code.
const SoilOmParams& ResidueType(const ResidueTypes& types, const Text<5>& code);

}  // namespace paddy::input

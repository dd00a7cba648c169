// The experiment input file: one treatment described completely, read from
// the top for every year of a sequence (the caller rewinds it). Fills the run
// settings, the soil profile, the initial conditions, the management lists
// and the cultivar; moves every date to the year of the sequence.
#pragma once

#include <string>
#include <vector>

#include "input/experiment_records.h"
#include "util/error.h"
#include "util/files.h"
#include "util/types.h"

namespace paddy::input {

constexpr int kEnvModVariables = 8;  // day length, radiation, Tmax, Tmin, rain, CO2, dew point, wind
// Flood operation lists of a bunded field, filled from the irrigation records
// by operation number: the reader refuses more records of a kind than these.
constexpr int kMaxFloodLevels = 25;
constexpr int kMaxBunds = 25;
constexpr int kMaxSaturatedDepths = 10;

// A list of records of which only the first `count` are valid; records
// beyond the count keep what an earlier year left in them.
template <typename R, int N>
struct RecordList {
  Arr<R, N> rec;
  int count = 0;
  static constexpr int capacity() { return N; }
};

// Operation numbers of the irrigation records (the digits of IR001): 1 to 6
// are flood levels (each also an irrigation of its amount), 7 to 10 manage
// the flood, any other number is a plain irrigation.
namespace operation {
constexpr int kFloodToLevel = 6;    // flood level: irrigate until the flood stands at the record's level
constexpr int kSaturatedDepth = 7;  // layers below the record's depth are held saturated
constexpr int kPercolation = 8;     // percolation rate of the flood
constexpr int kBund = 9;            // bund height, and with it a bunded field
constexpr int kPuddling = 10;       // the field is puddled
}  // namespace operation
constexpr bool FloodLevelOperation(int op) {
  return op >= 1 && op <= operation::kFloodToLevel;
}

struct IrrigationRecord {
  YearDay Date = 0;         // (YYDDD) date, or days after planting under code "D"
  int OperationNumber = 0;  // operation::k..., the digits of an operation code such as IR001
  real Amount = 0;          // (mm, or a depth or height by operation number)
  int Value = 0;            // second value: a water regime code for flood operations
};

// Fertilizer material numbers with rules of their own (the digits of FE005).
namespace material {
constexpr int kUrea = 5;                 // what is left in the soil turns to ammonium on the release day
constexpr int kSlowHydrolysisUrea = 19;  // urea hydrolysing at half the rate in the soil
constexpr int kPlacedAsSlowHydrolysisUrea = 51;  // placed, and kept, as material 19
}  // namespace material

struct FertilizerRecord {
  YearDay Date = 0;  // (YYDDD) or days after planting under code "D"
  int Material = 0;  // material number (digits of FE001); material::k... have rules of their own
  Text<5> Method;    // method code
  real Depth = 0;    // (cm)
  real NAmount = 0;  // (kg N/ha)
};

struct ResidueRecord {
  YearDay Date = 0;           // (YYDDD) or days after planting under code "D"
  Text<5> Type;               // residue type code, "RE" + three digits
  real Amount = 0;            // (kg/ha)
  real NPct = 0;              // (%)
  real IncorporationPct = 0;  // (%)
  real Depth = 0;             // (cm)
  Text<5> Method;             // method code
};

struct ChemicalRecord {
  YearDay Date = 0;
  Text<5> Code;
  real Amount = 0;
  Text<5> Method;
};

struct TillageRecord {
  YearDay Date = 0;
  Text<5> Implement;
};

struct EnvModRecord {
  YearDay Date = 0;
  Arr<char, kEnvModVariables> Code;  // "A", "S", "M", "R" or anything else
  Arr<real, kEnvModVariables> Value;
  EnvModRecord() { Code.fill(' '); }
};

struct HarvestRecord {
  YearDay Date = 0;       // (YYDDD) or days after planting under code "D"
  int Stage = 0;          // growth stage number
  char Component = ' ';   // last character of the component field
  real ProductPct = 0;    // (%)
  real ByproductPct = 0;  // (%)
};

// A file named on the file list: a 12-character name and an 80-character
// directory path.
struct FileRef {
  Text<12> Name;
  Text<80> Path;
  std::string full() const { return util::JoinPath(Path.view(), Name.trimmed()); }
};

// The soil profile: at most 20 layers, layer 1 at the surface.
struct SoilProfile {
  int LayerCount = 0;
  Layers<real> LayerBottom;       // (cm) depth of the bottom of the layer
  Layers<real> LayerThickness;    // (cm)
  Layers<real> LowerLimit;        // (cm3/cm3) lower limit of plant-extractable water
  Layers<real> UpperLimit;        // (cm3/cm3) drained upper limit
  Layers<real> Saturation;        // (cm3/cm3) saturated water content
  Layers<real> RootGrowthFactor;  // (0-1) relative root growth
  Layers<real> SatConductivity;   // (cm/h) saturated conductivity; <= 0: not limited
  Layers<real> BulkDensity;       // (g/cm3)
  Layers<real> OrganicCarbon;     // (%)
  Layers<real> TotalNitrogenPct;  // (%)
  Layers<real> SoilPh;            // (pH)
  Layers<real> SorptionValue;     // sorption value; layer 1 feeds the flood chemistry
  Layers<real> AdsorptionCoef;    // retention of nitrate and urea moving down
  real SoilAlbedo = 0;            // (fraction) bare soil albedo
  real Stage1Limit = 0;           // (mm) upper limit of first-stage soil evaporation
  real DrainageRate = 0;          // (fraction/day) of the water above the drained upper limit
  real CurveNumber = 0;           // runoff curve number
  real MineralisationFactor = 0;  // humus mineralisation factor
  real ProfileDepth = 0;          // (cm) bottom of the last layer
};

struct Cultivar {
  Text<6> Code;
  Text<16> Name;
  Text<6> Ecotype;
  real JuvenileTT = 0;         // (degC day) emergence to end of the juvenile phase
  real PhotoSensitivity = 0;   // (degC day / h) delay of induction per hour above the critical day length
  real GrainFillTT = 0;        // (degC day) grain filling
  real CriticalDayLength = 0;  // (h) longest day length of the fastest induction
  real SpikeletCoef = 0;       // (spikelets per g of stem at heading)
  real KernelWeightPot = 0;    // (g) potential weight of one grain
  real TilleringCoef = 0;      // relative tillering
  real TempTolerance = 0;      // temperature tolerance scaling of the optimum
  int Line = 0;                // line of the cultivar record, 0 when none was read
};

// Names of the output files, fixed before the first year.
struct OutputNames {
  Text<12> Overview, Summary, Growth, Carbon, Water, Nitrogen, Phosphorus, Pest, Operations, Flood, Chemical,
      Environment;
};

// Values of NitrogenOption that switch one N process off.
namespace nitrogen_option {
constexpr int kNoNitrification = 5;
constexpr int kNoDenitrification = 6;
constexpr int kNoFloodAmmoniaLoss = 7;    // no ammonia lost from the flood water
constexpr int kNoSurfaceAmmoniaLoss = 8;  // no ammonia lost from a soil surface without flood
}  // namespace nitrogen_option

struct Experiment {
  std::string FileName;  // the experiment file as given on the command line

  // A. header and file list
  int HeaderNumber = 0;
  Text<25> ModelName;
  FileRef DataFile;      // line 4: the experiment's own data file
  FileRef MeasuredFile;  // line 5 (name only)
  FileRef PestProgressFile;
  FileRef SpeciesFile;
  FileRef PestParamFile;
  FileRef WeatherFile;  // line 12: WeatherFileName and WeatherPath
  Text<8> OutputStem;

  // B. run control and options
  int YearCount = 0;
  YearDay SimStart = 0;
  int RandomSeed = 0;
  char WaterSwitch = ' ', NitrogenSwitch = ' ', PhosphorusSwitch = ' ', PestSwitch = ' ';
  char ChemicalSwitch = ' ', TillageSwitch = ' ';
  char WeatherMethod = ' ', InitialConditions = ' ', EtMethod = ' ', HydrologyMethod = ' ';
  int NitrogenOption = 0;  // nitrogen_option::k..., or any other digit for every process
  char PlantingCode = ' ', IrrigationCode = ' ', FertilizerCode = ' ', ResidueCode = ' ', HarvestCode = ' ';
  char OverviewSwitch = ' ', SummarySwitch = ' ';
  int OutputInterval = 0;  // (days)
  char GrowthOutput = ' ', CarbonOutput = ' ', WaterOutput = ' ', NitrogenOutput = ' ';
  char PhosphorusOutput = ' ', PestOutput = ' ', WideSwitch = ' ', ExtraHeaderSwitch = ' ';

  // C. automatic management
  YearDay PlantingEarliest = 0, PlantingLatest = 0;  // dates, or days of year below 1000
  real PlantingSwLow = 0, PlantingSwHigh = 0;        // (%) available soil water limits
  real PlantingSwDepth = 0;                          // (cm) depth of the judgement
  real PlantingTempHigh = 0, PlantingTempLow = 0;    // (degC) soil temperature limits
  real IrrigationDepth = 0;                          // (cm) depth of the automatic judgement
  real IrrigationThreshold = 0;                      // (%) of available water
  Text<5> IrrigationMethod;                          // method code of automatic irrigation
  real AutoIrrigationAmount = 0;                     // (mm) amount per automatic irrigation
  real IrrigationEfficiency = 0;                     // (fraction)
  real AutoFertilizer1 = 0, AutoFertilizer2 = 0, AutoFertilizer3 = 0;
  Text<5> AutoFertilizerCode;
  int AutoFertilizerMaterial = 0;
  int AutoResidueInt = 0;
  real AutoResidueValue = 0;
  int HarvestDaysAfterMaturity = 0;                     // (days) opening of the automatic harvest window
  YearDay HarvestLastDate = 0;                          // last date of the harvest window
  real DefaultProductPct = 0, DefaultByproductPct = 0;  // (%) used without a harvest record

  // D. identification, cultivar and field
  Text<8> ExperimentCode;
  Text<2> ExperimentCode2;  // line 27 columns 13-14
  Text<60> ExperimentTitle;
  int TreatmentNumber = 0;
  Arr<int, 3> RocDigits;
  Text<25> TreatmentName;
  Text<2> CropCode;
  Text<6> CultivarCode;
  Text<16> CultivarName;
  Text<8> FieldId;

  // E. initial conditions and planting
  YearDay InitialResidueDate = 0;
  real InitialRootResidue = 0;      // (kg/ha)
  real InitialWaterTableDepth = 0;  // (cm)
  real InitialResidueMass = 0;      // (kg/ha)
  real InitialResidueNPct = 0;      // (%)
  real InitialResidueIncorporationPct = 0;
  real InitialResidueDepth = 0;  // (cm)
  int InitialLayerCount = 0;
  Layers<real> InitialSoilWater;  // (cm3/cm3)
  Layers<real> InitialAmmonium;   // (ppm)
  Layers<real> InitialNitrate;    // (ppm)
  YearDay PlantingDate = 0;       // kNotReached = not yet known
  real PlantPop = 0;              // (plants/m2)
  real FieldPopulation = 0;       // (plants/m2, or hills/m2 for transplanted rice)
  char PlantingMethod = ' ';      // "S", "P", "N" or "T"
  char PlantingDistribution = ' ';
  real RowSpacing = 0;      // (m) planting geometry value
  real SowingDepth = 0;     // (cm)
  real SeedlingWeight = 0;  // (mg per seedling) 0 when not given
  real SeedlingAge = 0;     // (days)
  real NurseryTemp = 0;     // (degC)
  real PlantsPerHill = 0;

  // F. operations
  real IrrigationHeaderEfficiency = 0, IrrigationHeaderDepth = 0, IrrigationHeaderThreshold = 0,
       IrrigationHeaderAmount = 0;
  RecordList<IrrigationRecord, kMaxIrrigationRecords> Irrigation;
  RecordList<FertilizerRecord, kMaxFertilizerRecords> Fertilizer;
  RecordList<ResidueRecord, kMaxResidueRecords> Residue;
  RecordList<ChemicalRecord, kMaxChemicalRecords> Chemical;
  RecordList<TillageRecord, kMaxTillageRecords> Tillage;
  RecordList<EnvModRecord, kMaxEnvModRecords> EnvMod;
  RecordList<HarvestRecord, kMaxHarvestRecords> Harvest;

  // G. soil profile and cultivar
  SoilProfile Soil;
  Cultivar Cult;

  // Derived after reading
  real ProductHarvestPct = 0, ByproductHarvestPct = 0;  // (%)
  Text<10> CropName;
  OutputNames Outputs;
};

// Reads the experiment file from its current position (the top) for year
// `yearIndex` of the sequence, filling `x`. For a later year it adds 1 to
// `runNumber`, moves the dates and points the run to the next weather file.
// Every unreadable record, an overlong list, an impossible soil profile or
// cultivar ends through ReportError with the file name and the line.
// With `trace`, every line taken is appended to it with its record.
struct TracedLine {
  const RecordDef* def;  // the record the line was read as
  int line;              // line number in the file
  int index;             // record number within its list or soil table; 0 for a single line
  std::string text;
  // For the line that ended a list: the list's record and the field of it
  // that the line does not read as (0: the whole line read, the list was full).
  const RecordDef* ended = nullptr;
  int endedField = 0;
};
using ExperimentTrace = std::vector<TracedLine>;
void ReadExperiment(util::InFile& file, int yearIndex, int& runNumber, Experiment& x,
                    ExperimentTrace* trace = nullptr);

// The weather file name of year `yearIndex` of a sequence: characters 5-6,
// when they are digits, moved on by yearIndex - 1 years (99 to 00).
Text<12> WeatherNameOfYear(Text<12> name, int yearIndex);

// What the report of a field that does not read says about it: its name,
// its columns and the text found there.
util::FieldReport DescribeField(const RecordDef& def, int k, std::string_view line);

// The name of the chemical data file of the phosphorus set-up: the first 9
// characters of the experiment's own data file name, the first 2 of the
// species file name (the crop code; "FA" when they are not letters) and "C".
Text<12> ChemicalDataName(const FileRef& dataFile, const FileRef& speciesFile);

// True when the list of `def` holds days after planting instead of dates:
// the management code it depends on (RecordDef::daysCode) is "D".
bool HoldsDays(const RecordDef& def, const Experiment& x);

// The method number of a fertilizer method code (its 4th and 5th
// characters), or -1 when they are not two digits.
int FertilizerMethodNumber(const Text<5>& method);
// True for the fertilizer material numbers the placement knows.
bool KnownFertilizerMaterial(int material);

// Crop codes with records of their own: a fallow field has no cultivar
// heading, and only rice has a cultivar record.
constexpr std::string_view kFallowCrop = "FA";
constexpr std::string_view kRiceCrop = "RI";
// Whether the file holds `def` for a crop of code `crop` (trailing blanks
// aside): the cultivar heading for every crop but fallow, the cultivar
// record for rice alone, every other record always.
bool HoldsRecord(const RecordDef& def, std::string_view crop);

// True for a crop that has a cultivar and a crop to grow (not fallow).
inline bool GrowsCrop(const Experiment& x) {
  return !(x.CropCode == kFallowCrop);
}

}  // namespace paddy::input

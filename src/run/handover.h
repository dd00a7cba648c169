// The hand-over file TMP.DAT of chained runs: the soil state and the crop
// residues that one run leaves for the next. A run in mode "Q" writes it at
// the end of a year; a run in mode "F" or "Q" takes it over at the start of
// a year, returns the residues to the soil and moves the management dates to
// the new season.
//
// The file is free-form text, one record per line, values separated by one
// blank: single-precision reals with 9 significant digits and the
// double-precision phosphorus pools with 17, so that every value reads back
// exactly. It is written whole to a new TMP.DAT.tmp, synced and renamed over
// TMP.DAT, once every output of the year is written: a run that fails, or is
// killed, leaves the previous file intact. The reader takes the whole file or
// nothing: a short, damaged or foreign file, or a value outside the range it
// can take, ends the run with "TMPDAT" and the line, before any state is
// changed; the writer never writes a file the reader would refuse.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "run/run_state.h"
#include "util/types.h"

namespace paddy::run {

constexpr const char* kHandOverFile = "TMP.DAT";
constexpr const char* kHandOverTemporary = "TMP.DAT.tmp";
// "TMPDAT" numbers of the hand-over's own faults (1 is a layer count of
// another soil profile).
constexpr int kValueOutOfRange = 2;  // a value outside the range it can take
constexpr int kNotRegularFile = 3;   // TMP.DAT is there but is no regular file
// The longest hand-over is 81 lines of at most about a thousand characters;
// a file above a megabyte is none, and is not read further.
constexpr std::size_t kHandOverMostBytes = 1 << 20;
constexpr int kPhosphorusPools = phosphorus::kHandedOverPools;  // rows 1-15: ch_fert .. ch_res_slo_0
constexpr int kResidueRapid = 12, kResidueSlow = 14;            // rows of ch_res_rap and ch_res_slo

// The content of TMP.DAT, record by record. Per-layer arrays hold all 20
// entries; the per-layer records 22-24 hold LayerCount lines.
struct HandOver {
  // 1
  YearDay LastDate = 0;  // (YYDDD) last simulated day
  int RunNumber = 0;
  // 2
  real SurfaceResidue = 0, SurfaceResidueN = 0;  // (kg/ha, kg N/ha)
  // 3
  real RootResidue = 0, RootResidueN = 0;  // (kg/ha, kg N/ha)
  real ProfileDepth = 0;                   // (cm)
  int LayerCount = 0;
  // 4
  Layers<real> ExtractableWater;  // (cm3/cm3)
  // 5
  real Stage1Sum = 0, Stage2Sum = 0, Stage2Days = 0;                          // (mm, mm, days)
  real TotalLowerLimitWater = 0, AvailableSoilWater = 0, TotalSoilWater = 0;  // (cm)
  real WorkingDepth = 0;  // (cm) no state of its own: written as 0
  // 6
  real SaturationWater = 0, IrrigationDeficit = 0, AvailableFraction = 0;  // (cm, cm, fraction)
  // 7
  real GrainNPct = 0, NStressSum = 0, NStressExpansionSum = 0;  // (%, -, -)
  real Reserved1 = 0, Reserved2 = 0;                            // read by no process
  real DMINR = 0;                                               // (per day)
  // 8: carbohydrate, cellulose and lignin of every layer
  Arr<Layers<real>, 3> FreshOrganicPool;  // (kg/ha)
  // 9-18
  Layers<real> NitrificationWaterIndex, NitrificationLag, NitrificationPhIndex, NitrificationValue;
  Layers<real> FreshOrganicMatter, FreshOrganicN, HumusC, HumusN, Urea, UreaPpm;
  // 19-21
  Arr<real, 5> SurfaceTempHistory;  // (degC)
  real SurfaceTempSum = 0;          // (degC)
  Arr<int, 4> RandomState;          // the weather generator's seeds
  // 22
  Layers<real> SoilWater, BulkDensity, SoilPh, OrganicCarbon;
  // 23
  Layers<real> NitratePpm, AmmoniumPpm, PpmFactor, Nitrate, Ammonium;
  // 24: the phosphorus pools (mg P/kg soil) in the order of the pool matrix
  Layers<Arr<double, kPhosphorusPools>> PhosphorusPools;
};

// The crop residues left on and in the field at the end of a season (kg/ha).
struct Residues {
  real Surface = 0, SurfaceN = 0;  // stover and grain left on the field
  real Root = 0, RootN = 0;
};

// The residues of the season from the overview report's season values and
// the crop: stover and grain left after the harvest removals on the surface,
// the roots in the soil. A full removal leaves a surface residue of 0.
Residues SeasonResidues(const RunState& s);

// The hand-over of the end of the year: the residues, the soil state and the
// phosphorus pools with the harvest residue and root P returned to the
// residue pools. Reads `s` only.
HandOver CollectHandOver(const RunState& s);

// TMP.DAT text of `h` (appended to `text`).
void FormatHandOver(const HandOver& h, std::string& text);

// Reads TMP.DAT text into `h`, for an experiment of `layerCount` soil layers
// that simulates nitrogen or not. Each report names `file`, the line and the
// value: a line that is missing or short gives "TMPDAT" 6003; a value that
// does not read as its type or is not finite, a line with extra values, or
// text after the last record gives 6002; a layer count other than
// `layerCount` gives 1; a value outside the range it can take gives 2 (a
// date that does not exist, generator seeds that no seed leads to, a
// negative amount, a water content outside 0-1, a pH outside 0-14 with
// nitrogen simulated, a residue with more N than mass ...). `h` changes only
// when the whole text reads.
void ParseHandOver(std::string_view text, int layerCount, bool nitrogen, std::string_view file, HandOver& h);

// End of a year in run mode "Q": the text of TMP.DAT from the state. A value
// that is not finite is an internal error; one outside the range the next
// run would accept ends the run with the report that run would give.
std::string HandOverText(const RunState& s);

// Writes `text` to TMP.DAT through a new TMP.DAT.tmp (whatever stood at that
// name is removed first, a link itself and not its target): written, synced
// and renamed over TMP.DAT (a link at TMP.DAT is replaced, its target left as
// it was). A failure removes the temporary file, leaves TMP.DAT as it was and
// ends the run with "TMPDAT" 6001 or 6004.
void ReplaceHandOverFile(const std::string& text);

// Start of a year in run mode "F" or "Q", after the experiment file and the
// soil organic-matter parameters have been read: when TMP.DAT exists, takes it
// over (InitialConditions "S", the soil state, the residues returned to the
// soil, SimStart the day after the saved date, RunNumber + 1, the dates moved
// to the new season); otherwise InitialConditions "M". A TMP.DAT that is a
// link to a regular file is read through it; one that is no regular file,
// or a link to none or to nothing, gives "TMPDAT" 3.
void TakeOverHandOver(RunState& s);

// Fills the soil state from `h` (water, soil N and organic matter, the soil
// temperature history, the generator's seeds, the phosphorus pools, marked
// as handed over), sets the soil N values the N initialisation would and the
// file does not carry (residue type in use, mineralisation factor, humus C:N
// from the handed-over pools), returns the residues to the soil and sums the
// totals the N balance starts from. SimStart and RunNumber take the saved
// values; the experiment's initial root residue becomes 0.
void ApplyHandOver(const HandOver& h, RunState& s);

// Moves the management dates of the experiment to the season that starts on
// `simStart`, and the one-year weather file name to its year. A crop's
// planting date goes to the year of the start (a year later when it would
// fall more than 300 days before the start, the start itself when it still
// falls before it), with the harvest dates; a fallow's first harvest date goes
// to the year of the start, a year later when it falls before it. By the
// same years then move the fertilizer, residue, chemical, tillage and
// irrigation lists whose first date lies before the start (unless their code
// gives days after planting, or the switch is off) and the planting and
// harvest windows; planting-window days of the year (below 1000) stay.
// Returns the year shift; a fallow run without a harvest date to move keeps
// `previousShift`.
int MoveDatesToNewSeason(YearDay simStart, input::Experiment& x, int previousShift);

}  // namespace paddy::run

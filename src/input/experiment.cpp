// Reader of the experiment input file. Every record starts a new line and is
// read with its documented layout; lists end at the first line that does not
// read as one of their records.
#include "input/experiment.h"

#include "util/calendar.h"
#include "util/error.h"
#include "util/layout.h"
#include "util/text.h"

namespace paddy::input {
namespace {

using util::Layout;
using util::Target;

namespace R = records;

constexpr Layout kMaterialDigits{"3X,I2"};

// Catalogue numbers ("MRUN") of values outside the range in which the model's
// rules make sense; each catalogue text names the fields of its number.
constexpr int kSoilSurfaceRange = 9;
constexpr int kSoilLayerRange = 10;
constexpr int kInitialLayersMissing = 11;
constexpr int kInitialValueRange = 12;
constexpr int kPlantingRange = 13;
constexpr int kCultivarRange = 14;
constexpr int kDateOrder = 15;

constexpr real kLongestSeedlingAge = 365;  // (days) seedlings are counted in whole days of one year
constexpr real kDeepestSowing = 100;       // (cm)
constexpr real kMostPlants = 2000;         // (plants/m2) far above any rice stand
constexpr real kMostPlantsPerHill = 100;
constexpr real kHottestNursery = 70;  // (degC) the air temperatures a weather record may hold

bool Within(real v, real lo, real hi) {
  return v >= lo && v <= hi;
}

// Line-by-line reader that knows the file name and the line number for
// error reports, and hands every line it takes to the trace when one is kept.
class Reader {
 public:
  Reader(util::InFile& f, const std::string& name, ExperimentTrace* trace)
      : f_(f), name_(name), trace_(trace) {}

  int line() const { return line_; }

  // The next line; the end of the file inside a fixed record is "MRUN" 2.
  const std::string& next(const RecordDef& def) {
    inOrder(def);
    if (!f_.readLine(buf_)) {
      util::FieldReport where;
      where.name = std::string(def.words) + " (the file ends before this line)";
      util::ReportFieldError("MRUN", 2, name_, line_ + 1, where);
    }
    ++line_;
    traced(def, 0);
    return buf_;
  }
  // A line whose text is not read (a heading).
  void skip(const RecordDef& def) { next(def); }
  // Reads the next line with a fixed layout; a field that does not read is
  // "MRUN" 2 at that line, naming the field.
  void fixed(const RecordDef& def, std::initializer_list<Target> targets, int index = 0) {
    const std::string& s = next(def);
    if (trace_) trace_->back().index = index;
    util::ReadResult r = def.layout.read(s, targets);
    if (!r) failField(2, def, r.field);
  }
  // Reads the next line as record `index` of a list; false (and the line
  // handed back) when it does not read or the file has ended.
  bool record(const RecordDef& def, int index, std::initializer_list<Target> targets) {
    inOrder(def);
    miss_ = Miss{&def, 0};
    if (!f_.readLine(buf_)) return false;
    if (util::ReadResult r = def.layout.read(buf_, targets); !r) {
      miss_.field = r.field;
      f_.backspace();
      return false;
    }
    ++line_;
    traced(def, index);
    return true;
  }
  // The line just skipped ended a list: the trace says which and why.
  void endedList() {
    if (trace_) {
      trace_->back().ended = miss_.def;
      trace_->back().endedField = miss_.field;
    }
  }
  // The line last read turns out to be `def` (a separator read as a layer).
  void retag(const RecordDef& def) {
    if (trace_) trace_->back() = {&def, line_, 0, buf_};
  }
  [[noreturn]] void fail(int number, int line) const { util::ReportError("MRUN", number, name_, line); }
  // Ends the run at field k (1-based) of the line just read.
  [[noreturn]] void failField(int number, const RecordDef& def, int k) const {
    util::ReportFieldError("MRUN", number, name_, line_, DescribeField(def, k, buf_));
  }

 private:
  // Every record is read in its place in the file's order: at or after the
  // record read last (a list's records one after another).
  void inOrder(const RecordDef& def) {
    while (at_ < R::kRecords && R::kOrder[at_] != &def) ++at_;
    if (at_ == R::kRecords) throw InternalError("experiment reader: a record read out of the file's order");
  }
  void traced(const RecordDef& def, int index) {
    if (trace_) trace_->push_back({&def, line_, index, buf_});
  }

  util::InFile& f_;
  const std::string& name_;
  ExperimentTrace* trace_;
  struct Miss {
    const RecordDef* def = nullptr;
    int field = 0;
  };
  Miss miss_;  // the list record the last line did not read as
  std::string buf_;
  int line_ = 0;
  int at_ = 0;  // place in the file's order of the record read last
};

// Reads the list of `def`: records until one does not read or the list is
// full, then the line that ended it (the record after the list in the file's
// order, normally the next heading) is read and discarded. After a full list
// that line must not be one more record ("MRUN" 3). `readOne(in, def, r, k)`
// reads record k into r.
template <typename T, int N, typename ReadOne>
void ReadList(Reader& in, const RecordDef& def, RecordList<T, N>& list, ReadOne readOne) {
  if (def.capacity != N)
    throw InternalError("experiment reader: a list held in other room than its record's");
  list.count = 0;
  while (list.count < N) {
    T r = list.rec[list.count + 1];
    if (!readOne(in, def, r, list.count + 1)) break;
    list.rec[++list.count] = r;
  }
  if (list.count == N) {
    T extra{};
    if (readOne(in, def, extra, N + 1)) in.fail(3, in.line());
  }
  in.skip(R::After(def));
  in.endedList();
}

// The lists the simulation searches in date order (irrigation, fertilizer,
// residues, environment modifications) stop at the first later date, so a
// record dated before the one above it would never be applied: it is refused
// at its line. Called right after the list is read: its records lie just
// above the line that ended it.
template <typename R, int N>
void CheckDateOrder(const Reader& in, const RecordList<R, N>& list) {
  const int first = in.line() - list.count;
  for (int k = 2; k <= list.count; ++k)
    if (list.rec[k].Date < list.rec[k - 1].Date) in.fail(kDateOrder, first + k - 1);
}

bool HasPathSeparator(std::string_view s) {
  return s.find('/') != std::string_view::npos || s.find('\\') != std::string_view::npos;
}

void BuildOutputNames(Experiment& x, Reader& in) {
  const bool defaults = x.OutputStem == R::kDefaultOutputStem;
  std::string_view ext = x.DataFile.Name.sub(10, 11);
  if (!defaults && (HasPathSeparator(x.OutputStem.view()) || HasPathSeparator(ext)))
    in.fail(7, R::LineOf(R::kOutput));
  auto name = [&](int i) {
    const R::OutputFileDef& f = R::kOutputFiles[i];
    if (defaults) return Text<12>(f.defaultName);
    std::string s(x.OutputStem.view());
    s += '.';
    s += ext;
    s += f.letter;
    return Text<12>(s);
  };
  static_assert(R::kOutputFileCount == 12, "one name for each of OutputNames");
  x.Outputs = {name(0), name(1), name(2), name(3), name(4),  name(5),
               name(6), name(7), name(8), name(9), name(10), name(11)};
}

// Moves a date by k years, keeping the day of year.
YearDay ShiftYears(YearDay d, int k) {
  return d + 1000 * k;
}

void ShiftDates(Experiment& x, int k) {
  x.SimStart = ShiftYears(x.SimStart, k);
  x.PlantingDate = ShiftYears(x.PlantingDate, k);
  x.InitialResidueDate = ShiftYears(x.InitialResidueDate, k);
  auto shiftList = [k](auto& list) {
    for (int i = 1; i <= list.count; ++i) list.rec[i].Date = ShiftYears(list.rec[i].Date, k);
  };
  if (x.IrrigationCode != 'D') shiftList(x.Irrigation);
  if (x.FertilizerCode != 'D') shiftList(x.Fertilizer);
  if (x.ResidueCode != 'D') shiftList(x.Residue);
  if (x.HarvestCode != 'D') shiftList(x.Harvest);
  if (x.ChemicalSwitch != 'N') shiftList(x.Chemical);
  if (x.TillageSwitch != 'N') shiftList(x.Tillage);
  x.HarvestLastDate = ShiftYears(x.HarvestLastDate, k);
  // Planting-window values below 1000 are days of year, not dates.
  if (x.PlantingEarliest >= 1000) x.PlantingEarliest = ShiftYears(x.PlantingEarliest, k);
  if (x.PlantingLatest >= 1000) x.PlantingLatest = ShiftYears(x.PlantingLatest, k);
}

// Points a one-year weather file (characters 7-8 "01") to the year of the
// sequence and checks that the file exists.
void NextWeatherFile(util::FileSystem& files, Experiment& x, int yearIndex) {
  if (x.WeatherMethod != 'M' && x.WeatherMethod != 'G') return;
  if (x.WeatherFile.Name.sub(7, 8) != "01") return;
  x.WeatherFile.Name = WeatherNameOfYear(x.WeatherFile.Name, yearIndex);
  // A name that is there but no regular file is refused when it is opened.
  if (!files.nameExists(x.WeatherFile.full())) util::ReportError("MRUN", 1, x.WeatherFile.Name.view(), 0);
}

void ReadSoil(Reader& in, Experiment& x) {
  SoilProfile& s = x.Soil;
  Text<10> id;
  Text<11> source;
  Text<5> texture;
  Text<50> text;
  real depth = 0;
  in.fixed(R::kSoilId, {id, source, texture, depth, text});
  in.fixed(R::kSoilSite, {text});
  real unused = 0;
  in.fixed(R::kSoilSurface,
           {s.SoilAlbedo, s.Stage1Limit, s.DrainageRate, s.CurveNumber, s.MineralisationFactor, unused});
  // A drainage rate above 1 drains more than the layer holds above its upper limit.
  const bool water = x.WaterSwitch == 'Y', nitrogen = x.NitrogenSwitch == 'Y';
  if (water && !(Within(s.SoilAlbedo, 0, 1) && Within(s.DrainageRate, 0, 1) && Within(s.CurveNumber, 0, 100)))
    in.fail(kSoilSurfaceRange, in.line());
  if (nitrogen && s.MineralisationFactor < 0) in.fail(kSoilSurfaceRange, in.line());

  Layers<int> layerLine, bottomLine;  // lines of each layer's values and of its bottom
  s.LayerCount = 0;
  for (int i = 1; i <= kMaxLayers; ++i) {
    real u1 = 0, u2 = 0, u3 = 0, u4 = 0;
    real bottom = 0;
    real LL = 0, UL = 0, SAT = 0, RGF = 0, KS = 0, BD = 0, OC = 0, TN = 0, PH = 0, SORB = 0, ADS = 0;
    in.fixed(R::kSoilLayer, {bottom, LL, UL, SAT, RGF, KS, BD, OC, u1, u2, u3, TN, PH, u4, SORB, ADS}, i);
    if (i > 1 && bottom < s.LayerBottom[i - 1]) {  // the separator line ends the layers
      in.retag(R::kSoilSeparator);
      break;
    }
    s.LayerBottom[i] = bottom;
    s.LowerLimit[i] = LL;
    s.UpperLimit[i] = UL;
    s.Saturation[i] = SAT;
    s.RootGrowthFactor[i] = RGF;
    s.SatConductivity[i] = KS;
    s.BulkDensity[i] = BD;
    s.OrganicCarbon[i] = OC;
    s.TotalNitrogenPct[i] = TN;
    s.SoilPh[i] = PH;
    s.SorptionValue[i] = SORB;
    s.AdsorptionCoef[i] = ADS;
    layerLine[i] = bottomLine[i] = in.line();
    s.LayerCount = i;
  }
  if (s.LayerCount == kMaxLayers) {
    // The line after a twentieth layer is a separator; a 21st layer is refused.
    const std::string& sep = in.next(R::kSoilSeparator);
    real bottom = 0, v[15];
    bool isLayer = R::kSoilLayer.layout
                       .read(sep, {bottom, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                                   v[11], v[12], v[13], v[14]})
                       .ok;
    if (isLayer && bottom >= s.LayerBottom[kMaxLayers] && bottom > 0) in.fail(5, in.line());
  }
  // The second soil table overwrites the layer bottoms.
  for (int i = 1; i <= s.LayerCount; ++i) {
    real bottom = 0, v1 = 0, v2 = 0, v3 = 0, v4 = 0, v5 = 0;
    if (!in.record(R::kSoilBottom, i, {bottom, v1, v2, v3, v4, v5})) break;
    s.LayerBottom[i] = bottom;
    bottomLine[i] = in.line();
  }
  if (s.LayerCount < 1 || (s.LayerCount < 2 && x.WaterSwitch == 'Y')) in.fail(5, in.line());
  for (int i = 1; i <= s.LayerCount; ++i) {
    // Every layer needs a positive thickness: the water and nitrogen rules divide by it.
    if (!(s.LayerBottom[i] > 0 && (i == 1 || s.LayerBottom[i] > s.LayerBottom[i - 1])))
      in.fail(4, bottomLine[i]);
    bool ok = s.LowerLimit[i] >= 0 && s.LowerLimit[i] < s.UpperLimit[i] &&
              s.UpperLimit[i] < s.Saturation[i] && s.Saturation[i] <= 1;
    ok = ok && s.BulkDensity[i] >= 0 && s.BulkDensity[i] < 2.4f && s.OrganicCarbon[i] >= 0;
    if (!ok) in.fail(4, layerLine[i]);
    bool sound = Within(s.RootGrowthFactor[i], 0, 1);
    if (nitrogen)
      sound = sound && s.TotalNitrogenPct[i] >= 0 && Within(s.SoilPh[i], 0, 14) && s.SorptionValue[i] >= 0 &&
              s.AdsorptionCoef[i] >= 0;
    if (!sound) in.fail(kSoilLayerRange, layerLine[i]);
  }
}

// Header and file list (lines 1 to 13).
void ReadFileList(Reader& in, Experiment& x) {
  Text<55> title;
  in.fixed(R::kTitle, {title, x.HeaderNumber});
  in.skip(R::kLine2);
  Text<8> model;
  in.fixed(R::kModel, {model});
  x.ModelName = model.view();
  in.fixed(R::kDataFile, {x.DataFile.Name, x.DataFile.Path});
  in.fixed(R::kMeasuredFile, {x.MeasuredFile.Name});
  in.fixed(R::kPestProgressFile, {x.PestProgressFile.Name});
  in.fixed(R::kSpeciesFile, {x.SpeciesFile.Name, x.SpeciesFile.Path});
  FileRef unused;
  in.fixed(R::kUnusedFile8, {unused.Name, unused.Path});
  in.fixed(R::kUnusedFile9, {unused.Name, unused.Path});
  in.fixed(R::kPestParamFile, {x.PestParamFile.Name, x.PestParamFile.Path});
  in.fixed(R::kUnusedFile11, {unused.Name, unused.Path});
  in.fixed(R::kWeatherFile, {x.WeatherFile.Name, x.WeatherFile.Path});
  in.fixed(R::kOutput, {x.OutputStem});
}

// Run control and options (lines 14 to 19).
void ReadRunControl(Reader& in, Experiment& x) {
  Text<25> title;
  Text<1> c1;
  int i1 = 0;
  in.skip(R::kSimulationHeading);
  in.fixed(R::kGeneral, {x.YearCount, i1, c1, x.SimStart, x.RandomSeed, title, c1});
  int startDay = util::SplitYearDay(x.SimStart).day;
  if (startDay < 1 || startDay > 366 || x.SimStart < 0) in.failField(2, R::kGeneral, 4);
  in.fixed(R::kProcesses, {x.WaterSwitch, x.NitrogenSwitch, c1.at(1), x.PhosphorusSwitch, c1.at(1),
                           x.PestSwitch, x.ChemicalSwitch, x.TillageSwitch});
  in.fixed(R::kMethods, {x.WeatherMethod, x.InitialConditions, c1.at(1), x.EtMethod, c1.at(1), c1.at(1),
                         x.HydrologyMethod, x.NitrogenOption});
  in.fixed(R::kManagement,
           {x.PlantingCode, x.IrrigationCode, x.FertilizerCode, x.ResidueCode, x.HarvestCode});
  in.fixed(R::kOutputSwitches, {c1.at(1), x.OverviewSwitch, x.SummarySwitch, x.OutputInterval, x.GrowthOutput,
                                x.CarbonOutput, x.WaterOutput, x.NitrogenOutput, x.PhosphorusOutput,
                                x.PestOutput, x.WideSwitch, x.ExtraHeaderSwitch, c1.at(1)});
}

// Automatic management (lines 20 to 25).
void ReadAutomaticManagement(Reader& in, Experiment& x) {
  in.skip(R::kAutomaticHeading);
  in.fixed(R::kPlantingWindow, {x.PlantingEarliest, x.PlantingLatest, x.PlantingSwLow, x.PlantingSwHigh,
                                x.PlantingSwDepth, x.PlantingTempHigh, x.PlantingTempLow});
  Text<5> code5;
  real r = 0;
  in.fixed(R::kAutoIrrigation, {x.IrrigationDepth, x.IrrigationThreshold, r, code5, x.IrrigationMethod,
                                x.AutoIrrigationAmount, x.IrrigationEfficiency});
  in.fixed(R::kAutoFertilizer,
           {x.AutoFertilizer1, x.AutoFertilizer2, x.AutoFertilizer3, x.AutoFertilizerCode, code5});
  if (x.AutoFertilizer3 > 0) {
    int material = 0;
    if (kMaterialDigits.read(x.AutoFertilizerCode.view(), {material})) x.AutoFertilizerMaterial = material;
  }
  // Automatic fertilizer whose N the placement could not use.
  if (x.NitrogenSwitch == 'Y' && x.FertilizerCode == 'A') {
    if (x.AutoFertilizer3 > 0 && !KnownFertilizerMaterial(x.AutoFertilizerMaterial)) in.fail(20, in.line());
    if (x.AutoFertilizer1 < 0 || x.AutoFertilizer3 < 0) in.fail(22, in.line());
  }
  in.fixed(R::kAutoResidue, {r, x.AutoResidueInt, x.AutoResidueValue});
  in.fixed(R::kHarvestWindow,
           {x.HarvestDaysAfterMaturity, x.HarvestLastDate, x.DefaultProductPct, x.DefaultByproductPct});
}

// Identification, cultivar and field (lines 26 to 34).
void ReadIdentification(Reader& in, Experiment& x) {
  in.skip(R::kExperimentHeading);
  in.fixed(R::kExperimentLine, {x.ExperimentCode, x.ExperimentCode2, x.ExperimentTitle});
  in.skip(R::kTreatmentHeading);
  in.fixed(R::kTreatment,
           {x.TreatmentNumber, x.RocDigits[1], x.RocDigits[2], x.RocDigits[3], x.TreatmentName});
  in.skip(R::kCropHeading);
  in.fixed(R::kCrop, {x.CropCode, x.CultivarCode, x.CultivarName});
  in.skip(R::kFieldHeading);
  Text<4> a, b;
  Text<5> c, d, e;
  Text<10> soilId;
  real f1 = 0, f2 = 0, f3 = 0, f4 = 0, f5 = 0;
  in.fixed(R::kField, {x.FieldId, a, b, f1, f2, c, f3, f4, d, e, f5, soilId});
  double g1 = 0, g2 = 0, g3 = 0, g4 = 0, g5 = 0, g6 = 0, g7 = 0;
  in.fixed(R::kFieldPosition, {g1, g2, g3, g4, g5, g6, g7});
}

// The planting record of a crop: populations, depths, seedlings, at its line.
void CheckPlanting(const Reader& in, const Experiment& x) {
  if (!GrowsCrop(x)) return;
  const bool ok = Within(x.PlantPop, 0, kMostPlants) && Within(x.FieldPopulation, 0, kMostPlants) &&
                  x.RowSpacing >= 0 && Within(x.SowingDepth, 0, kDeepestSowing) && x.SeedlingWeight >= 0 &&
                  Within(x.SeedlingAge, 0, kLongestSeedlingAge) &&
                  Within(x.PlantsPerHill, 0, kMostPlantsPerHill) && x.NurseryTemp <= kHottestNursery;
  if (!ok) in.fail(kPlantingRange, in.line());
}

// Where the initial layer lines lie, for the checks that need the soil
// profile read later in the file.
struct InitialLayerLines {
  int first = 0;        // the first initial layer line
  int endOfLayers = 0;  // the line that ended them
};

// Initial conditions, the initial layer lines and the planting record.
InitialLayerLines ReadInitialConditions(Reader& in, Experiment& x) {
  in.skip(R::kInitialHeading);
  Text<2> previousCrop;
  real u1 = 0, u2 = 0, u3 = 0, u4 = 0;
  in.fixed(R::kInitial, {previousCrop, x.InitialResidueDate, x.InitialRootResidue, u1, u2, u3,
                         x.InitialWaterTableDepth, x.InitialResidueMass, x.InitialResidueNPct, u4,
                         x.InitialResidueIncorporationPct, x.InitialResidueDepth});
  if (x.NitrogenSwitch == 'Y' &&
      (x.InitialRootResidue < 0 || x.InitialResidueMass < 0 || x.InitialResidueNPct < 0 ||
       x.InitialResidueNPct > 100 || x.InitialResidueIncorporationPct < 0 ||
       x.InitialResidueIncorporationPct > 100))
    in.fail(22, in.line());
  struct InitialLayer {
    real bottom = 0, water = 0, ammonium = 0, nitrate = 0;
  };
  RecordList<InitialLayer, kMaxInitialLayers> layers;
  for (int i = 1; i <= kMaxInitialLayers; ++i)
    layers.rec[i] = {0, x.InitialSoilWater[i], x.InitialAmmonium[i], x.InitialNitrate[i]};
  ReadList(in, R::kInitialLayer, layers, [](Reader& rd, const RecordDef& def, InitialLayer& l, int k) {
    return rd.record(def, k, {l.bottom, l.water, l.ammonium, l.nitrate});
  });
  // The layer lines lie just above the line that ended them.
  const InitialLayerLines lines{in.line() - layers.count, in.line()};
  x.InitialLayerCount = layers.count;
  for (int i = 1; i <= layers.count; ++i) {
    x.InitialSoilWater[i] = layers.rec[i].water;
    x.InitialAmmonium[i] = layers.rec[i].ammonium;
    x.InitialNitrate[i] = layers.rec[i].nitrate;
  }
  int unusedInt = 0;
  real u5 = 0, u6 = 0;
  in.fixed(R::kPlanting, {x.PlantingDate, unusedInt, x.PlantPop, x.FieldPopulation, x.PlantingMethod,
                          x.PlantingDistribution, x.RowSpacing, u5, x.SowingDepth, x.SeedlingWeight,
                          x.SeedlingAge, x.NurseryTemp, x.PlantsPerHill, u6});
  CheckPlanting(in, x);
  return lines;
}

// Initial conditions against the soil profile: every layer of a simulated
// soil water balance needs its initial water, and the amounts must be possible.
void CheckInitialLayers(const Reader& in, const Experiment& x, const InitialLayerLines& lines) {
  const bool water = x.WaterSwitch == 'Y', nitrogen = x.NitrogenSwitch == 'Y';
  if (water && x.InitialLayerCount < x.Soil.LayerCount) in.fail(kInitialLayersMissing, lines.endOfLayers);
  for (int L = 1; L <= std::min(x.InitialLayerCount, x.Soil.LayerCount); ++L) {
    bool ok = !water || Within(x.InitialSoilWater[L], 0, 1);
    ok = ok && (!nitrogen || (x.InitialAmmonium[L] >= 0 && x.InitialNitrate[L] >= 0));
    if (!ok) in.fail(kInitialValueRange, lines.first + L - 1);
  }
}

// The operation lists, each ending at the first line that is not one of its
// records.
void ReadOperations(Reader& in, Experiment& x) {
  Text<5> code5;
  real r = 0;
  in.skip(R::kIrrigationHeading);
  in.fixed(R::kIrrigationHeader, {x.IrrigationHeaderEfficiency, x.IrrigationHeaderDepth,
                                  x.IrrigationHeaderThreshold, r, code5, code5, x.IrrigationHeaderAmount});
  int floodLevels = 0, bunds = 0, saturatedDepths = 0;
  ReadList(
      in, R::kIrrigation, x.Irrigation, [&](Reader& rd, const RecordDef& def, IrrigationRecord& v, int k) {
        if (!rd.record(def, k, {v.Date, v.OperationNumber, v.Amount, v.Value})) return false;
        const int op = v.OperationNumber;
        int& kind = op == operation::kBund             ? bunds
                    : op == operation::kSaturatedDepth ? saturatedDepths
                                                       : floodLevels;
        bool flood = op == operation::kBund || op == operation::kSaturatedDepth || FloodLevelOperation(op);
        if (flood) {
          int limit = op == operation::kBund             ? kMaxBunds
                      : op == operation::kSaturatedDepth ? kMaxSaturatedDepths
                                                         : kMaxFloodLevels;
          if (++kind > limit) rd.fail(3, rd.line());
        }
        return true;
      });
  CheckDateOrder(in, x.Irrigation);
  // With nitrogen simulated, a record whose N could not be placed, or that
  // would take N out of the soil, stops the run at its line.
  const bool nitrogen = x.NitrogenSwitch == 'Y';
  ReadList(in, R::kFertilizer, x.Fertilizer,
           [&](Reader& rd, const RecordDef& def, FertilizerRecord& v, int k) {
             real a = 0, b = 0, c = 0, d = 0;
             Text<5> code;
             if (!rd.record(def, k, {v.Date, v.Material, v.Method, v.Depth, v.NAmount, a, b, c, d, code}))
               return false;
             if (nitrogen && !KnownFertilizerMaterial(v.Material)) rd.fail(20, rd.line());
             if (nitrogen && FertilizerMethodNumber(v.Method) < 0) rd.fail(21, rd.line());
             if (nitrogen && (v.NAmount < 0 || v.Depth < 0)) rd.fail(22, rd.line());
             return true;
           });
  CheckDateOrder(in, x.Fertilizer);
  ReadList(in, R::kResidue, x.Residue, [&](Reader& rd, const RecordDef& def, ResidueRecord& v, int k) {
    real a = 0, b = 0;
    if (!rd.record(def, k, {v.Date, v.Type, v.Amount, v.NPct, a, b, v.IncorporationPct, v.Depth, v.Method}))
      return false;
    auto percent = [](real p) { return p >= 0 && p <= 100; };
    if (nitrogen && (v.Amount < 0 || !percent(v.NPct) || !percent(v.IncorporationPct) || v.Depth < 0))
      rd.fail(22, rd.line());
    if (v.Type.sub(1, 2) != "RE") {
      v.Type.at(1) = 'R';
      v.Type.at(2) = 'E';
    }
    return true;
  });
  CheckDateOrder(in, x.Residue);
  ReadList(in, R::kChemical, x.Chemical, [](Reader& rd, const RecordDef& def, ChemicalRecord& v, int k) {
    real depth = 0;
    Text<5> code;
    return rd.record(def, k, {v.Date, v.Code, v.Amount, v.Method, depth, code});
  });
  ReadList(in, R::kTillage, x.Tillage, [](Reader& rd, const RecordDef& def, TillageRecord& v, int k) {
    real depth = 0;
    return rd.record(def, k, {v.Date, v.Implement, depth});
  });
  ReadList(in, R::kEnvMod, x.EnvMod, [](Reader& rd, const RecordDef& def, EnvModRecord& v, int k) {
    return rd.record(
        def, k,
        {v.Date, v.Code[1], v.Value[1], v.Code[2], v.Value[2], v.Code[3], v.Value[3], v.Code[4], v.Value[4],
         v.Code[5], v.Value[5], v.Code[6], v.Value[6], v.Code[7], v.Value[7], v.Code[8], v.Value[8]});
  });
  CheckDateOrder(in, x.EnvMod);
  ReadList(in, R::kHarvest, x.Harvest, [](Reader& rd, const RecordDef& def, HarvestRecord& v, int k) {
    Text<5> code;
    return rd.record(def, k, {v.Date, v.Stage, v.Component, code, v.ProductPct, v.ByproductPct});
  });
}

// The cultivar record of a rice crop; every crop but fallow needs the
// coefficients its phenology and growth divide by.
void ReadCultivar(Reader& in, Experiment& x) {
  const std::string_view crop = x.CropCode.trimmed();
  if (HoldsRecord(R::kCultivarHeading, crop)) in.skip(R::kCultivarHeading);
  Cultivar& c = x.Cult;
  const bool hasRecord = HoldsRecord(R::kCultivar, crop);
  if (hasRecord) {
    in.fixed(R::kCultivar,
             {c.Code, c.Name, c.Ecotype, c.JuvenileTT, c.PhotoSensitivity, c.GrainFillTT, c.CriticalDayLength,
              c.SpikeletCoef, c.KernelWeightPot, c.TilleringCoef, c.TempTolerance});
    c.Line = in.line();
  }
  if (GrowsCrop(x) &&
      !(c.JuvenileTT > 0 && c.GrainFillTT > 0 && c.KernelWeightPot > 0 && c.TempTolerance > 0))
    in.fail(6, hasRecord ? c.Line : 0);
  // A negative photoperiod sensitivity would keep induction from ever ending.
  if (GrowsCrop(x) && !(c.PhotoSensitivity >= 0 && Within(c.CriticalDayLength, 0, 24) &&
                        c.SpikeletCoef >= 0 && c.TilleringCoef >= 0))
    in.fail(kCultivarRange, c.Line);
}

// The values derived once the whole file is read.
void AfterReading(Reader& in, Experiment& x) {
  if (x.IrrigationCode == 'R' || x.IrrigationCode == 'D') {
    if (x.IrrigationHeaderEfficiency > 0) x.IrrigationEfficiency = x.IrrigationHeaderEfficiency;
    if (x.IrrigationHeaderDepth > 0) x.IrrigationDepth = x.IrrigationHeaderDepth;
    if (x.IrrigationHeaderThreshold > 0) x.IrrigationThreshold = x.IrrigationHeaderThreshold;
    if (x.IrrigationHeaderAmount > 0) x.AutoIrrigationAmount = x.IrrigationHeaderAmount;
  }
  SoilProfile& s = x.Soil;
  s.LayerThickness[1] = s.LayerBottom[1];
  for (int i = 2; i <= s.LayerCount; ++i) s.LayerThickness[i] = s.LayerBottom[i] - s.LayerBottom[i - 1];
  s.ProfileDepth = s.LayerBottom[s.LayerCount];
  if (x.Harvest.count == 0) {
    x.ProductHarvestPct = x.DefaultProductPct;
    x.ByproductHarvestPct = x.DefaultByproductPct;
  } else {
    x.ProductHarvestPct = x.Harvest.rec[1].ProductPct;
    x.ByproductHarvestPct = x.Harvest.rec[1].ByproductPct;
  }
  if (x.HarvestCode == 'R' || x.HarvestCode == 'D' || x.HarvestCode == 'G') {
    bool usable = x.Harvest.count > 0 &&
                  (x.HarvestCode != 'G' || (x.Harvest.rec[1].Stage >= 1 && x.Harvest.rec[1].Stage <= 13));
    if (!usable) in.fail(8, in.line());
  }
  x.CropName = "RICE";
  BuildOutputNames(x, in);
}

}  // namespace

Text<12> WeatherNameOfYear(Text<12> name, int yearIndex) {
  char a = name.at(5), b = name.at(6);
  if (a >= '0' && a <= '9' && b >= '0' && b <= '9') {
    int year = ((a - '0') * 10 + (b - '0') + yearIndex - 1) % 100;
    name.at(5) = static_cast<char>('0' + year / 10);
    name.at(6) = static_cast<char>('0' + year % 10);
  }
  return name;
}

void ReadExperiment(util::InFile& file, int yearIndex, int& runNumber, Experiment& x,
                    ExperimentTrace* trace) {
  Reader in(file, x.FileName, trace);
  ReadFileList(in, x);
  ReadRunControl(in, x);
  ReadAutomaticManagement(in, x);
  ReadIdentification(in, x);
  const InitialLayerLines initial = ReadInitialConditions(in, x);
  ReadOperations(in, x);
  ReadSoil(in, x);
  CheckInitialLayers(in, x, initial);
  ReadCultivar(in, x);
  AfterReading(in, x);
  // A later year of the sequence: its dates and its weather file.
  if (yearIndex > 1) {
    ++runNumber;
    NextWeatherFile(file.files(), x, yearIndex);
    ShiftDates(x, yearIndex - 1);
  }
}

Text<12> ChemicalDataName(const FileRef& dataFile, const FileRef& speciesFile) {
  Text<2> crop(speciesFile.Name.sub(1, 2));
  if (static_cast<unsigned char>(crop.at(1)) <= 64) crop = "FA";
  return Text<12>(std::string(dataFile.Name.sub(1, 9)) + std::string(crop.view()) + "C");
}

bool HoldsRecord(const RecordDef& def, std::string_view crop) {
  crop = util::TrimRight(crop);
  if (&def == &R::kCultivarHeading) return crop != kFallowCrop;
  if (&def == &R::kCultivar) return crop == kRiceCrop;
  return true;
}

bool HoldsDays(const RecordDef& def, const Experiment& x) {
  // The codes in the order of the management record's fields, as read.
  const char codes[] = {x.PlantingCode, x.IrrigationCode, x.FertilizerCode, x.ResidueCode, x.HarvestCode};
  static_assert(std::size(codes) == std::size(R::kManagementFields));
  for (std::size_t k = 0; k < std::size(codes); ++k)
    if (!def.daysCode.empty() && R::kManagementFields[k].key == def.daysCode) return codes[k] == 'D';
  return false;
}

int FertilizerMethodNumber(const Text<5>& method) {
  const std::string_view c = method.view();
  if (c.size() < 5 || c[3] < '0' || c[3] > '9' || c[4] < '0' || c[4] > '9') return -1;
  return (c[3] - '0') * 10 + (c[4] - '0');
}

bool KnownFertilizerMaterial(int material) {
  return (material >= 1 && material <= 19) || material == 51;
}

}  // namespace paddy::input

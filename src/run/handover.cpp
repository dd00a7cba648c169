// The hand-over file TMP.DAT: the residues and soil state one run leaves for
// the next, its text, the atomic replacement of the file, the take-over with
// the residue returns, and the move of the management dates to the new season.
#include "run/handover.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "phosphorus/phosphorus.h"
#include "soiln/soiln.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/input_cache.h"
#include "weather/weather.h"

namespace paddy::run {
namespace {

using util::AddDays;
using util::DaysBetween;
using util::SplitYearDay;

// ---------------------------------------------------------------- the records

// The range a value of the file can take, in its unit: Low to High (High
// itself excluded when Open), or a real date. A value outside it gives the
// report Number ("TMPDAT" 2, or 1 for a layer count of another profile).
struct Range {
  double Low = 0, High = 0;
  bool Open = false;
  bool Date = false;
  int Number = kValueOutOfRange;
};

// No field comes near this in any of the file's units (1e12 kg/ha is a layer
// of soil some forty kilometres deep), and a day's products of values below
// it stay far from the single-precision limit (3.4e38): the bound of the
// values that have none of their own.
constexpr double kMost = 1e12;
constexpr Range kAmount{0, kMost};            // pools, masses, concentrations, sums of days or of water
constexpr Range kAnyReal{-kMost, kMost};      // a value of either sign
constexpr Range kFraction{0, 1};              // (cm3/cm3) a share of the soil volume, or a 0-1 index
constexpr Range kDepth{0, 99999};             // (cm) water or depth of a profile: layer bottoms have 5 digits
constexpr Range kPercent{0, 100};             // (%) a share of a mass
constexpr Range kReserved{0, 0};              // reserved values, which every writer leaves at 0
constexpr Range kDecompositionRate{0, 1};     // (per day) as SOILN980.SOL takes DMINR
constexpr Range kBulkDensity{0, 2.4f, true};  // (g/cm3) as the soil profile takes it
constexpr Range kPh{0, 14};                   // as the soil profile takes it with nitrogen simulated
constexpr Range kPhIndex{-1.4, 3.3};          // 0.33 pH - 1.36 over pH 0 to 14, or 1
// (degC) The surface of a field: the air the weather accepts (-90 to 70 degC)
// and a sunlit surface some tens of degrees above it; the sum is of five days.
constexpr Range kSurfaceTemp{-100, 200};
constexpr Range kSurfaceTempSum{-500, 1000};
constexpr Range kRunNumber{1, 99999};  // the five digits of the command line
constexpr Range kDate{0, 0, false, true};

constexpr Range RandomPart(int i) {
  return {0, static_cast<double>(weather::kRandomPartMax[i - 1])};
}

// The names of the phosphorus pools of rows 1-15, as the model calls them.
constexpr const char* kPoolNames[kPhosphorusPools] = {
    "ch_fert (mg P/kg)",      "ch_in_act (mg P/kg)",  "ch_in_act_0 (mg P/kg)", "ch_in_st (mg P/kg)",
    "ch_in_st_0 (mg P/kg)",   "ch_labile (mg P/kg)",  "ch_labile_0 (mg P/kg)", "ch_org_act (mg P/kg)",
    "ch_org_act_0 (mg P/kg)", "ch_org_st (mg P/kg)",  "ch_org_st_0 (mg P/kg)", "ch_res_rap (mg P/kg)",
    "ch_res_rap_0 (mg P/kg)", "ch_res_slo (mg P/kg)", "ch_res_slo_0 (mg P/kg)"};

// What a value is called in a report: its name in words, the entry of an
// array ("layer 3") and the layer of a per-layer record.
struct Name {
  const char* name;
  const char* entry = nullptr;
  int index = 0;
  int layer = 0;
  std::string str() const {
    std::string s = name;
    if (entry) s += std::string(", ") + entry + " " + std::to_string(index);
    if (layer > 0) s += ", layer " + std::to_string(layer);
    return s;
  }
};

// One value of a record, with its name and range.
template <typename T>
struct One {
  T& v;
  Name name;
  Range range;
};
template <typename T>
One<T> V(T& v, const char* name, Range range, int layer = 0) {
  return {v, {name, nullptr, 0, layer}, range};
}

// The entries of an array as values of one record, each with the array's
// range, named by the array's name and the entry, or by a name of its own.
template <typename A>
struct Many {
  A& a;
  const char* name;
  Range range;
  const char* entry = "layer";
  int layer = 0;
  const char* const* names = nullptr;
  Name nameOf(int i) const {
    return names ? Name{names[i - 1], nullptr, 0, layer} : Name{name, entry, i, layer};
  }
};
template <typename A>
Many<A> Each(A& a, const char* name, Range range, const char* entry = "layer") {
  return {a, name, range, entry};
}

// What the file must fit: the experiment's number of soil layers, and
// whether it simulates nitrogen (which holds the soil pH to 0-14).
struct Fit {
  int LayerCount = 0;
  bool Nitrogen = false;
};

// The records of the file in their order, each given to `record` as its
// values: the one list that the writer, the reader and the check of the
// writer go through. The per-layer records follow h.LayerCount, which the
// reader has read and held to the profile by then.
template <typename H, typename Record>
void EachRecord(H& h, const Fit& fit, Record&& record) {
  const double layers = fit.LayerCount;
  record(V(h.LastDate, "last simulated day (YYDDD)", kDate), V(h.RunNumber, "run number", kRunNumber));
  record(V(h.SurfaceResidue, "surface residue (kg/ha)", kAmount),
         V(h.SurfaceResidueN, "surface residue N (kg N/ha)", kAmount));
  record(V(h.RootResidue, "root residue (kg/ha)", kAmount),
         V(h.RootResidueN, "root residue N (kg N/ha)", kAmount),
         V(h.ProfileDepth, "profile depth (cm)", kDepth),
         V(h.LayerCount, "number of soil layers", Range{layers, layers, false, false, 1}));
  record(Each(h.ExtractableWater, "extractable water (cm3/cm3)", kFraction));
  record(V(h.Stage1Sum, "first-stage evaporation (mm)", kAmount),
         V(h.Stage2Sum, "second-stage evaporation (mm)", kAmount),
         V(h.Stage2Days, "days into the second stage", kAmount),
         V(h.TotalLowerLimitWater, "water at the lower limit (cm)", kDepth),
         V(h.AvailableSoilWater, "available soil water (cm)", kDepth),
         V(h.TotalSoilWater, "soil water of the profile (cm)", kDepth),
         V(h.WorkingDepth, "working depth (cm)", kDepth));
  record(V(h.SaturationWater, "water at saturation (cm)", kDepth),
         V(h.IrrigationDeficit, "irrigation deficit (cm)", kDepth),
         V(h.AvailableFraction, "available water fraction", kAnyReal));
  record(V(h.GrainNPct, "grain N (%)", kPercent), V(h.NStressSum, "N stress sum", kAmount),
         V(h.NStressExpansionSum, "N stress sum of expansion", kAmount),
         V(h.Reserved1, "reserved value", kReserved), V(h.Reserved2, "reserved value", kReserved),
         V(h.DMINR, "humus decomposition rate DMINR (per day)", kDecompositionRate));
  record(Each(h.FreshOrganicPool[1], "fresh carbohydrate (kg/ha)", kAmount),
         Each(h.FreshOrganicPool[2], "fresh cellulose (kg/ha)", kAmount),
         Each(h.FreshOrganicPool[3], "fresh lignin (kg/ha)", kAmount));
  record(Each(h.NitrificationWaterIndex, "water index of nitrification", kFraction));
  record(Each(h.NitrificationLag, "nitrification lag (days)", kAmount));
  record(Each(h.NitrificationPhIndex, "pH index of nitrification", kPhIndex));
  record(Each(h.NitrificationValue, "nitrification value", kFraction));
  record(Each(h.FreshOrganicMatter, "fresh organic matter (kg/ha)", kAmount));
  record(Each(h.FreshOrganicN, "fresh organic N (kg N/ha)", kAmount));
  record(Each(h.HumusC, "humus C (kg C/ha)", kAmount));
  record(Each(h.HumusN, "humus N (kg N/ha)", kAmount));
  record(Each(h.Urea, "urea (kg N/ha)", kAmount));
  record(Each(h.UreaPpm, "urea (mg N/kg)", kAmount));
  record(Each(h.SurfaceTempHistory, "surface temperature (degC)", kSurfaceTemp, "day"));
  record(V(h.SurfaceTempSum, "sum of the surface temperatures (degC)", kSurfaceTempSum));
  record(V(h.RandomState[1], "weather generator seed S1", RandomPart(1)),
         V(h.RandomState[2], "weather generator seed S2", RandomPart(2)),
         V(h.RandomState[3], "weather generator seed S3", RandomPart(3)),
         V(h.RandomState[4], "weather generator seed S4", RandomPart(4)));
  for (int L = 1; L <= h.LayerCount; ++L)
    record(V(h.SoilWater[L], "soil water (cm3/cm3)", kFraction, L),
           V(h.BulkDensity[L], "bulk density (g/cm3)", kBulkDensity, L),
           V(h.SoilPh[L], "soil pH", fit.Nitrogen ? kPh : kAnyReal, L),
           V(h.OrganicCarbon[L], "organic carbon (%)", kAmount, L));
  for (int L = 1; L <= h.LayerCount; ++L)
    record(V(h.NitratePpm[L], "nitrate (mg N/kg)", kAmount, L),
           V(h.AmmoniumPpm[L], "ammonium (mg N/kg)", kAmount, L),
           V(h.PpmFactor[L], "ppm factor (mg/kg per kg/ha)", kAmount, L),
           V(h.Nitrate[L], "nitrate (kg N/ha)", kAmount, L),
           V(h.Ammonium[L], "ammonium (kg N/ha)", kAmount, L));
  for (int L = 1; L <= h.LayerCount; ++L)
    record(
        Many<decltype(h.PhosphorusPools[L])>{h.PhosphorusPools[L], nullptr, kAmount, nullptr, L, kPoolNames});
}

bool ValidDate(YearDay d) {
  util::YearAndDay yd = SplitYearDay(d);
  return d > 0 && yd.year <= 199 && yd.day >= 1 && yd.day <= util::DaysInYear(yd.year);
}

bool Within(double v, const Range& r) {
  return v >= r.Low && (r.Open ? v < r.High : v <= r.High);
}

// ---------------------------------------------------------------- writing

// One value: a real with the digits that read back to the same value (9 for
// single, 17 for double precision), an integer as it is.
template <typename T>
requires std::is_arithmetic_v<T>
void Put(std::string& text, T v) {
  char buf[40];
  std::to_chars_result r;
  if constexpr (std::is_floating_point_v<T>)
    r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general,
                      std::numeric_limits<T>::max_digits10);
  else
    r = std::to_chars(buf, buf + sizeof buf, v);
  text.append(buf, r.ptr);
}

// Lays out each record as one line, its values separated by one blank.
struct Writer {
  std::string& text;
  bool first = true;  // no blank before the first value of a record
  template <typename... V>
  void operator()(const V&... v) {
    first = true;
    (put(v), ...);
    text += '\n';
  }
  template <typename T>
  void put(const One<T>& o) {
    text += first ? "" : " ";
    first = false;
    Put(text, o.v);
  }
  template <typename A>
  void put(const Many<A>& m) {
    for (int i = 1; i <= m.a.size(); ++i)
      put(One<const std::remove_cvref_t<decltype(m.a[i])>>{m.a[i], {}, {}});
  }
};

// A value the writer would write that is not finite is a fault of the
// season's arithmetic, never of a file: an internal error naming it.
struct FiniteCheck {
  int line = 0;
  template <typename... V>
  void operator()(const V&... v) {
    ++line;
    (check(v), ...);
  }
  template <typename T>
  void check(const One<T>& o) const {
    if constexpr (std::is_floating_point_v<std::remove_cv_t<T>>)
      if (!std::isfinite(o.v))
        throw InternalError("the hand-over value " + o.name.str() + " (line " + std::to_string(line) +
                            " of TMP.DAT) is not finite");
  }
  template <typename A>
  void check(const Many<A>& m) const {
    for (int i = 1; i <= m.a.size(); ++i)
      check(One<const std::remove_cvref_t<decltype(m.a[i])>>{m.a[i], m.nameOf(i), {}});
  }
};

// ---------------------------------------------------------------- reading

// The lines of the file, read one record at a time; every failure names the
// line and, within it, the value.
class Records {
 public:
  Records(std::string_view text, std::string_view file) : text_(text), file_(file) {}

  // Reads the next record as the given values.
  template <typename... V>
  void operator()(const V&... v) {
    next();
    (take(v), ...);
    skipBlanks();
    if (!cur_.empty()) bad(util::kBadNumber, "a value after the last of the record", word());
  }
  // Only blank lines may follow the last record.
  void finish() {
    while (pos_ < text_.size()) {
      next();
      skipBlanks();
      if (!cur_.empty()) bad(util::kBadNumber, "text after the last record", word());
    }
  }

  // A report on the current line, naming the value and the text found.
  [[noreturn]] void bad(int number, const std::string& name, std::string_view found = {}) const {
    util::FieldReport f;
    f.label = "Value";
    f.name = name;
    if (!found.empty()) {
      f.first = static_cast<int>(found.data() - whole_.data()) + 1;
      f.width = static_cast<int>(found.size());
      f.text = std::string(found);
    }
    util::ReportFieldError("TMPDAT", number, file_, line_, std::move(f));
  }

 private:
  // Starts the next record; a missing line is an early end of the file.
  void next() {
    if (pos_ >= text_.size()) util::ReportError("TMPDAT", util::kUnexpectedEnd, file_, line_ + 1);
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    cur_ = text_.substr(pos_, end - pos_);
    if (!cur_.empty() && cur_.back() == '\r') cur_.remove_suffix(1);
    whole_ = cur_;
    pos_ = end + 1;
    ++line_;
  }
  void skipBlanks() {
    while (!cur_.empty() && (cur_.front() == ' ' || cur_.front() == '\t')) cur_.remove_prefix(1);
  }
  // The next word of the record (empty at its end).
  std::string_view word() {
    skipBlanks();
    std::size_t n = 0;
    while (n < cur_.size() && cur_[n] != ' ' && cur_[n] != '\t') ++n;
    std::string_view w = cur_.substr(0, n);
    cur_.remove_prefix(n);
    return w;
  }

  // A value that reads whole and lies within its range; a real must also be
  // finite. A double (a phosphorus pool) is taken at six decimals, as the
  // model keeps the pools.
  template <typename T>
  void take(const One<T>& o) {
    std::string_view w = word();
    if (w.empty()) bad(util::kUnexpectedEnd, o.name.str());
    T v{};
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) bad(util::kBadNumber, o.name.str(), w);
    if constexpr (std::is_floating_point_v<T>)
      if (!std::isfinite(v)) bad(util::kBadNumber, o.name.str(), w);
    if constexpr (std::is_same_v<T, double>) v = phosphorus::RoundToMillionth(v);
    bool inside = Within(static_cast<double>(v), o.range);
    if constexpr (std::is_integral_v<T>)
      if (o.range.Date) inside = ValidDate(v);
    if (!inside) bad(o.range.Number, o.name.str(), w);
    o.v = v;
  }
  template <typename A>
  void take(const Many<A>& m) {
    for (int i = 1; i <= m.a.size(); ++i)
      take(One<std::remove_reference_t<decltype(m.a[i])>>{m.a[i], m.nameOf(i), m.range});
  }

  std::string_view text_, file_;
  std::string_view cur_, whole_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

// Reads TMP.DAT whole into `text`; false when there is none. Anything else
// at the name (a directory, a pipe, a device, a link to one of them or to
// nothing) is "TMPDAT" 3; a link to a regular file is read through.
bool ReadHandOverFile(std::string& text) {
  struct stat st;
  if (::lstat(kHandOverFile, &st) != 0) {
    if (errno == ENOENT) return false;
    util::ReportError("TMPDAT", util::kCannotOpen, kHandOverFile, 0);
  }
  // A pipe or a device is never waited on or taken as the terminal: it is
  // opened without blocking, and refused once it shows what it is.
  int fd = ::open(kHandOverFile, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0 && (errno == ENOENT || errno == ENXIO || errno == ELOOP))
    util::ReportError("TMPDAT", kNotRegularFile, kHandOverFile, 0);
  if (fd < 0) util::ReportError("TMPDAT", util::kCannotOpen, kHandOverFile, 0);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    util::ReportError("TMPDAT", kNotRegularFile, kHandOverFile, 0);
  }
  // One byte more than a hand-over can hold tells a file that goes on.
  text.resize(kHandOverMostBytes + 1);
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      util::ReportError("TMPDAT", util::kUnexpectedEnd, kHandOverFile, 0);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  text.resize(got);
  if (got > kHandOverMostBytes) {
    util::FieldReport f;
    f.label = "Value";
    f.name = "more text than a hand-over holds";
    const int line = 1 + static_cast<int>(std::count(text.begin(), text.end() - 1, '\n'));
    util::ReportFieldError("TMPDAT", util::kBadNumber, kHandOverFile, line, std::move(f));
  }
  return true;
}

// The phosphorus pools of rows 1-15 with the crop's P returned to the
// residue pools (1.7 parts rapid to 1.0 slow): the harvestable P over the
// top 20 cm by depth, the root P by root length density.
void PoolsWithCropResidues(const RunState& s, HandOver& h) {
  const phosphorus::Phosphorus& p = s.P;
  const input::SoilProfile& soil = s.X.Soil;
  const int NL = soil.LayerCount;
  double rootSum = 0;
  for (int L = 1; L <= NL; ++L) rootSum += s.Cr.RootLengthDensity[L];
  for (int L = 1; L <= NL; ++L) {
    Arr<double, kPhosphorusPools>& pool = h.PhosphorusPools[L];
    for (int i = 1; i <= kPhosphorusPools; ++i) pool[i] = (p.Pool.*phosphorus::kPoolOfRow[i - 1])[L];
    const double bottom = soil.LayerBottom[L], thickness = soil.LayerThickness[L];
    const double share = bottom > 20 ? std::max(0.0, 20 - (bottom - thickness)) / 20 : thickness / 20;
    const double H = p.HarvestableP * p.InverseMassFactor[L];
    pool[kResidueRapid] += share * 1.7 / 2.7 * H;
    pool[kResidueSlow] += share * 1.0 / 2.7 * H;
    if (rootSum > 0) {
      const double r = s.Cr.RootLengthDensity[L] / rootSum;
      const double P = p.RootP * p.InverseMassFactor[L];
      pool[kResidueRapid] += r * 1.7 / 2.7 * P;
      pool[kResidueSlow] += r * 1.0 / 2.7 * P;
    }
  }
}

// ------------------------------------------------------------ date moves

YearDay MoveYears(YearDay d, int k) {
  return d + 1000 * k;
}

int YearOf(YearDay d) {
  return SplitYearDay(d).year;
}

bool IsDate(YearDay d) {
  return d > 0 && d < kNotReached;
}

// The weather file of a one-year name ("01" in characters 7-8) takes the
// year of the new season in characters 5-6.
void WeatherFileOfSeason(int year, input::Experiment& x) {
  if (x.WeatherMethod != 'M' && x.WeatherMethod != 'G') return;
  Text<12>& name = x.WeatherFile.Name;
  if (name.sub(7, 8) != "01") return;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (!digit(name.at(5)) || !digit(name.at(6))) return;
  const int yy = year % 100;
  name.at(5) = static_cast<char>('0' + yy / 10);
  name.at(6) = static_cast<char>('0' + yy % 10);
}

template <typename List>
void MoveList(List& list, YearDay simStart, int k) {
  if (list.count < 1 || list.rec[1].Date >= simStart) return;
  for (int i = 1; i <= list.count; ++i) list.rec[i].Date = MoveYears(list.rec[i].Date, k);
}

// Every value the hand-over carries as the run state holds it, as pairs
// (hand-over, state) given to `copy`: the one list that both the writer and
// the take-over go through, so that neither can miss a value. The per-layer
// records 22-24 and the values the take-over treats apart are not in it.
template <typename H, typename S, typename Copy>
void EachCarriedValue(H& h, S& s, Copy copy) {
  copy(h.ExtractableWater, s.Sw.ExtractableWater);
  copy(h.Stage1Sum, s.Sw.Stage1Sum);
  copy(h.Stage2Sum, s.Sw.Stage2Sum);
  copy(h.Stage2Days, s.Sw.Stage2Days);
  copy(h.TotalLowerLimitWater, s.Sw.TotalLowerLimitWater);
  copy(h.AvailableSoilWater, s.Sw.AvailableSoilWater);
  copy(h.TotalSoilWater, s.Sw.TotalSoilWater);
  copy(h.SaturationWater, s.Sw.SaturationWater);
  copy(h.IrrigationDeficit, s.Sw.IrrigationDeficit);
  copy(h.AvailableFraction, s.Sw.AvailableFraction);
  copy(h.GrainNPct, s.Cr.Rep.GrainNPct);
  copy(h.NStressSum, s.Cr.NStressSum);
  copy(h.NStressExpansionSum, s.Cr.NStressExpansionSum);
  copy(h.DMINR, s.SoilOm.DMINR);
  for (int L = 1; L <= kMaxLayers; ++L)
    for (int k = 1; k <= 3; ++k) copy(h.FreshOrganicPool[k][L], s.N.FreshOrganicPool[L][k]);
  copy(h.NitrificationWaterIndex, s.N.NitrificationWaterIndex);
  copy(h.NitrificationLag, s.N.NitrificationLag);
  copy(h.NitrificationPhIndex, s.N.NitrificationPhIndex);
  copy(h.NitrificationValue, s.N.NitrificationValue);
  copy(h.FreshOrganicMatter, s.N.FreshOrganicMatter);
  copy(h.FreshOrganicN, s.N.FreshOrganicN);
  copy(h.HumusC, s.N.HumusC);
  copy(h.HumusN, s.N.HumusN);
  copy(h.Urea, s.N.Urea);
  copy(h.UreaPpm, s.N.UreaPpm);
  copy(h.SurfaceTempHistory, s.St.SurfaceTempHistory);
  copy(h.SurfaceTempSum, s.St.SurfaceTempSum);
  copy(h.RandomState, s.Wx.Gen.RandomState);
}

}  // namespace

Residues SeasonResidues(const RunState& s) {
  const output::SeasonValues& v = s.Out.Season;
  const crop::Crop& cr = s.Cr;
  const real B = v.TopsWeight;                // (g/m2)
  const real Y = v.GrainYield;                // (g/m2) at 14 % moisture
  const real Rs = v.HarvestedByproduct / 10;  // (g/m2) stover removed
  const real Rg = v.HarvestedProduct;         // (g/m2) grain removed
  const real Ng = s.Out.N.GrainN;             // (g N/m2)
  const real T = B - Y;
  const real grainLeft = std::max<real>(0, Y - Rg);
  real mass = (T - Rs) + grainLeft;
  real N = (T > 0 ? cr.StoverN * cr.FieldPopulation * (T - Rs) / T : 0) + (Y > 0 ? Ng * grainLeft / Y : 0);
  // Yield at 14 % moisture against the dry stover: a full removal may leave
  // a small negative remainder, which is no residue.
  Residues r;
  r.Surface = std::max<real>(0, mass) * 10;
  r.SurfaceN = mass > 0 ? std::max<real>(0, N) * 10 : 0;
  r.Root = cr.RootWeight * cr.FieldPopulation * 10;
  r.RootN = cr.RootN * cr.FieldPopulation * 10;
  return r;
}

HandOver CollectHandOver(const RunState& s) {
  const input::Experiment& x = s.X;
  const input::SoilProfile& soil = x.Soil;
  const soilwater::SoilWater& sw = s.Sw;
  const soiln::SoilN& n = s.N;
  HandOver h;
  h.LastDate = s.Run.Today;
  h.RunNumber = s.Run.RunNumber;
  Residues r = SeasonResidues(s);
  h.SurfaceResidue = r.Surface;
  h.SurfaceResidueN = r.SurfaceN;
  h.RootResidue = r.Root;
  h.RootResidueN = r.RootN;
  h.ProfileDepth = sw.ProfileDepth;
  h.LayerCount = soil.LayerCount;
  EachCarriedValue(h, s, [](auto& saved, const auto& held) { saved = held; });
  h.SoilWater = sw.SoilWater;
  h.BulkDensity = soil.BulkDensity;
  // With nitrogen simulated, the organic carbon follows the humus day by day.
  const bool nitrogen = x.NitrogenSwitch == 'Y';
  h.SoilPh = nitrogen ? n.SoilPh : soil.SoilPh;
  h.OrganicCarbon = nitrogen ? n.OrganicCarbon : soil.OrganicCarbon;
  h.NitratePpm = n.NitratePpm;
  h.AmmoniumPpm = n.AmmoniumPpm;
  h.PpmFactor = n.PpmFactor;
  h.Nitrate = n.Nitrate;
  h.Ammonium = n.Ammonium;
  PoolsWithCropResidues(s, h);
  return h;
}

void FormatHandOver(const HandOver& h, std::string& text) {
  EachRecord(h, {h.LayerCount, true}, Writer{text});
}

void ParseHandOver(std::string_view text, int layerCount, bool nitrogen, std::string_view file, HandOver& h) {
  HandOver r;
  Records in(text, file);
  EachRecord(r, {layerCount, nitrogen}, in);
  in.finish();
  // Values that must fit one another. A residue's N is part of its mass (the
  // take-over divides the surface residue's N by its mass); the four seeds
  // must make a state that the generator reaches from a seed; humus N must
  // give the layer's humus a C:N ratio that single precision holds.
  auto bad = [&](int line, std::string name) {
    util::FieldReport f;
    f.label = "Value";
    f.name = std::move(name);
    util::ReportFieldError("TMPDAT", kValueOutOfRange, file, line, std::move(f));
  };
  if (r.SurfaceResidueN > r.SurfaceResidue)
    bad(2, "surface residue N (kg N/ha), more than the residue's mass");
  if (r.RootResidueN > r.RootResidue) bad(3, "root residue N (kg N/ha), more than the residue's mass");
  if (!weather::IsSeededState(r.RandomState)) bad(21, "weather generator seeds, a state no seed leads to");
  for (int L = 1; L <= kMaxLayers; ++L)
    if (r.HumusN[L] > 0 && !std::isfinite(r.HumusC[L] / r.HumusN[L]))
      bad(16, "humus N (kg N/ha), layer " + std::to_string(L) + ", too little for the humus C of the layer");
  h = r;
}

std::string HandOverText(const RunState& s) {
  const HandOver h = CollectHandOver(s);
  EachRecord(h, {h.LayerCount, true}, FiniteCheck{});
  std::string text;
  FormatHandOver(h, text);
  // The run never leaves a hand-over that the next one would refuse.
  HandOver back;
  ParseHandOver(text, s.X.Soil.LayerCount, s.X.NitrogenSwitch == 'Y', kHandOverFile, back);
  return text;
}

void ReplaceHandOverFile(const std::string& text) {
  const char* tmp = kHandOverTemporary;
  // A temporary file that a killed writer left, or anything else put at its
  // name, is removed first: a link itself, never the file it points to.
  // O_EXCL and O_NOFOLLOW then make sure that the file written is a new one
  // of this run's own, whatever is put at the name meanwhile.
  if (::unlink(tmp) != 0 && errno != ENOENT) util::ReportError("TMPDAT", util::kCannotOpen, tmp, 0);
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) util::ReportError("TMPDAT", util::kCannotOpen, tmp, 0);
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok) {
    ::unlink(tmp);
    util::ReportError("TMPDAT", util::kWriteFailed, tmp, 0);
  }
  util::InputCache::Forget(kHandOverFile);
  if (std::rename(tmp, kHandOverFile) != 0) {
    ::unlink(tmp);
    util::ReportError("TMPDAT", util::kWriteFailed, kHandOverFile, 0);
  }
  // The new name on the disk too. TMP.DAT is the new file already: a failure
  // here cannot be undone, and the file itself is synced, so it is not
  // reported.
  int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void ApplyHandOver(const HandOver& h, RunState& s) {
  input::Experiment& x = s.X;
  input::SoilProfile& soil = x.Soil;
  soilwater::SoilWater& sw = s.Sw;
  soiln::SoilN& n = s.N;
  s.Run.SimStart = h.LastDate;
  s.Run.RunNumber = h.RunNumber;
  EachCarriedValue(h, s, [](const auto& saved, auto& held) { held = saved; });
  for (int L = 1; L <= h.LayerCount; ++L) {
    sw.SoilWater[L] = h.SoilWater[L];
    soil.BulkDensity[L] = h.BulkDensity[L];
    soil.SoilPh[L] = n.SoilPh[L] = h.SoilPh[L];
    soil.OrganicCarbon[L] = n.OrganicCarbon[L] = h.OrganicCarbon[L];
    n.NitratePpm[L] = h.NitratePpm[L];
    n.AmmoniumPpm[L] = h.AmmoniumPpm[L];
    n.PpmFactor[L] = h.PpmFactor[L];
    n.Nitrate[L] = h.Nitrate[L];
    n.Ammonium[L] = h.Ammonium[L];
    for (int i = 1; i <= kPhosphorusPools; ++i)
      (s.P.Pool.*phosphorus::kPoolOfRow[i - 1])[L] = h.PhosphorusPools[L][i];
  }
  s.P.HandedOver = true;
  soiln::ContinueN(h.LayerCount, soil, s.SoilOm, n);
  soiln::ReturnRootResidue(soil, s.SoilOm, h.ProfileDepth, h.RootResidue, h.RootResidueN, n);
  soiln::ReturnSurfaceResidue(soil, s.SoilOm, h.SurfaceResidue, h.SurfaceResidueN, n);
  // The totals the nitrogen balance starts from.
  n.TotalFreshOrganicMatter = n.TotalFreshOrganicN = n.TotalOrganicN = 0;
  n.TotalNitrate = n.TotalAmmonium = 0;
  for (int L = 1; L <= h.LayerCount; ++L) {
    n.TotalFreshOrganicMatter += n.FreshOrganicMatter[L];
    n.TotalFreshOrganicN += n.FreshOrganicN[L];
    n.TotalOrganicN += n.HumusN[L];
    n.TotalNitrate += n.Nitrate[L];
    n.TotalAmmonium += n.Ammonium[L];
  }
  // The previous crop's roots are in the soil now.
  x.InitialRootResidue = 0;
}

void TakeOverHandOver(RunState& s) {
  input::Experiment& x = s.X;
  control::RunControl& rc = s.Run;
  std::string text;
  if (!ReadHandOverFile(text)) {
    x.InitialConditions = 'M';
    return;
  }
  HandOver h;
  ParseHandOver(text, x.Soil.LayerCount, x.NitrogenSwitch == 'Y', kHandOverFile, h);
  x.InitialConditions = 'S';
  ApplyHandOver(h, s);
  rc.SimStart = AddDays(rc.SimStart, 1);
  x.SimStart = rc.SimStart;
  rc.RunNumber += 1;
  rc.HandOverYearShift = MoveDatesToNewSeason(rc.SimStart, x, rc.HandOverYearShift);
  rc.PlantingDate = x.PlantingDate;
}

int MoveDatesToNewSeason(YearDay simStart, input::Experiment& x, int previousShift) {
  const int Ys = YearOf(simStart);
  WeatherFileOfSeason(Ys, x);
  int k = previousShift;
  if (input::GrowsCrop(x)) {
    k = 0;
    if (IsDate(x.PlantingDate)) {
      const YearDay before = x.PlantingDate;
      k = Ys - YearOf(before);
      x.PlantingDate = MoveYears(before, k);
      if (x.PlantingDate < simStart && DaysBetween(x.PlantingDate, simStart) > 300) {
        k += 1;
        x.PlantingDate = MoveYears(before, k);
      }
      if (x.PlantingDate < simStart) x.PlantingDate = simStart;
    }
    if (x.HarvestCode != 'D' && x.Harvest.count >= 1 && x.Harvest.rec[1].Date < simStart)
      for (int i = 1; i <= x.Harvest.count; ++i) x.Harvest.rec[i].Date = MoveYears(x.Harvest.rec[i].Date, k);
  } else if (x.HarvestCode != 'D' && x.Harvest.count >= 1) {
    YearDay& first = x.Harvest.rec[1].Date;
    const YearDay before = first;
    k = Ys - YearOf(before);
    first = MoveYears(before, k);
    if (first < simStart) {
      k += 1;
      first = MoveYears(before, k);
    }
  }
  if (x.FertilizerCode != 'D') MoveList(x.Fertilizer, simStart, k);
  if (x.ResidueCode != 'D') MoveList(x.Residue, simStart, k);
  if (x.ChemicalSwitch != 'N') MoveList(x.Chemical, simStart, k);
  if (x.TillageSwitch != 'N') MoveList(x.Tillage, simStart, k);
  // Irrigation follows the season like fertilizer, before the flood lists
  // are built from it.
  if (x.IrrigationCode != 'D') MoveList(x.Irrigation, simStart, k);
  // Planting-window values below 1000 are days of the year, not dates.
  if (x.PlantingEarliest >= 1000 && x.PlantingEarliest < simStart)
    x.PlantingEarliest = MoveYears(x.PlantingEarliest, k);
  if (x.PlantingLatest >= 1000 && x.PlantingLatest < simStart)
    x.PlantingLatest = MoveYears(x.PlantingLatest, k);
  if (x.HarvestLastDate < simStart) x.HarvestLastDate = MoveYears(x.HarvestLastDate, k);
  return k;
}

}  // namespace paddy::run

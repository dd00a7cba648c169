// The hand-over file TMP.DAT: the residues and soil state one run leaves for
// the next, its text, the atomic replacement of the file, the take-over with
// the residue returns, and the move of the management dates to the new season.
#include "run/handover.h"

#include <fcntl.h>
#include <unistd.h>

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
#include "util/files.h"
#include "util/input_cache.h"

namespace paddy::run {
namespace {

using util::AddDays;
using util::DaysBetween;
using util::SplitYearDay;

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

// The entries of an array, separated by one blank.
template <typename T, int N>
void Put(std::string& text, const Arr<T, N>& a) {
  for (int i = 1; i <= N; ++i) {
    if (i > 1) text += ' ';
    Put(text, a[i]);
  }
}

// One record: the values (and arrays) separated by one blank.
template <typename... T>
void Line(std::string& text, const T&... v) {
  bool first = true;
  ((text += first ? "" : " ", first = false, Put(text, v)), ...);
  text += '\n';
}

// ---------------------------------------------------------------- reading

// The lines of the file, read one record at a time; every failure names the
// line.
class Records {
 public:
  Records(std::string_view text, std::string_view file) : text_(text), file_(file) {}

  // Starts the next record; a missing line is an early end of the file.
  void next() {
    if (pos_ >= text_.size()) util::ReportError("TMPDAT", util::kUnexpectedEnd, file_, line_ + 1);
    std::size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    cur_ = text_.substr(pos_, end - pos_);
    if (!cur_.empty() && cur_.back() == '\r') cur_.remove_suffix(1);
    pos_ = end + 1;
    ++line_;
  }
  // The record must hold no further value.
  void done() {
    skipBlanks();
    if (!cur_.empty()) bad();
  }
  // Only blank lines may follow the last record.
  void finish() {
    while (pos_ < text_.size()) {
      next();
      done();
    }
  }

  // A value that reads whole; a real must also be finite.
  template <typename T>
  void get(T& v) {
    std::string_view w = word();
    auto r = std::from_chars(w.data(), w.data() + w.size(), v);
    if (r.ec != std::errc() || r.ptr != w.data() + w.size()) bad();
    if constexpr (std::is_floating_point_v<T>)
      if (!std::isfinite(v)) bad();
  }
  template <typename T, int N>
  void get(Arr<T, N>& a) {
    for (int i = 1; i <= N; ++i) get(a[i]);
  }
  template <typename... T>
  void record(T&... v) {
    next();
    (get(v), ...);
    done();
  }

  [[noreturn]] void bad() const { util::ReportError("TMPDAT", util::kBadNumber, file_, line_); }
  int line() const { return line_; }

 private:
  void skipBlanks() {
    while (!cur_.empty() && (cur_.front() == ' ' || cur_.front() == '\t')) cur_.remove_prefix(1);
  }
  // The next value of the record; a record that ends early is short.
  std::string_view word() {
    skipBlanks();
    if (cur_.empty()) util::ReportError("TMPDAT", util::kUnexpectedEnd, file_, line_);
    std::size_t n = 0;
    while (n < cur_.size() && cur_[n] != ' ' && cur_[n] != '\t') ++n;
    std::string_view w = cur_.substr(0, n);
    cur_.remove_prefix(n);
    return w;
  }

  std::string_view text_, file_;
  std::string_view cur_;
  std::size_t pos_ = 0;
  int line_ = 0;
};

bool ValidDate(YearDay d) {
  util::YearAndDay yd = SplitYearDay(d);
  return d > 0 && yd.year <= 199 && yd.day >= 1 && yd.day <= util::DaysInYear(yd.year);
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
  Line(text, h.LastDate, h.RunNumber);
  Line(text, h.SurfaceResidue, h.SurfaceResidueN);
  Line(text, h.RootResidue, h.RootResidueN, h.ProfileDepth, h.LayerCount);
  Line(text, h.ExtractableWater);
  Line(text, h.Stage1Sum, h.Stage2Sum, h.Stage2Days, h.TotalLowerLimitWater, h.AvailableSoilWater,
       h.TotalSoilWater, h.WorkingDepth);
  Line(text, h.SaturationWater, h.IrrigationDeficit, h.AvailableFraction);
  Line(text, h.GrainNPct, h.NStressSum, h.NStressExpansionSum, h.Reserved1, h.Reserved2, h.DMINR);
  Line(text, h.FreshOrganicPool[1], h.FreshOrganicPool[2], h.FreshOrganicPool[3]);
  for (const Layers<real>* a :
       {&h.NitrificationWaterIndex, &h.NitrificationLag, &h.NitrificationPhIndex, &h.NitrificationValue,
        &h.FreshOrganicMatter, &h.FreshOrganicN, &h.HumusC, &h.HumusN, &h.Urea, &h.UreaPpm})
    Line(text, *a);
  Line(text, h.SurfaceTempHistory);
  Line(text, h.SurfaceTempSum);
  Line(text, h.RandomState);
  for (int L = 1; L <= h.LayerCount; ++L)
    Line(text, h.SoilWater[L], h.BulkDensity[L], h.SoilPh[L], h.OrganicCarbon[L]);
  for (int L = 1; L <= h.LayerCount; ++L)
    Line(text, h.NitratePpm[L], h.AmmoniumPpm[L], h.PpmFactor[L], h.Nitrate[L], h.Ammonium[L]);
  for (int L = 1; L <= h.LayerCount; ++L) Line(text, h.PhosphorusPools[L]);
}

void ParseHandOver(std::string_view text, int layerCount, std::string_view file, HandOver& h) {
  HandOver r;
  Records in(text, file);
  in.record(r.LastDate, r.RunNumber);
  if (!ValidDate(r.LastDate) || r.RunNumber < 0 || r.RunNumber > 99999) in.bad();
  in.record(r.SurfaceResidue, r.SurfaceResidueN);
  in.record(r.RootResidue, r.RootResidueN, r.ProfileDepth, r.LayerCount);
  if (r.LayerCount != layerCount) util::ReportError("TMPDAT", 1, file, in.line());
  in.record(r.ExtractableWater);
  in.record(r.Stage1Sum, r.Stage2Sum, r.Stage2Days, r.TotalLowerLimitWater, r.AvailableSoilWater,
            r.TotalSoilWater, r.WorkingDepth);
  in.record(r.SaturationWater, r.IrrigationDeficit, r.AvailableFraction);
  in.record(r.GrainNPct, r.NStressSum, r.NStressExpansionSum, r.Reserved1, r.Reserved2, r.DMINR);
  in.record(r.FreshOrganicPool[1], r.FreshOrganicPool[2], r.FreshOrganicPool[3]);
  for (Layers<real>* a :
       {&r.NitrificationWaterIndex, &r.NitrificationLag, &r.NitrificationPhIndex, &r.NitrificationValue,
        &r.FreshOrganicMatter, &r.FreshOrganicN, &r.HumusC, &r.HumusN, &r.Urea, &r.UreaPpm})
    in.record(*a);
  in.record(r.SurfaceTempHistory);
  in.record(r.SurfaceTempSum);
  in.record(r.RandomState);
  // Water contents are fractions of the soil volume, bulk densities those
  // the soil profile accepts.
  for (int L = 1; L <= r.LayerCount; ++L) {
    in.record(r.SoilWater[L], r.BulkDensity[L], r.SoilPh[L], r.OrganicCarbon[L]);
    if (r.SoilWater[L] < 0 || r.SoilWater[L] > 1 || r.BulkDensity[L] < 0 || r.BulkDensity[L] >= 2.4f)
      in.bad();
  }
  for (int L = 1; L <= r.LayerCount; ++L)
    in.record(r.NitratePpm[L], r.AmmoniumPpm[L], r.PpmFactor[L], r.Nitrate[L], r.Ammonium[L]);
  for (int L = 1; L <= r.LayerCount; ++L) {
    in.record(r.PhosphorusPools[L]);
    for (int i = 1; i <= kPhosphorusPools; ++i)
      r.PhosphorusPools[L][i] = phosphorus::RoundToMillionth(r.PhosphorusPools[L][i]);
  }
  in.finish();
  h = r;
}

void ReplaceHandOverFile(const std::string& text) {
  const char* tmp = kHandOverTemporary;
  int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0644);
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
  util::InputCache::Forget(kHandOverFile);
  ok = ok && std::rename(tmp, kHandOverFile) == 0;
  if (!ok) {
    std::remove(tmp);
    util::ReportError("TMPDAT", util::kWriteFailed, kHandOverFile, 0);
  }
}

void WriteHandOver(const RunState& s) {
  std::string text;
  FormatHandOver(CollectHandOver(s), text);
  ReplaceHandOverFile(text);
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
  if (!util::FileExists(kHandOverFile)) {
    x.InitialConditions = 'M';
    return;
  }
  util::InFile f;
  if (!f.open(kHandOverFile)) util::ReportError("TMPDAT", util::kCannotOpen, kHandOverFile, 0);
  // The longest hand-over has 21 records and three lines per layer; one line
  // more is enough to tell a file that goes on.
  constexpr int kMostLines = 21 + 3 * kMaxLayers + 1;
  std::string text, line;
  for (int n = 0; n < kMostLines && f.readLine(line); ++n) (text += line) += '\n';
  f.close();
  HandOver h;
  ParseHandOver(text, x.Soil.LayerCount, kHandOverFile, h);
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

// The P pools of the first day: CHEMICAL.PAR, the chemical data file (the
// measured P fractions of the treatment's soil mapped onto the standard
// layers, the P fertilizer schedule, the pool matrix that builds the pools
// from the fractions, the rate factor), the labile-P dialogue, and the
// continuation start from pools handed over by TMP.DAT. For runs in memory
// that share them, both files can be read once into the forms their readers
// take (the constants; the lines, each read as every kind of row).
#include <cmath>
#include <cstdio>

#include "phosphorus/phosphorus.h"
#include "util/error.h"
#include "util/files.h"
#include "util/layout.h"

namespace paddy::phosphorus {
namespace {

using util::Layout;

constexpr Layout kValue{"23X,F9.5"};
constexpr Layout kFirstField{"I2"};
constexpr Layout kFractionRow{"I2,1X,F5.0,18X,17(1X,F7.1)"};
constexpr Layout kApplicationRow{"I2,1X,I5,1X,A5,7X,F5.0,7X,F5.0"};
constexpr Layout kPoolRow{"12X,12(1X,F7.1)"};
constexpr Layout kRateFactor{"F3.1"};
constexpr Layout kMenuAnswer{"I1"};

constexpr Layout kSumMessage{
    "/,1X,'Sum of fractions in chemical data file is different from total',/,1X,'Error = ',F13.7,1X,"
    "'Layer = ',I2"};
constexpr Layout kTableHead{
    "/,1X,'On date ',I5,' P fractions for ',A2,' :',/,2X,'zlyr   ppm Tot Kg Pi_Re Pi_Bc Po_Bc Pi_Na Po_Na "
    "Pi_so Po_so Pi_H+ Pi_ht Po_ht'"};
constexpr Layout kTableRow{"2(1X,F5.1),1X,F6.0,10(1X,F5.1)"};
constexpr Layout kLabileLine{"1X,'Labile P in the top ',F2.0,' cm is ',F7.2,' mg kg-1'"};
constexpr Layout kTooManyRows{"' More than 20 layers in soil profile : ',I3"};

constexpr int kSampledRows = 20;      // sampled layers the profile holds
constexpr int kFractions = 17;        // columns of the fraction profile
constexpr int kResidual = 11;         // column of the residual P
constexpr int kTotal = 12;            // column of the total P
constexpr int kMatrixColumns = 12;    // fractions 1 to 10, residual, total
constexpr double kNegligible = 1e-6;  // (mg P/kg) a fraction below this counts as absent

// IPCHEM numbers of the catalogue.
constexpr int kNoFractionRows = 1;
constexpr int kNegativeValue = 2;
constexpr int kBottomsNotIncreasing = 3;

// (% of total P) share of fractions 1 to 8 when the file leaves them out.
constexpr real kDefaultShare[9] = {0, 0.4f, 3.3f, 2.1f, 11.4f, 6.9f, 1.9f, 4.8f, 0.7f};

// Soil test conversions of the labile-P menu: new labile P = test x a + b
// (mg/kg), answers 1 to 6, with the soil test column each reads.
struct SoilTest {
  int column;
  real a, b;
};
constexpr SoilTest kSoilTests[7] = {{0, 0, 0},          {13, 0.69f, -1.76f}, {14, 0.96f, -0.19f},
                                    {13, 0.41f, 5.55f}, {15, 0.43f, 4.21f},  {16, 0.64f, 5.72f},
                                    {17, 0.20f, 5.62f}};

// One line of the chemical data file read as every kind of row the file
// holds reads it; `Line::...Read` false where the line does not read so.
ChemicalDataLines::Line ReadLineAsEveryRow(std::string_view text) {
  ChemicalDataLines::Line l;
  double* v = l.fraction.data();
  l.firstRead = static_cast<bool>(kFirstField.read(text, {l.first}));
  l.fractionRead = static_cast<bool>(
      kFractionRow.read(text, {l.fractionTreatment, l.bottom, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                               v[9], v[10], v[11], v[12], v[13], v[14], v[15], v[16], v[17]}));
  l.applicationRead = static_cast<bool>(
      kApplicationRow.read(text, {l.applicationTreatment, l.date, l.material, l.depth, l.amount}));
  double* k = l.coefficient.data();
  l.poolRead = static_cast<bool>(
      kPoolRow.read(text, {k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12]}));
  l.rateFactorRead = static_cast<bool>(kRateFactor.read(text, {l.rateFactor}));
  return l;
}

// The chemical data file read line by line, from its text or from its lines
// read once; every failure is reported under "IPCHEM" with the file name and
// the line.
class DataFile {
 public:
  DataFile(util::FileSystem& files, std::string name)
      : name_(std::move(name)), lines_(files.chemicalData(name_)) {
    if (!lines_ && !f_.open(files, name_, "IPCHEM")) util::ReportError("IPCHEM", util::kCannotOpen, name_, 0);
  }
  void next() {
    const bool read = lines_ ? static_cast<std::size_t>(line_) < lines_->lines.size() : f_.readLine(text_);
    if (!read) util::ReportError("IPCHEM", util::kUnexpectedEnd, name_, line_ + 1);
    ++line_;
    if (lines_) row_ = &lines_->lines[static_cast<std::size_t>(line_ - 1)];
  }
  void skip(int n) {
    for (int i = 0; i < n; ++i) next();
  }
  [[noreturn]] void fail(int number) const { util::ReportError("IPCHEM", number, name_, line_); }
  // The first field of the next line, read as I2.
  int nextFirstField() {
    next();
    int first = 0;
    if (lines_) {
      readOrFail(row_->firstRead);
      return row_->first;
    }
    read(kFirstField, {first});
    return first;
  }
  // The line read as a fraction row: treatment, bottom (cm), columns 1..17 into v[1..17].
  void fractionRow(int& treatment, double& bottom, double* v) const {
    if (!lines_) {
      read(kFractionRow, {treatment, bottom, v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                          v[11], v[12], v[13], v[14], v[15], v[16], v[17]});
      return;
    }
    readOrFail(row_->fractionRead);
    treatment = row_->fractionTreatment;
    bottom = row_->bottom;
    for (int c = 1; c <= kFractions; ++c) v[c] = row_->fraction[static_cast<std::size_t>(c)];
  }
  // The line read as a P application: treatment, date, material, depth, amount.
  void applicationRow(int& treatment, int& date, Text<5>& material, double& depth, double& amount) const {
    if (!lines_) {
      read(kApplicationRow, {treatment, date, material, depth, amount});
      return;
    }
    readOrFail(row_->applicationRead);
    treatment = row_->applicationTreatment;
    date = row_->date;
    material = row_->material;
    depth = row_->depth;
    amount = row_->amount;
  }
  // The line read as a pool matrix row: coefficients 1..12 into k[1..12].
  void poolRow(double* k) const {
    if (!lines_) {
      read(kPoolRow, {k[1], k[2], k[3], k[4], k[5], k[6], k[7], k[8], k[9], k[10], k[11], k[12]});
      return;
    }
    readOrFail(row_->poolRead);
    for (int c = 1; c <= kMatrixColumns; ++c) k[c] = row_->coefficient[static_cast<std::size_t>(c)];
  }
  // The line read as the rate factor.
  double rateFactor() const {
    double rf = 0;
    if (!lines_) {
      read(kRateFactor, {rf});
      return rf;
    }
    readOrFail(row_->rateFactorRead);
    return row_->rateFactor;
  }

 private:
  void read(const Layout& layout, std::initializer_list<util::Target> targets) const {
    if (!layout.read(text_, targets)) util::ReportError("IPCHEM", util::kBadNumber, name_, line_);
  }
  void readOrFail(bool read) const {
    if (!read) util::ReportError("IPCHEM", util::kBadNumber, name_, line_);
  }

  util::InFile f_;
  std::string name_;
  std::shared_ptr<const ChemicalDataLines> lines_;  // the file's lines read once; null: read the text
  const ChemicalDataLines::Line* row_ = nullptr;    // the line last read, from lines_
  std::string text_;
  int line_ = 0;
};

// The fraction profile of the treatment: column c of sampled row (and, after
// the mapping, of standard layer) L is Column[c][L].
struct Profile {
  int Rows = 0;
  Layers<double> Bottom;  // (cm) of the sampled rows
  Arr<Layers<double>, kFractions> Column;
};

// Rows of the treatment up to the line whose first field is negative; rows of
// other treatments are passed over.
void ReadFractions(DataFile& f, int treatment, Profile& prof) {
  while (true) {
    int first = f.nextFirstField();
    if (first < 0) break;
    if (first != treatment) continue;
    if (prof.Rows == kSampledRows) {
      util::StopProgram(kTooManyRows.format({prof.Rows + 1}) + " Please fix soil profile.");
    }
    const int r = ++prof.Rows;
    int tr = 0;
    double v[kFractions + 1] = {};
    f.fractionRow(tr, prof.Bottom[r], v);
    for (int c = 1; c <= kFractions; ++c) {
      if (v[c] < 0) f.fail(kNegativeValue);
      prof.Column[c][r] = v[c];
    }
    if (prof.Bottom[r] <= (r == 1 ? 0 : prof.Bottom[r - 1])) f.fail(kBottomsNotIncreasing);
  }
  if (prof.Rows == 0) f.fail(kNoFractionRows);
}

// Rows of the treatment up to the line whose first field is negative; beyond
// the 20 the schedule holds, the rest are passed over after one message
// (none without a console).
void ReadSchedule(DataFile& f, int treatment, Schedule& plan, util::Console* console) {
  bool told = false;
  while (true) {
    int first = f.nextFirstField();
    if (first < 0) break;
    if (first != treatment) continue;
    if (plan.Count == kMaxApplications) {
      if (!told && console) {
        console->line(" More than 20 P applications for this treatment: only the first 20 are applied.");
        console->waitEnter();
      }
      told = true;
      continue;
    }
    const int k = ++plan.Count;
    int tr = 0, date = 0;
    f.applicationRow(tr, date, plan.Material[k], plan.Depth[k], plan.Amount[k]);
    plan.Date[k] = date;
  }
}

// Columns 1 to 8 absent in layer 1 take their default share of the total,
// and a residual absent in layer 1 is what the ten fractions leave.
void FillDefaults(int NL, Profile& prof) {
  auto& col = prof.Column;
  for (int c = 1; c <= 8; ++c) {
    if (std::fabs(col[c][1]) >= kNegligible) continue;
    for (int L = 1; L <= NL; ++L) {
      col[c][L] = col[kTotal][L] * kDefaultShare[c] / 100;
      col[kResidual][L] = std::max(0.0, col[kResidual][L] - col[c][L]);
    }
  }
  if (std::fabs(col[kResidual][1]) >= kNegligible) return;
  for (int L = 1; L <= NL; ++L) {
    double rest = col[kTotal][L];
    for (int c = 1; c <= 10; ++c) rest -= col[c][L];
    col[kResidual][L] = rest;
  }
}

void CheckSum(int NL, const Profile& prof, util::Console& console) {
  for (int L = 1; L <= NL; ++L) {
    double diff = prof.Column[kTotal][L] - prof.Column[kResidual][L];
    for (int c = 1; c <= 10; ++c) diff -= prof.Column[c][L];
    if (std::fabs(diff) <= kNegligible) continue;
    console.write(kSumMessage.format({diff, L}));
    console.waitEnter();
  }
}

void WriteTable(const control::RunControl& rc, const input::Experiment& x, const Phosphorus& p,
                const Profile& prof, util::Console& console) {
  console.clearScreen();
  console.write(kTableHead.format({rc.SimStart % 100000, x.CropCode}));
  for (int L = 1; L <= p.LayerCount; ++L) {
    util::Values<13> v;
    v.add(p.Bottom[L]).add(prof.Column[kTotal][L]).add(prof.Column[kTotal][L] * p.MassFactor[L]);
    for (int c = 1; c <= 10; ++c) v.add(prof.Column[c][L]);
    console.write(kTableRow.format(v.span()));
  }
  console.line();
}

// The 18 rows of the pool matrix: pool(L) = sum of coefficient(k) x column k.
void BuildPools(DataFile& f, const Profile& prof, Phosphorus& p) {
  for (int row = 0; row < kPoolRows; ++row) {
    f.next();
    double k[kMatrixColumns + 1] = {};
    f.poolRow(k);
    for (int c = 1; c <= kMatrixColumns; ++c)
      if (k[c] < 0) f.fail(kNegativeValue);
    Layers<double>& pool = p.Pool.*kPoolOfRow[row];
    for (int L = 1; L <= p.LayerCount; ++L) {
      double sum = 0;
      for (int c = 1; c <= kMatrixColumns; ++c) sum += k[c] * prof.Column[c][L];
      pool[L] = sum;
    }
  }
}

double ReadRateFactor(DataFile& f) {
  f.next();
  const double rf = f.rateFactor();
  if (rf < 0) f.fail(kNegativeValue);
  return rf;
}

// The menu's answer: a digit 0 to 6; anything else shows the menu again, and
// the end of the input answers 0. Without dialogue only the text is written.
int MenuAnswer(bool dialogue, util::Console& console) {
  while (true) {
    console.clearScreen();
    console.line();
    console.line(" You may initialize labile P as follows: ");
    console.line("    (0) Leave as it is");
    console.line("    (1) Bray, calcareous soil");
    console.line("    (2) Olsen, calcareous soil");
    console.line("    (3) Bray, highly weathered soil");
    console.line("    (4) Colwell, highly weathered soil");
    console.line("    (5) Mehlich, highly weathered soil");
    console.line("    (6) Truog, highly weathered soil");
    console.write(" Enter a number: ");
    if (!dialogue) return 0;
    std::string answer;
    if (!console.readLine(answer)) return 0;
    int n = -1;
    bool digit = answer.empty() || answer[0] == ' ' || (answer[0] >= '0' && answer[0] <= '9');
    if (digit && kMenuAnswer.read(answer, {n}) && n >= 0 && n <= 6) return n;
  }
}

// Labile P from a soil test; what labile P gains is taken from the stable
// inorganic and organic pools in equal halves.
void InitialiseLabile(int answer, const Profile& prof, Phosphorus& p) {
  if (answer < 1 || answer > 6) return;
  const SoilTest& t = kSoilTests[answer];
  Pools& q = p.Pool;
  for (int L = 1; L <= p.LayerCount; ++L) {
    double labile = prof.Column[t.column][L] * static_cast<double>(t.a) + static_cast<double>(t.b);
    if (labile < 0.01) labile = 0.01;
    double d = labile - q.ch_labile[L];
    q.ch_labile[L] = labile;
    q.ch_in_st[L] -= d / 2;
    q.ch_org_st[L] -= d / 2;
  }
}

// Step 1 and 2 of both starts: geometry, mass factors, and every running
// value of the season at 0.
void StartSeason(const input::Experiment& x, Phosphorus& p) {
  const int NL = x.Soil.LayerCount;
  p.LayerCount = NL;
  p.Plan = Schedule{};
  for (int L = 1; L <= kMaxLayers; ++L) {
    p.Thickness[L] = L <= NL ? x.Soil.LayerThickness[L] : 0.0;
    p.BulkDensity[L] = L <= NL ? x.Soil.BulkDensity[L] : 0.0;
    p.MassFactor[L] = RoundToMillionth(p.Thickness[L] * 0.1 * p.BulkDensity[L]);
    p.InverseMassFactor[L] = p.MassFactor[L] > 0 ? RoundToMillionth(1 / p.MassFactor[L]) : 0;
    p.Bottom[L] = (L == 1 ? 0 : p.Bottom[L - 1]) + p.Thickness[L];
    p.Top[L] = p.Bottom[L] - p.Thickness[L];
  }
  p.LayerUptake.fill(0);
  p.Supply.fill(0);
  p.TotalSoilP = 0;
  p.FertilizerToDate = p.FertilizerToday = 0;
  p.PlantP = 0;
  p.FirstUptake = true;
  p.OptimumConc = p.CumUptakeTops = 0;
  p.RootP = p.DeadP = p.HarvestableP = p.ErodedP = p.RunoffP = 0;
  p.TotalP = p.BalanceError = 0;
  p.Totals = PoolTotals{};
}

void FullStart(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
               bool dialogue, Phosphorus& p, util::Console& console) {
  StartSeason(x, p);
  p.Pool = Pools{};
  const int NL = p.LayerCount;
  DataFile f(files, std::string(rc.PhosphorusDataName.trimmed()));
  Profile prof;
  f.skip(4);
  ReadFractions(f, x.TreatmentNumber, prof);
  const Layers<double> standard = StandardBottoms();
  for (int c = 1; c <= kFractions; ++c) MapProfile(prof.Rows, prof.Bottom, prof.Column[c], standard);
  f.skip(2);
  ReadSchedule(f, x.TreatmentNumber, p.Plan, &console);
  for (int L = 1; L <= NL; ++L) p.TotalSoilP += prof.Column[kTotal][L] * p.MassFactor[L];
  FillDefaults(NL, prof);
  CheckSum(NL, prof, console);
  WriteTable(rc, x, p, prof, console);
  if (dialogue) console.waitEnter();
  f.skip(2);
  BuildPools(f, prof, p);
  f.skip(2);
  p.RateFactor = ReadRateFactor(f);
  InitialiseLabile(MenuAnswer(dialogue, console), prof, p);
  console.write(kLabileLine.format({p.Thickness[1], p.Pool.ch_labile[1]}));
  if (dialogue) console.waitEnter();
}

// Pools of rows 1 to 15 as handed over; the schedule is read again and every
// entry dated before the start counts as applied.
void ContinuationStart(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
                       Phosphorus& p) {
  StartSeason(x, p);
  p.Pool.ch_sa.fill(0);
  p.Pool.ch_sol.fill(0);
  p.Pool.ch_sol_0.fill(0);
  DataFile f(files, std::string(rc.PhosphorusDataName.trimmed()));
  f.skip(4);
  while (f.nextFirstField() >= 0) {
  }
  f.skip(2);
  Schedule& plan = p.Plan;
  ReadSchedule(f, x.TreatmentNumber, plan, nullptr);
  while (plan.LastApplied < plan.Count && plan.Date[plan.LastApplied + 1] < rc.SimStart) ++plan.LastApplied;
  f.skip(22);
  p.RateFactor = ReadRateFactor(f);
  const Pools& q = p.Pool;
  for (int L = 1; L <= p.LayerCount; ++L) {
    p.TotalSoilP += (q.ch_in_act[L] + q.ch_in_st[L] + q.ch_org_act[L] + q.ch_org_st[L] + q.ch_res_rap[L] +
                     q.ch_res_slo[L] + q.ch_fert[L] + q.ch_labile[L]) *
                    p.MassFactor[L];
  }
}

}  // namespace

double RoundToMillionth(double v) {
  return std::round(v * 1e6) / 1e6;
}

Layers<double> StandardBottoms() {
  Layers<double> b;
  constexpr double kTop[6] = {0, 5, 15, 30, 45, 60};
  for (int k = 1; k <= kMaxLayers; ++k) b[k] = k <= 5 ? kTop[k] : 60.0 + 30.0 * (k - 5);
  return b;
}

int MapProfile(int n, const Layers<double>& sampled, Layers<double>& values, const Layers<double>& standard) {
  Layers<double> result;
  int j = 1, k = 1;
  double previousSample = 0, previousStandard = 0;
  bool end = false;
  while (k <= kMaxLayers) {
    double thickness = 0, weighted = 0;
    while (true) {
      double top = std::max(previousSample, previousStandard);
      double bottom = std::min(sampled[j], standard[k]);
      thickness += bottom - top;
      weighted += (bottom - top) * values[j];
      if (standard[k] < sampled[j]) break;
      if (j >= n) {
        end = true;
        break;
      }
      previousSample = sampled[j];
      ++j;
    }
    result[k] = thickness > 0 ? weighted / thickness : values[j];
    if (end) break;
    previousStandard = standard[k];
    ++k;
  }
  const int filled = std::min(k, kMaxLayers);
  for (int L = 1; L <= kMaxLayers; ++L) values[L] = L <= filled ? result[L] : 0.0;
  return filled;
}

namespace {

// The constants of the lines of CHEMICAL.PAR, from the defaults.
void ReadConstantLines(util::InFile& f, RateConstants& k) {
  k = RateConstants{};
  struct Named {
    std::string_view name;
    double* value;
  };
  const Named names[] = {
      {"k_fert_2_labile", &k.k_fert_2_labile},         {"k_in_act_2_in_st", &k.k_in_act_2_in_st},
      {"k_in_act_2_labile", &k.k_in_act_2_labile},     {"k_in_st_2_er_part", &k.k_in_st_2_er_part},
      {"k_in_st_2_in_act", &k.k_in_st_2_in_act},       {"k_live_2_dead", &k.k_live_2_dead},
      {"k_org_act_2_org_st", &k.k_org_act_2_org_st},   {"k_org_act_2_labile", &k.k_org_act_2_labile},
      {"k_org_st_2_er_part", &k.k_org_st_2_er_part},   {"k_org_st_2_org_act", &k.k_org_st_2_org_act},
      {"k_res_rap_2_org_act", &k.k_res_rap_2_org_act}, {"k_res_rap_2_labile", &k.k_res_rap_2_labile},
      {"k_res_slo_2_org_act", &k.k_res_slo_2_org_act}, {"k_labile_2_in_act", &k.k_labile_2_in_act},
      {"fr_labile_in_sol", &k.fr_labile_in_sol},       {"k_labile_2_org_act", &k.k_labile_2_org_act},
      {"k_labile_2_runoff", &k.k_labile_2_runoff},
  };
  std::string line;
  while (f.readLine(line)) {
    Text<19> key(line.size() > 3 ? std::string_view(line).substr(3, 19) : std::string_view());
    for (const Named& n : names) {
      if (!(key == n.name)) continue;
      double v = 0;
      // An unreadable value is passed over and the constant keeps its value.
      if (kValue.read(line, {v})) *n.value = v;
    }
  }
}

// A text read as the file `name`, on files that hold nothing else.
std::shared_ptr<util::InputFiles> NoFiles() {
  return std::make_shared<util::InputFiles>();
}

}  // namespace

void ReadRateConstants(util::FileSystem& files, RateConstants& k, util::Console& console) {
  if (std::shared_ptr<const RateConstants> kept = files.rateConstants("CHEMICAL.PAR")) {
    k = *kept;
    return;
  }
  k = RateConstants{};
  util::InFile f;
  if (!f.open(files, "CHEMICAL.PAR", "IPCHEM")) {
    console.line(" Could not find CHEMICAL.PAR file!");
    console.waitEnter();
    return;
  }
  ReadConstantLines(f, k);
}

std::shared_ptr<const RateConstants> RateConstantsOfText(std::string_view text) {
  util::MemoryFiles none(NoFiles(), util::OutputFiles::kNone);
  util::InFile f;
  f.openText(none, "CHEMICAL.PAR", std::string(text), "IPCHEM");
  auto k = std::make_shared<RateConstants>();
  try {
    ReadConstantLines(f, *k);
  } catch (const util::FatalError&) {
    return nullptr;  // a line too long: the reader reports it where it reads it
  }
  return k;
}

std::shared_ptr<const ChemicalDataLines> ChemicalDataLinesOfText(std::string_view text) {
  util::MemoryFiles none(NoFiles(), util::OutputFiles::kNone);
  util::InFile f;
  f.openText(none, "CHEMICAL DATA", std::string(text), "IPCHEM");
  auto lines = std::make_shared<ChemicalDataLines>();
  std::string line;
  try {
    while (f.readLine(line)) lines->lines.push_back(ReadLineAsEveryRow(line));
  } catch (const util::FatalError&) {
    return nullptr;  // a line too long: the reader reports it where it reads it
  }
  return lines;
}

void InitialiseP(util::FileSystem& files, const control::RunControl& rc, const input::Experiment& x,
                 Phosphorus& p, util::Console& console) {
  const bool chained = rc.RunMode == 'F' || rc.RunMode == 'Q';
  if (chained && p.HandedOver) {
    ContinuationStart(files, rc, x, p);
  } else {
    FullStart(files, rc, x, rc.RunMode != 'N', p, console);
  }
  p.ReferenceTotal = p.TotalSoilP;
  p.PStressPhoto = 1;
}

}  // namespace paddy::phosphorus

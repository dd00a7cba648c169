// The season summary file SUMMARY.OUT: one fixed-column record per year,
// under a title and column codes when the file is started anew.
#include <algorithm>
#include <array>
#include <stdexcept>

#include "output/collect.h"
#include "output/layouts.h"
#include "output/summary_layout.h"
#include "output/writers.h"
#include "util/text.h"

namespace paddy::output {
namespace {

using util::Layout;

constexpr Layout kTitle{
    "'*SUMMARY : ',A8,A2,1X,A60,/,/,'!IDENTIFIERS.............................. ',"
    "'DATES......................... ','DRY WEIGHTS.................................... ',"
    "'WATER.................................... ','NITROGEN....................................... ',"
    "'ORGANIC MATTER... ','PHOSPHORUS............'"};
constexpr Layout kCodes{
    "'@RP TN ROC CR TNAM',16X,'FNAM      SDAT','  PDAT  ADAT  MDAT  HDAT  DWAP  CWAM  HWAM  HWAH  BWAH',"
    "'  HWUM  H#AM  H#UM  IR#M  IRCM  PRCM  ETCM  ROCM  DRCM','  SWXM  NI#M  NICM  NFXM  NUCM  NLCM  NIAM  "
    "CNAM  GNAM',"
    "'  RECM  ONAM  OCAM  PO#M  POCM  CPAM  SPAM'"};
constexpr Layout kRecord{"I3,I3,1X,3(I1),1X,A2,1X,A19,1X,A8,5(1X,I5),7(1X,I5),1X,F5.1,22(1X,I5)"};

// The columns of the record under the codes of the "@" line, worked out
// from the two layouts when the program is compiled.
using Column = SummaryColumn;
constexpr int kCodeCount = 41;

constexpr std::array<Column, kCodeCount> ColumnsOfRecord() {
  std::array<Column, kCodeCount> columns{};
  // The codes: the words of the quoted texts of the "@" line.
  int n = 0;
  for (int i = 0; i < kCodes.itemCount(); ++i) {
    const Layout::Item& it = kCodes.item(i);
    if (it.op != Layout::Op::Literal) continue;
    const std::string_view t = kCodes.text().substr(it.a, it.b);
    for (std::size_t at = 0; at < t.size();) {
      if (t[at] == ' ') {
        ++at;
        continue;
      }
      std::size_t end = at;
      while (end < t.size() && t[end] != ' ') ++end;
      std::string_view code = t.substr(at, end - at);
      if (code[0] == '@') code.remove_prefix(1);
      if (n == kCodeCount) throw std::logic_error("SUMMARY.OUT has more codes than columns");
      columns[n++].code = code;
      at = end;
    }
  }
  if (n != kCodeCount) throw std::logic_error("SUMMARY.OUT has fewer codes than columns");
  // The data items, in order; ROC takes the one-digit items beyond its first.
  int pos = 0, k = 0, item = 0, items = 0;
  for (int i = 0; i < kRecord.itemCount(); ++i) {
    const Layout::Op op = kRecord.item(i).op;
    if (op == Layout::Op::Int || op == Layout::Op::Real || op == Layout::Op::Exp || op == Layout::Op::Text)
      ++items;
  }
  const int extra = items - kCodeCount;
  for (int i = 0; i < kRecord.itemCount(); ++i) {
    const Layout::Item& it = kRecord.item(i);
    if (it.op == Layout::Op::Skip) pos += it.a;
    if (it.op == Layout::Op::Tab) pos = it.a - 1;
    if (it.op != Layout::Op::Int && it.op != Layout::Op::Real && it.op != Layout::Op::Exp &&
        it.op != Layout::Op::Text)
      continue;
    Column& c = columns[k];
    if (item == 0) {
      c.first = pos;
      c.width = it.w;
      c.text = it.op == Layout::Op::Text;
      c.items = c.code == "ROC" ? 1 + extra : 1;
    }
    pos += it.w;
    if (++item == c.items) {
      item = 0;
      ++k;
    }
  }
  return columns;
}
constexpr std::array<Column, kCodeCount> kColumns = ColumnsOfRecord();

// The columns that hold dates (YYDDD).
constexpr std::string_view kDateCodes[] = {"SDAT", "PDAT", "ADAT", "MDAT", "HDAT"};

// Columns of the phosphorus group and N fixation: not simulated.
constexpr int kNotSimulated = 0;

int Date(YearDay d) {
  return d % 100000;
}

// The year's record values, in the order of the codes.
void SummaryValues(const run::RunState& s, util::Values<43>& v) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  const crop::Crop& cr = s.Cr;
  const SeasonValues& sv = s.Out.Season;
  const DerivedN& n = s.Out.N;
  const soilwater::SoilWater& sw = s.Sw;
  // The weight of the seed uses the larger population when only one is given.
  const real DWAP = std::max(cr.PlantPop, cr.FieldPopulation) * x.Cult.KernelWeightPot * 10;
  v.add(rc.RunNumber % 1000).add(x.TreatmentNumber % 1000);
  v.add(x.RocDigits[1]).add(x.RocDigits[2]).add(x.RocDigits[3]);
  v.add(x.CropCode).add(x.TreatmentName.view().substr(0, 8)).add(x.FieldId);
  v.add(Date(rc.SimStart))
      .add(Date(rc.PlantingDate))
      .add(Date(cr.Rep.HeadingDate))
      .add(Date(sv.MaturityDate));
  v.add(Date(rc.Today));
  v.add(DWAP).add(sv.TopsWeight * 10).add(sv.GrainYield * 10).add(sv.HarvestedProduct * 10);
  v.add(sv.HarvestedByproduct).add(cr.KernelWeight * 1000).add(cr.GrainsPerM2).add(cr.GrainsPerPlant);
  // IR#M: the number of entries of the applied-irrigation list.
  v.add(s.Applied.Count).add(s.Irr.CumIrrigation).add(sw.CumPrecip).add(sw.CumET).add(sw.CumRunoff);
  v.add(sw.CumDrainage).add(sw.AvailableSoilWater * 10);
  v.add(s.N.FertilizerApplications).add(s.N.CumFertilizerN).add(kNotSimulated).add(n.CropN * 10);
  v.add(s.N.CumLeaching).add(n.SoilInorganicN).add(n.CropN * 10).add(n.GrainN * 10);
  v.add(s.N.CumResidue).add(s.N.TotalOrganicN).add(s.N.TotalOrganicC / 1000);
  v.add(kNotSimulated).add(kNotSimulated).add(kNotSimulated).add(kNotSimulated);
}

}  // namespace

void SummaryRecord(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  util::OutFile& f = s.Out.F.Summary;
  const std::string name(x.Outputs.Summary.trimmed());
  // Run 1 starts the file anew unless the switch asks to add to it ("A");
  // a file still open from an earlier year of the sequence continues.
  const bool start = rc.RunNumber == 1 && x.SummarySwitch != 'A' && !f.isOpen();
  if (!f.isOpen()) f.open(s.Files, name, !start);
  if (start) {
    Put(s.Out.F, f, kTitle, {x.ExperimentCode, x.ExperimentCode2, x.ExperimentTitle});
    Put(s.Out.F, f, kCodes, {});
  }
  // The season summary sets the irrigation count itself: it becomes the
  // number of entries of the applied-irrigation list, as IR#M reports it.
  s.Irr.IrrigationCount = s.Applied.Count;
  util::Values<43> v;
  SummaryValues(s, v);
  Put(s.Out.F, f, kRecord, v.span());
}

void KeepSummary(const run::RunState& s, Collector& keep) {
  util::Values<43> v;
  SummaryValues(s, v);
  std::string record;
  kRecord.write(record, v.span());
  if (!record.empty() && record.back() == '\n') record.pop_back();
  keep.summary(record, s.X.SummarySwitch == 'Y' || s.X.SummarySwitch == 'A', s.X.TreatmentName.trimmed());
}

std::vector<SummaryField> SummaryFields(std::string_view record) {
  std::vector<SummaryField> fields;
  fields.reserve(kColumns.size());
  for (const Column& c : kColumns) {
    SummaryField f;
    f.code = std::string(c.code);
    f.numeric = !c.text;
    for (int k = 0; k < c.items; ++k) {
      const std::size_t from = static_cast<std::size_t>(c.first + k * c.width);
      f.text += util::Trim(from < record.size() ? record.substr(from, static_cast<std::size_t>(c.width))
                                                : std::string_view());
    }
    fields.push_back(std::move(f));
  }
  return fields;
}

std::span<const SummaryColumn> SummaryColumns() {
  return kColumns;
}
std::span<const std::string_view> SummaryDateCodes() {
  return kDateCodes;
}

const util::Layout& SummaryCodesLayout() {
  return kCodes;
}
const util::Layout& SummaryRecordLayout() {
  return kRecord;
}

}  // namespace paddy::output

// The operations record OPERAT.OUT of run mode "F": at the end of each year
// the season's planting, residues, fertilizers, irrigations, tillage,
// chemicals and harvest, in date order, one line each, under a header.
#include <array>

#include "output/output.h"
#include "output/writers.h"
#include "util/calendar.h"

namespace paddy::output {
namespace {

constexpr util::Layout kOperationsHeader{
    "/,'! Timing....  Operation.......  Material resource ','use...........',/,"
    "'@ DATE  CDAY  OPTY  OPOP  OPME     ','RAMT  RUNT  RNAM    CC CLTV'"};
constexpr util::Layout kOperationLine{"I6,1X,I5,2X,A4,5X,A1,1X,A5,F9.1,2(1X,A5),4X,A2,1X,A6"};
constexpr util::Layout kTillageLine{"I6,1X,I5,2X,A4,5X,A1,1X,A5,25X,A2,1X,A6"};
constexpr util::Layout kResourceCode{"A2,I3.3,$"};

enum Operation : int { kPlanting = 1, kResidue, kFertilizer, kIrrigation, kTillage, kChemical, kHarvest };

struct Entry {
  YearDay Date = 0;
  int Type = 0;
  int Index = 0;  // of the record within its own list
};

// Every source can fill its list: planting, the residue, fertilizer,
// applied-irrigation, tillage and chemical lists, and the harvest.
constexpr int kMaxEntries = 1 + input::kMaxResidueRecords + input::kMaxFertilizerRecords +
                            soilwater::kMaxAppliedIrrigations + input::kMaxTillageRecords +
                            input::kMaxChemicalRecords + 1;
using EntryList = std::array<Entry, kMaxEntries>;

bool Before(const Entry& a, const Entry& b) {
  return a.Date < b.Date || (a.Date == b.Date && a.Type < b.Type);
}

// The exchange sort with halving gaps the record is laid out by: entries of
// equal date and type keep their order.
void SortEntries(EntryList& e, int n) {
  for (int g = n / 2; g >= 1; g /= 2)
    for (int i = g; i < n; ++i)
      for (int j = i - g; j >= 0 && Before(e[j + g], e[j]); j -= g) std::swap(e[j], e[j + g]);
}

struct Line {
  run::RunState& s;
  util::OutFile& f;

  void operation(const Entry& e, char code, std::string_view method, real amount, std::string_view unit,
                 std::string_view resource) {
    Put(s.Out.F, f, kOperationLine,
        {e.Date, util::DaysBetween(s.Run.PlantingDate, e.Date), kWords[e.Type - 1],
         std::string_view(&code, 1), method, amount, unit, resource, s.X.CropCode, s.X.CultivarCode});
  }
  void tillage(const Entry& e, char code, std::string_view implement) {
    Put(s.Out.F, f, kTillageLine,
        {e.Date, util::DaysBetween(s.Run.PlantingDate, e.Date), kWords[e.Type - 1],
         std::string_view(&code, 1), implement, s.X.CropCode, s.X.CultivarCode});
  }
  static constexpr std::string_view kWords[7] = {"PLNT", "RESD", "FERT", "IRRI", "TILL", "CHEM", "HARV"};
};

std::string_view PlantingMethodCode(char method) {
  switch (method) {
    case 'T':
      return "PM002";
    case 'N':
      return "PM003";
    case 'P':
      return "PM004";
    default:
      return "PM001";
  }
}

// The harvest lines: grain, stover or leaves by the harvest code and the
// component of the first harvest record. G is the grain yield (g/m2), W the
// tops and L the leaves (g/m2).
void HarvestLines(Line& out, const Entry& e, real G, real W, real L) {
  const input::Experiment& x = out.s.X;
  const real P = x.ProductHarvestPct, B = x.ByproductHarvestPct;
  const real h = P < 0 ? 10.0f : P / 10;
  const char code = x.HarvestCode;
  auto line = [&](std::string_view c, real amount) { out.operation(e, code, c, amount, "kg/ha", c); };
  auto grainAndStover = [&] {
    if (G >= 0) line("HA001", h * G);
    if (B > 0) line("HA002", (W - G) * B / 10);
  };
  if (code == 'R' || code == 'D') {
    grainAndStover();
    return;
  }
  const char c = x.Harvest.count >= 1 ? x.Harvest.rec[1].Component : ' ';
  if (G > 0 && c == 'H')
    line("HA001", h * G);
  else if (c == 'C')
    line("HA002", (W - G) * h);
  else if (L > 0 && c == 'L')
    line("HA003", h * L);
  else
    grainAndStover();
}

}  // namespace

void OperationsRecord(run::RunState& s) {
  const input::Experiment& x = s.X;
  const crop::Crop& cr = s.Cr;
  const YearDay planting = s.Run.PlantingDate;
  const real f = cr.FieldPopulation;
  const real S = f * cr.KernelWeight / 0.8f * 10;  // (kg/ha) seed
  const real G = cr.Rep.Yield14 * 0.1f;            // (g/m2) grain yield at 14 % moisture
  const real L = f * cr.LeafWeight;                // (g/m2) leaves
  const real W = f * cr.Biomass;                   // (g/m2) tops

  EntryList e;
  int n = 0;
  auto add = [&](YearDay date, int type, int index, char code) {
    const bool relative = code == 'D' && type >= kResidue && type <= kChemical;
    e[n++] = {relative ? util::AddDays(planting, date) : date, type, index};
  };
  if (planting >= 0) add(planting, kPlanting, 1, ' ');
  for (int i = 1; i <= x.Residue.count; ++i) add(x.Residue.rec[i].Date, kResidue, i, x.ResidueCode);
  for (int i = 1; i <= x.Fertilizer.count; ++i)
    add(x.Fertilizer.rec[i].Date, kFertilizer, i, x.FertilizerCode);
  // Under code "D" only the entries built from the records hold days after
  // planting; irrigations appended during the season hold their date.
  for (int i = 1; i <= s.Applied.Count; ++i)
    add(s.Applied.Entry[i].Date, kIrrigation, i, i <= s.Applied.RecordCount ? x.IrrigationCode : ' ');
  for (int i = 1; i <= x.Tillage.count; ++i) add(x.Tillage.rec[i].Date, kTillage, i, x.TillageSwitch);
  for (int i = 1; i <= x.Chemical.count; ++i) add(x.Chemical.rec[i].Date, kChemical, i, x.ChemicalSwitch);
  add(s.Run.SimEnd, kHarvest, 1, ' ');
  SortEntries(e, n);

  util::OutFile file;
  file.open(s.Files, std::string(x.Outputs.Operations.trimmed()));
  Put(s.Out.F, file, kOperationsHeader, {});
  Line out{s, file};
  std::string code;
  for (int k = 0; k < n; ++k) {
    const Entry& en = e[k];
    const int i = en.Index;
    switch (en.Type) {
      case kPlanting:
        if (S > 0)
          out.operation(en, x.PlantingCode, PlantingMethodCode(x.PlantingMethod), -S, "kg/ha",
                        PlantingMethodCode(x.PlantingMethod));
        break;
      case kResidue: {
        const input::ResidueRecord& r = x.Residue.rec[i];
        if (r.Amount > 0)
          out.operation(en, x.ResidueCode, r.Method.view(), -r.Amount, "kg/ha", r.Type.view());
        break;
      }
      case kFertilizer: {
        const input::FertilizerRecord& r = x.Fertilizer.rec[i];
        code.clear();
        kResourceCode.write(code, {"FE", r.Material});
        if (r.NAmount > 0) out.operation(en, x.FertilizerCode, r.Method.view(), -r.NAmount, "kg/ha", code);
        break;
      }
      case kIrrigation: {
        const real amount = s.Applied.Entry[i].Value;
        if (amount <= 0) break;
        const char ic = x.IrrigationCode;
        // Automatic irrigations appended beyond the records take the method
        // of the automatic setting.
        if (ic == 'A' || ic == 'F' || i > x.Irrigation.count) {
          code = std::string(x.IrrigationMethod.view());
        } else {
          code.clear();
          kResourceCode.write(code, {"IR", x.Irrigation.rec[i].OperationNumber});
        }
        out.operation(en, ic, code, -amount, "mm", "WATER");
        break;
      }
      case kTillage:
        out.tillage(en, x.TillageSwitch, x.Tillage.rec[i].Implement.view());
        break;
      case kChemical: {
        const input::ChemicalRecord& r = x.Chemical.rec[i];
        if (r.Amount > 0)
          out.operation(en, x.ChemicalSwitch, r.Method.view(), -r.Amount, "kg/ha", r.Code.view());
        break;
      }
      case kHarvest:
        if (W > 0) HarvestLines(out, en, G, W, L);
        break;
      default:
        break;
    }
  }
  file.close();
}

}  // namespace paddy::output

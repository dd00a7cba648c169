// The season summary file SUMMARY.OUT: one fixed-column record per year,
// under a title and column codes when the file is started anew.
#include <algorithm>

#include "output/summary_layout.h"
#include "output/writers.h"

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

// Columns of the phosphorus group and N fixation: not simulated.
constexpr int kNotSimulated = 0;

int Date(YearDay d) {
  return d % 100000;
}

}  // namespace

void SummaryRecord(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  const crop::Crop& cr = s.Cr;
  const SeasonValues& v = s.Out.Season;
  const DerivedN& n = s.Out.N;
  const soilwater::SoilWater& sw = s.Sw;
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
  // The weight of the seed uses the larger population when only one is given.
  const real DWAP = std::max(cr.PlantPop, cr.FieldPopulation) * x.Cult.KernelWeightPot * 10;
  // The season summary sets the irrigation count itself: it becomes the
  // number of entries of the applied-irrigation list, as IR#M reports it.
  s.Irr.IrrigationCount = s.Applied.Count;
  Put(s.Out.F, f, kRecord,
      {rc.RunNumber % 1000,
       x.TreatmentNumber % 1000,
       x.RocDigits[1],
       x.RocDigits[2],
       x.RocDigits[3],
       x.CropCode,
       x.TreatmentName.view().substr(0, 8),
       x.FieldId,
       Date(rc.SimStart),
       Date(rc.PlantingDate),
       Date(cr.Rep.HeadingDate),
       Date(v.MaturityDate),
       Date(rc.Today),
       DWAP,
       v.TopsWeight * 10,
       v.GrainYield * 10,
       v.HarvestedProduct * 10,
       v.HarvestedByproduct,
       cr.KernelWeight * 1000,
       cr.GrainsPerM2,
       cr.GrainsPerPlant,
       s.Applied.Count,
       s.Irr.CumIrrigation,
       sw.CumPrecip,
       sw.CumET,
       sw.CumRunoff,
       sw.CumDrainage,
       sw.AvailableSoilWater * 10,
       s.N.FertilizerApplications,
       s.N.CumFertilizerN,
       kNotSimulated,
       n.CropN * 10,
       s.N.CumLeaching,
       n.SoilInorganicN,
       n.CropN * 10,
       n.GrainN * 10,
       s.N.CumResidue,
       s.N.TotalOrganicN,
       s.N.TotalOrganicC / 1000,
       kNotSimulated,
       kNotSimulated,
       kNotSimulated,
       kNotSimulated});
}

const util::Layout& SummaryCodesLayout() {
  return kCodes;
}
const util::Layout& SummaryRecordLayout() {
  return kRecord;
}

}  // namespace paddy::output

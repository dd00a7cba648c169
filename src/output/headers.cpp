// The daily file set: opening by the output switches, the run header of the
// later years of a sequence, the column headers of every daily file, and the
// closing record. The records themselves are in records.cpp.
#include <algorithm>
#include <vector>

#include "output/collect.h"
#include "output/layouts.h"
#include "output/output.h"
#include "output/writers.h"
#include "util/error.h"

namespace paddy::output {
namespace {

// Column headers, stored blank-padded to their full width; 0xB3 is a
// vertical box-drawing bar in code page 437, written as that one byte. The
// "5     5     7" of the WATER.OUT layer numbers and the PHOSPHOR.OUT comment
// columns that its "@" line does not list are part of the files as readers
// know them.
constexpr Text<210> kGrowthHeader[] = {
    Text<210>("!YR    Days   Leaf  Grow                Dry Weight            Grain Kern.      Panic Til"
              "ler Phot. Grow       LeafShell  S"  // the column of specific leaf area
              "pec    Canopy          Root  \xB3                Root L"
              "engthDensity                     \xB3"),
    Text<210>("! and  after  Num  Stage  LAI   Leaf  Stem Grain Root  Crop   per  wght   HI   Wgt.   No"
              ".    Water     Nit.  Nit -ing  Leaf  Hght  Brdth       Depth \xB3                cm3/cm3"
              "   of soil                       \xB3"),
    Text<210>("!  DOY plant                    \xB3<--------- kg/Ha --------->\xB3  m2    mg        Kg/"
              "Ha        \xB3<Stress (0-1)>\xB3   %   %   Area   m     m            m   \xB3<----------"
              "-------------------------------------------->\xB3"),
    Text<210>("@DATE   CDAY  L#SD  GSTD  LAID  LWAD  SWAD  GWAD RWAD  CWAD  G#AD  GWGD  HIAD  EWAD  T#A"
              "D  WSPD  WSGD  NSTD  LN%D SH%D  SLAD  CHTD  CWID  EWSD  RDPD  RL1D  RL2D  RL3D  RL4D  RL"
              "5D RL6D  RL7D  RL8D  RL9D  RL10"),
};
constexpr Text<234> kWaterHeader[] = {
    Text<234>("!YR     Days  Daily Evapotran.  PESW       Cumulative         Ave   Temp. Temp  Day   Da"
              "y   Cumu. Evap.        No.                    Soil water in Layer            Soil Temper"
              "ature in Layer"),
    Text<234>("! and   after Plant Total Pot.       RunOff Drain Prcip Irr   Sol   Max   Min   Len   So"
              "il Plant Soil  Total    of   1     2     3     4     5     5     7     8     9    10    "
              " 1   2     3     4     5     5     7     8     9    10"),
    Text<234>("!  DOY  Plant \xB3<---- mm ---->\xB3   mm  \xB3<--------mm--------->\xB3MJ/m2   C     C "
              "     hr   Evap \xB3<------mm----->\xB3   irr\xB3<----------------------- cm3/cm3 -------"
              "---------------->\xB3 \xB3<-------------------------- C -------------------------->\xB3"),
    Text<234>("@DATE   CDAY  EPAA  ETAA  EOAA  SWXD  ROFC  DRNC PREC  IRRC  SRAA  TMXA  TMNA  DAYD  ESA"
              "A  EPAC  ESAC  ETAC  IR#C SW1D  SW2D  SW3D  SW4D  SW5D  SW6D  SW7D  SW8D  SW9D  SW10  TS"
              "1D TS2D  TS3D  TS4D  TS5D  TS6D  TS7D  TS8D  TS9D  TS10"),
};
constexpr Text<252> kNitrogenHeader[] = {
    Text<252>("!YR     Days      Nitrogen      Nitrogen    Inorg  Fix  Up-  leach  Soil  Soil  Leaf  St"
              "em  Leaf  Stem  Shell Root Nfix  Total Soil  \xB3<------------- Nitrate for Soil Layer -"
              "---------------->\xB3  \xB3<--------------- Ammonium for Soil Layer -------------->\xB3"),
    Text<252>("! and   After Crop  Grain Veg. Grain  Veg.  N Fert      take       Inorg   Org    N     "
              "N     N     N     N     N Rate   NO3   NH4    1     2     3     4     5     6     7     "
              "8   9    10     1     2     3     4     5     6     7     8     9  10"),
    Text<252>("!  DOY  Plant \xB3<--- Kg/Ha -->\xB3 \xB3<-- % -->\xB3  \xB3<------------ kg/ha --------"
              "--->\xB3  \xB3<-kg/ha->\xB3 \xB3<-------- % ------->\xB3kg/ha/d \xB3<-kg/ha->\xB3 \xB3<-"
              "--------------------------------------------------- ug N/g soil ------------------------"
              "------------------------->\xB3"),
    Text<252>("@DATE   CDAY  CNAD  GNAD  VNAD  GN%D  VN%D  NAPC NFXC  NUPC  NLCC  NIAD  NOAD  LNAD  SNA"
              "D  LN%D  SN%D  SHND  RN%D NFXD  NITD  NHTD  NI1D  NI2D  NI3D  NI4D  NI5D  NI6D  NI7D  NI"
              "8D NI9D  NI10  NH1D  NH2D  NH3D  NH4D  NH5D  NH6D  NH7D  NH8D  NH9D NH10"),
};
constexpr Text<116> kFloodHeader[] = {
    Text<116>("!YR     Days  \xB3<--  Floodwater Indices -->\xB3"
              "Floodwater\xB3 Floodwater Conc \xB3 Urea  NH3  Nitrf Denit\xB3"
              "Flood Surfc Flood"),
    Text<116>("! and   After  Nitr Light  Temp Algae   pH\xB3 Urea  Nh4\xB3  Nh4  Nh3   No3 \xB3 Hydr V"
              "olat  Rate  Rate\xB3"
              "Evapn   BD   Dept"),
    Text<116>("!  DOY  Plant \xB3<------ 0 to 1 ------>\xB3  pH\xB3<kg N/ha-> \xB3<-- mg N / L --> \xB3"
              "<---  kg N/ha /day --->\xB3  mm   g/cc   mm"),
    Text<116>("@DATE   CDAY  FLNI  FALI  FLTI  FALG  FLPH  FLUR FL4N  FL4C  FL3C  FL3N  FUHY  AMLS  OXR"
              "N  FDEN  FLEF  FLBD  FLDP"),
};
constexpr Text<252> kPhosphorusHeader[] = {
    Text<252>("!  YR   Days     Phosphorus    Phosphorus   Soil Soil  P Fer P Fer Tops        inorg ino"
              "rg   org   org             Rapid Slow |<--- Labile P by layer ---->||<----- Uptake by la"
              "yer ----->|"),
    Text<252>("! and   After Crop  Grain Veg. Grain  Veg. InOrg Orgic Apply  Soil Uptak Labil Activ Sta"
              "bl Activ Stabl  Harv  Dead Cycle Cycle LAYR1 LAYR2 LAYR3 LAYR4 LAYR5 LAYR1 LAYR2 LAYR3 L"
              "AYR4 LAYR5"),
    Text<252>("! DOY   Plant |<--- kg/ha -->| |<-- % -->| |<------------------------------------ kg/ha "
              "------------------------------------>||<-------- mg kg-1 --------->||<-------- kg ha-1 -"
              "--------->|"),
    Text<252>("@DATE   CDAY  CPAD  GPAD  VPAD  GP%D  VP%D  PIAD  POAD  PAPC  PFIS  PUPC  PLAB  PIAC  PI"
              "ST  POAC  POST  PHAR  PDEA  PRCY  PSCY"),
};
constexpr Text<252> kPestHeader[] = {
    Text<252>("@DATE   CDAY  DLA   DLA%  DLAI  DLFM  DSTM  DSDM DSD#  DSHM  DSH#  DRTM  DRLV  DRLF  DAS"
              "M  DPO%  CLAI  CLFM  CSTM CSDM  CSD#  CSHM  CSH#  CRTM  CRLV  CRLF  CASM  CPO%"),
};
constexpr Text<252> kCarbonHeader[] = {
    Text<252>("!YR    Days                    Res           Soil                  Res    Soil          "
              "           User"),
    Text<252>("! and  after  OC                     C             C                     N     N        "
              "              N    C"),
    Text<252>("!  DOY plant \xB3t/Ha\xB3                   \xB3<------------ kg/Ha------------>\xB3  \xB3"
              "<------------ kg/Ha------------>\xB3  \xB3<-kg/Ha>\xB3"),
    Text<252>("@DATE   CDAY  SOCD  TWAD  LI%D  PHAD  CMAD  CGRD GRAD  MRAD  CHAD  CL%D  CS%D  OMAC  PHA"
              "N  LI%N  SLLN  SLHN  N%LN N%HN  LMLN  LMHN  TFOM  HUM1  HUM2  HUM3  HUM4  HUM5  TFON  NH"
              "U1 NHU2  NHU3  NHU4  NHU5  SNDD  SCDD"),
};

// A header line is written at its width by cutting (A80) or as stored.
constexpr util::Layout kLine80{"A80"};
constexpr util::Layout kLine116{"A116"};
constexpr util::Layout kLine210{"A210"};
constexpr util::Layout kLine234{"A234"};
constexpr util::Layout kLine252{"A252"};

// The block that starts each later run of a sequence in every daily file:
// an empty line, four identification lines and an empty line. The model name
// shows its first 8 characters, the experiment title its first 47.
constexpr util::Layout kRunHeader{
    "/,'*RUN ',I3,8X,': ',A25,/,1X,'MODEL',10X,':',1X,A8,' - ',A10,/,"
    "1X,'EXPERIMENT',5X,':',1X,A8,1X,A2,4X,A47,/,1X,'TREATMENT',1X,I2,3X,':',1X,A25,/"};

// The one-blank record the closer leaves at the end of every daily file.
constexpr util::Layout kClosing{"' '"};

template <int W, std::size_t N>
void PutHeader(Files& files, util::OutFile& f, const util::Layout& line, const Text<W> (&text)[N]) {
  for (const Text<W>& t : text) Put(files, f, line, {t});
}

void PutRunHeader(run::RunState& s, util::OutFile& f) {
  const input::Experiment& x = s.X;
  Put(s.Out.F, f, kRunHeader,
      {s.Run.RunNumber, x.TreatmentName, x.ModelName, x.CropName, x.ExperimentCode, x.CropCode,
       x.ExperimentTitle, x.TreatmentNumber, x.TreatmentName});
}

// Opens for appending; a file still open from an earlier year (or opened by
// an earlier message) stays open and continues at its end.
void Open(util::FileSystem& files, util::OutFile& f, const Text<12>& name) {
  if (!f.isOpen()) f.open(files, std::string(name.trimmed()));
}

// A header's lines, trailing blanks dropped.
template <int W, std::size_t N>
std::vector<std::string_view> Lines(const Text<W> (&text)[N]) {
  std::vector<std::string_view> lines;
  for (const Text<W>& t : text) lines.push_back(t.trimmed());
  return lines;
}

}  // namespace

std::vector<std::string_view> DailyHeaderLines(DailyFile f) {
  switch (f) {
    case DailyFile::kGrowth:
      return Lines(kGrowthHeader);
    case DailyFile::kWater:
      return Lines(kWaterHeader);
    case DailyFile::kNitrogen:
      return Lines(kNitrogenHeader);
    case DailyFile::kFlood:
      return Lines(kFloodHeader);
    case DailyFile::kCarbon:
      return Lines(kCarbonHeader);
    case DailyFile::kPhosphorus:
      return Lines(kPhosphorusHeader);
    case DailyFile::kPest:
      break;
  }
  return Lines(kPestHeader);
}

// The "@" line of a header: its last line.
std::string_view DailyCodesLine(DailyFile f) {
  return DailyHeaderLines(f).back();
}

void Put(Files& files, util::OutFile& f, const util::Layout& layout, std::span<const util::Value> values) {
  if (f.discards()) return;  // a run in memory that keeps no files: nothing to format
  files.Record.clear();
  layout.write(files.Record, values);
  f.write(files.Record);
}

void PutOverview(run::RunState& s, bool console, bool overview, const util::Layout& layout,
                 std::span<const util::Value> values) {
  if (!console && !overview) return;
  util::OutFile& f = s.Out.F.Overview;
  // Season messages may have opened it already; it is never written closed.
  if (!console) {
    Open(s.Files, f, s.X.Outputs.Overview);
    if (f.discards()) return;  // nothing to format
  }
  std::string& rec = s.Out.F.Record;
  rec.clear();
  layout.write(rec, values);
  if (console) s.Msg.console().write(rec);
  if (overview) {
    Open(s.Files, f, s.X.Outputs.Overview);
    f.write(rec);
  }
}

void OpenAndHeadDailyFiles(run::RunState& s) {
  const input::Experiment& x = s.X;
  const input::OutputNames& n = x.Outputs;
  Files& f = s.Out.F;
  const bool growth = x.GrowthOutput == 'Y', water = x.WaterOutput == 'Y', nitrogen = x.NitrogenOutput == 'Y';
  const bool carbon = x.CarbonOutput == 'Y', pest = x.PestOutput == 'Y',
             phosphorus = x.PhosphorusOutput == 'Y';
  // A file still open from an earlier year continues at its end.
  if (x.OverviewSwitch == 'Y') Open(s.Files, f.Overview, n.Overview);
  if (growth) Open(s.Files, f.Growth, n.Growth);
  if (water) Open(s.Files, f.Water, n.Water);
  if (nitrogen) {
    Open(s.Files, f.Nitrogen, n.Nitrogen);
    Open(s.Files, f.Flood, n.Flood);
  }
  if (carbon) Open(s.Files, f.Carbon, n.Carbon);
  if (pest) Open(s.Files, f.Pest, n.Pest);
  if (phosphorus) Open(s.Files, f.Phosphorus, n.Phosphorus);

  if (s.Run.YearIndex > 1) {
    if (growth) PutRunHeader(s, f.Growth);
    if (water) PutRunHeader(s, f.Water);
    if (nitrogen) {
      PutRunHeader(s, f.Nitrogen);
      PutRunHeader(s, f.Flood);
    }
    if (carbon) PutRunHeader(s, f.Carbon);
    if (pest) PutRunHeader(s, f.Pest);
    if (phosphorus) PutRunHeader(s, f.Phosphorus);
  }

  // With the wide switch off (anything but "Y") every line is cut to 80
  // characters; FLOOD.OUT keeps its 116.
  const bool wide = x.WideSwitch == 'Y';
  if (growth) PutHeader(f, f.Growth, wide ? kLine210 : kLine80, kGrowthHeader);
  if (water) PutHeader(f, f.Water, wide ? kLine234 : kLine80, kWaterHeader);
  if (nitrogen) {
    PutHeader(f, f.Nitrogen, wide ? kLine252 : kLine80, kNitrogenHeader);
    PutHeader(f, f.Flood, kLine116, kFloodHeader);
  }
  if (phosphorus) PutHeader(f, f.Phosphorus, wide ? kLine252 : kLine80, kPhosphorusHeader);
  if (pest) PutHeader(f, f.Pest, wide ? kLine234 : kLine80, kPestHeader);
  if (carbon) PutHeader(f, f.Carbon, wide ? kLine234 : kLine80, kCarbonHeader);
}

void CloseOutputs(run::RunState& s) {
  const input::Experiment& x = s.X;
  Files& f = s.Out.F;
  auto close = [&](char sw, util::OutFile& file) {
    if (sw != 'Y' || !file.isOpen()) return;
    Put(f, file, kClosing, {});
    file.close();
  };
  close(x.OverviewSwitch, f.Overview);
  close(x.GrowthOutput, f.Growth);
  close(x.WaterOutput, f.Water);
  close(x.NitrogenOutput, f.Nitrogen);
  close(x.NitrogenOutput, f.Flood);
  close(x.CarbonOutput, f.Carbon);
  close(x.PestOutput, f.Pest);
  close(x.PhosphorusOutput, f.Phosphorus);
  f.WaterBalance.close();
  f.NitrogenBalance.close();
}

void FlushOutputs(run::RunState& s) {
  Files& f = s.Out.F;
  for (util::OutFile* file : {&f.Overview, &f.Summary, &f.Growth, &f.Water, &f.Nitrogen, &f.Pest, &f.Carbon,
                              &f.Phosphorus, &f.Flood, &f.WaterBalance, &f.NitrogenBalance})
    if (file->isOpen()) file->flush();
}

}  // namespace paddy::output

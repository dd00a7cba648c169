// Measured data and the predicted-versus-measured block of the overview:
// the reader of the run's treatment row in the measured-data file, and the
// eighteen rows that set the simulated season beside it.
#include <utility>

#include "output/overview.h"
#include "output/writers.h"
#include "util/calendar.h"
#include "util/datalines.h"
#include "util/error.h"

namespace paddy::output {
namespace {

using util::Layout;

constexpr int kMissing = -99;
constexpr std::string_view kMissingText = "   -99";
constexpr int kFields = kMeasuredFields;
constexpr int kMaxDataLines = 1000;  // data lines searched for the treatment

// Known codes in their order of matching (index = MeasuredCode).
constexpr std::string_view kCodes[kMeasuredCodes] = {
    "ADAT", "PD1T", "PDFT", "MDAT", "HWAM", "PWAM", "H#AM", "HWUM", "H#UM", "CWAM", "BWAH",
    "LAIM", "HIAM", "THAM", "GNAM", "CNAM", "SNAM", "GN%M", "CWAA", "CNAA", "L#SM", "IDAT"};

// A header field skips its first column and holds a code in the next five;
// a data field is six columns of text.
constexpr Layout kHeaderFields{"40(1X,A5)"};
constexpr Layout kValueFields{"40A6"};
constexpr Layout kTreatment{"2X,I4"};
constexpr Layout kWholeInteger{"I6"};

template <int N, std::size_t... I>
util::ReadResult ReadFields(const Layout& layout, std::string_view line, Arr<Text<N>, kFields>& fields,
                            std::index_sequence<I...>) {
  return layout.read(line, {util::Target(fields[static_cast<int>(I) + 1])...});
}

// A header code matches a known code by its characters 1-4 or 2-5, so that
// codes starting in the second column of their field and codes ending in
// the last column are both found.
bool Matches(const Text<5>& header, std::string_view code) {
  return header.sub(1, 4) == code || header.sub(2, 5) == code;
}

// A date text read as a whole-field integer; a day of year (1-999) is given
// the year of the season: the year of SimStart when it lies after the start
// day, else the next year. A text that is no integer counts as missing.
YearDay MeasuredDate(const Text<6>& text, YearDay simStart) {
  int v = 0;
  if (!kWholeInteger.read(text.view(), {v})) return kMissing;
  if (v > 0 && v < 1000) {
    util::YearAndDay yd = util::SplitYearDay(simStart);
    return v > yd.day ? util::JoinYearDay(yd.year, v) : util::JoinYearDay(yd.year + 1, v);
  }
  return v;
}

// Days after planting of a predicted date: missing when the date was never
// reached or does not lie after planting.
int PredictedDays(YearDay planting, YearDay date) {
  if (date == kNotReached || date <= 0 || planting == kNotReached) return kMissing;
  int d = util::DaysBetween(planting, date);
  return d > 0 ? d : kMissing;
}

// Days after planting of a measured date, given only for a planting date
// read from the file (code "R") of an experiment file with header number 0.
int MeasuredDays(const run::RunState& s, YearDay date) {
  if (s.X.HeaderNumber != 0 || date <= 0 || s.X.PlantingCode != 'R') return kMissing;
  return util::DaysBetween(s.Run.PlantingDate, date);
}

constexpr Layout kPause{"/,40X,' Press < ENTER > key to continue  ',$"};
constexpr Layout kRunPause{"/,'*RUN ',I3,4X,': ',A25,'... Press < ENTER > key to continue',$"};
constexpr Layout kHeading{
    "/,/,'*MAIN GROWTH AND DEVELOPMENT VARIABLES',/,/,'@',5X,'VARIABLE',24X,'PREDICTED',5X,'MEASURED',/,"
    "6X,8('-'),24X,9('-'),5X,8('-')"};
// Rows by the form of the predicted value; the measured value is I6 for the
// three dates and the six characters as read for all others.
constexpr Layout kDateRow{"6X,A31,2X,I6,7X,I6"};
constexpr Layout kIntRow{"6X,A31,2X,I6,7X,A6"};
constexpr Layout kGrainWeightRow{"6X,A31,F8.3,7X,A6"};
constexpr Layout kTwoDecimalRow{"6X,A31,F8.2,7X,A6"};
constexpr Layout kIndexRow{"6X,A31,2X,F6.3,7X,A6"};

void Pause(run::RunState& s, const Layout& layout, std::initializer_list<util::Value> values) {
  std::string prompt = layout.format(values);
  util::Console& console = s.Msg.console();
  console.write(prompt);
  std::string ignored;
  console.readLine(ignored);
}

void Rows(run::RunState& s, bool console, bool overview) {
  const crop::Crop& cr = s.Cr;
  const crop::Report& rep = cr.Rep;
  const SeasonValues& v = s.Out.Season;
  const MeasuredData& m = s.Out.Ov.Measured;
  auto row = [&](const Layout& layout, std::string_view label, util::Value predicted, util::Value measured) {
    PutOverview(s, console, overview, layout, {Text<31>(label), predicted, measured});
  };
  row(kDateRow, "PANICLE INITIATION DATE (dap)", v.PredictedPanicleDay, MeasuredDays(s, m.PanicleInit));
  row(kDateRow, "FLOWERING DATE (dap)", v.PredictedFloweringDay, MeasuredDays(s, m.Flowering));
  row(kDateRow, "PHYSIOL. MATURITY (dap)", v.PredictedMaturityDay, MeasuredDays(s, m.Maturity));
  row(kIntRow, "GRAIN YIELD (kg/ha) AT 14% H2O", rep.Yield14, m.Value[kHWAM]);
  row(kGrainWeightRow, "WT. PER GRAIN (g)", cr.KernelWeight, m.Value[kHWUM]);
  row(kIntRow, "GRAIN NUMBER (GRAIN/m2)", cr.GrainsPerM2, m.Value[kHnumAM]);
  row(kTwoDecimalRow, "PANICLE NUMBER (PANICLE/m2)", (cr.TillerCount + 1) * cr.FieldPopulation,
      m.Value[kHnumUM]);
  row(kTwoDecimalRow, "MAXIMUM LAI (m2/m2)", rep.MaxLaiSinceHeading, m.Value[kLAIM]);
  row(kIntRow, "BIOMASS (kg/ha) AT ANTHESIS", rep.BiomassAtHeading * 10, m.Value[kCWAA]);
  row(kIntRow, "BIOMASS N (kg N/ha) AT ANTHESIS", rep.NAtHeading * 10, m.Value[kCNAA]);
  row(kIntRow, "BIOMASS (kg/ha) AT HARVEST MAT.", rep.BiomassAtMaturity, m.Value[kCWAM]);
  row(kIntRow, "STALK (kg/ha) AT HARVEST MAT.", rep.Stover, m.Value[kBWAH]);
  row(kIndexRow, "HARVEST INDEX (kg/kg)", v.HarvestIndex, m.Value[kHIAM]);
  row(kIntRow, "FINAL LEAF NUMBER", cr.LeafCount, m.Value[kLnumSM]);
  row(kIntRow, "GRAIN N (kg N/ha)", rep.GrainNKgHa, m.Value[kGNAM]);
  row(kIntRow, "BIOMASS N (kg N/ha)", rep.CropNKgHa, m.Value[kCNAM]);
  row(kIntRow, "STALK N (kg N/ha)", rep.StoverNKgHa, m.Value[kSNAM]);
  row(kTwoDecimalRow, "SEED N (%)", rep.GrainNPct, m.Value[kGNpctM]);
}

// Reads lines up to the "@" header line into `line`; false at the end of
// the file, with `lineCount` the lines read.
bool ReadToHeader(util::InFile& file, std::string& line, int& lineCount) {
  while (true) {
    if (!file.readLine(line)) return false;
    ++lineCount;
    if (!line.empty() && line[0] == '@') return true;
  }
}

// The values of a row under the header's codes.
void TakeRow(const Arr<Text<5>, kFields>& codes, const Arr<Text<6>, kFields>& values, MeasuredData& m) {
  for (int i = 2; i <= kFields; ++i)
    for (int k = 1; k <= kMeasuredCodes; ++k)
      if (Matches(codes[i], kCodes[k - 1])) m.Value[k] = values[i];
}

}  // namespace

std::shared_ptr<const MeasuredLines> MeasuredLinesOfText(std::string_view text) {
  util::MemoryFiles none(std::make_shared<util::InputFiles>(), util::OutputFiles::kNone);
  util::InFile file;
  file.openText(none, "MEASURED DATA", std::string(text), "READA ");
  auto t = std::make_shared<MeasuredLines>();
  std::string line;
  try {
    t->headed = ReadToHeader(file, line, t->linesRead);
    if (!t->headed) return t;
    ReadFields(kHeaderFields, line, t->codes, std::make_index_sequence<kFields>());
    int lineCount = t->linesRead;
    for (int n = 1; n <= kMaxDataLines; ++n) {
      if (util::ReadDataLine(file, lineCount, line) != util::kDataLine) break;
      MeasuredLines::Row& r = t->rows.emplace_back();
      r.numbered = static_cast<bool>(kTreatment.read(line, {r.number}));
      ReadFields(kValueFields, line, r.values, std::make_index_sequence<kFields>());
    }
  } catch (const util::FatalError&) {
    return nullptr;  // a line too long: the reader reports it where it reads it
  }
  return t;
}

void ReadMeasuredData(util::FileSystem& files, const std::string& fileName, int treatment, YearDay simStart,
                      MeasuredData& m) {
  m.Value.fill(Text<6>(kMissingText));
  // A name that is there but no regular file is refused by the opening.
  if (!files.nameExists(fileName)) return;
  if (std::shared_ptr<const MeasuredLines> t = files.measuredData(fileName)) {
    if (!t->headed) util::ReportError("READA ", 1, fileName, t->linesRead);
    for (const MeasuredLines::Row& r : t->rows) {
      if (!r.numbered || r.number != treatment) continue;
      TakeRow(t->codes, r.values, m);
      break;
    }
  } else {
    util::InFile file;
    if (!file.open(files, fileName, "READA ")) util::ReportError("READA ", util::kCannotOpen, fileName, 0);
    std::string line;
    int lineCount = 0;
    if (!ReadToHeader(file, line, lineCount)) util::ReportError("READA ", 1, fileName, lineCount);
    Arr<Text<5>, kFields> codes;
    ReadFields(kHeaderFields, line, codes, std::make_index_sequence<kFields>());

    // The treatment's row: a section line ends the search (rows of another
    // section do not belong to this header), and a line whose treatment
    // number does not read is passed over.
    bool found = false;
    for (int n = 1; n <= kMaxDataLines && !found; ++n) {
      if (util::ReadDataLine(file, lineCount, line) != util::kDataLine) break;
      int number = 0;
      found = kTreatment.read(line, {number}) && number == treatment;
    }
    if (found) {
      Arr<Text<6>, kFields> values;
      ReadFields(kValueFields, line, values, std::make_index_sequence<kFields>());
      TakeRow(codes, values, m);
    }
  }
  m.Flowering = MeasuredDate(m.Value[kADAT], simStart);
  m.Pd1t = MeasuredDate(m.Value[kPD1T], simStart);
  m.Pdft = MeasuredDate(m.Value[kPDFT], simStart);
  m.Maturity = MeasuredDate(m.Value[kMDAT], simStart);
  m.PanicleInit = MeasuredDate(m.Value[kIDAT], simStart);
}

void ComparisonTable(run::RunState& s) {
  const control::RunControl& rc = s.Run;
  const input::Experiment& x = s.X;
  MeasuredData& m = s.Out.Ov.Measured;
  m = MeasuredData{};
  m.Value.fill(Text<6>(kMissingText));
  if (x.SummarySwitch == 'A' || x.SummarySwitch == 'Y' || x.OverviewSwitch == 'Y' || rc.RunMode == 'I')
    ReadMeasuredData(s.Files, x.MeasuredFile.full(), x.TreatmentNumber, rc.SimStart, m);

  SeasonValues& v = s.Out.Season;
  v.PredictedPanicleDay = PredictedDays(rc.PlantingDate, s.Cr.StageDates[crop::stage::kPanicleInitiation]);
  v.PredictedFloweringDay = PredictedDays(rc.PlantingDate, s.Cr.Rep.HeadingDate);
  v.PredictedMaturityDay = rc.PlantingDate < 0 ? kMissing : PredictedDays(rc.PlantingDate, rc.MaturityDate);

  const bool console = ToConsole(s), overview = ToOverview(s);
  const bool rice = x.CropCode == "RI";
  if (console) {
    Pause(s, kPause, {});
    s.Msg.console().clearScreen();
    PutOverview(s, true, false, kHeading, {});
    if (rice) Rows(s, true, false);
  }
  if (overview) {
    PutOverview(s, false, true, kHeading, {});
    if (rice) Rows(s, false, true);
  }
  if (console) {
    Pause(s, kRunPause, {rc.RunNumber, x.TreatmentName});
    s.Msg.console().clearScreen();
  }
}

}  // namespace paddy::output

// Readers and default writers of the species file, the pest files and the
// soil organic-matter parameter file SOILN980.SOL.
#include "input/params.h"

#include "util/calendar.h"
#include "util/datalines.h"
#include "util/error.h"
#include "util/layout.h"
#include "util/whole_file.h"

namespace paddy::input {
namespace {

using util::Layout;

// The species layouts skip 15 columns, so values start in column 16. The written lines agree: two
// columns of code, a blank, six of 'OPT   ', the four-letter key in columns 10-13 and two blanks.
// Changing one side means changing the other, and the key offset in ReadSpecies.
constexpr Layout kSpeciesInt{"15X,I5"};
constexpr Layout kSpeciesF50{"15X,F5.0"};
constexpr Layout kSpeciesF52{"15X,F5.2"};
constexpr Layout kSpeciesTable0{"15X,10F5.0"};
constexpr Layout kSpeciesTable2{"15X,10F5.2"};
constexpr Layout kSpeciesHead{"'*SPECIES DATA: ',A2,/"};
constexpr Layout kSpeciesLineI{"A2,1X,'OPT   ',A4,2X,I5"};
constexpr Layout kSpeciesLineF1{"A2,1X,'OPT   ',A4,2X,F5.1"};
constexpr Layout kSpeciesLineF2{"A2,1X,'OPT   ',A4,2X,F5.2"};
constexpr Layout kSpeciesLineTableI{"A2,1X,'OPT   ',A4,2X,10I5"};
constexpr Layout kSpeciesLineTableF{"A2,1X,'OPT   ',A4,2X,10F5.2"};

// The number, code, name and value take columns 1-31, which leaves the replicate code in columns
// 33-37 and its value in columns 39-48. The continuation layout below skips 32 columns to reach
// the same two fields.
constexpr Layout kPestEntry{"I2,1X,A5,1X,A20,1X,I1,1X,A5,1X,F10.5"};
constexpr Layout kPestReplicate{"32X,A5,1X,F10.5"};
constexpr Layout kProgressKeys{"1X,I5,1X,I5"};
constexpr Layout kProgressValue{"1X,F5.1"};
constexpr std::string_view kPestReadMessage = " ERRED WHEN TRYING TO READ 6 REPLICATES";
constexpr std::string_view kNoHeadMessage = " FILE DOES NOT HAVE THE @ CHARACTER IN COL #1";

// Values start in column 15, after the tag, a blank, the ten-column key and a blank. The six type
// values are read as 8 columns each and written as two blanks plus 6 columns, so both sides step
// alike.
constexpr Layout kOmDminr{"14X,E12.0"};
constexpr Layout kOmF9{"14X,F9.0"};
constexpr Layout kOmType{"14X,6F8.4"};
constexpr Layout kOmLineE{"A2,1X,A10,1X,E12.4"};
constexpr Layout kOmLineF{"A2,1X,A10,1X,F7.1"};
constexpr Layout kOmLineType{"A2,1X,A10,1X,6(2X,F6.4)"};
constexpr std::string_view kOmTag = "SN";  // tag of the written parameter lines; the reader ignores it

constexpr std::string_view kOmComments[] = {
    "! Model parameter file which externalizes many of the",
    "! coefficients needed for simulating the decomposition",
    "! of soil organic matter (1 pool) and organic matter",
    "! added as residue or manure (3 pools). If SOILN980.PAR",
    "! does not exist in the data directory, it is created",
    "! upon the first run of the model. Definitions follow:",
    "!",
    "! DMINR: Potential decomposition rate of SOM pool.",
    "!        Default value is .8300E-04 per day.",
    "! RTCNR: C/N ratio of initial root residue.",
    "!        Default = 40.0.",
    "! DSNCV: Depth to which soil C (SCDD) and total N (SNDD)",
    "!        values are integrated for output to CARBON.OUT.",
    "!        Default value is 20.0 cm.",
    "! RE001: First 3 values are the potential decomposition",
    "!        rates of the carbohydrate, cellulose, and",
    "!        lignin pools; next 3 values are the relative",
    "!        proportions of carbohydrate, cellulose, and",
    "!        lignin in the residue or manure dry matter.",
    "!        Defaults=.2000 .0500 .0095 .2000 .7000 .1000",
    "!        Up to 9 different residue or manure types can",
    "!        be defined.",
};

// `from` counts from 0. A line that ends before it gives an empty view and a shorter remainder is
// returned as it is, so short lines need no check by the caller. The view points into `line` and
// is stale once the next line is read into it.
std::string_view Columns(const std::string& line, std::size_t from, std::size_t n) {
  if (line.size() <= from) return {};
  return std::string_view(line).substr(from, n);
}

// Strictly increasing: equal neighbours fail, since their step would be 0. The negated comparison
// also refuses a NaN.
bool Increasing(const Arr<real, 10>& v) {
  for (int i = 2; i <= 10; ++i)
    if (!(v[i] > v[i - 1])) return false;
  return true;
}

// Writes a default parameter file whole; a failure to write is passed over
// (the defaults are in use either way). It is not synced: a run that finds
// it missing writes it again, and a season should not wait for the disk.
void WriteDefaultFile(util::FileSystem& files, const std::string& path, const std::string& text) {
  [[maybe_unused]] const int failed = files.replaceWhole(path, text, false);
}

}  // namespace

// Fills only the CO2 response table, the one part ReadSpecies does not reset: a file without CO2X
// or CO2Y lines keeps what the caller's object holds. The literals count from 0 and the members
// from 1, so 330 and its factor 1.00 land in element 3.
SpeciesParams::SpeciesParams() {
  constexpr real x[10] = {0, 220, 330, 440, 550, 660, 770, 880, 990, 9999};
  constexpr real y[10] = {0.0f, 0.71f, 1.00f, 1.08f, 1.17f, 1.25f, 1.32f, 1.38f, 1.43f, 1.50f};
  for (int i = 1; i <= 10; ++i) {
    CO2X[i] = x[i - 1];
    CO2Y[i] = y[i - 1];
  }
}

void WriteDefaultSpecies(util::FileSystem& files, const std::string& path, const Text<2>& cropCode,
                         const SpeciesParams& p) {
  std::string s;
  kSpeciesHead.write(s, {cropCode});
  s += "*CHARACTERISTICS\n@C X(EN) Y(CH)  YSTD\n";
  kSpeciesLineI.write(s, {cropCode, "SHME", p.SHME});
  kSpeciesLineF1.write(s, {cropCode, "SHFC", p.SHFC});
  kSpeciesLineF1.write(s, {cropCode, "PHIN", p.PHIN});
  util::Values<12> co2x, co2y;
  co2x.add(cropCode).add("CO2X");
  co2y.add(cropCode).add("CO2Y");
  for (int i = 1; i <= 10; ++i) {
    co2x.add(TruncateChecked(p.CO2X[i]));  // written truncated to whole ppm
    co2y.add(p.CO2Y[i]);
  }
  kSpeciesLineTableI.write(s, co2x.span());
  kSpeciesLineTableF.write(s, co2y.span());
  kSpeciesLineF2.write(s, {cropCode, "RWEP", p.RWEP});
  kSpeciesLineF2.write(s, {cropCode, "PORM", p.PORM});
  kSpeciesLineF2.write(s, {cropCode, "RWMX", p.RWMX});
  kSpeciesLineF2.write(s, {cropCode, "RLWR", p.RLWR});
  WriteDefaultFile(files, path, s);
}

void ReadSpecies(util::FileSystem& files, const FileRef& file, const Text<2>& cropCode, SpeciesParams& p) {
  p.SHME = 1;
  p.SHFC = 1.0f;
  p.PHIN = 83.0f;
  p.RWEP = 1.5f;
  p.PORM = 0.0f;
  p.RWMX = 0.03f;
  p.RLWR = 1.05f;
  std::string path = file.full();
  util::InFile f;
  if (!f.open(files, path, "IPPARM")) {
    // Only a file that does not exist is replaced by the default file.
    if (!files.nameExists(path) && files.writesDefaults()) WriteDefaultSpecies(files, path, cropCode, p);
    return;
  }
  std::string line;
  while (f.readLine(line)) {
    std::string_view key = Columns(line, 9, 4);
    if (key == "SHME") {
      int v = 0;
      if (kSpeciesInt.read(line, {v})) p.SHME = v == 2 ? 2 : 1;
    } else if (key == "SHFC") {
      real v = 0;
      if (kSpeciesF50.read(line, {v})) p.SHFC = v;
    } else if (key == "PHIN") {
      real v = 0;
      // Leaf appearance divides by the phyllochron: a value <= 0 is refused.
      if (kSpeciesF50.read(line, {v}) && v > 0) p.PHIN = v;
    } else if (key == "CO2X" || key == "CO2Y") {
      Arr<real, 10> v;
      const Layout& layout = key == "CO2X" ? kSpeciesTable0 : kSpeciesTable2;
      if (!layout.read(line, {v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]})) continue;
      if (key == "CO2X") {
        // The interpolation divides by the steps of the table.
        if (Increasing(v)) p.CO2X = v;
      } else {
        p.CO2Y = v;
      }
    } else if (key == "RWEP" || key == "PORM" || key == "RWMX" || key == "RLWR") {
      real v = 0;
      if (!kSpeciesF52.read(line, {v})) continue;
      if (key == "RWEP")
        p.RWEP = v;
      else if (key == "PORM")
        p.PORM = v;
      else if (key == "RWMX")
        p.RWMX = v;
      else
        p.RLWR = v;
    }
  }
}

void ReadPestParams(util::FileSystem& files, const FileRef& file, PestData& pests, util::Console& console) {
  for (int i = 1; i <= kMaxPests; ++i) pests.Entry[i] = PestEntry{};
  pests.EntryCount = 0;
  util::InFile f;
  if (!f.open(files, file.full(), "IPPARM"))
    util::ReportError("IPPARM", util::kCannotOpen, file.Name.view(), 0);
  std::string line;
  int lineCount = 0;
  int current = 0;
  while (true) {
    int status = util::ReadDataLine(f, lineCount, line);
    if (status == util::kEndOfFile) break;
    if (status == util::kSectionLine) continue;
    bool ok = false;
    if (Columns(line, 0, 2).find_first_not_of(' ') != std::string_view::npos) {
      int n = 0, value = 0;
      Text<5> code, repCode;
      Text<20> name;
      real repValue = 0;
      // An entry number outside the 40 entries does not fit the table.
      if (kPestEntry.read(line, {n, code, name, value, repCode, repValue}) && n >= 1 && n <= kMaxPests) {
        PestEntry& e = pests.Entry[n];
        e.Code = code;
        e.Name = name;
        e.Value = value;
        e.Replicates = 1;
        e.ReplicateCode[1] = repCode;
        e.ReplicateValue[1] = repValue;
        current = n;
        pests.EntryCount = n;
        ok = true;
      }
    } else if (current > 0 && pests.Entry[current].Replicates < kMaxReplicates) {
      Text<5> repCode;
      real repValue = 0;
      if (kPestReplicate.read(line, {repCode, repValue})) {
        PestEntry& e = pests.Entry[current];
        ++e.Replicates;
        e.ReplicateCode[e.Replicates] = repCode;
        e.ReplicateValue[e.Replicates] = repValue;
        ok = true;
      }
    }
    if (!ok) {
      console.line(kPestReadMessage);
      break;
    }
  }
}

void ReadPestProgress(util::FileSystem& files, const FileRef& file, YearDay plantingDate, int treatment,
                      PestData& pests, util::Console& console) {
  (void)console;
  for (int i = 1; i <= kMaxPests; ++i) pests.Progress[i] = PestObservations{};
  util::InFile f;
  if (!f.open(files, file.full(), "IPPROG"))
    util::ReportError("IPPROG", util::kCannotOpen, file.Name.view(), 0);
  std::string line;
  bool head = false;
  while (f.readLine(line)) {
    if (!line.empty() && line[0] == '@') {
      head = true;
      break;
    }
  }
  if (!head) return;
  int lineCount = 0;
  // The observations of each column are kept by the column's position.
  auto countDay = [](PestObservations& o, int day, real value) {
    for (int i = 1; i <= o.Count; ++i) {
      if (o.Day[i] == day) {
        o.Value[i] = (o.Value[i] + value) / 2;  // replicate values of a day are averaged
        return;
      }
    }
    if (o.Count >= kMaxObservationDays) return;  // days beyond the store are passed over
    ++o.Count;
    o.Day[o.Count] = day;
    o.Value[o.Count] = value;
  };
  while (true) {
    int status = util::ReadTableLine(f, lineCount, line);
    if (status == util::kEndOfFile) break;
    if (status == util::kHeaderLine) continue;
    int trno = 0, date = 0;
    if (!kProgressKeys.read(line, {trno, date}) || trno != treatment) continue;
    int day = std::max(0, util::DaysBetween(plantingDate, date));
    std::string_view rest = Columns(line, 12, std::string::npos);
    for (int c = 1; c <= kMaxPests && static_cast<std::size_t>(6 * (c - 1)) < rest.size(); ++c) {
      real v = 0;
      if (!kProgressValue.read(rest.substr(static_cast<std::size_t>(6 * (c - 1)), 6), {v}) || v < 0) continue;
      countDay(pests.Progress[c], day, v);
    }
  }
  (void)kNoHeadMessage;
}

void WriteDefaultSoilOm(util::FileSystem& files, const std::string& path, const SoilOmParams& p) {
  std::string s = "*SOIL NITROGEN PARAMETER FILE\n\n";
  for (std::string_view c : kOmComments) {
    std::string line(c);
    line.resize(56, ' ');
    s += line;
    s += '\n';
  }
  s += "\n*CHARACTERISTICS\n@C VARIABLE      VALUE\n";
  kOmLineE.write(s, {kOmTag, "DMINR     ", p.DMINR});
  kOmLineF.write(s, {kOmTag, "RTCNR     ", p.RTCNR});
  kOmLineF.write(s, {kOmTag, "DSNCV     ", p.DSNCV});
  for (int i = 1; i <= 9; ++i) {
    std::string key = "RE00" + std::to_string(i) + "     ";
    kOmLineType.write(s, {kOmTag, key, p.RDCHO, p.RDCEL, p.RDLIG, p.PRCHO, p.PRCEL, p.PRLIG});
  }
  WriteDefaultFile(files, path, s);
}

namespace {

constexpr const char* kSoilOmFile = "SOILN980.SOL";
// The file's reader stops nothing on its values; the key names it in the
// reports of a name that is no regular file and of an overlong line.
constexpr const char* kSoilOmKey = "IPSOIL";

// Takes one line of the soil organic-matter file into `p`, the parameters of
// the residue type `requested`: the general values, and the type's own line.
void TakeSoilOmLine(const std::string& line, const Text<10>& key, const Text<10>& requested,
                    SoilOmParams& p) {
  if (key == "DMINR") {
    real v = 0;
    // A rate the decomposition could not use keeps its default.
    if (kOmDminr.read(line, {v}) && v >= 0 && v <= 1) p.DMINR = v;
  } else if (key == "RTCNR") {
    real v = 0;
    // The root residue's N divides by this ratio: a value <= 0 keeps 40.
    if (kOmF9.read(line, {v}) && v > 0) p.RTCNR = v;
  } else if (key == "DSNCV") {
    real v = 0;
    if (kOmF9.read(line, {v}) && v > 0) p.DSNCV = v;
  } else if (key.view() == requested.view() && key.sub(1, 2) == "RE") {
    // Rates and shares are fractions (per day, of the dry matter): a value
    // outside 0..1 would empty a pool below 0 and keeps its default.
    real* to[] = {&p.RDCHO, &p.RDCEL, &p.RDLIG, &p.PRCHO, &p.PRCEL, &p.PRLIG};
    real v[6];
    // Loaded with the present values because the result of the read below is not tested: a slot
    // the read leaves alone is written back unchanged.
    for (int i = 0; i < 6; ++i) v[i] = *to[i];
    kOmType.read(line, {v[0], v[1], v[2], v[3], v[4], v[5]});
    // Each value is judged by itself. With .2000 1.4000 .0095 in the first three fields, the
    // second keeps its earlier value and the other two are taken.
    for (int i = 0; i < 6; ++i)
      if (v[i] >= 0 && v[i] <= 1) *to[i] = v[i];
  }
}

// The code of entry k of the residue types: "RE001".."RE009", "RE000".
Text<10> ResidueCode(int k) {
  // The one digit at index 4 is replaced. For k = kResidueTypes + 1 it stays 0, which gives the
  // code of the fallback entry.
  char code[] = "RE000";
  if (k <= kResidueTypes) code[4] = static_cast<char>('0' + k);
  return Text<10>(std::string_view(code));
}

}  // namespace

SoilOmParams ReadSoilOm(util::FileSystem& files, std::string_view residueType) {
  SoilOmParams p;
  const std::string path = kSoilOmFile;
  util::InFile f;
  if (!f.open(files, path, kSoilOmKey)) {
    if (!files.nameExists(path) && files.writesDefaults()) WriteDefaultSoilOm(files, path, p);
    return p;
  }
  const Text<10> requested(residueType);
  std::string line;
  while (f.readLine(line)) TakeSoilOmLine(line, Text<10>(Columns(line, 3, 10)), requested, p);
  return p;
}

void ReadResidueTypes(util::FileSystem& files, ResidueTypes& types) {
  // The first reading writes the default file when there is none; the other
  // types then share one reading of the file, each taking what a reading of
  // its own would give it.
  types[1] = ReadSoilOm(files, ResidueCode(1).view());
  util::InFile f;
  if (!f.open(files, kSoilOmFile, kSoilOmKey)) {
    for (int k = 2; k <= kResidueTypes + 1; ++k) types[k] = ReadSoilOm(files, ResidueCode(k).view());
    return;
  }
  Arr<Text<10>, kResidueTypes + 1> codes;
  for (int k = 2; k <= kResidueTypes + 1; ++k) {
    types[k] = SoilOmParams{};
    codes[k] = ResidueCode(k);
  }
  std::string line;
  while (f.readLine(line)) {
    const Text<10> key(Columns(line, 3, 10));
    for (int k = 2; k <= kResidueTypes + 1; ++k) TakeSoilOmLine(line, key, codes[k], types[k]);
  }
}

// "RE003" gives types[3]; "RE000", "RE010", a blank or another code gives the fallback entry after
// the numbered ones. The result refers into `types`, which must outlive it and be filled by
// ReadResidueTypes beforehand.
const SoilOmParams& ResidueType(const ResidueTypes& types, const Text<5>& code) {
  const std::string_view c = code.view();
  if (c.size() == 5 && c.substr(0, 4) == "RE00" && c[4] >= '1' && c[4] <= '9') return types[c[4] - '0'];
  return types[kResidueTypes + 1];
}

}  // namespace paddy::input

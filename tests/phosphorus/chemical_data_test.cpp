// The first day's P pools: the fraction profile mapped onto the standard
// layers, the default shares, the sum check, the pool matrix, the labile-P
// menu, the continuation start, and every way the chemical data file can be
// broken; the file's lines read once give what its text gives.
#include <gtest/gtest.h>

#include <memory>

#include "phosphorus/chemical_fixture.h"
#include "phosphorus/phosphorus.h"
#include "support/test_support.h"
#include "util/error.h"
#include "util/file_system.h"

namespace paddy::phosphorus {
namespace {

using test::ChemFile;
using test::FractionRow;
using test::kBlank;

// The text with its line `n` (from 1) replaced by `by`.
std::string ReplaceLine(std::string text, int n, const std::string& by) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = text.find('\n', at) + 1;
  return text.replace(at, text.find('\n', at) - at, by);
}

// The index is raised before each store, so element 0 stays unused and the first listed value
// lands in layer 1, the way the layers are counted here.
Layers<double> Values(std::initializer_list<double> v) {
  Layers<double> a;
  int i = 0;
  for (double x : v) a[++i] = x;
  return a;
}

TEST(ProfileMapping, SampledRowsOntoStandardLayers) {
  // Rows ending at 20, 50 and 100 cm onto 5, 15, 30, 45, 60, 90, 120 cm.
  Layers<double> values = Values({10, 40, 70});
  // The values array is input and output at once: it goes in with one value per sampled row and
  // comes back with one per standard layer. The count is 7 because the last sample, ending at 100
  // cm, still reaches into the 90-120 layer.
  int filled = MapProfile(3, Values({20, 50, 100}), values, StandardBottoms());
  EXPECT_EQ(filled, 7);
  EXPECT_DOUBLE_EQ(values[1], 10);                         // 0-5 wholly inside the first row
  EXPECT_DOUBLE_EQ(values[2], 10);                         // 5-15
  // Weighted by thickness: 15-20 cm brings 5 cm at 10 and 20-30 cm brings 10 cm at 40, so 450 / 15
  // = 30.
  EXPECT_DOUBLE_EQ(values[3], (5 * 10 + 10 * 40) / 15.0);  // 15-30 straddles the first two rows
  EXPECT_DOUBLE_EQ(values[4], 40);                         // 30-45
  EXPECT_DOUBLE_EQ(values[5], (5 * 40 + 10 * 70) / 15.0);  // 45-60
  EXPECT_DOUBLE_EQ(values[6], 70);                         // 60-90
  // Only 10 cm of this layer were sampled, yet the mean is not thinned with zeros for the missing
  // 20 cm.
  EXPECT_DOUBLE_EQ(values[7], 70);                         // 90-120 holds the 50-100 cm value
  EXPECT_DOUBLE_EQ(values[8], 0);                          // below the last one filled
}

TEST(ProfileMapping, RowBottomsOnStandardBottoms) {
  Layers<double> values = Values({1, 2});
  // A row bottom that falls exactly on a standard bottom must not open the next layer, so two rows
  // fill two layers and the third stays 0.
  EXPECT_EQ(MapProfile(2, Values({5, 15}), values, StandardBottoms()), 2);
  EXPECT_DOUBLE_EQ(values[1], 1);
  EXPECT_DOUBLE_EQ(values[2], 2);
  EXPECT_DOUBLE_EQ(values[3], 0);
}

// Runs the first day's initialisation on `file`.
Phosphorus Initialise(const ChemFile& file, test::Run& run, paddy::test::CapturedConsole& c) {
  paddy::test::WriteFile(test::kDataName, file.text());
  Phosphorus p;
  InitialiseP(paddy::test::Disk(), run.rc, run.x, p, c.console);
  return p;
}

TEST(FullStart, OnlyTheTotalGivenTakesTheDefaultShares) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  // The run asks for treatment 1. If this row were read as well, its total of 500 would upset the
  // sums below. The two rows that count give layers 1 and 2 a total of 200 and layer 3 a total of
  // 100.
  file.fractions = {FractionRow(2, 15, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 500}),  // another treatment
                    FractionRow(1, 15,
                                {kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank,
                                 kBlank, kBlank, 200}),
                    FractionRow(1, 30,
                                {kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank, kBlank,
                                 kBlank, kBlank, 100})};
  test::Run run('N');
  paddy::test::CapturedConsole c;
  Phosphorus p = Initialise(file, run, c);
  const Pools& q = p.Pool;
  // Pi_Re 0.4 %, Pi_Bc 3.3, Po_Bc 2.1, Pi_Na 11.4, Po_Na 6.9, Pi_so 1.9,
  // Po_so 4.8, Pi_H+ 0.7 (31.5 % together); the residual is the other 68.5 %.
  EXPECT_NEAR(q.ch_labile[1], 0.8, 1e-5);
  // Row 7 of the fixture's matrix takes Pi_Re with a coefficient of 0.5, so the starting value is
  // half of the 0.8 in the labile pool.
  EXPECT_NEAR(q.ch_labile_0[1], 0.4, 1e-5);
  EXPECT_NEAR(q.ch_in_act[1], 6.6 + 22.8, 1e-5);
  EXPECT_NEAR(q.ch_org_act[1], 4.2 + 13.8, 1e-5);
  EXPECT_NEAR(q.ch_org_st[1], 9.6, 1e-5);
  EXPECT_NEAR(q.ch_in_st[1], 3.8 + 1.4 + 137, 1e-5);
  EXPECT_NEAR(q.ch_in_st[3], 0.019 * 100 + 0.007 * 100 + 68.5, 1e-5);
  // The factor is thickness times bulk density over 10: 5 x 1.0 / 10 = 0.5, 10 x 1.2 / 10 = 1.2
  // and 15 x 1.4 / 10 = 2.1.
  EXPECT_DOUBLE_EQ(p.MassFactor[1], 0.5);
  EXPECT_DOUBLE_EQ(p.MassFactor[2], 1.2);
  EXPECT_DOUBLE_EQ(p.MassFactor[3], 2.1);
  // This is 1 / 1.2 rounded to six decimals. The comparison is exact, so an unrounded quotient
  // would fail it.
  EXPECT_DOUBLE_EQ(p.InverseMassFactor[2], 0.833333);
  // Concentrations become kg P/ha through the mass factors: 100 + 240 + 210 = 550.
  EXPECT_NEAR(p.TotalSoilP, 200 * 0.5 + 200 * 1.2 + 100 * 2.1, 1e-9);
  EXPECT_DOUBLE_EQ(p.ReferenceTotal, p.TotalSoilP);
  EXPECT_DOUBLE_EQ(p.RateFactor, 1.0);
  const std::string& out = c.text();
  EXPECT_EQ(out.find("Sum of fractions"), std::string::npos);
  EXPECT_NE(out.find(" On date  1100 P fractions for RI :\n"), std::string::npos) << out;
  // After the total, the fractions of layer 1 stand in the column order of the file. Pi_ht and
  // Po_ht have no default share and print as 0.0.
  EXPECT_NE(out.find("\n   5.0 200.0   100.   0.8   6.6   4.2  22.8  13.8   3.8   9.6   1.4   0.0   0.0\n"),
            std::string::npos)
      << out;
  // Without dialogue the menu is shown and left as it is.
  EXPECT_NE(out.find(" Enter a number:  Labile P in the top 5. cm is    0.80 mg kg-1\n"), std::string::npos);
  EXPECT_EQ(out.find(util::kEnterPrompt), std::string::npos);
}

TEST(FullStart, FractionsThatMissTheTotalAreReportedAndKept) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  file.fractions = {FractionRow(1, 30, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 40, 100})};  // 95 of 100
  test::Run run('N');
  paddy::test::CapturedConsole c;
  Phosphorus p = Initialise(file, run, c);
  const std::string& out = c.text();
  EXPECT_NE(
      out.find(" Sum of fractions in chemical data file is different from total\n Error =     5.0000000 "
               "Layer =  1\n"),
      std::string::npos)
      << out;
  // The single row reaches 30 cm and fills all three layers, so the mismatch is reported for the
  // deepest one too.
  EXPECT_NE(out.find("Layer =  3"), std::string::npos);
  // The fractions enter the pools as given, 63 in this one, and are not scaled up to meet the
  // total of 100.
  EXPECT_NEAR(p.Pool.ch_in_st[1], 6 + 8 + 9 + 40, 1e-9);
}

// The labile-P menu: the answer read, the new labile P and the stable pools
// that pay for it.
TEST(LabileMenu, AnswersOfTheDialogue) {
  struct Case {
    const char* input;
    double labile;  // layer 1 after the menu (Bray 10, Olsen 4, Pi_Re 2)
    int menus;      // times the menu is shown
  };
  // The leading newline of each input is used up before the menu reads its answer; otherwise the 7
  // and the 3 would never be reached. Answer 2 converts the Olsen value, 4 x 0.96 - 0.19 = 3.65,
  // answer 3 the Bray value, and answer 0 keeps Pi_Re.
  const Case cases[] = {
      {"\n\n\n", 2, 1},                     // ENTER alone answers 0
      {"\n", 2, 1},                         // end of input answers 0
      {"\n7\n3\n\n", 10 * 0.41 + 5.55, 2},  // 7 shows the menu again
      {"\nx\n2\n\n", 4 * 0.96 - 0.19, 2},   // so does a letter
      {"\n0\n\n", 2, 1},
  };
  for (const Case& k : cases) {
    paddy::test::ScratchDir dir;
    ChemFile file;
    file.fractions = {FractionRow(1, 30, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 89, 100, 10, 4, 0, 0, 0})};
    test::Run run('I');
    paddy::test::CapturedConsole c(k.input);
    Phosphorus p = Initialise(file, run, c);
    EXPECT_NEAR(p.Pool.ch_labile[1], k.labile, 1e-6) << k.input;
    // The two stable pools each give up half of what labile P gains, so the layer's P is
    // unchanged. With answer 2 the gain is 1.65, which leaves 92 - 0.825 and 2 - 0.825.
    const double d = p.Pool.ch_labile[1] - 2;
    EXPECT_NEAR(p.Pool.ch_in_st[1], 92 - d / 2, 1e-6) << k.input;  // Pi_so, Pi_H+, Pi_ht, residual
    EXPECT_NEAR(p.Pool.ch_org_st[1], 2 - d / 2, 1e-6) << k.input;  // Po_so, Po_ht
    int menus = 0;
    // The text searched for appears once per showing of the menu, and stepping one past each hit
    // keeps the search from finding it again.
    for (std::size_t at = 0; (at = c.text().find("(6) Truog", at)) != std::string::npos; ++at) ++menus;
    EXPECT_EQ(menus, k.menus) << k.input;
  }
}

TEST(LabileMenu, ConversionBelowTheFloorGivesTheFloor) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  file.fractions = {FractionRow(1, 30, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 89, 100, 2})};  // Bray 2
  test::Run run('I');
  paddy::test::CapturedConsole c("\n1\n\n");
  Phosphorus p = Initialise(file, run, c);
  for (int L = 1; L <= 3; ++L) EXPECT_DOUBLE_EQ(p.Pool.ch_labile[L], 0.01) << L;  // 2 x 0.69 - 1.76 < 0
}

TEST(ContinuationStart, HandedOverPoolsStayAndPassedApplicationsCountAsApplied) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  file.fractions = {FractionRow(1, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11})};
  file.applications = {test::ApplicationRow(1, 1090, "FE006", 0, 5),
                       test::ApplicationRow(1, 1099, "FE006", 0, 5),
                       test::ApplicationRow(1, 1100, "FE006", 0, 5)};
  file.rateFactor = "0.5";
  paddy::test::WriteFile(test::kDataName, file.text());
  test::Run run('Q');
  Phosphorus p;
  p.HandedOver = true;
  for (int L = 1; L <= 3; ++L) {
    p.Pool.ch_labile[L] = 2;
    p.Pool.ch_in_st[L] = 10;
    p.Pool.ch_sa[L] = 8;
  }
  paddy::test::CapturedConsole c;
  InitialiseP(paddy::test::Disk(), run.rc, run.x, p, c.console);
  EXPECT_EQ(c.text(), "");
  EXPECT_DOUBLE_EQ(p.Pool.ch_labile[2], 2);
  EXPECT_DOUBLE_EQ(p.Pool.ch_sa[1], 0);
  EXPECT_EQ(p.Plan.Count, 3);
  EXPECT_EQ(p.Plan.LastApplied, 2);
  EXPECT_DOUBLE_EQ(p.RateFactor, 0.5);
  EXPECT_NEAR(p.TotalSoilP, 12 * (0.5 + 1.2 + 2.1), 1e-9);
}

// A chained run that took over no hand-over file starts as a first run does,
// with the dialogue.
TEST(ContinuationStart, ChainedRunWithoutHandOverBuildsThePools) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  file.fractions = {FractionRow(1, 30, {2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 89, 100, 10})};
  test::Run run('F');
  paddy::test::CapturedConsole c("\n3\n\n");
  Phosphorus p = Initialise(file, run, c);
  EXPECT_NEAR(p.Pool.ch_labile[1], 10 * 0.41 + 5.55, 1e-6);  // the menu was answered
  // The menu raised labile P by 7.65, but the stable pools paid for it, so the total is still 100
  // mg/kg in each layer, 380 kg P/ha.
  EXPECT_NEAR(p.TotalSoilP, 100 * (0.5 + 1.2 + 2.1), 1e-9);
}

TEST(Schedule, OnlyTheFirstTwentyApplicationsAreKept) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  file.fractions = {FractionRow(1, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11})};
  // Date and amount both carry the row number, so entry 20 proves that the first twenty rows were
  // kept and not the last twenty.
  for (int i = 1; i <= 22; ++i) file.applications.push_back(test::ApplicationRow(1, 1100 + i, "FE006", 0, i));
  test::Run run('N');
  paddy::test::CapturedConsole c;
  Phosphorus p = Initialise(file, run, c);
  EXPECT_EQ(p.Plan.Count, 20);
  EXPECT_DOUBLE_EQ(p.Plan.Amount[20], 20);
  EXPECT_EQ(p.Plan.Date[20], 1120);
  EXPECT_EQ(p.Plan.Material[20], "FE006");
  std::size_t first = c.text().find("More than 20 P applications");
  EXPECT_NE(first, std::string::npos);
  // Two rows are surplus, but the message comes once.
  EXPECT_EQ(c.text().find("More than 20 P applications", first + 1), std::string::npos);
}

// A broken chemical data file: the catalogue error and its line.
TEST(BrokenDataFile, ReportedWithFileAndLine) {
  struct Case {
    const char* what;
    std::string text;
    int number, line;
  };
  const std::string row = FractionRow(1, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11});
  ChemFile good;
  good.fractions = {row};
  const std::string ok = good.text();
  auto replaceLine = [&](int n, const std::string& by) { return ReplaceLine(ok, n, by); };
  ChemFile other;
  other.fractions = {FractionRow(2, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11})};
  ChemFile deeper;
  deeper.fractions = {FractionRow(1, 30, {1}), FractionRow(1, 30, {1})};
  ChemFile negative;
  negative.fractions = {FractionRow(1, 30, {1, -1, 1})};
  ChemFile negativeK = good;
  negativeK.matrix[5][0] = -1;
  ChemFile negativeRate = good;
  negativeRate.rateFactor = "-.5";
  ChemFile badRate = good;
  badRate.rateFactor = "x.5";
  const Case cases[] = {
      {"no closing line of the fractions", ok.substr(0, ok.find("-1\n")), util::kUnexpectedEnd, 6},
      {"cut inside the pool matrix", ok.substr(0, ok.find("POOL05")), util::kUnexpectedEnd, 16},
      {"text in a fraction field", replaceLine(5, row.substr(0, 40) + "abc"), util::kBadNumber, 5},
      {"no rows of the treatment", other.text(), 1, 6},
      {"sampled bottoms not increasing", deeper.text(), 3, 6},
      {"negative fraction", negative.text(), 2, 5},
      {"negative pool matrix coefficient", negativeK.text(), 2, 17},
      {"negative rate factor", negativeRate.text(), 2, 32},
      {"unreadable rate factor", badRate.text(), util::kBadNumber, 32},
  };
  for (const Case& k : cases) {
    paddy::test::ScratchDir dir;
    paddy::test::WriteFile(test::kDataName, k.text);
    test::Run run('N');
    paddy::test::CapturedConsole c;
    Phosphorus p;
    try {
      InitialiseP(paddy::test::Disk(), run.rc, run.x, p, c.console);
      ADD_FAILURE() << k.what << ": no error";
    } catch (const util::FatalError& e) {
      EXPECT_EQ(e.key().trimmed(), "IPCHEM") << k.what;
      EXPECT_EQ(e.number(), k.number) << k.what;
      EXPECT_EQ(e.line(), k.line) << k.what;
      EXPECT_EQ(e.file(), test::kDataName) << k.what;
    }
  }
}

TEST(BrokenDataFile, MissingFile) {
  paddy::test::ScratchDir dir;
  test::Run run('N');
  paddy::test::CapturedConsole c;
  Phosphorus p;
  try {
    InitialiseP(paddy::test::Disk(), run.rc, run.x, p, c.console);
    ADD_FAILURE() << "no error";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "IPCHEM");
    EXPECT_EQ(e.number(), util::kCannotOpen);
  }
}

TEST(BrokenDataFile, MoreThanTwentySampledRowsStops) {
  paddy::test::ScratchDir dir;
  ChemFile file;
  for (int i = 1; i <= 21; ++i) file.fractions.push_back(FractionRow(1, 5.0 * i, {1}));
  paddy::test::WriteFile(test::kDataName, file.text());
  test::Run run('N');
  paddy::test::CapturedConsole c;
  Phosphorus p;
  try {
    InitialiseP(paddy::test::Disk(), run.rc, run.x, p, c.console);
    ADD_FAILURE() << "no stop";
  } catch (const util::FatalError& e) {
    EXPECT_FALSE(e.withCatalogue());
    EXPECT_EQ(e.message(), " More than 20 layers in soil profile :  21\n Please fix soil profile.");
  }
}

// What the first day makes of a chemical data text: the pools, the schedule,
// the rate factor and the console, or the report that stopped it.
struct Outcome {
  Phosphorus p;
  std::string console;
  std::string report;  // key, number, file, line and message; empty: none
};

// The first day on `text` in memory, read from the text, or from its lines
// read once; in a chained run (mode "Q") from pools handed over.
Outcome FirstDay(const std::string& text, bool readOnce, char mode = 'N', const std::string& answers = "") {
  auto inputs = std::make_shared<util::InputFiles>();
  inputs->texts[test::kDataName] = std::make_shared<const std::string>(text);
  if (readOnce) {
    inputs->chemicalData[test::kDataName] = std::make_shared<const util::ReadOnce<ChemicalDataLines>>(
        inputs->texts[test::kDataName], ChemicalDataLinesOfText);
  }
  util::MemoryFiles files(inputs, util::OutputFiles::kNone);
  // The first reading reads the text; the run's is the second.
  EXPECT_FALSE(files.chemicalData(test::kDataName));
  test::Run run(mode);
  paddy::test::CapturedConsole c(answers);
  Outcome o;
  o.p.HandedOver = mode == 'Q';
  for (int L = 1; L <= 3; ++L) o.p.Pool.ch_labile[L] = 2;
  try {
    InitialiseP(files, run.rc, run.x, o.p, c.console);
  } catch (const util::FatalError& e) {
    o.report = std::string(e.key().trimmed()) + " " + std::to_string(e.number()) + " " + e.file() + " " +
               std::to_string(e.line()) + " " + e.message();
  }
  o.console = c.text();
  return o;
}

// The same report and console; for a first day that ended well, the same
// state (a report stops the run, and what a failed reading left is not read).
void ExpectSame(const Outcome& a, const Outcome& b) {
  EXPECT_EQ(a.report, b.report);
  EXPECT_EQ(a.console, b.console);
  if (!a.report.empty()) return;
  for (int row = 0; row < kPoolRows; ++row)
    for (int L = 1; L <= kMaxLayers; ++L)
      EXPECT_EQ((a.p.Pool.*kPoolOfRow[row])[L], (b.p.Pool.*kPoolOfRow[row])[L]);
  EXPECT_EQ(a.p.Plan.Count, b.p.Plan.Count);
  EXPECT_EQ(a.p.Plan.LastApplied, b.p.Plan.LastApplied);
  for (int k = 1; k <= kMaxApplications; ++k) {
    EXPECT_EQ(a.p.Plan.Date[k], b.p.Plan.Date[k]);
    EXPECT_EQ(a.p.Plan.Material[k], b.p.Plan.Material[k]);
    EXPECT_EQ(a.p.Plan.Depth[k], b.p.Plan.Depth[k]);
    EXPECT_EQ(a.p.Plan.Amount[k], b.p.Plan.Amount[k]);
  }
  EXPECT_EQ(a.p.RateFactor, b.p.RateFactor);
  EXPECT_EQ(a.p.TotalSoilP, b.p.TotalSoilP);
  EXPECT_EQ(a.p.ReferenceTotal, b.p.ReferenceTotal);
}

// The lines read once stand for the text: every good and broken file gives
// the same pools, schedule, console and report from either, in a first run
// and in a chained one. A line too long for any record leaves the text to
// the reader.
TEST(ChemicalDataLines, GiveWhatTheTextGives) {
  const std::string row = FractionRow(1, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11});
  ChemFile good;
  good.fractions = {FractionRow(2, 15, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 500}), FractionRow(1, 15, {3, 2, 1}),
                    row};
  good.applications = {test::ApplicationRow(1, 1090, "FE006", 0, 5),
                       test::ApplicationRow(2, 1095, "FE006", 5, 7),
                       test::ApplicationRow(1, 1100, "FE001", 10, 5)};
  good.rateFactor = "0.5";
  const std::string ok = good.text();
  auto replaceLine = [&](int n, const std::string& by) { return ReplaceLine(ok, n, by); };
  ChemFile many = good;
  for (int i = 1; i <= 22; ++i) many.applications.push_back(test::ApplicationRow(1, 1100 + i, "FE006", 0, i));
  ChemFile deep;
  for (int i = 1; i <= 21; ++i) deep.fractions.push_back(FractionRow(1, 5.0 * i, {1}));
  ChemFile other;
  other.fractions = {FractionRow(2, 30, {1, 1, 1})};
  ChemFile deeper;
  deeper.fractions = {FractionRow(1, 30, {1}), FractionRow(1, 30, {1})};
  ChemFile negative;
  negative.fractions = {FractionRow(1, 30, {1, -1, 1})};
  ChemFile negativeK = good;
  negativeK.matrix[5][0] = -1;
  ChemFile badRate = good;
  badRate.rateFactor = "x.5";
  const std::string texts[] = {
      ok,
      ok.substr(0, ok.find("-1\n")),
      ok.substr(0, ok.find("POOL05")),
      ok.substr(0, ok.find("!RATE")),
      replaceLine(6, row.substr(0, 40) + "abc"),
      replaceLine(5, "1x" + row.substr(2)),
      replaceLine(11, test::ApplicationRow(1, 1090, "FE006", 0, 5).substr(0, 34) + "q"),
      replaceLine(20, "POOL05       x"),
      replaceLine(3, std::string(util::kLongestLine + 5, 'x')),
      many.text(),
      deep.text(),
      other.text(),
      deeper.text(),
      negative.text(),
      negativeK.text(),
      badRate.text(),
      "",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text.substr(0, 300));
    for (char mode : {'N', 'Q'}) {
      SCOPED_TRACE(mode);
      ExpectSame(FirstDay(text, false, mode), FirstDay(text, true, mode));
    }
  }
  // The labile-P menu answered in the dialogue of an interactive run.
  ExpectSame(FirstDay(ok, false, 'I', "\n2\n\n"), FirstDay(ok, true, 'I', "\n2\n\n"));
  EXPECT_FALSE(ChemicalDataLinesOfText(replaceLine(3, std::string(util::kLongestLine + 5, 'x'))));
}

// Lines read once from another text of the name are not taken: the run reads
// the text it finds.
TEST(ChemicalDataLines, ServeOnlyTheTextTheyWereReadFrom) {
  ChemFile before, after;
  before.fractions = {FractionRow(1, 30, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 11})};
  after.fractions = {FractionRow(1, 30, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 22})};
  auto inputs = std::make_shared<util::InputFiles>();
  inputs->texts[test::kDataName] = std::make_shared<const std::string>(after.text());
  inputs->chemicalData[test::kDataName] = std::make_shared<const util::ReadOnce<ChemicalDataLines>>(
      std::make_shared<const std::string>(before.text()), ChemicalDataLinesOfText);
  util::MemoryFiles files(inputs, util::OutputFiles::kNone);
  // Not for the first reading, nor for any later one.
  EXPECT_FALSE(files.chemicalData(test::kDataName));
  EXPECT_FALSE(files.chemicalData(test::kDataName));
  test::Run run('N');
  paddy::test::CapturedConsole c;
  Phosphorus p;
  InitialiseP(files, run.rc, run.x, p, c.console);
  EXPECT_NEAR(p.TotalSoilP, 22 * (0.5 + 1.2 + 2.1), 1e-9);
}

}  // namespace
}  // namespace paddy::phosphorus

// The hand-over file TMP.DAT of chained runs: its text reads back exactly,
// damaged files end the run before any state changes, a failed writer leaves
// the previous file, the residues of the season and their return to the
// soil, the date moves to the new season, and a chain of invocations.
#include "run/handover.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

#include "run/run.h"
#include "run/setup.h"
#include "support/test_support.h"
#include "util/calendar.h"
#include "util/error.h"

namespace paddy::run {
namespace {

using test::Join;
using test::Lines;

namespace fs = std::filesystem;

// A hand-over of six layers whose values need all their digits.
HandOver Sample() {
  HandOver h;
  h.LastDate = 100068;
  h.RunNumber = 2;
  h.LayerCount = 6;
  h.SurfaceResidue = 11064.6904f;
  h.SurfaceResidueN = 1.0f / 3;
  h.RootResidue = 1465.87683f;
  h.ProfileDepth = 120;
  h.DMINR = 0.000083f;
  h.AvailableFraction = 1.13054931f;
  h.RandomState = [] {
    Arr<int, 4> a;
    a[1] = 12, a[2] = 0, a[3] = 999, a[4] = 7;
    return a;
  }();
  for (int L = 1; L <= kMaxLayers; ++L) {
    const real v = 0.1f * L + 1.0f / 7;
    h.ExtractableWater[L] = v / 3;
    for (int p = 1; p <= 3; ++p) h.FreshOrganicPool[p][L] = v * 1000 * p;
    h.NitrificationLag[L] = v * 1e-30f;  // far below the precision of a fixed format
    h.HumusC[L] = 18520.0957f * v;
    h.Urea[L] = -0.0f;
    h.SoilWater[L] = v / 3;
    h.Nitrate[L] = 8.59071952e-06f * L;
    // pools as the reader keeps them: at six decimals
    for (int i = 1; i <= kPhosphorusPools; ++i)
      h.PhosphorusPools[L][i] = std::round((12.345678 * i + L) * 1e6) / 1e6;
  }
  h.SurfaceTempHistory[5] = 29.2906761f;
  h.SurfaceTempSum = 140.62944f;
  return h;
}

std::string Text(const HandOver& h) {
  std::string t;
  FormatHandOver(h, t);
  return t;
}

TEST(HandOverText, ReadsBackExactly) {
  const HandOver h = Sample();
  const std::string text = Text(h);
  auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 21u + 3 * 6);
  EXPECT_EQ(lines[0], "100068 2");
  EXPECT_EQ(lines[1], "11064.6904 0.333333343");
  EXPECT_EQ(lines[2], "1465.87683 0 120 6");
  HandOver r;
  ParseHandOver(text, 6, true, "TMP.DAT", r);
  EXPECT_EQ(Text(r), text);  // nine digits identify a float, seventeen a double
  EXPECT_EQ(r.SurfaceResidueN, 1.0f / 3);
  EXPECT_EQ(r.NitrificationLag[3], h.NitrificationLag[3]);
  EXPECT_EQ(r.PhosphorusPools[6][15], h.PhosphorusPools[6][15]);
  EXPECT_EQ(r.RandomState[3], 999);
}

// A hand-over saved by another editor, with CR LF line ends and tabs
// between the values, reads as the file it was made from.
TEST(HandOverText, LineEndsAndTabsOfAnotherEditorReadTheSame) {
  const std::string text = Text(Sample());
  std::string edited;
  for (char ch : text) edited += ch == '\n' ? std::string("\r\n") : std::string(1, ch == ' ' ? '\t' : ch);
  HandOver r;
  ParseHandOver(edited, 6, true, "TMP.DAT", r);
  EXPECT_EQ(Text(r), text);
}

TEST(HandOverText, PhosphorusPoolsAreTakenAtSixDecimals) {
  HandOver h = Sample();
  h.PhosphorusPools[1][1] = 1.23456789;
  h.PhosphorusPools[2][6] = 0.0000004;
  h.PhosphorusPools[3][12] = 2.0000005;  // half away from zero
  h.PhosphorusPools[4][8] = -0.0000004;  // below 0 only by what six decimals drop: 0
  HandOver r;
  ParseHandOver(Text(h), 6, true, "TMP.DAT", r);
  EXPECT_EQ(r.PhosphorusPools[1][1], 1.234568);
  EXPECT_EQ(r.PhosphorusPools[2][6], 0.0);
  EXPECT_EQ(r.PhosphorusPools[3][12], 2.000001);
  EXPECT_EQ(r.PhosphorusPools[4][8], 0.0);
}

TEST(HandOverText, DamagedFilesEndTheRunAtTheirLine) {
  const auto good = Lines(Text(Sample()));
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    int number, line;
  };
  auto with = [&](int i, std::string l) {
    auto v = good;
    v[i - 1] = std::move(l);
    return v;
  };
  auto cut = [&](int n) { return std::vector<std::string>(good.begin(), good.begin() + n); };
  auto plus = [&](std::string l) {
    auto v = good;
    v.push_back(std::move(l));
    return v;
  };
  const Case cases[] = {
      {"empty", {}, util::kUnexpectedEnd, 1},
      {"cut after the soil N lines", cut(18), util::kUnexpectedEnd, 19},
      {"a phosphorus line missing", cut(good.size() - 1), util::kUnexpectedEnd, int(good.size())},
      {"short record", with(5, "1.8 0 0 22.2 18.8 41.0"), util::kUnexpectedEnd, 5},
      {"not a number", with(2, "11064.6904 abc"), util::kBadNumber, 2},
      {"not finite", with(6, "58.5 nan 1.1"), util::kBadNumber, 6},
      {"infinite", with(20, "inf"), util::kBadNumber, 20},
      {"a value too many", with(2, "11064.6904 0 7"), util::kBadNumber, 2},
      {"a real where an integer goes", with(21, "0 0 0 1.5"), util::kBadNumber, 21},
      {"text after the last record", plus("1 2 3"), util::kBadNumber, int(good.size()) + 1},
      {"no date", with(1, "99400 1"), kValueOutOfRange, 1},
      {"water above saturation of any soil", with(22, "1.5 1.05 5.7 2.2"), kValueOutOfRange, 22},
      {"no soil that dense", with(23, "0.3 2.65 5.7 2.2"), kValueOutOfRange, 23},
      {"foreign file", {"*EXPERIMENT:   UPLAND RICE", "MODEL          RICECROP"}, util::kBadNumber, 1},
      {"another profile", with(3, "1465.87683 0 120 5"), 1, 3},
  };
  for (const Case& c : cases) {
    HandOver r;
    r.RunNumber = -5;
    try {
      ParseHandOver(Join(c.lines), 6, true, "TMP.DAT", r);
      ADD_FAILURE() << c.what << ": read";
    } catch (const util::FatalError& e) {
      EXPECT_EQ(e.key(), "TMPDAT") << c.what;
      EXPECT_EQ(e.number(), c.number) << c.what;
      EXPECT_EQ(e.line(), c.line) << c.what;
      EXPECT_EQ(e.file(), "TMP.DAT") << c.what;
    }
    EXPECT_EQ(r.RunNumber, -5) << c.what << ": half read";
  }
  HandOver r;
  EXPECT_NO_THROW(
      ParseHandOver(Join(plus("")), 6, true, "TMP.DAT", r));  // a blank line at the end is no record
}

// What a kind of value of the file refuses (with the report number) and
// takes: the bounds of its range read, the texts beyond them do not.
struct Kind {
  const char* what;
  std::vector<std::pair<std::string, int>> refused;
  std::vector<std::string> taken;
};

// Every value of the file, of the six-layer sample, by its kind.
std::vector<std::vector<const Kind*>> KindsOfTheSample() {
  static constexpr int R = kValueOutOfRange, B = util::kBadNumber;
  // A single-precision real: NaN, infinities, text, a comma, or a value
  // beyond single precision never read as a number.
  auto real = [](std::vector<std::pair<std::string, int>> outside) {
    for (const char* t : {"nan", "inf", "-inf", "1e39", "abc", "1,5", "0x10"}) outside.push_back({t, B});
    return outside;
  };
  static const Kind amount{"amount", real({{"-1", R}, {"-1e-30", R}, {"1.1e12", R}}), {"0", "-0", "1e12"}};
  static const Kind residueMass{"surface residue", real({{"-1", R}, {"0.3", R}}), {"0.34", "1e12"}};
  static const Kind residueN{"surface residue N", real({{"-1", R}, {"11064.7", R}}), {"0", "11064.69"}};
  static const Kind rootMass{"root residue", real({{"-1", R}, {"1.1e12", R}}), {"0", "1e12"}};
  static const Kind rootN{"root residue N", real({{"-1", R}, {"1465.9", R}}), {"0", "1465.87"}};
  static const Kind humusN{"humus N", real({{"-1", R}, {"1e-36", R}, {"1.1e12", R}}), {"0", "1e-30", "1e12"}};
  static const Kind depth{"cm", real({{"-1", R}, {"100000", R}}), {"0", "99999"}};
  static const Kind fraction{"0-1", real({{"-0.001", R}, {"1.001", R}}), {"0", "1"}};
  static const Kind anyReal{"either sign", real({{"-1.1e12", R}, {"1.1e12", R}}), {"-1e12", "-0.06", "1e12"}};
  static const Kind percent{"%", real({{"-1", R}, {"100.1", R}}), {"0", "100"}};
  static const Kind reserved{"reserved", real({{"-1", R}, {"1e-9", R}}), {"0", "-0"}};
  static const Kind rate{"per day", real({{"-1", R}, {"1.5", R}}), {"0", "1"}};
  static const Kind phIndex{"pH index", real({{"-1.5", R}, {"3.4", R}}), {"-1.36", "1", "3.26"}};
  static const Kind temperature{"degC", real({{"-101", R}, {"201", R}}), {"-100", "200"}};
  static const Kind temperatureSum{"degC x 5", real({{"-501", R}, {"1001", R}}), {"-500", "1000"}};
  static const Kind bulkDensity{"g/cm3", real({{"-0.1", R}, {"2.4", R}}), {"0", "2.39"}};
  static const Kind ph{"pH", real({{"-1", R}, {"14.1", R}, {"-99", R}}), {"0", "14"}};
  // A double-precision pool: taken at six decimals, so a trace below 0 is 0.
  static const Kind pool{"mg P/kg",
                         {{"-1", R},
                          {"-0.0000006", R},
                          {"1.1e12", R},
                          {"1e39", R},
                          {"1e309", B},
                          {"nan", B},
                          {"inf", B},
                          {"abc", B}},
                         {"0", "-0.0000004", "1e12"}};
  // Integers: a fraction, an exponent or a number beyond int is no integer.
  auto integer = [](std::vector<std::pair<std::string, int>> outside) {
    for (const char* t : {"1.5", "1e3", "nan", "x", "99999999999", "+1"}) outside.push_back({t, B});
    return outside;
  };
  static const Kind date{
      "date",
      integer({{"99366", R}, {"96367", R}, {"0", R}, {"-5", R}, {"100000", R}, {"200001", R}}),
      {"99365", "96366", "100001", "199365"}};
  static const Kind run{"run number", integer({{"0", R}, {"-1", R}, {"100000", R}}), {"1", "99999"}};
  static const Kind layers{"layers", integer({{"5", 1}, {"7", 1}, {"0", 1}, {"-6", 1}, {"21", 1}}), {"6"}};
  static const Kind seed3{
      "three-digit seed", integer({{"-9", R}, {"-1", R}, {"1000", R}, {"2000000000", R}}), {"0", "999"}};
  static const Kind seed2{
      "two-digit seed", integer({{"-9", R}, {"100", R}, {"7692", R}, {"2000000000", R}}), {"0", "99"}};
  auto times = [](const Kind* k, int n) { return std::vector<const Kind*>(n, k); };
  std::vector<std::vector<const Kind*>> kinds = {
      {&date, &run},
      {&residueMass, &residueN},
      {&rootMass, &rootN, &depth, &layers},
      times(&fraction, 20),
      {&amount, &amount, &amount, &depth, &depth, &depth, &depth},
      {&depth, &depth, &anyReal},
      {&percent, &amount, &amount, &reserved, &reserved, &rate},
      times(&amount, 60),
      times(&fraction, 20),    // water index of nitrification
      times(&amount, 20),      // nitrification lag
      times(&phIndex, 20),     // pH index of nitrification
      times(&fraction, 20),    // nitrification value
      times(&amount, 20),      // fresh organic matter
      times(&amount, 20),      // fresh organic N
      times(&amount, 20),      // humus C
      times(&humusN, 20),      // humus N
      times(&amount, 20),      // urea
      times(&amount, 20),      // urea concentration
      times(&temperature, 5),  // surface temperatures
      {&temperatureSum},       // their sum
      {&seed3, &seed2, &seed3, &seed2},
  };
  for (int L = 1; L <= 6; ++L) kinds.push_back({&fraction, &bulkDensity, &ph, &amount});
  for (int L = 1; L <= 6; ++L) kinds.push_back(times(&amount, 5));
  for (int L = 1; L <= 6; ++L) kinds.push_back(times(&pool, kPhosphorusPools));
  return kinds;
}

// Each value of the file in turn, damaged in every way its kind refuses,
// ends the run with its report at its line, naming the value, its columns
// and the text found there, and leaves the hand-over as it was; the values
// at the bounds of its range read.
TEST(HandOverText, EveryDamagedValueIsRefusedAtItsLine) {
  const auto good = Lines(Text(Sample()));
  const auto kinds = KindsOfTheSample();
  ASSERT_EQ(kinds.size(), good.size());
  int values = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    std::istringstream words(good[i]);
    std::vector<std::string> line;
    for (std::string w; words >> w;) line.push_back(w);
    ASSERT_EQ(line.size(), kinds[i].size()) << "line " << i + 1;
    for (std::size_t k = 0; k < line.size(); ++k, ++values) {
      auto with = [&](const std::string& text) {
        auto lines = good;
        lines[i].clear();
        for (std::size_t j = 0; j < line.size(); ++j) lines[i] += (j ? " " : "") + (j == k ? text : line[j]);
        return Join(lines);
      };
      const std::string where = "line " + std::to_string(i + 1) + " value " + std::to_string(k + 1) + " (" +
                                kinds[i][k]->what + ") ";
      for (const auto& [text, number] : kinds[i][k]->refused) {
        HandOver r;
        r.RunNumber = -5;
        try {
          ParseHandOver(with(text), 6, true, "TMP.DAT", r);
          ADD_FAILURE() << where << text << ": read";
        } catch (const util::FatalError& e) {
          EXPECT_EQ(e.key(), "TMPDAT") << where << text;
          EXPECT_EQ(e.number(), number) << where << text;
          EXPECT_EQ(e.line(), static_cast<int>(i) + 1) << where << text;
          ASSERT_NE(e.field(), nullptr) << where << text;
        }
        EXPECT_EQ(r.RunNumber, -5) << where << text << ": half read";
      }
      for (const std::string& text : kinds[i][k]->taken) {
        HandOver r;
        EXPECT_NO_THROW(ParseHandOver(with(text), 6, true, "TMP.DAT", r)) << where << text;
      }
    }
  }
  EXPECT_EQ(values, 2 + 2 + 4 + 20 + 7 + 3 + 6 + 60 + 10 * 20 + 5 + 1 + 4 + 6 * (4 + 5 + 15));
}

// The report names the value in words with its layer, the columns and the
// text that is there.
TEST(HandOverText, TheReportNamesTheValue) {
  auto lines = Lines(Text(Sample()));
  lines[14] = "18520.0957 18520.0957 -1 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7 7";
  try {
    HandOver r;
    ParseHandOver(Join(lines), 6, true, "TMP.DAT", r);
    FAIL() << "read";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.number(), kValueOutOfRange);
    EXPECT_EQ(e.line(), 15);
    ASSERT_NE(e.field(), nullptr);
    EXPECT_EQ(e.field()->name, "humus C (kg C/ha), layer 3");
    EXPECT_EQ(e.field()->first, 23);
    EXPECT_EQ(e.field()->width, 2);
    EXPECT_EQ(e.field()->text, "-1");
  }
  // Seeds within their digits that no seed leads to: the generator would
  // go round in a few numbers, and a wet day's rain would never end.
  for (const char* seeds : {"0 0 500 62", "0 0 0 50"}) {
    lines = Lines(Text(Sample()));
    lines[20] = seeds;
    try {
      HandOver r;
      ParseHandOver(Join(lines), 6, true, "TMP.DAT", r);
      ADD_FAILURE() << seeds << ": read";
    } catch (const util::FatalError& e) {
      EXPECT_EQ(e.number(), kValueOutOfRange) << seeds;
      EXPECT_EQ(e.line(), 21) << seeds;
    }
  }
  // A soil pH outside 0-14 is refused only where nitrogen is simulated: a
  // run without it never reads the pH.
  lines = Lines(Text(Sample()));
  lines[21] = "0.3 1.05 -99 2.2";
  HandOver r;
  EXPECT_NO_THROW(ParseHandOver(Join(lines), 6, false, "TMP.DAT", r));
  EXPECT_EQ(r.SoilPh[1], -99);
  EXPECT_THROW(ParseHandOver(Join(lines), 6, true, "TMP.DAT", r), util::FatalError);
}

// A season of the example chain run in this process in run mode "Q"; the
// state stays as the season left it.
std::unique_ptr<RunState> ChainSeason(test::CapturedConsole& c) {
  test::CopyDir(fs::path(test::SourceDir()) / "examples" / "chain", fs::current_path());
  auto s = std::make_unique<RunState>(c.console);
  std::string program = "paddy", file = "TLCH0101.RIX", option = "I", mode = "Q", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  Program(5, argv, *s);
  return s;
}

TEST(HandOver, TheWriterWritesTheSeasonsFinalState) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  auto s = ChainSeason(c);
  EXPECT_EQ(test::ReadFile("TMP.DAT"), Text(CollectHandOver(*s)));
  EXPECT_FALSE(fs::exists(kHandOverTemporary));
}

// The take-over leaves the soil of the next season as the last one ended,
// value by value, with the residues returned to the fresh organic matter.
TEST(HandOver, TheNextSeasonStartsFromTheFinalSoilState) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  auto first = ChainSeason(c);
  const RunState& a = *first;
  auto next = std::make_unique<RunState>(c.console);
  RunState& b = *next;
  b.X = a.X;
  b.SoilOm = a.SoilOm;
  ResetYear(b);
  TakeOverHandOver(b);

  EXPECT_EQ(b.X.InitialConditions, 'S');
  EXPECT_EQ(b.Run.SimStart, util::AddDays(a.Run.Today, 1));
  EXPECT_EQ(b.Run.RunNumber, a.Run.RunNumber + 1);
  for (int L = 1; L <= a.X.Soil.LayerCount; ++L) {
    SCOPED_TRACE(L);
    EXPECT_EQ(b.Sw.SoilWater[L], a.Sw.SoilWater[L]);
    EXPECT_EQ(b.N.Nitrate[L], a.N.Nitrate[L]);
    EXPECT_EQ(b.N.Ammonium[L], a.N.Ammonium[L]);
    EXPECT_EQ(b.N.NitratePpm[L], a.N.NitratePpm[L]);
    EXPECT_EQ(b.N.AmmoniumPpm[L], a.N.AmmoniumPpm[L]);
    EXPECT_EQ(b.N.Urea[L], a.N.Urea[L]);
    EXPECT_EQ(b.N.HumusC[L], a.N.HumusC[L]);
    EXPECT_EQ(b.N.HumusN[L], a.N.HumusN[L]);
    EXPECT_EQ(b.N.PpmFactor[L], a.N.PpmFactor[L]);
    EXPECT_EQ(b.N.NitrificationLag[L], a.N.NitrificationLag[L]);
    EXPECT_EQ(b.N.NitrificationValue[L], a.N.NitrificationValue[L]);
    EXPECT_EQ(b.N.NitrificationWaterIndex[L], a.N.NitrificationWaterIndex[L]);
    EXPECT_EQ(b.N.NitrificationPhIndex[L], a.N.NitrificationPhIndex[L]);
    EXPECT_EQ(b.Sw.ExtractableWater[L], a.Sw.ExtractableWater[L]);
    EXPECT_EQ(b.N.OrganicCarbon[L], a.N.OrganicCarbon[L]);  // as the humus left it
    EXPECT_EQ(b.X.Soil.OrganicCarbon[L], a.N.OrganicCarbon[L]);
    EXPECT_EQ(b.N.SoilPh[L], a.N.SoilPh[L]);
    // Phosphorus at the six decimals the model keeps; the residue pools
    // also take the crop's P.
    for (int row = 1; row <= kPhosphorusPools; ++row) {
      const double was = (a.P.Pool.*phosphorus::kPoolOfRow[row - 1])[L];
      const double is = (b.P.Pool.*phosphorus::kPoolOfRow[row - 1])[L];
      if (row == kResidueRapid || row == kResidueSlow)
        EXPECT_GE(is, std::round(was * 1e6) / 1e6) << "row " << row;
      else
        EXPECT_EQ(is, std::round(was * 1e6) / 1e6) << "row " << row;
    }
  }
  EXPECT_TRUE(b.P.HandedOver);
  // The soil water totals and the grain N.
  EXPECT_EQ(b.Sw.Stage1Sum, a.Sw.Stage1Sum);
  EXPECT_EQ(b.Sw.Stage2Sum, a.Sw.Stage2Sum);
  EXPECT_EQ(b.Sw.Stage2Days, a.Sw.Stage2Days);
  EXPECT_EQ(b.Sw.TotalLowerLimitWater, a.Sw.TotalLowerLimitWater);
  EXPECT_EQ(b.Sw.AvailableSoilWater, a.Sw.AvailableSoilWater);
  EXPECT_EQ(b.Sw.TotalSoilWater, a.Sw.TotalSoilWater);
  EXPECT_EQ(b.Sw.SaturationWater, a.Sw.SaturationWater);
  EXPECT_EQ(b.Sw.IrrigationDeficit, a.Sw.IrrigationDeficit);
  EXPECT_EQ(b.Sw.AvailableFraction, a.Sw.AvailableFraction);
  EXPECT_EQ(b.Cr.Rep.GrainNPct, a.Cr.Rep.GrainNPct);
  EXPECT_GT(a.P.Pool.ch_labile[1], 0);  // the example simulates phosphorus
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(b.St.SurfaceTempHistory[i], a.St.SurfaceTempHistory[i]);
  EXPECT_EQ(b.St.SurfaceTempSum, a.St.SurfaceTempSum);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(b.Wx.Gen.RandomState[i], a.Wx.Gen.RandomState[i]);
  // The roots and the stover left on the field join the fresh organic N.
  const Residues r = SeasonResidues(a);
  EXPECT_GT(r.Root, 0);
  double before = 0, after = 0, massBefore = 0, poolsAfter = 0;
  for (int L = 1; L <= a.X.Soil.LayerCount; ++L) {
    before += a.N.FreshOrganicN[L], after += b.N.FreshOrganicN[L];
    massBefore += a.N.FreshOrganicMatter[L];
    for (int k = 1; k <= 3; ++k) poolsAfter += b.N.FreshOrganicPool[L][k];
  }
  EXPECT_GT(r.RootN, 0);
  EXPECT_GT(r.SurfaceN, 0.0001 * r.Surface);
  EXPECT_NEAR(after - before, r.RootN + r.SurfaceN, 1e-3);
  EXPECT_NEAR(b.N.TotalFreshOrganicN, after, 1e-3);
  EXPECT_NEAR(b.N.TotalFreshOrganicMatter, massBefore + r.Root + r.Surface, 0.1);
  EXPECT_NEAR(poolsAfter, b.N.TotalFreshOrganicMatter, 0.1);
  EXPECT_EQ(b.X.InitialRootResidue, 0);
  // The crop of the new season: planted and fertilized a year on.
  EXPECT_EQ(b.X.PlantingDate, 2315);
  EXPECT_EQ(b.X.Fertilizer.rec[1].Date, 2315);
  EXPECT_EQ(b.X.Residue.rec[1].Date, 2305);
}

// A take-over that fails changes nothing of the state it was given.
TEST(HandOver, ADamagedFileIsNeverHalfRead) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  auto first = ChainSeason(c);
  auto lines = Lines(test::ReadFile("TMP.DAT"));
  lines.back() = "0 0 0";
  test::WriteFile("TMP.DAT", Join(lines));
  auto next = std::make_unique<RunState>(c.console);
  RunState& b = *next;
  b.X = first->X;
  ResetYear(b);
  b.Sw.SoilWater[1] = 0.123f;
  b.X.InitialConditions = 'M';
  EXPECT_THROW(TakeOverHandOver(b), util::FatalError);
  EXPECT_EQ(b.Sw.SoilWater[1], 0.123f);
  EXPECT_EQ(b.X.InitialConditions, 'M');
  EXPECT_EQ(b.X.PlantingDate, first->X.PlantingDate);
}

// A writer whose write fails part-way (here the file size limit stops it, as
// a full disk would) leaves the previous TMP.DAT as it was, and the next run
// reads that one.
TEST(HandOver, AFailedWriterLeavesThePreviousFile) {
  test::ScratchDir dir;
  const std::string previous = Text(Sample());
  test::WriteFile(kHandOverFile, previous);
  HandOver bigger = Sample();
  bigger.RunNumber = 3;
  const std::string next = Text(bigger);
  pid_t pid = fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{200, 200};
    setrlimit(RLIMIT_FSIZE, &limit);
    try {
      ReplaceHandOverFile(next);
    } catch (const util::FatalError& e) {
      _exit(e.key() == "TMPDAT" && e.number() == util::kWriteFailed ? 0 : 2);
    }
    _exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write was not reported";
  EXPECT_EQ(test::ReadFile(kHandOverFile), previous);
  EXPECT_FALSE(fs::exists(kHandOverTemporary));
  HandOver r;
  ParseHandOver(test::ReadFile(kHandOverFile), 6, true, kHandOverFile, r);
  EXPECT_EQ(r.RunNumber, 2);
  // A writer killed outright leaves a part of its temporary file; the next
  // write replaces the file whole all the same.
  test::WriteFile(kHandOverTemporary, next.substr(0, 100));
  ReplaceHandOverFile(next);
  EXPECT_EQ(test::ReadFile(kHandOverFile), next);
}

// A damaged hand-over in a run: status 99 with the report of its line, the
// file kept as it was. Seeds of -9 used to make the normal deviates loop for
// ever, 2,000,000,000 overflowed the generator's integers, and a negative
// decomposition rate ran to the end and handed over infinite humus.
TEST(HandOver, ARunRefusesADamagedHandOverAndKeepsIt) {
  struct Case {
    const char* what;
    int line;
    std::string text;
  };
  const Case cases[] = {
      {"seeds below 0", 21, "-9 -9 -9 -9"},
      {"a seed beyond its digits", 21, "2000000000 0 0 0"},
      {"a negative decomposition rate", 7, "1.01995945 0 0 0 0 -1"},
      {"a negative humus pool", 15, "-1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {"a season in a year that ends on day 365", 1, "99366 2"},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    {
      test::CapturedConsole first;
      ChainSeason(first);
    }
    auto lines = Lines(test::ReadFile(kHandOverFile));
    lines[c.line - 1] = c.text;
    const std::string damaged = Join(lines);
    test::WriteFile(kHandOverFile, damaged);
    test::CapturedConsole con;
    std::string program = test::ProgramPath(), file = "TLCH0101.RIX", option = "I", mode = "Q", number = "1";
    char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
    EXPECT_EQ(Main(5, argv, con.console), util::kErrorExitStatus) << c.what;
    char where[64];
    std::snprintf(where, sizeof where, " File: TMP.DAT        Line: %5d   Error key: TMPDAT", c.line);
    EXPECT_NE(con.text().find(where), std::string::npos) << c.what << "\n" << con.text();
    EXPECT_EQ(test::ReadFile(kHandOverFile), damaged) << c.what;
  }
}

// Anything but a regular file at TMP.DAT stops the run ("TMPDAT" 3), where it
// used to count as no hand-over and restart the chain at run 1.
TEST(HandOver, ATmpDatThatIsNoRegularFileIsRefused) {
  struct Case {
    const char* what;
    std::function<void()> make;
  };
  const Case cases[] = {
      {"a directory", [] { fs::create_directory(kHandOverFile); }},
      {"a link to a directory", [] { fs::create_directory_symlink(".", kHandOverFile); }},
      {"a link to a device", [] { fs::create_symlink("/dev/null", kHandOverFile); }},
      {"a named pipe", [] { ASSERT_EQ(mkfifo(kHandOverFile, 0644), 0); }},
      {"a link to nothing", [] { fs::create_symlink("gone", kHandOverFile); }},
      {"a link to itself", [] { fs::create_symlink(kHandOverFile, kHandOverFile); }},
  };
  for (const Case& c : cases) {
    test::ScratchDir dir;
    c.make();
    test::CapturedConsole con;
    auto st = std::make_unique<RunState>(con.console);
    st->X.Soil.LayerCount = 6;
    st->X.InitialConditions = 'X';
    try {
      TakeOverHandOver(*st);
      ADD_FAILURE() << c.what << ": taken as a hand-over or as none";
    } catch (const util::FatalError& e) {
      EXPECT_EQ(e.key(), "TMPDAT") << c.what;
      EXPECT_EQ(e.number(), kNotRegularFile) << c.what;
      EXPECT_EQ(e.file(), kHandOverFile) << c.what;
    }
    EXPECT_EQ(st->X.InitialConditions, 'X') << c.what;
  }
}

// A TMP.DAT far longer than any hand-over (here 8 GB of zero bytes, a sparse
// file) is refused after its first megabyte, never read whole.
TEST(HandOver, AHugeTmpDatIsNotReadWhole) {
  test::ScratchDir dir;
  test::WriteFile(kHandOverFile, "");
  fs::resize_file(kHandOverFile, 8ull << 30);
  test::CapturedConsole con;
  auto st = std::make_unique<RunState>(con.console);
  st->X.Soil.LayerCount = 6;
  try {
    TakeOverHandOver(*st);
    ADD_FAILURE() << "taken";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.number(), util::kBadNumber);
    EXPECT_EQ(e.line(), 1);
  }
}

// A link to a regular file is read through: a chain can start from a
// hand-over kept elsewhere. The next hand-over replaces the link by a file
// of its own and leaves the linked file as it was.
TEST(HandOver, ALinkToAHandOverIsReadAndNeverWrittenThrough) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  auto first = ChainSeason(c);
  fs::create_directory("kept");
  fs::rename(kHandOverFile, "kept/TMP.DAT");
  const std::string kept = test::ReadFile("kept/TMP.DAT");
  fs::create_symlink("kept/TMP.DAT", kHandOverFile);
  auto next = std::make_unique<RunState>(c.console);
  next->X = first->X;
  next->SoilOm = first->SoilOm;
  ResetYear(*next);
  TakeOverHandOver(*next);
  EXPECT_EQ(next->X.InitialConditions, 'S');
  EXPECT_EQ(next->Run.SimStart, util::AddDays(first->Run.Today, 1));
  ReplaceHandOverFile("new\n");
  EXPECT_FALSE(fs::is_symlink(kHandOverFile));
  EXPECT_EQ(test::ReadFile(kHandOverFile), "new\n");
  EXPECT_EQ(test::ReadFile("kept/TMP.DAT"), kept);
}

// Whatever stands at TMP.DAT.tmp is never written through: a link planted
// there leaves its target alone, a directory there stops the writer before
// TMP.DAT changes.
TEST(HandOver, TheWriterMakesItsOwnTemporaryFile) {
  test::ScratchDir dir;
  test::WriteFile("victim", "precious\n");
  fs::create_symlink("victim", kHandOverTemporary);
  ReplaceHandOverFile("first\n");
  EXPECT_EQ(test::ReadFile("victim"), "precious\n");
  EXPECT_EQ(test::ReadFile(kHandOverFile), "first\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(kHandOverTemporary)));

  fs::create_directories(std::string(kHandOverTemporary) + "/inside");
  try {
    ReplaceHandOverFile("second\n");
    ADD_FAILURE() << "written through a directory";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.number(), util::kCannotOpen);
    EXPECT_EQ(e.file(), kHandOverTemporary);
  }
  EXPECT_EQ(test::ReadFile(kHandOverFile), "first\n");
}

// A value that is not finite is never written (an internal error); one the
// next run would refuse gives that run's report now, before TMP.DAT changes.
TEST(HandOver, TheWriterRefusesAStateTheNextRunWouldRefuse) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  auto s = ChainSeason(c);
  EXPECT_NO_THROW(HandOverText(*s));
  s->N.HumusC[2] = std::numeric_limits<real>::infinity();
  try {
    HandOverText(*s);
    ADD_FAILURE() << "an infinite humus C written";
  } catch (const InternalError& e) {
    EXPECT_NE(std::string(e.what()).find("humus C (kg C/ha), layer 2 (line 15 of TMP.DAT) is not finite"),
              std::string::npos)
        << e.what();
  }
  s->N.HumusC[2] = 100;
  s->N.HumusN[2] = -1;
  try {
    HandOverText(*s);
    ADD_FAILURE() << "a negative humus N written";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.number(), kValueOutOfRange);
    EXPECT_EQ(e.line(), 16);
  }
}

// A hand-over of another soil profile stops the run with its catalogue text.
TEST(HandOver, AHandOverOfAnotherProfileStopsTheRun) {
  test::ScratchDir dir;
  test::CopyDir(fs::path(test::SourceDir()) / "examples" / "chain", fs::current_path());
  HandOver h = Sample();
  h.LayerCount = 5;
  test::WriteFile(kHandOverFile, Text(h));
  test::CapturedConsole c;
  std::string program = test::ProgramPath(), file = "TLCH0101.RIX", option = "I", mode = "F", number = "1";
  char* argv[] = {program.data(), file.data(), option.data(), mode.data(), number.data()};
  EXPECT_EQ(Main(5, argv, c.console), util::kErrorExitStatus);
  EXPECT_NE(c.text().find("different number\n of soil layers"), std::string::npos) << c.text();
  EXPECT_NE(c.text().find(" File: TMP.DAT        Line:     3   Error key: TMPDAT"), std::string::npos)
      << c.text();
}

// Residues from the season values: B = 1000 g/m2 of tops, Y = 500 g/m2 of
// grain at 14 % moisture, so T = 500 g/m2 of stover holding 0.2 g N per
// plant at 25 plants/m2 (5 g N/m2), grain N 2 g N/m2; roots 4 g and 0.04 g N
// per plant.
TEST(HandOver, ResiduesLeftAfterTheHarvestRemovals) {
  struct Case {
    const char* what;
    real stoverRemovedKgHa, grainRemoved;  // (kg/ha, g/m2)
    real surface, surfaceN;                // (kg/ha, kg N/ha)
  };
  const Case cases[] = {
      {"nothing removed", 0, 0, 10000, 70},
      {"half the stover, 80 % of the grain", 2500, 400, 3500, 29},  // 250 + 100 g; 2.5 + 0.4 g N
      {"all removed", 5000, 500, 0, 0},
      {"more stover removed than left", 5200, 500, 0, 0},  // the remainder is no residue
  };
  for (const Case& c : cases) {
    test::CapturedConsole con;
    auto s = std::make_unique<RunState>(con.console);
    s->Out.Season.TopsWeight = 1000;
    s->Out.Season.GrainYield = 500;
    s->Out.Season.HarvestedByproduct = c.stoverRemovedKgHa;
    s->Out.Season.HarvestedProduct = c.grainRemoved;
    s->Out.N.GrainN = 2;
    s->Cr.StoverN = 0.2f;
    s->Cr.FieldPopulation = 25;
    s->Cr.RootWeight = 4;
    s->Cr.RootN = 0.04f;
    const Residues r = SeasonResidues(*s);
    EXPECT_NEAR(r.Surface, c.surface, 0.01) << c.what;
    EXPECT_NEAR(r.SurfaceN, c.surfaceN, 0.001) << c.what;
    EXPECT_NEAR(r.Root, 1000, 0.01) << c.what;  // the roots stay whatever the harvest takes
    EXPECT_NEAR(r.RootN, 10, 0.0001) << c.what;
  }
}

// The residues go to the layers: the surface residue over the top 20 cm by
// thickness, the roots by exp(-3 x bottom / profile depth).
TEST(HandOver, ResiduesReturnToTheLayers) {
  struct Case {
    const char* what;
    std::vector<real> thickness;
    real surface, surfaceN, roots, rootsN;
    std::vector<double> organicN;  // (kg N/ha) per layer
    std::vector<double> organic;   // (kg/ha) per layer
  };
  // Roots over 10, 20 and 30 cm (bottoms 10, 30, 60 of 60 cm): weights
  // e^-0.5, e^-1.5, e^-3 = 0.606531, 0.223130, 0.049787 of 0.879448, so
  // 10 kg N/ha goes 6.896721, 2.537162 and 0.566117 kg N/ha, 500 kg/ha
  // 344.836, 126.858 and 28.306 kg/ha.
  const Case cases[] = {
      {"top 20 cm in two layers", {8, 12, 15}, 1000, 20, 0, 0, {8, 12, 0}, {400, 600, 0}},
      {"a first layer deeper than 20 cm", {25, 10}, 1000, 20, 0, 0, {20, 0}, {1000, 0}},
      {"a profile of 15 cm: the last layer takes the rest", {5, 10}, 1000, 20, 0, 0, {5, 15}, {250, 750}},
      {"little N: at least 0.01 %", {20, 10}, 1000, 0.00001f, 0, 0, {0.1, 0}, {1000, 0}},
      {"roots by depth",
       {10, 20, 30},
       0,
       0,
       500,
       10,
       {6.896721, 2.537162, 0.566117},
       {344.836, 126.858, 28.306}},
  };
  for (const Case& c : cases) {
    test::CapturedConsole con;
    auto s = std::make_unique<RunState>(con.console);
    input::SoilProfile& soil = s->X.Soil;
    soil.LayerCount = static_cast<int>(c.thickness.size());
    real depth = 0;
    for (int L = 1; L <= soil.LayerCount; ++L) {
      soil.LayerThickness[L] = c.thickness[L - 1];
      depth += c.thickness[L - 1];
      soil.LayerBottom[L] = depth;
    }
    HandOver h;
    h.LayerCount = soil.LayerCount;
    h.ProfileDepth = depth;
    h.SurfaceResidue = c.surface;
    h.SurfaceResidueN = c.surfaceN;
    h.RootResidue = c.roots;
    h.RootResidueN = c.rootsN;
    ApplyHandOver(h, *s);
    for (int L = 1; L <= soil.LayerCount; ++L) {
      SCOPED_TRACE(std::string(c.what) + ", layer " + std::to_string(L));
      EXPECT_NEAR(s->N.FreshOrganicN[L], c.organicN[L - 1], 1e-4);
      EXPECT_NEAR(s->N.FreshOrganicMatter[L], c.organic[L - 1], 1e-3);
      // carbohydrate, cellulose and lignin of the residue type: 0.2, 0.7, 0.1
      EXPECT_NEAR(s->N.FreshOrganicPool[L][1], 0.2 * c.organic[L - 1], 1e-3);
      EXPECT_NEAR(s->N.FreshOrganicPool[L][2], 0.7 * c.organic[L - 1], 1e-3);
      EXPECT_NEAR(s->N.FreshOrganicPool[L][3], 0.1 * c.organic[L - 1], 1e-3);
    }
  }
}

// What the N initialisation sets and TMP.DAT does not carry: the residue
// type in use, the soil's mineralisation factor, the urea gate and the C:N
// ratio of each layer's humus, from the handed-over pools.
TEST(HandOver, AContinuedSeasonKeepsItsHumusRatioAndResidueType) {
  test::CapturedConsole con;
  auto st = std::make_unique<RunState>(con.console);
  RunState& s = *st;
  s.X.Soil.LayerCount = 2;
  s.X.Soil.LayerThickness[1] = s.X.Soil.LayerThickness[2] = 10;
  s.X.Soil.MineralisationFactor = 0.84f;
  s.SoilOm.RDCHO = 0.3f;
  s.SoilOm.PRLIG = 0.15f;
  HandOver h;
  h.LayerCount = 2;
  h.ProfileDepth = 20;
  h.HumusC[1] = 20000, h.HumusN[1] = 1600;  // C:N 12.5
  h.HumusC[2] = 5000, h.HumusN[2] = 0;      // no humus N: 10, as the initialisation takes it
  h.Urea[2] = 0.5f;
  ApplyHandOver(h, s);
  EXPECT_FLOAT_EQ(s.N.HumusCNRatio[1], 12.5f);
  EXPECT_FLOAT_EQ(s.N.HumusCNRatio[2], 10);
  EXPECT_EQ(s.N.DecompositionRate[1], 0.3f);
  EXPECT_EQ(s.N.PoolShare[3], 0.15f);
  EXPECT_EQ(s.N.MineralisationFactor, 0.84f);
  EXPECT_TRUE(s.N.UreaPresent);
  s.X.Soil.MineralisationFactor = 0;  // not given: 1
  h.Urea[2] = 0;
  ApplyHandOver(h, s);
  EXPECT_EQ(s.N.MineralisationFactor, 1);
  EXPECT_FALSE(s.N.UreaPresent);
}

// The crop's P goes back to the residue pools, 1.7 parts rapid to 1 slow:
// harvestable P 2.7 kg/ha over the top 20 cm by depth, root P 5.4 kg/ha by
// root length density. Layers of 10, 20 and 30 cm (bottoms 10, 30, 60) with
// inverse mass factors 1, 0.5 and 0.25 and root length densities 1, 1, 0.
TEST(HandOver, CropPhosphorusReturnsToTheResiduePools) {
  test::CapturedConsole con;
  auto st = std::make_unique<RunState>(con.console);
  RunState& s = *st;
  s.X.Soil.LayerCount = 3;
  const real thickness[] = {10, 20, 30}, bottom[] = {10, 30, 60}, roots[] = {1, 1, 0};
  const double inverse[] = {1, 0.5, 0.25};
  for (int L = 1; L <= 3; ++L) {
    s.X.Soil.LayerThickness[L] = thickness[L - 1];
    s.X.Soil.LayerBottom[L] = bottom[L - 1];
    s.Cr.RootLengthDensity[L] = roots[L - 1];
    s.P.InverseMassFactor[L] = inverse[L - 1];
  }
  s.P.HarvestableP = 2.7;
  s.P.RootP = 5.4;
  s.P.Pool.ch_res_rap[1] = 10;
  s.P.Pool.ch_labile[2] = 3;
  const HandOver h = CollectHandOver(s);
  // Layer 1: half the top 20 cm (0.85 + 0.5 of harvestable P) and half the
  // roots (1.7 + 1.0); layer 2: its top 10 cm (0.425 + 0.25) and half the
  // roots (0.85 + 0.5); layer 3 lies below 20 cm and holds no roots.
  const double rapid[] = {12.55, 1.275, 0}, slow[] = {1.5, 0.75, 0};
  for (int L = 1; L <= 3; ++L) {
    EXPECT_NEAR(h.PhosphorusPools[L][kResidueRapid], rapid[L - 1], 1e-12) << L;
    EXPECT_NEAR(h.PhosphorusPools[L][kResidueSlow], slow[L - 1], 1e-12) << L;
  }
  EXPECT_EQ(h.PhosphorusPools[2][6], 3);  // ch_labile, row 6, as it was
}

// Dates of the experiment file (year 98) moved to a season that starts on
// the day after the saved date.
TEST(HandOver, DatesMoveToTheNewSeason) {
  struct Case {
    const char* what;
    YearDay start, planting;
    YearDay movedPlanting, movedFertilizer;
  };
  const Case cases[] = {
      {"planting shortly after the start: the start's year", 99067, 98318, 99318, 99320},
      {"planting long before the start: the next year", 99340, 98020, 100020, 100022},
      {"planting before the start, within 300 days: the start", 99200, 98150, 99200, 99152},
      {"across the change of century", 100050, 99318, 100318, 100320},
  };
  for (const Case& c : cases) {
    input::Experiment x;
    x.CropCode = "RI";
    x.WeatherMethod = 'M';
    x.WeatherFile.Name = "SLOP9801.WTH";
    x.PlantingDate = c.planting;
    x.FertilizerCode = 'R';
    x.Fertilizer.count = 2;
    x.Fertilizer.rec[1].Date = c.planting + 2;
    x.Fertilizer.rec[2].Date = c.start + 10;  // the list moves with its first record
    x.HarvestCode = 'M';
    x.PlantingEarliest = 150;  // a day of the year stays as it is
    x.PlantingLatest = 98200;
    x.HarvestLastDate = 98365;
    x.ResidueCode = 'R';  // an empty list stays empty
    const int k = MoveDatesToNewSeason(c.start, x, 0);
    EXPECT_EQ(x.PlantingDate, c.movedPlanting) << c.what;
    EXPECT_EQ(x.Fertilizer.rec[1].Date, c.movedFertilizer) << c.what;
    EXPECT_EQ(x.Fertilizer.rec[2].Date, c.start + 10 + 1000 * k) << c.what;
    EXPECT_EQ(x.PlantingEarliest, 150) << c.what;
    EXPECT_EQ(x.PlantingLatest, 98200 + 1000 * k) << c.what;
    EXPECT_EQ(x.HarvestLastDate, 98365 + 1000 * k) << c.what;
    EXPECT_EQ(x.Residue.count, 0) << c.what;
    const int yy = util::SplitYearDay(c.start).year % 100;
    EXPECT_EQ(x.WeatherFile.Name.sub(5, 6), (yy < 10 ? "0" : "") + std::to_string(yy)) << c.what;
  }
}

// Start 99067, planting 98318: a shift of one year. Harvest dates and the
// dated lists move by it; a list in days after planting and the lists of a
// process switched off stay as they are.
TEST(HandOver, ListsInDaysAfterPlantingAndSwitchedOffListsStay) {
  input::Experiment x;
  x.CropCode = "RI";
  x.PlantingDate = 98318;
  x.HarvestCode = 'R';
  x.Harvest.count = 2;
  x.Harvest.rec[1].Date = 98330;
  x.Harvest.rec[2].Date = 99010;
  x.FertilizerCode = 'D';
  x.Fertilizer.count = 1;
  x.Fertilizer.rec[1].Date = 20;
  x.IrrigationCode = 'R';
  x.Irrigation.count = 1;
  x.Irrigation.rec[1].Date = 98319;
  x.ChemicalSwitch = 'Y';
  x.Chemical.count = 1;
  x.Chemical.rec[1].Date = 98320;
  x.TillageSwitch = 'N';
  x.Tillage.count = 1;
  x.Tillage.rec[1].Date = 98300;
  x.HarvestLastDate = 99100;  // after the start already
  EXPECT_EQ(MoveDatesToNewSeason(99067, x, 0), 1);
  EXPECT_EQ(x.PlantingDate, 99318);
  EXPECT_EQ(x.Harvest.rec[1].Date, 99330);
  EXPECT_EQ(x.Harvest.rec[2].Date, 100010);
  EXPECT_EQ(x.Fertilizer.rec[1].Date, 20);
  EXPECT_EQ(x.Irrigation.rec[1].Date, 99319);
  EXPECT_EQ(x.Chemical.rec[1].Date, 99320);
  EXPECT_EQ(x.Tillage.rec[1].Date, 98300);
  EXPECT_EQ(x.HarvestLastDate, 99100);
}

TEST(HandOver, AFallowSeasonMovesItsHarvestDate) {
  input::Experiment x;
  x.CropCode = "FA";
  x.HarvestCode = 'R';
  x.Harvest.count = 1;
  x.Harvest.rec[1].Date = 98030;  // before the start even in 99: the next year
  x.FertilizerCode = 'R';
  x.Fertilizer.count = 1;
  x.Fertilizer.rec[1].Date = 98020;
  EXPECT_EQ(MoveDatesToNewSeason(99067, x, 0), 2);
  EXPECT_EQ(x.Harvest.rec[1].Date, 100030);
  EXPECT_EQ(x.Fertilizer.rec[1].Date, 100020);
  // Harvest code "D" moves no harvest date and keeps the shift of the last move.
  x.HarvestCode = 'D';
  EXPECT_EQ(MoveDatesToNewSeason(100100, x, 2), 2);
}

// The example chain: three invocations of the script in run mode "Q". Each
// season starts with the soil water the one before ended with, and the
// water balance of every season closes.
TEST(HandOver, TheExampleChainRunsThreeSeasons) {
  test::ScratchDir dir;
  const std::string script = test::SourceDir() + "/examples/chain/run-chain.sh";
  const std::string command =
      "PADDY='" + test::ProgramPath() + "' sh '" + script + "' work > script.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << test::ReadFile("script.txt");
  const auto head = Lines(test::ReadFile("work/TMP.DAT")).at(0);
  EXPECT_EQ(head.substr(head.find(' ')), " 3");  // the third run wrote it
  std::vector<double> start, final, balance;
  for (const std::string& l : Lines(test::ReadFile("work/WBAL.OUT"))) {
    auto value = [&l] { return std::stod(l.substr(l.find_last_of(' '))); };
    if (l.find("Soil H20 (start)") != std::string::npos) start.push_back(value());
    if (l.find("Soil H20 (final)") != std::string::npos) final.push_back(value());
    if (l.find("Final Balance") != std::string::npos) balance.push_back(value());
  }
  ASSERT_EQ(start.size(), 3u);
  ASSERT_EQ(final.size(), 3u);
  for (int i = 0; i < 3; ++i) EXPECT_LT(std::abs(balance[i]), 0.01) << "season " << i + 1;
  EXPECT_EQ(start[1], final[0]);
  EXPECT_EQ(start[2], final[1]);

  // The nitrogen balance: each season closes, its soil starts as the one
  // before ended, and its residue N is what that season's residues left plus
  // the straw and roots of its crop (the grain leaves the field).
  std::vector<std::map<std::string, std::vector<double>>> nbal;
  for (const std::string& l : Lines(test::ReadFile("work/NBAL.OUT"))) {
    if (l.find("Initial, DOY") != std::string::npos) nbal.emplace_back();
    std::istringstream in(l);
    std::string word, label;
    std::vector<double> values;
    while (in >> word) {
      char* end = nullptr;
      double v = std::strtod(word.c_str(), &end);
      if (*end == '\0' && !word.empty()) {
        values.push_back(v);
      } else if (values.empty()) {
        label += (label.empty() ? "" : " ") + word;
      }
    }
    if (!nbal.empty() && !values.empty() && !nbal.back().count(label)) nbal.back()[label] = values;
  }
  ASSERT_EQ(nbal.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE("season " + std::to_string(i + 1));
    auto& b = nbal[i];
    ASSERT_EQ(b["Total N"].size(), 2u);
    EXPECT_NEAR(b["Total N"][0], b["Total N"][1], 0.02);
    if (i == 0) continue;
    auto& a = nbal[i - 1];
    for (const char* pool : {"Soil Organic N", "Soil NO3", "Soil NH4", "Soil UREA"})
      EXPECT_NEAR(b[pool][0], a[pool][1], 0.005) << pool;
    const double left = a["Leaf N"][0] + a["Stem N"][0] + a["Root N"][0];
    EXPECT_GT(left, 10);
    EXPECT_NEAR(b["Initial Residue N"][0], a["Initial Residue N"][1] + left, 0.02);
  }
}

}  // namespace
}  // namespace paddy::run

// The measured-data reader and the predicted-versus-measured rows: header
// alignments, day-of-year completion, missing files and rows, broken lines,
// and the rows that show -99; the file's lines read once give what its text
// gives.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "output_fixture.h"
#include "util/error.h"
#include "util/file_system.h"
#include "util/files.h"

namespace paddy::output {
namespace {

using test::OutputFixture;
using test::WriteFile;

MeasuredData Read(const std::string& text, int treatment = 1, YearDay simStart = 95150) {
  WriteFile("MEAS0101.RIA", text);
  MeasuredData m;
  ReadMeasuredData(test::Disk(), "MEAS0101.RIA", treatment, simStart, m);
  return m;
}

TEST(MeasuredData, CodesStartingInTheSecondOrEndingInTheLastColumnOfTheirFieldMatch) {
  test::ScratchDir dir;
  struct Case {
    const char* text;
    const char* yield;  // the 6 columns of the HWAM field
  };
  const Case cases[] = {
      {"@TRNO  ADAT  MDAT  HWAM\n"
       "    1 95245 95280 5230\n",
       "5230  "},
      {"@TRNO   ADAT  MDAT  HWAM\n"
       "    1  95245 95280  5230\n",
       "  5230"},
  };
  for (const Case& c : cases) {
    MeasuredData m = Read(c.text);
    EXPECT_EQ(m.Flowering, 95245) << c.text;
    EXPECT_EQ(m.Maturity, 95280) << c.text;
    EXPECT_EQ(m.Value[kHWAM].view(), c.yield) << c.text;
  }
  // Codes off the 6-column grid are not found.
  MeasuredData m = Read(
      "@TRNO    ADAT  MDAT    HWAM\n"
      "    1    95245 95280    5230\n");
  EXPECT_EQ(m.Flowering, -99);
  EXPECT_EQ(m.Value[kHWAM].view(), "   -99");
}

TEST(MeasuredData, DaysOfYearTakeTheYearOfTheSeason) {
  test::ScratchDir dir;
  struct Case {
    const char* adat;
    YearDay simStart, flowering;
  };
  const Case cases[] = {
      {"   245", 95150, 95245},                          // after the start day: the start's year
      {"   245", 95300, 96245},                          // before it: the next year
      {"   150", 95150, 96150},                          // the start day itself: the next year
      {" 95245", 95300, 95245},                          // a full date is kept
      {"   -99", 95150, -99},   {"  24.5", 95150, -99},  // not an integer: missing
  };
  for (const Case& c : cases) {
    MeasuredData m =
        Read(std::string("*MEASURED\n! comment\n@TRNO  ADAT\n    1") + c.adat + "\n", 1, c.simStart);
    EXPECT_EQ(m.Flowering, c.flowering) << c.adat << " from " << c.simStart;
  }
}

TEST(MeasuredData, MissingFileOrRowLeavesEveryValueMissing) {
  test::ScratchDir dir;
  MeasuredData m;
  ReadMeasuredData(test::Disk(), "NONE0101.RIA", 1, 95150, m);
  for (int k = 1; k <= kMeasuredCodes; ++k) EXPECT_EQ(m.Value[k].view(), "   -99") << k;
  EXPECT_EQ(m.Flowering, -99);

  const char* noRow[] = {
      // no line of treatment 3
      "@TRNO  ADAT  HWAM\n    1 95245  5230\n    2 95246  5300\n",
      // a section line ends the search: rows of another section are not read
      "@TRNO  ADAT  HWAM\n    1 95245  5230\n*OTHER SECTION\n    3 95247  5400\n",
  };
  for (const char* text : noRow) {
    MeasuredData r = Read(text, 3);
    EXPECT_EQ(r.Flowering, -99) << text;
    EXPECT_EQ(r.Value[kHWAM].view(), "   -99") << text;
  }
}

TEST(MeasuredData, LinesWhoseTreatmentDoesNotReadArePassedOver) {
  test::ScratchDir dir;
  MeasuredData m = Read(
      "@TRNO  ADAT  HWAM  H#UM\n"
      "   XY 95240  1111   111\n"
      "\n"
      "!    2 95241  2222   222\n"
      "    2 95245   5230  4.52\n",
      2);
  EXPECT_EQ(m.Flowering, 95245);
  EXPECT_EQ(m.Value[kHWAM].view(), "  5230");
  EXPECT_EQ(m.Value[kHnumUM].view(), "  4.52");  // texts are kept exactly as read
}

TEST(MeasuredData, OnlyTheFirstThousandDataLinesAreSearched) {
  test::ScratchDir dir;
  std::string text = "@TRNO  ADAT\n";
  for (int i = 0; i < 1000; ++i) text += "    1 95200\n";
  text += "    2 95245\n";
  EXPECT_EQ(Read(text, 2).Flowering, -99);
  EXPECT_EQ(Read(text, 1).Flowering, 95200);
}

TEST(MeasuredData, AFileWithoutHeaderLineIsReportedWithItsLineCount) {
  test::ScratchDir dir;
  try {
    Read("*MEASURED\n! only comments\n    1 95245\n");
    FAIL() << "no report";
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key().view(), "READA ");
    EXPECT_EQ(e.number(), 1);
    EXPECT_EQ(e.file(), "MEAS0101.RIA");
    EXPECT_EQ(e.line(), 3);
  }
}

// What the reader makes of a measured-data text in memory, from the text or
// from its lines read once: the values and dates, or the report.
std::string ReadInMemory(const std::string& text, int treatment, bool readOnce) {
  auto inputs = std::make_shared<util::InputFiles>();
  inputs->texts["MEAS0101.RIA"] = std::make_shared<const std::string>(text);
  if (readOnce)
    inputs->measuredData["MEAS0101.RIA"] = std::make_shared<const util::ReadOnce<MeasuredLines>>(
        inputs->texts["MEAS0101.RIA"], MeasuredLinesOfText);
  util::MemoryFiles files(inputs, util::OutputFiles::kNone);
  if (readOnce) {
    EXPECT_FALSE(files.measuredData("MEAS0101.RIA"));  // the first reading reads the text
  }
  MeasuredData m;
  std::string got;
  try {
    ReadMeasuredData(files, "MEAS0101.RIA", treatment, 95150, m);
  } catch (const util::FatalError& e) {
    return std::string(e.key().view()) + " " + std::to_string(e.number()) + " " + std::to_string(e.line());
  }
  for (int k = 1; k <= kMeasuredCodes; ++k) got += std::string(m.Value[k].view()) + "|";
  return got + std::to_string(m.Flowering) + " " + std::to_string(m.Pd1t) + " " + std::to_string(m.Pdft) +
         " " + std::to_string(m.Maturity) + " " + std::to_string(m.PanicleInit);
}

// The lines read once stand for the text: every file gives the same values,
// dates and reports from either; lines read once from another text of the
// name are not taken.
TEST(MeasuredData, LinesReadOnceGiveWhatTheTextGives) {
  std::string thousand = "@TRNO  ADAT\n";
  for (int i = 0; i < 1000; ++i) thousand += "    1 95200\n";
  thousand += "    2 95245\n";
  const std::string texts[] = {
      "@TRNO  ADAT  MDAT  HWAM  IDAT  PD1T  PDFT\n    1 95245 95280 5230   200 95230 95240\n    2   250   "
      "290 "
      "6100\n",
      "@TRNO  ADAT  HWAM  H#UM\n   XY 95240  1111   111\n\n!    2 95241  2222   222\n    2 95245   5230  "
      "4.52\n",
      "@TRNO  ADAT\n*NEXT SECTION\n    1 95245\n",
      "*MEASURED\n! only comments\n    1 95245\n",
      "@TRNO  ADAT\n    1 95245\n" + std::string(util::kLongestLine + 2, ' ') + "x\n",
      thousand,
      "",
  };
  for (const std::string& text : texts)
    for (int treatment : {1, 2, 3})
      EXPECT_EQ(ReadInMemory(text, treatment, false), ReadInMemory(text, treatment, true))
          << text.substr(0, 200) << " treatment " << treatment;

  auto inputs = std::make_shared<util::InputFiles>();
  inputs->texts["MEAS0101.RIA"] = std::make_shared<const std::string>("@TRNO  ADAT\n    1 95245\n");
  const std::string before = "@TRNO  ADAT\n    1 95111\n";
  inputs->measuredData["MEAS0101.RIA"] = std::make_shared<const util::ReadOnce<MeasuredLines>>(
      std::make_shared<const std::string>(before), MeasuredLinesOfText);
  util::MemoryFiles files(inputs, util::OutputFiles::kNone);
  EXPECT_FALSE(files.measuredData("MEAS0101.RIA"));
  EXPECT_FALSE(files.measuredData("MEAS0101.RIA"));
  MeasuredData m;
  ReadMeasuredData(files, "MEAS0101.RIA", 1, 95150, m);
  EXPECT_EQ(m.Flowering, 95245);
}

// The three date rows and the first value row of the block in OVERVIEW.OUT.
std::vector<std::string> DateRows(OutputFixture& f) {
  EndOfYearReport(*f.s);
  f.Close();
  std::vector<std::string> lines = test::FileLines("OVERVIEW.OUT");
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("      --------", 0) == 0)
      for (std::size_t k = i + 1; k < lines.size() && k <= i + 4; ++k) rows.push_back(lines[k]);
  return rows;
}

TEST(ComparisonTable, MeasuredDatesNeedAReadPlantingDateAndPredictedOnesAReachedStage) {
  struct Case {
    char plantingCode;
    int headerNumber;
    const char* measured;  // the measured column of the three date rows
  };
  const Case cases[] = {
      {'R', 0, "     1|     2|     5"},
      {'A', 0, "   -99|   -99|   -99"},  // planting date chosen by the window
      {'R', 1, "   -99|   -99|   -99"},  // an experiment file with a header number
  };
  for (const Case& c : cases) {
    OutputFixture f;
    run::RunState& s = *f.s;
    s.X.OverviewSwitch = 'Y';
    s.X.MeasuredFile.Name = "MEAS0101.RIA";
    s.X.TreatmentNumber = 1;
    s.X.PlantingCode = c.plantingCode;
    s.X.HeaderNumber = c.headerNumber;
    s.Run.SimStart = 98150;
    s.Run.PlantingDate = 98152;
    s.Cr.Rep.HeadingDate = 98155;
    s.Run.MaturityDate = -99;  // not matured
    // Panicle initiation never reached: StageDates(2) stays 999999.
    WriteFile("MEAS0101.RIA", "@TRNO  ADAT  MDAT  IDAT\n    1   154   157   153\n");
    std::vector<std::string> rows = DateRows(f);
    ASSERT_EQ(rows.size(), 4u);
    std::string measured = rows[0].substr(52) + "|" + rows[1].substr(52) + "|" + rows[2].substr(52);
    EXPECT_EQ(measured, c.measured) << c.plantingCode << c.headerNumber;
    EXPECT_EQ(rows[0].substr(37, 8), "     -99") << "panicle initiation not reached";
    EXPECT_EQ(rows[1].substr(37, 8), "       3") << "flowering";
    EXPECT_EQ(rows[2].substr(37, 8), "     -99") << "maturity not reached";
    EXPECT_EQ(f.s->Out.Season.PredictedFloweringDay, 3);
  }
}

TEST(ComparisonTable, OtherCropsGetTheHeadingWithoutRows) {
  OutputFixture f;
  f.s->X.OverviewSwitch = 'Y';
  f.s->X.CropCode = "MZ";
  f.s->Run.PlantingDate = 98152;
  EndOfYearReport(*f.s);
  f.Close();
  std::string text = test::ReadFile("OVERVIEW.OUT");
  EXPECT_NE(text.find("      --------                        ---------     --------\n\n\n*ENVIRONMENTAL"),
            std::string::npos);
  // Other crops have no phase names.
  EXPECT_NE(text.find("\n                           0   0.00"), std::string::npos);
}

}  // namespace
}  // namespace paddy::output

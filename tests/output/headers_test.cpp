// The daily file set: column headers byte for byte at both widths, the run
// header of later years, which switch opens which file, appending, and the
// closing record.
#include <gtest/gtest.h>

#include <filesystem>

#include "output_fixture.h"

namespace paddy::output {
namespace {

using test::Golden;
using test::OutputFixture;
using test::ReadFile;

// Every daily file with its output switch.
struct DailyFile {
  // The name serves twice: as the file the run writes and as the golden file under wide/ or
  // narrow/.
  const char* name;
  char input::Experiment::*outputSwitch;
};
// NITROGEN.OUT and FLOOD.OUT share a switch, so the seven files hang on six switches.
constexpr DailyFile kDailyFiles[] = {
    {"GROWTH.OUT", &input::Experiment::GrowthOutput},       {"WATER.OUT", &input::Experiment::WaterOutput},
    {"NITROGEN.OUT", &input::Experiment::NitrogenOutput},   {"FLOOD.OUT", &input::Experiment::NitrogenOutput},
    {"PHOSPHOR.OUT", &input::Experiment::PhosphorusOutput}, {"PEST.OUT", &input::Experiment::PestOutput},
    {"CARBON.OUT", &input::Experiment::CarbonOutput},
};

void SwitchAllOn(OutputFixture& f) {
  for (const DailyFile& d : kDailyFiles) f.s->X.*d.outputSwitch = 'Y';
}

// One first day of a run with every daily file on and the given wide switch.
void FirstDay(OutputFixture& f, char wide) {
  SwitchAllOn(f);
  f.s->X.WideSwitch = wide;
  // SwitchAllOn does not set this one: it is a separate field from NitrogenOutput.
  f.s->X.NitrogenSwitch = 'Y';
  f.Start(98100, 98100);
  f.Day();
  f.Close();
}

TEST(DailyHeaders, FullWidthLinesAreTheStoredTextsPaddedToTheirWidth) {
  OutputFixture f;
  FirstDay(f, 'Y');
  for (const DailyFile& d : kDailyFiles) {
    std::string golden = Golden(std::string("wide/") + d.name);
    std::string text = ReadFile(d.name);
    ASSERT_GT(text.size(), golden.size()) << d.name << ": headers, a record and the closing blank";
    EXPECT_EQ(text.substr(0, golden.size()), golden) << d.name;
  }
}

// The 2 added to the golden size is the length of the closing " \n", so a file with headers and
// that line alone does not pass as having a record.
TEST(DailyHeaders, ShortRecordsComeUnderLinesCutTo80AndFloodKeeps116) {
  OutputFixture f;
  FirstDay(f, 'N');
  for (const DailyFile& d : kDailyFiles) {
    std::string golden = Golden(std::string("narrow/") + d.name);
    std::string text = ReadFile(d.name);
    EXPECT_EQ(text.substr(0, golden.size()), golden) << d.name;
    // A record follows the headers.
    EXPECT_GT(text.size(), golden.size() + 2) << d.name;
  }
  EXPECT_EQ(test::FileLines("FLOOD.OUT")[0].size(), 116u);
  EXPECT_EQ(test::FileLines("PEST.OUT")[0].size(), 80u);
}

// Without records the file is known to its last character: the narrow headers and the closing
// line. Tests below set 'X' too and can so compare whole files without any daily values.
TEST(DailyHeaders, AWideSwitchOtherThanYOrNWritesHeadersButNoRecords) {
  OutputFixture f;
  FirstDay(f, 'X');
  for (const DailyFile& d : kDailyFiles)
    EXPECT_EQ(ReadFile(d.name), Golden(std::string("narrow/") + d.name) + " \n") << d.name;
}

// The fields of the experiment are filled before the first Start, yet the block is expected only
// between the two sets of headers. No Close stands between the years, so the closing line comes
// once, at the end.
TEST(DailyHeaders, LaterYearsOfASequenceStartWithTheRunHeader) {
  OutputFixture f;
  input::Experiment& x = f.s->X;
  SwitchAllOn(f);
  x.WideSwitch = 'X';
  x.TreatmentNumber = 3;
  x.TreatmentName = "SECOND YEAR OF SEQUENCE";
  x.ModelName = "RICECROP";
  x.ExperimentCode = "ABCD0101";
  // Longer than its field on purpose: label and codes take 33 columns of the EXPERIMENT line, and
  // the 47 left up to column 80 cut the title after "TE".
  x.ExperimentTitle = "ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN";
  f.Start(98100, 98100);
  f.Day();
  f.s->Run.YearIndex = 2;
  f.s->Run.RunNumber = 2;
  f.Start(99100, 99100);
  f.Day();
  f.Close();
  const std::string block =
      "\n"
      "*RUN   2        : SECOND YEAR OF SEQUENCE  \n"
      " MODEL          : RICECROP - RICE      \n"
      " EXPERIMENT     : ABCD0101 RI    ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TE\n"
      " TREATMENT  3   : SECOND YEAR OF SEQUENCE  \n"
      "\n";
  for (const DailyFile& d : kDailyFiles) {
    std::string headers = Golden(std::string("narrow/") + d.name);
    EXPECT_EQ(ReadFile(d.name), headers + block + headers + " \n") << d.name;
  }
}

TEST(DailyFileSet, OnlySwitchedOnFilesAreCreatedAndTheNitrogenSwitchOpensTwo) {
  OutputFixture f;
  f.s->X.NitrogenOutput = 'Y';
  f.s->X.WaterOutput = 'y';  // switches are compared as read: lower case is off
  f.Start(98100, 98100);
  f.Day();
  f.Close();
  EXPECT_TRUE(std::filesystem::exists("NITROGEN.OUT"));
  EXPECT_TRUE(std::filesystem::exists("FLOOD.OUT"));
  for (const char* name :
       {"GROWTH.OUT", "WATER.OUT", "PHOSPHOR.OUT", "PEST.OUT", "CARBON.OUT", "OVERVIEW.OUT"})
    EXPECT_FALSE(std::filesystem::exists(name)) << name;
  // The nitrogen switch did open both files, so these checks show that Close released them.
  EXPECT_FALSE(f.s->Out.F.Nitrogen.isOpen());
  EXPECT_FALSE(f.s->Out.F.Flood.isOpen());
}

// The file exists before Start, and its text must still stand in front, with the headers directly
// after it. Opening for writing from the start would lose it.
TEST(DailyFileSet, OutputOfEarlierInvocationsIsKept) {
  OutputFixture f;
  test::WriteFile("WATER.OUT", "EARLIER RUN\n");
  f.s->X.WaterOutput = 'Y';
  f.s->X.WideSwitch = 'X';
  f.Start(98100, 98100);
  f.Day();
  f.Close();
  EXPECT_EQ(ReadFile("WATER.OUT"), "EARLIER RUN\n" + Golden("narrow/WATER.OUT") + " \n");
}

// The given name takes the place of GROWTH.OUT and has no effect on the contents, so the same
// golden headers apply.
TEST(DailyFileSet, BuiltNamesAreUsedAsTheyStand) {
  OutputFixture f;
  f.s->X.Outputs.Growth = "ABCD1234.RIG";
  f.s->X.GrowthOutput = 'Y';
  f.s->X.WideSwitch = 'X';
  f.Start(98100, 98100);
  f.Day();
  f.Close();
  EXPECT_EQ(ReadFile("ABCD1234.RIG"), Golden("narrow/GROWTH.OUT") + " \n");
}

}  // namespace
}  // namespace paddy::output

// Species, pest and soil organic-matter parameter files: defaults written
// when a file is missing, read back to the same values, and the lines the
// readers pass over or refuse.
#include "input/params.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/test_support.h"
#include "util/error.h"
#include "util/files.h"

namespace paddy::input {
namespace {

// Drives the parameter readers through real files and checks the fields they leave behind. Every
// test makes a ScratchDir before it touches a file, because the file names are bare and would
// otherwise meet files left by another test. Text goes in through WriteFile or is written by the
// reader itself, then a second reading or direct checks show what was taken. Species and soil
// files are created when absent, while an absent pest file raises a FatalError. Arrays are checked
// from index 1.
FileRef Named(const std::string& name) {
  FileRef f;
  f.Name = name;
  return f;
}

// Counts newline characters, each comparison adding 0 or 1, so a last line without its newline
// would not be counted.
int LineCount(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(SpeciesFile, MissingFileIsWrittenWithDefaultsAndReadsBack) {
  test::ScratchDir dir;
  SpeciesParams p;
  ReadSpecies(test::Disk(), Named("RICE0101.SPE"), "RI", p);
  std::string text = test::ReadFile("RICE0101.SPE");
  EXPECT_EQ(LineCount(text), 13);
  EXPECT_NE(text.find("RI OPT   PHIN   83.0\n"), std::string::npos);
  EXPECT_NE(text.find("RI OPT   CO2X      0  220  330  440  550  660  770  880  990 9999\n"),
            std::string::npos);
  EXPECT_NE(text.find("RI OPT   CO2Y   0.00 0.71 1.00 1.08 1.17 1.25 1.32 1.38 1.43 1.50\n"),
            std::string::npos);
  EXPECT_EQ(text.substr(0, 19), "*SPECIES DATA: RI\n\n");
  // Every value written reads back as it was.
  SpeciesParams q;
  // These wrong values must be overwritten by the file. Without them, a second reading that took
  // nothing from the file could still pass on values q already held. CO2Y[5] is the fifth column,
  // 1.17 in the written line.
  q.PHIN = 1;
  q.CO2Y[5] = 9;
  ReadSpecies(test::Disk(), Named("RICE0101.SPE"), "RI", q);
  EXPECT_EQ(q.SHME, 1);
  EXPECT_FLOAT_EQ(q.PHIN, 83);
  EXPECT_FLOAT_EQ(q.RWMX, 0.03f);
  for (int i = 1; i <= 10; ++i) {
    EXPECT_FLOAT_EQ(q.CO2X[i], p.CO2X[i]);
    EXPECT_FLOAT_EQ(q.CO2Y[i], p.CO2Y[i]);
  }
}

TEST(SpeciesFile, KeysAreMatchedByColumnAndBadValuesIgnored) {
  test::ScratchDir dir;
  // The lower-case line stands after the valid one, so a reader that ignored case would end with
  // 70 instead of 90.
  test::WriteFile("ONLY.SPE",
                  "*SPECIES DATA: RI\n"
                  "RI OPT   PHIN   90.0\n"
                  "RI OPT   phin   70.0\n"   // lower case: not a key
                  "RI OPT    RLWR   2.00\n"  // shifted by one column: not a key
                  "RI OPT   RWEP   x.50\n"   // unreadable value: ignored
                  "RI OPT   CO2X      0  500  330  440  550  660  770  880  990 9999\n"  // not increasing
                  "RI OPT   SHME      7\n");  // any method but 2 is method 1
  SpeciesParams p;
  // Gives the table a known second value before the reading. The file's CO2X line offers 500 there
  // and then falls to 330, so finding 220 afterwards shows that the refused line left this element
  // alone.
  p.CO2X[2] = 220;
  ReadSpecies(test::Disk(), Named("ONLY.SPE"), "RI", p);
  EXPECT_FLOAT_EQ(p.PHIN, 90);
  EXPECT_FLOAT_EQ(p.RLWR, 1.05f);
  EXPECT_FLOAT_EQ(p.RWEP, 1.5f);
  EXPECT_FLOAT_EQ(p.CO2X[2], 220);
  EXPECT_EQ(p.SHME, 1);
}

TEST(SpeciesFile, CarbonDioxideTableIsKeptAcrossReads) {
  test::ScratchDir dir;
  test::WriteFile("A.SPE", "RI OPT   CO2Y   0.00 0.80 1.00 1.10 1.20 1.30 1.40 1.45 1.50 1.55\n");
  test::WriteFile("B.SPE", "RI OPT   PHIN   80.0\n");
  SpeciesParams p;
  ReadSpecies(test::Disk(), Named("A.SPE"), "RI", p);
  // The same p is read into again, and B.SPE has no CO2Y line. The 0.80 from A.SPE must survive,
  // not fall back to the default 0.71, so a caller reusing a SpeciesParams carries its table into
  // the next file.
  ReadSpecies(test::Disk(), Named("B.SPE"), "RI", p);
  EXPECT_FLOAT_EQ(p.CO2Y[2], 0.8f);
  EXPECT_FLOAT_EQ(p.PHIN, 80);
}

TEST(SoilOmFile, MissingFileIsWrittenWithDefaultsAndReadsBack) {
  test::ScratchDir dir;
  SoilOmParams p = ReadSoilOm(test::Disk(), "RE001");
  std::string text = test::ReadFile("SOILN980.SOL");
  EXPECT_EQ(LineCount(text), 39);
  EXPECT_NE(text.find("\nSN DMINR        0.8300E-04\n"), std::string::npos);
  EXPECT_NE(text.find("\nSN RTCNR         40.0\n"), std::string::npos);
  EXPECT_NE(text.find("\nSN RE009        0.2000  0.0500  0.0095  0.2000  0.7000  0.1000\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n!        be defined.                                    \n"), std::string::npos);
  // The file exists by now, so this reading takes its values from the text just written, and a
  // wrong column or format in the writer would show here.
  SoilOmParams q = ReadSoilOm(test::Disk(), "RE001");
  EXPECT_FLOAT_EQ(q.DMINR, p.DMINR);
  EXPECT_FLOAT_EQ(q.RTCNR, 40);
  EXPECT_FLOAT_EQ(q.DSNCV, 20);
  EXPECT_FLOAT_EQ(q.RDLIG, 0.0095f);
  EXPECT_FLOAT_EQ(q.PRCEL, 0.7f);
}

TEST(SoilOmFile, TypesGeneralValuesAndColumns) {
  test::ScratchDir dir;
  // The six columns fill RDCHO, RDCEL, RDLIG, PRCHO, PRCEL and PRLIG in that order. An unreadable
  // value ends its line: RE003 keeps 0.4 but loses the readable 0.0200 after the bad column. A
  // value out of range costs only itself: RE004 drops 1.5 and -0.01 yet still takes 0.02 and 0.6.
  test::WriteFile("SOILN980.SOL",
                  "SN DMINR        0.1000E-03\n"
                  "SN RTCNR          0.0\n"  // a ratio of 0 would divide: kept at 40
                  "SN DSNCV         30.0\n"
                  "SN RE001        0.3000  0.0600  0.0100  0.3000  0.6000  0.1000\n"
                  "SNRE002         0.9000  0.9000  0.9000  0.9000  0.9000  0.9000\n"  // key in columns 3-12
                  "SN RE003        0.4000  x.0700  0.0200\n"
                  "SN RE004        1.5000 -0.0100  0.0200  0.3000  0.6000  0.1000\n");
  SoilOmParams a = ReadSoilOm(test::Disk(), "RE001");
  EXPECT_FLOAT_EQ(a.DMINR, 0.0001f);
  EXPECT_FLOAT_EQ(a.RTCNR, 40);
  EXPECT_FLOAT_EQ(a.DSNCV, 30);
  EXPECT_FLOAT_EQ(a.RDCHO, 0.3f);
  SoilOmParams b = ReadSoilOm(test::Disk(), "RE002");
  EXPECT_FLOAT_EQ(b.RDCHO, 0.2f);  // a type the file does not list: defaults
  EXPECT_FLOAT_EQ(b.DSNCV, 30);
  SoilOmParams c = ReadSoilOm(test::Disk(), "RE003");
  EXPECT_FLOAT_EQ(c.RDCHO, 0.4f);   // read before the bad value
  EXPECT_FLOAT_EQ(c.RDCEL, 0.05f);  // the rest keep their defaults
  EXPECT_FLOAT_EQ(c.RDLIG, 0.0095f);
  SoilOmParams d = ReadSoilOm(test::Disk(), "RE004");
  EXPECT_FLOAT_EQ(d.RDCHO, 0.2f);  // rates outside 0..1 keep their defaults
  EXPECT_FLOAT_EQ(d.RDCEL, 0.05f);
  EXPECT_FLOAT_EQ(d.RDLIG, 0.02f);
  EXPECT_FLOAT_EQ(d.PRCEL, 0.6f);
}

// Every residue type gets what a reading of the file for it alone gives,
// from a file with lines for some types and from a missing file.
TEST(SoilOmFile, ResidueTypesAsEachTypeAlone) {
  // Compares with exact equality, since both readings should convert the same text to the same
  // bits. The type number is added to the message to tell which one differs.
  auto expectSame = [](const SoilOmParams& a, const SoilOmParams& b, int k) {
    const real SoilOmParams::*fields[] = {&SoilOmParams::DMINR, &SoilOmParams::RTCNR, &SoilOmParams::DSNCV,
                                          &SoilOmParams::RDCHO, &SoilOmParams::RDCEL, &SoilOmParams::RDLIG,
                                          &SoilOmParams::PRCHO, &SoilOmParams::PRCEL, &SoilOmParams::PRLIG};
    for (auto f : fields) EXPECT_EQ(a.*f, b.*f) << "type " << k;
  };
  // Index 0 is not used, so that codes[k] lines up with types[k]: RE009 is at 9 and RE000 comes
  // last, at 10.
  const char* codes[] = {"",      "RE001", "RE002", "RE003", "RE004", "RE005",
                         "RE006", "RE007", "RE008", "RE009", "RE000"};
  for (bool missing : {false, true}) {
    // Made anew in each pass, because the file written in the first pass must not be there when
    // the second tests a missing one.
    test::ScratchDir dir;
    if (!missing)
      test::WriteFile("SOILN980.SOL",
                      "SN DMINR        0.1000E-03\n"
                      "SN RE002        0.3000  0.0600  0.0100  0.3000  0.6000  0.1000\n"
                      "SN DSNCV         30.0\n"  // general values hold for every type, wherever they stand
                      "SN RE009        0.4000  0.0700  0.0200  0.5000  0.4000  0.1000\n"
                      "SN RE000        0.5000  0.0800  0.0300  0.6000  0.3000  0.1000\n"
                      "SN RE002        0.7000\n");  // a type listed again: its later values hold
    ResidueTypes types;
    // Has to run before any ReadSoilOm call, which would itself create the missing file and hide
    // whether this function does.
    ReadResidueTypes(test::Disk(), types);
    EXPECT_TRUE(util::FileExists("SOILN980.SOL"));  // written with its defaults when missing
    for (int k = 1; k <= kResidueTypes + 1; ++k) expectSame(types[k], ReadSoilOm(test::Disk(), codes[k]), k);
    // The numbers below come from the text written above; a file of defaults would not give them.
    if (missing) continue;
    EXPECT_FLOAT_EQ(types[1].RDCHO, 0.2f);  // not listed: the defaults
    EXPECT_FLOAT_EQ(types[2].RDCHO, 0.7f);
    EXPECT_FLOAT_EQ(types[2].RDCEL, 0);  // blank columns of the later line read as 0
    EXPECT_FLOAT_EQ(types[9].PRCHO, 0.5f);
    EXPECT_FLOAT_EQ(types[10].RDCHO, 0.5f);
    EXPECT_FLOAT_EQ(types[5].DSNCV, 30);
    EXPECT_FLOAT_EQ(types[10].DMINR, 0.0001f);
  }
}

TEST(PestFiles, EntriesReplicatesAndLinesThatDoNotFit) {
  test::ScratchDir dir;
  // Lines with a blank number continue the entry above, so entry 3 gathers three values. Number 41
  // ends the reading with a console message, not an exception, and what was read before it stays.
  // Entry 5 therefore still holds its initial code.
  test::WriteFile("RICE.PST",
                  "*PEST COEFFICIENTS\n"
                  "@N CODE  NAME                 I CODE  VALUE\n"
                  " 3 BLAST LEAF BLAST           1 PD001    0.50000\n"
                  "                                PD002    0.25000\n"
                  "                                PD003    1.00000\n"
                  "41 OTHER OUT OF THE TABLE     1 PD001    0.10000\n"
                  " 5 LATER NEVER READ           1 PD001    0.10000\n");
  test::CapturedConsole c;
  PestData pests;
  FileRef f = Named("RICE.PST");
  ReadPestParams(test::Disk(), f, pests, c.console);
  // Only one entry was taken, yet the count is 3, so it must not be used as the number of filled
  // entries.
  EXPECT_EQ(pests.EntryCount, 3);
  EXPECT_EQ(pests.Entry[3].Replicates, 3);
  EXPECT_EQ(pests.Entry[3].Code.view(), "BLAST");
  EXPECT_FLOAT_EQ(pests.Entry[3].ReplicateValue[2], 0.25f);
  EXPECT_EQ(pests.Entry[5].Code.view(), "xxxxx");
  EXPECT_EQ(c.text(), " ERRED WHEN TRYING TO READ 6 REPLICATES\n");
}

TEST(PestFiles, MissingFilesStopTheRun) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  PestData pests;
  try {
    ReadPestParams(test::Disk(), Named("NONE.PST"), pests, c.console);
    // Reached only if nothing was thrown. Unlike FAIL, it does not leave the test, so the progress
    // file below is still checked.
    ADD_FAILURE();
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "IPPARM");
    EXPECT_EQ(e.number(), util::kCannotOpen);
  }
  try {
    ReadPestProgress(test::Disk(), Named("NONE.PRT"), 1001, 1, pests, c.console);
    ADD_FAILURE();
  } catch (const util::FatalError& e) {
    EXPECT_EQ(e.key().trimmed(), "IPPROG");
  }
}

TEST(PestFiles, ProgressRowsOfTheTreatment) {
  test::ScratchDir dir;
  test::WriteFile("RICE.PRT",
                  "*PEST PROGRESS\n"
                  "@TRNO  DATE  BLAST\n"
                  "     1 01030  10.0\n"
                  "     1 01030  20.0\n"
                  "     2 01030  99.0\n"
                  "     1 01040  -5.0\n");
  test::CapturedConsole c;
  PestData pests;
  // No pest entries are loaded first, so the BLAST column is taken without them. Days count from
  // the 1020 passed in: 1030 - 1020 = 10. The two rows of treatment 1 on that date become one with
  // their mean, (10 + 20) / 2 = 15; including the 99 of treatment 2 would give 43.
  ReadPestProgress(test::Disk(), Named("RICE.PRT"), 1020, 1, pests, c.console);
  ASSERT_EQ(pests.Progress[1].Count, 1);  // the negative value is passed over
  EXPECT_EQ(pests.Progress[1].Day[1], 10);
  EXPECT_FLOAT_EQ(pests.Progress[1].Value[1], 15);
}

}  // namespace
}  // namespace paddy::input

// The error reporter: the catalogue lookup (MISC numbers, padded keys, the
// entry that ends the file, headers without a number), the location line, the
// missing catalogue, the ENTER wait and the exit status.
#include "util/error.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "support/test_support.h"

namespace paddy::util {
namespace {

// The prompt and bell that end every report.
constexpr const char* kPromptTail = "\a\n Please press < ENTER > key to continue   ";

constexpr const char* kCatalogue =
    "A first line that is no header\n"
    "MISC     -1\n"
    "End of file.\n"
    "\n"
    "MISC   6001\n"
    "Cannot open.\n"
    "  Second line, indented.\n"
    "\n"
    "IPWTH     3\n"
    "Bad radiation.\n"
    "\n"
    "IPWTH     3\n"
    "A later duplicate.\n"
    "\n"
    "RICE   6000\n"
    "Six thousand.\n"
    "\n"
    "RICEXX    1\n"
    "Six-letter key.\n"
    "\n"
    "MRUN   abcd\n"
    "Header without a number.\n"
    "\n"
    "MRUN      9\n"
    "Last entry, no blank line after it.";

class ErrorReport : public ::testing::Test {
 protected:
  ErrorReport() { test::WriteFile(dir.file("MODEL.ERR"), kCatalogue); }

  std::string Report(std::string_view key, int number, std::string_view file = "EXP.RIX", int line = 7,
                     std::string input = "\n") {
    test::CapturedConsole c(std::move(input));
    EXPECT_EQ(PrintFatalError(FatalError(key, number, file, line), dir.file("MODEL.ERR"), c.console), 99);
    return c.text();
  }

  test::ScratchDir dir;
};

TEST_F(ErrorReport, FoundEntryIsPrintedWithTheLocation) {
  EXPECT_EQ(Report("IPWTH", 3, "ABCD8501.WTH", 12),
            "\n Bad radiation.\n"
            " File: ABCD8501.WTH   Line:    12   Error key: IPWTH \n\n" +
                std::string(kPromptTail));
}

TEST_F(ErrorReport, CatalogueLookup) {
  struct Case {
    const char* key;
    int number;
    const char* text;  // the message lines as printed, or the unknown report
  };
  const Case cases[] = {
      {"IPWTH", -1, "\n End of file.\n"},                                        // negative: MISC
      {"WGENIN", 6001, "\n Cannot open.\n   Second line, indented.\n"},          // above 6000: MISC
      {"RICE", 6000, "\n Six thousand.\n"},                                      // 6000: the caller's key
      {"IPWTH", 3, "\n Bad radiation.\n"},                                       // the first match wins
      {"RICEXXYY", 1, "\n Six-letter key.\n"},                                   // cut to six characters
      {"RICE", 1, "\n Unknown ERROR.                 Error number:     1\n\n"},  // RICEXX is not RICE
      {"MRUN", 0, "\n Unknown ERROR.                 Error number:     0\n\n"},  // "abcd" is no number
      {"MRUN", 9, "\n Last entry, no blank line after it.\n"},
      {"IPWTH", 99, "\n Unknown ERROR.                 Error number:    99\n\n"},
      {"MISC", INT_MIN, "\n Unknown ERROR.                 Error number: *****\n\n"},
  };
  for (const Case& c : cases) {
    std::string out = Report(c.key, c.number);
    EXPECT_EQ(out.substr(0, out.find(" File: ")), c.text) << c.key << " " << c.number;
  }
}

TEST_F(ErrorReport, LocationLineNamesTheCallersKey) {
  std::string out = Report("IPWTH", -1, "ABCD8501.WTH", 3);
  EXPECT_NE(out.find(" File: ABCD8501.WTH   Line:     3   Error key: IPWTH \n\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("MISC"), std::string::npos);
}

TEST_F(ErrorReport, BlankFileNameGivesTheKeyAlone) {
  for (const char* file : {"", "            "}) {
    EXPECT_EQ(
        Report("WEATHR", 6001, file, 0),
        "\n Cannot open.\n   Second line, indented.\n Error key: WEATHR\n\n" + std::string(kPromptTail));
  }
}

TEST_F(ErrorReport, LongFileNameIsPrintedWhole) {
  std::string out = Report("RICE", 6000, "experiments/EXPT0101.RIX", 0);
  EXPECT_NE(out.find(" File: experiments/EXPT0101.RIX   Line:     0"), std::string::npos) << out;
}

TEST_F(ErrorReport, MissingCatalogue) {
  // A path longer than the 50 columns of the report is cut.
  std::string path = dir.file(std::string(60, 'x') + "/MODEL.ERR");
  std::string shown = path.substr(0, 50);
  test::CapturedConsole c("\n");
  EXPECT_EQ(PrintFatalError(FatalError("MRUN", 2, "EXP.RIX", 17), path, c.console), 99);
  EXPECT_EQ(c.text(), " Could not locate error file:  " + shown +
                          "\n\n Error while reading input file.\n\n"
                          " File: EXP.RIX        Line:    17 Error key:   MRUN  \n\n" +
                          kPromptTail);
}

TEST_F(ErrorReport, ADirectoryIsNoCatalogue) {
  std::filesystem::create_directory(dir.file("CAT.ERR"));
  test::CapturedConsole c("\n");
  PrintFatalError(FatalError("MRUN", 2, "EXP.RIX", 1), dir.file("CAT.ERR"), c.console);
  EXPECT_EQ(c.text().rfind(" Could not locate error file:", 0), 0u) << c.text();
}

// A catalogue that is no text of lines (one line longer than any entry's)
// gives the unknown-error report, never a report lost to the catalogue.
TEST_F(ErrorReport, ACatalogueWithoutLineEndsGivesTheUnknownReport) {
  test::WriteFile(dir.file("MODEL.ERR"), std::string("IPWTH     3\n") + std::string(2 << 20, 'x'));
  std::string out = Report("IPWTH", 3);
  EXPECT_EQ(out.substr(0, out.find(" File: ")), "\n Unknown ERROR.                 Error number:     3\n\n");
}

TEST_F(ErrorReport, WaitsForOneLineOfInputOrItsEnd) {
  test::CapturedConsole c("anything\nnext\n");
  EXPECT_EQ(PrintFatalError(FatalError("IPWTH", 3, "W.WTH", 1), dir.file("MODEL.ERR"), c.console), 99);
  std::string rest;
  std::getline(c.in, rest);
  EXPECT_EQ(rest, "next");  // exactly one line was taken

  // At the end of input (no console, as under CI) the report still ends.
  EXPECT_NE(Report("IPWTH", 3, "W.WTH", 1, ""), "");
}

TEST_F(ErrorReport, StopWithoutCatalogue) {
  try {
    StopProgram(" More than 20 layers in soil profile");
    FAIL() << "StopProgram returned";
  } catch (const FatalError& e) {
    EXPECT_FALSE(e.withCatalogue());
    test::CapturedConsole c;
    // No lookup: even a missing catalogue is not mentioned.
    EXPECT_EQ(PrintFatalError(e, dir.file("NONE.ERR"), c.console), 99);
    EXPECT_EQ(c.text(), " More than 20 layers in soil profile\n" + std::string(kPromptTail));
  }
}

TEST(ReportError, ThrowsTheReportToMain) {
  try {
    ReportError("IPWTH", 4, "ABCD8501.WTH", 33);
    FAIL() << "ReportError returned";
  } catch (const FatalError& e) {
    EXPECT_TRUE(e.withCatalogue());
    EXPECT_EQ(e.key().view(), "IPWTH ");
    EXPECT_EQ(e.number(), 4);
    EXPECT_EQ(e.file(), "ABCD8501.WTH");
    EXPECT_EQ(e.line(), 33);
  }
}

TEST(ReportError, LookupKey) {
  struct Case {
    const char* key;
    int number;
    const char* lookup;
  };
  constexpr Case kCases[] = {
      {"IPWTH", -1, "MISC  "}, {"RICE", 6000, "RICE  "},      {"RICE", 6001, "MISC  "},
      {"MRUN", 0, "MRUN  "},   {"SIMMIN", INT_MIN, "MISC  "}, {"SIMMIN", INT_MAX, "MISC  "},
      {"READA ", 1, "READA "},
  };
  for (const Case& c : kCases)
    EXPECT_EQ(LookupKey(c.key, c.number).view(), c.lookup) << c.key << " " << c.number;
}

TEST(ReportError, CataloguePathIsBesideTheProgram) {
  EXPECT_EQ(CataloguePath("/opt/paddy/bin/paddy"), "/opt/paddy/bin/MODEL.ERR");
  EXPECT_EQ(CataloguePath("./paddy"), "./MODEL.ERR");
  EXPECT_EQ(CataloguePath("build/paddy"), "build/MODEL.ERR");
  // Started through PATH: the directory of the running program file.
  std::string self = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "MODEL.ERR").string();
  EXPECT_EQ(CataloguePath("paddy"), self);
  EXPECT_EQ(CataloguePath(nullptr), self);
}

// An installed program finds the catalogue in ../share/paddy/, unless one
// lies beside it.
TEST(ReportError, CataloguePathOfAnInstalledProgram) {
  test::ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "bin");
  std::filesystem::create_directories(dir.path() / "share/paddy");
  test::WriteFile(dir.file("share/paddy/MODEL.ERR"), "MISC   6001\nA file cannot be opened.\n");
  std::string program = dir.file("bin/paddy");
  EXPECT_EQ(CataloguePath(program.c_str()), dir.file("bin/../share/paddy/MODEL.ERR"));
  test::WriteFile(dir.file("bin/MODEL.ERR"), "");
  EXPECT_EQ(CataloguePath(program.c_str()), dir.file("bin/MODEL.ERR"));
}

}  // namespace
}  // namespace paddy::util

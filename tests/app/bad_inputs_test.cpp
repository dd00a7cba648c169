// Input that cannot be right ends with an error report naming the file and
// its line, never with a crash, a wait for ever or a memory exhausted: every
// input file of a run as a device, a pipe, a directory and with a line longer
// than any record, through a run and `paddy check`; a sparse experiment of
// 8 GiB; a TOML experiment nested deeper than any experiment, through every
// command that reads one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <vector>

#include "input/experiment_toml.h"
#include "app/cli.h"
#include "support/paddy_command.h"
#include "support/test_support.h"
#include "util/files.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

using test::Paddy;
using Result = test::CommandResult;

bool Has(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

// The first words of the catalogue entries.
constexpr std::string_view kNotRegularText = "is not a plain file";
constexpr std::string_view kTooLongText = "is longer than any record";

// How a file is spoilt, and what the report then says.
enum class Spoilt { Device, Pipe, Directory, LongLine };

// Puts the spoilt form of the file `name` in its place: a link to /dev/zero,
// a pipe, a directory, or its own text (a comment line when there is none)
// with a line of 2 MiB after its first.
void Spoil(const std::string& name, Spoilt how) {
  std::string text = fs::exists(name) ? test::ReadFile(name) : "! first line\n";
  fs::remove(name);
  switch (how) {
    case Spoilt::Device:
      fs::create_symlink("/dev/zero", name);
      break;
    case Spoilt::Pipe:
      ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0);
      break;
    case Spoilt::Directory:
      fs::create_directory(name);
      break;
    case Spoilt::LongLine:
      text.insert(text.find('\n') + 1, std::string(2 << 20, 'x') + "\n");
      test::WriteFile(name, text);
      break;
  }
}

// Each input file of a run spoilt in each way: the run stops with status 99
// and the report of the file's reader, naming the file and, for a long line,
// line 2. The lowland run reads every input file but the pest files (read
// when pests are switched on, here with files of a comment) and the generator's.
TEST(BadInputs, EveryInputFileSpoiltStopsTheRunWithItsReport) {
  struct Kind {
    const char* example;  // folder and experiment
    const char* experiment;
    const char* name;  // the file spoilt
    const char* key;
    bool pests;
  };
  const Kind kKinds[] = {
      {"lowland", "TLDS0101.RIX", "TLDS0101.RIX", "RICE", false},
      {"lowland", "TLDS0101.RIX", "TLOW0101.WTH", "IPWTH", false},
      {"lowland", "TLDS0101.RIX", "RICE0101.SPE", "IPPARM", false},
      {"lowland", "TLDS0101.RIX", "SOILN980.SOL", "IPSOIL", false},
      {"lowland", "TLDS0101.RIX", "CHEMICAL.PAR", "IPCHEM", false},
      {"lowland", "TLDS0101.RIX", "TLDS0101.RIC", "IPCHEM", false},
      {"lowland", "TLDS0101.RIX", "TLDS0101.RIA", "READA", false},
      {"lowland", "TLDS0101.RIX", "RICE0101.PST", "IPPARM", true},
      {"lowland", "TLDS0101.RIX", "TLDS0101.RIT", "IPPROG", true},
      {"generated", "TLGS0101.RIX", "TLOWCLIM.CLI", "SIMMIN", false},
  };
  for (const Kind& k : kKinds) {
    for (Spoilt how : {Spoilt::Device, Spoilt::Pipe, Spoilt::Directory, Spoilt::LongLine}) {
      SCOPED_TRACE(std::string(k.name) + " spoilt as " + std::to_string(static_cast<int>(how)));
      test::ScratchDir dir;
      test::CopyDir(test::SourceDir() + "/examples/" + k.example, dir.path());
      if (k.pests) {
        test::WriteFile(k.experiment, input::ExperimentWithField(k.experiment, "processes.pests", "true"));
        test::WriteFile("RICE0101.PST", "! no pests\n");
        test::WriteFile("TLDS0101.RIT", "! no observations\n");
      }
      Spoil(k.name, how);
      Result r = Paddy({k.experiment, "I", "N", "1"});
      EXPECT_EQ(r.status, 99);
      const bool longLine = how == Spoilt::LongLine;
      EXPECT_TRUE(Has(r.out, longLine ? kTooLongText : kNotRegularText)) << r.out;
      std::string location = " File: " + std::string(k.name) + "   Line: " + (longLine ? "    2" : "    0") +
                             "   Error key: " + k.key;
      EXPECT_TRUE(Has(r.out, location)) << r.out;
    }
  }
}

// `paddy check` refuses an experiment that is no regular file or holds a
// line longer than any record, and tells that a run would stop on an input
// file that is no regular file (it does not read them).
TEST(BadInputs, CheckRefusesWhatTheRunRefuses) {
  for (Spoilt how : {Spoilt::Device, Spoilt::Pipe, Spoilt::Directory, Spoilt::LongLine}) {
    SCOPED_TRACE(static_cast<int>(how));
    test::ScratchDir dir;
    test::CopyDir(test::SourceDir() + "/examples/lowland", dir.path());
    Spoil("TLDS0101.RIX", how);
    Result r = Paddy({"check", "TLDS0101.RIX"});
    EXPECT_EQ(r.status, kCheckFailed);
    const bool longLine = how == Spoilt::LongLine;
    EXPECT_TRUE(Has(r.out, longLine ? kTooLongText : kNotRegularText)) << r.out;
    EXPECT_TRUE(Has(r.out, std::string(" File: TLDS0101.RIX   Line: ") + (longLine ? "    2" : "    0")))
        << r.out;
  }
  for (Spoilt how : {Spoilt::Device, Spoilt::Pipe, Spoilt::Directory}) {
    SCOPED_TRACE(static_cast<int>(how));
    test::ScratchDir dir;
    test::CopyDir(test::SourceDir() + "/examples/lowland", dir.path());
    Spoil("RICE0101.SPE", how);
    Result r = Paddy({"check", "TLDS0101.RIX"});
    EXPECT_EQ(r.status, kCheckFailed);
    EXPECT_TRUE(Has(r.out, "RICE0101.SPE            not a regular file: the run stops")) << r.out;
    EXPECT_TRUE(Has(r.out, "the run would stop")) << r.out;
  }
}

// /dev/zero named as it stands: on the command line, and as a parameter
// file's directory and name in the experiment.
TEST(BadInputs, DevZeroByItsNameIsRefused) {
  test::ScratchDir dir;
  test::CopyDir(test::SourceDir() + "/examples/lowland", dir.path());
  Result r = Paddy({"/dev/zero", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, kNotRegularText)) << r.out;
  EXPECT_TRUE(Has(r.out, " File: /dev/zero      Line:     0   Error key: RICE")) << r.out;

  std::vector<std::string> v = test::Lines(test::ReadFile("TLDS0101.RIX"));
  std::string& species = v[static_cast<std::size_t>(test::LineOf(v, "SPECIES") - 1)];
  species = species.substr(0, 15) + "zero        " + " /dev/";
  test::WriteFile("ZERO0101.RIX", test::Join(v));
  r = Paddy({"ZERO0101.RIX", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, kNotRegularText)) << r.out;
  EXPECT_TRUE(Has(r.out, " File: /dev/zero      Line:     0   Error key: IPPARM")) << r.out;
}

// A sparse experiment of 8 GiB (all zeros, no line end, no room taken on
// the disk) stops at its first line.
TEST(BadInputs, SparseExperimentOf8GiBStopsAtItsFirstLine) {
  test::ScratchDir dir;
  test::WriteFile("BIG.RIX", "");
  fs::resize_file("BIG.RIX", std::uintmax_t{8} << 30);
  Result r = Paddy({"BIG.RIX", "I", "N", "1"});
  EXPECT_EQ(r.status, 99);
  EXPECT_TRUE(Has(r.out, kTooLongText)) << r.out;
  EXPECT_TRUE(Has(r.out, " File: BIG.RIX        Line:     1   Error key: RICE")) << r.out;
}

// A table header of 300,000 dotted parts, which overflowed the stack of the
// TOML reader, is refused at its line by every command that reads a TOML
// experiment.
TEST(BadInputs, DeeplyNestedTomlIsRefusedByEveryCommand) {
  test::ScratchDir dir;
  std::string header = "[a";
  for (int i = 1; i < 300000; ++i) header += ".a";
  test::WriteFile("deep.toml", "# an experiment that is none\n" + header + "]\n");
  test::WriteFile("t.csv", "run.years\n1\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* says;
  };
  const Case kCases[] = {
      {{"check", "deep.toml"}, kCheckFailed, "nested deeper than 16"},
      {{"convert", "deep.toml", "DEEP.RIX"}, 99, "nested deeper than 16"},
      {{"deep.toml", "I", "N", "1"}, 99, "nested deeper than 16"},
      {{"batch", "deep.toml", "t.csv"}, kUsageError, "(TOML   1, deep.toml line 2)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.args.front());
    Result r = Paddy(c.args);
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_TRUE(Has(r.out, c.says)) << r.out;
    if (c.status != kUsageError) {
      EXPECT_TRUE(Has(r.out, " File: deep.toml      Line:     2   Error key: TOML")) << r.out;
    }
  }
  EXPECT_FALSE(fs::exists("DEEP.RIX"));
}

}  // namespace
}  // namespace paddy::run

// The experiment file's records by name: the report of a field that does not
// read, the TOML form both ways (same bytes back for every example and every
// end-to-end case), the refused TOML inputs, and one field changed by key.
#include "input/experiment_toml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <vector>

#include "input/date_shift.h"
#include "input/experiment.h"
#include "support/test_support.h"
#include "util/error.h"

namespace paddy::input {
namespace {

using test::Join;
using test::LineOf;
using test::Lines;

namespace fs = std::filesystem;

std::string Bundled() {
  return test::SourceDir() + "/examples/lowland/TLDS0101.RIX";
}

using test::Refused;

TEST(FieldReport, NamesTheFieldItsColumnsAndTheTextFound) {
  test::ScratchDir dir;
  auto v = Lines(test::ReadFile(Bundled()));
  int surface = LineOf(v, "SURFACE");
  v[static_cast<std::size_t>(surface - 1)] = "SURFACE O.13   6.0  0.20   84.  1.00  1.00";
  test::WriteFile("X.RIX", Join(v));
  util::InFile f;
  ASSERT_TRUE(f.open(test::Disk(), "X.RIX"));
  auto x = std::make_unique<Experiment>();
  x->FileName = "X.RIX";
  int run = 1;
  util::FatalError e = Refused([&] { ReadExperiment(f, 1, run, *x); });
  EXPECT_EQ(e.key(), "MRUN");
  EXPECT_EQ(e.number(), 2);
  EXPECT_EQ(e.line(), surface);
  ASSERT_NE(e.field(), nullptr);
  EXPECT_EQ(e.field()->name, "bare soil albedo (fraction)");
  EXPECT_EQ(e.field()->first, 8);
  EXPECT_EQ(e.field()->width, 5);
  EXPECT_EQ(e.field()->text, " O.13");
  EXPECT_EQ(util::DescribeFieldReport(*e.field()),
            " Field: bare soil albedo (fraction), columns 8-12, text found: \" O.13\"\n");
}

// Every example and every end-to-end case's experiment file comes back byte
// for byte through its TOML form.
TEST(TomlRoundTrip, EveryExampleAndCaseGivesTheSameBytesBack) {
  std::vector<fs::path> files;
  for (const char* dir : {"/examples", "/tests/cases"})
    for (const auto& d : fs::recursive_directory_iterator(test::SourceDir() + dir))
      if (d.path().extension() == ".RIX") files.push_back(d.path());
  ASSERT_GE(files.size(), 8u);
  for (const fs::path& p : files) {
    SCOPED_TRACE(p.string());
    test::ScratchDir dir;  // a run of the reader may look for the next year's weather file
    std::string toml = FixedToToml(p.string());
    EXPECT_EQ(TomlToFixed(toml, "x.toml"), test::ReadFile(p.string()));
  }
}

// Line ends and a last line without one come back as they were; bytes that
// are not UTF-8 text, which no TOML string holds, are refused with their line.
TEST(TomlRoundTrip, LineEndsAndTextTheTomlFormCannotHold) {
  test::ScratchDir dir;
  const std::string lf = test::ReadFile(Bundled());
  std::string crlf;
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  for (const std::string& text : {crlf, lf.substr(0, lf.size() - 1)}) {
    test::WriteFile("X.RIX", text);
    EXPECT_EQ(TomlToFixed(FixedToToml("X.RIX"), "x.toml"), text);
  }
  std::vector<std::string> v = Lines(lf);
  v[0][20] = static_cast<char>(0xF8);
  test::WriteFile("X.RIX", Join(v));
  util::FatalError e = Refused([] { FixedToToml("X.RIX"); });
  EXPECT_EQ(e.number(), kTomlNotText);
  EXPECT_EQ(e.line(), 1);
}

// A TOML example beside its fixed-column file says the same, byte for byte
// (other TOML files there, such as calibration settings, are no experiments).
TEST(TomlRoundTrip, EveryTomlExampleIsItsFixedFile) {
  int n = 0;
  for (const auto& d : fs::recursive_directory_iterator(test::SourceDir() + "/examples")) {
    if (d.path().extension() != ".toml") continue;
    fs::path fixed = d.path();
    fixed.replace_extension(".RIX");
    if (!fs::exists(fixed)) continue;
    SCOPED_TRACE(d.path().string());
    ++n;
    EXPECT_EQ(ExperimentText(d.path().string()), test::ReadFile(fixed.string()));
  }
  EXPECT_GE(n, 1);
}

TEST(TomlForm, ReadableKeysDatesAndSwitches) {
  std::string toml = FixedToToml(Bundled());
  for (const char* entry :
       {"[planting]", "date = { year = 2001, day = ", "[processes]", "water = true", "pests = false",
        "[[irrigation.record]]", "[[soil.layer]]", "[cultivar]", "juvenile_tt = "})
    EXPECT_NE(toml.find(entry), std::string::npos) << entry;
}

// The TOML text with the value of `key` in the table whose header line starts
// with `header` set to `value` (the key's comment kept), or the key added
// below the header when the table has none. `line` receives the key's line.
std::string SetValue(std::string toml, const std::string& header, const std::string& key,
                     const std::string& value, int* line = nullptr) {
  std::size_t head = toml.find("\n" + header);
  EXPECT_NE(head, std::string::npos) << header;
  std::size_t next = toml.find("\n[", head + 1);
  std::size_t at = toml.find("\n" + key + " = ", head + 1);
  if (at == std::string::npos || at > next) {
    at = toml.find('\n', head + 1);
    toml.insert(at, "\n" + key + " = " + value);
  } else {
    std::size_t from = at + key.size() + 4, end = toml.find('\n', from);
    std::size_t comment = std::min(toml.find("  # ", from), end);
    while (comment > from && toml[comment - 1] == ' ') --comment;
    toml.replace(from, comment - from, value);
  }
  if (line)
    *line = 2 + static_cast<int>(std::count(toml.begin(), toml.begin() + static_cast<long>(at), '\n'));
  return toml;
}

// `line` with the columns from `first` on replaced by `text`.
std::string WithColumns(std::string line, int first, const std::string& text) {
  std::size_t at = static_cast<std::size_t>(first - 1);
  if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
  line.replace(at, text.size(), text);
  return line;
}

// An edited value changes its own columns only, whether the line is written
// anew or kept as written.
TEST(TomlForm, AnEditChangesOnlyItsField) {
  struct Case {
    const char *header, *key, *value;
    const char* lineStart;  // the line of the record in the bundled example
    int first;              // its columns changed, and their text
    const char* text;
  };
  const Case kCases[] = {
      {"[planting]", "date", "{ year = 2001, day = 40 }", "   01026", 4, "01040"},
      {"[planting]", "date", "2001-02-09", "   01026", 4, "01040"},  // TOML's own date: 9 February is day 40
      {"[run]", "start", "2000-03-01", "GENERAL", 34, "00061"},      // 2000 is a leap year
      {"[planting]", "row_spacing", "0.25", "   01026", 40, " 0.25"},
      // More decimals than the layout's when they are needed to give the value back.
      {"[planting]", "sowing_depth", "2.25", "   01026", 52, " 2.25"},
      {"[cultivar]", "juvenile_tt", "500", "TL0001", 31, " 500.0"},
      {"[processes]", "water", "false", "PROCESSES", 20, "N"},
      {"[files.weather]", "name", "\"TLOW0201.WTH\"", "WEATHER", 16, "TLOW0201.WTH"},
  };
  std::string toml = FixedToToml(Bundled());
  std::vector<std::string> original = Lines(test::ReadFile(Bundled()));
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.header) + " " + c.key);
    std::vector<std::string> expected = original;
    std::string& line = expected[static_cast<std::size_t>(LineOf(original, c.lineStart) - 1)];
    line = WithColumns(line, c.first, c.text);
    EXPECT_EQ(Lines(TomlToFixed(SetValue(toml, c.header, c.key, c.value), "x.toml")), expected);
  }
}

// Each fault of a TOML experiment: one error naming the key and its line.
TEST(TomlForm, FaultsNameTheKeyAndItsLine) {
  struct Case {
    const char* what;
    const char *header, *key, *value;  // the value given to the key
    int number;
    std::string named;
  };
  const Case kCases[] = {
      {"unknown key", "[planting]", "colour", "\"red\"", kTomlUnknownKey, "planting.colour"},
      {"wrong type", "[planting]", "plant_population", "\"many\"", kTomlWrongType,
       "planting.plant_population"},
      {"switch of the wrong type", "[processes]", "water", "1", kTomlWrongType, "processes.water"},
      {"day that does not exist", "[planting]", "date", "{ year = 2001, day = 366 }", kTomlBadDate,
       "planting.date"},
      {"year outside the two-digit years", "[planting]", "date", "{ year = 2101, day = 26 }", kTomlBadDate,
       "planting.date"},
      {"date before 1950", "[planting]", "date", "1949-12-31", kTomlBadDate, "planting.date"},
      {"date with a time of day", "[planting]", "date", "2001-01-26T08:00:00", kTomlWrongType,
       "planting.date"},
      {"date that does not exist", "[planting]", "date", "2001-02-29", kTomlSyntax, ""},
      {"integer too long", "[run]", "seed", "123456", kTomlNoFit, "run.seed"},
      {"real that its columns cannot give back", "[planting]", "sowing_depth", "2.123456", kTomlNoFit,
       "planting.sowing_depth"},
      {"text too long", "[files.weather]", "name", "\"TLOW0101.WTHX\"", kTomlNoFit, "files.weather.name"},
      {"syntax", "[planting]", "plant_population", "", kTomlSyntax, ""},
      {"character beyond ASCII outside a string", "[planting]", "plant_population", "75.0\u00a0", kTomlSyntax,
       "a character beyond ASCII"},
      {"heading that reads as one more record of the list before it", "[headings]", "fertilizer",
       "\"   01047 IR003   50.     0\"", kTomlWrongType, "headings.fertilizer"},
      {"soil layers out of order", "[[soil.layer]]  # soil layer 2", "bottom", "2.0", kTomlWrongType,
       "soil.layer.2.bottom"},
  };
  std::string toml = FixedToToml(Bundled());
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    int line = 0;
    std::string edited = SetValue(toml, c.header, c.key, c.value, &line);
    util::FatalError e = Refused([&] { TomlToFixed(edited, "x.toml"); });
    EXPECT_EQ(e.key(), "TOML");
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.file(), "x.toml");
    EXPECT_EQ(e.line(), line);
    ASSERT_NE(e.field(), nullptr);
    EXPECT_EQ(e.field()->name.rfind(c.named, 0), 0u) << e.field()->name;
  }
}

// `n` copies of `part` joined by `sep`.
std::string Repeated(const std::string& part, int n, const std::string& sep) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? sep : "") + part;
  return s;
}

// Text nested deeper than any experiment (16 levels, counting every key and
// list place on a value's path) is refused with the line where it passes the
// limit, before the TOML reader, whose recursion the deepest of these would
// overflow. Dots and brackets in strings and comments count for nothing, and
// text up to the limit reaches the reader, which refuses its unknown keys.
TEST(TomlForm, NestingDeeperThanAnyExperimentIsRefusedBeforeReading) {
  constexpr int kHuge = 300000;
  struct Case {
    const char* what;
    std::string text;
    int line;  // where it is refused; 0: it reaches the TOML reader
  };
  const std::string a = "a";
  const Case kCases[] = {
      {"dotted table header", "[" + Repeated(a, kHuge, ".") + "]\n", 1},
      {"header of 16 parts", "[" + Repeated(a, 16, ".") + "]\n", 0},
      {"header of 17 parts", "\n[" + Repeated(a, 17, " . ") + "]\n", 2},
      {"list of tables of 16 parts", "[[" + Repeated(a, 16, ".") + "]]\n", 1},
      {"list of tables of 15 parts", "[[" + Repeated(a, 15, ".") + "]]\n", 0},
      {"dotted key", "[run]\n" + Repeated(a, kHuge, ".") + " = 1\n", 2},
      {"header and dotted key, 16", "[" + Repeated(a, 10, ".") + "]\n" + Repeated("b", 6, ".") + " = 1\n", 0},
      {"header and dotted key, 17", "[" + Repeated(a, 10, ".") + "]\n" + Repeated("b", 7, ".") + " = 1\n", 2},
      {"inline tables", "a = " + Repeated("{ a = ", kHuge, "") + "1" + Repeated(" }", kHuge, "") + "\n", 1},
      {"arrays", "a = " + Repeated("[", kHuge, "") + Repeated("]", kHuge, "") + "\n", 1},
      {"array over many lines", "a = [\n" + Repeated("[", 30, "\n") + "\n", 16},
      {"mixture, 13", "[x.y]\nz = { w.v = [ { u = [ [ { t.s.r.q = 1 } ] ] } ] }\n", 0},
      {"mixture, 17", "[x.y]\nz = { w.v = [ { u = [ [ { t.s.r.q.p.o.n.m = 1 } ] ] } ] }\n", 2},
      {"lists after a closed one", "a = [ [ [ 1 ] ], " + Repeated("[", 17, " ") + "\n", 1},
      {"string of dots and brackets",
       "title = \"" + Repeated(a, kHuge, ".") + Repeated("[{", 100, "") + "\"\ntext = '" +
           Repeated("[", 100, ".") + "'\n",
       0},
      {"quoted key of dots", "[\"" + Repeated(a, kHuge, ".") + "\"]\n'" + Repeated(a, 100, ".") + "' = 1\n",
       0},
      {"comment", "# [" + Repeated(a, kHuge, ".") + "]\nx = 1 # " + Repeated("{[", 100, ".") + "\n", 0},
      {"multi-line strings",
       "x = \"\"\"\n[" + Repeated(a, 100, ".") + "]\n\"\"\"\ny = '''\n" + Repeated("[", 100, "") + "\n'''\n",
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    util::FatalError e = Refused([&] { TomlToFixed(c.text, "x.toml"); });
    EXPECT_EQ(e.key(), "TOML");
    ASSERT_NE(e.field(), nullptr);
    const bool nested = e.field()->name.rfind("nested deeper than 16", 0) == 0;
    if (c.line == 0) {
      EXPECT_FALSE(nested) << e.field()->name;
      continue;
    }
    EXPECT_TRUE(nested) << e.field()->name;
    EXPECT_EQ(e.number(), kTomlSyntax);
    EXPECT_EQ(e.line(), c.line);
  }
}

// Integers and reals that no column of their field can hold, or that are
// not finite, are refused with the key, whether they come from the TOML file
// or from a batch cell: never a wrapped value written as if it were good.
TEST(TomlForm, NumbersOutsideTheirFieldAreRefusedWithTheKey) {
  struct Case {
    const char *header, *key, *value;
    int number;
  };
  const Case kToml[] = {
      {"[run]", "years", "-9223372036854775808", kTomlNoFit},
      {"[run]", "years", "9223372036854775807", kTomlNoFit},
      {"[run]", "seed", "-9223372036854775808", kTomlNoFit},
      {"[run]", "start", "-9223372036854775808", kTomlNoFit},
      {"[planting]", "date", "{ year = 2001, day = -9223372036854775808 }", kTomlBadDate},
      {"[planting]", "date", "{ year = -9223372036854775808, day = 26 }", kTomlBadDate},
      {"[run]", "years", "1.0", kTomlWrongType},  // an integer given as a real
      {"[run]", "years", "1e3", kTomlWrongType},
      {"[run]", "years", "nan", kTomlWrongType},
      {"[planting]", "sowing_depth", "nan", kTomlWrongType},
      {"[planting]", "sowing_depth", "inf", kTomlWrongType},
      {"[planting]", "sowing_depth", "-inf", kTomlWrongType},
      {"[planting]", "sowing_depth", "1e308", kTomlNoFit},
      {"[planting]", "sowing_depth", "-9223372036854775808", kTomlNoFit},
      {"[run]", "years", "9223372036854775808", kTomlSyntax},  // beyond what a TOML integer holds
  };
  const std::string toml = FixedToToml(Bundled());
  for (const Case& c : kToml) {
    SCOPED_TRACE(std::string(c.key) + " = " + c.value);
    int line = 0;
    std::string edited = SetValue(toml, c.header, c.key, c.value, &line);
    util::FatalError e = Refused([&] { TomlToFixed(edited, "x.toml"); });
    EXPECT_EQ(e.number(), c.number);
    EXPECT_EQ(e.line(), line);
    ASSERT_NE(e.field(), nullptr);
    const std::string table(std::string_view(c.header).substr(1, std::string_view(c.header).size() - 2));
    if (c.number != kTomlSyntax) {
      EXPECT_EQ(e.field()->name.rfind(table + "." + c.key, 0), 0u) << e.field()->name;
    }
  }
  // A record kept with its own line compares its date with that line's.
  const std::vector<std::string> fixed = Lines(test::ReadFile(Bundled()));
  const std::string planting = fixed[static_cast<std::size_t>(LineOf(fixed, "*PLANTING DETAILS"))];
  std::string kept = SetValue(toml, "[planting]", "line", "\"" + planting + "\"");
  kept = SetValue(kept, "[planting]", "date", "{ year = 2001, day = 9223372036854775807 }");
  EXPECT_EQ(Refused([&] { TomlToFixed(kept, "x.toml"); }).number(), kTomlBadDate);

  struct Cell {
    const char *key, *value;
    int number;
  };
  const Cell kCells[] = {
      {"run.years", "-9223372036854775808", kTomlNoFit},
      {"run.years", "99999999999999999999", kTomlNoFit},
      {"run.years", "1.5", kTomlWrongType},
      {"run.years", "1e3", kTomlWrongType},
      {"run.seed", "-9223372036854775808", kTomlNoFit},
      {"run.start", "-9223372036854775808", kTomlNoFit},
      {"planting.date", "99999999999999999999", kTomlNoFit},
      {"planting.date", "2001-9223372036854775808", kTomlBadDate},
      {"planting.date", "99999999999999999999-26", kTomlBadDate},
      {"planting.date", "2001-nan", kTomlWrongType},
      {"planting.sowing_depth", "nan", kTomlWrongType},
      {"planting.sowing_depth", "inf", kTomlWrongType},
      {"planting.sowing_depth", "-infinity", kTomlWrongType},
      {"planting.sowing_depth", "1e308", kTomlNoFit},
      {"planting.sowing_depth", "1e999", kTomlNoFit},
  };
  for (const Cell& c : kCells) {
    SCOPED_TRACE(std::string(c.key) + " " + c.value);
    util::FatalError e = Refused([&] { ExperimentWithField(Bundled(), c.key, c.value); });
    EXPECT_EQ(e.key(), "TOML");
    EXPECT_EQ(e.number(), c.number);
    ASSERT_NE(e.field(), nullptr);
    EXPECT_EQ(e.field()->name.rfind(c.key, 0), 0u) << e.field()->name;
  }
}

TEST(TomlForm, ListsAndRequiredValues) {
  std::string toml = FixedToToml(Bundled());
  // Four harvest records: the list holds three; the fourth is named.
  std::string harvest =
      "\n[[harvest]]\ndate = 1\nstage = 1\ncomponent = \"\"\nproduct_pct = 1\nbyproduct_pct = 0\n";
  std::string four = toml + harvest + harvest + harvest + harvest;
  int fourth = 1 + static_cast<int>(std::count(four.begin(), four.end(), '\n')) - 6;
  util::FatalError e = Refused([&] { TomlToFixed(four, "x.toml"); });
  EXPECT_EQ(e.number(), kTomlTooMany);
  EXPECT_EQ(e.line(), fourth);
  // Three are written, after their heading.
  std::vector<std::string> three = Lines(TomlToFixed(toml + harvest + harvest + harvest, "x.toml"));
  int heading = LineOf(three, "*HARVEST DETAILS");
  EXPECT_EQ(three[static_cast<std::size_t>(heading)],
            "       1     1" + std::string(13, ' ') + "   1.    0.");
  EXPECT_EQ(three[static_cast<std::size_t>(heading + 3)], "*PROFILE");

  // A used value left out is refused at its table.
  std::string noWater = toml;
  std::size_t at = noWater.find("water = true ");
  noWater.erase(at, noWater.find('\n', at) - at + 1);
  e = Refused([&] { TomlToFixed(noWater, "x.toml"); });
  EXPECT_EQ(e.number(), kTomlMissing);
  EXPECT_EQ(e.field()->name.rfind("processes.water", 0), 0u);
  int table =
      1 + static_cast<int>(std::count(
              noWater.begin(), noWater.begin() + static_cast<long>(noWater.find("[processes]")), '\n'));
  EXPECT_EQ(e.line(), table);

  // A leap year has its day 366.
  std::vector<std::string> original = Lines(test::ReadFile(Bundled()));
  std::size_t planting = static_cast<std::size_t>(LineOf(original, "*PLANTING DETAILS"));
  std::string leap = SetValue(toml, "[planting]", "date", "{ year = 2004, day = 366 }");
  EXPECT_EQ(Lines(TomlToFixed(leap, "x.toml"))[planting].substr(0, 8), "   04366");
}

TEST(ExperimentWithField, ChangesOneFieldOfAFixedOrTomlExperiment) {
  struct Case {
    const char* key;
    const char* value;
    const char* lineStart;  // the line changed, in the bundled example
    int first;              // its columns changed, and their text
    const char* text;
  };
  const Case kCases[] = {
      {"planting.date", "01030", "   01026     0", 4, "01030"},
      {"planting.date", "2001-040", "   01026     0", 4, "01040"},
      {"planting.date", "2001-02-09", "   01026     0", 4, "01040"},
      {"fertilizer.2.amount", "55", "   01047 FE005", 28, "  55."},
      {"files.weather.name", "TLOW0201.WTH", "WEATHER", 16, "TLOW0201.WTH"},
      {"cultivar.juvenile_tt", "512.5", "TL0001", 31, " 512.5"},
      {"processes.nitrogen", "N", "PROCESSES", 26, "N"},
  };
  test::ScratchDir dir;
  test::WriteFile("x.toml", FixedToToml(Bundled()));
  std::vector<std::string> original = Lines(test::ReadFile(Bundled()));
  for (const std::string& base : {Bundled(), dir.file("x.toml")}) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(base + " " + c.key);
      std::vector<std::string> expected = original;
      std::string& line = expected[static_cast<std::size_t>(LineOf(original, c.lineStart) - 1)];
      line = WithColumns(line, c.first, c.text);
      EXPECT_EQ(Lines(ExperimentWithField(base, c.key, c.value)), expected);
    }
  }
  struct Bad {
    const char* key;
    const char* value;
    int number;
  };
  const Bad kBad[] = {
      {"planting.colour", "red", kTomlUnknownKey},     {"fertilizer.4.amount", "55", kTomlUnknownKey},
      {"fertilizer.amount", "55", kTomlUnknownKey},    {"run.seed", "1234567", kTomlNoFit},
      {"cultivar.juvenile_tt", "abc", kTomlWrongType}, {"planting.date", "2001-400", kTomlBadDate},
      {"planting.date", "2001-02-29", kTomlBadDate},   {"planting.date", "1949-12-31", kTomlBadDate},
      {"planting.date", "2001-0x-09", kTomlWrongType}, {"shift.days", "ten", kTomlWrongType},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.key);
    util::FatalError e = Refused([&] { ExperimentWithField(Bundled(), b.key, b.value); });
    EXPECT_EQ(e.key(), "TOML");
    EXPECT_EQ(e.number(), b.number);
    EXPECT_EQ(e.field()->name.rfind(b.key, 0), 0u) << e.field()->name;
  }
}

// `[shift] days = N` moves the dates of the fixed-column file the TOML form
// gives, after every field, as ShiftDates does; so does the key set as a
// field. A shift beyond the years of the files is the key's fault.
TEST(TomlForm, AShiftMovesTheDatesAfterTheFields) {
  const std::string fixed = test::ReadFile(Bundled());
  const std::string toml = FixedToToml(Bundled());
  EXPECT_EQ(TomlToFixed(toml + "\n[shift]\ndays = 10\n", "x.toml"), ShiftDates(fixed, 10, "x.RIX"));
  EXPECT_EQ(ExperimentWithField(Bundled(), "shift.days", "-20"), ShiftDates(fixed, -20, "x.RIX"));
  // A date set in the same file is moved with the others.
  const std::string set = SetValue(toml, "[planting]", "date", "2001-02-09") + "\n[shift]\ndays = 10\n";
  EXPECT_EQ(
      Lines(TomlToFixed(set, "x.toml"))[static_cast<std::size_t>(LineOf(Lines(fixed), "   01026     0") - 1)]
          .substr(3, 5),
      "01050");
  struct Bad {
    const char* text;
    int number;
    std::string named;
  };
  const Bad kBad[] = {
      {"[shift]\ndays = 40000\n", kTomlBadDate, "shift.days"},
      {"[shift]\ndays = -20000\n", kTomlBadDate, "shift.days"},
      {"[shift]\ndays = 1.5\n", kTomlWrongType, "shift.days"},
      {"[shift]\nhours = 1\n", kTomlUnknownKey, "shift.hours"},
  };
  for (const Bad& b : kBad) {
    SCOPED_TRACE(b.text);
    const std::string text = toml + "\n" + b.text;
    util::FatalError e = Refused([&] { TomlToFixed(text, "x.toml"); });
    EXPECT_EQ(e.key(), "TOML");
    EXPECT_EQ(e.number(), b.number);
    // The line of the key's value, wherever the shift is told.
    const int last = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    EXPECT_EQ(e.line(), last);
    ASSERT_NE(e.field(), nullptr);
    EXPECT_EQ(e.field()->name.rfind(b.named, 0), 0u) << e.field()->name;
  }
  util::FatalError e = Refused([&] { TomlToFixed("shift = 3\n" + toml, "x.toml"); });
  EXPECT_EQ(e.number(), kTomlWrongType);
  EXPECT_EQ(e.line(), 1);
}

}  // namespace
}  // namespace paddy::input

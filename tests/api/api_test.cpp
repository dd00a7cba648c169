// The library's calls on the bundled example: a run touches no file, bad
// input comes back as an error value with the text the program prints,
// daily values are asked for by code, many seasons at once give the results
// of one at a time, and a failed check of the model is a diagnostic.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <limits>
#include <thread>

#include "paddy/paddy.h"
#include "support/test_support.h"

namespace paddy {
namespace {

namespace fs = std::filesystem;

constexpr const char* kExample = "TLDS0101.RIX";
constexpr const char* kPrompt = "\a\n Please press < ENTER > key to continue   ";

fs::path Lowland() {
  return fs::path(test::SourceDir()) / "examples" / "lowland";
}

Inputs Example() {
  Expected<Inputs> in = Inputs::FromFiles((Lowland() / kExample).string());
  if (!in) ADD_FAILURE() << in.error().text;
  return in.value();
}

// The program's standard output for `args`, run in the working directory
// with no standard input.
std::string ProgramOutput(const std::vector<std::string>& args, int& status) {
  status = test::RunProgramProcess(args, "STDOUT.txt");
  return test::ReadFile("STDOUT.txt");
}

// The example's files with one of them replaced (or, with an empty text,
// left out), in the working directory; the program's output for the run.
std::string ProgramOn(const std::string& replaced, const std::string& text,
                      const std::string& experiment = kExample) {
  for (const auto& e : fs::directory_iterator(Lowland()))
    if (e.path().filename() != replaced) fs::copy_file(e.path(), e.path().filename());
  if (!text.empty()) test::WriteFile(replaced, text);
  int status = 0;
  std::string out = ProgramOutput({experiment, "I", "N", "1"}, status);
  EXPECT_EQ(status, 99);
  return out;
}

TEST(Library, ARunInMemoryTouchesNoFile) {
  const Inputs in = Example();
  test::ScratchDir dir;
  fs::create_directory("empty");
  fs::current_path("empty");
  ASSERT_EQ(::chmod(".", 0555), 0);
  Options o;
  o.daily = {"LAID", "GWAD"};
  o.files = OutputFiles::kMemory;
  const Result r = Simulate(in, o);
  const Result bad = Simulate(in.withFile("TLOW0101.WTH", "not weather\n"));
  ::chmod(".", 0755);
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_TRUE(bad.error);
  EXPECT_TRUE(test::Names(".").empty());
  EXPECT_EQ(r.years.size(), 1u);
  EXPECT_EQ(r.years[0].summary("HWAM"), 7110);
  // The classic files are there, in memory.
  bool growth = false;
  for (const auto& [name, text] : r.files) growth = growth || (name == "GROWTH.OUT" && !text.empty());
  EXPECT_TRUE(growth);
}

// The classic files written into a directory are the bytes kept in memory.
TEST(Library, OutputFilesIntoADirectory) {
  const Inputs in = Example();
  Options o;
  o.files = OutputFiles::kMemory;
  const Result kept = Simulate(in, o);
  test::ScratchDir dir;
  o.files = OutputFiles::kDirectory;
  o.directory = dir.file("out");
  EXPECT_TRUE(Simulate(in, o).error);  // no such directory
  fs::create_directory(o.directory);
  const Result written = Simulate(in, o);
  ASSERT_FALSE(written.error) << written.error->text;
  EXPECT_TRUE(written.files.empty());
  ASSERT_FALSE(kept.files.empty());
  for (const auto& [name, text] : kept.files)
    EXPECT_EQ(test::ReadFile(o.directory + "/" + name), text) << name;
  EXPECT_EQ(test::Names(o.directory).size(), kept.files.size());
}

// A damaged experiment, weather that does not read, a missing file the run
// needs: the error value carries the report the program prints, word for
// word, and the console before it.
TEST(Library, BadInputIsAnErrorWithTheProgramsText) {
  const std::string experiment = test::ReadFile((Lowland() / kExample).string());
  std::vector<std::string> lines = test::Lines(experiment);
  const int run = test::LineOf(lines, "GENERAL");
  ASSERT_GT(run, 0);
  lines[static_cast<std::size_t>(run - 1)].replace(24, 1, "x");  // a letter in the start year
  const std::string damaged = test::Join(lines);
  const Inputs in = Example();
  struct Case {
    std::string file, text;
    Inputs inputs;
  };
  Expected<Inputs> damagedIn = Inputs::FromText(kExample, damaged);
  ASSERT_TRUE(damagedIn);
  // The chemical data the phosphorus part needs, left out.
  Expected<Inputs> noChemical = Inputs::FromText(kExample, experiment);
  ASSERT_TRUE(noChemical);
  Inputs withoutChemical =
      noChemical.value()
          .withFile("TLOW0101.WTH", test::ReadFile((Lowland() / "TLOW0101.WTH").string()))
          .withFile("CHEMICAL.PAR", test::ReadFile((Lowland() / "CHEMICAL.PAR").string()));
  const Case cases[] = {
      {kExample, damaged, damagedIn.value()},
      {"TLOW0101.WTH", "*WEATHER\n  TLOW  14.180 121.250    21.  27.0   3.0   2.0   2.0\n 01001 x\n",
       in.withFile("TLOW0101.WTH",
                   "*WEATHER\n  TLOW  14.180 121.250    21.  27.0   3.0   2.0   2.0\n 01001 x\n")},
      {"TLDS0101.RIC", "", withoutChemical},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    test::ScratchDir dir;
    const std::string program = ProgramOn(c.file, c.text);
    const Result r = Simulate(c.inputs);
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.console + kPrompt, program);
    EXPECT_NE(r.error->text.find(r.error->message), std::string::npos);
    EXPECT_FALSE(r.error->key.empty());
  }
  // A TOML experiment: the report names the line of the TOML text.
  {
    test::ScratchDir dir;
    std::string toml = test::ReadFile((Lowland() / "TLDS0101.toml").string());
    const std::string from = "plant_population = 75.0";
    const std::size_t at = toml.find(from);
    ASSERT_NE(at, std::string::npos);
    toml.replace(at, from.size(), "plant_population = 5000.0");
    const std::string program = ProgramOn("TLDS0101.toml", toml, "TLDS0101.toml");
    Expected<Inputs> t = Inputs::FromText("TLDS0101.toml", toml);
    ASSERT_TRUE(t) << t.error().text;
    Inputs withFiles = t.value();
    for (const char* f : {"TLOW0101.WTH", "CHEMICAL.PAR", "TLDS0101.RIC", "TLDS0101.RIA"})
      withFiles = withFiles.withFile(f, test::ReadFile((Lowland() / f).string()));
    const Result tr = Simulate(withFiles);
    ASSERT_TRUE(tr.error);
    EXPECT_EQ(tr.console + kPrompt, program);
    EXPECT_EQ(tr.error->line, test::LineOf(test::Lines(toml), "[planting]"));  // the record's TOML line
  }
  const Result r = Simulate(damagedIn.value());
  EXPECT_EQ(r.error->key, "MRUN");
  EXPECT_EQ(r.error->file, kExample);
  EXPECT_EQ(r.error->line, run);
  EXPECT_NE(r.error->field.find("text found"), std::string::npos) << r.error->field;
}

// With pests switched on, the pest tables are needed: without them the run
// stops, naming the file.
TEST(Library, AMissingPestTableIsAnError) {
  Expected<Inputs> pests = Example().withField("processes.pests", "Y");
  ASSERT_TRUE(pests) << pests.error().text;
  const Result r = Simulate(pests.value());
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->key, "IPPARM");
  EXPECT_FALSE(r.error->file.empty());
}

// A field changed by its key, as the batch changes it; a key that names
// nothing is an error value.
TEST(Library, FieldsChangeByTheirKeys) {
  const Inputs in = Example();
  Expected<Inputs> later = in.withField("planting.date", "01030");
  ASSERT_TRUE(later) << later.error().text;
  const Result r = Simulate(later.value());
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_EQ(r.years[0].summary("PDAT"), 1030);
  EXPECT_NE(r.years[0].summary("HWAM"), Simulate(in).years[0].summary("HWAM"));
  // Several at once, as one after the other.
  Expected<Inputs> both = in.withFields({{"planting.date", "01030"}, {"fertilizer.2.amount", "20"}});
  ASSERT_TRUE(both) << both.error().text;
  EXPECT_EQ(both.value().experimentText(),
            later.value().withField("fertilizer.2.amount", "20").value().experimentText());
  EXPECT_NE(both.value().experimentText(), later.value().experimentText());
  Expected<Inputs> unknown = in.withField("planting.no_such_field", "1");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().key, "TOML");
  EXPECT_NE(unknown.error().text.find("planting.no_such_field"), std::string::npos) << unknown.error().text;
}

// Moving the dates moves the P fertilizer schedule of the chemical data file
// with them: the season is that of the experiment and the chemical data
// moved by hand, however many times the shift was set.
TEST(Library, AShiftMovesThePApplicationsToo) {
  const Inputs in = Example();
  Expected<Inputs> moved = in.withField("shift.days", "10");
  ASSERT_TRUE(moved) << moved.error().text;
  std::string chemical = test::ReadFile((Lowland() / "TLDS0101.RIC").string());
  for (const char* tr : {" 1 01026 ", " 9 01026 "}) {
    const std::size_t at = chemical.find(tr);
    ASSERT_NE(at, std::string::npos) << tr;
    chemical.replace(at + 3, 5, "01036");
  }
  Expected<Inputs> byHand = Inputs::FromText(kExample, moved.value().experimentText());
  ASSERT_TRUE(byHand);
  Inputs all = byHand.value();
  for (const auto& e : fs::directory_iterator(Lowland()))
    if (e.path().filename() != kExample)
      all = all.withFile(e.path().filename().string(), test::ReadFile(e.path().string()));
  const Result shifted = Simulate(moved.value());
  const Result expected = Simulate(all.withFile("TLDS0101.RIC", chemical));
  const Result unmoved = Simulate(all);
  ASSERT_FALSE(shifted.error || expected.error || unmoved.error);
  EXPECT_EQ(shifted.years[0].summary("PDAT"), 1036);
  EXPECT_EQ(shifted.console, expected.console);
  EXPECT_NE(shifted.console, unmoved.console);  // the schedule's day matters to the season
  EXPECT_EQ(shifted.years[0].summary("HWAM"), expected.years[0].summary("HWAM"));
  // A shift set again takes the place of the one before, for the schedule too.
  Expected<Inputs> again = in.withField("shift.days", "4").value().withField("shift.days", "10");
  ASSERT_TRUE(again) << again.error().text;
  EXPECT_EQ(again.value().experimentText(), moved.value().experimentText());
  EXPECT_EQ(Simulate(again.value()).console, shifted.console);
}

// A cancel flag stops a sequence at the end of the season it is in: the
// seasons simulated are kept, as they are when the run goes to its end.
TEST(Library, ACancelFlagStopsTheRunAtTheEndOfASeason) {
  Expected<Inputs> in = Inputs::FromFiles(test::SourceDir() + "/examples/generated/TLGS0101.RIX");
  ASSERT_TRUE(in) << in.error().text;
  Expected<Inputs> three = in.value().withField("run.years", "3");
  ASSERT_TRUE(three) << three.error().text;
  std::atomic<bool> cancel{true};
  Options o;
  o.cancel = &cancel;
  const Result stopped = Simulate(three.value(), o);
  cancel = false;
  const Result all = Simulate(three.value(), o);
  ASSERT_FALSE(stopped.error || all.error);
  EXPECT_TRUE(stopped.cancelled);
  EXPECT_FALSE(all.cancelled);
  ASSERT_EQ(stopped.years.size(), 1u);
  ASSERT_EQ(all.years.size(), 3u);
  EXPECT_TRUE(stopped.years[0].complete);
  EXPECT_EQ(stopped.years[0].summary("HWAM"), all.years[0].summary("HWAM"));
}

// The balances' rows carry the days the reports print: the first simulated
// day and the last.
TEST(Library, BalanceRowsCarryTheirDays) {
  const Result r = Simulate(Example());
  ASSERT_FALSE(r.error) << r.error->text;
  const Year& y = r.years[0];
  ASSERT_GE(y.waterBalance.size(), 2u);
  EXPECT_EQ(y.waterBalance[0].initialDate, 1022);  // WBAL.OUT: "Soil H20 (start) on day 1022"
  EXPECT_EQ(y.waterBalance[1].initialDate, 1127);
  EXPECT_EQ(y.waterBalance[2].initialDate, 0);
  ASSERT_FALSE(y.nitrogenBalance.empty());
  EXPECT_EQ(y.nitrogenBalance[0].initialDate, 1022);  // NBAL.OUT: "Initial, DOY 1022 Final, DOY 1127"
  EXPECT_EQ(y.nitrogenBalance[0].finalDate, 1127);
  EXPECT_EQ(y.nitrogenBalance.back().initialDate, 0);  // a plant total
}

// A table of days is checked as a whole, and each fault names the day and
// what is wrong with it.
TEST(Library, ATableOfDaysIsChecked) {
  const Inputs in = Example();
  Station st;
  st.id = "TLOW";
  st.latitude = 14.18;
  st.longitude = 121.25;
  std::vector<WeatherDay> days;
  for (int d = 1; d <= 365; ++d) days.push_back({2001, d, 18, 31, 23, d % 3 == 0 ? 5.0 : 0.0});
  Expected<Inputs> good = in.withWeather("TLOW0101.WTH", st, days);
  ASSERT_TRUE(good) << good.error().text;
  const Result r = Simulate(good.value());
  ASSERT_FALSE(r.error) << r.error->text;
  EXPECT_GT(r.years[0].summary("HWAM"), 0);

  struct Fault {
    int day;  // 1-based day of the table changed
    void (*change)(WeatherDay&);
    int number;
    std::string words;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  static double kNan;
  kNan = nan;
  const Fault faults[] = {
      {40, [](WeatherDay& w) { w.day += 1; }, 2, "a gap"},
      {40, [](WeatherDay& w) { w.day -= 2; }, 2, "out of order"},
      {41, [](WeatherDay& w) { w.solarRad = kNan; }, 6002, "solar radiation is not a number"},
      {42, [](WeatherDay& w) { w.rain = -1; }, 3, "rain below 0"},
      {43, [](WeatherDay& w) { w.tempMax = 20; }, 6, "maximum temperature below the minimum"},
      {44, [](WeatherDay& w) { w.tempMax = 95; }, 7, "beyond -90..70"},
  };
  for (const Fault& f : faults) {
    std::vector<WeatherDay> bad = days;
    f.change(bad[static_cast<std::size_t>(f.day - 1)]);
    Expected<Inputs> e = in.withWeather("TLOW0101.WTH", st, bad);
    ASSERT_FALSE(e) << f.words;
    EXPECT_EQ(e.error().key, "IPWTH") << f.words;
    EXPECT_EQ(e.error().number, f.number) << f.words;
    EXPECT_EQ(e.error().line, f.day + 1) << f.words;
    EXPECT_NE(e.error().field.find(f.words), std::string::npos) << e.error().field;
    EXPECT_NE(e.error().text.find("2001-0"), std::string::npos) << e.error().text;
  }
}

// Daily values by code, one row per output day; a crop code is missing
// before the planting date; a code no file prints is an error value.
TEST(Library, DailyValuesByCode) {
  Options o;
  o.daily = {"LAID", "WATER.OUT:SW1D", "NITROGEN.OUT:LN%D", "PLAB"};
  o.outputInterval = 1;
  const Result r = Simulate(Example(), o);
  ASSERT_FALSE(r.error) << r.error->text;
  const Daily& d = r.years[0].daily;
  ASSERT_EQ(d.codes, o.daily);
  ASSERT_EQ(d.date.size(), 106u);  // every day of the season
  const std::vector<double>& lai = *d.column("LAID");
  EXPECT_TRUE(std::isnan(lai.front()));  // sown on day 5, the season starts before
  EXPECT_GT(*std::max_element(lai.begin(), lai.end(),
                              [](double a, double b) { return std::isnan(a) || (!std::isnan(b) && a < b); }),
            5);
  for (double sw : *d.column("WATER.OUT:SW1D")) EXPECT_FALSE(std::isnan(sw));
  EXPECT_EQ(d.column("SW1D"), nullptr);  // asked for under its file's name

  o.daily = {"NOPE"};
  const Result bad = Simulate(Example(), o);
  ASSERT_TRUE(bad.error);
  EXPECT_NE(bad.error->text.find("NOPE"), std::string::npos);
  EXPECT_TRUE(bad.years.empty());
}

// Many seasons at once on threads give the results of one at a time.
TEST(Library, ManySeasonsAtOnceAsOneAtATime) {
  const Inputs in = Example();
  std::vector<Inputs> variants;
  for (int day = 22; day <= 37; ++day) {  // transplanting dates the weather covers
    Expected<Inputs> v = in.withField("planting.date", std::to_string(1000 + day));
    ASSERT_TRUE(v) << v.error().text;
    variants.push_back(v.value());
  }
  Options o;
  o.daily = {"LAID", "CWAD", "SW1D", "NUPC", "PLAB"};
  std::vector<Result> alone;
  for (const Inputs& v : variants) alone.push_back(Simulate(v, o));
  std::vector<Result> together(variants.size() * 4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (std::size_t i = t; i < together.size(); i += 8)
        together[i] = Simulate(variants[i % variants.size()], o);
    });
  for (std::thread& t : threads) t.join();
  for (std::size_t i = 0; i < together.size(); ++i) {
    const Result& a = alone[i % variants.size()];
    const Result& b = together[i];
    ASSERT_EQ(a.error.has_value(), b.error.has_value());
    if (a.error) {
      EXPECT_EQ(a.error->text, b.error->text);
    }
    EXPECT_EQ(a.console, b.console);
    ASSERT_EQ(a.years.size(), b.years.size());
    for (std::size_t y = 0; y < a.years.size(); ++y) {
      for (std::size_t k = 0; k < a.years[y].summaryValues.size(); ++k)
        EXPECT_EQ(a.years[y].summaryValues[k].text, b.years[y].summaryValues[k].text);
      EXPECT_EQ(a.years[y].daily.date, b.years[y].daily.date);
      for (std::size_t k = 0; k < o.daily.size(); ++k) {
        const std::vector<double>& x = a.years[y].daily.values[k];
        const std::vector<double>& z = b.years[y].daily.values[k];
        ASSERT_EQ(x.size(), z.size());
        for (std::size_t j = 0; j < x.size(); ++j)
          EXPECT_TRUE((std::isnan(x[j]) && std::isnan(z[j])) || x[j] == z[j]) << o.daily[k] << " " << j;
      }
    }
  }
}

// A pool matrix that counts a fraction twice creates P: the balance check
// fails on the first day, and the caller sees it as a diagnostic.
TEST(Library, AFailedBalanceIsADiagnostic) {
  std::vector<std::string> lines = test::Lines(test::ReadFile((Lowland() / "TLDS0101.RIC").string()));
  const int row = test::LineOf(lines, "ch_in_act ");
  ASSERT_GT(row, 0);
  std::string& matrix = lines[static_cast<std::size_t>(row - 1)];
  ASSERT_EQ(matrix.substr(0, 20), "ch_in_act         0.");
  matrix.replace(0, 20, "ch_in_act        1.0");
  const Result r = Simulate(Example().withFile("TLDS0101.RIC", test::Join(lines)));
  ASSERT_FALSE(r.error) << r.error->text;
  ASSERT_FALSE(r.diagnostics.empty());
  EXPECT_EQ(r.diagnostics[0].check, "phosphorus balance");
  EXPECT_EQ(r.diagnostics[0].date, r.years[0].summary("SDAT"));  // the first day
  EXPECT_NE(r.console.find("(chem_err)"), std::string::npos);
  EXPECT_TRUE(Simulate(Example()).diagnostics.empty());
}

}  // namespace
}  // namespace paddy

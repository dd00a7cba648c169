// Every end-to-end case and every example through the library, in memory,
// against the files the program writes for the same run: the summary values
// are SUMMARY.OUT's fields, every daily value asked for is the value its
// file prints (within half a unit of its last printed digit), and the output
// files kept in memory are the program's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "output/summary_layout.h"
#include "paddy/paddy.h"
#include "support/test_support.h"

namespace paddy {
namespace {

namespace fs = std::filesystem;

// Runs the program with `args` in the working directory, no standard input,
// its standard output into `out`. Returns the exit status.
int RunProgram(const std::vector<std::string>& args, const std::string& out) {
  return test::RunProgramProcess(args, out);
}

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> v;
  for (std::string w; in >> w;) v.push_back(w);
  return v;
}

// The records of a daily file, year by year: each a map from code to the
// field's text, keyed by its DATE.
using Record = std::map<std::string, std::string>;
std::vector<std::map<std::string, Record>> DailyRecords(const std::string& text) {
  std::vector<std::map<std::string, Record>> years;
  std::vector<std::string> codes;
  for (const std::string& line : test::Lines(text)) {
    if (!line.empty() && line[0] == '@') {
      codes = Words(line);
      codes[0] = codes[0].substr(1);
      years.emplace_back();
      continue;
    }
    const std::size_t first = line.find_first_not_of(' ');
    if (codes.empty() || first == 0 || first == std::string::npos ||
        !std::isdigit(static_cast<unsigned char>(line[first])))
      continue;
    // PHOSPHOR.OUT's layer columns begin at a "|" that stands against the field before.
    std::string spaced = line;
    for (char& c : spaced)
      if (c == '|') c = ' ';
    const std::vector<std::string> fields = Words(spaced);
    Record r;
    for (std::size_t k = 0; k < codes.size() && k < fields.size(); ++k) r[codes[k]] = fields[k];
    years.back()[r["DATE"]] = r;
  }
  return years;
}

// True when `value` prints as `text`: within half a unit of its last digit.
bool Prints(double value, const std::string& text) {
  if (text.find('*') != std::string::npos) return true;  // asterisks: a value too wide, not compared
  const double printed = std::strtod(text.c_str(), nullptr);
  const std::size_t point = text.find('.');
  const int decimals = point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
  return std::fabs(value - printed) <= 0.5 * std::pow(10.0, -decimals) * (1 + 1e-6) + 1e-9;
}

// The SUMMARY.OUT records of a file, as its fields' texts.
std::vector<std::vector<output::SummaryField>> SummaryTexts(const std::string& text) {
  std::vector<std::vector<output::SummaryField>> records;
  for (const std::string& line : test::Lines(text)) {
    if (line.empty() || line[0] == '*' || line[0] == '!' || line[0] == '@') continue;
    if (line.find_first_not_of(' ') == std::string::npos) continue;
    records.push_back(output::SummaryFields(line));
  }
  return records;
}

const char* const kDailyFiles[] = {"GROWTH.OUT", "WATER.OUT",    "NITROGEN.OUT", "FLOOD.OUT",
                                   "CARBON.OUT", "PHOSPHOR.OUT", "PEST.OUT"};

// Compares one invocation of the program, run in the working directory,
// with the same run through the library.
void CompareRun(const fs::path& inputs, const std::vector<std::string>& args, const std::string& tmpDat,
                std::string& tmpDatAfter) {
  SCOPED_TRACE(args[0] + " " + args[2]);
  // Every output file of the run, from nothing (a run appends to its files);
  // the hand-over stays for the run that takes it over.
  std::vector<fs::path> stale;
  for (const auto& e : fs::directory_iterator("."))
    if (!fs::exists(inputs / e.path().filename()) && e.path().filename() != "TMP.DAT")
      stale.push_back(e.path());
  for (const fs::path& p : stale) fs::remove(p);
  const int status = RunProgram(args, "STDOUT.txt");

  Expected<Inputs> in = Inputs::FromFiles((inputs / args[0]).string());
  ASSERT_TRUE(in) << in.error().text;
  Inputs inputsOfRun = in.value();
  if (!tmpDat.empty()) inputsOfRun = inputsOfRun.withFile("TMP.DAT", tmpDat);
  Options o;
  o.runMode = args[2][0];
  o.runNumber = std::stoi(args[3]);
  o.files = OutputFiles::kMemory;
  o.daily = DailyCodes();
  const Result r = Simulate(inputsOfRun, o);

  // Keeping no files, or no daily values, changes no result: the records
  // then not made change nothing.
  Options none = o;
  none.files = OutputFiles::kNone;
  Options bare = none;
  bare.daily.clear();
  for (const Result& other : {Simulate(inputsOfRun, none), Simulate(inputsOfRun, bare)}) {
    EXPECT_EQ(other.console, r.console);
    EXPECT_EQ(other.error.has_value(), r.error.has_value());
    ASSERT_EQ(other.years.size(), r.years.size());
    EXPECT_EQ(other.diagnostics.size(), r.diagnostics.size());
    for (std::size_t y = 0; y < r.years.size(); ++y) {
      ASSERT_EQ(other.years[y].summaryValues.size(), r.years[y].summaryValues.size());
      for (std::size_t k = 0; k < r.years[y].summaryValues.size(); ++k)
        EXPECT_EQ(other.years[y].summaryValues[k].text, r.years[y].summaryValues[k].text);
      EXPECT_EQ(other.years[y].stages.size(), r.years[y].stages.size());
      if (other.years[y].daily.codes.empty()) continue;
      EXPECT_EQ(other.years[y].daily.date, r.years[y].daily.date);
      for (std::size_t k = 0; k < r.years[y].daily.values.size(); ++k) {
        const std::vector<double>& a = r.years[y].daily.values[k];
        const std::vector<double>& b = other.years[y].daily.values[k];
        ASSERT_EQ(a.size(), b.size());
        for (std::size_t j = 0; j < a.size(); ++j)
          ASSERT_TRUE((std::isnan(a[j]) && std::isnan(b[j])) || a[j] == b[j]) << o.daily[k] << " row " << j;
      }
    }
  }

  // The console and the status.
  const std::string stdoutText = test::ReadFile("STDOUT.txt");
  if (status == 99) {
    ASSERT_TRUE(r.error) << "the program stopped with an error, the library did not";
    EXPECT_EQ(stdoutText.substr(0, r.console.size()), r.console);
  } else {  // NOLINT
    ASSERT_FALSE(r.error) << r.error->text;
    EXPECT_EQ(r.console, stdoutText);
  }

  // The files kept in memory are the program's.
  std::map<std::string, std::string> kept(r.files.begin(), r.files.end());
  for (const auto& e : fs::directory_iterator(".")) {
    const std::string name = e.path().filename().string();
    if (name == "STDOUT.txt" || fs::exists(inputs / name)) continue;
    ASSERT_TRUE(kept.count(name)) << "the library kept no " << name;
    EXPECT_EQ(kept[name], test::ReadFile(name)) << name;
  }
  tmpDatAfter = kept.count("TMP.DAT") ? kept["TMP.DAT"] : std::string();
  EXPECT_EQ(r.handOver, tmpDatAfter);

  // Summary values: SUMMARY.OUT's fields, year by year.
  if (fs::exists("SUMMARY.OUT")) {
    for (const Year& y : r.years) EXPECT_EQ(y.inSummaryFile, y.complete);
    const auto records = SummaryTexts(test::ReadFile("SUMMARY.OUT"));
    // The codes are the file's "@" line, word for word.
    std::vector<std::string> codes;
    for (const std::string& line : test::Lines(test::ReadFile("SUMMARY.OUT")))
      if (!line.empty() && line[0] == '@') codes = Words(line.substr(1));
    if (!codes.empty() && !r.years.empty()) {
      std::vector<std::string> keptCodes;
      for (const SummaryValue& v : r.years[0].summaryValues) keptCodes.push_back(v.code);
      EXPECT_EQ(keptCodes, codes);
    }
    ASSERT_EQ(records.size(), r.years.size());
    for (std::size_t y = 0; y < r.years.size(); ++y) {
      const std::vector<SummaryValue>& values = r.years[y].summaryValues;
      ASSERT_EQ(values.size(), records[y].size());
      for (std::size_t k = 0; k < values.size(); ++k) {
        EXPECT_EQ(values[k].code, records[y][k].code);
        EXPECT_EQ(values[k].text, records[y][k].text) << values[k].code;
        if (!std::isnan(values[k].value)) {
          EXPECT_TRUE(Prints(values[k].value, values[k].text)) << values[k].code;
        }
      }
      for (const output::SummaryField& f : records[y])
        if (f.code == "HWAM") {
          EXPECT_EQ(r.years[y].summary("HWAM"), std::strtod(f.text.c_str(), nullptr));
        }
    }
  }

  // Daily values: every field of every daily record, on its day.
  for (const char* file : kDailyFiles) {
    if (!fs::exists(file)) continue;
    SCOPED_TRACE(file);
    const auto years = DailyRecords(test::ReadFile(file));
    ASSERT_LE(years.size(), r.years.size());
    for (std::size_t y = 0; y < years.size(); ++y) {
      const Daily& d = r.years[y].daily;
      const std::vector<double>* dates = d.column(std::string(file) + ":DATE");
      ASSERT_NE(dates, nullptr);
      std::size_t recordsKept = 0;
      for (double v : *dates) recordsKept += std::isnan(v) ? 0 : 1;
      EXPECT_EQ(recordsKept, years[y].size()) << "year " << y + 1;
      for (std::size_t row = 0; row < d.date.size(); ++row) {
        if (std::isnan((*dates)[row])) continue;
        const std::string date = std::to_string(d.date[row]);
        auto it = years[y].find(date);
        ASSERT_NE(it, years[y].end()) << "no record of " << date;
        for (const auto& [code, text] : it->second) {
          const std::vector<double>* column = d.column(std::string(file) + ":" + code);
          ASSERT_NE(column, nullptr) << code;
          EXPECT_TRUE(Prints((*column)[row], text))
              << date << " " << code << ": " << (*column)[row] << " printed " << text;
        }
      }
    }
  }
}

// An experiment of an example folder: a fixed-column file, or a TOML file
// beside its fixed-column form (other TOML files there, such as calibration
// settings, are no experiments).
bool IsExampleExperiment(const fs::path& file) {
  if (file.extension() == ".RIX") return true;
  if (file.extension() != ".toml") return false;
  fs::path fixed = file;
  return fs::exists(fixed.replace_extension(".RIX"));
}

class ThroughTheLibrary : public testing::TestWithParam<std::string> {};

TEST_P(ThroughTheLibrary, SameAsTheProgram) {
  const fs::path source = fs::path(test::SourceDir()) / GetParam();
  test::ScratchDir dir;
  fs::path inputs = dir.path() / "inputs";
  fs::create_directory(inputs);
  fs::path run = dir.path() / "run";
  fs::create_directory(run);
  std::vector<std::vector<std::string>> invocations;
  for (const auto& e : fs::directory_iterator(source)) {
    const std::string name = e.path().filename().string();
    if (!e.is_regular_file() || name == "NOTES" || name == "STATUS" || name.rfind("expected-", 0) == 0)
      continue;
    if (name == "RUN") {
      std::ifstream f(e.path());
      for (std::string line; std::getline(f, line);)
        if (!Words(line).empty()) invocations.push_back(Words(line));
      continue;
    }
    fs::copy_file(e.path(), inputs / name);
    fs::copy_file(e.path(), run / name);
  }
  if (invocations.empty()) {
    // An example folder: each experiment on its own, as the README runs it.
    for (const auto& e : fs::directory_iterator(source))
      if (IsExampleExperiment(e.path())) invocations.push_back({e.path().filename().string(), "I", "N", "1"});
  }
  ASSERT_FALSE(invocations.empty());
  fs::current_path(run);
  std::string tmpDat;
  for (const std::vector<std::string>& args : invocations) {
    std::string after;
    CompareRun(inputs, args, tmpDat, after);
    if (args[2] == "Q") {
      tmpDat = after;
    } else {
      fs::remove("TMP.DAT");
      tmpDat.clear();
    }
    // A chained run takes over what the last one left.
    if (!tmpDat.empty()) test::WriteFile((run / "TMP.DAT").string(), tmpDat);
  }
}

std::vector<std::string> CasesAndExamples() {
  std::vector<std::string> all;
  const fs::path root(test::SourceDir());
  for (const auto& e : fs::directory_iterator(root / "tests" / "cases"))
    if (e.is_directory() && fs::exists(e.path() / "RUN"))
      all.push_back("tests/cases/" + e.path().filename().string());
  // An example folder holds experiments (examples/python holds a script).
  auto holdsExperiments = [](const fs::path& dir) {
    for (const auto& f : fs::directory_iterator(dir))
      if (IsExampleExperiment(f.path())) return true;
    return false;
  };
  for (const auto& e : fs::directory_iterator(root / "examples"))
    if (e.is_directory() && holdsExperiments(e.path()))
      all.push_back("examples/" + e.path().filename().string());
  std::sort(all.begin(), all.end());
  return all;
}

INSTANTIATE_TEST_SUITE_P(All, ThroughTheLibrary, testing::ValuesIn(CasesAndExamples()),
                         [](const testing::TestParamInfo<std::string>& p) {
                           std::string n = p.param;
                           for (char& c : n)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return n;
                         });

}  // namespace
}  // namespace paddy

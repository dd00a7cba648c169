// The results a run in memory keeps, gathered from the values the reports
// and records write.
#include "output/collect.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "input/experiment_records.h"
#include "output/summary_layout.h"
#include "soilwater/soilwater.h"

namespace paddy::output {
namespace {

// NaN compares unequal even to itself, so a gap in the results is found with std::isnan, not with
// ==.
constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();
// The daily files' default names, by their letters among the output files.
using input::records::DefaultOutputName;
// The entries follow the order of DailyFile, whose value is the index here; the two must change
// together.
constexpr std::string_view kFileNames[kDailyFiles] = {
    DefaultOutputName('G'), DefaultOutputName('W'), DefaultOutputName('N'), DefaultOutputName('F'),
    DefaultOutputName('C'), DefaultOutputName('P'), DefaultOutputName('D')};

double Number(const util::Value& v) {
  switch (v.kind()) {
    case util::Value::Kind::Int:
      return static_cast<double>(v.asInt());
    case util::Value::Kind::Real:
      return v.asReal();
    case util::Value::Kind::Text:
      break;
  }
  return kMissing;
}

}  // namespace

std::string_view DailyFileName(DailyFile f) {
  return kFileNames[static_cast<int>(f)];
}

// A code's place in the result is its value's place in the full record: in the growth header DATE
// is 0, CDAY 1 and LAID 4. The "@" is cut from the first code so that it can be asked for as DATE.
std::vector<std::string> DailyFileCodes(DailyFile f) {
  std::istringstream in{std::string(DailyCodesLine(f))};
  std::vector<std::string> codes;
  for (std::string code; in >> code;) codes.push_back(code[0] == '@' ? code.substr(1) : code);
  return codes;
}

// Codes are added to those already held, and a code asked twice gets two columns. On an unknown
// code the ones before it stay registered.
bool Collector::ask(const std::vector<std::string>& codes, std::string& unknown) {
  if (codes.empty()) return true;
  std::array<std::vector<std::string>, kDailyFiles> known;
  for (int f = 0; f < kDailyFiles; ++f) known[f] = DailyFileCodes(static_cast<DailyFile>(f));
  for (const std::string& asked : codes) {
    const std::size_t colon = asked.find(':');
    const std::string_view file =
        colon == std::string::npos ? std::string_view() : std::string_view(asked).substr(0, colon);
    const std::string_view code =
        colon == std::string::npos ? std::string_view(asked) : std::string_view(asked).substr(colon + 1);
    bool found = false;
    for (int f = 0; f < kDailyFiles && !found; ++f) {
      // Without a file name the first file in DailyFile order wins: LN%D is in both the growth and
      // the nitrogen header, so the nitrogen one needs its file name in front.
      if (!file.empty() && file != kFileNames[f]) continue;
      for (std::size_t k = 0; k < known[f].size(); ++k) {
        if (known[f][k] != code) continue;
        columns_.push_back({static_cast<DailyFile>(f), static_cast<int>(k)});
        wanted_[f] = true;
        found = true;
        break;
      }
    }
    if (!found) {
      unknown = asked;
      return false;
    }
    // Pushed once per column, so that codes_[k], columns_[k] and the year's values[k] belong
    // together.
    codes_.push_back(asked);
  }
  return true;
}

void Collector::startYear(int runNumber) {
  current_ = Year{};
  started_ = true;
  current_.runNumber = runNumber;
  Daily& d = current_.daily;
  d.codes = codes_;
  d.values.resize(codes_.size());
  if (codes_.empty()) return;
  // Room for the longest season, so that no day's row allocates.
  const std::size_t days = static_cast<std::size_t>(soilwater::kSeasonDayGuard) + 1;
  d.date.reserve(days);
  for (std::vector<double>& v : d.values) v.reserve(days);
}

void Collector::endYear(std::vector<StageDate> stages) {
  current_.stages = std::move(stages);
  years_.push_back(std::move(current_));
  current_ = Year{};
  started_ = false;
}

// Does nothing unless a year is open, so a stop before the first year or after endYear adds no
// empty year. The daily rows gathered so far are kept; the season's summary and balances are
// dropped.
void Collector::stopped() {
  if (!started_) return;
  current_.complete = false;
  current_.summaryValues.clear();
  current_.waterBalance.clear();
  current_.nitrogenBalance.clear();
  years_.push_back(std::move(current_));
  current_ = Year{};
  started_ = false;
}

void Collector::outputDay(int date) {
  if (codes_.empty()) return;
  Daily& d = current_.daily;
  d.date.push_back(date);
  // Each column grows with the dates, so record can fill the last row through back().
  for (std::vector<double>& v : d.values) v.push_back(kMissing);
}

// Fills the row outputDay added last, so outputDay must come first for the day; a second record of
// the same file overwrites the first.
void Collector::record(DailyFile f, std::span<const util::Value> values) {
  Daily& d = current_.daily;
  if (d.date.empty()) return;
  for (std::size_t k = 0; k < columns_.size(); ++k) {
    const Column& c = columns_[k];
    // A short record may end before the column's item; the day's value then stays missing.
    if (c.file != f || c.item >= static_cast<int>(values.size())) continue;
    d.values[k].back() = Number(values[static_cast<std::size_t>(c.item)]);
  }
}

void Collector::summary(const std::string& record, bool inFile, std::string_view treatment) {
  current_.inSummaryFile = inFile;
  current_.treatment = std::string(treatment);
  current_.summaryValues.clear();
  for (SummaryField& f : SummaryFields(record)) {
    double v = kMissing;
    if (f.numeric && !f.text.empty()) {
      // A field of asterisks (too wide for its columns) reads as no number.
      double parsed = 0;
      const char* end = f.text.data() + f.text.size();
      const auto [at, ec] = std::from_chars(f.text.data(), end, parsed);
      // The whole text must be used up: "12.5" gives 12.5, while "12.5*" stays missing.
      if (ec == std::errc() && at == end) v = parsed;
    }
    // The text is moved only now, since the parsing above points into it.
    current_.summaryValues.push_back({std::move(f.code), std::move(f.text), v});
  }
}

void Collector::waterBalance(std::string_view item, double value, int date) {
  // The value and its date take the places that nitrogenBalance gives to the initial value and
  // date.
  current_.waterBalance.push_back({std::string(item), value, 0, 0, date, 0});
}

void Collector::nitrogenBalance(std::string_view item, double initial, double final, double total,
                                int initialDate, int finalDate) {
  current_.nitrogenBalance.push_back({std::string(item), initial, final, total, initialDate, finalDate});
}

}  // namespace paddy::output

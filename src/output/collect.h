// What a run in memory keeps of its results besides the files: the season
// summary under its codes, the balance rows, the stage dates and the daily
// values asked for, each taken from the values its report or record writes
// (so that a code means what the file prints under it), for the library's
// result. A run of the program keeps nothing here.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paddy/paddy.h"
#include "util/layout.h"

namespace paddy::output {

// The daily files, in the order a code that two of them print is looked up.
enum class DailyFile : int { kGrowth, kWater, kNitrogen, kFlood, kCarbon, kPhosphorus, kPest };
constexpr int kDailyFiles = 7;

// The default name of a daily file ("GROWTH.OUT").
std::string_view DailyFileName(DailyFile f);
// The "@" line of a daily file's header, as the file holds it.
std::string_view DailyCodesLine(DailyFile f);
// The codes of a daily file's "@" line, in its order: the k-th code names
// the k-th value of the file's full record.
std::vector<std::string> DailyFileCodes(DailyFile f);

class Collector {
 public:
  // A column asked for: its file and the value of the record it takes.
  struct Column {
    DailyFile file;
    int item;  // 0-based
  };

  // Takes the codes asked for ("LAID", or "GROWTH.OUT:LAID"); false, with
  // the code in `unknown`, for a code no daily file prints.
  bool ask(const std::vector<std::string>& codes, std::string& unknown);
  bool wants(DailyFile f) const { return wanted_[static_cast<int>(f)]; }

  // A new year starts, and the year ends with its stage dates: the year's
  // values join the years kept.
  void startYear(int runNumber);
  void endYear(std::vector<StageDate> stages);
  // The run stopped: a year started keeps what it holds, as not complete.
  void stopped();
  // An output day: a row of missing values, filled by the records of the day.
  void outputDay(int date);
  void record(DailyFile f, std::span<const util::Value> values);
  // The year's SUMMARY.OUT record, as the file would hold it, whether the
  // file gets it, and the treatment's whole name.
  void summary(const std::string& record, bool inFile, std::string_view treatment);
  // A row of a balance report; `date` and `finalDate` (YYDDD) the days of
  // the values where the report prints them, else 0.
  void waterBalance(std::string_view item, double value, int date = 0);
  void nitrogenBalance(std::string_view item, double initial, double final, double total = 0,
                       int initialDate = 0, int finalDate = 0);

  std::vector<Year>& years() { return years_; }

 private:
  std::vector<std::string> codes_;
  std::vector<Column> columns_;
  std::array<bool, kDailyFiles> wanted_{};
  Year current_;
  bool started_ = false;
  std::vector<Year> years_;
};

}  // namespace paddy::output

// The output files as their readers take them apart, declared by the
// writers beside which they are defined: the header lines and the full and
// short record layouts of the daily files, SUMMARY.OUT's columns under its
// codes, and the layouts and row labels of the two balance reports. The
// tables the program exports for its Python and R readers are made from them.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "output/collect.h"
#include "output/summary_layout.h"  // SUMMARY.OUT's codes line and record layout
#include "util/layout.h"

namespace paddy::output {

// A daily file's record: its layout at full width (wide switch "Y") and at
// 80 columns, and the values each prints (the short record prints the first
// values of the full one, in its own layout).
struct DailyRecordLayouts {
  const util::Layout& full;
  const util::Layout& brief;
  int values;
  int shortValues;
};
const DailyRecordLayouts& DailyRecordLayout(DailyFile f);  // records.cpp

// A daily file's header lines as stored, trailing blanks dropped; the last
// is the "@" line of its column codes (headers.cpp).
std::vector<std::string_view> DailyHeaderLines(DailyFile f);

// A column of SUMMARY.OUT under its code: its first column (0-based), width
// and kind, and the number of the record's items it spans (ROC spans three
// one-digit items) (summary.cpp).
struct SummaryColumn {
  std::string_view code;
  int first = 0, width = 0, items = 1;
  bool text = false;
};
std::span<const SummaryColumn> SummaryColumns();
// The codes of the columns that hold dates (YYDDD).
std::span<const std::string_view> SummaryDateCodes();

// WBAL.OUT, one block per run in this order: the title, the soil water at
// the start and at the end (under their labels), the season's terms under
// theirs, and the closing balance (wbal.cpp).
struct WaterBalanceLayouts {
  const util::Layout& title;
  const util::Layout& soilWater;
  std::span<const std::string_view> soilWaterRows;
  const util::Layout& term;
  std::span<const std::string_view> terms;
  const util::Layout& balance;
};
const WaterBalanceLayouts& WaterBalanceLayout();

// NBAL.OUT, one block per run in this order: the dates, a row per pool and
// loss, the first row after a gap and the second in the row layout, the
// plant parts under their header, the totals and the uptake line (nbal.cpp).
struct NitrogenBalanceLayouts {
  const util::Layout& dates;
  const util::Layout& row;
  std::span<const std::string_view> rows;
  const util::Layout& rowAfterGap;
  std::span<const std::string_view> rowsAfterGap;
  const util::Layout& plantHeader;
  const util::Layout& plantRow;
  std::span<const std::string_view> plantRows;
  const util::Layout& totalRow;
  std::span<const std::string_view> totalRows;
  const util::Layout& uptakeRow;
};
const NitrogenBalanceLayouts& NitrogenBalanceLayout();

}  // namespace paddy::output

// Pieces shared by the output files of this folder (not used elsewhere): the
// record writer over the reused buffer, the two destinations of the
// overview, the first-day file set, the daily records, the summary record and
// the predicted-versus-measured block.
#pragma once

#include <span>

#include "output/collect.h"
#include "run/run_state.h"
#include "util/layout.h"

namespace paddy::output {

// Writes one record (or several, by the layout's "/") to `f` through the
// reused buffer of `files`.
void Put(Files& files, util::OutFile& f, const util::Layout& layout, std::span<const util::Value> values);
inline void Put(Files& files, util::OutFile& f, const util::Layout& layout,
                std::initializer_list<util::Value> values) {
  Put(files, f, layout, std::span<const util::Value>(values.begin(), values.size()));
}

// The overview's two destinations: the console of an interactive
// single-year run, and OVERVIEW.OUT when the overview switch is "Y".
inline bool ToConsole(const run::RunState& s) {
  return s.Run.YearCount < 2 && s.Run.RunMode == 'I';
}
inline bool ToOverview(const run::RunState& s) {
  return s.X.OverviewSwitch == 'Y';
}

// Writes the record to each destination whose condition holds.
void PutOverview(run::RunState& s, bool console, bool overview, const util::Layout& layout,
                 std::span<const util::Value> values);
inline void PutOverview(run::RunState& s, bool console, bool overview, const util::Layout& layout,
                        std::initializer_list<util::Value> values) {
  PutOverview(s, console, overview, layout, std::span<const util::Value>(values.begin(), values.size()));
}

// First day of a run: opens the daily files by their switches and writes the
// run header (from the second year on) and the column headers.
void OpenAndHeadDailyFiles(run::RunState& s);

// The records of an output day, each under its switch (records.cpp).
void WaterRecord(run::RunState& s, const Period& average);
void NitrogenAndFloodRecords(run::RunState& s);
void PhosphorusRecord(run::RunState& s);
void GrowthRecord(run::RunState& s);
void PestRecord(run::RunState& s);
void CarbonRecord(run::RunState& s);

// The SUMMARY.OUT record of the year (summary switch "Y" or "A").
void SummaryRecord(run::RunState& s);
// The same record for the results a run in memory keeps, whatever the
// switch; it changes nothing in the run.
void KeepSummary(const run::RunState& s, Collector& keep);

// The predicted-versus-measured block with its console pauses; sets the
// predicted days after planting of the season values.
void ComparisonTable(run::RunState& s);

}  // namespace paddy::output

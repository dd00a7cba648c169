// The overview report of each year: the stage table, the phase statistics,
// the predicted-versus-measured block, the stress table, the yield line, the
// season summary record and the console run table.
#pragma once

#include <string>

#include "output/overview_state.h"
#include "run/run_state.h"

namespace paddy::output {

// Every day, after the daily records. On the first day of a run writes the
// header and heading of the table; on each day that equals a StageDates
// entry writes one row per entry with the mean water and N stress since the
// previous row. Goes to OVERVIEW.OUT (overview switch "Y") and, in an
// interactive single-year run, to the console.
void StageTable(run::RunState& s);

// Every day the run control calls it: weather and stress factors summed per
// CropStage; on the harvest day (SimEnd) turned into means and stresses.
void PhaseStatistics(run::RunState& s);

// Once after the last day of each year: the season values, the
// predicted-versus-measured block, the stress table, the yield line, the
// SUMMARY.OUT record and the console run table.
void EndOfYearReport(run::RunState& s);

// Reads the row of `treatment` from the measured-data file `fileName` into
// `m`, completing dates given as days of year with the year of `simStart`.
// A missing file leaves every value missing; an existing file that cannot
// be opened, or has no "@" header line, ends through ReportError ("READA ").
void ReadMeasuredData(util::FileSystem& files, const std::string& fileName, int treatment, YearDay simStart,
                      MeasuredData& m);

}  // namespace paddy::output

// The overview report of each year: the stage table, the phase statistics,
// the predicted-versus-measured block, the stress table, the yield line, the
// season summary record and the console run table.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// The row is taken from the file's lines read once when `files` hold them.
void ReadMeasuredData(util::FileSystem& files, const std::string& fileName, int treatment, YearDay simStart,
                      MeasuredData& m);

// The measured-data file read once into its header codes and data rows, for
// runs in memory that share it: each line keeps what the reader finds in it,
// so that a run takes the row, or stops, as the text would have it.
constexpr int kMeasuredFields = 40;  // 6-column fields of a header or data line
struct MeasuredLines {
  bool headed = false;                  // an "@" header line was found
  int linesRead = 0;                    // without one: the lines read to the end of the file
  Arr<Text<5>, kMeasuredFields> codes;  // of the header, as read
  struct Row {
    bool numbered = false;  // the treatment number reads
    int number = 0;
    Arr<Text<6>, kMeasuredFields> values;  // as read
  };
  std::vector<Row> rows;  // the data lines after the header, up to the first line that is none
};
// The lines of a measured-data text; null when a line is longer than any
// record (the reader then reads the text itself).
std::shared_ptr<const MeasuredLines> MeasuredLinesOfText(std::string_view text);

}  // namespace paddy::output

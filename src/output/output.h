// Output files: their opening and column headers, the daily records, the
// water balance report and the closing of the files. The overview report of
// each year is in overview.h.
#pragma once

#include "run/run_state.h"

namespace paddy::output {

// The balance reports: fixed names in the working directory.
constexpr const char* kWaterBalanceFile = "WBAL.OUT";
constexpr const char* kNitrogenBalanceFile = "NBAL.OUT";

// The daily output driver, once per simulated day after the harvest step.
// Sets FieldPopulation to PlantPop; on the first day of a run opens (for
// appending) and heads the daily files whose switches are "Y", with the run
// header from the second year of a sequence on; adds the day to the period
// sums; on an output day writes the records of the switched-on files; then
// hands over to the stage table of the overview.
// Reads nearly all of `s`; writes s.Out, s.Cr.FieldPopulation and the files.
void DailyOutput(run::RunState& s);

// Appends the season's block to WBAL.OUT: the water terms since the start of
// the run and the closing error of the balance (mm).
void WaterBalanceReport(run::RunState& s);

// End of a year in run mode "F": appends the season's operations to
// OPERAT.OUT in date order (on equal dates by type: planting, residue,
// fertilizer, irrigation, tillage, chemical, harvest), with its header.
// Applied resources are written negative, harvested amounts positive; a
// resource line of amount 0 or less is left out.
void OperationsRecord(run::RunState& s);

// The nitrogen balance: the opening call keeps the first day's soil-side
// values; the closing call appends the season's block to NBAL.OUT with the
// fertilizer and organic N the season actually applied.
void NitrogenBalanceOpening(run::RunState& s);
void NitrogenBalanceReport(run::RunState& s);

// After the last year of the invocation: a one-blank record to every daily
// file whose switch is "Y" (OVERVIEW.OUT included), then closes it, and
// closes the balance reports.
void CloseOutputs(run::RunState& s);

// Hands what every open output file holds buffered to the file ("OPFILE"
// 6004 on failure), so that a year's records are written before the run
// control counts the year as done.
void FlushOutputs(run::RunState& s);

// Mean of a per-layer value down to `depth` (cm) over the fixed reporting
// thicknesses 5, 10, 15, 15, 15, 30, 30, 30, 30, 30 cm (the carbon output's
// SNDD and SCDD); layer 1 alone down to 5 cm. Below 210 cm the mean of the
// whole 210 cm is given.
real DepthAverage(const Layers<real>& v, real depth);

}  // namespace paddy::output

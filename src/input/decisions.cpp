// The automatic planting window and the harvest decision.
#include "input/decisions.h"

#include "util/calendar.h"
#include "util/error.h"
#include "util/layout.h"

namespace paddy::input {
namespace {

constexpr util::Layout kPlantingWindowMessage{
    "/,10X,'Conditions not met during defined window for',/,10X,'planting between DAY ',I6,' and DAY ',I6,/"};
constexpr util::Layout kHarvestWindowMessage{
    "/,10X,'Conditions not met during defined window for',/,10X,'harvesting between DAY ',I6,' and DAY "
    "',I6,/"};
constexpr std::string_view kHarvestCodeMessage =
    "\n   An incorrect code for harvest was written\n"
    "   into the simulation control file; you will have\n"
    "   to stop and correct\n";

// Both dates are cut to their last five digits, year and day, to suit the I6 fields of either
// message.
void WriteWindow(const util::Layout& layout, YearDay from, YearDay to, util::Messages& msg) {
  std::string text;
  layout.write(text, {from % 100000, to % 100000});
  msg.write(text);
}

}  // namespace

// Sums each layer's share of extractable water, weighted by the centimetres of it inside `depth`.
// With depth 30 and two 20 cm layers, the weights are 20 and 10; half full and full give (10 + 10)
// / 30, or 67 %. Water above the upper limit is not capped, so the result can exceed 100.
real AvailableWaterPct(const SoilProfile& soil, const soilwater::SoilWater& sw, real depth) {
  if (depth <= 0) return 0;
  real sum = 0, Z = 0;
  for (int L = 1; L <= soil.LayerCount; ++L) {
    real t = soil.LayerThickness[L];
    if (t <= 0) break;
    real p = std::min(t, depth - Z);
    // Water below the lower limit counts as none rather than as a deficit. The divisor is positive
    // because the soil reader refuses a layer whose lower limit is not below its upper limit.
    sum +=
        p * std::max(0.0f, sw.SoilWater[L] - soil.LowerLimit[L]) / (soil.UpperLimit[L] - soil.LowerLimit[L]);
    Z += t;
    if (Z >= depth) break;
  }
  // Dividing by the full depth makes a profile shallower than `depth` count as dry below its last
  // layer.
  return sum / depth * 100;
}

real SoilTempAt10cm(const SoilProfile& soil, const soilwater::SoilTemperature& st) {
  real Z = 0;
  int L = 1;
  for (; L <= soil.LayerCount; ++L) {
    Z += soil.LayerThickness[L];
    if (Z >= 10) break;
  }
  // A profile that ends above 10 cm leaves L one past the last layer, so the index is held to that
  // layer.
  return st.SoilTemp[std::min(L, std::max(1, soil.LayerCount))];
}

void PlantingWindow(control::RunControl& rc, const Experiment& x, const soilwater::SoilWater& sw,
                    const soilwater::SoilTemperature& st, const soilwater::Flood& fl, const crop::Setup& set,
                    crop::Crop& cr, Decisions& d, util::Messages& msg) {
  // Reset on every call, so each early return below reports that no planting was found today.
  rc.PlantingDate = kNotReached;
  switch (set.PlantingMode) {
    case crop::planting::kSown:
      cr.StageDates[crop::stage::kSowing] = -99;
      break;
    case crop::planting::kSeedbed:
      cr.StageDates[crop::stage::kTransplant] = -99;
      break;
    case crop::planting::kSeedlings:
      cr.StageDates[crop::stage::kTransplant] = -99;
      if (d.TransplantTrigger < 0) d.TransplantTrigger = 0;
      break;
    case crop::planting::kPregerminated:
      cr.StageDates[crop::stage::kPregerminatedSowing] = -99;
      if (d.TransplantTrigger < 0) d.TransplantTrigger = 0;
      break;
    default:
      break;
  }
  int startYear = util::SplitYearDay(rc.SimStart).year;
  // A value below 1000 is a day of the year of the first simulated day: with a start of 95100, 150
  // becomes 95150.
  YearDay earliest =
      x.PlantingEarliest < 1000 ? util::JoinYearDay(startYear, x.PlantingEarliest) : x.PlantingEarliest;
  YearDay latest =
      x.PlantingLatest < 1000 ? util::JoinYearDay(startYear, x.PlantingLatest) : x.PlantingLatest;
  if (rc.Today < earliest) return;
  // Tested before the trigger, so a transplanting day that falls after the window is not used.
  if (latest < rc.Today) {
    rc.MaturityDate = rc.Today;
    rc.PlantingDate = -99;
    // A trigger set in the last days of the window has outlived it; left set,
    // it would keep every later season of the sequence from transplanting.
    d.TransplantTrigger = 0;
    WriteWindow(kPlantingWindowMessage, earliest, latest, msg);
    return;
  }
  real T = SoilTempAt10cm(x.Soil, st);
  real A = AvailableWaterPct(x.Soil, sw, x.PlantingSwDepth);
  if (crop::TransplantedMode(set.PlantingMode)) {
    // Only an unset trigger is set: conditions met on 95150 fix 95155, and flood or temperature
    // changes in between do not move it. Soil water plays no part in this mode.
    if (fl.FloodDepth > 25 && x.PlantingTempLow <= T && T <= x.PlantingTempHigh && d.TransplantTrigger == 0)
      d.TransplantTrigger = util::AddDays(rc.Today, 5);
    if (rc.Today == d.TransplantTrigger) {
      rc.PlantingDate = rc.Today;
      cr.StageDates[crop::stage::kTransplant] = rc.Today;
    }
    return;
  }
  if (crop::SownMode(set.PlantingMode)) {
    if (T < x.PlantingTempLow || T > x.PlantingTempHigh || A < x.PlantingSwLow || A > x.PlantingSwHigh)
      return;
    rc.PlantingDate = rc.Today;
    cr.StageDates[set.PlantingMode == crop::planting::kSown ? crop::stage::kSowing
                                                            : crop::stage::kPregerminatedSowing] = rc.Today;
  }
}

void HarvestDecision(control::RunControl& rc, const Experiment& x, const soilwater::SoilWater& sw,
                     crop::Crop& cr, Decisions& d, util::Messages& msg) {
  // Cleared each day, so a date stands only if today's decision sets it.
  rc.SimEnd = control::kNoDateYet;
  bool harvest = false;
  // Only the first harvest record is consulted; the reader refuses codes R, D and G without one.
  const HarvestRecord& first = x.Harvest.rec[1];
  switch (x.HarvestCode) {
    case 'M':
      rc.SimEnd = rc.MaturityDate;
      cr.StageDates[crop::stage::kHarvest] = rc.MaturityDate;
      return;
    case 'R':
      // Not an equality, so a date already passed still ends the season.
      harvest = first.Date <= rc.Today;
      break;
    case 'D':
      harvest = first.Date <= rc.DaysAfterPlanting;
      break;
    case 'G':
      harvest = cr.StageDates[first.Stage] == rc.Today;
      break;
    case 'A': {
      if (rc.MaturityDate == control::kNoDateYet || rc.MaturityDate > rc.Today) return;
      if (rc.Today == rc.MaturityDate) {
        // The window opens from this day's call alone, and harvest waits until at least the next
        // day, even with a delay of 0.
        d.HarvestWindowOpen = util::AddDays(rc.MaturityDate, x.HarvestDaysAfterMaturity);
        return;
      }
      if (rc.Today < d.HarvestWindowOpen) return;
      // Past the last date the crop is harvested whatever the soil water, after the message.
      if (x.HarvestLastDate < rc.Today) {
        WriteWindow(kHarvestWindowMessage, d.HarvestWindowOpen, x.HarvestLastDate, msg);
        harvest = true;
      } else {
        // The harvest test shares the depth and water limits of the planting window.
        real A = AvailableWaterPct(x.Soil, sw, x.PlantingSwDepth);
        harvest = A >= x.PlantingSwLow && A <= x.PlantingSwHigh;
      }
      break;
    }
    default:
      util::StopProgram(std::string(kHarvestCodeMessage));
  }
  if (harvest) {
    rc.SimEnd = rc.Today;
    cr.StageDates[crop::stage::kHarvest] = rc.Today;
  }
}

}  // namespace paddy::input

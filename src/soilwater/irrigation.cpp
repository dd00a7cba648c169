// Irrigation scheduling: the amount of the day from the irrigation records
// (by date or by days after planting), the automatic rules that watch the
// available water of the top soil, or the flood management of a flooded
// regime; and the applied-irrigation list those amounts are written to.
#include <algorithm>

#include "soilwater/steps.h"

namespace paddy::soilwater {
namespace {

// The automatic rule has no date limits: it irrigates whenever the
// available water of the judged depth is at or below the threshold.
bool AutomaticDue(const input::Experiment& x, const SoilWater& sw) {
  return sw.AvailableFraction <= x.IrrigationThreshold * 0.01f;
}

}  // namespace

real AutomaticAmount(const crop::Setup& set) {
  return set.AutoIrrigationAmount > 0 ? set.AutoIrrigationAmount : 10.0f;
}

real IrrigationOfDate(const AppliedIrrigation& ap, YearDay key, bool& found) {
  found = false;
  for (int i = 1; i <= ap.Count; ++i) {
    if (ap.Entry[i].Date > key) break;
    if (ap.Entry[i].Date == key) {
      found = true;
      return ap.Entry[i].Value;
    }
  }
  return 0;
}

void AppendIrrigation(AppliedIrrigation& ap, YearDay date, real amount) {
  // Sized for every record, a top-up entry and two entries a day of the
  // longest season; a fuller list is a broken invariant.
  if (ap.Count >= kMaxAppliedIrrigations) throw InternalError("applied-irrigation list full");
  ++ap.Count;
  ap.Entry[ap.Count] = {date, amount};
}

void AddToIrrigationOfDay(AppliedIrrigation& ap, YearDay date, real amount) {
  if (ap.Count == 0 || ap.Entry[ap.Count].Date != date) AppendIrrigation(ap, date, 0);
  ap.Entry[ap.Count].Value += amount;
}

real ScheduleIrrigation(const control::RunControl& rc, const input::Experiment& x,
                        const weather::DailyWeather& wx, crop::Setup& set, SoilWater& sw, Flood& fl,
                        AppliedIrrigation& ap, IrrigationTotals& irr) {
  const real efficiency = x.IrrigationEfficiency;
  const auto applied = [&](real A) { return efficiency > 0 ? A * efficiency : A; };
  if (crop::FloodManagedRegime(set.WaterRegime)) {
    const real A = FloodManagement(rc, x, wx.Rain, set, sw, fl, ap);
    if (A > 0) {
      irr.IrrigationCount += 1;
      irr.CumIrrigation += A;
    }
    return applied(A);
  }

  real A = 0;
  bool found = false;
  const auto automatic = [&](char rule) {
    if (!AutomaticDue(x, sw)) return;
    A = rule == 'A' ? std::max(0.0f, sw.IrrigationDeficit * 10 + 5) : AutomaticAmount(set);
    AppendIrrigation(ap, rc.Today, A);
  };
  // "P" and "W" follow the records up to the date of the last one, then
  // the automatic rule (from the first day when there are no records).
  const auto afterLastRecord = [&] {
    return ap.RecordCount == 0 || rc.Today > ap.Entry[ap.RecordCount].Date;
  };
  switch (x.IrrigationCode) {
    case 'R':
      A = IrrigationOfDate(ap, rc.Today, found);
      if (A <= 0.01f) A = 0;
      break;
    case 'D':
      A = IrrigationOfDate(ap, rc.DaysAfterPlanting, found);
      if (A <= 0.01f) A = 0;
      break;
    case 'A':
    case 'F':
      automatic(x.IrrigationCode);
      break;
    case 'P':
    case 'W':
      A = IrrigationOfDate(ap, rc.Today, found);
      if (!found && afterLastRecord()) automatic(x.IrrigationCode == 'P' ? 'A' : 'F');
      break;
    default:
      break;
  }
  if (A > 0) {
    irr.IrrigationCount += 1;
    irr.CumIrrigation += A;
  }
  return applied(A);
}

}  // namespace paddy::soilwater

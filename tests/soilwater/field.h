// A small field built in code for the soil water tests: a profile of a few
// layers with the settings the water balance reads, a plain day of weather,
// and a run that steps the field one day at a time as the daily loop does.
#pragma once

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "soilwater/soilwater.h"
#include "soilwater/steps.h"
#include "util/calendar.h"

namespace paddy::soilwater::test {

struct LayerValues {
  real Thickness;                           // (cm)
  real LowerLimit, UpperLimit, Saturation;  // (cm3/cm3)
  real Water;                               // (cm3/cm3) initial content
  real SatConductivity = 0;                 // (cm/h) 0 = not limited
  real BulkDensity = 1.3f;                  // (g/cm3)
};

// An upland field with water simulated, Priestley-Taylor, the hydrology
// method "R" and no irrigation; a test changes what it needs.
inline input::Experiment Field(std::initializer_list<LayerValues> layers) {
  input::Experiment x;
  x.WaterSwitch = 'Y';
  x.NitrogenSwitch = 'N';
  x.EtMethod = 'R';
  x.HydrologyMethod = 'R';
  x.IrrigationCode = 'N';
  x.InitialConditions = 'M';
  x.CropCode = "RI";
  x.IrrigationEfficiency = 1;
  x.IrrigationThreshold = 50;
  input::SoilProfile& soil = x.Soil;
  int L = 0;
  real bottom = 0;
  for (const LayerValues& s : layers) {
    ++L;
    bottom += s.Thickness;
    soil.LayerThickness[L] = s.Thickness;
    soil.LayerBottom[L] = bottom;
    soil.LowerLimit[L] = s.LowerLimit;
    soil.UpperLimit[L] = s.UpperLimit;
    soil.Saturation[L] = s.Saturation;
    soil.SatConductivity[L] = s.SatConductivity;
    soil.BulkDensity[L] = s.BulkDensity;
    x.InitialSoilWater[L] = s.Water;
  }
  soil.LayerCount = L;
  soil.ProfileDepth = bottom;
  soil.SoilAlbedo = 0.13f;
  soil.Stage1Limit = 6;
  soil.DrainageRate = 0.5f;
  soil.CurveNumber = 70;
  x.InitialLayerCount = L;
  return x;
}

// A warm, dry day.
inline weather::DailyWeather PlainDay(real rain = 0) {
  weather::DailyWeather wx;
  wx.SolarRad = 20;
  wx.TempMax = 30;
  wx.TempMin = 20;
  wx.TempAvg = 25;
  wx.DewPoint = 18;
  wx.WindRun = 100;
  wx.Cloudiness = 0.3f;
  wx.Co2Ppm = 330;
  wx.Rain = rain;
  return wx;
}

// The state of one field and the run control around it. The constructor
// does what the year's set-up does before the first day (flood lists,
// initial water); day() runs one day as the daily loop does with water
// simulated: the initialisation on the first day, then the day's water.
struct FieldRun {
  explicit FieldRun(const input::Experiment& field, YearDay start = 95100) : x(field) {
    rc.SimStart = start;
    rc.Today = util::AddDays(start, -1);
    rc.PlantingDate = 999999;
    set.AutoIrrigationAmount = 10;
    station.Latitude = 10;
    station.WindHeight = 2;
    wx = PlainDay();
    BuildFloodLists(x, fl, ap);
    sw.SoilWater = x.InitialSoilWater;
    sw.WaterTableDepth = x.InitialWaterTableDepth;
  }

  // A crop of fixed leaf area and rooting planted the day before the start.
  void plantCrop(real lai, std::initializer_list<real> rootLengthDensity) {
    rc.PlantingDate = util::AddDays(rc.SimStart, -1);
    cr.LeafAreaIndex = lai;
    int L = 0;
    for (real r : rootLengthDensity) cr.RootLengthDensity[++L] = r;
  }

  void day() {
    rc.Today = util::AddDays(rc.Today, 1);
    rc.DayOfYear = util::SplitYearDay(rc.Today).day;
    rc.DaysAfterStart = std::max(0, util::DaysBetween(rc.SimStart, rc.Today));
    rc.DaysAfterPlanting =
        rc.PlantingDate == 999999 ? 0 : std::max(0, util::DaysBetween(rc.PlantingDate, rc.Today));
    rc.CanopyCover = cr.LeafAreaIndex <= 3 ? 1 - std::exp(-cr.LeafAreaIndex) : 1;
    if (rc.Today == rc.SimStart) InitialiseWater(x, sw);
    WaterState water{sw, stress, fl, ap, irr};
    DailyWater({rc, x, sp, cr, station}, wx, set, water, n);
  }

  // (mm) the closing error of the season's water balance with an
  // irrigation efficiency of 1, as the water balance report prints it.
  double FinalBalance() const {
    return double(irr.CumIrrigation) + sw.CumPrecip - sw.CumDrainage - sw.CumRunoff - sw.CumPercolation -
           sw.CumFloodEvap - sw.CumSoilEvap - sw.CumTranspiration - fl.FloodDepth - sw.TotalSoilWater * 10.0 +
           sw.InitialTotalSoilWater * 10.0;
  }

  control::RunControl rc;
  input::Experiment x;
  input::SpeciesParams sp;
  crop::Crop cr;
  crop::Setup set;
  weather::DailyWeather wx;
  weather::WeatherStation station;
  SoilWater sw;
  WaterStress stress;
  Flood fl;
  AppliedIrrigation ap;
  IrrigationTotals irr;
  soiln::SoilN n;
};

// (cm) the water of the profile, summed now.
inline double ProfileWater(const input::SoilProfile& soil, const SoilWater& sw) {
  double total = 0;
  for (int L = 1; L <= soil.LayerCount; ++L) total += sw.SoilWater[L] * soil.LayerThickness[L];
  return total;
}

}  // namespace paddy::soilwater::test

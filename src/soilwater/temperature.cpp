// Soil temperature of every layer from a damped, lagged annual temperature
// wave: the mean surface temperature of the last five days shifts the wave
// and the soil's water content sets the damping depth. No heat balance.
#include <cmath>

#include "soilwater/soilwater.h"
#include "soilwater/steps.h"

namespace paddy::soilwater {
namespace {

constexpr int kSpinUpDays = 7;  // steps with the first day's weather before a fresh start

}  // namespace

void TemperatureStep(int dayOfYear, const input::SoilProfile& soil, const SoilWater& sw,
                     const weather::DailyWeather& wx, const weather::WeatherStation& station,
                     SoilTemperature& st) {
  const real A = (dayOfYear - st.HottestDay) * 0.0174f;  // (radians) day angle
  Arr<real, 5>& H = st.SurfaceTempHistory;
  st.SurfaceTempSum -= H[5];
  for (int i = 5; i >= 2; --i) H[i] = H[i - 1];
  H[1] = st.TempAlbedo * H[1] +
         (1 - st.TempAlbedo) * (wx.TempAvg + (wx.TempMax - wx.TempAvg) * std::sqrt(0.03f * wx.SolarRad));
  st.SurfaceTempSum += H[1];

  const real P = sw.AvailableSoilWater > 0 ? sw.AvailableSoilWater : 0.01f;  // (cm)
  const real WC = P / (st.WaterScale * st.TempProfileDepth * 10);
  const real ratio = (1 - WC) / (1 + WC);
  const real F = st.WaterDamping(st.DampingLog * ratio * ratio, util::Exp);
  const real DD = F * st.DampingDepthMax;  // (mm) damping depth
  const real amp = station.TempAnnualAmp, mean = station.TempAnnualMean;
  const real TA = st.SurfaceTempSum / 5 - (amp * 0.5f * std::cos(A) + mean);
  for (int L = 1; L <= soil.LayerCount; ++L) {
    const real ZD = -st.LayerMidDepth[L] / DD;
    st.SoilTemp[L] = mean + (amp * 0.5f * std::cos(A + ZD) + TA) * st.DepthDamping[L](ZD, util::Exp);
  }
}

void InitialiseTemperature(const control::RunControl& rc, const input::Experiment& x, const SoilWater& sw,
                           const weather::DailyWeather& wx, weather::WeatherStation& station,
                           SoilTemperature& st) {
  const input::SoilProfile& soil = x.Soil;
  const int LayerCount = soil.LayerCount;
  st.HottestDay = station.Latitude >= 0 ? 200 : 20;
  real D = 0;  // (mm) depth walked
  real bulkSum = 0;
  for (int L = 1; L <= LayerCount; ++L) {
    st.LayerMidDepth[L] = D + soil.LayerThickness[L] * 5;
    D += soil.LayerThickness[L] * 10;
    bulkSum += soil.BulkDensity[L];
  }
  st.TempProfileDepth = D;
  const real ABD = bulkSum / LayerCount;  // plain mean over the layers
  const real FX = ABD / (ABD + 686 * std::exp(-5.63f * ABD));
  st.DampingDepthMax = 1000 + 2500 * FX;
  st.WaterScale = 0.356f - 0.144f * ABD;
  st.DampingLog = std::log(500 / st.DampingDepthMax);
  st.TempAlbedo = soil.SoilAlbedo;
  // Stations without an annual mean or amplitude run with 20 and 5 degC.
  if (station.TempAnnualMean <= 0) station.TempAnnualMean = 20;
  if (station.TempAnnualAmp <= 0) station.TempAnnualAmp = 5;
  if (x.InitialConditions != 'M') return;  // a taken-over state keeps its history
  st.SurfaceTempHistory.fill(wx.TempAvg);
  st.SurfaceTempSum = 5 * wx.TempAvg;
  for (int L = 1; L <= LayerCount; ++L) st.SoilTemp[L] = wx.TempAvg;
  for (int i = 1; i <= kSpinUpDays; ++i) TemperatureStep(rc.DayOfYear, soil, sw, wx, station, st);
}

void DailyTemperature(const control::RunControl& rc, const input::Experiment& x, const SoilWater& sw,
                      const weather::DailyWeather& wx, const weather::WeatherStation& station,
                      SoilTemperature& st) {
  TemperatureStep(rc.DayOfYear, x.Soil, sw, wx, station, st);
}

}  // namespace paddy::soilwater

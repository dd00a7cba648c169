// The stochastic weather generators: a two-state Markov chain for wet days, a
// gamma deviate for the rain amount, and correlated normal residuals of Tmax,
// Tmin and radiation scaled by monthly means interpolated to the day. Method
// "W" reads the monthly parameters, method "S" derives them from five monthly
// means. The random numbers come from an exact integer generator.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <string_view>

#include "util/calendar.h"
#include "util/datalines.h"
#include "util/error.h"
#include "util/layout.h"
#include "weather/weather.h"

namespace paddy::weather {
namespace {

constexpr util::Layout kClimaLine{"6X,2F9.0"};
constexpr util::Layout kWgenLine{"I6,14(1X,F5.0)"};
constexpr util::Layout kMonthLine{"I6,5(1X,F5.0)"};

// Days of each month as the generators count them (February always 28).
constexpr Arr<int, 12> kMonthDays = [] {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  Arr<int, 12> a;
  for (int m = 1; m <= 12; ++m) a[m] = days[m - 1];
  return a;
}();

using Matrix3 = Arr<Arr<real, 3>, 3>;
constexpr Matrix3 MatrixOf(const real (&v)[3][3]) {
  Matrix3 a;
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 3; ++j) a[i][j] = v[i - 1][j - 1];
  return a;
}
// Residual matrices, rows and columns in the order Tmax, Tmin, radiation:
// today's residuals from yesterday's (A) and from three fresh normal
// deviates (B).
constexpr Matrix3 kA =
    MatrixOf({{0.567f, 0.086f, -0.002f}, {0.253f, 0.504f, -0.050f}, {-0.006f, -0.039f, 0.244f}});
constexpr Matrix3 kB = MatrixOf({{0.781f, 0, 0}, {0.328f, 0.637f, 0}, {0.238f, -0.341f, 0.873f}});

constexpr real kMonthAngle = 0.5235984f;  // (radians) one twelfth of the year

// A generator parameter file being read, with the key its errors carry.
struct ParamFile {
  const input::FileRef& ref;
  std::string_view key;
  int& lineNo;
  util::InFile f;
  std::string line;

  [[noreturn]] void fail(int number) const { util::ReportError(key, number, ref.Name.view(), lineNo); }

  void open() {
    lineNo = 1;
    if (!f.open(ref.full(), key)) fail(util::kCannotOpen);
  }
  void findSection(std::string name) {
    if (!util::FindSection(f, name, lineNo)) fail(-1);
  }
  // The next line of the section, which must be a data line.
  void readDataLine() {
    if (util::ReadDataLine(f, lineNo, line) != util::kDataLine) fail(-1);
  }
  // "*CLIMA": latitude and longitude of the site; the file is then rewound.
  void readClima(WeatherStation& st) {
    findSection("*CLIMA");
    readDataLine();
    if (!kClimaLine.read(line, {st.Latitude, st.Longitude})) fail(util::kBadNumber);
    if (std::fabs(st.Latitude) > 90) fail(7);
    f.rewind();
  }
};

// Each month's correction keeps the mean of the straight lines drawn between
// the middles of the months equal to the month's own value.
void ComputeCorrections(Generator& g) {
  const auto& P = g.MonthlyParams;
  for (int j = 1; j <= 12; ++j) {
    int before = j == 1 ? 12 : j - 1, after = j == 12 ? 1 : j + 1;
    for (int k = 1; k <= kGenColumns; ++k)
      g.MonthlyCorrection[j][k] = P[j][k] - (2 * P[j][k] + P[before][k] + P[after][k]) * 0.25f;
  }
}

// Today's parameters: the line between the middles of the month before
// GenMonth and GenMonth, plus the correction of today's calendar month.
void DailyParamsOfDay(int year, int dayOfYear, Generator& g) {
  real x = static_cast<real>(dayOfYear) / static_cast<real>(util::DaysInYear(year)) * 12;
  real f = x - (static_cast<real>(g.GenMonth) - 1.5f);
  if (f > 12) f -= 12;
  int p = g.GenMonth == 1 ? 12 : g.GenMonth - 1;
  int n = CalendarMonth(g);
  for (int k = 1; k <= kGenColumns; ++k) {
    real v = g.MonthlyParams[p][k] + (g.MonthlyParams[g.GenMonth][k] - g.MonthlyParams[p][k]) * f;
    g.DailyParams[k] = v + g.MonthlyCorrection[n][k];
  }
  g.DailyParams[kGammaShape] = std::min(g.DailyParams[kGammaShape], 0.998f);
  g.DailyParams[kGammaScale] = std::max(g.DailyParams[kGammaScale], 1.1f);
  g.DailyParams[kProbWetAfterDry] = std::clamp(g.DailyParams[kProbWetAfterDry], 0.0f, 1.0f);
  g.DailyParams[kProbWetAfterWet] = std::clamp(g.DailyParams[kProbWetAfterWet], 0.0f, 1.0f);
}

// Rain of a wet day (mm): a gamma deviate by rejection, at least 0.1 mm.
real GammaRain(real shape, real scale, Arr<int, 4>& rs) {
  // A shape corrected down to 0 or below leaves only the second term.
  const bool firstTermZero = shape <= 0;
  real a = firstTermZero ? 0 : 1 / shape;
  real b = 1 / (1 - shape);
  real t1 = firstTermZero ? 0 : std::exp(-18.42f / a);
  real t2 = std::exp(-18.42f / b);
  real s1 = 0, s2 = 0;
  do {
    real u1 = NextUniform(rs), u2 = NextUniform(rs);
    s1 = (firstTermZero || u1 <= t1) ? 0 : std::pow(u1, a);
    s2 = u2 <= t2 ? 0 : std::pow(u2, b);
  } while (s1 + s2 > 1);
  real u3 = NextUniform(rs);
  if (s1 + s2 <= 0) return 0.1f;
  real z = s1 / (s1 + s2);
  real rain = -z * std::log(u3) * scale;
  return rain < 0.1f ? 0.1f : rain;
}

// A standard normal deviate within 2.5 standard deviations (Box-Muller).
real NormalDeviate(Arr<int, 4>& rs) {
  while (true) {
    real u1 = NextUniform(rs), u2 = NextUniform(rs);
    real e = std::sqrt(-2 * std::log(u1)) * std::cos(6.28318f * u2);
    if (std::fabs(e) <= 2.5f) return e;
  }
}

void WeatherFromParams(int dayOfYear, real latitude, Generator& g, DailyWeather& day) {
  const Arr<real, 14>& P = g.DailyParams;
  real Rmax = ExtraterrestrialRad(dayOfYear, latitude);
  real upper = 0.8f * Rmax, lower = 0.2f * upper;

  real u = NextUniform(g.RandomState);
  bool wet = (g.PrevDayWet == 0 && u < P[kProbWetAfterDry]) || (g.PrevDayWet == 1 && u < P[kProbWetAfterWet]);
  day.Rain = wet ? GammaRain(P[kGammaShape], P[kGammaScale], g.RandomState) : 0;
  wet = day.Rain != 0;
  real SradMean = wet ? P[kSradMeanWet] : P[kSradMeanDry], SradSd = wet ? P[kSradSdWet] : P[kSradSdDry];
  real TmaxMean = wet ? P[kTmaxMeanWet] : P[kTmaxMeanDry], TmaxSd = wet ? P[kTmaxSdWet] : P[kTmaxSdDry];

  Arr<real, 3> e, r;
  for (int i = 1; i <= 3; ++i) e[i] = NormalDeviate(g.RandomState);
  for (int i = 1; i <= 3; ++i) {
    r[i] = 0;
    for (int j = 1; j <= 3; ++j) r[i] += kA[i][j] * g.Residuals[j] + kB[i][j] * e[j];
  }
  day.TempMax = TmaxMean + TmaxSd * r[1];
  day.TempMin = P[kTminMean] + P[kTminSd] * r[2];
  day.SolarRad = std::min(std::max(SradMean + SradSd * r[3], lower), upper);
  if (day.TempMin > day.TempMax) std::swap(day.TempMin, day.TempMax);

  g.PrevDayWet = wet ? 1 : 0;
  g.Residuals = r;
}

bool IsOneOf(char c, std::string_view letters) {
  return letters.find(c) != std::string_view::npos;
}

}  // namespace

void Reseed(int randomSeed, Arr<int, 4>& randomState) {
  randomState[1] = randomSeed > 0 ? randomSeed : 2510;
  randomState[2] = 7692;
  randomState[3] = 2456;
  randomState[4] = 3765;
}

bool IsSeededState(const Arr<int, 4>& rs) {
  long long N = 0, scale = 1;
  const long long kScale[4] = {1000, 100, 1000, 100};
  for (int i = 1; i <= 4; ++i) {
    if (rs[i] < 0 || rs[i] > kRandomPartMax[i - 1]) return false;
    N += rs[i] * scale;
    scale *= kScale[i - 1];
  }
  constexpr long long kMostShared = 125000;  // the most the state of a five-digit seed shares with 10^10
  return N == 0 || std::gcd(N, scale) <= kMostShared;
}

real NextUniform(Arr<int, 4>& rs) {
  // Exact in 32-bit integers. Within the digit ranges every t is at most
  // 3998; from a fresh seed (S1 of at most five digits, S2..S4 = 7692, 2456,
  // 3765) at most 299997, so every t stays far below 2^31.
  const int S1 = rs[1], S2 = rs[2];
  int t1 = 3 * S1;
  rs[1] = t1 % 1000;
  int t2 = 3 * S2 + t1 / 1000;
  rs[2] = t2 % 100;
  int t3 = 3 * rs[3] + S1 + t2 / 100;
  rs[3] = t3 % 1000;
  int t4 = 3 * rs[4] + S2 + t3 / 1000;
  rs[4] = t4 % 100;
  const real S1n = static_cast<real>(rs[1]), S2n = static_cast<real>(rs[2]);
  const real S3n = static_cast<real>(rs[3]), S4n = static_cast<real>(rs[4]);
  return (((S1n * 0.001f + S2n) * 0.01f + S3n) * 0.001f + S4n) * 0.01f;
}

void AdvanceGenMonth(YearDay today, bool firstDay, Generator& g) {
  int y = util::SplitYearDay(today).year;
  if (firstDay || today > g.NextMidMonth) {
    if (firstDay) {
      g.GenMonth = 1;
      while (today > util::JoinYearDay(y, util::MidMonthDay(y, g.GenMonth)))
        util::AddMonths(y, g.GenMonth, 1);
    } else {
      util::AddMonths(y, g.GenMonth, 1);
    }
    g.InGenMonth = 0;
    g.NextMidMonth = util::JoinYearDay(y, util::MidMonthDay(y, g.GenMonth));
    util::AddMonths(y, g.GenMonth, -1);
    g.MonthEndMark = util::JoinYearDay(y, util::MonthEndDay(y, g.GenMonth));
    util::AddMonths(y, g.GenMonth, 1);
  }
  if (today > g.MonthEndMark) {
    g.InGenMonth = 1;
    g.MonthEndMark = util::JoinYearDay(y, util::MonthEndDay(y, g.GenMonth));
  }
}

int CalendarMonth(const Generator& g) {
  int n = g.GenMonth + g.InGenMonth - 1;
  if (n == 0) return 12;
  if (n == 13) return 1;
  return n;
}

real ExtraterrestrialRad(int dayOfYear, real latitude) {
  real d = static_cast<real>(dayOfYear);
  real delta = -23.45f * std::cos((d + 10) * 6.28318f / 365);
  real SS = std::sin(delta * kRadPerDegree) * std::sin(latitude * kRadPerDegree);
  real CC = std::cos(delta * kRadPerDegree) * std::cos(latitude * kRadPerDegree);
  real e = std::clamp(SS / CC, -1.0f, 1.0f);
  real D = (std::asin(e) * 24 / kPi + 12) * SS + CC * 7.6394434f * std::sqrt(1 - e * e);
  return D * 3600 * 1370 * (1 + 0.033f * std::cos(d * 6.28318f / 365)) / 1e6f;
}

Harmonic FourierFit(const Arr<real, 12>& v) {
  real a = 0, b = 0, sum = 0;
  for (int m = 1; m <= 12; ++m) {
    real t = (static_cast<real>(m) - 0.5f) * kMonthAngle;
    a += v[m] * std::cos(t) / 6;
    b += v[m] * std::sin(t) / 6;
    sum += v[m];
  }
  Harmonic h;
  h.Phase = std::atan2(b, a);
  if (h.Phase < 0) h.Phase += 6.28318f;
  h.Mean = sum / 12;
  h.Amplitude = a / std::cos(h.Phase);
  return h;
}

void ReadWgenParams(const input::FileRef& file, WeatherStation& station, Generator& g, int& lineNo) {
  ParamFile pf{file, "WGENIN", lineNo, {}, {}};
  pf.open();
  pf.readClima(station);
  pf.findSection("*WGEN ");
  for (int m = 1; m <= 12; ++m) {
    pf.readDataLine();
    Arr<real, 14>& P = g.MonthlyParams[m];
    int month = 0;
    real G = 0, R = 0, PWD = 0, N = 0;  // gamma shape, rain total (mm), wet after dry, rain days
    if (!kWgenLine.read(pf.line,
                        {month, P[1], P[2], P[3], P[4], P[5], P[6], P[7], P[8], P[9], P[10], G, R, PWD, N}))
      pf.fail(util::kBadNumber);
    if (OutsideAirRange(P[kTmaxMeanDry]) || OutsideAirRange(P[kTmaxMeanWet]) || OutsideAirRange(P[kTminMean]))
      pf.fail(7);
    if (N == 0 || R == 0) {
      P[kGammaShape] = 0.44f;
      P[kGammaScale] = 0;
      P[kProbWetAfterDry] = 0;
      P[kProbWetAfterWet] = 0;
    } else {
      real w = N / static_cast<real>(kMonthDays[m]);  // fraction of wet days
      P[kProbWetAfterWet] = std::clamp(1 - (1 - w) * PWD / w, 0.0f, 1.0f);
      P[kGammaShape] = std::clamp(G, 0.01f, 0.998f);
      P[kGammaScale] = std::max((R / N) / P[kGammaShape], 0.0f);
      P[kProbWetAfterDry] = PWD;
    }
  }
  ComputeCorrections(g);
}

void ReadMonthlyMeans(const input::FileRef& file, WeatherStation& station, Generator& g, int& lineNo) {
  ParamFile pf{file, "SIMMIN", lineNo, {}, {}};
  pf.open();
  pf.readClima(station);
  pf.findSection("*MONTH");
  Arr<real, 12> S, X, N, w;  // means of radiation, Tmax, Tmin; fraction of wet days
  real W = 0, P = 0;         // annual means of the wet fraction and of the chance of wet after dry
  for (int m = 1; m <= 12; ++m) {
    pf.readDataLine();
    Arr<real, 14>& M = g.MonthlyParams[m];
    int month = 0;
    real R = 0, Nd = 0;  // rain total (mm), rain days
    if (!kMonthLine.read(pf.line, {month, S[m], X[m], N[m], R, Nd})) pf.fail(util::kBadNumber);
    if (OutsideAirRange(X[m]) || OutsideAirRange(N[m])) pf.fail(7);
    if (Nd == 0 || R == 0) {
      w[m] = 0;
      M[kProbWetAfterDry] = 0;
      M[kProbWetAfterWet] = 0;
      M[kGammaShape] = 0.44f;
      M[kGammaScale] = 0;
    } else {
      w[m] = Nd / static_cast<real>(kMonthDays[m]);
      M[kProbWetAfterDry] = 0.75f * w[m];
      M[kProbWetAfterWet] = std::clamp(1 - (1 - w[m]) * M[kProbWetAfterDry] / w[m], 0.0f, 1.0f);
      real q = R / Nd;  // (mm) mean rain of a wet day
      M[kGammaScale] = std::max(1.83f * q - 2.16f, 0.01f);
      M[kGammaShape] = std::clamp(q / M[kGammaScale], 0.01f, 0.998f);
    }
    W += w[m] / 12;
    P += M[kProbWetAfterDry] / 12;
  }

  Harmonic Sh = FourierFit(S);
  real Rl = Sh.Mean * 23.87f;
  real dR = std::fabs(410 - 3.21f * station.Latitude - 0.35f * Rl);
  real SradDryBase = (Rl + W * dR) * 0.04189f;
  real SradWetBase = (Rl - (1 - W) * dR) * 0.04189f;
  Harmonic Xh = FourierFit(X);
  real dT = std::fabs(9.67f - 27.4f * P) * 5 / 9;
  real TmaxDryBase = Xh.Mean + W * dT;
  real TmaxWetBase = Xh.Mean - (1 - W) * dT;

  for (int m = 1; m <= 12; ++m) {
    Arr<real, 14>& M = g.MonthlyParams[m];
    real t = (static_cast<real>(m) - 0.5f) * kMonthAngle;
    real cS = std::cos(t - Sh.Phase), cX = std::cos(t - Xh.Phase);
    M[kSradMeanDry] = SradDryBase + Sh.Amplitude * cS;
    M[kSradMeanWet] = SradWetBase + Sh.Amplitude * cS;
    M[kSradSdDry] = M[kSradMeanDry] * std::max(0.06f, 0.24f - 0.08f * cS);
    M[kSradSdWet] = M[kSradMeanWet] * std::max(0.06f, 0.48f - 0.13f * cS);
    M[kTmaxMeanDry] = TmaxDryBase + Xh.Amplitude * cX;
    M[kTmaxMeanWet] = TmaxWetBase + Xh.Amplitude * cX;
    M[kTmaxSdDry] = std::max(0.5f, 5.8f - 0.09f * M[kTmaxMeanDry]);
    M[kTmaxSdWet] = std::max(0.5f, 5.8f - 0.09f * M[kTmaxMeanWet]);
    M[kTminMean] = N[m];
    M[kTminSd] = std::max(0.5f, 5.2f - 0.13f * N[m]);
  }
  ComputeCorrections(g);
}

void GenerateDay(const control::RunControl& rc, const input::Experiment& x, WeatherStation& station,
                 DailyWeather& day, Generator& g, int& lineNo) {
  const util::YearAndDay yd = util::SplitYearDay(rc.Today);
  const bool firstDay = rc.Today == rc.SimStart;
  if (firstDay) {
    // A sequence of years or of chained runs continues the random numbers, so
    // that every year gets its own weather. A program that has never seeded
    // them (a chained run after the first, in a fresh process) seeds them
    // too: an all-zero state would give 0 for ever.
    const bool reseed = (IsOneOf(rc.RunMode, "IANGS") && rc.YearIndex == 1) ||
                        (IsOneOf(rc.RunMode, "QF") && rc.RunNumber == 1);
    const auto& rs = g.RandomState;
    const bool neverSeeded = rs[1] == 0 && rs[2] == 0 && rs[3] == 0 && rs[4] == 0;
    if (reseed || neverSeeded) Reseed(x.RandomSeed, g.RandomState);
    if (x.WeatherMethod == 'W') {
      ReadWgenParams(x.WeatherFile, station, g, lineNo);
    } else if (x.WeatherMethod == 'S') {
      ReadMonthlyMeans(x.WeatherFile, station, g, lineNo);
    } else {
      util::ReportError("WGEN", 1, "", 0);
    }
    g.Residuals.fill(0);
    g.PrevDayWet = 0;
  }
  AdvanceGenMonth(rc.Today, firstDay, g);
  DailyParamsOfDay(yd.year, yd.day, g);
  WeatherFromParams(yd.day, station.Latitude, g, day);
  day.DewPoint = day.TempMin + 2.0f;
  day.WindRun = 86.4f;
}

}  // namespace paddy::weather

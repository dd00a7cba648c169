// Weather generators: the integer random numbers and the re-seeding rule, the
// month bookkeeping and the daily interpolation, the "W" and "S" parameter
// readers with their errors, and the bounds every generated day keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/test_support.h"
#include "util/calendar.h"
#include "weather/weather_fixture.h"

namespace paddy::weather {
namespace {

using test::Refusal;
using test::Report;

// From the default seed (2510, 7692, 2456, 3765), by the integer rule: the
// first call gives t1 = 7530, t2 = 23076 + 7, t3 = 7368 + 2510 + 230,
// t4 = 11295 + 7692 + 10, so (530, 83, 108, 97) = 0.9710883530; each later
// value is the ten-digit number times 100003 modulo 10^10.
TEST(NextUniform, DefaultSeedSeries) {
  struct Step {
    int S1, S2, S3, S4;
    double u;
  };
  constexpr Step kSeries[] = {
      {530, 83, 108, 97, 0.9710883530}, {590, 50, 856, 74, 0.7485650590}, {770, 51, 159, 75, 0.7515951770},
      {310, 55, 248, 77, 0.7724855310}, {930, 65, 55, 87, 0.8705565930},
  };
  Arr<int, 4> rs;
  Reseed(0, rs);
  for (const Step& s : kSeries) {
    real u = NextUniform(rs);
    EXPECT_EQ(rs[1], s.S1);
    EXPECT_EQ(rs[2], s.S2);
    EXPECT_EQ(rs[3], s.S3);
    EXPECT_EQ(rs[4], s.S4);
    EXPECT_NEAR(u, s.u, 1e-7);
  }
}

TEST(NextUniform, SeedSetsTheFirstPart) {
  Arr<int, 4> a, b;
  Reseed(-5, a);
  EXPECT_EQ(a[1], 2510);
  Reseed(1234, b);
  EXPECT_EQ(b[1], 1234);
  EXPECT_EQ(b[2], 7692);
  EXPECT_EQ(b[3], 2456);
  EXPECT_EQ(b[4], 3765);
  // 1234 x 3 = 3702: S1 702, S2 = 23076 + 3 -> 79, S3 = 7368 + 1234 + 230 -> 832,
  // S4 = 11295 + 7692 + 8 -> 95.
  NextUniform(b);
  EXPECT_EQ(b[1], 702);
  EXPECT_EQ(b[2], 79);
  EXPECT_EQ(b[3], 832);
  EXPECT_EQ(b[4], 95);
}

// From the edges of the state's digit ranges, and from fresh seeds of up to
// five digits, each step is the ten-digit number times 100003 modulo 10^10,
// worked out here in 64-bit integers: no step overflows (the sanitizer build
// would stop) or drops a digit, and every step leaves the parts within their
// digits, as a hand-over must hold them.
TEST(NextUniform, ExactFromEveryEdgeOfItsRange) {
  auto state = [](int s1, int s2, int s3, int s4) {
    Arr<int, 4> rs;
    rs[1] = s1, rs[2] = s2, rs[3] = s3, rs[4] = s4;
    return rs;
  };
  auto fresh = [](int seed) {
    Arr<int, 4> rs;
    Reseed(seed, rs);
    return rs;
  };
  constexpr long long kTen = 10000000000LL;
  auto number = [&](const Arr<int, 4>& rs) {
    return (rs[1] + 1000LL * rs[2] + 100000LL * rs[3] + 100000000LL * rs[4]) % kTen;
  };
  const Arr<int, 4> starts[] = {state(999, 99, 999, 99),
                                state(999, 0, 0, 0),
                                state(0, 99, 0, 0),
                                state(0, 0, 999, 0),
                                state(0, 0, 0, 99),
                                state(1, 0, 0, 0),
                                state(0, 0, 0, 50),
                                fresh(99999),
                                fresh(1),
                                fresh(0)};
  for (Arr<int, 4> rs : starts) {
    long long N = number(rs);
    const long long first = N;
    for (int step = 1; step <= 2000; ++step) {
      const real u = NextUniform(rs);
      N = N * 100003 % kTen;
      ASSERT_EQ(number(rs), N) << "from " << first << ", step " << step;
      for (int i = 1; i <= 4; ++i) ASSERT_LE(rs[i], kRandomPartMax[i - 1]) << "from " << first;
      ASSERT_NEAR(u, static_cast<double>(N) / kTen, 1e-7) << "from " << first << ", step " << step;
    }
  }
}

// The states a seed leads to: the first state of every seed the experiment
// file can give, and every state after it; not a part beyond its digits, nor
// a state that shares more than 2^3 x 5^6 with 10^10 (5,000,000,000 stays
// where it is; 6,250,000,000 goes round in four steps in which a wet day's
// gamma deviate never ends).
TEST(NextUniform, StatesASeedLeadsTo) {
  for (int seed = -9999; seed <= 99999; ++seed) {
    Arr<int, 4> rs;
    Reseed(seed, rs);
    NextUniform(rs);
    ASSERT_TRUE(IsSeededState(rs)) << "seed " << seed;
  }
  auto state = [](int s1, int s2, int s3, int s4) {
    Arr<int, 4> rs;
    rs[1] = s1, rs[2] = s2, rs[3] = s3, rs[4] = s4;
    return rs;
  };
  struct Case {
    Arr<int, 4> rs;
    bool seeded;
  };
  const Case cases[] = {
      {state(0, 0, 0, 0), true},        // never seeded
      {state(999, 99, 999, 99), true},  // 9,999,999,999
      {state(0, 25, 601, 77), true},    // 7,760,125,000: seed 83000 after one step
      {state(0, 0, 0, 50), false},      // 5,000,000,000
      {state(0, 0, 500, 62), false},    // 6,250,000,000
      {state(0, 0, 250, 0), false},     // 25,000,000 shares 2^6 x 5^8
      {state(-9, -9, -9, -9), false},   // negative parts
      {state(1000, 0, 0, 0), false},    // a part beyond its digits
      {state(0, 100, 0, 0), false},     // a part beyond its digits
      {state(2000000000, 0, 0, 0), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsSeededState(c.rs), c.seeded) << c.rs[1] << " " << c.rs[2] << " " << c.rs[3] << " " << c.rs[4];
}

// ---- month bookkeeping ---------------------------------------------------------

// From a first day of 20 December: GenMonth is January of the next year, not
// yet entered, so the calendar month is December; on 1 January it is entered;
// after the middle of January GenMonth is February.
TEST(GenMonth, AcrossTheYearEnd) {
  struct Case {
    YearDay today;
    int genMonth, inGenMonth, calendarMonth;
  };
  constexpr Case kCases[] = {
      {1354, 1, 0, 12}, {1365, 1, 0, 12}, {2001, 1, 1, 1}, {2016, 1, 1, 1},
      {2017, 2, 0, 1},  {2031, 2, 0, 1},  {2032, 2, 1, 2}, {2047, 3, 0, 2},
  };
  Generator g;
  YearDay today = 1354;
  AdvanceGenMonth(today, true, g);
  EXPECT_EQ(g.NextMidMonth, 2016);
  EXPECT_EQ(g.MonthEndMark, 1365);
  for (const Case& c : kCases) {
    while (today < c.today) AdvanceGenMonth(today = util::AddDays(today, 1), false, g);
    EXPECT_EQ(g.GenMonth, c.genMonth) << c.today;
    EXPECT_EQ(g.InGenMonth, c.inGenMonth) << c.today;
    EXPECT_EQ(CalendarMonth(g), c.calendarMonth) << c.today;
  }
}

// 29 February of a leap year lies after the middle of February (day 47) and
// still in February (which ends on day 60).
TEST(GenMonth, LeapYearFebruary) {
  Generator g;
  AdvanceGenMonth(4060, true, g);
  EXPECT_EQ(g.GenMonth, 3);
  EXPECT_EQ(g.NextMidMonth, 4076);
  EXPECT_EQ(CalendarMonth(g), 2);
  AdvanceGenMonth(4061, false, g);
  EXPECT_EQ(CalendarMonth(g), 3);
}

// ---- parameter files ------------------------------------------------------------

constexpr util::Layout kWgenFixture{"I6,10(1X,F5.1),1X,F5.3,1X,F5.1,1X,F5.3,1X,F5.0"};

struct WgenMonth {
  real tmin, shape, rain, pwd, rainDays;
};

// A "*WGEN " file whose month m has Tmin 20 + m and otherwise plain values.
std::string WgenText(int badMonth = 0, const char* badLine = "") {
  std::string t = "*CLIMATE\n@ INSI      LAT     LONG\n  GENW   14.180  121.250\n\n*WGEN PARAMETERS\n";
  t += "@  MON  SRDM  SRDS  SRWM  SRWS  TXDM  TXDS  TXWM  TXWS  TNAM  TNAS  ALPH  RTOT  PWDR  RNUM\n";
  for (int m = 1; m <= 12; ++m) {
    WgenMonth w{20.0f + static_cast<real>(m), 0.7f, 150, 0.3f, 12};
    if (m == 2) w = {21.5f, 1.5f, 150, 0.3f, 12};  // a shape above the limit
    if (m == 3) w = {23, 0.7f, 0, 0.3f, 12};       // no rain
    if (m == 4) w = {24, 0.7f, 40, 0.3f, 0};       // no rain days
    if (m == badMonth) {
      t += std::string(badLine) + "\n";
      continue;
    }
    t += kWgenFixture.format({m, 20.0f, 2.0f, 15.0f, 3.0f, 32.0f, 1.0f, 30.0f, 1.2f, w.tmin, 0.8f, w.shape,
                              w.rain, w.pwd, w.rainDays});
  }
  return t;
}

TEST(WgenReader, TakesTheMonthlyParameters) {
  test::ScratchDir dir;
  test::WriteFile("GENW0101.CLI", WgenText());
  input::FileRef f;
  f.Name = "GENW0101.CLI";
  WeatherStation st;
  Generator g;
  int line = 0;
  ReadWgenParams(f, st, g, line);
  EXPECT_FLOAT_EQ(st.Latitude, 14.18f);
  EXPECT_FLOAT_EQ(st.Longitude, 121.25f);
  const auto& P = g.MonthlyParams;
  EXPECT_FLOAT_EQ(P[1][kSradMeanDry], 20);
  EXPECT_FLOAT_EQ(P[1][kTmaxSdWet], 1.2f);
  EXPECT_FLOAT_EQ(P[1][kTminMean], 21);
  // January: w = 12/31, wet after wet = 1 - (1 - w) x 0.3 / w = 0.525, scale
  // = (150/12)/0.7 = 17.857.
  EXPECT_FLOAT_EQ(P[1][kProbWetAfterDry], 0.3f);
  EXPECT_NEAR(P[1][kProbWetAfterWet], 0.525f, 1e-5);
  EXPECT_FLOAT_EQ(P[1][kGammaShape], 0.7f);
  EXPECT_NEAR(P[1][kGammaScale], 17.8571f, 1e-3);
  // February: the shape is cut to 0.998 before the scale is taken from it.
  EXPECT_FLOAT_EQ(P[2][kGammaShape], 0.998f);
  EXPECT_NEAR(P[2][kGammaScale], 12.5f / 0.998f, 1e-3);
  // March and April: no rain, no rain days.
  for (int m : {3, 4}) {
    EXPECT_FLOAT_EQ(P[m][kGammaShape], 0.44f) << m;
    EXPECT_FLOAT_EQ(P[m][kGammaScale], 0) << m;
    EXPECT_FLOAT_EQ(P[m][kProbWetAfterDry], 0) << m;
    EXPECT_FLOAT_EQ(P[m][kProbWetAfterWet], 0) << m;
  }
  // Tmin rises by one a month (21.5 in February) except at the year's end:
  // the correction of a straight stretch is 0, of January (2 x 21 - 32 - 21.5)/4.
  EXPECT_NEAR(g.MonthlyCorrection[6][kTminMean], 0, 1e-5);
  EXPECT_NEAR(g.MonthlyCorrection[1][kTminMean], (2 * 21 - 32 - 21.5f) / 4, 1e-5);
  EXPECT_NEAR(g.MonthlyCorrection[12][kTminMean], (2 * 32 - 31 - 21) / 4.0f, 1e-5);
  EXPECT_NEAR(g.MonthlyCorrection[1][kSradMeanDry], 0, 1e-5);
}

// Faults of the parameter files: every one ends with the reader's key, the
// file name and the line count.
TEST(GeneratorReaders, RefuseBadFiles) {
  struct Case {
    const char* what;
    char method;
    std::string text;
    int number, line;
  };
  const std::string monthOk = "     1  18.0  30.0  21.0  20.0     3\n";
  std::string months;
  for (int m = 1; m <= 12; ++m) months += monthOk;
  const std::string clima = "*CLIMA\n  GENS   14.180  121.250\n";
  const Case kCases[] = {
      {"no *CLIMA section", 'S', "*MONTH\n" + months, -1, 14},
      {"*CLIMA without a data line", 'S', "*CLIMA\n! none\n*MONTH\n" + months, -1, 3},
      {"latitude unreadable", 'S', "*CLIMA\n  GENS   14.1x0  121.250\n*MONTH\n" + months, util::kBadNumber,
       2},
      {"latitude beyond the pole", 'W', "*CLIMA\n  GENS  -91.000  121.250\n" + WgenText(), 7, 2},
      {"no *MONTH section", 'S', clima + "*WGEN\n", -1, 4},
      {"no *WGEN section", 'W', clima + "*MONTH\n" + months, -1, 16},
      {"a month missing", 'S', clima + "*MONTH\n" + monthOk + monthOk, -1, 5},
      {"a section before December", 'S', clima + "*MONTH\n" + monthOk + "*OTHER\n" + months, -1, 5},
      {"rain days unreadable", 'S',
       clima + "*MONTH\n" + monthOk + "     2  18.0  30.0  21.0  20.0     ?\n" + months, util::kBadNumber, 5},
      {"Tmax above 70", 'S', clima + "*MONTH\n" + monthOk + "     2  18.0  80.0  21.0  20.0     3\n" + months,
       7, 5},
      {"Tmin unreadable", 'W',
       WgenText(3,
                "     3  20.0   2.0  15.0   3.0  32.0   1.0  30.0   1.2   nan   0.8 0.700 150.0 0.300    12"),
       util::kBadNumber, 9},
      {"Tmin below -90", 'W',
       WgenText(5,
                "     5  20.0   2.0  15.0   3.0  32.0   1.0  30.0   1.2 -95.0   0.8 0.700 150.0 0.300    12"),
       7, 11},
      {"a month missing", 'W', WgenText().substr(0, WgenText().rfind("    12")), -1, 17},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    test::ScratchDir dir;
    test::WriteFile("GENX0101.CLI", c.text);
    input::FileRef f;
    f.Name = "GENX0101.CLI";
    WeatherStation st;
    Generator g;
    int line = 0;
    const char* key = c.method == 'W' ? "WGENIN" : "SIMMIN";
    EXPECT_EQ(Refusal([&] {
                if (c.method == 'W') {
                  ReadWgenParams(f, st, g, line);
                } else {
                  ReadMonthlyMeans(f, st, g, line);
                }
              }),
              (Report{key, c.number, "GENX0101.CLI", c.line}));
  }
}

TEST(GeneratorReaders, MissingFileCannotBeOpened) {
  test::ScratchDir dir;
  input::FileRef f;
  f.Name = "NONE0101.CLI";
  WeatherStation st;
  Generator g;
  int line = 0;
  EXPECT_EQ(Refusal([&] { ReadWgenParams(f, st, g, line); }),
            (Report{"WGENIN", util::kCannotOpen, "NONE0101.CLI", 1}));
  EXPECT_EQ(Refusal([&] { ReadMonthlyMeans(f, st, g, line); }),
            (Report{"SIMMIN", util::kCannotOpen, "NONE0101.CLI", 1}));
}

TEST(FourierFit, FindsTheFirstHarmonic) {
  struct Case {
    real mean, amplitude, phase;
  };
  constexpr Case kCases[] = {{10, 3, 1}, {25, 2, 4}, {18, 0, 0}};
  for (const Case& c : kCases) {
    Arr<real, 12> v;
    for (int m = 1; m <= 12; ++m)
      v[m] = c.mean + c.amplitude * std::cos((static_cast<real>(m) - 0.5f) * 0.5235984f - c.phase);
    Harmonic h = FourierFit(v);
    EXPECT_NEAR(h.Mean, c.mean, 1e-4) << c.mean;
    EXPECT_NEAR(h.Amplitude, c.amplitude, 1e-4) << c.mean;
    // A flat year has no phase to find.
    if (c.amplitude > 0) {
      EXPECT_NEAR(h.Phase, c.phase, 1e-4) << c.mean;
    }
  }
}

// Radiation 18 + 2 cos(t - 1) and Tmax 31 + 1.5 cos(t - 2) at the month
// middles t, to two decimals; Tmin 23 and 100 mm on 10 days in every month.
// W = mean of 10/days = 0.329045, P = 0.75 W = 0.246784; the fit gives mean
// 18, amplitude 2.00169, phase 1.00121 for radiation and 31, 1.50319,
// 2.00107 for Tmax. Rl = 429.66, dR = |410 - 3.21 x 14.18 - 0.35 Rl| =
// 214.101, radiation bases (Rl + W dR) x 0.04189 = 20.9496 (dry) and
// (Rl - (1 - W) dR) x 0.04189 = 11.9809 (wet); dT = |9.67 - 27.4 P| x 5/9 =
// 1.61562, Tmax bases 31.5316 and 29.9160. January: cS = cos(0.261799 -
// 1.00121) = 0.738869, cX = -0.167681; July: cS = -0.738867, cX = 0.167684.
TEST(MonthlyMeansReader, DerivesTheParameters) {
  test::ScratchDir dir;
  constexpr real kS[] = {19.48f, 19.95f, 19.91f, 19.35f, 18.43f, 17.39f,
                         16.52f, 16.05f, 16.09f, 16.65f, 17.57f, 18.61f};
  constexpr real kX[] = {30.75f, 31.52f, 32.16f, 32.48f, 32.41f, 31.96f,
                         31.25f, 30.48f, 29.84f, 29.52f, 29.59f, 30.04f};
  std::string t = "*CLIMA\n  GENS   14.180  121.250\n*MONTH\n";
  for (int m = 1; m <= 12; ++m)
    t += util::Layout("I6,2(1X,F5.2),3(1X,F5.1)").format({m, kS[m - 1], kX[m - 1], 23.0f, 100.0f, 10.0f});
  test::WriteFile("GENS0101.CLI", t);
  input::FileRef f;
  f.Name = "GENS0101.CLI";
  WeatherStation st;
  Generator g;
  int line = 0;
  ReadMonthlyMeans(f, st, g, line);
  struct Case {
    int month;
    real sradDry, sradWet, sdDry, sdWet, tmaxDry, tmaxWet, tsdDry, tsdWet;
  };
  constexpr Case kCases[] = {
      // radiation base + 2.00169 cS, its sd x (0.24 - 0.08 cS) and (0.48 - 0.13 cS);
      // Tmax base + 1.50319 cX, its sd 5.8 - 0.09 x mean.
      {1, 22.4285f, 13.4598f, 4.0571f, 5.1679f, 31.2796f, 29.6639f, 2.9848f, 3.1302f},
      {7, 19.4706f, 10.5019f, 5.8238f, 6.0496f, 31.7837f, 30.1680f, 2.9395f, 3.0849f},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.month);
    const auto& M = g.MonthlyParams[c.month];
    EXPECT_NEAR(M[kSradMeanDry], c.sradDry, 2e-3);
    EXPECT_NEAR(M[kSradMeanWet], c.sradWet, 2e-3);
    EXPECT_NEAR(M[kSradSdDry], c.sdDry, 2e-3);
    EXPECT_NEAR(M[kSradSdWet], c.sdWet, 2e-3);
    EXPECT_NEAR(M[kTmaxMeanDry], c.tmaxDry, 2e-3);
    EXPECT_NEAR(M[kTmaxMeanWet], c.tmaxWet, 2e-3);
    EXPECT_NEAR(M[kTmaxSdDry], c.tsdDry, 2e-3);
    EXPECT_NEAR(M[kTmaxSdWet], c.tsdWet, 2e-3);
    EXPECT_FLOAT_EQ(M[kTminMean], 23);
    EXPECT_FLOAT_EQ(M[kTminSd], 5.2f - 0.13f * 23);
  }
  // Rain of January: w = 10/31, wet after dry 0.75 w = 0.241935, wet after
  // wet 1 - (1 - w) x 0.75 = 0.491935, q = 10 mm, scale 1.83 q - 2.16 = 16.14,
  // shape q / 16.14 = 0.619579.
  const auto& J = g.MonthlyParams[1];
  EXPECT_NEAR(J[kProbWetAfterDry], 0.241935f, 1e-5);
  EXPECT_NEAR(J[kProbWetAfterWet], 0.491935f, 1e-5);
  EXPECT_NEAR(J[kGammaScale], 16.14f, 1e-4);
  EXPECT_NEAR(J[kGammaShape], 0.619579f, 1e-5);
  // February (28 days) is wetter.
  EXPECT_NEAR(g.MonthlyParams[2][kProbWetAfterDry], 0.75f * 10 / 28, 1e-5);
}

// ---- generated days ----------------------------------------------------------------

struct Season {
  control::RunControl rc;
  input::Experiment x;
  Weather w;

  Season(char method, std::string_view file, int seed) {
    x.WeatherMethod = method;
    x.WeatherFile.Name = file;
    x.RandomSeed = seed;
  }
  // Starts a run on `start` (the run mode and counters as set in rc).
  void start(YearDay start) {
    rc.SimStart = start;
    rc.Today = start;
  }
  const DailyWeather& day() {
    rc.DayOfYear = util::SplitYearDay(rc.Today).day;
    GenerateDay(rc, x, w.Station, w.Day, w.Gen, w.File.LineNo);
    return w.Day;
  }
  const DailyWeather& next() {
    rc.Today = util::AddDays(rc.Today, 1);
    return day();
  }
};

TEST(GeneratedWeather, DailyParametersFollowTheMonthlyLineWithItsCorrection) {
  test::ScratchDir dir;
  test::WriteFile("GENW0101.CLI", WgenText());
  // 20 December: 0.13836 of the way from mid-December (Tmin 32) to
  // mid-January (21), plus December's correction of 3: 33.4781.
  Season s('W', "GENW0101.CLI", 1);
  s.start(1354);
  s.day();
  EXPECT_NEAR(s.w.Gen.DailyParams[kTminMean], 33.4781f, 1e-3);
  // 10 April: 0.787671 of the way from March (23) to April (24), no correction.
  s.start(1100);
  s.day();
  EXPECT_NEAR(s.w.Gen.DailyParams[kTminMean], 23.7877f, 1e-3);
  EXPECT_FLOAT_EQ(s.w.Gen.DailyParams[kGammaScale], 1.1f);  // at least 1.1 mm
}

// The file's monthly means as generated weather: every day keeps its bounds.
TEST(GeneratedWeather, KeepsItsBoundsThroughAYear) {
  test::ScratchDir dir;
  test::CopyDir(test::SourceDir() + "/examples/generated", dir.path());
  for (char method : {'W', 'S'}) {
    Season s(method, "TLOWCLIM.CLI", 0);
    s.start(1001);
    int wetDays = 0;
    real rain = 0;
    for (int i = 1; i <= 365; ++i) {
      const DailyWeather& d = i == 1 ? s.day() : s.next();
      real Rmax = ExtraterrestrialRad(s.rc.DayOfYear, 14.18f);
      ASSERT_GE(d.SolarRad, 0.16f * Rmax * 0.9999f) << method << i;
      ASSERT_LE(d.SolarRad, 0.8f * Rmax * 1.0001f) << method << i;
      ASSERT_GE(d.TempMax, d.TempMin) << method << i;
      ASSERT_TRUE(d.Rain == 0 || d.Rain >= 0.1f) << method << i;
      ASSERT_FLOAT_EQ(d.DewPoint, d.TempMin + 2);
      ASSERT_FLOAT_EQ(d.WindRun, 86.4f);
      wetDays += d.Rain > 0;
      rain += d.Rain;
    }
    EXPECT_FLOAT_EQ(s.w.Station.Latitude, 14.18f);
    // A wet tropical climate: the file holds 105 rain days and 1663 mm.
    EXPECT_GT(wetDays, 60) << method;
    EXPECT_LT(wetDays, 170) << method;
    EXPECT_GT(rain, 800) << method;
    EXPECT_LT(rain, 3000) << method;
  }
}

// Two runs with the same seed give the same weather; a second year of a
// sequence continues the random numbers and gets other weather, while a
// chained first run re-seeds every year.
TEST(GeneratedWeather, ReseedingRule) {
  test::ScratchDir dir;
  test::CopyDir(test::SourceDir() + "/examples/generated", dir.path());
  auto year = [](Season& s, YearDay start) {
    s.start(start);
    std::vector<real> v{s.day().SolarRad};
    for (int i = 2; i <= 60; ++i) v.push_back(s.next().SolarRad + 1000 * s.w.Day.Rain);
    return v;
  };
  Season a('S', "TLOWCLIM.CLI", 1234), b('S', "TLOWCLIM.CLI", 1234), c('S', "TLOWCLIM.CLI", 4321);
  std::vector<real> first = year(a, 1020);
  EXPECT_EQ(year(b, 1020), first);
  EXPECT_NE(year(c, 1020), first);

  a.rc.YearIndex = 2;  // mode "I": the second year of the sequence continues
  std::vector<real> second = year(a, 2020);
  EXPECT_NE(second, first);
  EXPECT_EQ(a.w.Gen.PrevDayWet, a.w.Day.Rain != 0 ? 1 : 0);

  for (char mode : {'Q', 'F'}) {
    Season q('S', "TLOWCLIM.CLI", 1234);
    q.rc.RunMode = mode;
    q.rc.YearIndex = 2;  // a chained first run: re-seeded every year
    q.rc.RunNumber = 1;
    year(q, 1020);
    EXPECT_EQ(year(q, 1020), first) << mode;
    q.rc.RunNumber = 2;  // a later chained run continues
    EXPECT_NE(year(q, 1020), first) << mode;
  }
}

// A later chained run starts in a fresh program, whose random numbers were
// never seeded: it seeds them rather than drawing 0 for ever.
TEST(GeneratedWeather, UnseededStateIsSeeded) {
  test::ScratchDir dir;
  test::CopyDir(test::SourceDir() + "/examples/generated", dir.path());
  Season q('W', "TLOWCLIM.CLI", 1234);
  q.rc.RunMode = 'Q';
  q.rc.RunNumber = 3;
  q.start(1020);
  const DailyWeather& d = q.day();
  EXPECT_TRUE(std::isfinite(d.SolarRad));
  Season fresh('W', "TLOWCLIM.CLI", 1234);
  fresh.start(1020);
  EXPECT_FLOAT_EQ(fresh.day().TempMax, q.w.Day.TempMax);
}

TEST(GeneratedWeather, OtherMethodStopsTheGenerator) {
  Season s('G', "TLOWCLIM.CLI", 1);
  s.start(1001);
  EXPECT_EQ(Refusal([&] { s.day(); }), (Report{"WGEN", 1, "", 0}));
}

}  // namespace
}  // namespace paddy::weather

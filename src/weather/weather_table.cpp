// Weather files read once into their lines, and tables of days checked as
// a whole.
#include "weather/weather_table.h"

#include <cmath>
#include <cstdio>

#include "util/calendar.h"
#include "util/error.h"
#include "util/files.h"
#include "util/layout.h"
#include "weather/weather.h"

namespace paddy::weather {
namespace {

// The layouts of the weather file reader (weather_file.cpp).
constexpr util::Layout kStationLine{"2X,A4,2(1X,F8.3),1X,F5.0,4(1X,F5.1),1X,F5.0"};
// A date of 5 columns, then eight values of 5 columns with one passed over before each: 5 + 8 x 6
// = 53 columns.
constexpr util::Layout kDailyRecord{"I5,8(1X,F5.0)"};
constexpr util::Layout kRecordDate{"I5"};

// First 80 columns blank (or tabs): a line the reader passes over.
bool BlankStart(std::string_view s) {
  // An empty line never enters the loop and counts as blank, as does a line whose first text
  // stands in column 81 or later.
  for (std::size_t i = 0; i < s.size() && i < 80; ++i)
    if (s[i] != ' ' && s[i] != '\t') return false;
  return true;
}

// Does not return, so the code after each check may rely on the value having passed it.
[[noreturn]] void Refuse(const std::string& name, int number, int line, const std::string& what,
                         const std::string& found = {}) {
  util::FieldReport f;
  f.label = "Day";
  f.name = what;
  f.text = found;
  util::ReportFieldError("IPWTH", number, name, line, f);
}

std::string Shown(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", v);
  return b;
}

}  // namespace

// Reports no fault itself: a line that does not decode is kept with its flags false, and the run
// fails only if it reaches that line.
std::shared_ptr<const WeatherTable> ReadWeatherTable(std::string_view text) {
  auto t = std::make_shared<WeatherTable>();
  std::size_t at = 0;
  while (at < text.size()) {
    // The last line may lack its newline; `at` then passes the end of the text and the loop stops.
    // "a\nb" and "a\nb\n" both give two lines.
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Counted before any line is passed over, so that stored numbers are those of the file and not
    // positions in `lines`.
    ++t->lineCount;
    if (line.size() > util::kLongestLine) {
      t->tooLongLine = t->lineCount;  // the reader reads nothing beyond
      break;
    }
    if (!line.empty() && (line[0] == '!' || line[0] == '@')) continue;
    const bool section = !line.empty() && line[0] == '*';
    if (!section && BlankStart(line)) continue;
    WeatherTable::Line l;
    l.number = t->lineCount;
    l.section = section;
    l.text = std::string(line);
    if (!section) {
      // The date is decoded apart from the record because the walk to the start day needs dates
      // alone; a bad value on an earlier day does not stop the run.
      l.dateRead = static_cast<bool>(kRecordDate.read(l.text, {l.date}));
      DailyWeather& d = l.record;
      YearDay date = 0;
      l.recordRead =
          static_cast<bool>(kDailyRecord.read(l.text, {date, d.SolarRad, d.TempMax, d.TempMin, d.Rain,
                                                       d.DewPoint, d.WindRun, d.ParDaily, d.Extra}));
    }
    t->lines.push_back(std::move(l));
  }
  return t;
}

std::shared_ptr<const WeatherTable> WeatherTableOfDays(const std::string& name, const Station& station,
                                                       const std::vector<WeatherDay>& days) {
  auto t = std::make_shared<WeatherTable>();
  t->hasStation = true;
  WeatherStation& st = t->station;
  st.StationId = Text<4>(station.id);
  const double stationValues[] = {
      station.latitude,      station.longitude, station.elevation,  station.tempAnnualMean,
      station.tempAnnualAmp, station.refHeight, station.windHeight, station.co2};
  // Must come before the latitude check: a NaN compares false with 90 and would pass it.
  for (double v : stationValues)
    if (!std::isfinite(v)) Refuse(name, util::kBadNumber, 1, "a value of the station", Shown(v));
  if (std::fabs(station.latitude) > 90) Refuse(name, 7, 1, "the station's latitude", Shown(station.latitude));
  st.Latitude = static_cast<real>(station.latitude);
  st.Longitude = static_cast<real>(station.longitude);
  st.Elevation = static_cast<real>(station.elevation);
  st.TempAnnualMean = static_cast<real>(station.tempAnnualMean);
  st.TempAnnualAmp = static_cast<real>(station.tempAnnualAmp);
  // Heights of 0 or less are stored as given; ReadStation puts 1.5 and 2.0 m in their place in the
  // run's own copy.
  st.RefHeight = static_cast<real>(station.refHeight);
  st.WindHeight = static_cast<real>(station.windHeight);
  st.StationCo2 = static_cast<real>(station.co2);
  // Stands in the place of the station line with no text. Without it ReadStationLine would consume
  // the first day.
  WeatherTable::Line stationLine;
  stationLine.number = 1;
  t->lines.push_back(stationLine);
  if (days.empty()) Refuse(name, -1, 2, "the table holds no day");

  YearDay before = 0;
  for (std::size_t i = 0; i < days.size(); ++i) {
    const WeatherDay& w = days[i];
    const int line = static_cast<int>(i) + 2;
    // Built before the date is checked, so it has to hold whatever integers the caller gave.
    char label[64];
    std::snprintf(label, sizeof label, "%04d-%03d (day %zu of the table)", w.year, w.day, i + 1);
    const std::string day(label);
    // The range spans exactly 100 years, so two year digits identify one year.
    if (w.year < 1950 || w.year > 2049 || w.day < 1 || w.day > util::DaysInYear(w.year % 100))
      Refuse(name, util::kBadNumber, line, day + ": no such date");
    const YearDay date = (w.year % 100) * 1000 + w.day;
    // Two-digit dates turn over with the century: after 1999-365 (99365) comes 2000-001, which is
    // 1 here.
    if (i > 0 && util::AddDays(before, 1) % 100000 != date) {
      const WeatherDay& p = days[i - 1];
      // Compares the full years, as 99 would look later than 00. A repeated day is not later and
      // is reported as out of order.
      const bool later = w.year > p.year || (w.year == p.year && w.day > p.day);
      Refuse(name, 2, line,
             day + (later ? ": a gap, days are missing before it"
                          : ": out of order, not after the day above it"));
    }
    before = date;
    const std::pair<const char*, double> values[] = {{"solar radiation", w.solarRad},
                                                     {"maximum temperature", w.tempMax},
                                                     {"minimum temperature", w.tempMin},
                                                     {"rain", w.rain},
                                                     {"dew point", w.dewPoint},
                                                     {"wind run", w.windRun},
                                                     {"PAR", w.par},
                                                     {"eighth value", w.extra}};
    // Comes before the comparisons below, which are all false for a NaN and would let it through.
    for (const auto& [what, v] : values)
      if (!std::isfinite(v))
        Refuse(name, util::kBadNumber, line, day + ": " + what + " is not a number", Shown(v));
    if (w.solarRad <= 0) Refuse(name, 3, line, day + ": solar radiation not above 0", Shown(w.solarRad));
    if (w.rain < 0) Refuse(name, 3, line, day + ": rain below 0", Shown(w.rain));
    // Tested before equality, or two zeros would be reported as number 5 instead of 4.
    if (w.tempMax == 0 && w.tempMin == 0) Refuse(name, 4, line, day + ": both temperatures 0");
    if (w.tempMax == w.tempMin)
      Refuse(name, 5, line, day + ": maximum and minimum temperature equal", Shown(w.tempMax));
    if (w.tempMax < w.tempMin)
      Refuse(name, 6, line, day + ": maximum temperature below the minimum", Shown(w.tempMax));
    for (const auto& [what, v] : {std::pair<const char*, double>{"maximum temperature", w.tempMax},
                                  {"minimum temperature", w.tempMin}})
      if (OutsideAirRange(static_cast<real>(v)))
        Refuse(name, 7, line, day + ": " + what + " beyond -90..70 degC", Shown(v));

    WeatherTable::Line l;
    l.number = line;
    // With both flags set, the reader takes the date and values directly and never looks at the
    // empty text.
    l.dateRead = l.recordRead = true;
    l.date = date;
    DailyWeather& d = l.record;
    d.SolarRad = static_cast<real>(w.solarRad);
    d.TempMax = static_cast<real>(w.tempMax);
    d.TempMin = static_cast<real>(w.tempMin);
    d.Rain = static_cast<real>(w.rain);
    d.DewPoint = static_cast<real>(w.dewPoint);
    d.WindRun = static_cast<real>(w.windRun);
    d.ParDaily = static_cast<real>(w.par);
    d.Extra = static_cast<real>(w.extra);
    t->lines.push_back(std::move(l));
  }
  // The days and the station line: 365 days give 366, and the reader's counter stands at 367 once
  // the table ends.
  t->lineCount = static_cast<int>(days.size()) + 1;
  return t;
}

std::optional<real> StationLatitude(const WeatherTable& table) {
  if (table.hasStation) return table.station.Latitude;
  // The station line is the first line that is no section line.
  for (const WeatherTable::Line& l : table.lines) {
    if (l.section) continue;
    // The whole line is decoded, so a fault in a later field also gives no latitude, just as
    // ReadStation would refuse that line.
    WeatherStation st;
    if (!kStationLine.read(l.text, {st.StationId, st.Latitude, st.Longitude, st.Elevation, st.TempAnnualMean,
                                    st.TempAnnualAmp, st.RefHeight, st.WindHeight, st.StationCo2}))
      return std::nullopt;
    return st.Latitude;
  }
  // Reached when the table is empty or holds section lines alone.
  return std::nullopt;
}

}  // namespace paddy::weather

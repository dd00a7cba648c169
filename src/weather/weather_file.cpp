// The weather file reader: the station line, the positioning at the start day,
// one checked daily record per call, and the change to the next year's file
// when a file ends. It reads files and reports their faults; it computes no
// derived weather.
#include <cmath>

#include "util/calendar.h"
#include "util/datalines.h"
#include "util/error.h"
#include "util/layout.h"
#include "weather/weather.h"

namespace paddy::weather {
namespace {

constexpr util::Layout kStationLine{"2X,A4,2(1X,F8.3),1X,F5.0,4(1X,F5.1),1X,F5.0"};
constexpr util::Layout kDailyRecord{"I5,8(1X,F5.0)"};
constexpr util::Layout kRecordDate{"I5"};
// Characters 5-6 of the file name: the two-digit year of its data.
constexpr util::Layout kNameYear{"4X,I2"};
constexpr util::Layout kYearDigits{"I2.2"};

[[noreturn]] void Fail(const input::FileRef& file, int number, int line) {
  util::ReportError("IPWTH", number, file.Name.view(), line);
}

void Open(const input::FileRef& file, WeatherFile& wf) {
  wf.LineNo = 1;
  if (!wf.File.open(file.full(), "IPWTH")) Fail(file, util::kCannotOpen, wf.LineNo);
}

// Reads lines up to the first that is not a section line (the station line).
void ReadStationLine(const input::FileRef& file, WeatherFile& wf) {
  int status = util::kSectionLine;
  while (status == util::kSectionLine) status = util::ReadDataLine(wf.File, wf.LineNo, wf.Line);
  if (status != util::kDataLine) Fail(file, -1, wf.LineNo);
}

// Reads the next line, which must be a daily record.
void ReadRecordLine(const input::FileRef& file, WeatherFile& wf) {
  if (util::ReadDataLine(wf.File, wf.LineNo, wf.Line) != util::kDataLine) Fail(file, -1, wf.LineNo);
}

// Decodes the date of the line just read into wf.LastDate.
void DecodeDate(const input::FileRef& file, WeatherFile& wf) {
  if (!kRecordDate.read(wf.Line, {wf.LastDate})) Fail(file, util::kBadNumber, wf.LineNo - 1);
}

void ReadStation(const input::FileRef& file, WeatherFile& wf, WeatherStation& st) {
  ReadStationLine(file, wf);
  if (!kStationLine.read(wf.Line, {st.StationId, st.Latitude, st.Longitude, st.Elevation, st.TempAnnualMean,
                                   st.TempAnnualAmp, st.RefHeight, st.WindHeight, st.StationCo2}))
    Fail(file, util::kBadNumber, wf.LineNo - 1);
  // Beyond the poles the day length and the sun's path have no meaning.
  if (std::fabs(st.Latitude) > 90) Fail(file, 7, wf.LineNo - 1);
  if (st.RefHeight <= 0) st.RefHeight = 1.5f;
  if (st.WindHeight <= 0) st.WindHeight = 2.0f;
}

// Opens the file on the first day of a run and leaves it positioned so that
// the next line read is the record of the start day S: records up to the day
// before S are consumed. The day before S is found with the calendar, so a
// start on 1 January in a file that begins in the year before works too.
void OpenAtStart(YearDay simStart, input::FileRef& file, WeatherFile& wf, WeatherStation& st) {
  YearDay S = simStart % 100000;
  YearDay dayBefore = util::AddDays(S, -1);
  Open(file, wf);
  ReadStation(file, wf, st);
  ReadRecordLine(file, wf);
  DecodeDate(file, wf);
  if (wf.LastDate > S) Fail(file, 1, wf.LineNo - 1);
  if (wf.LastDate != dayBefore) {
    // The first record is read again by the daily step or the walk below.
    wf.File.backspace();
    --wf.LineNo;
  }
  while (wf.LastDate < dayBefore) {
    ReadRecordLine(file, wf);
    DecodeDate(file, wf);
  }
}

// The file has ended: the next year's file (year digits of the name advanced
// by one, 99 to 00) takes over at its first daily record. Its station line is
// passed over; the first file's station values stay.
void NextYearFile(input::FileRef& file, WeatherFile& wf) {
  wf.File.close();
  int year = 0;
  // A name without year digits has no next file: the data have run out.
  if (!kNameYear.read(file.Name.view(), {year}) || year < 0) Fail(file, -1, wf.LineNo);
  std::string digits = kYearDigits.format({(year + 1) % 100});
  file.Name.at(5) = digits[0];
  file.Name.at(6) = digits[1];
  Open(file, wf);
  ReadStationLine(file, wf);
  ReadRecordLine(file, wf);
}

}  // namespace

void ReadWeatherFile(YearDay today, YearDay simStart, input::FileRef& file, WeatherFile& wf,
                     WeatherStation& station, DailyWeather& d) {
  if (today == simStart) OpenAtStart(simStart, file, wf, station);

  int status = util::ReadDataLine(wf.File, wf.LineNo, wf.Line);
  if (status == util::kEndOfFile) {
    NextYearFile(file, wf);
  } else if (status != util::kDataLine) {
    Fail(file, -1, wf.LineNo);  // a section line among the daily records
  }

  if (!kDailyRecord.read(wf.Line, {wf.LastDate, d.SolarRad, d.TempMax, d.TempMin, d.Rain, d.DewPoint,
                                   d.WindRun, d.ParDaily, d.Extra}))
    Fail(file, util::kBadNumber, wf.LineNo - 1);
  const int line = wf.LineNo - 1;
  // The file writes its dates with two year digits (00xxx after 99xxx), so
  // the gap is measured with today written the same way.
  if (util::DaysBetween(today % 100000, wf.LastDate) > 1) Fail(file, 2, line);
  if (d.SolarRad <= 0 || d.Rain < 0) Fail(file, 3, line);
  // Both zero at two decimals: the nearest integer of the value x 100 is 0,
  // which is |value x 100| < 0.5 (no conversion, whatever the value).
  if (std::fabs(d.TempMax * 100) < 0.5f && std::fabs(d.TempMin * 100) < 0.5f) Fail(file, 4, line);
  if (d.TempMax == d.TempMin) Fail(file, 5, line);
  if (d.TempMax < d.TempMin) Fail(file, 6, line);
  if (d.DewPoint <= 0) d.DewPoint = d.TempMin + 2.0f;
  if (d.WindRun <= 0) d.WindRun = 86.4f;
  if (OutsideAirRange(d.TempMax) || OutsideAirRange(d.TempMin) || OutsideAirRange(d.DewPoint))
    Fail(file, 7, line);
}

}  // namespace paddy::weather

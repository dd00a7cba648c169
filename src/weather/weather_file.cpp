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
#include "weather/weather_table.h"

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

// The file's line last read from its table.
const WeatherTable::Line& TableLine(const WeatherFile& wf) {
  return wf.Table->lines[wf.Next - 1];
}

// Opens the file, or takes its table when the run's files hold one.
void Open(util::FileSystem& files, const input::FileRef& file, WeatherFile& wf) {
  wf.LineNo = 1;
  wf.Next = 0;
  wf.Table = files.weatherTable(file.full());
  if (wf.Table) return;
  if (!wf.File.open(files, file.full(), "IPWTH")) Fail(file, util::kCannotOpen, wf.LineNo);
}

// The next data line or section line, counting every line passed as the
// line reader does (the line counter is one past the line read).
int NextLine(const input::FileRef& file, WeatherFile& wf) {
  if (!wf.Table) return util::ReadDataLine(wf.File, wf.LineNo, wf.Line);
  const WeatherTable& t = *wf.Table;
  if (wf.Next >= t.lines.size()) {
    if (t.tooLongLine > 0) util::ReportError("IPWTH", util::kLineTooLong, file.full(), t.tooLongLine);
    wf.LineNo = 1 + t.lineCount;
    return util::kEndOfFile;
  }
  const WeatherTable::Line& l = t.lines[wf.Next++];
  wf.LineNo = 1 + l.number;
  return l.section ? util::kSectionLine : util::kDataLine;
}

// Steps back to the line last read, which the next reading reads again.
void StepBack(WeatherFile& wf) {
  if (wf.Table)
    --wf.Next;
  else
    wf.File.backspace();
  --wf.LineNo;
}

// Reads lines up to the first that is not a section line (the station line).
void ReadStationLine(const input::FileRef& file, WeatherFile& wf) {
  int status = util::kSectionLine;
  while (status == util::kSectionLine) status = NextLine(file, wf);
  if (status != util::kDataLine) Fail(file, -1, wf.LineNo);
}

// Reads the next line, which must be a daily record.
void ReadRecordLine(const input::FileRef& file, WeatherFile& wf) {
  if (NextLine(file, wf) != util::kDataLine) Fail(file, -1, wf.LineNo);
}

// Decodes the date of the line just read into wf.LastDate.
void DecodeDate(const input::FileRef& file, WeatherFile& wf) {
  const bool read =
      wf.Table ? TableLine(wf).dateRead : static_cast<bool>(kRecordDate.read(wf.Line, {wf.LastDate}));
  if (!read) Fail(file, util::kBadNumber, wf.LineNo - 1);
  if (wf.Table) wf.LastDate = TableLine(wf).date;
}

// Decodes the daily record of the line just read into wf.LastDate and `d`.
bool DecodeRecord(WeatherFile& wf, DailyWeather& d) {
  if (!wf.Table)
    return static_cast<bool>(kDailyRecord.read(
        wf.Line,
        {wf.LastDate, d.SolarRad, d.TempMax, d.TempMin, d.Rain, d.DewPoint, d.WindRun, d.ParDaily, d.Extra}));
  const WeatherTable::Line& l = TableLine(wf);
  if (!l.recordRead) return false;
  const DailyWeather& r = l.record;
  wf.LastDate = l.date;
  d.SolarRad = r.SolarRad;
  d.TempMax = r.TempMax;
  d.TempMin = r.TempMin;
  d.Rain = r.Rain;
  d.DewPoint = r.DewPoint;
  d.WindRun = r.WindRun;
  d.ParDaily = r.ParDaily;
  d.Extra = r.Extra;
  return true;
}

void ReadStation(const input::FileRef& file, WeatherFile& wf, WeatherStation& st) {
  ReadStationLine(file, wf);
  if (wf.Table && wf.Table->hasStation) {
    st = wf.Table->station;
  } else if (!kStationLine.read(wf.Table ? std::string_view(TableLine(wf).text) : std::string_view(wf.Line),
                                {st.StationId, st.Latitude, st.Longitude, st.Elevation, st.TempAnnualMean,
                                 st.TempAnnualAmp, st.RefHeight, st.WindHeight, st.StationCo2})) {
    Fail(file, util::kBadNumber, wf.LineNo - 1);
  }
  // Beyond the poles the day length and the sun's path have no meaning.
  if (std::fabs(st.Latitude) > 90) Fail(file, 7, wf.LineNo - 1);
  if (st.RefHeight <= 0) st.RefHeight = 1.5f;
  if (st.WindHeight <= 0) st.WindHeight = 2.0f;
}

// Opens the file on the first day of a run and leaves it positioned so that
// the next line read is the record of the start day S: records up to the day
// before S are consumed. The day before S is found with the calendar, so a
// start on 1 January in a file that begins in the year before works too.
void OpenAtStart(util::FileSystem& files, YearDay simStart, input::FileRef& file, WeatherFile& wf,
                 WeatherStation& st) {
  YearDay S = simStart % 100000;
  YearDay dayBefore = util::AddDays(S, -1);
  Open(files, file, wf);
  ReadStation(file, wf, st);
  ReadRecordLine(file, wf);
  DecodeDate(file, wf);
  if (wf.LastDate > S) Fail(file, 1, wf.LineNo - 1);
  if (wf.LastDate != dayBefore) StepBack(wf);  // read again by the daily step or the walk below
  while (wf.LastDate < dayBefore) {
    ReadRecordLine(file, wf);
    DecodeDate(file, wf);
  }
}

// The file has ended: the next year's file (year digits of the name advanced
// by one, 99 to 00) takes over at its first daily record. Its station line is
// passed over; the first file's station values stay.
void NextYearFile(util::FileSystem& files, input::FileRef& file, WeatherFile& wf) {
  wf.File.close();
  int year = 0;
  // A name without year digits has no next file: the data have run out.
  if (!kNameYear.read(file.Name.view(), {year}) || year < 0) Fail(file, -1, wf.LineNo);
  std::string digits = kYearDigits.format({(year + 1) % 100});
  file.Name.at(5) = digits[0];
  file.Name.at(6) = digits[1];
  Open(files, file, wf);
  ReadStationLine(file, wf);
  ReadRecordLine(file, wf);
}

}  // namespace

void ReadWeatherFile(util::FileSystem& files, YearDay today, YearDay simStart, input::FileRef& file,
                     WeatherFile& wf, WeatherStation& station, DailyWeather& d) {
  if (today == simStart) OpenAtStart(files, simStart, file, wf, station);

  int status = NextLine(file, wf);
  if (status == util::kEndOfFile) {
    NextYearFile(files, file, wf);
  } else if (status != util::kDataLine) {
    Fail(file, -1, wf.LineNo);  // a section line among the daily records
  }

  if (!DecodeRecord(wf, d)) Fail(file, util::kBadNumber, wf.LineNo - 1);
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

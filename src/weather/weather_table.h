// A weather file read once into its lines, for runs in memory that share
// it: the reader of the weather file takes the day's record from here
// instead of reading and decoding the line again in every season. Every
// line keeps what the reader would find in it, faults included, so that a
// season read from the table stops where, and as, the file would stop it.
// A table of days given as values is held the same way.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "paddy/paddy.h"
#include "weather/weather_state.h"

namespace paddy::weather {

struct WeatherTable {
  // A data line or a section line of the file (comment, header and blank
  // lines are passed over by the reader and not kept).
  struct Line {
    int number = 0;         // (lines) 1-based line of the file
    bool section = false;   // a "*" line
    std::string text;       // the line, for the station line
    bool dateRead = false;  // its first five columns read as a date
    YearDay date = 0;
    bool recordRead = false;  // the whole line reads as a daily record
    DailyWeather record;      // solar radiation to the eighth value, as read
  };
  std::vector<Line> lines;
  int lineCount = 0;        // (lines) of the whole file
  int tooLongLine = 0;      // a line longer than any record ends the file here (its number); 0: none
  bool hasStation = false;  // a table of days: its station as values, on line 1
  WeatherStation station;
};

// The weather file text read into its table.
std::shared_ptr<const WeatherTable> ReadWeatherTable(std::string_view text);

// A table of days, checked as a whole: each day the one after the day above
// it, every value a number within what a weather file may hold. A fault is
// reported ("IPWTH", under the file `name`, the line the day would have in
// a weather file, and the field: the day and the value).
std::shared_ptr<const WeatherTable> WeatherTableOfDays(const std::string& name, const Station& station,
                                                       const std::vector<WeatherDay>& days);

// The latitude (degrees) of the table's station, as the reader takes it
// from the station line; none when that line does not read.
std::optional<real> StationLatitude(const WeatherTable& table);

}  // namespace paddy::weather

// Paddy as a library: seasons of a rice crop, with its soil, water, flood
// water, nitrogen and phosphorus, simulated in memory. This is the only
// header a client includes.
//
// A client builds Inputs once (an experiment and the files its run reads, as
// texts or read from the disk), then calls Simulate as often as it likes,
// from any number of threads at once: Inputs are immutable and shared, and
// every call keeps its whole state to itself. A call opens no file, writes
// nothing to the terminal and waits for nothing; what the program would
// write to the console is collected in the result, and an error the program
// would report (and end with status 99) comes back as an Error value.
//
//   paddy::Expected<paddy::Inputs> in = paddy::Inputs::FromFiles("TLDS0101.RIX");
//   paddy::Options o;
//   o.daily = {"LAID", "GWAD"};
//   paddy::Result r = paddy::Simulate(in.value(), o);
//   if (r.error) std::cerr << r.error->text;
//   else std::cout << r.years[0].summary("HWAM") << " kg/ha\n";
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What the library exports; everything else in it stays inside.
#define PADDY_API __attribute__((visibility("default")))

namespace paddy {

// ---- errors ------------------------------------------------------------------

// An error the program reports through its message catalogue (or, for a few
// checks, with a fixed message): everything the report tells.
struct Error {
  std::string key;      // the catalogue key, "MRUN", "IPWTH", "TOML" ...; empty for a fixed message
  int number = 0;       // the catalogue number under that key
  std::string message;  // the catalogue's text (each line after one blank), or the fixed message
  std::string file;     // the file the error lies in; empty when none
  int line = 0;         // its line (1 = first); 0 when the error lies in no line
  std::string field;    // the field or key named, in words with its columns and text; empty when none
  std::string text;     // the whole report as the program prints it, without its ENTER prompt
};

// A value, or the Error that kept it from being made.
template <class T>
class Expected {
 public:
  Expected(T value) : value_(std::move(value)) {}      // NOLINT: a value converts
  Expected(Error error) : error_(std::move(error)) {}  // NOLINT: so does an error
  bool ok() const { return value_.has_value(); }
  explicit operator bool() const { return ok(); }
  // The value; std::logic_error when there is none.
  const T& value() const {
    if (!value_) throw std::logic_error("paddy: no value: " + error_.text);
    return *value_;
  }
  // The error; meaningful only when !ok().
  const Error& error() const { return error_; }

 private:
  std::optional<T> value_;
  Error error_;
};

// ---- inputs ------------------------------------------------------------------

// The station of a table of days: the values of a weather file's station line.
struct Station {
  std::string id;             // up to 4 characters
  double latitude = 0;        // (degrees) north positive, -90..90
  double longitude = 0;       // (degrees)
  double elevation = 0;       // (m)
  double tempAnnualMean = 0;  // (degC) annual mean air temperature
  double tempAnnualAmp = 0;   // (degC) annual amplitude of the monthly means
  double refHeight = 0;       // (m) temperature and humidity measured at; <= 0 is 1.5
  double windHeight = 0;      // (m) wind measured at; <= 0 is 2
  double co2 = 0;             // (ppm) atmospheric CO2; <= 0 is 330
};

// One day of a table of days: the columns of a weather file's daily record.
// The optional ones read as 0 when not given, as a blank column does (the
// model then uses Tmin + 2 for the dew point and 86.4 km for the wind run).
struct WeatherDay {
  int year = 0;         // four digits, 1950..2049
  int day = 0;          // day of the year, 1..366
  double solarRad = 0;  // (MJ/m2) above 0
  double tempMax = 0;   // (degC) above tempMin
  double tempMin = 0;   // (degC)
  double rain = 0;      // (mm) 0 or more
  double dewPoint = 0;  // (degC) optional
  double windRun = 0;   // (km/day) optional
  double par = 0;       // (as the file gives it) optional, unused by the model
  double extra = 0;     // (as the file gives it) the record's eighth value, unused
};

// A file that a run of the experiment opens (for its first year), and
// whether the inputs hold it.
struct FileNeed {
  std::string what;  // "weather", "species parameters", ...
  std::string name;  // the name the run opens it under
  bool required;     // the run stops without it
  bool present;      // the inputs hold it
};

// Everything a run reads: the experiment and the files it opens, by the
// names it opens them under. Immutable: every "with" call returns a new
// Inputs that shares what it does not change, and an Inputs may be used by
// any number of simulations at once. Where the program writes a default
// file when none is there (the species file, SOILN980.SOL), a run in memory
// uses the same built-in values.
class PADDY_API Inputs {
 public:
  // The experiment file at `path` (fixed-column, or TOML by its ".toml"
  // name) and every file a run of it opens, read from the directory the
  // experiment lies in (the run's working directory). Files that are
  // missing are left out, as they are missing for the program; TMP.DAT is
  // read too when it is there. Errors: the experiment cannot be read, or its
  // TOML form does not convert ("RICE", "TOML").
  static Expected<Inputs> FromFiles(const std::string& path);
  // The experiment text `text`, named `name` as a run would open it (a name
  // ending in ".toml" is TOML text), with no other file. A damaged text is
  // reported by Simulate as the program reports it; a TOML text that does
  // not convert is reported here.
  static Expected<Inputs> FromText(const std::string& name, const std::string& text);

  // A copy whose experiment has one field changed, as the batch's run table
  // changes it: `key` is the TOML key ("planting.date", "fertilizer.2.amount",
  // "cultivar.juvenile_tt"), `value` its text as in the fixed file or in TOML.
  // The key "shift.days" moves every date of the experiment by its days,
  // after the other fields, and the P fertilizer schedule of the chemical
  // data file the inputs hold with them, as the batch gives each run a moved
  // copy of that file.
  // Errors: an unknown key, a record beyond its list, a value that does not
  // fit the field ("TOML"); a chemical data file whose schedule does not
  // read ("IPCHEM").
  Expected<Inputs> withField(std::string_view key, std::string_view value) const;
  // The same for several fields, changed in their order at one reading of
  // the experiment (a row of a run table): much cheaper than one call each.
  Expected<Inputs> withFields(const std::vector<std::pair<std::string, std::string>>& fields) const;
  // A copy holding `text` as the file `name` (a weather or generator file,
  // the species file, SOILN980.SOL, CHEMICAL.PAR, the chemical data file,
  // the measured data, the pest files, TMP.DAT), in place of any file of that
  // name. A weather file's text is read into its days once, here.
  Inputs withFile(const std::string& name, const std::string& text) const;
  // A copy holding the weather file `name` as a table of days, read by the
  // run as the file would be (line 1 its station, line n + 1 its n-th day).
  // Errors ("IPWTH", naming the day and the value): days out of order or with
  // a gap, a value that is not a number, radiation not above 0, negative
  // rain, Tmax not above Tmin, a temperature beyond -90..70 degC, a date that
  // does not exist, no day at all, a latitude beyond 90 degrees.
  Expected<Inputs> withWeather(const std::string& name, const Station& station,
                               const std::vector<WeatherDay>& days) const;

  // The experiment's name, and its fixed-column text (a TOML experiment as
  // converted).
  const std::string& experimentName() const;
  const std::string& experimentText() const;
  // The files a run of the experiment opens in its first year, and whether
  // each is held. Errors: the experiment does not read.
  Expected<std::vector<FileNeed>> files() const;

  struct Data;  // the library's own

 private:
  explicit Inputs(std::shared_ptr<const Data> d) : d_(std::move(d)) {}
  std::shared_ptr<const Data> d_;
  friend struct Access;
};

// ---- options -----------------------------------------------------------------

// What a run keeps besides its results: none of the classic output files,
// their bytes in memory, or the files themselves in a directory.
enum class OutputFiles { kNone, kMemory, kDirectory };

struct Options {
  // The daily variables to keep, by the codes of the daily files' "@" lines
  // (GROWTH.OUT, WATER.OUT, NITROGEN.OUT, FLOOD.OUT, CARBON.OUT, PHOSPHOR.OUT,
  // PEST.OUT): "LAID", "CWAD", "GWAD", "SW1D", "NUPC", ... A code that two
  // files print is taken from the first of them in that order; "FILE:CODE"
  // ("NITROGEN.OUT:LN%D") names the file. None by default.
  std::vector<std::string> daily;
  // (days) between daily records; 0 keeps the experiment's interval. It is
  // the interval of the classic files too.
  int outputInterval = 0;
  // The run mode letter of the command line: "N" (no console dialogue, the
  // default), "A", "G", "S", "I" (interactive screens, collected), "F" and
  // "Q" (chained seasons: the season starts from the inputs' TMP.DAT when
  // they hold one; "Q" leaves the next one in Result::handOver).
  char runMode = 'N';
  // The run number (1..99999), as the fourth argument of the command line.
  int runNumber = 1;
  OutputFiles files = OutputFiles::kNone;
  std::string directory;  // for OutputFiles::kDirectory: an existing directory
};

// ---- results -------------------------------------------------------------------

// A value of SUMMARY.OUT under its column code: the field's text as the file
// prints it (blanks trimmed) and its number (NaN for a text column, or a
// field printed as asterisks).
struct SummaryValue {
  std::string code;
  std::string text;
  double value = 0;
};

// A row of the water balance (WBAL.OUT, mm) or the nitrogen balance
// (NBAL.OUT, kg N/ha: the initial and final amounts; for the plant rows the
// amounts at harvest and senesced, and `total`).
struct BalanceRow {
  std::string item;
  double initial = 0;  // the water balance's value is here
  double final = 0;
  double total = 0;
  // (YYDDD) the days of `initial` and `final` where the report prints them:
  // the soil water rows of the water balance, the rows of initial and final
  // amounts of the nitrogen balance; 0 for the others.
  int initialDate = 0;
  int finalDate = 0;
};

// A crop stage the season reached: its name as the overview prints it and
// its date (YYDDD, as the output files print dates).
struct StageDate {
  std::string stage;
  int date = 0;
};

// A check of the model that failed: what was checked, the day (YYDDD) and
// what was found. The console text also tells it.
struct Diagnostic {
  std::string check;
  int date = 0;
  std::string text;
};

// The daily values of a year: one row per output day (the days the daily
// files print a record), one column per code asked for, in the order asked.
// A value is NaN on a day whose file prints no record (the crop's files
// start on the planting date; the N files need N simulated).
struct PADDY_API Daily {
  std::vector<int> date;  // (YYDDD)
  std::vector<std::string> codes;
  std::vector<std::vector<double>> values;  // values[k][row] for codes[k]
  // The column of `code`, or null when it was not asked for.
  const std::vector<double>* column(std::string_view code) const;
};

struct PADDY_API Year {
  int runNumber = 0;
  bool complete = true;  // false for the year an error stopped: no summary, balances or stages
  // The program writes this year's record to SUMMARY.OUT (summary switch
  // "Y" or "A"); the values are given whatever the switch.
  bool inSummaryFile = false;
  std::string treatment;  // the treatment name, whole (SUMMARY.OUT shows its first 8 characters)
  std::vector<SummaryValue> summaryValues;  // every SUMMARY.OUT column, in its order
  std::vector<StageDate> stages;            // in the order reached
  std::vector<BalanceRow> waterBalance;     // when water and its output are on
  std::vector<BalanceRow> nitrogenBalance;  // when N and its output are on
  Daily daily;
  // The number under a SUMMARY.OUT code ("HWAM", "MDAT", ...); NaN when
  // there is no such code or it prints no number.
  double summary(std::string_view code) const;
};

struct Result {
  std::vector<Year> years;  // every year simulated, the one an error stopped last
  std::string console;      // what the program would write to the console
  std::vector<Diagnostic> diagnostics;
  // The classic output files (OutputFiles::kMemory), by name.
  std::vector<std::pair<std::string, std::string>> files;
  // TMP.DAT as a run in mode "Q" leaves it for the next season (empty
  // otherwise): give it to the next run as Inputs::withFile("TMP.DAT", ...).
  std::string handOver;
  // Set when the run stopped with an error (the program's status 99); the
  // years before it are kept.
  std::optional<Error> error;
};

// Simulates every year of the experiment's sequence. Thread-safe: any
// number of calls at once, on the same Inputs or others.
PADDY_API Result Simulate(const Inputs& inputs, const Options& options = {});

// The daily codes the library knows, each as "FILE:CODE", in the order of
// the files and their "@" lines.
PADDY_API std::vector<std::string> DailyCodes();

}  // namespace paddy

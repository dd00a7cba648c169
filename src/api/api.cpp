// The library's calls: inputs built once and shared, and Simulate, which
// runs the model's own run control on a run state of its own, with the
// run's files in memory and its console collected.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "input/date_shift.h"
#include "input/experiment.h"
#include "input/experiment_toml.h"
#include "output/collect.h"
#include "output/overview.h"
#include "paddy/paddy.h"
#include "phosphorus/phosphorus.h"
#include "run/run.h"
#include "run/run_files.h"
#include "util/error.h"
#include "util/file_system.h"
#include "weather/weather.h"
#include "weather/weather_table.h"

namespace paddy {

struct Inputs::Data {
  std::string name;                          // the experiment's name, as the run opens it
  std::shared_ptr<const std::string> fixed;  // its fixed-column text
  // (days) The shift its dates stand moved by: a TOML experiment's
  // `[shift] days`, or the shift.days a change set last. A shift set again
  // replaces it: the fields are set on `unshifted`, the text before it (null
  // when the shift is 0).
  int shift = 0;
  std::shared_ptr<const std::string> unshifted;
  // (days) The P fertilizer schedule of the chemical data file `moved` stands
  // moved by, as a change of the experiment's shift moved it.
  std::string moved;
  int movedBy = 0;
  std::shared_ptr<const std::vector<int>>
      tomlLines;                                  // for a TOML experiment: the TOML line of each fixed line
  std::shared_ptr<const util::InputFiles> files;  // every other file, by name
  std::shared_ptr<const input::Experiment> firstYear;  // as its first year reads it; null: it does not read
};

namespace {
std::unique_ptr<input::Experiment> FirstYearOf(const Inputs::Data& d);
void ReadParameterFilesOnce(Inputs::Data& d);
}  // namespace

// The experiment read for its first year once, for every run of the inputs;
// the parameter files every season reads again are read once too.
void ReadFirstYear(Inputs::Data& d) {
  d.firstYear.reset();
  try {
    d.firstYear = FirstYearOf(d);
  } catch (const util::FatalError&) {
    // Reported by the run, as the program reports it.
  }
  ReadParameterFilesOnce(d);
}

struct Access {
  static Inputs Make(std::shared_ptr<const Inputs::Data> d) { return Inputs(std::move(d)); }
  static const Inputs::Data& Of(const Inputs& in) { return *in.d_; }
};

namespace {

namespace fs = std::filesystem;

constexpr double kMissing = std::numeric_limits<double>::quiet_NaN();

// The error value of a report, with the text the program prints.
Error ErrorOf(const util::FatalError& e) {
  Error r;
  if (e.withCatalogue()) {
    r.key = std::string(e.key().trimmed());
    r.number = e.number();
    r.message = util::CatalogueMessage(util::BuiltInCatalogue(), r.key, r.number);
  } else {
    r.message = e.message();
  }
  r.file = e.file();
  r.line = e.line();
  if (const util::FieldReport* f = e.field()) {
    std::string d = util::DescribeFieldReport(*f);
    while (!d.empty() && (d.back() == '\n' || d.back() == ' ')) d.pop_back();
    r.field = d.substr(d.find_first_not_of(' '));
  }
  r.text = util::FatalErrorText(e, util::BuiltInCatalogue());
  return r;
}

// The console of a run in memory: its text, with room made before the run
// (the console text of a season is a few kilobytes), so that writing it
// allocates nothing day by day.
class ConsoleText : public std::streambuf {
 public:
  explicit ConsoleText(std::size_t room) { text_.reserve(room); }
  // The text, holding no more room than it needs.
  std::string take() {
    text_.shrink_to_fit();
    return std::move(text_);
  }

 protected:
  int_type overflow(int_type c) override {
    if (c != traits_type::eof()) text_.push_back(static_cast<char>(c));
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    text_.append(s, static_cast<std::size_t>(n));
    return n;
  }

 private:
  std::string text_;
};

// (bytes) The console text a run in memory makes room for.
constexpr std::size_t kConsoleRoom = std::size_t{64} << 10;

// An error of the caller's options, which the program has no report for.
Error OptionError(std::string what) {
  Error r;
  r.message = " " + what + "\n";
  r.text = r.message;
  return r;
}

// The experiment read for its first year, as the check reads it.
std::unique_ptr<input::Experiment> FirstYearOf(const Inputs::Data& d) {
  auto x = std::make_unique<input::Experiment>();
  util::MemoryFiles files(d.files, util::OutputFiles::kNone);
  util::InFile f;
  f.openText(files, d.name, *d.fixed, "RICE");
  x->FileName = d.name;
  int runNumber = 1;
  input::ReadExperiment(f, 1, runNumber, *x);
  return x;
}

std::shared_ptr<util::InputFiles> CopyOfFiles(const Inputs::Data& d) {
  return std::make_shared<util::InputFiles>(d.files ? *d.files : util::InputFiles{});
}

constexpr std::string_view kShiftKey = "shift.days";

// The text `files` hold under `name`, to be read once by `read` from its
// second reading on, unless it is there already for that very text.
// `changed` gets the files with the text added, copied at the first change.
template <typename T>
void ReadOnce(
    const util::InputFiles& files,
    std::map<std::string, std::shared_ptr<const util::ReadOnce<T>>, std::less<>> util::InputFiles::*forms,
    const std::string& name, typename util::ReadOnce<T>::Read read,
    std::shared_ptr<util::InputFiles>& changed) {
  auto text = files.texts.find(name);
  if (text == files.texts.end()) return;
  auto known = (files.*forms).find(name);
  if (known != (files.*forms).end() && known->second->text() == text->second) return;
  if (!changed) changed = std::make_shared<util::InputFiles>(files);
  (changed.get()->*forms)[name] = std::make_shared<const util::ReadOnce<T>>(text->second, read);
}

// CHEMICAL.PAR, the experiment's chemical data file and its measured-data
// file, which every season reads again, to be read once into the forms
// their readers take (from the second season on).
void ReadParameterFilesOnce(Inputs::Data& d) {
  if (!d.files) return;
  std::shared_ptr<util::InputFiles> changed;
  ReadOnce(*d.files, &util::InputFiles::rateConstants, "CHEMICAL.PAR", phosphorus::RateConstantsOfText,
           changed);
  if (d.firstYear) {
    for (const run::FileCheck& f : run::FilesOfRun(*d.firstYear)) {
      if (f.phosphorusData)
        ReadOnce(*d.files, &util::InputFiles::chemicalData, f.name, phosphorus::ChemicalDataLinesOfText,
                 changed);
    }
    ReadOnce(*d.files, &util::InputFiles::measuredData, d.firstYear->MeasuredFile.full(),
             output::MeasuredLinesOfText, changed);
  }
  if (changed) d.files = std::move(changed);
}

// The days of the year at the latitude of each weather table's station, for
// the runs of the inputs to fill together: each day is worked out once.
void AddSunTables(util::InputFiles& files) {
  for (const auto& [name, table] : files.weather) {
    const std::optional<real> latitude = weather::StationLatitude(*table);
    if (!latitude) continue;
    bool known = false;
    for (const util::InputFiles::Sun& s : files.sun)
      known = known || weather::SameLatitude(s.latitude, *latitude);
    if (!known) files.sun.push_back({*latitude, std::make_shared<const weather::SunTable>(*latitude)});
  }
}

// A weather file's name: ".WTH" in any case.
bool IsWeatherName(std::string_view name) {
  if (name.size() < 4) return false;
  std::string ext(name.substr(name.size() - 4));
  for (char& c : ext) c = util::UpperCase(c);
  return ext == ".WTH";
}

}  // namespace

// ---- inputs ------------------------------------------------------------------

Expected<Inputs> Inputs::FromText(const std::string& name, const std::string& text) {
  auto d = std::make_shared<Data>();
  d->name = name;
  d->files = std::make_shared<util::InputFiles>();
  try {
    auto lines = std::make_shared<std::vector<int>>();
    input::UnshiftedText before;
    d->fixed = std::make_shared<const std::string>(input::ExperimentTextOf(text, name, lines.get(), &before));
    if (!lines->empty()) d->tomlLines = std::move(lines);
    d->shift = before.days;
    if (before.days != 0) d->unshifted = std::make_shared<const std::string>(std::move(before.text));
  } catch (const util::FatalError& e) {
    return ErrorOf(e);
  }
  ReadFirstYear(*d);
  return Access::Make(std::move(d));
}

Expected<Inputs> Inputs::FromFiles(const std::string& path) {
  const fs::path where(path);
  const fs::path dir = where.has_parent_path() ? where.parent_path() : fs::path(".");
  const std::string name = where.filename().string();
  std::string text;
  try {
    util::DiskFiles disk;
    const util::ReadOutcome r = disk.readWhole(path, std::size_t{4} << 20, text);
    if (r != util::ReadOutcome::kRead) {
      util::FieldReport why;
      why.label = "Reason";
      why.name = "the file " + util::ReadOutcomeText(r, std::size_t{4} << 20);
      util::ReportFieldError("RICE", util::kCannotOpen, name, 0, why);
    }
  } catch (const util::FatalError& e) {
    return ErrorOf(e);
  }
  Expected<Inputs> in = FromText(name, text);
  if (!in) return in;
  // Every file a run opens, by the name it opens it under, from the
  // experiment's directory (the run's working directory).
  auto files = std::make_shared<util::InputFiles>();
  auto take = [&](const std::string& opened) {
    if (opened.empty() || files->texts.count(opened)) return;
    const fs::path at = fs::path(opened).is_absolute() ? fs::path(opened) : dir / opened;
    std::string bytes;
    if (util::ReadWholeFile(at.string(), std::size_t{64} << 20, bytes) != util::ReadOutcome::kRead) return;
    files->texts[opened] = std::make_shared<const std::string>(std::move(bytes));
  };
  std::vector<run::FileCheck> needs;
  std::vector<std::string> weatherNames;
  try {
    const std::unique_ptr<input::Experiment> x = FirstYearOf(Access::Of(in.value()));
    needs = run::FilesOfRun(*x);
    // A season that runs past the end of a year's weather file goes on in
    // the next year's: the file after the last year's too.
    if (x->WeatherMethod == 'M' || x->WeatherMethod == 'G') {
      const int years = std::max(1, x->YearCount);
      for (int y = 1; y <= years + 1; ++y) {
        input::FileRef f = x->WeatherFile;
        f.Name = input::WeatherNameOfYear(f.Name, y);
        weatherNames.push_back(f.full());
      }
    }
  } catch (const util::FatalError&) {
    // An experiment that does not read is reported by Simulate, as a run
    // reports it; the files it names are not known.
  }
  for (const run::FileCheck& f : needs) take(f.name);
  // A chained run moves its weather file to the year its season starts in:
  // every year's file of the name.
  if (!weatherNames.empty()) {
    const std::string first = weatherNames.front();
    const std::size_t slash = first.rfind('/');
    const std::size_t at = (slash == std::string::npos ? 0 : slash + 1) + 4;
    for (int yy = 0; yy <= 99 && at + 2 <= first.size(); ++yy) {
      std::string other = first;
      other[at] = static_cast<char>('0' + yy / 10);
      other[at + 1] = static_cast<char>('0' + yy % 10);
      if (std::find(weatherNames.begin(), weatherNames.end(), other) == weatherNames.end())
        weatherNames.push_back(other);
    }
  }
  for (const std::string& w : weatherNames) {
    take(w);
    if (files->texts.count(w)) files->weather[w] = weather::ReadWeatherTable(*files->texts.at(w));
  }
  AddSunTables(*files);
  for (const char* fixedName : {"SOILN980.SOL", "CHEMICAL.PAR", "TMP.DAT"}) take(fixedName);
  auto d = std::make_shared<Data>(Access::Of(in.value()));
  d->files = std::move(files);
  ReadFirstYear(*d);
  return Access::Make(std::move(d));
}

Expected<Inputs> Inputs::withField(std::string_view key, std::string_view value) const {
  return withFields({{std::string(key), std::string(value)}});
}

Expected<Inputs> Inputs::withFields(const std::vector<std::pair<std::string, std::string>>& fields) const {
  auto d = std::make_shared<Data>(*d_);
  try {
    // The fixed text is changed (a TOML experiment's as converted): a change
    // moves no line, so the TOML lines still name the records. The fields
    // are set on the text before its shift, and the shift made last: the
    // one the fields set, else the one the experiment had.
    std::vector<std::pair<std::string, std::string>> all = fields;
    const bool setsShift =
        std::any_of(fields.begin(), fields.end(), [](const auto& f) { return f.first == kShiftKey; });
    if (!setsShift && d_->shift != 0) all.emplace_back(kShiftKey, std::to_string(d_->shift));
    input::UnshiftedText before;
    d->fixed = std::make_shared<const std::string>(input::ExperimentTextWithFields(
        d_->unshifted ? *d_->unshifted : *d_->fixed, d->name, false, all, &before));
    d->shift = before.days;
    d->unshifted = before.days != 0 ? std::make_shared<const std::string>(std::move(before.text)) : nullptr;
  } catch (const util::FatalError& e) {
    return ErrorOf(e);
  }
  ReadFirstYear(*d);
  if (d->firstYear) {
    // The P fertilizer schedule of the chemical data file moves with the
    // experiment's dates, as the batch gives each run a moved copy.
    for (const run::FileCheck& f : run::FilesOfRun(*d->firstYear)) {
      if (!f.phosphorusData || !f.opened || !d->files->texts.count(f.name)) continue;
      const int by = d->shift - (d->moved == f.name ? d->movedBy : 0);
      if (by == 0) continue;
      auto files = CopyOfFiles(*d);
      try {
        files->texts[f.name] = std::make_shared<const std::string>(
            input::ShiftChemicalDates(*d->files->texts.at(f.name), by, f.name));
      } catch (const util::FatalError& e) {
        return ErrorOf(e);
      }
      d->files = std::move(files);
      d->moved = f.name;
      d->movedBy = d->shift;
    }
  }
  return Access::Make(std::move(d));
}

Inputs Inputs::withFile(const std::string& name, const std::string& text) const {
  auto d = std::make_shared<Data>(*d_);
  auto files = CopyOfFiles(*d_);
  files->texts[name] = std::make_shared<const std::string>(text);
  files->weather.erase(name);
  if (d->moved == name) {
    d->moved.clear();  // a file given afresh holds its own dates
    d->movedBy = 0;
  }
  // A weather file (named *.WTH) is read into its days once, here; without
  // a table the reader reads the text day by day, to the same effect.
  if (IsWeatherName(name)) files->weather[name] = weather::ReadWeatherTable(text);
  AddSunTables(*files);
  d->files = std::move(files);
  ReadParameterFilesOnce(*d);
  return Access::Make(std::move(d));
}

Expected<Inputs> Inputs::withWeather(const std::string& name, const Station& station,
                                     const std::vector<WeatherDay>& days) const {
  auto d = std::make_shared<Data>(*d_);
  auto files = CopyOfFiles(*d_);
  try {
    files->weather[name] = weather::WeatherTableOfDays(name, station, days);
    AddSunTables(*files);
  } catch (const util::FatalError& e) {
    return ErrorOf(e);
  }
  // The run asks whether the file is there by its name.
  files->texts[name] = std::make_shared<const std::string>();
  d->files = std::move(files);
  return Access::Make(std::move(d));
}

const std::string& Inputs::experimentName() const {
  return d_->name;
}

const std::string& Inputs::experimentText() const {
  return *d_->fixed;
}

Expected<std::vector<FileNeed>> Inputs::files() const {
  std::vector<FileNeed> needs;
  try {
    for (const run::FileCheck& f : run::FilesOfRun(*FirstYearOf(*d_))) {
      if (!f.opened) continue;
      const bool present = d_->files->texts.count(f.name) > 0;
      needs.push_back({f.what, f.name, f.required, present});
    }
  } catch (const util::FatalError& e) {
    return ErrorOf(e);
  }
  return needs;
}

// ---- results ------------------------------------------------------------------

const std::vector<double>* Daily::column(std::string_view code) const {
  for (std::size_t k = 0; k < codes.size(); ++k)
    if (codes[k] == code) return &values[k];
  return nullptr;
}

double Year::summary(std::string_view code) const {
  for (const SummaryValue& v : summaryValues)
    if (v.code == code) return v.value;
  return kMissing;
}

std::vector<std::string> DailyCodes() {
  std::vector<std::string> all;
  for (int f = 0; f < output::kDailyFiles; ++f) {
    const auto file = static_cast<output::DailyFile>(f);
    for (const std::string& code : output::DailyFileCodes(file))
      all.push_back(std::string(output::DailyFileName(file)) + ":" + code);
  }
  return all;
}

// ---- simulation ------------------------------------------------------------------

Result Simulate(const Inputs& inputs, const Options& options) {
  const Inputs::Data& d = Access::Of(inputs);
  Result result;
  output::Collector keep;
  std::string unknown;
  if (!keep.ask(options.daily, unknown)) {
    result.error = OptionError("No daily file prints the code \"" + unknown + "\".");
    return result;
  }
  util::OutputFiles mode = util::OutputFiles::kNone;
  if (options.files == OutputFiles::kMemory) mode = util::OutputFiles::kMemory;
  if (options.files == OutputFiles::kDirectory) {
    std::error_code ec;
    if (!fs::is_directory(options.directory, ec)) {
      result.error =
          OptionError("The directory for the output files \"" + options.directory + "\" is not a directory.");
      return result;
    }
    mode = util::OutputFiles::kDirectory;
  }
  util::MemoryFiles files(d.files, mode, options.directory);
  ConsoleText text(kConsoleRoom);
  std::ostream out(&text);
  std::istringstream noInput;  // every ENTER wait and question reads the end of input
  util::Console console(out, noInput);
  {
    auto s = std::make_unique<run::RunState>(console, files);
    s->Collect = &keep;
    s->OutputInterval = options.outputInterval;
    run::Start start;
    start.ExperimentFile = d.name;
    start.Option = "I";
    start.RunMode = std::string(1, options.runMode);
    start.RunNumber = std::to_string(options.runNumber);
    start.Fixed = d.fixed;
    start.TomlLines = d.tomlLines;
    start.FirstYear = d.firstYear;
    start.Cancel = options.cancel;
    try {
      run::Run(start, *s);
    } catch (const run::Cancelled&) {
      result.cancelled = true;
    } catch (const util::FatalError& e) {
      result.error = ErrorOf(e);
      keep.stopped();
    } catch (const InternalError& e) {
      result.error = OptionError(std::string("Internal error: ") + e.what());
      keep.stopped();
    }
  }  // the run's files close here, complete
  result.years = std::move(keep.years());
  result.console = text.take();
  if (result.error) result.console += result.error->text;
  for (const util::Diagnostic& g : console.diagnostics())
    result.diagnostics.push_back({g.check, g.date, g.text});
  if (mode == util::OutputFiles::kMemory) result.files = files.written();
  if (options.runMode == 'Q' || options.runMode == 'q')
    if (std::shared_ptr<const std::string> t = files.writtenText("TMP.DAT")) result.handOver = *t;
  return result;
}

}  // namespace paddy

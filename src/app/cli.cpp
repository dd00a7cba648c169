// The command line: help and version, the check of an experiment file and
// the conversion between the fixed-column and the TOML form. The run itself
// keeps its four positional arguments (run.cpp).
#include "app/cli.h"

#include <charconv>
#include <cstdio>
#include <memory>
#include <sstream>

#include "app/batch.h"
#include "input/date_shift.h"
#include "input/experiment.h"
#include "input/experiment_toml.h"
#include "run/run.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/files.h"
#include "util/layout.h"
#include "util/text.h"
#include "util/whole_file.h"

#ifndef PADDY_VERSION
// Taken only when the build does not define the macro; --version then prints "paddy unknown".
#define PADDY_VERSION "unknown"
#endif

namespace paddy::run {
namespace {

// UsageLines cuts the forms of the command line out of this text, so they must stay its first
// paragraph and end at its first blank line. The exit statuses at the end have to agree with what
// Check, Convert and the other commands return.
constexpr std::string_view kUsage =
    "Usage: paddy EXPERIMENT OPTION MODE RUN\n"
    "       paddy check EXPERIMENT [RUN]\n"
    "       paddy convert FROM TO\n"
    "       paddy batch BASE TABLE.csv [--threads N | --jobs N] [--out DIR]\n"
    "       paddy batch BASE TABLE.csv --emit parallel|slurm [--per-task K] [--jobs N]\n"
    "       paddy batch --collect DIR\n"
    "       paddy --help | -h | --version\n"
    "\n"
    "Simulates a rice crop in its field, one day at a time, for one treatment of an\n"
    "experiment and the years of its sequence. The program works in the current\n"
    "directory.\n"
    "\n"
    "A run takes four arguments, by position:\n"
    "  EXPERIMENT  the experiment input file: fixed-column (EXPERIMENT.RIX) or TOML\n"
    "              (a name ending in .toml, converted as it is read)\n"
    "  OPTION      I runs the simulation (X and R are recognised and refused)\n"
    "  MODE        I interactive (screens and ENTER waits); N, A, G, S without\n"
    "              waits; F and Q chained runs\n"
    "  RUN         the run number, at most 5 digits (0 or blank: 1)\n"
    "  Example:    paddy TLDS0101.RIX I N 1\n"
    "\n"
    "Commands:\n"
    "  check EXPERIMENT [RUN]  shows how the experiment file is read: every field\n"
    "                          with its line, columns, text and value, the first\n"
    "                          field that does not read, and the files a run would\n"
    "                          open. Writes no file and waits for nothing.\n"
    "  convert FROM TO         writes the experiment FROM in the other form: a\n"
    "                          fixed-column file as TOML when TO ends in .toml, a\n"
    "                          TOML file as the fixed-column file otherwise.\n"
    "  batch BASE TABLE.csv    runs many variants of the experiment BASE: each row of\n"
    "                          the table is a run, each column a TOML key of a field\n"
    "                          (as paddy convert names them) with the row's value;\n"
    "                          a column \"name\" names the runs (default: the row\n"
    "                          number). Each run gets DIR/NAME/ (DIR: --out, default\n"
    "                          the table's name without .csv) with its experiment and\n"
    "                          links to its inputs, and runs there through the model\n"
    "                          on --threads threads (default: every core), or with\n"
    "                          --jobs N as its own process, N at a time; either way\n"
    "                          it leaves the files the program leaves. DIR/summary.csv\n"
    "                          holds each run's inputs, status and SUMMARY.OUT values.\n"
    "                          Started again, it skips the runs already done.\n"
    "                          --emit parallel writes a job file for GNU parallel,\n"
    "                          --emit slurm a job-array script for sbatch, instead of\n"
    "                          running; each job is paddy batch --one RUNDIR EXPERIMENT,\n"
    "                          or with --per-task K paddy batch --range DIR FIRST LAST,\n"
    "                          K runs in one process.\n"
    "  batch --collect DIR     writes DIR/summary.csv from the run directories.\n"
    "\n"
    "Files read: the experiment file; the weather file of each year (or the\n"
    "weather generator parameter file); the species file and SOILN980.SOL (written\n"
    "with the built-in values when missing); CHEMICAL.PAR (built-in values and a\n"
    "message when missing); the pest files with pests on; the measured-data file.\n"
    "MODEL.ERR, the message catalogue, is looked for beside the program, then in\n"
    "../share/paddy/ from the program's directory.\n"
    "Files written (appended to): OVERVIEW.OUT, SUMMARY.OUT, GROWTH.OUT, WATER.OUT,\n"
    "NITROGEN.OUT, FLOOD.OUT, CARBON.OUT, PHOSPHOR.OUT, PEST.OUT as the output\n"
    "switches ask, WBAL.OUT and NBAL.OUT; other names with an output stem.\n"
    "\n"
    "Exit status: 0 at the normal end; 99 after an input error (the report names\n"
    "the file, the line and the field); for check, 1 when a run would not start;\n"
    "2 for a command given the wrong arguments; for batch, 1 when a run failed,\n"
    "2 when the table or its values cannot be used, 3 when a fault stopped it\n"
    "part-way and 130 or 143 when SIGINT or SIGTERM did.\n";

// The lines of the usage that name the forms of the command line.
std::string_view UsageLines() {
  // The search finds the first of two newlines in a row, and the 1 added keeps that newline, so
  // the last form still ends its line. In a text with no blank line npos + 1 would wrap to 0 and
  // the result would be empty.
  return kUsage.substr(0, kUsage.find("\n\n") + 1);
}

// An argument that is not there becomes an empty string, so Command can pass the optional run
// number of check on without testing for it.
std::string Argument(int argc, char** argv, int i) {
  return i < argc && argv[i] ? argv[i] : "";
}

// Returns the status as well as printing, so a caller can leave with "return Usage(...)" in one
// step.
int Usage(util::Console& console, std::string_view problem) {
  std::string text(1, ' ');
  text += problem;
  console.line(text);
  console.line(" Usage: paddy check EXPERIMENT [RUN] | paddy convert FROM TO (paddy --help tells more)");
  console.flush();
  return kUsageError;
}

// Element i holds line i + 1 of the text. A carriage return before the newline is dropped, and a
// newline at the very end adds no empty line: "a\r\nb\n" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string l;
  while (std::getline(in, l)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(l);
  }
  return lines;
}

// Only ever lengthens: a text of n characters or more comes back whole and pushes the columns
// after it to the right.
std::string Pad(std::string s, std::size_t n) {
  if (s.size() < n) s.resize(n, ' ');
  return s;
}

std::string ShortReal(double x) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// The value the reader takes from field k of `line`, in words.
std::string ValueTaken(const input::RecordDef& def, int k, std::string_view line, bool days) {
  // Fields count from 1 here and in ColumnsOf, but the vector counts from 0.
  const input::FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
  input::FieldColumns c = input::ColumnsOf(def.layout, k);
  // A line may stop before the field or inside it. The test keeps substr from throwing on a start
  // past the end, and the field then counts as blank; a field cut short gives the characters there
  // are.
  std::string text(c.first - 1 < static_cast<int>(line.size())
                       ? line.substr(static_cast<std::size_t>(c.first - 1), static_cast<std::size_t>(c.width))
                       : "");
  bool blank = text.find_first_not_of(' ') == std::string::npos;
  std::string blankNote =
      blank ? (f.blank.empty() ? " (blank)" : " (blank: " + std::string(f.blank) + ")") : "";
  // Builds a format for this one field, since its text has already been cut out of the line: an
  // integer of width 5 gives "I5", a real of width 6 with 2 decimals "F6.2". The letter follows
  // the layout's own operation, while the switch below follows the kind of field.
  std::string fmt(1, c.op == util::Layout::Op::Int ? 'I' : 'F');
  fmt += std::to_string(c.width);
  if (c.op != util::Layout::Op::Int) {
    fmt += '.';
    fmt += std::to_string(c.decimals);
  }
  switch (f.kind) {
    case input::FieldKind::Int:
    case input::FieldKind::Digits:
    case input::FieldKind::Date: {
      int v = 0;
      util::Layout one(fmt);
      if (!one.read(text, {v})) return "(does not read)";
      std::string s = std::to_string(v) + blankNote;
      // A blank date gets no calendar note, only the blank note already added. Days after planting
      // are settled first, because such a number must not be taken for a year and day.
      if (f.kind == input::FieldKind::Date && !blank) {
        if (days) return s + " (days after planting)";
        util::YearAndDay yd = util::SplitYearDay(v);
        // Only a day that exists in its year is turned into a calendar date; day 0, or day 366 of
        // a common year, leaves the bare number. A value from 1 to 999 has no year part, so 150
        // shows as "150 (day of year)".
        if (v >= 1000 && yd.day >= 1 && yd.day <= util::DaysInYear(yd.year)) {
          Text<3> month;
          int dom = 0;
          util::MonthAndDay(yd.day, yd.year, month, dom);
          s += " (" + std::to_string(dom) + " " + std::string(month.view()) + " " +
               std::to_string(util::FullYear(yd.year)) + ")";
        } else if (v > 0 && v < 1000) {
          s += " (day of year)";
        }
      }
      return s;
    }
    case input::FieldKind::Real: {
      double v = 0;
      util::Layout one(fmt);
      if (!one.read(text, {v})) return "(does not read)";
      return ShortReal(v) + blankNote;
    }
    // Text, and any kind not named above, is shown as it stands without its trailing spaces.
    default:
      return blank ? "(blank)" : std::string(util::TrimRight(text));
  }
}

// Works from whatever the trace holds, so it also serves a reading that stopped part-way. The
// experiment is needed only to tell whether a record's dates are days after planting.
void PrintTrace(const input::ExperimentTrace& trace, const input::Experiment& x,
                const std::vector<int>& tomlLines, util::Console& console) {
  auto shown = [&](int line) {
    return tomlLines.empty() || line < 1 || line > static_cast<int>(tomlLines.size())
               ? line
               : tomlLines[static_cast<std::size_t>(line - 1)];
  };
  for (const input::TracedLine& l : trace) {
    const input::RecordDef& def = *l.def;
    std::string where = " line " + std::to_string(shown(l.line));
    if (def.kind == input::RecordKind::Heading) {
      console.line(Pad(where, 11) + "\"" + l.text + "\"  (" + std::string(def.words) + ", not read)");
      // A list ends at the first line that is not one of its records: a line
      // that is no heading there usually means a damaged record.
      std::size_t first = l.text.find_first_not_of(' ');
      // A blank line, or one whose first character after any spaces is '*', '!' or '@', is an
      // ordinary end of a list and gets no note.
      bool looksLikeHeading =
          first == std::string::npos || l.text[first] == '*' || l.text[first] == '!' || l.text[first] == '@';
      if (l.ended && l.endedField > 0 && !looksLikeHeading) {
        util::FieldReport f = input::DescribeField(*l.ended, l.endedField, l.text);
        console.line("   Note: this line ends the " + std::string(l.ended->words) +
                     "s; as one more it does not read:");
        console.line("   " + l.text);
        // The carets line up because both lines have the same three-space indent: a field in
        // columns 4 to 6 gets three more spaces and "^^^". Its first column must be at least 1, or
        // the cast would make a huge count.
        console.line("   " + std::string(static_cast<std::size_t>(f.first - 1), ' ') +
                     std::string(static_cast<std::size_t>(f.width), '^') + " " + f.name);
      }
      continue;
    }
    std::string title(def.words);
    // Index 0 marks a record without a number, which is shown by its title alone.
    if (l.index > 0) {
      title += ' ';
      title += std::to_string(l.index);
    }
    console.line();
    console.line(Pad(where, 11) + title);
    for (int k = 1; k <= static_cast<int>(def.fields.size()); ++k) {
      const input::FieldDef& f = def.fields[static_cast<std::size_t>(k - 1)];
      input::FieldColumns c = input::ColumnsOf(def.layout, k);
      // A field from column 7 of width 3 is shown as "7-9", one of width 1 as "7".
      std::string cols = c.width > 1 ? std::to_string(c.first) + "-" + std::to_string(c.first + c.width - 1)
                                     : std::to_string(c.first);
      std::string text =
          c.first - 1 < static_cast<int>(l.text.size())
              ? l.text.substr(static_cast<std::size_t>(c.first - 1), static_cast<std::size_t>(c.width))
              : "";
      // Numbers and dates keep their spaces, so the quotes show where the digits sit within the
      // columns.
      if (f.kind == input::FieldKind::Text) text = util::TrimRight(text);
      console.line("   " + Pad(cols, 8) + Pad(std::string(f.words), 50) + " " + Pad("\"" + text + "\"", 16) +
                   " " + ValueTaken(def, k, l.text, input::HoldsDays(def, x)));
    }
  }
}

// The line of the failure with a caret under the field's columns.
void PrintFailure(const util::FatalError& e, const std::vector<std::string>& lines, int shownLine,
                  util::Console& console) {
  // Two line numbers are at work: shownLine is the one the user sees, while e.line() counts in the
  // fixed-column text that `lines` holds. They can differ for a TOML experiment, so the mapped
  // number must not be used as the index.
  console.line();
  console.line(" The experiment does not read: line " + std::to_string(shownLine) + ".");
  // An error that belongs to no line of the text gets the headline alone.
  if (e.line() >= 1 && e.line() <= static_cast<int>(lines.size())) {
    console.line("   " + lines[static_cast<std::size_t>(e.line() - 1)]);
    const util::FieldReport* f = e.field();
    // Without a field, or with one of no width, a single caret stands under column 1.
    int first = f && f->width > 0 ? f->first : 1;
    int width = f && f->width > 0 ? f->width : 1;
    console.line("   " + std::string(static_cast<std::size_t>(first - 1), ' ') +
                 std::string(static_cast<std::size_t>(width), '^'));
  }
}

// The dates that do not follow the planting, each at its line; a shifted
// TOML experiment whose run reads a phosphorus schedule that stays as it is.
void PrintDateWarnings(const std::string& experiment, const input::Experiment& x,
                       const input::ExperimentTrace& trace, const std::vector<int>& tomlLines,
                       util::Console& console) {
  // The warnings are gathered before anything is printed, so the headings appear only when there
  // is something below them.
  std::vector<std::string> lines;
  for (const input::DateWarning& w : input::DateWarnings(x)) {
    int line = 0;
    // The loop runs to the end of the trace, so the last record of that kind and index gives the
    // line.
    for (const input::TracedLine& l : trace)
      if (l.def == w.record && l.index == w.index) line = l.line;
    if (line > 0 && !tomlLines.empty() && line <= static_cast<int>(tomlLines.size()))
      line = tomlLines[static_cast<std::size_t>(line - 1)];
    lines.push_back(Pad("   line " + std::to_string(line) + ":", 14) + w.text);
  }
  // Both switches must be 'Y' for this warning, and only then is the experiment asked for its
  // shift.
  const bool phosphorus = x.PhosphorusSwitch == 'Y' && x.WaterSwitch == 'Y';
  if (phosphorus && input::ShiftDaysOf(experiment) != 0)
    lines.push_back(
        "   shift.days moves the dates of this experiment, not those of the P fertilizer schedule of "
        "the chemical data file, which a run of this file reads as it is (paddy batch gives each "
        "run with shift.days a moved copy)");
  if (lines.empty()) return;
  console.line();
  console.line(" Warnings (the run would still start):");
  for (const std::string& l : lines) console.line(l);
  console.line(
      " Records keep their dates when the planting date changes: the shift.days key (TOML, batch "
      "column) moves the planting and every dated record together.");
}

}  // namespace

// Reads the experiment as a run would, keeping a trace, and turns an error into a stored failure
// instead of leaving at once. The trace is printed in either case; then come the failure, or the
// files, the warnings and the verdict.
int Check(const std::string& experiment, const std::string& run, const std::string& catalogue,
          util::Console& console) {
  // These are declared outside the try block so that what was read before an error can still be
  // printed after it.
  auto x = std::make_unique<input::Experiment>();
  input::ExperimentTrace trace;
  std::vector<int> tomlLines;
  std::string text;
  int runNumber = 1;
  std::unique_ptr<util::FatalError> failure;
  try {
    constexpr util::Layout kRunNumber{"I5"};
    // The length is tested as well as the characters, since the format covers five columns: "12"
    // is accepted, "123456" and "-1" are refused. An empty string passes both tests.
    bool digits = run.size() <= 5;
    for (char c : run) digits = digits && (c == ' ' || (c >= '0' && c <= '9'));
    if (!digits || !kRunNumber.read(run, {runNumber})) util::ReportError("RICE", 2, experiment, 0);
    if (runNumber == 0) runNumber = 1;
    // A name that exists but is no regular file, such as a directory, gets its own message instead
    // of the one for a file that cannot be opened.
    if (!util::FileExists(experiment))
      util::ReportError("RICE", util::NameExists(experiment) ? util::kNoRegularFile : util::kCannotOpen,
                        experiment, 0);
    // For a TOML experiment this is the converted, fixed-column text, and tomlLines receives the
    // line map. The text is kept because PrintFailure shows the failing line from it.
    text = input::ExperimentText(experiment, &tomlLines);
    util::DiskFiles disk;
    util::InFile f;
    f.openText(disk, experiment, text, "RICE");
    x->FileName = experiment;
    console.line(" Experiment " + experiment + ", run " + std::to_string(runNumber) +
                 " (year 1 of its sequence)");
    int rn = runNumber;
    input::ReadExperiment(f, 1, rn, *x, &trace);
    // Inside the try block, so a refusal here is reported like a reading error, with the trace of
    // the whole experiment already complete.
    CheckOutputsSpareInputs(*x);
  } catch (const util::FatalError& e) {
    // Copied, because the caught exception ends with this block and the report comes later.
    failure = std::make_unique<util::FatalError>(e);
  }
  PrintTrace(trace, *x, tomlLines, console);
  if (failure) {
    // A report of the TOML form names its own line already.
    int shown = failure->line();
    // Other errors count lines in the converted text and are mapped back to the TOML file; mapping
    // an error of the TOML form too would give a wrong line.
    if (!tomlLines.empty() && failure->key() != "TOML" && shown >= 1 &&
        shown <= static_cast<int>(tomlLines.size()))
      shown = tomlLines[static_cast<std::size_t>(shown - 1)];
    // An error before any record was traced, such as a file that cannot be opened, is not
    // announced as an experiment that does not read, unless its key is MRUN. The failure goes in
    // with its unmapped line, which is the index into Lines(text).
    if (!trace.empty() || failure->key() == "MRUN") PrintFailure(*failure, Lines(text), shown, console);
    util::FatalError shownError = *failure;
    shownError.setLine(shown);
    util::PrintFatalError(shownError, catalogue, console, false);
    return kCheckFailed;
  }
  console.line();
  console.line(" Files a run would open:");
  bool missing = false, notRegular = false;
  for (const FileCheck& f : FilesOfRun(*x)) {
    bool found = util::FileExists(f.name);
    // A directory, device or pipe under the name is refused when it is opened.
    bool refused = !found && f.opened && util::NameExists(f.name);
    if (!found && f.required) missing = true;
    if (refused) notRegular = true;
    console.line("   " + Pad(f.what, 30) + Pad(f.name, 24) +
                 (found     ? "found"
                  : refused ? "not a regular file: the run stops"
                            : "missing: " + f.whenMissing));
  }
  // Warnings leave the exit status alone.
  PrintDateWarnings(experiment, *x, trace, tomlLines, console);
  console.line();
  // A missing required file takes precedence in the verdict when both flags are set; either one
  // gives kCheckFailed.
  console.line(missing      ? " A file the run needs is missing: the run would stop."
               : notRegular ? " A file the run opens is no regular file: the run would stop."
                            : " The run would start.");
  console.flush();
  return missing || notRegular ? kCheckFailed : 0;
}

int Convert(const std::string& from, const std::string& to, const std::string& catalogue,
            util::Console& console) {
  // The name of TO picks the direction: a.RIX to b.toml goes through FixedToToml, a.toml to b.RIX
  // through ExperimentText. Two names of the same form are refused before any file is read.
  bool toToml = input::IsTomlName(to);
  if (toToml == input::IsTomlName(from))
    return Usage(console, "convert writes the other form: one of FROM and TO must end in .toml");
  try {
    std::string out = toToml ? input::FixedToToml(from) : input::ExperimentText(from);
    // Written whole or not at all: an error never leaves a partial
    // experiment file.
    if (util::ReplaceWholeFile(to, out) != 0) util::ReportError("OPFILE", util::kWriteFailed, to, 0);
  } catch (const util::FatalError& e) {
    return util::PrintFatalError(e, catalogue, console);
  }
  console.line(" " + from + " written as " + to);
  console.flush();
  return 0;
}

int Command(int argc, char** argv, util::Console& console) {
  const std::string first = Argument(argc, argv, 1);
  // argc may be 0, in which case argv[0] is null and is not passed on as a program name.
  const std::string catalogue = util::CataloguePath(argc > 0 ? argv[0] : nullptr);
  if (argc < 2) {
    // Nothing to run: the forms of the command line, not an open error.
    console.write(UsageLines());
    console.line(" paddy --help tells more.");
    console.flush();
    return kUsageError;
  }
  if (first == "--help" || first == "-h") {
    console.write(kUsage);
    console.flush();
    return 0;
  }
  if (first == "--version") {
    console.line(std::string("paddy ") + PADDY_VERSION);
    console.flush();
    return 0;
  }
  if (first == "check") {
    // The count includes the program and the command word, so 3 is the experiment alone and 4 adds
    // the run number.
    if (argc < 3 || argc > 4)
      return Usage(console, "check takes the experiment file and, optionally, the run number");
    return Check(Argument(argc, argv, 2), Argument(argc, argv, 3), catalogue, console);
  }
  if (first == "convert") {
    if (argc != 4) return Usage(console, "convert takes two file names, FROM and TO");
    return Convert(Argument(argc, argv, 2), Argument(argc, argv, 3), catalogue, console);
  }
  // The first argument matched, so argc is at least 2 and the range is valid; with nothing after
  // "batch" it is simply empty.
  if (first == "batch")
    return Batch(std::vector<std::string>(argv + 2, argv + argc), ProgramFile(argv[0]), console);
  // Any other first word is taken as the experiment of a run, with the arguments untouched.
  // Command words match exactly, so an experiment file named "check" has to be given as "./check".
  return Main(argc, argv, console);
}

}  // namespace paddy::run

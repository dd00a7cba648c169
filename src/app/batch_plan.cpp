// Working out the runs of a table, and the checks of names and dates.
#include "app/batch_plan.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include "app/batch_patch.h"
#include "app/batch_table.h"
#include "input/experiment_toml.h"
#include "run/run_files.h"
#include "util/text.h"

namespace paddy::run::batch {

RunRow RowOf(const Run& r) {
  RunRow row;
  row.line = r.line;
  row.index = r.index;
  row.name = r.name;
  return row;
}

namespace {

// The inputs a run of `r.text` opens that exist in `plan.baseDir`, by the
// names the run opens them under, the name of its summary file, its
// treatment, its date warnings and the hash of what it reads. Absolute names
// need no link; a name that climbs out of the run's directory cannot be
// given one. A run that moves its dates gets, with phosphorus simulated, its
// own chemical data file with the P fertilizer schedule moved too. The
// experiment is read and checked as the run reads it: a report of the
// reader is thrown as it is (util::FatalError), for the caller to place.
void InputsOf(Run& r, const Plan& plan, const std::string& where, const std::string& catalogue,
              ContentHashes& hashes) {
  std::unique_ptr<input::Experiment> x = ExperimentOf(r.text, plan.experimentName);
  CheckOutputsSpareInputs(*x);
  r.summary = x->SummarySwitch == 'N' ? std::string() : std::string(x->Outputs.Summary.trimmed());
  r.treatment = std::string(x->TreatmentName.trimmed());
  r.warnings = input::DateWarnings(*x);
  std::vector<InputFile> inputs;
  std::set<std::string> seen;
  for (const FileCheck& c : FilesOfRun(*x)) {
    if (c.name.empty() || c.name == plan.experimentName || !seen.insert(c.name).second) continue;
    std::error_code ec;
    if (fs::path(c.name).is_absolute()) {
      if (fs::exists(c.name, ec)) inputs.push_back({c.name, c.name, std::nullopt});
      continue;
    }
    std::optional<LinkPlace> place = PlaceOf(c.name);
    if (!place)
      throw BatchError(where + ": the " + c.what + " file \"" + c.name +
                       "\" lies above the run's directory; give it an absolute path");
    if (!fs::exists(plan.baseDir / c.name, ec)) continue;
    if (c.phosphorusData && c.opened && r.shift != 0) {
      std::string moved;
      try {
        moved =
            input::ShiftChemicalDates(ReadWhole(plan.baseDir / c.name, kExperimentLimit), r.shift, c.name);
      } catch (const util::FatalError& e) {
        throw BatchError(Where(plan.table, RowOf(r), r.shiftColumn) +
                         " (shift.days): the P fertilizer schedule of the chemical data file " + c.name +
                         " cannot be moved: " + Explained(e, catalogue) + " at its line " +
                         std::to_string(e.line()));
      }
      inputs.push_back({c.name, plan.baseDir / c.name, HashOfText(moved)});
      r.written.push_back({c.name, *place, std::move(moved)});
      continue;
    }
    inputs.push_back({c.name, plan.baseDir / c.name, std::nullopt});
    bool linked =
        std::any_of(r.links.begin(), r.links.end(), [&](const Link& l) { return l.place.at == place->at; });
    if (!linked) r.links.push_back({c.name, *place});
  }
  r.inputs = InputsHash(r.text, inputs, hashes);
  r.reads = std::move(inputs);
}

}  // namespace

namespace {

// The columns named in a message: "column 3 (key)" or "columns 3 (a) and 5 (b)".
std::string ColumnsNamed(const RunHeader& t, const std::vector<std::size_t>& cs) {
  std::string s = cs.size() == 1 ? "column " : "columns ";
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i > 0) s += i + 1 == cs.size() ? " and " : ", ";
    s += std::to_string(t.keyColumns[cs[i]]) + " (" + t.keys[cs[i]] + ")";
  }
  return s;
}

}  // namespace

namespace {

// (rows) The block of rows worked out at a time: a row's run holds its
// experiment and its moved inputs, some kilobytes. The first blocks of a
// pass are smaller, so that the runs of a batch need not wait for a whole
// block before the first of them starts.
constexpr std::size_t kBlockRows = 512;
constexpr std::size_t kFirstBlockRows = 16;

}  // namespace

std::size_t RunWindow(int threads) {
  return std::max<std::size_t>(2 * kBlockRows, 8 * static_cast<std::size_t>(std::max(1, threads)));
}

RunSource::RunSource(const std::string& base, const std::string& table, int threads, std::string catalogue)
    : table_([&] {
        if (!fs::is_regular_file(base)) throw BatchError(base + ": no such experiment file");
        return table;
      }()),
      threads_(threads),
      catalogue_(std::move(catalogue)) {
  count_ = CheckRunTable(table_);
  const RunHeader& h = table_.header();
  plan_.baseDir = fs::absolute(fs::path(base)).parent_path();
  fs::path name = fs::path(base).filename();
  plan_.experimentName = input::IsTomlName(base) ? name.stem().string() + ".RIX" : name.string();
  plan_.table = table;
  plan_.nameColumn = h.nameColumn;
  plan_.keys = h.keys;
  plan_.runCount = count_.rows;
  plan_.baseWarnings = input::DateWarnings(*ExperimentOf(input::ExperimentText(base), plan_.experimentName));
  experiments_.emplace(base, table, h, count_.used, catalogue_);
}

void RunSource::workOut(std::vector<RunRow>& rows, std::vector<Run>& runs, bool checked) {
  const RunHeader& h = table_.header();
  const std::string& table = plan_.table;
  experiments_->prepare(rows, threads_);
  // The first fault in table order is the one reported, whichever step finds it.
  std::vector<std::string> faults(rows.size());
  std::vector<std::optional<util::FatalError>> unread(rows.size());
  runs.clear();
  runs.resize(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Run& r = runs[i];
    r.line = rows[i].line;
    r.index = rows[i].index;
    r.name = rows[i].name;
    r.values = rows[i].values;
    for (std::size_t c = 0; c < h.keys.size(); ++c)
      if (h.keys[c] == kShiftColumn && !r.values[c].empty()) r.shiftColumn = h.keyColumns[c];
    try {
      r.text = experiments_->of(rows[i], r.shift);
    } catch (const BatchError& e) {
      faults[i] = e.what();
    }
  }
  ForEachParallel(rows.size(), threads_, [&](std::size_t i) {
    if (!faults[i].empty()) return;
    try {
      InputsOf(runs[i], plan_, Where(table, rows[i], 0), catalogue_, hashes_);
    } catch (const BatchError& e) {
      faults[i] = e.what();
    } catch (const util::FatalError& e) {
      unread[i] = e;
    }
  });
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (unread[i]) {
      const util::FatalError& e = *unread[i];
      std::vector<std::size_t> cs = experiments_->columnsAt(rows[i], e.line());
      std::string where = Where(table, rows[i], 0);
      faults[i] = (cs.empty() ? where : where + ", " + ColumnsNamed(h, cs)) +
                  ": the run would refuse its experiment: " + Explained(e, catalogue_) +
                  (e.line() > 0 ? " at line " + std::to_string(e.line()) + " of the run's experiment" : "");
    }
    if (faults[i].empty()) continue;
    if (!checked) throw BatchError(faults[i]);
    runs[i].fault = std::move(faults[i]);
  }
}

void RunSource::forEach(const std::function<void(Run&)>& use) {
  for (Run r; next(r);) use(r);
}

bool RunSource::next(Run& run, bool checked) {
  if (given_ == runs_.size()) {
    const std::size_t block = rows_.empty() ? kFirstBlockRows : std::min(kBlockRows, 2 * rows_.size());
    rows_.clear();
    RunRow row;
    while (!tableEnded_ && rows_.size() < block && table_.next(row)) rows_.push_back(row);
    tableEnded_ = rows_.size() < block;
    given_ = 0;
    runs_.clear();
    // The next pass starts from the first row again, with a small block.
    auto restart = [&] {
      rows_.clear();
      runs_.clear();
      table_.rewind();
      tableEnded_ = false;
    };
    if (rows_.empty()) {
      restart();
      return false;
    }
    try {
      workOut(rows_, runs_, checked);
    } catch (...) {
      restart();
      throw;
    }
  }
  run = std::move(runs_[given_++]);
  return true;
}

void RunSource::forEachRow(const std::function<void(const RunRow&)>& use) {
  for (RunRow row; table_.next(row);) use(row);
  table_.rewind();
}

namespace {

// Refuses, with the table's line and column, a run whose directory or files
// would have a name or a path longer than the file system at `out` allows.
class NameLimits {
 public:
  NameLimits(const Plan& plan, const fs::path& out)
      : plan_(plan), abs_(fs::absolute(out).lexically_normal()) {
    fs::path probe = abs_;
    while (::access(probe.c_str(), F_OK) != 0 && probe.has_relative_path()) probe = probe.parent_path();
    nameMax_ = ::pathconf(probe.c_str(), _PC_NAME_MAX);
    pathMax_ = ::pathconf(probe.c_str(), _PC_PATH_MAX);
    if (nameMax_ <= 0) nameMax_ = NAME_MAX;
    if (pathMax_ <= 0) pathMax_ = PATH_MAX;
    own_ = plan.experimentName.size();
    for (std::string_view f : {kStatusFile, kConsoleFile, kRunMarker}) own_ = std::max(own_, f.size());
    own_ = std::max<std::size_t>(own_, 12);  // the outputs: 8 characters of stem, a point and 3 more
  }

  // The fault of the run's names; "" when they fit.
  std::string problem(const Run& r) const {
    const std::string where = Where(plan_.table, RowOf(r), plan_.nameColumn);
    if (static_cast<long>(r.name.size()) > nameMax_)
      return where + ": the name has " + std::to_string(r.name.size()) + " bytes, more than the " +
             std::to_string(nameMax_) + " a file name may have here";
    std::size_t longest = own_;
    for (const Link& l : r.links) longest = std::max(longest, l.place.at.string().size());
    const std::size_t path = abs_.string().size() + 1 + r.name.size() + 1 + longest;
    if (static_cast<long>(path) >= pathMax_)
      return where + ": the run's files would have paths of " + std::to_string(path) + " bytes in " +
             abs_.string() + ", more than the " + std::to_string(pathMax_ - 1) + " the file system allows";
    return {};
  }

 private:
  const Plan& plan_;
  fs::path abs_;
  long nameMax_ = 0, pathMax_ = 0;
  std::size_t own_ = 0;
};

}  // namespace

void CheckRuns(RunSource& source, const fs::path& out) {
  Plan& plan = source.plan();
  const NameLimits limits(plan, out);
  // A name too long is told only once every row has read: a row's fault
  // comes first, wherever it lies.
  std::string tooLong;
  std::map<std::string, std::uint32_t> texts;
  plan.warned.clear();
  plan.warningTexts.clear();
  source.forEach([&](Run& r) {
    if (tooLong.empty()) tooLong = limits.problem(r);
    std::string own;
    for (const input::DateWarning& w : r.warnings) {
      bool base = std::any_of(plan.baseWarnings.begin(), plan.baseWarnings.end(),
                              [&](const input::DateWarning& b) { return b.sameAs(w); });
      if (!base) own += (own.empty() ? "" : "; ") + w.text;
    }
    if (!own.empty()) {
      auto [at, added] = texts.emplace(std::move(own), static_cast<std::uint32_t>(plan.warningTexts.size()));
      if (added) plan.warningTexts.push_back(at->first);
      plan.warned.emplace_back(static_cast<std::uint32_t>(r.index), at->second);
    }
  });
  if (!tooLong.empty()) throw BatchError(tooLong);
}

std::vector<std::string> InputHeader(const Plan& plan) {
  std::vector<std::string> header{std::string(kNameColumn)};
  header.insert(header.end(), plan.keys.begin(), plan.keys.end());
  return header;
}

std::vector<std::string> InputsRow(const Run& r) {
  std::vector<std::string> cells{r.name};
  cells.insert(cells.end(), r.values.begin(), r.values.end());
  return cells;
}

std::vector<std::string> InputsRow(const RunRow& r) {
  std::vector<std::string> cells{r.name};
  cells.insert(cells.end(), r.values.begin(), r.values.end());
  return cells;
}

void ReportDateWarnings(RunSource& source, util::Console& console) {
  const Plan& plan = source.plan();
  if (!plan.baseWarnings.empty()) {
    console.line(" Warnings of the base experiment, which runs keep unless their rows change them:");
    for (const input::DateWarning& w : plan.baseWarnings) console.line("   " + w.text);
  }
  if (!plan.warned.empty()) {
    console.line(
        " Warnings of the runs (records keep their dates when a row moves the planting date; a "
        "shift.days column moves them together):");
    // The rows' names and lines, read again from the table.
    std::size_t next = 0;
    source.forEachRow([&](const RunRow& row) {
      if (next >= plan.warned.size() || plan.warned[next].first != static_cast<std::uint32_t>(row.index))
        return;
      console.line("   " + Where(plan.table, row, 0) + ": " + plan.warningTexts[plan.warned[next].second]);
      ++next;
    });
  }
  console.flush();
}

}  // namespace paddy::run::batch

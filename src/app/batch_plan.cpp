// Working out the runs of a table, and the checks of names and dates.
#include "app/batch_plan.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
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
std::string ColumnsNamed(const RunTable& t, const std::vector<std::size_t>& cs) {
  std::string s = cs.size() == 1 ? "column " : "columns ";
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i > 0) s += i + 1 == cs.size() ? " and " : ", ";
    s += std::to_string(t.keyColumns[cs[i]]) + " (" + t.keys[cs[i]] + ")";
  }
  return s;
}

}  // namespace

Plan MakePlan(const std::string& base, const std::string& table, int threads, const std::string& catalogue) {
  if (!fs::is_regular_file(base)) throw BatchError(base + ": no such experiment file");
  RunTable t = ReadRunTable(table);
  Plan plan;
  plan.baseDir = fs::absolute(fs::path(base)).parent_path();
  fs::path name = fs::path(base).filename();
  plan.experimentName = input::IsTomlName(base) ? name.stem().string() + ".RIX" : name.string();
  plan.table = table;
  plan.nameColumn = t.nameColumn;
  plan.keys = t.keys;
  plan.baseWarnings = input::DateWarnings(*ExperimentOf(input::ExperimentText(base), plan.experimentName));
  RowExperiments experiments(base, table, t, threads, catalogue);
  // The first fault in table order is the one reported, whichever step finds it.
  std::vector<std::string> faults(t.rows.size());
  std::vector<std::optional<util::FatalError>> unread(t.rows.size());
  plan.runs.resize(t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    Run& r = plan.runs[i];
    r.line = t.rows[i].line;
    r.index = t.rows[i].index;
    r.name = t.rows[i].name;
    r.values = t.rows[i].values;
    for (std::size_t c = 0; c < t.keys.size(); ++c)
      if (t.keys[c] == kShiftColumn && !r.values[c].empty()) r.shiftColumn = t.keyColumns[c];
    try {
      r.text = experiments.of(t.rows[i], r.shift);
    } catch (const BatchError& e) {
      faults[i] = e.what();
    }
  }
  ContentHashes hashes;
  ForEachParallel(t.rows.size(), threads, [&](std::size_t i) {
    if (!faults[i].empty()) return;
    try {
      InputsOf(plan.runs[i], plan, Where(table, t.rows[i], 0), catalogue, hashes);
    } catch (const BatchError& e) {
      faults[i] = e.what();
    } catch (const util::FatalError& e) {
      unread[i] = e;
    }
  });
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    if (unread[i]) {
      const util::FatalError& e = *unread[i];
      std::vector<std::size_t> cs = experiments.columnsAt(t.rows[i], e.line());
      std::string where = Where(table, t.rows[i], 0);
      faults[i] = (cs.empty() ? where : where + ", " + ColumnsNamed(t, cs)) +
                  ": the run would refuse its experiment: " + Explained(e, catalogue) +
                  (e.line() > 0 ? " at line " + std::to_string(e.line()) + " of the run's experiment" : "");
    }
    if (!faults[i].empty()) throw BatchError(faults[i]);
  }
  return plan;
}

void CheckNameLimits(const Plan& plan, const fs::path& out) {
  const fs::path abs = fs::absolute(out).lexically_normal();
  fs::path probe = abs;
  while (::access(probe.c_str(), F_OK) != 0 && probe.has_relative_path()) probe = probe.parent_path();
  long nameMax = ::pathconf(probe.c_str(), _PC_NAME_MAX);
  long pathMax = ::pathconf(probe.c_str(), _PC_PATH_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  if (pathMax <= 0) pathMax = PATH_MAX;
  std::size_t own = plan.experimentName.size();
  for (std::string_view f : {kStatusFile, kConsoleFile, kRunMarker}) own = std::max(own, f.size());
  own = std::max<std::size_t>(own, 12);  // the outputs: 8 characters of stem, a point and 3 more
  for (const Run& r : plan.runs) {
    const std::string where = Where(plan.table, RowOf(r), plan.nameColumn);
    if (static_cast<long>(r.name.size()) > nameMax)
      throw BatchError(where + ": the name has " + std::to_string(r.name.size()) + " bytes, more than the " +
                       std::to_string(nameMax) + " a file name may have here");
    std::size_t longest = own;
    for (const Link& l : r.links) longest = std::max(longest, l.place.at.string().size());
    const std::size_t path = abs.string().size() + 1 + r.name.size() + 1 + longest;
    if (static_cast<long>(path) >= pathMax)
      throw BatchError(where + ": the run's files would have paths of " + std::to_string(path) +
                       " bytes in " + abs.string() + ", more than the " + std::to_string(pathMax - 1) +
                       " the file system allows");
  }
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

void ReportDateWarnings(const Plan& plan, util::Console& console) {
  if (!plan.baseWarnings.empty()) {
    console.line(" Warnings of the base experiment, which runs keep unless their rows change them:");
    for (const input::DateWarning& w : plan.baseWarnings) console.line("   " + w.text);
  }
  bool any = false;
  for (const Run& r : plan.runs) {
    std::string own;
    for (const input::DateWarning& w : r.warnings) {
      bool base = std::any_of(plan.baseWarnings.begin(), plan.baseWarnings.end(),
                              [&](const input::DateWarning& b) { return b.sameAs(w); });
      if (!base) own += (own.empty() ? "" : "; ") + w.text;
    }
    if (own.empty()) continue;
    if (!any)
      console.line(
          " Warnings of the runs (records keep their dates when a row moves the planting date; a "
          "shift.days column moves them together):");
    any = true;
    console.line("   " + Where(plan.table, RowOf(r), 0) + ": " + own);
  }
  console.flush();
}

}  // namespace paddy::run::batch

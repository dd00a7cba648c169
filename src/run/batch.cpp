// `paddy batch`: a run table turned into one directory per run, the runs
// started as separate processes a pool of jobs at a time, and the summary of
// their SUMMARY.OUT records. Preparing, running and collecting are separate
// steps, so that GNU parallel or Slurm can do the running instead.
#include "run/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "input/experiment.h"
#include "input/experiment_records.h"
#include "input/experiment_toml.h"
#include "output/summary_layout.h"
#include "run/cli.h"
#include "util/error.h"
#include "util/files.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCannotStart = 2;  // the batch's arguments, table or directory are unusable
constexpr std::string_view kExperimentNameFile = "experiment-name.txt";
constexpr std::string_view kParallelLog = "parallel.log";  // the joblog the suggested command keeps
constexpr std::string_view kSlurmLogs = "slurm-logs";      // the array tasks' own output
// A link in the output directory to the base's directory: the runs' links
// to their inputs go through it, so they stay short (a short link lives in
// its directory entry, a long one costs the file system a block).
constexpr std::string_view kBaseLink = ".base-dir";
constexpr std::size_t kSlurmDefaultArrayLimit = 1001;  // Slurm's MaxArraySize unless configured
constexpr std::string_view kNameColumn = "name";
constexpr std::string_view kOk = "ok";
constexpr std::string_view kNotRun = "not run";

std::string ReadWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw BatchError(path.string() + ": cannot be read");
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The first line of a file, or "" when it cannot be read.
std::string FirstLine(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

// Writes `text` to `path` whole or not at all: a temporary file renamed over
// it, so a batch killed meanwhile never leaves a half-written file.
void WriteWhole(const fs::path& path, std::string_view text) {
  fs::path tmp = path;
  tmp += ".tmp";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw BatchError(tmp.string() + ": cannot be written");
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
    std::remove(tmp.c_str());
    throw BatchError(path.string() + ": cannot be written");
  }
}

// Writes `text` to `path` in place, for files whose partial form does no harm.
void WriteStraight(const fs::path& path, std::string_view text) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  if (!ok) throw BatchError(path.string() + ": cannot be written");
}

std::string Trim(std::string_view s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return std::string(s.substr(a, b - a + 1));
}

// Quotes a text for the shell: '...' with each ' written as '\''.
std::string ShellWord(std::string_view s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

// Why a cell cannot name a run's directory ("" when it can).
std::string NameProblem(std::string_view name) {
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return "the name \"" + std::string(name) + "\" is no directory name";
  for (char c : name) {
    if (c == '/' || c == '\\') return "the name \"" + std::string(name) + "\" holds a path separator";
    if (static_cast<unsigned char>(c) < 32 || c == 127)
      return "the name \"" + std::string(name) + "\" holds a control character";
  }
  for (std::string_view own : {kRunsFile, kSummaryFile, kExperimentNameFile, kParallelJobs, kParallelLog,
                               kSlurmScript, kSlurmLogs, kBaseLink})
    if (name == own)
      return "the name \"" + std::string(name) + "\" is the name of a file of the batch itself";
  if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
    return "the name \"" + std::string(name) + "\" ends in .tmp, kept for files being written";
  return {};
}

void AppendCsvRow(std::string& csv, const std::vector<std::string>& cells) {
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i) csv += ',';
    csv += CsvCell(cells[i]);
  }
  csv += '\n';
}

std::string Where(const std::string& table, const RunRow& row, int column) {
  std::string s = table + ", line " + std::to_string(row.line) + " (row " + std::to_string(row.index) +
                  ", run " + row.name + ")";
  if (column > 0) s += ", column " + std::to_string(column);
  return s;
}

// ---------------------------------------------------------------------------
// Preparing the runs

struct Run {
  std::string name;
  std::vector<std::string> values;  // the row's cells, one per key
  std::string text;                 // the row's fixed-column experiment
  std::vector<std::string> links;   // input names, relative to the base's directory
  std::string summary;              // the run's SUMMARY.OUT name; empty when it writes none
};

struct Plan {
  fs::path baseDir;            // where the files the experiment names are found
  std::string experimentName;  // the experiment's file name in each run's directory
  std::vector<std::string> keys;
  std::vector<Run> runs;
};

// Calls work(i) for every i below n on up to `threads` threads; `work` must
// not throw (it keeps its failures for the caller).
template <class Work>
void ForEachParallel(std::size_t n, int threads, Work work) {
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    for (std::size_t i = next++; i < n; i = next++) work(i);
  };
  std::vector<std::thread> pool;
  for (int k = 1; k < threads && static_cast<std::size_t>(k) < n; ++k) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The rows' experiments. Setting one field rewrites only that field's
// columns of its line, so a row's experiment is the base with the changed
// characters of each of its cells' single changes laid over it; the single
// changes are worked out once per column and value. When two changes would
// touch the same character, or a change alters the shape of the file, the
// row's fields are set one after the other instead.
class RowExperiments {
 public:
  // Works out every column and value of the table's single changes, on up
  // to `threads` threads.
  RowExperiments(std::string base, std::string table, const RunTable& t, fs::path scratch, int threads)
      : base_(std::move(base)), table_(std::move(table)), t_(t), scratch_(std::move(scratch)) {
    baseText_ = input::ExperimentText(base_);
    baseLines_ = SplitLines(baseText_);
    std::vector<std::pair<const RunRow*, std::size_t>> firstUse;
    for (const RunRow& row : t_.rows)
      for (std::size_t c = 0; c < t_.keys.size(); ++c)
        if (!row.values[c].empty() && cache_.emplace(std::make_pair(c, row.values[c]), Single{}).second)
          firstUse.emplace_back(&row, c);
    ForEachParallel(firstUse.size(), threads, [&](std::size_t i) {
      auto [row, c] = firstUse[i];
      Single& one = cache_.at(std::make_pair(c, row->values[c]));
      try {
        one.lines = SplitLines(set(base_, *row, c));
      } catch (const BatchError& e) {
        one.failure = e.what();
      }
    });
  }

  std::string of(const RunRow& row) {
    std::vector<std::string> lines = baseLines_;
    bool laid = true;
    for (std::size_t c = 0; c < t_.keys.size() && laid; ++c) {
      if (row.values[c].empty()) continue;
      const std::vector<std::string>& one = single(row, c);
      if (one.size() != lines.size()) laid = false;
      for (std::size_t l = 0; laid && l < one.size(); ++l) {
        const std::string& from = baseLines_[l];
        if (one[l] == from) continue;
        if (one[l].size() != from.size()) laid = false;
        for (std::size_t i = 0; laid && i < from.size(); ++i) {
          if (one[l][i] == from[i]) continue;
          if (lines[l][i] != from[i]) laid = false;  // another cell changed this character
          lines[l][i] = one[l][i];
        }
      }
    }
    if (!laid) return chained(row);
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    if (!baseText_.empty() && baseText_.back() != '\n')
      text.pop_back();  // a last line without its end stays so
    return text;
  }

 private:
  // The base with the field of column c set to the row's value. A value that
  // cannot be set is reported for the first row that holds it.
  const std::vector<std::string>& single(const RunRow& row, std::size_t c) {
    const Single& one = cache_.at(std::make_pair(c, row.values[c]));
    if (!one.failure.empty()) set(base_, row, c);  // throws, naming this row
    return one.lines;
  }

  // Every field of the row set in turn, through the scratch file.
  std::string chained(const RunRow& row) {
    std::string current = base_, text;
    for (std::size_t c = 0; c < t_.keys.size(); ++c) {
      if (row.values[c].empty()) continue;
      if (!text.empty()) {
        WriteWhole(scratch_, text);
        current = scratch_.string();
      }
      text = set(current, row, c);
    }
    return text.empty() ? baseText_ : text;
  }

  std::string set(const std::string& experiment, const RunRow& row, std::size_t c) const {
    const std::string& key = t_.keys[c];
    try {
      return input::ExperimentWithField(experiment, key, row.values[c]);
    } catch (const util::FatalError& e) {
      std::string why = "\"" + row.values[c] + "\" cannot be set";
      if (const util::FieldReport* f = e.field()) {
        std::string prefix = key + ": ";
        why = f->name.rfind(prefix, 0) == 0 ? f->name.substr(prefix.size()) : f->name;
      }
      if (e.number() == input::kTomlUnknownKey)
        throw BatchError(table_ + ", line 1, column " + std::to_string(t_.keyColumns[c]) + " (" + key +
                         "): names no field of the experiment (" + why + ")");
      throw BatchError(Where(table_, row, t_.keyColumns[c]) + " (" + key + "): " + why);
    }
  }

  std::string base_, table_;
  const RunTable& t_;
  fs::path scratch_;
  std::string baseText_;
  std::vector<std::string> baseLines_;
  struct Single {
    std::vector<std::string> lines;
    std::string failure;
  };
  std::map<std::pair<std::size_t, std::string>, Single> cache_;
};

// The inputs a run of `r.text` opens that exist in `plan.baseDir`, by the
// names the run opens them under, and the name of its summary file. Absolute
// names need no link; a name that climbs out of the run's directory cannot
// be given one.
void InputsOf(Run& r, const Plan& plan, const std::string& where) {
  auto x = std::make_unique<input::Experiment>();
  util::InFile f;
  f.openText(plan.experimentName, r.text);
  x->FileName = plan.experimentName;
  int runNumber = 1;
  try {
    input::ReadExperiment(f, 1, runNumber, *x);
  } catch (const util::FatalError& e) {
    throw BatchError(where + ": its experiment does not read (" + std::string(e.key().view()) + " " +
                     std::to_string(e.number()) + " at line " + std::to_string(e.line()) +
                     "; paddy check on the run's experiment tells more)");
  }
  r.summary = x->SummarySwitch == 'N' ? std::string() : std::string(x->Outputs.Summary.trimmed());
  for (const FileCheck& c : FilesOfRun(*x)) {
    fs::path p(c.name);
    if (c.name.empty() || p.is_absolute() || c.name == plan.experimentName) continue;
    for (const fs::path& part : p)
      if (part == "..")
        throw BatchError(where + ": the " + c.what + " file \"" + c.name +
                         "\" lies above the run's directory; give it an absolute path");
    if (fs::exists(plan.baseDir / p) && std::find(r.links.begin(), r.links.end(), c.name) == r.links.end())
      r.links.push_back(c.name);
  }
}

// Reads the table and works out every run; nothing is written but the scratch
// file, so a bad table stops the batch before any run starts.
Plan MakePlan(const std::string& base, const std::string& table, int threads) {
  if (!fs::is_regular_file(base)) throw BatchError(base + ": no such experiment file");
  RunTable t = ReadRunTable(table);
  Plan plan;
  plan.baseDir = fs::absolute(fs::path(base)).parent_path();
  fs::path name = fs::path(base).filename();
  plan.experimentName = input::IsTomlName(base) ? name.stem().string() + ".RIX" : name.string();
  plan.keys = t.keys;
  fs::path scratch = fs::temp_directory_path() / ("paddy-batch-" + std::to_string(getpid()) + ".RIX");
  struct Remove {
    fs::path p;
    ~Remove() {
      std::error_code ec;
      fs::remove(p, ec);
      fs::path tmp = p;
      fs::remove(tmp += ".tmp", ec);
    }
  } removeScratch{scratch};
  RowExperiments experiments(base, table, t, scratch, threads);
  // The first fault in table order is the one reported, whichever step finds it.
  std::vector<std::string> faults(t.rows.size());
  plan.runs.resize(t.rows.size());
  for (std::size_t i = 0; i < t.rows.size(); ++i) {
    Run& r = plan.runs[i];
    r.name = t.rows[i].name;
    r.values = t.rows[i].values;
    try {
      r.text = experiments.of(t.rows[i]);
    } catch (const BatchError& e) {
      faults[i] = e.what();
    }
  }
  ForEachParallel(t.rows.size(), threads, [&](std::size_t i) {
    if (!faults[i].empty()) return;
    try {
      InputsOf(plan.runs[i], plan, Where(table, t.rows[i], 0));
    } catch (const BatchError& e) {
      faults[i] = e.what();
    }
  });
  for (const std::string& f : faults)
    if (!f.empty()) throw BatchError(f);
  return plan;
}

// The columns of the table of runs, and one run's row.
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

// True when the run's directory holds a successful run of this very experiment.
bool IsDone(const fs::path& dir, const Plan& plan, const Run& r) {
  std::error_code ec;
  if (FirstLine(dir / kStatusFile) != kOk || !fs::is_regular_file(dir / plan.experimentName, ec))
    return false;
  return ReadWhole(dir / plan.experimentName) == r.text;
}

// A fresh directory for the run: its experiment and links to its inputs.
// The experiment is written straight: a directory without a status is made
// afresh anyway.
void PrepareDir(const fs::path& dir, const Plan& plan, const Run& r) {
  std::error_code ec;
  if (::mkdir(dir.c_str(), 0777) != 0) {
    fs::remove_all(dir, ec);
    fs::create_directories(dir, ec);
    if (ec) throw BatchError(dir.string() + ": cannot be created (" + ec.message() + ")");
  }
  WriteStraight(dir / plan.experimentName, r.text);
  for (const std::string& l : r.links) {
    fs::path at = dir / l;
    std::string target = "../" + std::string(kBaseLink) + "/" + l;
    for (char c : l)
      if (c == '/') target.insert(0, "../");
    if (l.find('/') != std::string::npos) fs::create_directories(at.parent_path(), ec);
    fs::create_symlink(target, at, ec);
    if (ec) throw BatchError(at.string() + ": cannot link the input (" + ec.message() + ")");
  }
}

// The output directory with the table of runs; returns the runs not yet
// done, in table order. Their directories are made fresh now when
// `prepareAll`, else each just before it runs.
std::vector<std::size_t> Prepare(const Plan& plan, const fs::path& out, bool prepareAll) {
  std::error_code ec;
  // Run directories are made afresh: never in a directory of other things.
  if (fs::is_directory(out, ec) && !fs::is_empty(out, ec) && !fs::exists(out / kRunsFile, ec))
    throw BatchError(out.string() + ": holds files of no batch; give --out a new or empty directory");
  fs::create_directories(out, ec);
  if (ec || !fs::is_directory(out)) throw BatchError(out.string() + ": cannot be created as a directory");
  std::string runs;
  AppendCsvRow(runs, InputHeader(plan));
  for (const Run& r : plan.runs) AppendCsvRow(runs, InputsRow(r));
  WriteWhole(out / kRunsFile, runs);
  WriteWhole(out / kExperimentNameFile, plan.experimentName + "\n");
  fs::path base = out / kBaseLink;
  if (fs::read_symlink(base, ec) != plan.baseDir) {
    fs::remove(base, ec);
    fs::create_symlink(plan.baseDir, base, ec);
    if (ec) throw BatchError(base.string() + ": cannot link the base's directory (" + ec.message() + ")");
  }
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    fs::path dir = out / plan.runs[i].name;
    if (IsDone(dir, plan, plan.runs[i])) continue;
    if (prepareAll) PrepareDir(dir, plan, plan.runs[i]);
    todo.push_back(i);
  }
  return todo;
}

// ---------------------------------------------------------------------------
// Collecting

// The codes of SUMMARY.OUT's columns, and for each the data items of its
// record layout (ROC spans three one-digit items).
struct SummaryColumns {
  std::vector<std::string> codes;
  std::vector<std::vector<int>> items;
};

SummaryColumns SummaryColumnsOf() {
  SummaryColumns s;
  std::istringstream in(output::SummaryCodesLayout().format({}));
  std::string code;
  while (in >> code) s.codes.push_back(code[0] == '@' ? code.substr(1) : code);
  int items = 0;
  while (input::ColumnsOf(output::SummaryRecordLayout(), items + 1).width > 0) ++items;
  int k = 1;
  int extra = items - static_cast<int>(s.codes.size());  // the one-digit items beyond the first
  for (const std::string& c : s.codes) {
    std::vector<int> v{k++};
    if (c == "ROC")
      for (; extra > 0; --extra) v.push_back(k++);
    s.items.push_back(v);
  }
  return s;
}

// The season records of the SUMMARY.OUT named `summary` in `dir`, each as
// one text per code.
std::vector<std::vector<std::string>> SummaryRecords(const fs::path& dir, const std::string& summary,
                                                     const SummaryColumns& cols) {
  std::vector<std::vector<std::string>> records;
  if (summary.empty()) return records;
  std::ifstream in(dir / summary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty() || line[0] == '*' || line[0] == '!' || line[0] == '@') continue;
    std::vector<std::string> values;
    for (const std::vector<int>& items : cols.items) {
      std::string v;
      for (int k : items) {
        input::FieldColumns c = input::ColumnsOf(output::SummaryRecordLayout(), k);
        std::size_t from = static_cast<std::size_t>(c.first - 1);
        v += Trim(from < line.size() ? std::string_view(line).substr(from, static_cast<std::size_t>(c.width))
                                     : std::string_view());
      }
      values.push_back(v);
    }
    records.push_back(std::move(values));
  }
  return records;
}

// What a run's directory tells of its run: the status ("not run" without a
// status file) and its season records.
struct RunResult {
  std::string status;
  std::vector<std::vector<std::string>> records;
};

RunResult ResultOf(const fs::path& dir, const std::string& summary, const SummaryColumns& cols,
                   std::string status = {}) {
  RunResult r;
  r.status = status.empty() ? FirstLine(dir / kStatusFile) : status;
  if (r.status.empty()) r.status = kNotRun;
  r.records = SummaryRecords(dir, summary, cols);
  return r;
}

// The SUMMARY.OUT name of the run prepared in `dir` (empty when it writes none).
std::string SummaryNameOf(const fs::path& dir, const std::string& experiment) {
  try {
    auto x = std::make_unique<input::Experiment>();
    util::InFile f;
    if (!f.open((dir / experiment).string())) return {};
    x->FileName = experiment;
    int runNumber = 1;
    input::ReadExperiment(f, 1, runNumber, *x);
    return x->SummarySwitch == 'N' ? std::string() : std::string(x->Outputs.Summary.trimmed());
  } catch (const util::FatalError&) {
    return {};
  }
}

// Writes DIR/summary.csv: per run, its inputs, its status and its season
// values (one row per year; one row of blanks without any); names the runs
// that failed or did not run. Returns the exit status.
int WriteSummary(const fs::path& out, const std::vector<std::string>& inputHeader,
                 const std::vector<std::vector<std::string>>& inputs, const std::vector<RunResult>& results,
                 const SummaryColumns& cols, util::Console& console) {
  std::string csv;
  std::vector<std::string> header = inputHeader;
  header.push_back("status");
  header.insert(header.end(), cols.codes.begin(), cols.codes.end());
  AppendCsvRow(csv, header);
  std::vector<std::string> failed;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const RunResult& r = results[i];
    if (r.status != kOk) failed.push_back(inputs[i][0]);
    std::vector<std::vector<std::string>> records = r.records;
    if (records.empty()) records.emplace_back(cols.codes.size());
    for (const std::vector<std::string>& rec : records) {
      std::vector<std::string> cells = inputs[i];
      cells.push_back(r.status);
      cells.insert(cells.end(), rec.begin(), rec.end());
      AppendCsvRow(csv, cells);
    }
  }
  WriteWhole(out / kSummaryFile, csv);
  std::size_t total = inputs.size();
  console.line(" " + std::to_string(total - failed.size()) + " of " + std::to_string(total) +
               " runs succeeded; summary in " + (out / kSummaryFile).string());
  if (!failed.empty()) {
    std::string names;
    for (const std::string& n : failed) {
      if (!names.empty()) names += ", ";
      names += n;
    }
    console.line(" Failed or not run (" + std::to_string(failed.size()) + "): " + names);
  }
  console.flush();
  return failed.empty() ? 0 : kRunsFailed;
}

// `--collect DIR`: the summary built from the run directories, however they
// were run.
int Collect(const fs::path& out, util::Console& console) {
  std::string experiment = FirstLine(out / kExperimentNameFile);
  std::string runsPath = (out / kRunsFile).string();
  if (experiment.empty() || !fs::is_regular_file(runsPath))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kRunsFile) + ")");
  std::vector<CsvRecord> runs = ReadCsv(ReadWhole(runsPath), runsPath);
  if (runs.empty() || runs[0].cells.empty() || runs[0].cells[0] != kNameColumn)
    throw BatchError(runsPath + ": is not a table of runs");
  SummaryColumns cols = SummaryColumnsOf();
  std::vector<std::vector<std::string>> inputs;
  std::vector<RunResult> results;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    fs::path dir = out / runs[i].cells[0];
    inputs.push_back(runs[i].cells);
    results.push_back(ResultOf(dir, SummaryNameOf(dir, experiment), cols));
  }
  return WriteSummary(out, runs[0].cells, inputs, results, cols, console);
}

// ---------------------------------------------------------------------------
// Running

// Removes what an earlier attempt left in a run's directory: every regular
// file but the experiment. The links to the inputs stay.
void CleanRunDir(const fs::path& dir, const std::string& experiment) {
  std::error_code ec;
  std::vector<fs::path> old;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_symlink() || !it->is_regular_file()) continue;
    if (it->path() == dir / experiment) continue;
    old.push_back(it->path());
  }
  for (const fs::path& p : old) fs::remove(p, ec);
}

// Starts the run in `dir`, which holds only its experiment and inputs: the
// program with its directory as working directory, standard input from
// /dev/null, standard output and error into the console file. Returns the
// process id, or -1 when it could not start.
pid_t StartRun(const fs::path& dir, const std::string& experiment, const std::string& program) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string console(kConsoleFile);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::string a0 = program, a1 = experiment, a2 = "I", a3 = "N", a4 = "1";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

std::string StatusOf(int waitStatus) {
  if (WIFEXITED(waitStatus))
    return WEXITSTATUS(waitStatus) == 0
               ? std::string(kOk)
               : "failed (exit status " + std::to_string(WEXITSTATUS(waitStatus)) + ")";
  if (WIFSIGNALED(waitStatus)) return "failed (signal " + std::to_string(WTERMSIG(waitStatus)) + ")";
  return "failed";
}

// Records the run's end; the status file is what marks a run as done. It is
// written straight: one cut short reads as no "ok", so the run is done again.
void FinishRun(const fs::path& dir, const std::string& status) {
  WriteStraight(dir / kStatusFile, status + "\n");
}

// The progress line on standard error, redrawn in place on a terminal.
class Progress {
 public:
  Progress(int total) : total_(total), show_(isatty(STDERR_FILENO) == 1), start_(Clock::now()) {}
  void ended(bool ok) {
    ++done_;
    if (!ok) ++failed_;
    if (!show_) return;
    Clock::time_point now = Clock::now();
    if (done_ < total_ && now - shown_ < std::chrono::milliseconds(100))
      return;  // redraw at most 10 times a second
    shown_ = now;
    double s = std::chrono::duration<double>(now - start_).count();
    double rate = s > 0 ? done_ / s : 0;
    char line[160];
    std::snprintf(line, sizeof line, "\r\033[K %d/%d runs done, %d failed, %.1f runs/s, about %.0f s left",
                  done_, total_, failed_, rate, rate > 0 ? (total_ - done_) / rate : 0.0);
    std::cerr << line << std::flush;
  }
  void finish() {
    if (show_ && done_ > 0) std::cerr << "\n" << std::flush;
  }

 private:
  int total_, done_ = 0, failed_ = 0;
  bool show_;
  Clock::time_point start_, shown_;
};

// Runs the runs of `todo`, `jobs` at a time, each in a directory made fresh
// shortly before it starts (while earlier runs run); a failed run does not
// stop the others. Each run's status is recorded as soon as it ends, after
// its job slot has been given to the next run.
void RunAll(const Plan& plan, const fs::path& out, const std::vector<std::size_t>& todo,
            const std::string& program, int jobs, std::vector<RunResult>& results) {
  Progress progress(static_cast<int>(todo.size()));
  struct Running {
    pid_t pid;
    std::size_t run;
  };
  std::vector<Running> running;
  std::vector<std::pair<std::size_t, std::string>> ended;  // runs ended, not yet recorded
  auto dirOf = [&](std::size_t i) { return out / plan.runs[i].name; };
  std::size_t next = 0, prepared = 0;
  while (next < todo.size() || !running.empty() || !ended.empty()) {
    // A free job slot is filled first; the bookkeeping of the runs that
    // ended and the directories of the next runs are done while they run.
    while (next < todo.size() && static_cast<int>(running.size()) < jobs) {
      std::size_t i = todo[next++];
      if (prepared < next) {  // not made ahead: only at the start
        PrepareDir(dirOf(i), plan, plan.runs[i]);
        prepared = next;
      }
      pid_t pid = StartRun(dirOf(i), plan.experimentName, program);
      if (pid < 0)
        ended.emplace_back(i, "failed (the program could not be started)");
      else
        running.push_back({pid, i});
    }
    for (const auto& [i, status] : ended) {
      FinishRun(dirOf(i), status);
      results[i].status = status;
      progress.ended(status == kOk);
    }
    ended.clear();
    for (; prepared < todo.size() && prepared < next + static_cast<std::size_t>(jobs); ++prepared)
      PrepareDir(dirOf(todo[prepared]), plan, plan.runs[todo[prepared]]);
    if (running.empty()) continue;
    auto reaped = [&](pid_t pid, int st) {
      auto it = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.pid == pid; });
      if (it == running.end()) return;
      ended.emplace_back(it->run, StatusOf(st));
      running.erase(it);
    };
    int st = 0;
    pid_t pid = waitpid(-1, &st, 0);
    if (pid < 0 && errno == EINTR) continue;
    if (pid < 0) break;  // no child left to wait for
    reaped(pid, st);
    while ((pid = waitpid(-1, &st, WNOHANG)) > 0) reaped(pid, st);
  }
  progress.finish();
}

int CoreCount() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<int>(n) : 1;
}

// ---------------------------------------------------------------------------
// Emitting for other engines

std::string OneCommand(const std::string& program, const fs::path& dir, const std::string& experiment) {
  return ShellWord(program) + " batch --one " + ShellWord(dir.string()) + " " + ShellWord(experiment);
}

void EmitParallel(const Plan& plan, const fs::path& out, const std::string& program, int jobs,
                  util::Console& console) {
  fs::path abs = fs::absolute(out);
  std::string jobsText;
  for (const Run& r : plan.runs) jobsText += OneCommand(program, abs / r.name, plan.experimentName) + "\n";
  WriteWhole(out / kParallelJobs, jobsText);
  console.line(" Prepared " + std::to_string(plan.runs.size()) + " runs in " + out.string() +
               ". Run them with GNU parallel, then collect:");
  console.line("   parallel --joblog " + ShellWord((abs / kParallelLog).string()) + " --resume -j " +
               std::to_string(jobs) + " < " + ShellWord((abs / kParallelJobs).string()));
  console.line("   paddy batch --collect " + ShellWord(out.string()));
}

void EmitSlurm(const Plan& plan, const fs::path& out, const std::string& program, int jobs,
               util::Console& console) {
  fs::path abs = fs::absolute(out);
  std::error_code ec;
  fs::create_directories(abs / kSlurmLogs, ec);
  std::string s = "#!/bin/bash\n";
  s += "# One array task per run of the batch in " + abs.string() + "; at most " + std::to_string(jobs) +
       " at a time.\n";
  s += "# Submit with sbatch, then: paddy batch --collect " + ShellWord(abs.string()) + "\n";
  s += "#SBATCH --job-name=paddy-batch\n";
  s += "#SBATCH --array=1-" + std::to_string(plan.runs.size()) + "%" + std::to_string(jobs) + "\n";
  s += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --output=" + (abs / kSlurmLogs / "task-%a.log").string() + "\n";
  s += "runs=(\n";
  for (const Run& r : plan.runs) s += "  " + ShellWord(r.name) + "\n";
  s += ")\n";
  s += "name=\"${runs[SLURM_ARRAY_TASK_ID-1]}\"\n";
  s += "exec " + ShellWord(program) + " batch --one " + ShellWord(abs.string()) + "/\"$name\" " +
       ShellWord(plan.experimentName) + "\n";
  WriteWhole(out / kSlurmScript, s);
  fs::permissions(out / kSlurmScript, fs::perms::owner_exec | fs::perms::group_exec, fs::perm_options::add,
                  ec);
  console.line(" Prepared " + std::to_string(plan.runs.size()) + " runs in " + out.string() +
               ". Submit the job array, then collect when it has ended:");
  console.line("   sbatch " + ShellWord((abs / kSlurmScript).string()));
  if (plan.runs.size() >= kSlurmDefaultArrayLimit)
    console.line(" Note: Slurm refuses arrays of " + std::to_string(kSlurmDefaultArrayLimit) +
                 " tasks or more unless its MaxArraySize is raised.");
  console.line("   paddy batch --collect " + ShellWord(out.string()));
}

// ---------------------------------------------------------------------------
// The command line

constexpr std::string_view kBatchUsage =
    " Usage: paddy batch BASE TABLE.csv [--jobs N] [--out DIR] [--emit parallel|slurm]\n"
    "        paddy batch --collect DIR\n"
    "        paddy batch --one RUNDIR EXPERIMENT";

int BatchUsage(util::Console& console, const std::string& problem) {
  console.line(" " + problem);
  console.write(kBatchUsage);
  console.line();
  console.flush();
  return kCannotStart;
}

// `--one RUNDIR EXPERIMENT`: runs one prepared directory and records its status.
int RunOne(const fs::path& dir, const std::string& experiment, const std::string& program,
           util::Console& console) {
  if (!fs::is_regular_file(dir / experiment))
    throw BatchError((dir / experiment).string() + ": no prepared run there");
  CleanRunDir(dir, experiment);
  pid_t pid = StartRun(dir, experiment, program);
  std::string status = "failed (the program could not be started)";
  int st = 0;
  if (pid > 0 && waitpid(pid, &st, 0) == pid) status = StatusOf(st);
  FinishRun(dir, status);
  if (status == kOk) return 0;
  console.line(" " + dir.string() + ": " + status + "; its console output is in " +
               std::string(kConsoleFile));
  console.flush();
  return kRunsFailed;
}

}  // namespace

std::vector<CsvRecord> ReadCsv(std::string_view text, const std::string& file) {
  std::vector<CsvRecord> records;
  std::size_t i = 0;
  int line = 1;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") i = 3;  // a byte-order mark some spreadsheets write
  while (i < text.size()) {
    CsvRecord r;
    r.line = line;
    std::string cell;
    bool ended = false;
    while (!ended) {
      if (i < text.size() && text[i] == '"') {
        int opened = line;
        ++i;
        for (;;) {
          if (i >= text.size())
            throw BatchError(file + ", line " + std::to_string(opened) + ": a quoted cell is never closed");
          if (text[i] == '"') {
            if (i + 1 < text.size() && text[i + 1] == '"') {
              cell += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          if (text[i] == '\n') ++line;
          cell += text[i++];
        }
      }
      while (i < text.size() && text[i] != ',' && text[i] != '\n' && text[i] != '\r') cell += text[i++];
      r.cells.push_back(cell);
      cell.clear();
      if (i < text.size() && text[i] == ',') {
        ++i;
        continue;
      }
      if (i < text.size() && text[i] == '\r') ++i;
      if (i < text.size() && text[i] == '\n') ++i;
      ++line;
      ended = true;
    }
    bool empty = r.cells.size() == 1 && r.cells[0].empty();
    if (!empty) records.push_back(std::move(r));
  }
  return records;
}

std::string CsvCell(std::string_view cell) {
  bool quote = !cell.empty() && (cell.front() == ' ' || cell.back() == ' ');
  for (char c : cell) quote = quote || c == ',' || c == '"' || c == '\n' || c == '\r';
  if (!quote) return std::string(cell);
  std::string q = "\"";
  for (char c : cell) {
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

RunTable ReadRunTable(const std::string& path) {
  std::vector<CsvRecord> records = ReadCsv(ReadWhole(path), path);
  if (records.empty()) throw BatchError(path + ": the table is empty (a header line of keys is expected)");
  RunTable t;
  const std::vector<std::string>& header = records[0].cells;
  int nameColumn = 0;
  for (std::size_t c = 0; c < header.size(); ++c) {
    std::string key = Trim(header[c]);
    int column = static_cast<int>(c) + 1;
    std::string where =
        path + ", line " + std::to_string(records[0].line) + ", column " + std::to_string(column);
    if (key.empty()) throw BatchError(where + ": the column has no key");
    if (key == kNameColumn) {
      if (nameColumn) throw BatchError(where + ": a second \"name\" column");
      nameColumn = column;
      continue;
    }
    if (std::find(t.keys.begin(), t.keys.end(), key) != t.keys.end())
      throw BatchError(where + " (" + key + "): the key names a column already");
    t.keys.push_back(key);
    t.keyColumns.push_back(column);
  }
  std::map<std::string, int> lineOfName;
  for (std::size_t i = 1; i < records.size(); ++i) {
    const CsvRecord& rec = records[i];
    RunRow row;
    row.line = rec.line;
    row.index = static_cast<int>(i);
    row.name = std::to_string(i);
    std::string where = path + ", line " + std::to_string(rec.line) + " (row " + std::to_string(i) + ")";
    if (rec.cells.size() != header.size())
      throw BatchError(where + ", column " + std::to_string(std::min(rec.cells.size(), header.size()) + 1) +
                       ": the row has " + std::to_string(rec.cells.size()) + " of the header's " +
                       std::to_string(header.size()) + " cells");
    if (nameColumn) {
      row.name = Trim(rec.cells[static_cast<std::size_t>(nameColumn - 1)]);
      std::string problem = NameProblem(row.name);
      if (!problem.empty())
        throw BatchError(where + ", column " + std::to_string(nameColumn) + ": " + problem);
    }
    auto [first, unused] = lineOfName.emplace(row.name, row.line);
    if (first->second != row.line)
      throw BatchError(where + (nameColumn ? ", column " + std::to_string(nameColumn) : std::string()) +
                       ": the name \"" + row.name + "\" is also the name of the run of line " +
                       std::to_string(first->second));
    for (int column : t.keyColumns)
      row.values.push_back(Trim(rec.cells[static_cast<std::size_t>(column - 1)]));
    t.rows.push_back(std::move(row));
  }
  if (t.rows.empty()) throw BatchError(path + ": the table has no rows");
  return t;
}

std::string ProgramFile(const char* argv0) {
  std::string a = argv0 ? argv0 : "";
  std::error_code ec;
  if (a.find('/') != std::string::npos) return fs::absolute(a, ec).string();
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return ec ? a : self.string();
}

int Batch(const std::vector<std::string>& args, const std::string& program, util::Console& console) {
  try {
    if (!args.empty() && args[0] == "--collect") {
      if (args.size() != 2) return BatchUsage(console, "--collect takes the batch's directory");
      return Collect(args[1], console);
    }
    if (!args.empty() && args[0] == "--one") {
      if (args.size() != 3) return BatchUsage(console, "--one takes a run's directory and its experiment");
      return RunOne(args[1], args[2], program, console);
    }
    std::vector<std::string> positional;
    std::string out, emit, jobsText;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      std::string* target = a.rfind("--jobs", 0) == 0   ? &jobsText
                            : a.rfind("--out", 0) == 0  ? &out
                            : a.rfind("--emit", 0) == 0 ? &emit
                                                        : nullptr;
      if (!target) {
        if (a.size() > 1 && a[0] == '-') return BatchUsage(console, "unknown option " + a);
        positional.push_back(a);
        continue;
      }
      std::size_t eq = a.find('=');
      std::string option = a.substr(0, eq);
      if (option != "--jobs" && option != "--out" && option != "--emit")
        return BatchUsage(console, "unknown option " + a);
      if (eq != std::string::npos) {
        *target = a.substr(eq + 1);
      } else if (i + 1 < args.size()) {
        *target = args[++i];
      } else {
        return BatchUsage(console, option + " needs a value");
      }
    }
    if (positional.size() != 2) return BatchUsage(console, "batch takes a base experiment and a run table");
    int jobs = CoreCount();
    if (!jobsText.empty()) {
      auto r = std::from_chars(jobsText.data(), jobsText.data() + jobsText.size(), jobs);
      if (r.ec != std::errc() || r.ptr != jobsText.data() + jobsText.size() || jobs < 1)
        return BatchUsage(console, "--jobs takes a whole number of 1 or more, not \"" + jobsText + "\"");
    }
    if (!emit.empty() && emit != "parallel" && emit != "slurm")
      return BatchUsage(console, "--emit takes parallel or slurm, not \"" + emit + "\"");
    const std::string& base = positional[0];
    const std::string& table = positional[1];
    if (out.empty()) {
      fs::path p(table);
      out = (p.extension() == ".csv" || p.extension() == ".CSV") ? p.replace_extension().string()
                                                                 : table + "-runs";
    }
    Plan plan = MakePlan(base, table, jobs);
    std::vector<std::size_t> todo = Prepare(plan, out, !emit.empty());
    if (emit == "parallel") {
      EmitParallel(plan, out, program, jobs, console);
      return 0;
    }
    if (emit == "slurm") {
      EmitSlurm(plan, out, program, jobs, console);
      return 0;
    }
    if (todo.size() < plan.runs.size())
      console.line(" " + std::to_string(plan.runs.size() - todo.size()) + " of " +
                   std::to_string(plan.runs.size()) + " runs are done already; running the other " +
                   std::to_string(todo.size()));
    console.flush();
    SummaryColumns cols = SummaryColumnsOf();
    std::vector<RunResult> results(plan.runs.size());
    RunAll(plan, out, todo, program, jobs, results);
    // The season records, read once every run has ended, on the job threads.
    ForEachParallel(plan.runs.size(), jobs, [&](std::size_t i) {
      results[i] = ResultOf(fs::path(out) / plan.runs[i].name, plan.runs[i].summary, cols, results[i].status);
    });
    std::vector<std::vector<std::string>> inputs;
    for (const Run& r : plan.runs) inputs.push_back(InputsRow(r));
    return WriteSummary(out, InputHeader(plan), inputs, results, cols, console);
  } catch (const BatchError& e) {
    console.line(std::string(" ") + e.what());
    console.flush();
    return kCannotStart;
  } catch (const util::FatalError& e) {
    // A base experiment that does not read even before a row changes it.
    console.line(" The base experiment does not read (" + std::string(e.key().view()) + " " +
                 std::to_string(e.number()) + ", " + e.file() + " line " + std::to_string(e.line()) +
                 "); paddy check tells more");
    console.flush();
    return kCannotStart;
  } catch (const fs::filesystem_error& e) {
    console.line(std::string(" ") + e.what());
    console.flush();
    return kCannotStart;
  }
}

}  // namespace paddy::run

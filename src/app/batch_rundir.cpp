// Run directories: markers, links, hashes, preparing and clearing.
#include "app/batch_rundir.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "app/batch.h"
#include "app/batch_emit.h"
#include "app/batch_patch.h"
#include "app/batch_plan.h"
#include "app/batch_signals.h"
#include "app/batch_table.h"
#include "run/run_files.h"
#include "util/whole_file.h"

namespace paddy::run::batch {

// The marker's lines: the experiment of the run, and each input the batch
// wrote there itself (a chemical data file with its dates moved).
constexpr std::string_view kMarkerExperiment = "experiment ";
// These lines let WrittenIn tell a regular file that the batch put there from one the run left
// behind, which matters both for hashing the inputs and for clearing.
constexpr std::string_view kMarkerWritten = "written ";
// The balance reports, which every run writes under these names.
constexpr std::string_view kBalanceReports[] = {"WBAL.OUT", "NBAL.OUT"};

// Decides whether the directory may be used before touching it: a marked directory is taken up
// again, an empty or missing one gets a new marker, and one with other content is refused. The
// marker is looked up without following links, so even a dangling link counts as present, and Take
// then refuses to open it.
DirLock TakeOutputDir(const fs::path& out) {
  struct stat st;
  const bool existed = ::stat(out.c_str(), &st) == 0;
  if (existed && !S_ISDIR(st.st_mode)) throw BatchError(out.string() + ": is not a directory");
  std::error_code ec;
  const bool marked = existed && fs::exists(fs::symlink_status(out / kBatchMarker, ec));
  if (existed && !marked && !fs::is_empty(out, ec))
    throw BatchError(out.string() + ": holds files of no batch; give --out a new or empty directory");
  if (!existed) {
    fs::create_directories(out, ec);
    if (ec || !fs::is_directory(out))
      throw BatchError(out.string() + ": cannot be created as a directory" +
                       (ec ? " (" + ec.message() + ")" : std::string()));
  }
  return DirLock::Take(out, true, !marked);
}

// Walks the name part by part, keeping in `here` the directory reached so far. "a/../b/c.wth"
// gives at = "b/c.wth" and dirs = {"a", "b"}: "a" is listed too because the name as spelled only
// resolves when it exists. Parents come before their children, so the directories can be made in
// list order.
std::optional<LinkPlace> PlaceOf(const std::string& name) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(name)) parts.push_back(part.string());
  LinkPlace place;
  fs::path here;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    const bool last = i + 1 == parts.size();
    // A name with a slash at its end yields an empty last part, so "wth/" names no file and is
    // turned down here.
    if (p.empty() || p == "." || p == "..") {
      if (last) return std::nullopt;  // a directory, not a file
      if (p == "..") {
        if (here.empty()) return std::nullopt;  // above the run's directory
        here = here.parent_path();
      }
      continue;
    }
    if (last) {
      place.at = here / p;
      return place;
    }
    here /= p;
    if (std::find(place.dirs.begin(), place.dirs.end(), here) == place.dirs.end()) place.dirs.push_back(here);
  }
  return std::nullopt;
}

// A relative link is resolved from the directory that holds it, so the target climbs one level for
// each directory of place.at and one more to leave the run's directory. A link at "wth/X.WTH"
// starts with "../../", followed by the base link and the name as spelled.
std::string LinkTarget(const std::string& name, const LinkPlace& place) {
  std::string target;
  for (const fs::path& part : place.at.parent_path()) {
    if (!part.empty()) target += "../";
  }
  return target + "../" + std::string(kBaseLink) + "/" + name;
}

// The names a run may leave in its directory, worked out from its experiment alone; ClearRunDir
// relies on this list to remove a run's results without touching other files.
std::vector<std::string> OutputsOf(const input::Experiment& x) {
  const input::OutputNames& o = x.Outputs;
  std::vector<std::string> names(std::begin(kBalanceReports), std::end(kBalanceReports));
  for (const Text<12>* t : {&o.Overview, &o.Summary, &o.Growth, &o.Carbon, &o.Water, &o.Nitrogen,
                            &o.Phosphorus, &o.Pest, &o.Operations, &o.Flood, &o.Chemical, &o.Environment})
    if (!t->blank()) names.emplace_back(t->trimmed());
  // The parameter files a run writes with the built-in values when they are
  // missing, where they land in its directory.
  for (const std::string& file : {x.SpeciesFile.full(), std::string("SOILN980.SOL")})
    if (!file.empty() && !fs::path(file).is_absolute())
      if (std::optional<LinkPlace> place = PlaceOf(file)) names.push_back(place->at.string());
  return names;
}

namespace {

constexpr std::uint64_t kFnvStart = 14695981039346656037ULL;
// FNV-1a, with the state carried in `h` so that a hash can be built from pieces. Only the sequence
// of bytes counts, not where it is split: "ab" then "c" gives the same value as "a" then "bc".
void HashBytes(std::uint64_t& h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
}

}  // namespace

std::string HexOf(std::uint64_t h) {
  char s[17];
  // Padding to 16 digits gives each value one spelling, so recorded hashes can be compared as
  // text: 255 becomes "00000000000000ff".
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
  return s;
}

std::uint64_t HashOfText(std::string_view text) {
  std::uint64_t h = kFnvStart;
  HashBytes(h, text);
  return h;
}

// Folds the experiment's text, then each input's name and content hash, into one value. The order
// of `inputs` counts, so a hash is comparable only with one made from the same order. Content held
// in the InputFile takes precedence over reading its path.
std::uint64_t InputsHash(std::string_view experiment, const std::vector<InputFile>& inputs,
                         ContentHashes& hashes) {
  std::uint64_t h = kFnvStart;
  HashBytes(h, experiment);
  for (const InputFile& f : inputs) {
    // The zero byte marks where a name begins; without it, text ending in "ab" before the name "c"
    // would hash like text ending in "a" before "bc".
    HashBytes(h, std::string_view("\0", 1));
    HashBytes(h, f.name);
    std::uint64_t c = f.content ? *f.content : hashes.of(f.path);
    // The eight bytes go in as they lie in memory, so the recorded value depends on the byte order
    // of the machine.
    HashBytes(h, std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
  }
  return h;
}

// Collects the inputs as they are in a prepared directory, each name once and in the order of
// FilesOfRun. The experiment is left out because InputsHash takes its text separately. A relative
// name counts only as a link or as a file listed in the marker, so a parameter file that the run
// wrote itself is not mistaken for an input.
std::vector<InputFile> InputsInRunDir(const fs::path& dir, const input::Experiment& x,
                                      const std::string& experimentName) {
  std::vector<InputFile> inputs;
  std::set<std::string> seen;
  const std::set<std::string> written = WrittenIn(dir);
  for (const FileCheck& c : FilesOfRun(x)) {
    if (c.name.empty() || c.name == experimentName || !seen.insert(c.name).second) continue;
    std::error_code ec;
    if (fs::path(c.name).is_absolute()) {
      if (fs::exists(c.name, ec)) inputs.push_back({c.name, c.name, std::nullopt});
      continue;
    }
    std::optional<LinkPlace> place = PlaceOf(c.name);
    if (place && (IsLink(dir / place->at) || (written.count(c.name) && IsRealFile(dir / place->at))))
      inputs.push_back({c.name, dir / c.name, std::nullopt});
  }
  return inputs;
}

// A missing or unreadable status file leaves both fields empty, which IsDone takes as a run still
// to do. The second line counts only when it starts with the inputs tag.
Recorded RecordedIn(const fs::path& dir) {
  Recorded r;
  std::string text;
  if (util::ReadWholeFile((dir / kStatusFile).string(), kLineFileLimit, text) != util::ReadOutcome::kRead)
    return r;
  std::vector<std::string> lines = SplitLines(text);
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  if (!lines.empty()) r.status = lines[0];
  if (lines.size() > 1 && lines[1].rfind(kInputsTag, 0) == 0) r.inputs = lines[1].substr(kInputsTag.size());
  return r;
}

// The name comes from a file's text and is then joined to paths that are read and removed, so one
// that NameProblem objects to is treated like a missing marker. An empty result means that the
// directory is not a run's.
std::string MarkedExperiment(const fs::path& dir) {
  if (!IsRealDirectory(dir) || !IsRealFile(dir / kRunMarker)) return {};
  std::string line = FirstLine(dir / kRunMarker);
  if (line.rfind(kMarkerExperiment, 0) != 0) return {};
  std::string name = line.substr(kMarkerExperiment.size());
  return NameProblem(name).empty() ? name : std::string();
}

std::set<std::string> WrittenIn(const fs::path& dir) {
  std::set<std::string> names;
  std::string text;
  if (MarkedExperiment(dir).empty() ||
      util::ReadWholeFile((dir / kRunMarker).string(), kLineFileLimit, text) != util::ReadOutcome::kRead)
    return names;
  for (std::string& l : SplitLines(text)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    // Only names with a place inside the directory get into the set, which is why ClearRunDir can
    // use PlaceOf's result for them without testing it.
    if (l.rfind(kMarkerWritten, 0) == 0 && PlaceOf(l.substr(kMarkerWritten.size())))
      names.insert(l.substr(kMarkerWritten.size()));
  }
  return names;
}

// A recorded "ok" is not enough: the input hash must match the run as now planned, and the
// experiment and written inputs are compared in full, since they may have been edited after the
// run ended. The checks that read least come first.
bool IsDone(const fs::path& dir, const Plan& plan, const Run& r) {
  if (MarkedExperiment(dir) != plan.experimentName) return false;
  Recorded rec = RecordedIn(dir);
  if (rec.status != kOk || rec.inputs != HexOf(r.inputs)) return false;
  for (const WrittenInput& w : r.written) {
    std::string text;
    if (util::ReadWholeFile((dir / w.place.at).string(), kExperimentLimit, text) !=
            util::ReadOutcome::kRead ||
        text != w.text)
      return false;
  }
  std::string text;
  return util::ReadWholeFile((dir / plan.experimentName).string(), kExperimentLimit, text) ==
             util::ReadOutcome::kRead &&
         text == r.text;
}

// The status goes first, so clearing that is cut short leaves no old "ok" behind. The outputs
// follow, then, unless `keepInputs` is set as in RunOne, the inputs and the experiment. The marker
// stays; PrepareDir writes it anew.
void ClearRunDir(const fs::path& dir, bool keepInputs) {
  RemoveEntry(dir / kStatusFile);
  RemoveEntry(dir / kConsoleFile);
  const std::string experiment = MarkedExperiment(dir);
  const fs::path experimentPath = dir / experiment;
  if (experiment.empty() || !IsRealFile(experimentPath)) return;  // made before its experiment was written
  std::unique_ptr<input::Experiment> x;
  try {
    x = ExperimentOf(ReadWhole(experimentPath, kExperimentLimit), experiment);
  } catch (const std::exception&) {
    throw BatchError(experimentPath.string() +
                     ": does not read, so the batch cannot tell its run's files from others; move the "
                     "directory away or mend the experiment");
  }
  for (const std::string& out : OutputsOf(*x))
    if (IsRealFile(dir / out)) RemoveEntry(dir / out);
  if (keepInputs) return;
  std::vector<fs::path> dirs;
  for (const std::string& name : WrittenIn(dir)) {
    std::optional<LinkPlace> place = PlaceOf(name);
    if (IsRealFile(dir / place->at)) RemoveEntry(dir / place->at);
    dirs.insert(dirs.end(), place->dirs.begin(), place->dirs.end());
  }
  for (const FileCheck& c : FilesOfRun(*x)) {
    if (c.name.empty() || fs::path(c.name).is_absolute()) continue;
    std::optional<LinkPlace> place = PlaceOf(c.name);
    if (!place) continue;
    std::error_code ec;
    // Only a link with exactly the target that LinkTarget makes is removed; a link somebody
    // pointed elsewhere under the same name stays.
    if (IsLink(dir / place->at) &&
        fs::read_symlink(dir / place->at, ec).string() == LinkTarget(c.name, *place))
      RemoveEntry(dir / place->at);
    dirs.insert(dirs.end(), place->dirs.begin(), place->dirs.end());
  }
  // The directories the links needed, deepest first, when nothing else is in them.
  std::sort(dirs.begin(), dirs.end(),
            [](const fs::path& a, const fs::path& b) { return a.string() > b.string(); });
  // The results are ignored: rmdir refuses a directory that still holds something, and a directory
  // listed twice is already gone the second time. The descending sort puts "wth/2020" before
  // "wth", so a parent is empty by its turn.
  for (const fs::path& d : dirs) ::rmdir((dir / d).c_str());
  // The experiment goes last because the names of the outputs and links are derived from it; if
  // clearing stops earlier, a later call can still work them out.
  RemoveEntry(experimentPath);
}

void PrepareDir(const fs::path& dir, const Plan& plan, const Run& r) {
  if (::mkdir(dir.c_str(), 0777) != 0) {
    if (errno != EEXIST)
      throw BatchError(dir.string() + ": the run's directory cannot be made (" + std::strerror(errno) + ")");
    std::error_code ec;
    if (!IsRealDirectory(dir))
      throw BatchError(dir.string() +
                       ": something that is no directory of the batch is in the way of the run's "
                       "directory; move it away or rename the run");
    // Three cases for an existing directory: a marked one is cleared, an unmarked empty one is
    // used as it is, and an unmarked one with content is refused.
    if (!MarkedExperiment(dir).empty())
      ClearRunDir(dir, false);
    else if (!fs::is_empty(dir, ec))
      throw BatchError(dir.string() +
                       ": holds files of no run of the batch; move them away or rename the run");
  }
  std::string marker = std::string(kMarkerExperiment) + plan.experimentName + "\n";
  for (const WrittenInput& w : r.written) marker += std::string(kMarkerWritten) + w.name + "\n";
  // The marker is written before the files it names, so a directory left half prepared is still
  // recognised and can be cleared by the next batch.
  WriteStraight(dir / kRunMarker, marker);
  WriteStraight(dir / plan.experimentName, r.text, true);
  for (const WrittenInput& w : r.written) {
    // Several inputs can share a directory, so one that already exists is accepted as long as it
    // is a real directory.
    for (const fs::path& d : w.place.dirs)
      if (::mkdir((dir / d).c_str(), 0777) != 0 && !(errno == EEXIST && IsRealDirectory(dir / d)))
        throw BatchError((dir / d).string() + ": cannot be made for the input " + w.name + " (" +
                         std::strerror(errno) + ")");
    WriteStraight(dir / w.place.at, w.text, true);
  }
  for (const Link& l : r.links) {
    for (const fs::path& d : l.place.dirs)
      if (::mkdir((dir / d).c_str(), 0777) != 0 && !(errno == EEXIST && IsRealDirectory(dir / d)))
        throw BatchError((dir / d).string() + ": cannot be made for the input " + l.name + " (" +
                         std::strerror(errno) + ")");
    fs::path at = dir / l.place.at;
    if (::symlink(LinkTarget(l.name, l.place).c_str(), at.c_str()) != 0)
      throw BatchError(at.string() + ": cannot link the input (" + std::strerror(errno) + ")");
  }
}

namespace {

// The output directory's own files beside the table of runs: the
// experiment's name and the link to the base's directory.
void LinkBase(const Plan& plan, const fs::path& out) {
  WriteWhole(out / kExperimentNameFile, plan.experimentName + "\n");
  fs::path base = out / kBaseLink;
  std::error_code ec;
  // With no link there, read_symlink sets `ec` and returns an empty path, so only the creation
  // below runs. Something other than a link also sets `ec`; it is not removed, and symlink then
  // fails on it.
  if (fs::read_symlink(base, ec) != plan.baseDir) {
    if (!ec) RemoveEntry(base);  // a link to another base
    if (::symlink(plan.baseDir.c_str(), base.c_str()) != 0)
      throw BatchError(base.string() + ": cannot link the base's directory (" + std::strerror(errno) + ")");
  }
}

}  // namespace

namespace {

// The output directory's table of runs, the rows read again from the run
// table, and its own files beside it.
void WriteRunsFile(RunSource& source, const fs::path& out) {
  const Plan& plan = source.plan();
  {
    util::WholeFileReplacement runs((out / kRunsFile).string());
    std::string row;
    AppendCsvRow(row, InputHeader(plan));
    runs.append(row);
    // Rows are formatted one at a time into the same string, so the table need not be held in
    // memory.
    source.forEachRow([&](const RunRow& r) {
      row.clear();
      AppendCsvRow(row, InputsRow(r));
      runs.append(row);
    });
    if (int e = runs.commit())
      throw BatchError((out / kRunsFile).string() + ": cannot be written (" + std::strerror(e) + ")");
  }
  LinkBase(plan, out);
}

// What IsDone asks first of a run's directory, before the run is worked out.
bool MayBeDone(const fs::path& dir, const Plan& plan) {
  return MarkedExperiment(dir) == plan.experimentName && RecordedIn(dir).status == kOk;
}

}  // namespace

// Works in two passes: the first marks candidates from marker and status alone, and the second
// works out the runs and keeps only the marks that IsDone confirms. Run indexes start at 1, so run
// 1 is element 0.
DoneRuns Prepare(RunSource& source, const fs::path& out) {
  WriteRunsFile(source, out);
  const Plan& plan = source.plan();
  DoneRuns done;
  done.done.assign(plan.runCount, false);
  // Only a directory with a run that ended well needs the run worked out to tell.
  bool any = false;
  source.forEachRow([&](const RunRow& r) {
    if (MayBeDone(out / r.name, plan)) any = done.done[static_cast<std::size_t>(r.index - 1)] = true;
  });
  if (!any) return done;
  source.forEach([&](Run& r) {
    // vector<bool> packs its elements into bits, so this proxy is needed to write the answer back
    // into the vector.
    std::vector<bool>::reference d = done.done[static_cast<std::size_t>(r.index - 1)];
    if (d) d = IsDone(out / r.name, plan, r);
    if (d) ++done.count;
  });
  return done;
}

void PrepareAll(RunSource& source, const fs::path& out, JobFile& jobs, EndingSignals& signals) {
  const Plan& plan = source.plan();
  WriteRunsFile(source, out);
  source.forEach([&](Run& r) {
    // Added before the test for done runs, so the job file is given every run while only the
    // unfinished ones get a fresh directory.
    jobs.add(r);
    const fs::path dir = out / r.name;
    if (IsDone(dir, plan, r)) return;
    signals.stopIfCaught();
    PrepareDir(dir, plan, r);
  });
}

// Writes the two lines that RecordedIn reads back: the status, then the tag with the hash in hex.
void FinishRun(const fs::path& dir, const std::string& status, std::uint64_t inputs) {
  WriteStraight(dir / kStatusFile, status + "\n" + std::string(kInputsTag) + HexOf(inputs) + "\n");
}

// The source is left with -1, so its destructor does not close the descriptor and drop the lock
// the new object now holds.
DirLock::DirLock(DirLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}

DirLock::~DirLock() {
  if (fd_ >= 0) ::close(fd_);
}

DirLock DirLock::Take(const fs::path& dir, bool exclusive, bool create) {
  fs::path marker = dir / kBatchMarker;
  DirLock l;
  // Without O_CLOEXEC the programs started later inherit this descriptor. A flock belongs to the
  // open file, not to the process, so the directory stays locked until the last of those runs has
  // ended too, even if the batch itself is gone.
  l.fd_ = ::open(marker.c_str(), O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0), 0644);
  if (l.fd_ < 0)
    throw BatchError(marker.string() + ": the batch's marker cannot be opened (" + std::strerror(errno) +
                     ")");
  struct stat st;
  if (::fstat(l.fd_, &st) != 0 || !S_ISREG(st.st_mode))
    throw BatchError(marker.string() + ": is not the batch's marker file");
  // LOCK_NB makes a taken lock an immediate error instead of a wait. Shared holders can work side
  // by side, but none beside an exclusive one.
  if (::flock(l.fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      throw BatchError(dir.string() +
                       ": another batch works in this directory, or runs it started still run" +
                       (exclusive ? "; wait until it has ended, or give --out another directory"
                                  : "; this run was left as it is"));
    // Only an exclusive request insists on a working lock; a shared one that fails for a reason
    // other than a conflict goes on.
    if (exclusive)
      throw BatchError(dir.string() + ": cannot be locked against a second batch (" + std::strerror(errno) +
                       "); give --out a directory on a file system with locks");
  }
  if (st.st_size == 0) {
    static constexpr std::string_view kText =
        "This directory holds a batch of paddy runs. A batch locks this file while it works here.\n";
    [[maybe_unused]] ssize_t n = ::pwrite(l.fd_, kText.data(), kText.size(), 0);
  }
  return l;
}

// Contents are remembered by device, inode, size and modification time, not by path. Since stat
// follows links, the links of many runs to one base file share an entry and it is read once; a
// changed size or time leads to a new read.
std::uint64_t ContentHashes::of(const fs::path& path) {
  std::uint64_t h = kFnvStart;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    HashBytes(h, "(no regular file)");  // the run's reader reports it; it is never read here
    return h;
  }
  const Key key{st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
  {
    std::lock_guard<std::mutex> hold(m_);
    if (auto it = known_.find(key); it != known_.end()) return it->second;
  }
  // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since the stat
  // above.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    HashBytes(h, "(unreadable)");
    return h;
  }
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t n = ::read(fd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) HashBytes(h, "(read error)");
    if (n <= 0) break;
    HashBytes(h, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
  }
  ::close(fd);
  // The mutex is not held while reading, so two threads may hash the same file at once; emplace
  // keeps the first entry.
  std::lock_guard<std::mutex> hold(m_);
  known_.emplace(key, h);
  return h;
}

}  // namespace paddy::run::batch

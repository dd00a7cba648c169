// `paddy batch`: a run table turned into one directory per run, the runs
// started as separate processes a pool of jobs at a time, and the summary of
// their SUMMARY.OUT records. Preparing, running and collecting are separate
// steps, so that GNU parallel or Slurm can do the running instead. The batch
// works only in directories it marked as its own, under a lock, and removes
// there only what it and its runs wrote.
#include "run/batch.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <tuple>
#include <utility>

#include "input/date_shift.h"
#include "input/experiment.h"
#include "input/experiment_records.h"
#include "input/experiment_toml.h"
#include "output/summary_layout.h"
#include "run/cli.h"
#include "util/calendar.h"
#include "util/error.h"
#include "util/files.h"
#include "util/text.h"
#include "util/whole_file.h"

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
constexpr std::string_view kStale = "stale (its experiment or an input changed after it ran)";
constexpr std::string_view kInputsTag = "inputs ";  // the status file's line of the inputs' hash
// The marker's lines: the experiment of the run, and each input the batch
// wrote there itself (a chemical data file with its dates moved).
constexpr std::string_view kMarkerExperiment = "experiment ";
constexpr std::string_view kMarkerWritten = "written ";
// The column that moves a row's dates, applied after the row's other cells.
constexpr std::string_view kShiftColumn = "shift.days";
// The SUMMARY.OUT codes of dates, which summary.csv also gives as ISO dates
// in the columns <code>_DATE.
constexpr std::string_view kDateCodes[] = {"SDAT", "PDAT", "ADAT", "MDAT", "HDAT"};
// The balance reports, which every run writes under these names.
constexpr std::string_view kBalanceReports[] = {"WBAL.OUT", "NBAL.OUT"};

// The most each kind of file may hold for the batch to read it: a run table
// of a million runs is some 60 MB; an experiment some hundred kilobytes; a
// SUMMARY.OUT 300 bytes a year; the status, the marker and the experiment's
// name a line or two.
constexpr std::size_t kTableLimit = std::size_t{64} << 20;
constexpr std::size_t kExperimentLimit = std::size_t{4} << 20;
constexpr std::size_t kSummaryLimit = std::size_t{64} << 20;
constexpr std::size_t kLineFileLimit = std::size_t{64} << 10;

// The file at `path` whole; a BatchError naming it when it cannot be read.
std::string ReadWhole(const fs::path& path, std::size_t limit) {
  std::string text;
  util::ReadOutcome r = util::ReadWholeFile(path.string(), limit, text);
  if (r != util::ReadOutcome::kRead) throw BatchError(path.string() + ": " + util::ReadOutcomeText(r, limit));
  return text;
}

// The lines of a text without their line ends (LF or CRLF).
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

// The first line of a small file of the batch, or "" when it cannot be read.
std::string FirstLine(const fs::path& path) {
  std::string text;
  if (util::ReadWholeFile(path.string(), kLineFileLimit, text) != util::ReadOutcome::kRead) return {};
  std::string line = text.substr(0, text.find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Replaces a file of the batch whole: a batch stopped meanwhile never leaves
// it half written.
void WriteWhole(const fs::path& path, std::string_view text) {
  if (int e = util::ReplaceWholeFile(path.string(), text))
    throw BatchError(path.string() + ": cannot be written (" + std::strerror(e) + ")");
}

// Writes `text` to `path` in place, for files whose partial form does no
// harm, never through a link planted at the name; a file there already is
// replaced, or when `fresh` refused.
void WriteStraight(const fs::path& path, std::string_view text, bool fresh = false) {
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | (fresh ? O_EXCL : O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, 0644);
  int error = fd < 0 ? errno : 0;
  for (std::size_t done = 0; error == 0 && done < text.size();) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n == 0) error = EIO;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  if (fd >= 0 && ::close(fd) != 0 && error == 0) error = errno;
  if (error) throw BatchError(path.string() + ": cannot be written (" + std::strerror(error) + ")");
}

// What lies at a name, links not followed.
bool IsRealDirectory(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}
bool IsRealFile(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
bool IsLink(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
// Removes the regular file or link at `p`; what is not there is no fault.
void RemoveEntry(const fs::path& p) {
  if (::unlink(p.c_str()) != 0 && errno != ENOENT)
    throw BatchError(p.string() + ": cannot be removed (" + std::strerror(errno) + ")");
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

bool IsControl(char c) {
  return static_cast<unsigned char>(c) < 32 || c == 127;
}

// A text as a message shows it: control characters written as \n, \t, \xHH.
std::string Visible(std::string_view s) {
  std::string v;
  for (char c : s) {
    if (c == '\n') {
      v += "\\n";
    } else if (c == '\t') {
      v += "\\t";
    } else if (c == '\r') {
      v += "\\r";
    } else if (IsControl(c)) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(c));
      v += hex;
    } else {
      v += c;
    }
  }
  return v;
}

// Why a cell cannot name a run's directory ("" when it can).
std::string NameProblem(std::string_view name) {
  const std::string shown = "the name \"" + Visible(name) + "\"";
  if (name.empty()) return "the name is empty";
  if (name == "." || name == "..") return shown + " is no directory name";
  for (char c : name) {
    if (c == '/' || c == '\\') return shown + " holds a path separator";
    if (IsControl(c)) return shown + " holds a control character";
  }
  for (std::string_view own : {kRunsFile, kSummaryFile, kExperimentNameFile, kParallelJobs, kParallelLog,
                               kSlurmScript, kSlurmLogs, kBaseLink, kBatchMarker})
    if (name == own) return shown + " is the name of a file of the batch itself";
  if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
    return shown + " ends in .tmp, kept for files being written";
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

// A report of the program in one line: its catalogue key and number, the
// first line of its explanation and the field or key it names.
std::string Explained(const util::FatalError& e, const std::string& catalogue) {
  if (!e.withCatalogue()) return util::FirstLineOf(e, catalogue);
  std::string s = std::string(util::TrimRight(e.key().view())) + " " + std::to_string(e.number());
  const std::string first = util::FirstLineOf(e, catalogue);
  if (!first.empty()) s += ": " + first;
  if (const util::FieldReport* f = e.field()) s += " (" + f->label + ": " + f->name + ")";
  return s;
}

// ---------------------------------------------------------------------------
// Signals and locks

// The batch was stopped by SIGINT or SIGTERM before its runs started.
struct Interrupted {
  int signal;
};

// SIGINT and SIGTERM held back for the batch's life, so that it stops in
// order instead of dying: it looks for them where it can stop (between the
// preparations of two runs, while it waits for its runs) and takes note.
// SIGCHLD is held back too, so that waiting for a run's end and for a signal
// is one wait that no signal can slip past. Runs start with the signal mask
// the batch was started with.
class EndingSignals {
 public:
  EndingSignals() {
    sigemptyset(&ending_);
    sigaddset(&ending_, SIGINT);
    sigaddset(&ending_, SIGTERM);
    sigset_t held = ending_;
    sigaddset(&held, SIGCHLD);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
    // An ignored SIGCHLD would reap the runs unseen: the default meanwhile.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(SIGCHLD, &dfl, &childBefore_);
  }
  ~EndingSignals() {
    caught();  // one that came after the last look is taken, not left to end the caller
    sigset_t child;
    sigemptyset(&child);
    sigaddset(&child, SIGCHLD);
    timespec zero{0, 0};
    while (::sigtimedwait(&child, nullptr, &zero) > 0) {
    }
    ::sigaction(SIGCHLD, &childBefore_, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  }
  EndingSignals(const EndingSignals&) = delete;
  EndingSignals& operator=(const EndingSignals&) = delete;

  // The mask the runs start with.
  const sigset_t& runMask() const { return before_; }
  // The first ending signal that came (its number), or 0.
  int caught() {
    timespec zero{0, 0};
    for (int s; (s = ::sigtimedwait(&ending_, nullptr, &zero)) > 0;)
      if (!signal_) signal_ = s;
    return signal_;
  }
  // Throws Interrupted when an ending signal came.
  void stopIfCaught() {
    if (int s = caught()) throw Interrupted{s};
  }
  // Waits until a child process ends or an ending signal comes (a second
  // at most), then tells the signal as caught() does.
  int waitForChildOrSignal() {
    sigset_t both = ending_;
    sigaddset(&both, SIGCHLD);
    timespec second{1, 0};
    int s = ::sigtimedwait(&both, nullptr, &second);
    if ((s == SIGINT || s == SIGTERM) && !signal_) signal_ = s;
    return caught();
  }

 private:
  sigset_t ending_, before_;
  struct sigaction childBefore_;
  int signal_ = 0;
};

// A lock on a batch's directory: flock on its marker file, for as long as
// the object lives. The descriptor is passed on to the runs the batch
// starts, so the lock holds until the last of them has ended, even when the
// batch itself is killed.
class DirLock {
 public:
  DirLock() = default;
  DirLock(DirLock&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  ~DirLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirLock& operator=(DirLock&&) = delete;

  // Opens the marker of the batch in `dir` (made when `create`, never
  // through a link) and locks it without waiting: exclusively for a batch,
  // shared for one run. A file system without locks refuses an exclusive
  // lock; a shared one is done without. Throws BatchError when another
  // batch holds the lock.
  static DirLock Take(const fs::path& dir, bool exclusive, bool create) {
    fs::path marker = dir / kBatchMarker;
    DirLock l;
    l.fd_ = ::open(marker.c_str(), O_RDWR | O_NOFOLLOW | (create ? O_CREAT : 0), 0644);
    if (l.fd_ < 0)
      throw BatchError(marker.string() + ": the batch's marker cannot be opened (" + std::strerror(errno) +
                       ")");
    struct stat st;
    if (::fstat(l.fd_, &st) != 0 || !S_ISREG(st.st_mode))
      throw BatchError(marker.string() + ": is not the batch's marker file");
    if (::flock(l.fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK)
        throw BatchError(dir.string() +
                         ": another batch works in this directory, or runs it started still run" +
                         (exclusive ? "; wait until it has ended, or give --out another directory"
                                    : "; this run was left as it is"));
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

 private:
  int fd_ = -1;
};

// Takes the output directory for a batch: a new directory, an empty one or
// an earlier batch's (it holds the marker), locked for the batch's life.
// Anything else is refused before anything is written.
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

// ---------------------------------------------------------------------------
// What a run reads and writes

// The experiment `text` (named `name`) as the run reads it for its first
// year; a util::FatalError when it does not read.
std::unique_ptr<input::Experiment> ExperimentOf(const std::string& text, const std::string& name) {
  auto x = std::make_unique<input::Experiment>();
  util::InFile f;
  if (!f.openText(name, text)) throw BatchError(name + ": cannot be held in memory");
  x->FileName = name;
  int runNumber = 1;
  input::ReadExperiment(f, 1, runNumber, *x);
  return x;
}

// Where a run's link to the input it opens by the relative name `name` goes:
// the place the name leads to in the run's directory ("./W.WTH" and
// "wth/../W.WTH" lead to W.WTH) and the directories the name passes through,
// which the run's directory must hold for the name to lead there. None when
// the name leads out of the directory or names no file.
struct LinkPlace {
  fs::path at;
  std::vector<fs::path> dirs;  // in the order they are made
};
std::optional<LinkPlace> PlaceOf(const std::string& name) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(name)) parts.push_back(part.string());
  LinkPlace place;
  fs::path here;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string& p = parts[i];
    const bool last = i + 1 == parts.size();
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

// The text of the link at `place` for the input named `name`: up to the
// output directory, through the link to the base's directory, then the name
// as the experiment writes it, so the run opens the very file the same name
// opens in the base's directory.
std::string LinkTarget(const std::string& name, const LinkPlace& place) {
  std::string target;
  for (const fs::path& part : place.at.parent_path()) {
    if (!part.empty()) target += "../";
  }
  return target + "../" + std::string(kBaseLink) + "/" + name;
}

// The names of the files a run of `x` writes in its directory.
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

// Hashes: FNV-1a over 64 bits. They tell a changed input from the one a run
// was made with; they guard against stale results, not against forgery.
constexpr std::uint64_t kFnvStart = 14695981039346656037ULL;
void HashBytes(std::uint64_t& h, std::string_view bytes) {
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 1099511628211ULL;
  }
}
std::string HexOf(std::uint64_t h) {
  char s[17];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(h));
  return s;
}

// The content hash of each input file, worked out once per file however many
// runs read it (a file is known by its device, inode, size and time of last
// change). Safe to call from several threads.
class ContentHashes {
 public:
  std::uint64_t of(const fs::path& path) {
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
    std::lock_guard<std::mutex> hold(m_);
    known_.emplace(key, h);
    return h;
  }

 private:
  using Key = std::tuple<dev_t, ino_t, off_t, long long, long>;
  std::mutex m_;
  std::map<Key, std::uint64_t> known_;
};

// An input of a run: the name the experiment gives it and the path to read
// it by.
struct InputFile {
  std::string name;
  fs::path path;
  std::optional<std::uint64_t> content;  // the content hash of an input the batch writes itself
};

// The hash of a text, the same as ContentHashes gives a file that holds it.
std::uint64_t HashOfText(std::string_view text) {
  std::uint64_t h = kFnvStart;
  HashBytes(h, text);
  return h;
}

// The hash of what a run reads: its experiment and each of its inputs, by
// name and content.
std::uint64_t InputsHash(std::string_view experiment, const std::vector<InputFile>& inputs,
                         ContentHashes& hashes) {
  std::uint64_t h = kFnvStart;
  HashBytes(h, experiment);
  for (const InputFile& f : inputs) {
    HashBytes(h, std::string_view("\0", 1));
    HashBytes(h, f.name);
    std::uint64_t c = f.content ? *f.content : hashes.of(f.path);
    HashBytes(h, std::string_view(reinterpret_cast<const char*>(&c), sizeof c));
  }
  return h;
}

std::set<std::string> WrittenIn(const fs::path& dir);

// The inputs a run of `x` in `dir` reads through the links the batch made
// there, the files it wrote there itself and absolute names, in the order
// FilesOfRun gives, each once. The same list as the batch's plan found in
// the base's directory.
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

// ---------------------------------------------------------------------------
// Preparing the runs

// A link the batch makes in a run's directory to an input in the base's.
struct Link {
  std::string name;  // as the experiment gives it
  LinkPlace place;
};

// An input the batch writes into a run's directory itself: the base's file
// with the row's dates.
struct WrittenInput {
  std::string name;  // as the experiment gives it
  LinkPlace place;
  std::string text;
};

struct Run {
  int line = 0;   // the row's line in the table
  int index = 0;  // the row's number, from 1
  std::string name;
  std::vector<std::string> values;           // the row's cells, one per key
  std::string text;                          // the row's fixed-column experiment
  int shift = 0;                             // (days) its dates moved by, after its other cells
  int shiftColumn = 0;                       // the table's column of the shift (from 1); 0 when none
  std::vector<Link> links;                   // its inputs in the base's directory
  std::vector<WrittenInput> written;         // its inputs with moved dates, written into its directory
  std::string summary;                       // the run's SUMMARY.OUT name; empty when it writes none
  std::string treatment;                     // the experiment's treatment name, whole
  std::vector<input::DateWarning> warnings;  // its dates that do not follow the planting
  std::uint64_t inputs = 0;                  // hash of the experiment and the content of every input
};

struct Plan {
  fs::path baseDir;            // where the files the experiment names are found
  std::string experimentName;  // the experiment's file name in each run's directory
  std::string table;           // the run table's file name, for the messages
  int nameColumn = 0;          // the table's column of names (from 1); 0 when rows are numbered
  std::vector<std::string> keys;
  std::vector<Run> runs;
  std::vector<input::DateWarning> baseWarnings;  // the base experiment's own
};

RunRow RowOf(const Run& r) {
  RunRow row;
  row.line = r.line;
  row.index = r.index;
  row.name = r.name;
  return row;
}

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

// An experiment text the field setter can read by a file name, with no
// file on any disk: an anonymous in-memory file named through /proc, so no
// one can plant a name for it, and nothing is left behind however the batch
// ends.
class ScratchExperiment {
 public:
  ScratchExperiment() {
    fd_ = ::memfd_create("paddy-batch-experiment", MFD_CLOEXEC);
    if (fd_ < 0)
      throw BatchError(std::string("no in-memory file for the experiments (") + std::strerror(errno) + ")");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~ScratchExperiment() { ::close(fd_); }
  ScratchExperiment(const ScratchExperiment&) = delete;
  ScratchExperiment& operator=(const ScratchExperiment&) = delete;

  // Holds `text` from now on; returns the name to read it by.
  const std::string& hold(std::string_view text) {
    bool ok = ::ftruncate(fd_, 0) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
      ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
      if (n < 0 && errno == EINTR) continue;
      ok = n > 0;
      if (ok) done += static_cast<std::size_t>(n);
    }
    if (!ok)
      throw BatchError(std::string("the in-memory experiment cannot be written (") + std::strerror(errno) +
                       ")");
    return path_;
  }

 private:
  int fd_ = -1;
  std::string path_;
};

// The rows' experiments. Setting one field rewrites only that field's
// columns of its line, so a row's experiment is the base with the changed
// characters of each of its cells' single changes laid over it; the single
// changes are worked out once per column and value. When two changes would
// touch the same character, or a change alters the shape of the file, the
// row's fields are set one after the other instead.
class RowExperiments {
 public:
  // Works out every column and value of the table's single changes, on up
  // to `threads` threads. A column whose key names no field is refused,
  // whether or not any row gives it a value.
  RowExperiments(std::string base, std::string table, const RunTable& t, int threads, std::string catalogue)
      : base_(std::move(base)), table_(std::move(table)), t_(t), catalogue_(std::move(catalogue)) {
    for (std::size_t c = 0; c < t_.keys.size(); ++c)
      if (t_.keys[c] == kShiftColumn) shiftColumn_ = c;
    // A base that moves its own dates is worked on unmoved, and each row's
    // text moved last, so that the row's cells are moved with the rest.
    baseShift_ = input::ShiftDaysOf(base_);
    if (baseShift_ != 0) base_ = unshifted_.hold(input::ExperimentWithField(base_, kShiftColumn, "0"));
    baseText_ = input::ExperimentText(base_);
    baseLines_ = SplitLines(baseText_);
    std::vector<std::pair<const RunRow*, std::size_t>> firstUse;
    std::vector<bool> used(t_.keys.size(), false);
    for (const RunRow& row : t_.rows)
      for (std::size_t c = 0; c < t_.keys.size(); ++c) {
        if (row.values[c].empty() || c == shiftColumn_) continue;
        used[c] = true;
        if (cache_.emplace(std::make_pair(c, row.values[c]), Single{}).second) firstUse.emplace_back(&row, c);
      }
    for (std::size_t c = 0; c < t_.keys.size(); ++c)
      if (!used[c] && c != shiftColumn_) checkKey(c);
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

  // The row's experiment, its dates moved by `shift` days last.
  std::string of(const RunRow& row, int& shift) {
    shift = shiftOf(row);
    const std::string text = unshifted(row);
    if (shift == 0) return text;
    try {
      return input::ShiftDates(text, shift, base_);
    } catch (const util::FatalError& e) {
      throw BatchError(Where(table_, row, shiftColumnNumber(row)) + " (shift.days): " +
                       (e.key() == "TOML"
                            ? Why(e, std::string(kShiftColumn), "the shift cannot be made")
                            : "the experiment with its dates moved does not read: " +
                                  Explained(e, catalogue_) + " at its line " + std::to_string(e.line())));
    }
  }

  // The columns of the row whose cells change line `line` (from 1) of the
  // experiment; the shift when none does and the row moves its dates.
  std::vector<std::size_t> columnsAt(const RunRow& row, int line) {
    std::vector<std::size_t> cs;
    const std::size_t l = static_cast<std::size_t>(line - 1);
    for (std::size_t c = 0; c < t_.keys.size() && line >= 1; ++c) {
      if (row.values[c].empty() || c == shiftColumn_) continue;
      const std::vector<std::string>& one = single(row, c);
      if (l < one.size() && l < baseLines_.size() && one[l] != baseLines_[l]) cs.push_back(c);
    }
    if (cs.empty() && shiftColumn_ != kNone && !row.values[shiftColumn_].empty()) cs.push_back(shiftColumn_);
    return cs;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The days the row moves its dates by: its cell, or the base's own shift.
  int shiftOf(const RunRow& row) const {
    if (shiftColumn_ == kNone || row.values[shiftColumn_].empty()) return baseShift_;
    std::string_view v = row.values[shiftColumn_];
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    int days = 0;
    auto r = std::from_chars(v.data(), v.data() + v.size(), days);
    if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
      throw BatchError(Where(table_, row, t_.keyColumns[shiftColumn_]) + " (shift.days): \"" +
                       row.values[shiftColumn_] + "\" is not a whole number of days");
    return days;
  }
  int shiftColumnNumber(const RunRow& row) const {
    return shiftColumn_ == kNone || row.values[shiftColumn_].empty() ? 0 : t_.keyColumns[shiftColumn_];
  }

  // The base with every cell of the row but the shift set.
  std::string unshifted(const RunRow& row) {
    std::vector<std::string> lines = baseLines_;
    bool laid = true;
    for (std::size_t c = 0; c < t_.keys.size() && laid; ++c) {
      if (row.values[c].empty() || c == shiftColumn_) continue;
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

  // The base with the field of column c set to the row's value. A value that
  // cannot be set is reported for the first row that holds it.
  const std::vector<std::string>& single(const RunRow& row, std::size_t c) {
    const Single& one = cache_.at(std::make_pair(c, row.values[c]));
    if (!one.failure.empty()) set(base_, row, c);  // throws, naming this row
    return one.lines;
  }

  // Every field of the row set in turn, through the in-memory experiment.
  std::string chained(const RunRow& row) {
    std::string current = base_, text;
    for (std::size_t c = 0; c < t_.keys.size(); ++c) {
      if (row.values[c].empty() || c == shiftColumn_) continue;
      if (!text.empty()) current = scratch_.hold(text);
      text = set(current, row, c);
    }
    return text.empty() ? baseText_ : text;
  }

  static bool NamesNoField(const util::FatalError& e) {
    return e.key() == "TOML" && e.number() == input::kTomlUnknownKey;
  }

  BatchError NoField(std::size_t c, const std::string& why) const {
    return BatchError(table_ + ", line 1, column " + std::to_string(t_.keyColumns[c]) + " (" + t_.keys[c] +
                      "): names no field of the experiment (" + why + ")");
  }

  static std::string Why(const util::FatalError& e, const std::string& key, std::string fallback) {
    if (const util::FieldReport* f = e.field()) {
      std::string prefix = key + ": ";
      return f->name.rfind(prefix, 0) == 0 ? f->name.substr(prefix.size()) : f->name;
    }
    return fallback;
  }

  // Refuses column c when its key names no field of the base experiment;
  // any other complaint is about the value tried, which no row gives.
  void checkKey(std::size_t c) const {
    try {
      input::ExperimentWithField(base_, t_.keys[c], "");
    } catch (const util::FatalError& e) {
      if (NamesNoField(e)) throw NoField(c, Why(e, t_.keys[c], "no such key"));
    }
  }

  std::string set(const std::string& experiment, const RunRow& row, std::size_t c) const {
    const std::string& key = t_.keys[c];
    try {
      return input::ExperimentWithField(experiment, key, row.values[c]);
    } catch (const util::FatalError& e) {
      std::string why = Why(e, key, "\"" + row.values[c] + "\" cannot be set");
      if (NamesNoField(e)) throw NoField(c, why);
      throw BatchError(Where(table_, row, t_.keyColumns[c]) + " (" + key + "): " + why);
    }
  }

  std::string base_, table_;
  const RunTable& t_;
  std::string catalogue_;
  std::size_t shiftColumn_ = kNone;  // the shift.days column, if any
  int baseShift_ = 0;                // (days) the base's own shift
  ScratchExperiment unshifted_;      // the base without its own shift, when it has one
  ScratchExperiment scratch_;
  std::string baseText_;
  std::vector<std::string> baseLines_;
  struct Single {
    std::vector<std::string> lines;
    std::string failure;
  };
  std::map<std::pair<std::size_t, std::string>, Single> cache_;
};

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
}

// The columns named in a message: "column 3 (key)" or "columns 3 (a) and 5 (b)".
std::string ColumnsNamed(const RunTable& t, const std::vector<std::size_t>& cs) {
  std::string s = cs.size() == 1 ? "column " : "columns ";
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (i > 0) s += i + 1 == cs.size() ? " and " : ", ";
    s += std::to_string(t.keyColumns[cs[i]]) + " (" + t.keys[cs[i]] + ")";
  }
  return s;
}

// Reads the table and works out every run; nothing is written, so a bad
// table stops the batch before any run starts. Each row's experiment is read
// and checked as its run will read it, so a value the run would refuse
// stops the batch here, named by its row and the column that set it.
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

// Refuses, with the table's line and column, a run whose directory or files
// would have a name or a path longer than the file system at `out` allows.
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

// What the status file of a run's directory records.
struct Recorded {
  std::string status;  // "" when there is none
  std::string inputs;  // the hash of the inputs in hexadecimal; "" when not recorded
};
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

// The experiment's name the marker of a run's directory gives; "" when
// `dir` is no directory the batch made for a run.
std::string MarkedExperiment(const fs::path& dir) {
  if (!IsRealDirectory(dir) || !IsRealFile(dir / kRunMarker)) return {};
  std::string line = FirstLine(dir / kRunMarker);
  if (line.rfind(kMarkerExperiment, 0) != 0) return {};
  std::string name = line.substr(kMarkerExperiment.size());
  return NameProblem(name).empty() ? name : std::string();
}

// The inputs the batch wrote into a run's directory itself, by the names its
// experiment gives them, as its marker lists them.
std::set<std::string> WrittenIn(const fs::path& dir) {
  std::set<std::string> names;
  std::string text;
  if (MarkedExperiment(dir).empty() ||
      util::ReadWholeFile((dir / kRunMarker).string(), kLineFileLimit, text) != util::ReadOutcome::kRead)
    return names;
  for (std::string& l : SplitLines(text)) {
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (l.rfind(kMarkerWritten, 0) == 0 && PlaceOf(l.substr(kMarkerWritten.size())))
      names.insert(l.substr(kMarkerWritten.size()));
  }
  return names;
}

// True when the run's directory holds a successful run of this very
// experiment with these very inputs.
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

// Removes from a run's directory what the batch and an earlier run put
// there, by name: the status and console files and the run's outputs, as
// the experiment the marker names gives them; and, when the directory is to
// be made afresh (`keepInputs` false), that experiment and the batch's
// links to its inputs. Every other file stays. Throws BatchError when the
// experiment does not read, since then its run's files cannot be told.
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
    if (IsLink(dir / place->at) &&
        fs::read_symlink(dir / place->at, ec).string() == LinkTarget(c.name, *place))
      RemoveEntry(dir / place->at);
    dirs.insert(dirs.end(), place->dirs.begin(), place->dirs.end());
  }
  // The directories the links needed, deepest first, when nothing else is in them.
  std::sort(dirs.begin(), dirs.end(),
            [](const fs::path& a, const fs::path& b) { return a.string() > b.string(); });
  for (const fs::path& d : dirs) ::rmdir((dir / d).c_str());
  RemoveEntry(experimentPath);
}

// A fresh directory for the run: its marker, its experiment and links to
// its inputs. A directory there already is taken only when the batch made
// it (it is cleared of the batch's files) or when it is empty. The files are
// written straight: a directory without a status is made afresh anyway.
void PrepareDir(const fs::path& dir, const Plan& plan, const Run& r) {
  if (::mkdir(dir.c_str(), 0777) != 0) {
    if (errno != EEXIST)
      throw BatchError(dir.string() + ": the run's directory cannot be made (" + std::strerror(errno) + ")");
    std::error_code ec;
    if (!IsRealDirectory(dir))
      throw BatchError(dir.string() +
                       ": something that is no directory of the batch is in the way of the run's "
                       "directory; move it away or rename the run");
    if (!MarkedExperiment(dir).empty())
      ClearRunDir(dir, false);
    else if (!fs::is_empty(dir, ec))
      throw BatchError(dir.string() +
                       ": holds files of no run of the batch; move them away or rename the run");
  }
  std::string marker = std::string(kMarkerExperiment) + plan.experimentName + "\n";
  for (const WrittenInput& w : r.written) marker += std::string(kMarkerWritten) + w.name + "\n";
  WriteStraight(dir / kRunMarker, marker);
  WriteStraight(dir / plan.experimentName, r.text, true);
  for (const WrittenInput& w : r.written) {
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

// The output directory with the table of runs; returns the runs not yet
// done, in table order. Their directories are made fresh now when
// `prepareAll`, else each just before it runs.
std::vector<std::size_t> Prepare(const Plan& plan, const fs::path& out, bool prepareAll,
                                 EndingSignals& signals) {
  std::string runs;
  AppendCsvRow(runs, InputHeader(plan));
  for (const Run& r : plan.runs) AppendCsvRow(runs, InputsRow(r));
  WriteWhole(out / kRunsFile, runs);
  WriteWhole(out / kExperimentNameFile, plan.experimentName + "\n");
  fs::path base = out / kBaseLink;
  std::error_code ec;
  if (fs::read_symlink(base, ec) != plan.baseDir) {
    if (!ec) RemoveEntry(base);  // a link to another base
    if (::symlink(plan.baseDir.c_str(), base.c_str()) != 0)
      throw BatchError(base.string() + ": cannot link the base's directory (" + std::strerror(errno) + ")");
  }
  std::vector<std::size_t> todo;
  for (std::size_t i = 0; i < plan.runs.size(); ++i) {
    fs::path dir = out / plan.runs[i].name;
    if (IsDone(dir, plan, plan.runs[i])) continue;
    if (prepareAll) {
      signals.stopIfCaught();
      PrepareDir(dir, plan, plan.runs[i]);
    }
    todo.push_back(i);
  }
  return todo;
}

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
  std::string text;
  if (summary.empty() ||
      util::ReadWholeFile((dir / summary).string(), kSummaryLimit, text) != util::ReadOutcome::kRead)
    return records;
  for (std::string& line : SplitLines(text)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (util::Trim(line).empty() || line[0] == '*' || line[0] == '!' || line[0] == '@') continue;
    std::vector<std::string> values;
    for (const std::vector<int>& items : cols.items) {
      std::string v;
      for (int k : items) {
        input::FieldColumns c = input::ColumnsOf(output::SummaryRecordLayout(), k);
        std::size_t from = static_cast<std::size_t>(c.first - 1);
        v += util::Trim(from < line.size()
                            ? std::string_view(line).substr(from, static_cast<std::size_t>(c.width))
                            : std::string_view());
      }
      values.push_back(v);
    }
    records.push_back(std::move(values));
  }
  return records;
}

// What a run's directory tells of its run: the status and its season
// records (none for a run that did not run, or whose results are stale).
struct RunResult {
  std::string status;
  std::vector<std::vector<std::string>> records;
  std::string reason;     // why a failed run failed, in one line
  std::string treatment;  // the treatment name of its experiment, whole
};

// A line of a run's console without the blanks at its ends.
std::string Trimmed(std::string_view s) {
  return std::string(util::Trim(s));
}

// The report that ended a run, in one line, from the run's console output:
// the catalogue key and number (the number found by the explanation the
// report printed), the first line of the explanation, the field it names
// and the file and line; or the stop message; or the console's last line.
std::string ReasonInConsole(const std::string& console, const std::string& catalogue) {
  std::vector<std::string> lines = SplitLines(console);
  for (std::string& l : lines)
    if (!l.empty() && l.back() == '\r') l.pop_back();
  constexpr std::string_view kKeyTag = "Error key: ", kFileTag = " File: ", kLineTag = "   Line: ";
  constexpr std::string_view kPrompt = "Please press < ENTER > key to continue";
  for (std::size_t k = lines.size(); k-- > 0;) {
    const std::string& l = lines[k];
    const std::size_t keyAt = l.find(kKeyTag);
    const bool located = l.rfind(kFileTag, 0) == 0 && l.find(kLineTag) != std::string::npos;
    if (keyAt == std::string::npos || !(located || l.rfind(" Error key: ", 0) == 0)) continue;
    const std::string key = Trimmed(std::string_view(l).substr(keyAt + kKeyTag.size()));
    std::string where;
    if (located) {
      const std::size_t lineAt = l.find(kLineTag);
      where = " (" + Trimmed(l.substr(kFileTag.size(), lineAt - kFileTag.size())) + " line " +
              Trimmed(l.substr(lineAt + kLineTag.size(), keyAt - lineAt - kLineTag.size())) + ")";
    }
    // The explanation: the lines after the blank line above.
    std::size_t first = k;
    while (first > 0 && !util::Trim(lines[first - 1]).empty()) --first;
    std::vector<std::string> block(lines.begin() + static_cast<std::ptrdiff_t>(first),
                                   lines.begin() + static_cast<std::ptrdiff_t>(k));
    std::string number = "?", field;
    if (!block.empty() && block[0].find("Unknown ERROR.") != std::string::npos) {
      number = Trimmed(block[0].substr(block[0].find(':') + 1));
      block[0] = "no explanation in the catalogue";
    }
    for (std::string_view under : {std::string_view(key), std::string_view("MISC")}) {
      for (const util::CatalogueEntry& e : util::CatalogueEntries(catalogue, under)) {
        std::vector<std::string> text = SplitLines(e.text);
        if (text.empty() || text.size() > block.size() ||
            !std::equal(text.begin(), text.end(), block.begin()))
          continue;
        number = std::to_string(e.number);
        if (block.size() > text.size()) field = Trimmed(block[text.size()]);
        break;
      }
      if (number != "?") break;
    }
    std::string reason = key + " " + number;
    if (!block.empty()) reason += ": " + Trimmed(block[0]);
    if (!field.empty()) reason += "; " + field;
    return reason + where;
  }
  for (std::size_t k = lines.size(); k-- > 0;) {
    std::string l = Trimmed(lines[k]);
    if (!l.empty() && l != "\a" && l.find(kPrompt) == std::string::npos) return l;
  }
  return {};
}

// Why the run whose status is `status` failed, in one line: the signal, the
// report that ended it, or what kept it from starting; "" for a run that did
// not fail.
std::string ReasonOf(const fs::path& dir, const std::string& status, const std::string& catalogue) {
  constexpr std::string_view kFailed = "failed (", kSignal = "failed (signal ",
                             kExit = "failed (exit status ";
  if (status.rfind(kFailed, 0) != 0) return {};
  if (status.rfind(kSignal, 0) == 0) {
    int sig = 0;
    std::from_chars(status.data() + kSignal.size(), status.data() + status.size(), sig);
    const char* name = sig > 0 ? ::strsignal(sig) : nullptr;
    return "signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : std::string());
  }
  if (status.rfind(kExit, 0) != 0) return status.substr(kFailed.size(), status.size() - kFailed.size() - 1);
  std::string console;
  if (util::ReadWholeFile((dir / kConsoleFile).string(), kSummaryLimit, console) != util::ReadOutcome::kRead)
    return "its console output cannot be read";
  return ReasonInConsole(console, catalogue);
}

RunResult ResultOf(const fs::path& dir, const std::string& summary, const SummaryColumns& cols,
                   const std::string& status, const std::string& catalogue, const std::string& treatment) {
  RunResult r;
  r.status = status.empty() ? std::string(kNotRun) : status;
  if (r.status != kNotRun && r.status != kStale) r.records = SummaryRecords(dir, summary, cols);
  r.reason = ReasonOf(dir, r.status, catalogue);
  r.treatment = treatment;
  return r;
}

// Writes DIR/summary.csv: per run, its inputs, its status and its season
// values (one row per year; one row of blanks without any); names the runs
// that failed or did not run. Returns the exit status: kBatchStopped when
// the summary cannot be written (the console then still names the runs).
int WriteSummary(const fs::path& out, const std::vector<std::string>& inputHeader,
                 const std::vector<std::vector<std::string>>& inputs, const std::vector<RunResult>& results,
                 const SummaryColumns& cols, util::Console& console) {
  std::string csv;
  std::vector<std::string> header = inputHeader;
  header.push_back("status");
  header.insert(header.end(), cols.codes.begin(), cols.codes.end());
  // Beyond the columns of SUMMARY.OUT: why a run failed, the treatment name
  // uncut, and the dates as ISO dates.
  header.emplace_back("reason");
  header.emplace_back("treatment_name");
  std::vector<std::size_t> dateColumns;
  for (std::string_view code : kDateCodes) {
    auto at = std::find(cols.codes.begin(), cols.codes.end(), code);
    if (at == cols.codes.end()) continue;
    dateColumns.push_back(static_cast<std::size_t>(at - cols.codes.begin()));
    header.push_back(std::string(code) + "_DATE");
  }
  AppendCsvRow(csv, header);
  std::vector<std::string> failed, reasons;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const RunResult& r = results[i];
    if (r.status != kOk) failed.push_back(inputs[i][0]);
    if (!r.reason.empty()) reasons.push_back("   " + inputs[i][0] + ": " + r.reason);
    std::vector<std::vector<std::string>> records = r.records;
    if (records.empty()) records.emplace_back(cols.codes.size());
    for (const std::vector<std::string>& rec : records) {
      std::vector<std::string> cells = inputs[i];
      cells.push_back(r.status);
      cells.insert(cells.end(), rec.begin(), rec.end());
      cells.push_back(r.reason);
      cells.push_back(r.treatment);
      for (std::size_t c : dateColumns) {
        int date = 0;
        const std::string& v = rec[c];
        auto p = std::from_chars(v.data(), v.data() + v.size(), date);
        cells.push_back(!v.empty() && p.ec == std::errc() && p.ptr == v.data() + v.size()
                            ? util::IsoDate(date)
                            : std::string());
      }
      AppendCsvRow(csv, cells);
    }
  }
  std::string unwritten;
  try {
    WriteWhole(out / kSummaryFile, csv);
  } catch (const BatchError& e) {
    unwritten = e.what();
  }
  std::size_t total = inputs.size();
  console.line(
      " " + std::to_string(total - failed.size()) + " of " + std::to_string(total) + " runs succeeded; " +
      (unwritten.empty() ? "summary in " + (out / kSummaryFile).string() : "no summary: " + unwritten));
  if (!failed.empty()) {
    std::string names;
    for (const std::string& n : failed) {
      if (!names.empty()) names += ", ";
      names += n;
    }
    console.line(" Failed or not run (" + std::to_string(failed.size()) + "): " + names);
    for (const std::string& r : reasons) console.line(r);
  }
  console.flush();
  if (!unwritten.empty()) return kBatchStopped;
  return failed.empty() ? 0 : kRunsFailed;
}

// `--collect DIR`: the summary built from the run directories, however they
// were run. Only directories the batch made inside DIR count; a run whose
// experiment or inputs changed after it ran counts as stale, not as done.
int Collect(const fs::path& out, const std::string& catalogue, util::Console& console) {
  if (!IsRealFile(out / kBatchMarker))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kBatchMarker) + ")");
  DirLock lock = DirLock::Take(out, true, false);
  std::string experiment = FirstLine(out / kExperimentNameFile);
  fs::path runsPath = out / kRunsFile;
  if (experiment.empty() || !fs::is_regular_file(runsPath))
    throw BatchError(out.string() + ": holds no prepared batch (no " + std::string(kRunsFile) + ")");
  std::vector<CsvRecord> runs = ReadCsv(ReadWhole(runsPath, kTableLimit), runsPath.string());
  if (runs.empty() || runs[0].cells.empty() || runs[0].cells[0] != kNameColumn)
    throw BatchError(runsPath.string() + ": is not a table of runs");
  for (std::size_t i = 1; i < runs.size(); ++i) {
    std::string problem = NameProblem(runs[i].cells[0]);
    if (!problem.empty())
      throw BatchError(runsPath.string() + ", line " + std::to_string(runs[i].line) + ": " + problem +
                       ", so it names no run directory inside " + out.string());
  }
  SummaryColumns cols = SummaryColumnsOf();
  ContentHashes hashes;
  std::vector<std::vector<std::string>> inputs;
  std::vector<RunResult> results;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    fs::path dir = out / runs[i].cells[0];
    inputs.push_back(runs[i].cells);
    if (IsLink(dir))
      console.line(" " + dir.string() + ": is a link, not a run directory of the batch; counted as not run");
    std::string status, summary, treatment;
    if (MarkedExperiment(dir) == experiment) {
      Recorded rec = RecordedIn(dir);
      status = rec.status;
      std::string text;
      std::unique_ptr<input::Experiment> x;
      try {
        text = ReadWhole(dir / experiment, kExperimentLimit);
        x = ExperimentOf(text, experiment);
      } catch (const std::exception&) {
      }
      if (x) {
        summary = x->SummarySwitch == 'N' ? std::string() : std::string(x->Outputs.Summary.trimmed());
        treatment = std::string(x->TreatmentName.trimmed());
        if (status == kOk &&
            rec.inputs != HexOf(InputsHash(text, InputsInRunDir(dir, *x, experiment), hashes)))
          status = kStale;
      } else if (status == kOk) {
        status = kStale;
      }
    }
    results.push_back(ResultOf(dir, summary, cols, status, catalogue, treatment));
  }
  return WriteSummary(out, runs[0].cells, inputs, results, cols, console);
}

// ---------------------------------------------------------------------------
// Running

// Starts the run in `dir`, which holds only its experiment and inputs: the
// program with its directory as working directory, standard input from
// /dev/null, standard output and error into the console file, the signal
// mask `mask`. Returns the process id, or -1 when it could not start.
pid_t StartRun(const fs::path& dir, const std::string& experiment, const std::string& program,
               const sigset_t& mask) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::string console(kConsoleFile);
  posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setsigmask(&attributes, &mask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  std::string a0 = program, a1 = experiment, a2 = "I", a3 = "N", a4 = "1";
  char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), a4.data(), nullptr};
  pid_t pid = -1;
  int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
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

// Records the run's end and the hash of what it read; the status file is
// what marks a run as done. It is written straight: one cut short reads as
// no "ok" or no hash, so the run is done again.
void FinishRun(const fs::path& dir, const std::string& status, std::uint64_t inputs) {
  WriteStraight(dir / kStatusFile, status + "\n" + std::string(kInputsTag) + HexOf(inputs) + "\n");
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

// Why the batch stopped before it had run every run: a fault (its message)
// or an ending signal (its number); neither when it ran them all.
struct Stop {
  std::string fault;
  int signal = 0;
  bool any() const { return !fault.empty() || signal != 0; }
};

// Runs the runs of `todo`, `jobs` at a time, each in a directory made fresh
// shortly before it starts (while earlier runs run); a failed run does not
// stop the others. Each run's status is recorded as soon as it ends, after
// its job slot has been given to the next run. A fault (a directory that
// cannot be made or a status that cannot be written) or an ending signal
// stops the starting of runs; the running ones are waited for (after a
// signal, passed the same signal) and recorded. `results` holds the status
// of every run that ended; `stop` tells why the batch stopped early.
void RunAll(const Plan& plan, const fs::path& out, const std::vector<std::size_t>& todo,
            const std::string& program, int jobs, EndingSignals& signals, std::vector<RunResult>& results,
            Stop& stop) {
  Progress progress(static_cast<int>(todo.size()));
  struct Running {
    pid_t pid;
    std::size_t run;
  };
  std::vector<Running> running;
  std::vector<std::pair<std::size_t, std::string>> ended;  // runs ended, not yet recorded
  auto dirOf = [&](std::size_t i) { return out / plan.runs[i].name; };
  auto fault = [&](const std::exception& e) {
    if (stop.fault.empty()) stop.fault = e.what();
  };
  auto onSignal = [&](int sig) {
    if (!sig || stop.signal) return;
    stop.signal = sig;
    for (const Running& r : running) ::kill(r.pid, sig);
  };
  std::size_t next = 0, prepared = 0;
  for (;;) {
    onSignal(signals.caught());
    // A free job slot is filled first; the bookkeeping of the runs that
    // ended and the directories of the next runs are done while they run.
    while (!stop.any() && next < todo.size() && static_cast<int>(running.size()) < jobs) {
      std::size_t i = todo[next];
      try {
        if (prepared <= next) {  // not made ahead: only at the start
          PrepareDir(dirOf(i), plan, plan.runs[i]);
          prepared = next + 1;
        }
      } catch (const std::exception& e) {
        fault(e);
        break;
      }
      ++next;
      pid_t pid = StartRun(dirOf(i), plan.experimentName, program, signals.runMask());
      if (pid < 0)
        ended.emplace_back(i, "failed (the program could not be started)");
      else
        running.push_back({pid, i});
    }
    for (const auto& [i, status] : ended) {
      results[i].status = status;
      progress.ended(status == kOk);
      try {
        FinishRun(dirOf(i), status, plan.runs[i].inputs);
      } catch (const std::exception& e) {
        fault(e);
      }
    }
    ended.clear();
    try {
      for (; !stop.any() && prepared < todo.size() && prepared < next + static_cast<std::size_t>(jobs);
           ++prepared)
        PrepareDir(dirOf(todo[prepared]), plan, plan.runs[todo[prepared]]);
    } catch (const std::exception& e) {
      fault(e);
    }
    if (running.empty()) {
      if (stop.any() || next >= todo.size()) break;
      continue;
    }
    onSignal(signals.waitForChildOrSignal());
    for (std::size_t k = 0; k < running.size();) {
      int st = 0;
      pid_t pid = ::waitpid(running[k].pid, &st, WNOHANG);
      if (pid == 0 || (pid < 0 && errno == EINTR)) {
        ++k;
        continue;
      }
      ended.emplace_back(running[k].run,
                         pid < 0 ? std::string("failed (its end was not seen)") : StatusOf(st));
      running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
    }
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

// Refuses a path or name that would go into a job file or script with a
// control character: a line end there would start a command of its own.
// Every other byte is quoted.
void CheckScriptText(const std::string& what, std::string_view text) {
  if (std::any_of(text.begin(), text.end(), IsControl))
    throw BatchError("the " + what + " \"" + Visible(text) +
                     "\" holds a control character, which a job file cannot hold; give one without");
}

// A path for an #SBATCH line, to stand inside double quotes: sbatch's own
// reading of the line takes \" for a quote, and its file name patterns take
// %% for a %. A backslash there would turn the patterns off, so it is refused.
std::string SbatchQuoted(const std::string& what, std::string_view s) {
  if (s.find('\\') != std::string_view::npos)
    throw BatchError("the " + what + " \"" + std::string(s) +
                     "\" holds a backslash, which a Slurm output path cannot hold; give one without");
  std::string q;
  for (char c : s) {
    if (c == '"') q += '\\';
    if (c == '%') q += '%';
    q += c;
  }
  return q;
}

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
  const std::string logs = SbatchQuoted("output directory", (abs / kSlurmLogs).string());
  if (::mkdir((abs / kSlurmLogs).c_str(), 0777) != 0 &&
      !(errno == EEXIST && IsRealDirectory(abs / kSlurmLogs)))
    throw BatchError((abs / kSlurmLogs).string() + ": cannot be made (" + std::strerror(errno) + ")");
  std::string s = "#!/bin/bash\n";
  s += "# One array task per run of the batch in " + abs.string() + "; at most " + std::to_string(jobs) +
       " at a time.\n";
  s += "# Submit with sbatch, then: paddy batch --collect " + ShellWord(abs.string()) + "\n";
  s += "#SBATCH --job-name=paddy-batch\n";
  s += "#SBATCH --array=1-" + std::to_string(plan.runs.size()) + "%" + std::to_string(jobs) + "\n";
  s += "#SBATCH --ntasks=1\n#SBATCH --cpus-per-task=1\n";
  s += "#SBATCH --output=\"" + logs + "/task-%a.log\"\n";
  s += "runs=(\n";
  for (const Run& r : plan.runs) s += "  " + ShellWord(r.name) + "\n";
  s += ")\n";
  // The task number becomes an array index, which bash would evaluate.
  s += "case \"${SLURM_ARRAY_TASK_ID:-}\" in\n";
  s += "  '' | *[!0-9]*) echo \"SLURM_ARRAY_TASK_ID is not an array task number\" >&2; exit 2 ;;\n";
  s += "esac\n";
  s += "name=\"${runs[SLURM_ARRAY_TASK_ID-1]}\"\n";
  s += "exec " + ShellWord(program) + " batch --one " + ShellWord(abs.string()) + "/\"$name\" " +
       ShellWord(plan.experimentName) + "\n";
  WriteWhole(out / kSlurmScript, s);
  std::error_code ec;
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

// The dates that do not follow the planting: the base's once, and each
// row's own beyond them (a row that moves the planting but not the records).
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

// `--one RUNDIR EXPERIMENT`: runs one directory the batch prepared, inside
// its batch's directory, and records its status; the batch's lock is shared
// with the other runs meanwhile.
int RunOne(const fs::path& given, const std::string& experiment, const std::string& program,
           EndingSignals& signals, util::Console& console) {
  fs::path dir = fs::absolute(given).lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();  // a name given with a slash at its end
  if (MarkedExperiment(dir) != experiment || !IsRealFile(dir / experiment))
    throw BatchError((dir / experiment).string() + ": no run the batch prepared there (no " +
                     std::string(kRunMarker) + " naming it); nothing was cleared or run");
  if (!IsRealFile(dir.parent_path() / kBatchMarker))
    throw BatchError(dir.string() + ": lies in no batch's directory; nothing was cleared or run");
  DirLock lock = DirLock::Take(dir.parent_path(), false, false);
  ClearRunDir(dir, true);
  std::string text = ReadWhole(dir / experiment, kExperimentLimit);
  ContentHashes hashes;
  std::vector<InputFile> inputs;
  try {
    inputs = InputsInRunDir(dir, *ExperimentOf(text, experiment), experiment);
  } catch (const util::FatalError&) {
    // The run reports it; its status says it failed.
  }
  const std::uint64_t hash = InputsHash(text, inputs, hashes);
  std::string status = "failed (the program could not be started)";
  if (pid_t pid = StartRun(dir, experiment, program, signals.runMask()); pid > 0) {
    bool passedOn = false;
    for (;;) {
      int st = 0;
      pid_t r = ::waitpid(pid, &st, WNOHANG);
      if (r == pid) {
        status = StatusOf(st);
        break;
      }
      if (r < 0 && errno != EINTR) {
        status = "failed (its end was not seen)";
        break;
      }
      if (int sig = r == 0 ? signals.waitForChildOrSignal() : 0; sig && !passedOn) {
        ::kill(pid, sig);
        passedOn = true;
      }
    }
  }
  FinishRun(dir, status, hash);
  if (int sig = signals.caught()) {
    console.line(" " + dir.string() + ": stopped by signal " + std::to_string(sig) + "; " + status);
    console.flush();
    return 128 + sig;
  }
  if (status == kOk) return 0;
  const std::string reason = ReasonOf(dir, status, util::CataloguePath(program.c_str()));
  console.line(" " + dir.string() + ": " + status + (reason.empty() ? "" : ": " + reason) +
               "; its console output is in " + std::string(kConsoleFile));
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
  std::vector<CsvRecord> records = ReadCsv(ReadWhole(path, kTableLimit), path);
  if (records.empty()) throw BatchError(path + ": the table is empty (a header line of keys is expected)");
  RunTable t;
  const std::vector<std::string>& header = records[0].cells;
  for (std::size_t c = 0; c < header.size(); ++c) {
    std::string key(util::Trim(header[c]));
    int column = static_cast<int>(c) + 1;
    std::string where =
        path + ", line " + std::to_string(records[0].line) + ", column " + std::to_string(column);
    if (key.empty()) throw BatchError(where + ": the column has no key");
    if (key == kNameColumn) {
      if (t.nameColumn) throw BatchError(where + ": a second \"name\" column");
      t.nameColumn = column;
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
    if (t.nameColumn) {
      row.name = util::Trim(rec.cells[static_cast<std::size_t>(t.nameColumn - 1)]);
      std::string problem = NameProblem(row.name);
      if (!problem.empty())
        throw BatchError(where + ", column " + std::to_string(t.nameColumn) + ": " + problem);
    }
    auto [first, unused] = lineOfName.emplace(row.name, row.line);
    if (first->second != row.line)
      throw BatchError(where + (t.nameColumn ? ", column " + std::to_string(t.nameColumn) : std::string()) +
                       ": the name \"" + row.name + "\" is also the name of the run of line " +
                       std::to_string(first->second));
    for (int column : t.keyColumns)
      row.values.emplace_back(util::Trim(rec.cells[static_cast<std::size_t>(column - 1)]));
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
  EndingSignals signals;
  // The catalogue the runs' reports come from, for the reasons of failed runs.
  const std::string catalogue = util::CataloguePath(program.c_str());
  const auto interrupted = [&](int sig) {
    console.line(" The batch was stopped by signal " + std::to_string(sig) + " before any run started");
    console.flush();
    return 128 + sig;
  };
  try {
    if (!args.empty() && args[0] == "--collect") {
      if (args.size() != 2) return BatchUsage(console, "--collect takes the batch's directory");
      int status = Collect(args[1], catalogue, console);
      if (int sig = signals.caught()) return 128 + sig;
      return status;
    }
    if (!args.empty() && args[0] == "--one") {
      if (args.size() != 3) return BatchUsage(console, "--one takes a run's directory and its experiment");
      return RunOne(args[1], args[2], program, signals, console);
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
    Plan plan = MakePlan(base, table, jobs, catalogue);
    CheckNameLimits(plan, out);
    ReportDateWarnings(plan, console);
    if (!emit.empty()) {
      // What the job file or the script will hold, checked before anything is written.
      CheckScriptText("program path", program);
      CheckScriptText("output directory", fs::absolute(out).string());
      CheckScriptText("experiment name", plan.experimentName);
      if (emit == "slurm") SbatchQuoted("output directory", fs::absolute(out).string());
    }
    signals.stopIfCaught();
    DirLock lock = TakeOutputDir(out);
    std::vector<std::size_t> todo = Prepare(plan, out, !emit.empty(), signals);
    if (emit == "parallel") EmitParallel(plan, out, program, jobs, console);
    if (emit == "slurm") EmitSlurm(plan, out, program, jobs, console);
    if (!emit.empty()) {
      signals.stopIfCaught();
      return 0;
    }
    if (todo.size() < plan.runs.size())
      console.line(" " + std::to_string(plan.runs.size() - todo.size()) + " of " +
                   std::to_string(plan.runs.size()) + " runs are done already; running the other " +
                   std::to_string(todo.size()));
    console.flush();
    SummaryColumns cols = SummaryColumnsOf();
    // Runs done already keep their recorded status; the others are "not run"
    // until they end in this batch.
    std::vector<RunResult> results(plan.runs.size(), RunResult{std::string(kOk), {}, {}, {}});
    for (std::size_t i : todo) results[i].status = kNotRun;
    Stop stop;
    RunAll(plan, out, todo, program, jobs, signals, results, stop);
    // The season records, read once every run has ended, on the job threads.
    ForEachParallel(plan.runs.size(), jobs, [&](std::size_t i) {
      results[i] = ResultOf(fs::path(out) / plan.runs[i].name, plan.runs[i].summary, cols, results[i].status,
                            catalogue, plan.runs[i].treatment);
    });
    std::vector<std::vector<std::string>> inputs;
    for (const Run& r : plan.runs) inputs.push_back(InputsRow(r));
    int status = WriteSummary(out, InputHeader(plan), inputs, results, cols, console);
    if (!stop.signal) stop.signal = signals.caught();
    if (!stop.fault.empty()) {
      console.line(" The batch stopped: " + stop.fault +
                   ". No run was started after it; the runs that had started ended and are recorded. "
                   "Started again, the batch goes on with the runs not done.");
      status = kBatchStopped;
    }
    if (stop.signal) {
      console.line(" The batch was stopped by signal " + std::to_string(stop.signal) +
                   ": no run was started after it, the running ones were stopped and are recorded. Started "
                   "again, the batch goes on with the runs not done.");
      status = 128 + stop.signal;
    }
    console.flush();
    return status;
  } catch (const Interrupted& i) {
    return interrupted(i.signal);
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

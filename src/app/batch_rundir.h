// The batch's directory and its runs' directories: the lock on the batch's
// marker, each run's marker, links to its inputs and the hash of what it
// reads, preparing a directory, telling a run done, and clearing only what
// the batch and its run put there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/batch_files.h"
#include "input/experiment.h"

namespace paddy::run::batch {

struct Plan;
struct Run;
class RunSource;
class JobFile;
class EndingSignals;

// A lock on a batch's directory: flock on its marker file, for as long as
// the object lives. The descriptor is passed on to the runs the batch
// starts, so the lock holds until the last of them has ended, even when the
// batch itself is killed.
class DirLock {
 public:
  DirLock() = default;
  DirLock(DirLock&& o) noexcept;
  ~DirLock();
  DirLock& operator=(DirLock&&) = delete;

  // Opens the marker of the batch in `dir` (made when `create`, never
  // through a link) and locks it without waiting: exclusively for a batch,
  // shared for one run. A file system without locks refuses an exclusive
  // lock; a shared one is done without. Throws BatchError when another
  // batch holds the lock.
  static DirLock Take(const fs::path& dir, bool exclusive, bool create);

 private:
  int fd_ = -1;
};

// Takes the output directory for a batch: a new directory, an empty one or
// an earlier batch's (it holds the marker), locked for the batch's life.
// Anything else is refused before anything is written.
DirLock TakeOutputDir(const fs::path& out);

// Where a run's link to the input it opens by the relative name `name` goes:
// the place the name leads to in the run's directory ("./W.WTH" and
// "wth/../W.WTH" lead to W.WTH) and the directories the name passes through,
// which the run's directory must hold for the name to lead there. None when
// the name leads out of the directory or names no file.
struct LinkPlace {
  fs::path at;
  std::vector<fs::path> dirs;  // in the order they are made
};

std::optional<LinkPlace> PlaceOf(const std::string& name);

// The text of the link at `place` for the input named `name`: up to the
// output directory, through the link to the base's directory, then the name
// as the experiment writes it, so the run opens the very file the same name
// opens in the base's directory.
std::string LinkTarget(const std::string& name, const LinkPlace& place);

// The names of the files a run of `x` writes in its directory.
std::vector<std::string> OutputsOf(const input::Experiment& x);

// Hashes: FNV-1a over 64 bits. They tell a changed input from the one a run
// was made with; they guard against stale results, not against forgery.
// A hash as the status file records it: 16 hexadecimal digits.
std::string HexOf(std::uint64_t h);

// The content hash of each input file, worked out once per file however many
// runs read it (a file is known by its device, inode, size and time of last
// change). Safe to call from several threads.
class ContentHashes {
 public:
  std::uint64_t of(const fs::path& path);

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
std::uint64_t HashOfText(std::string_view text);

// The hash of what a run reads: its experiment and each of its inputs, by
// name and content.
std::uint64_t InputsHash(std::string_view experiment, const std::vector<InputFile>& inputs,
                         ContentHashes& hashes);

// The inputs a run of `x` in `dir` reads through the links the batch made
// there, the files it wrote there itself and absolute names, in the order
// FilesOfRun gives, each once. The same list as the batch's plan found in
// the base's directory.
std::vector<InputFile> InputsInRunDir(const fs::path& dir, const input::Experiment& x,
                                      const std::string& experimentName);

// What the status file of a run's directory records.
struct Recorded {
  std::string status;  // "" when there is none
  std::string inputs;  // the hash of the inputs in hexadecimal; "" when not recorded
};

Recorded RecordedIn(const fs::path& dir);

// The experiment's name the marker of a run's directory gives; "" when
// `dir` is no directory the batch made for a run.
std::string MarkedExperiment(const fs::path& dir);

// The inputs the batch wrote into a run's directory itself, by the names its
// experiment gives them, as its marker lists them.
std::set<std::string> WrittenIn(const fs::path& dir);

// True when the run's directory holds a successful run of this very
// experiment with these very inputs.
bool IsDone(const fs::path& dir, const Plan& plan, const Run& r);

// Removes from a run's directory what the batch and an earlier run put
// there, by name: the status and console files and the run's outputs, as
// the experiment the marker names gives them; and, when the directory is to
// be made afresh (`keepInputs` false), that experiment and the batch's
// links to its inputs. Every other file stays. Throws BatchError when the
// experiment does not read, since then its run's files cannot be told.
void ClearRunDir(const fs::path& dir, bool keepInputs);

// A fresh directory for the run: its marker, its experiment and links to
// its inputs. A directory there already is taken only when the batch made
// it (it is cleared of the batch's files) or when it is empty. The files are
// written straight: a directory without a status is made afresh anyway.
void PrepareDir(const fs::path& dir, const Plan& plan, const Run& r);

// The runs of a table done already, by row (from 1, at done[row - 1]).
struct DoneRuns {
  std::vector<bool> done;
  std::size_t count = 0;
};

// The output directory with the table of runs, the rows read again from the
// run table; returns the runs done already. The others' directories are
// made fresh just before each runs.
DoneRuns Prepare(RunSource& source, const fs::path& out);

// The output directory with the table of runs and every run's directory
// made fresh (but those of runs done already), each run's job added to
// `jobs` as it goes: the rows are worked out again from the table, a block
// at a time, so nothing grows with the number of runs.
void PrepareAll(RunSource& source, const fs::path& out, JobFile& jobs, EndingSignals& signals);

// Records the run's end and the hash of what it read; the status file is
// what marks a run as done. It is written straight: one cut short reads as
// no "ok" or no hash, so the run is done again.
void FinishRun(const fs::path& dir, const std::string& status, std::uint64_t inputs);

}  // namespace paddy::run::batch

// Reading a row's experiment as its run reads it.
#include "app/batch_patch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "app/batch_files.h"
#include "app/batch_table.h"
#include "input/date_shift.h"
#include "input/experiment_toml.h"
#include "util/files.h"

namespace paddy::run::batch {

// Builds each row's experiment text by patching the base's text instead of setting every field
// anew. The RowExperiments constructor works out, for each distinct column and value, the base
// with that one cell set, and keeps the result in cache_. For a row, of() lays the cached
// differences over the base's lines, falls back to setting the cells in turn when they do not
// combine, and moves the dates last; columnsAt() uses the same cache to trace a line back to its
// cells. Lookups do not add to the cache, so rows must come from the table the constructor was
// given.
std::unique_ptr<input::Experiment> ExperimentOf(const std::string& text, const std::string& name) {
  auto x = std::make_unique<input::Experiment>();
  util::DiskFiles disk;
  util::InFile f;
  f.openText(disk, name, text);
  x->FileName = name;
  int runNumber = 1;
  input::ReadExperiment(f, 1, runNumber, *x);
  return x;
}

// The /proc/self name is valid only within this process and only while fd_ stays open, so the
// object must outlive every use of path_.
ScratchExperiment::ScratchExperiment() {
  fd_ = ::memfd_create("paddy-batch-experiment", MFD_CLOEXEC);
  if (fd_ < 0)
    throw BatchError(std::string("no in-memory file for the experiments (") + std::strerror(errno) + ")");
  path_ = "/proc/self/fd/" + std::to_string(fd_);
}

ScratchExperiment::~ScratchExperiment() {
  ::close(fd_);
}

// The returned name is the same on every call while the content is replaced, so a reader must be
// done with the former text before the next one is held.
const std::string& ScratchExperiment::hold(std::string_view text) {
  // Emptied first, or a shorter text would leave the tail of the longer one before it.
  bool ok = ::ftruncate(fd_, 0) == 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t n = ::pwrite(fd_, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes counts as a failure, since done would not advance and the loop would not
    // end.
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (!ok)
    throw BatchError(std::string("the in-memory experiment cannot be written (") + std::strerror(errno) +
                     ")");
  return path_;
}

RowExperiments::RowExperiments(std::string base, std::string table, const RunTable& t, int threads,
                               std::string catalogue)
    : base_(std::move(base)), table_(std::move(table)), t_(t), catalogue_(std::move(catalogue)) {
  for (std::size_t c = 0; c < t_.keys.size(); ++c)
    if (t_.keys[c] == kShiftColumn) shiftColumn_ = c;
  // A base that moves its own dates is worked on unmoved, and each row's
  // text moved last, so that the row's cells are moved with the rest.
  baseShift_ = input::ShiftDaysOf(base_);
  // From here base_ is the name of the in-memory copy, which lives as long as unshifted_. The text
  // and lines below are read after this, so they are the unmoved ones.
  if (baseShift_ != 0) base_ = unshifted_.hold(input::ExperimentWithField(base_, kShiftColumn, "0"));
  baseText_ = input::ExperimentText(base_);
  baseLines_ = SplitLines(baseText_);
  std::vector<std::pair<const RunRow*, std::size_t>> firstUse;
  std::vector<bool> used(t_.keys.size(), false);
  for (const RunRow& row : t_.rows)
    for (std::size_t c = 0; c < t_.keys.size(); ++c) {
      // An empty cell leaves the base's value as it is.
      if (row.values[c].empty() || c == shiftColumn_) continue;
      used[c] = true;
      // The values 5, 5 and 7 in one column give two entries, each tied to the first row that
      // holds it. All entries exist before the threads start, so the map itself does not change
      // under them.
      if (cache_.emplace(std::make_pair(c, row.values[c]), Single{}).second) firstUse.emplace_back(&row, c);
    }
  for (std::size_t c = 0; c < t_.keys.size(); ++c)
    if (!used[c] && c != shiftColumn_) checkKey(c);
  // Each index stands for a different cache entry, so no two threads write the same one.
  ForEachParallel(firstUse.size(), threads, [&](std::size_t i) {
    auto [row, c] = firstUse[i];
    Single& one = cache_.at(std::make_pair(c, row->values[c]));
    try {
      one.lines = SplitLines(set(base_, *row, c));
    } catch (const BatchError& e) {
      // Kept rather than thrown, so that single() reports it when a row that holds the value is
      // asked for.
      one.failure = e.what();
    }
  });
}

// Uses scratch_ through chained(), so calls on one object must not overlap.
std::string RowExperiments::of(const RunRow& row, int& shift) {
  shift = shiftOf(row);
  const std::string text = unshifted(row);
  if (shift == 0) return text;
  try {
    return input::ShiftDates(text, shift, base_);
  } catch (const util::FatalError& e) {
    throw BatchError(Where(table_, row, shiftColumnNumber(row)) + " (shift.days): " +
                     (e.key() == "TOML"
                          ? Why(e, std::string(kShiftColumn), "the shift cannot be made")
                          : "the experiment with its dates moved does not read: " + Explained(e, catalogue_) +
                                " at its line " + std::to_string(e.line())));
  }
}

std::vector<std::size_t> RowExperiments::columnsAt(const RunRow& row, int line) {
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

// The row's cell replaces the base's shift and is not added to it: with a base shift of 10, a cell
// of 3 gives 3, a cell of 0 gives 0 and an empty cell gives 10.
int RowExperiments::shiftOf(const RunRow& row) const {
  if (shiftColumn_ == kNone || row.values[shiftColumn_].empty()) return baseShift_;
  std::string_view v = row.values[shiftColumn_];
  // std::from_chars takes a minus sign but not a plus.
  if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  int days = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), days);
  // The whole cell must be used up: "7.5" stops at the point and is refused, as are a lone "+" and
  // a number too large for an int.
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size())
    throw BatchError(Where(table_, row, t_.keyColumns[shiftColumn_]) + " (shift.days): \"" +
                     row.values[shiftColumn_] + "\" is not a whole number of days");
  return days;
}

int RowExperiments::shiftColumnNumber(const RunRow& row) const {
  return shiftColumn_ == kNone || row.values[shiftColumn_].empty() ? 0 : t_.keyColumns[shiftColumn_];
}

// With a base line "AAAA", one cell giving "ABAA" and another "AACA" combine to "ABCA". This needs
// every single change to keep the number of lines and the length of each line it touches;
// otherwise the row goes to chained().
std::string RowExperiments::unshifted(const RunRow& row) {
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
      // After a difference in length laid is false and this loop does not run, which keeps both
      // indexes in range.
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

const std::vector<std::string>& RowExperiments::single(const RunRow& row, std::size_t c) {
  const Single& one = cache_.at(std::make_pair(c, row.values[c]));
  // The stored message names the first row with this value, so the same set is run again to fail
  // with the present row's place.
  if (!one.failure.empty()) set(base_, row, c);  // throws, naming this row
  return one.lines;
}

// The setter reads its experiment by file name, so each result goes through scratch_ to be the
// input of the next set. Cells apply in column order, and a row with no cell but the shift gives
// the base's text.
std::string RowExperiments::chained(const RunRow& row) {
  std::string current = base_, text;
  for (std::size_t c = 0; c < t_.keys.size(); ++c) {
    if (row.values[c].empty() || c == shiftColumn_) continue;
    if (!text.empty()) current = scratch_.hold(text);
    text = set(current, row, c);
  }
  return text.empty() ? baseText_ : text;
}

bool RowExperiments::NamesNoField(const util::FatalError& e) {
  return e.key() == "TOML" && e.number() == input::kTomlUnknownKey;
}

BatchError RowExperiments::NoField(std::size_t c, const std::string& why) const {
  return BatchError(table_ + ", line 1, column " + std::to_string(t_.keyColumns[c]) + " (" + t_.keys[c] +
                    "): names no field of the experiment (" + why + ")");
}

// Callers put the key in their own message, so a leading "key: " is cut from the report: for
// shift.days, "shift.days: too large" becomes "too large".
std::string RowExperiments::Why(const util::FatalError& e, const std::string& key, std::string fallback) {
  if (const util::FieldReport* f = e.field()) {
    std::string prefix = key + ": ";
    return f->name.rfind(prefix, 0) == 0 ? f->name.substr(prefix.size()) : f->name;
  }
  return fallback;
}

void RowExperiments::checkKey(std::size_t c) const {
  try {
    input::ExperimentWithField(base_, t_.keys[c], "");
  } catch (const util::FatalError& e) {
    if (NamesNoField(e)) throw NoField(c, Why(e, t_.keys[c], "no such key"));
  }
}

// Changes no member, which lets the constructor call it from several threads. Reader errors leave
// as BatchError, the type those threads catch.
std::string RowExperiments::set(const std::string& experiment, const RunRow& row, std::size_t c) const {
  const std::string& key = t_.keys[c];
  try {
    return input::ExperimentWithField(experiment, key, row.values[c]);
  } catch (const util::FatalError& e) {
    std::string why = Why(e, key, "\"" + row.values[c] + "\" cannot be set");
    if (NamesNoField(e)) throw NoField(c, why);
    throw BatchError(Where(table_, row, t_.keyColumns[c]) + " (" + key + "): " + why);
  }
}

}  // namespace paddy::run::batch

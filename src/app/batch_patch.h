// The rows' experiments: the base experiment with the cells of a row set
// by their TOML keys, and its dates moved last by the row's shift.days.
// Nothing is written to any disk.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/batch.h"
#include "input/experiment.h"
#include "util/error.h"

namespace paddy::run::batch {

// The column that moves a row's dates, applied after the row's other cells.
constexpr std::string_view kShiftColumn = "shift.days";

// The experiment `text` (named `name`) as the run reads it for its first
// year; a util::FatalError when it does not read.
std::unique_ptr<input::Experiment> ExperimentOf(const std::string& text, const std::string& name);

// An experiment text the field setter can read by a file name, with no
// file on any disk: an anonymous in-memory file named through /proc, so no
// one can plant a name for it, and nothing is left behind however the batch
// ends.
class ScratchExperiment {
 public:
  ScratchExperiment();
  ~ScratchExperiment();
  ScratchExperiment(const ScratchExperiment&) = delete;
  ScratchExperiment& operator=(const ScratchExperiment&) = delete;

  // Holds `text` from now on; returns the name to read it by.
  const std::string& hold(std::string_view text);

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
  RowExperiments(std::string base, std::string table, const RunTable& t, int threads, std::string catalogue);

  // The row's experiment, its dates moved by `shift` days last.
  std::string of(const RunRow& row, int& shift);

  // The columns of the row whose cells change line `line` (from 1) of the
  // experiment; the shift when none does and the row moves its dates.
  std::vector<std::size_t> columnsAt(const RunRow& row, int line);

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // The days the row moves its dates by: its cell, or the base's own shift.
  int shiftOf(const RunRow& row) const;
  int shiftColumnNumber(const RunRow& row) const;

  // The base with every cell of the row but the shift set.
  std::string unshifted(const RunRow& row);

  // The base with the field of column c set to the row's value. A value that
  // cannot be set is reported for the first row that holds it.
  const std::vector<std::string>& single(const RunRow& row, std::size_t c);

  // Every field of the row set in turn, through the in-memory experiment.
  std::string chained(const RunRow& row);

  static bool NamesNoField(const util::FatalError& e);

  BatchError NoField(std::size_t c, const std::string& why) const;

  static std::string Why(const util::FatalError& e, const std::string& key, std::string fallback);

  // Refuses column c when its key names no field of the base experiment;
  // any other complaint is about the value tried, which no row gives.
  void checkKey(std::size_t c) const;

  std::string set(const std::string& experiment, const RunRow& row, std::size_t c) const;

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

}  // namespace paddy::run::batch

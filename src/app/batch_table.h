// The run table: CSV records read a block of the file at a time, the rows
// of runs checked as they are read, the names of runs, and CSV rows as the
// batch writes them. ReadCsv, CsvCell and ReadRunTable are declared in
// batch.h.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/batch.h"

namespace paddy::run::batch {

// Why a cell cannot name a run's directory ("" when it can).
std::string NameProblem(std::string_view name);

void AppendCsvRow(std::string& csv, const std::vector<std::string>& cells);

std::string Where(const std::string& table, const RunRow& row, int column);

// CSV records (as ReadCsv reads them) one at a time, from text in memory or
// from an open file read a block at a time, so that a table of any length
// costs a block of memory.
class CsvReader {
 public:
  CsvReader(std::string_view text, std::string file);
  // The file open at `fd` (not owned) from its start; a file that grows
  // past `limit` bytes is refused, and so is a record of more than
  // `recordLimit` bytes (so a record never costs more memory than that).
  CsvReader(int fd, std::string file, std::size_t limit, std::size_t recordLimit = SIZE_MAX);
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next record that is not an empty line; false after the last.
  bool next(CsvRecord& record);

 private:
  int peek() { return at_ < end_ || fill() ? static_cast<unsigned char>(buffer_[at_]) : -1; }
  void skip() { ++at_; }
  bool fill();
  // Refuses the record being read when it is longer than its limit at the
  // position `end` in the file.
  void checkRecord(std::size_t end) const;
  // Of the next byte in the file.
  std::size_t position() const { return static_cast<std::size_t>(offset_) - end_ + at_; }

  std::string file_;
  int fd_ = -1;
  std::size_t limit_ = 0, recordLimit_ = SIZE_MAX;
  std::size_t recordStart_ = 0;  // the position of the record being read
  int recordLine_ = 1;
  off_t offset_ = 0;  // of the next block in the file
  std::string block_;
  const char* buffer_ = nullptr;
  std::size_t at_ = 0, end_ = 0;
  int line_ = 1;
};

// The names seen in the name column of a table, each with the line it was
// first seen on, kept as 64-bit hashes of the names (16 bytes a name at
// most): a hash seen before is a name used twice once `same` (which reads
// the name of that line again) says so, and a name whose hash is another's
// is kept whole, so the answer is always exact.
class NameSet {
 public:
  // The line `name` was first seen on, or 0 when it is new (it is then
  // noted as seen on `line`). `nameAt(line)` gives the name of a line seen
  // before.
  int lineOf(std::string_view name, int line, const std::function<std::string(int)>& nameAt);

 private:
  std::size_t slotOf(std::uint64_t h) const;
  void grow();

  std::vector<std::uint64_t> hashes_;  // 0 marks an empty slot
  std::vector<std::int32_t> lines_;
  std::size_t count_ = 0;
  std::vector<std::pair<std::string, int>> others_;  // names whose hash another name has
};

// The table of runs of a prepared batch (its runs.csv, a name column first,
// then the run table's keys) read a record at a time, so that a table of any
// length costs a block of memory: a record may hold up to kTableLimit bytes,
// as much as the run table it came from. The table is held open, and read
// again from its first record by rewind().
class RunsFileReader {
 public:
  explicit RunsFileReader(std::string path);
  ~RunsFileReader();
  RunsFileReader(const RunsFileReader&) = delete;
  RunsFileReader& operator=(const RunsFileReader&) = delete;

  // The header's cells: "name", then the keys.
  const std::vector<std::string>& header() const { return header_.cells; }
  // The next record of a run; false after the last.
  bool next(CsvRecord& record) { return csv_->next(record); }
  // Back before the first record of a run.
  void rewind();

 private:
  std::string path_;
  int fd_ = -1;
  std::optional<CsvReader> csv_;
  CsvRecord header_;
};

// The run table read a row at a time: the header and its checks when it is
// opened, then each row checked as ReadRunTable checks it, but for a name
// used twice, which takes every name before it (see CheckRunTable). The
// table is held open, and read again from its first row by rewind(); one
// that changes meanwhile is refused.
class RunTableReader {
 public:
  explicit RunTableReader(std::string path);
  ~RunTableReader();
  RunTableReader(const RunTableReader&) = delete;
  RunTableReader& operator=(const RunTableReader&) = delete;

  const std::string& path() const { return path_; }
  const RunHeader& header() const { return header_; }

  // The next row; false after the last.
  bool next(RunRow& row);
  // Back before the first row.
  void rewind();
  // The name of the run of the row on `line`.
  std::string nameAt(int line);

 private:
  void checkUnchanged() const;

  std::string path_;
  int fd_ = -1;
  struct timespec changed_ = {};
  off_t size_ = 0;
  RunHeader header_;
  std::size_t cells_ = 0;  // in the header
  std::optional<CsvReader> csv_;
  CsvRecord record_;
  int index_ = 0;  // of the last row read
};

// What the whole table tells before any row is worked out: the number of
// rows and, for each key, whether any row gives it a value.
struct TableCount {
  std::size_t rows = 0;
  std::vector<bool> used;
};

// Reads every row of the table once, checking it as ReadRunTable does
// (names used twice included) and keeping nothing of it but its names'
// hashes; ends back before the first row.
TableCount CheckRunTable(RunTableReader& table);

}  // namespace paddy::run::batch

// Reading CSV text and the run table a block at a time, and checking the
// names of runs.
#include "app/batch_table.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "app/batch.h"
#include "app/batch_files.h"
#include "util/text.h"
#include "util/whole_file.h"

namespace paddy::run {
namespace batch {

// Returns an empty text for a usable name. The name becomes a directory directly under the output
// directory, so whatever could lead elsewhere or meet the batch's own files is refused.
std::string NameProblem(std::string_view name) {
  const std::string shown = "the name \"" + Visible(name) + "\"";
  if (name.empty()) return "the name is empty";
  // These would lead to the batch's own directory or the one above it.
  if (name == "." || name == "..") return shown + " is no directory name";
  for (char c : name) {
    if (c == '/' || c == '\\') return shown + " holds a path separator";
    if (IsControl(c)) return shown + " holds a control character";
  }
  for (std::string_view own : {kRunsFile, kSummaryFile, kExperimentNameFile, kParallelJobs, kParallelLog,
                               kSlurmScript, kSlurmLogs, kBaseLink, kBatchMarker})
    if (name == own) return shown + " is the name of a file of the batch itself";
  // "a.tmp" is refused, "a.tmp2" is not: only the end of the name counts.
  if (name.size() > 4 && name.substr(name.size() - 4) == ".tmp")
    return shown + " ends in .tmp, kept for files being written";
  return {};
}

// Adds to what `csv` holds already; the caller clears it. A row of one empty cell comes out as a
// blank line, which CsvReader::next passes over.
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

namespace {

// (bytes) A block of the table read at a time.
constexpr std::size_t kBlock = std::size_t{1} << 16;

constexpr std::uint64_t kFnvStart = 14695981039346656037ULL;
// Goes by unsigned bytes, so a name beyond ASCII hashes alike whether or not char is signed. Two
// names may share a hash, also through the change of 0 to 1; NameSet compares the names themselves
// before it calls them equal.
std::uint64_t HashOfName(std::string_view name) {
  std::uint64_t h = kFnvStart;
  for (unsigned char c : name) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h == 0 ? 1 : h;  // 0 marks an empty slot
}

// Opens the regular file at `path` (or the one a link there leads to) to be
// read, refused by its size when it holds more than `limit` bytes; a
// BatchError naming it when it cannot be. `st` is then the open file's.
int OpenTable(const std::string& path, std::size_t limit, struct stat& st) {
  util::ReadOutcome outcome = util::ReadOutcome::kRead;
  int fd = -1;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) {
    outcome = util::ReadOutcome::kNotOpened;
  } else if (!S_ISREG(st.st_mode)) {
    outcome = util::ReadOutcome::kNotRegular;
  } else if (static_cast<unsigned long long>(st.st_size) > limit) {
    outcome = util::ReadOutcome::kTooLarge;
  } else {
    // O_NONBLOCK: a name swapped for a pipe after the look above is not
    // waited on (the second look refuses it).
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
      outcome = util::ReadOutcome::kNotOpened;
    else if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
      outcome = util::ReadOutcome::kNotRegular;
  }
  if (outcome != util::ReadOutcome::kRead) {
    // A descriptor can be open here when the second look refused the file; it is closed before the
    // throw, as the caller never gets it.
    if (fd >= 0) ::close(fd);
    throw BatchError(path + ": " + util::ReadOutcomeText(outcome, limit));
  }
  return fd;
}

// A size in bytes as a message gives it.
std::string SizeText(std::size_t bytes) {
  // The largest unit that divides evenly: 2097152 gives "2 MiB", 3072 gives "3 KiB" and 1536 stays
  // "1536 bytes". Nothing is rounded.
  if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

// Reads in place without a copy, so the text must outlive the reader.
CsvReader::CsvReader(std::string_view text, std::string file)
    : file_(std::move(file)), buffer_(text.data()), end_(text.size()) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") at_ = 3;  // a byte-order mark some spreadsheets write
}

// Borrows the descriptor; its owner closes it. All reads are by pread at the reader's own offset_,
// so several readers can share one descriptor without moving each other's place.
CsvReader::CsvReader(int fd, std::string file, std::size_t limit, std::size_t recordLimit)
    : file_(std::move(file)), fd_(fd), limit_(limit), recordLimit_(recordLimit) {
  block_.resize(kBlock);
  buffer_ = block_.data();
  // A byte-order mark some spreadsheets write.
  char mark[3];
  ssize_t n;
  while ((n = ::pread(fd_, mark, sizeof mark, 0)) < 0 && errno == EINTR) {
  }
  if (n == 3 && std::string_view(mark, 3) == "\xEF\xBB\xBF") offset_ = 3;
}

// Replaces the block with the next one, so callers must have taken all they need from the old one.
// False means the end of the input, which for a reader over a text is the end of that text.
bool CsvReader::fill() {
  if (fd_ < 0) return false;
  // Every byte read before belongs to the record being read: the record
  // is refused before its next block is read.
  checkRecord(static_cast<std::size_t>(offset_));
  at_ = end_ = 0;
  ssize_t n;
  while ((n = ::pread(fd_, block_.data(), block_.size(), offset_)) < 0 && errno == EINTR) {
  }
  if (n < 0) throw BatchError(file_ + ": " + util::ReadOutcomeText(util::ReadOutcome::kReadFailed, limit_));
  offset_ += n;
  // Checked on bytes read rather than on the file's size at opening, so it holds for a file that
  // has grown since.
  if (static_cast<std::size_t>(offset_) > limit_)
    throw BatchError(file_ + ": " + util::ReadOutcomeText(util::ReadOutcome::kTooLarge, limit_));
  end_ = static_cast<std::size_t>(n);
  return n > 0;
}

// `end` is a position in the file at or after the record's start. A record of exactly recordLimit_
// bytes still passes.
void CsvReader::checkRecord(std::size_t end) const {
  if (end - recordStart_ > recordLimit_)
    throw BatchError(file_ + ", line " + std::to_string(recordLine_) + ": the record is larger than " +
                     SizeText(recordLimit_) + ", more than a record of the table may hold");
}

// Fills `r` with the next record and returns false at the end of the input. Cells are gathered
// piece by piece, since a cell may run across blocks; a pointer into the block is not kept past a
// peek(), which may load another.
bool CsvReader::next(CsvRecord& r) {
  for (;;) {
    recordStart_ = position();
    recordLine_ = line_;
    if (peek() < 0) return false;
    // The line the record starts on; quoted cells may hold line ends, so the record can reach over
    // several lines.
    r.line = line_;
    r.cells.clear();
    std::string cell;
    for (bool ended = false; !ended;) {
      // A quote opens a quoted cell only at the cell's start; further on it is plain text, so a"b
      // keeps its quote.
      if (peek() == '"') {
        const int opened = line_;
        skip();
        for (;;) {
          if (peek() < 0)
            throw BatchError(file_ + ", line " + std::to_string(opened) + ": a quoted cell is never closed");
          // The cell's text up to its next quote in the block, its line
          // ends counted, taken at once.
          const char *from = buffer_ + at_, *to = from, *end = buffer_ + end_;
          for (; to < end && *to != '"'; ++to)
            if (*to == '\n') ++line_;
          cell.append(from, to);
          at_ += static_cast<std::size_t>(to - from);
          // The block ended before a quote was found: go round again, so that peek() brings the
          // next block or tells the end.
          if (to == end) continue;
          skip();
          // Two quotes in a row stand for one, so "a""b" reads as a"b. Any other character means
          // that the quote closed the cell.
          if (peek() == '"') {
            cell += '"';
            skip();
            continue;
          }
          break;
        }
      }
      // The text up to the cell's end, a block's part at a time.
      while (peek() >= 0) {
        const char *from = buffer_ + at_, *to = from, *end = buffer_ + end_;
        while (to < end && *to != ',' && *to != '\n' && *to != '\r') ++to;
        cell.append(from, to);
        at_ += static_cast<std::size_t>(to - from);
        if (to < end) break;
      }
      r.cells.push_back(std::move(cell));
      cell.clear();
      // A comma promises another cell, even at the end of the line: "a," gives two cells, the
      // second empty.
      if (peek() == ',') {
        skip();
        continue;
      }
      // Takes CR LF, a lone CR or a lone LF as one line end, so line_ goes up by one in each case.
      if (peek() == '\r') skip();
      if (peek() == '\n') skip();
      ++line_;
      ended = true;
    }
    // fill() checks only when another block is needed; this catches a record that passed the limit
    // within the last block loaded.
    if (fd_ >= 0) checkRecord(position());
    // A record of a single empty cell is a blank line and is skipped, though its line has been
    // counted.
    if (!(r.cells.size() == 1 && r.cells[0].empty())) return true;
  }
}

// The slot that holds `h`, or the free one where it belongs, found by stepping on from its low
// bits: with 1024 slots a hash of 2050 starts at slot 2. The size must be a power of two for the
// mask, and one slot must be free for the search to end.
std::size_t NameSet::slotOf(std::uint64_t h) const {
  const std::size_t mask = hashes_.size() - 1;
  std::size_t at = static_cast<std::size_t>(h) & mask;
  while (hashes_[at] != 0 && hashes_[at] != h) at = (at + 1) & mask;
  return at;
}

void NameSet::grow() {
  std::vector<std::uint64_t> hashes = std::move(hashes_);
  std::vector<std::int32_t> lines = std::move(lines_);
  // Starts at 1024 and doubles, which keeps the size a power of two. The mask changes with it, so
  // every hash has to be placed anew.
  hashes_.assign(std::max<std::size_t>(1024, hashes.size() * 2), 0);
  lines_.assign(hashes_.size(), 0);
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    if (hashes[i] == 0) continue;
    const std::size_t at = slotOf(hashes[i]);
    hashes_[at] = hashes[i];
    lines_[at] = lines[i];
  }
}

// Returns 0 for a new name and notes its line, or else the line that had the name first. Only
// hashes and lines are kept for most names; when a hash is met again, `nameAt` fetches the earlier
// name from the table to compare.
int NameSet::lineOf(std::string_view name, int line, const std::function<std::string(int)>& nameAt) {
  // Must come before slotOf, since growing moves the slots. With 1024 slots, 768 names fit and the
  // next one makes the table grow.
  if ((count_ + 1) * 4 > hashes_.size() * 3) grow();  // at most three slots in four taken
  const std::uint64_t h = HashOfName(name);
  const std::size_t at = slotOf(h);
  if (hashes_[at] == 0) {
    hashes_[at] = h;
    lines_[at] = line;
    ++count_;
    return 0;
  }
  if (nameAt(lines_[at]) == name) return lines_[at];
  // The hash belongs to another name. Such names are kept whole in a list of their own, because
  // the slot can hold only the first one's line.
  for (const auto& [other, first] : others_)
    if (other == name) return first;
  others_.emplace_back(name, line);
  return 0;
}

// The whole file may be of any size; only a single record is limited. The destructor does not run
// when a constructor throws, hence the close in the handler.
RunsFileReader::RunsFileReader(std::string path) : path_(std::move(path)) {
  struct stat st;
  fd_ = OpenTable(path_, SIZE_MAX, st);
  try {
    rewind();
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

RunsFileReader::~RunsFileReader() {
  ::close(fd_);
}

// Starts over with a new reader at the file's beginning and takes the header, so the next record
// read is the first run.
void RunsFileReader::rewind() {
  csv_.emplace(fd_, path_, SIZE_MAX, kTableLimit);
  if (!csv_->next(header_) || header_.cells[0] != kNameColumn) {
    // A damaged record further on is the fault told, as when the table is
    // read whole.
    for (CsvRecord r; csv_->next(r);) {
    }
    throw BatchError(path_ + ": is not a table of runs");
  }
}

RunTableReader::RunTableReader(std::string path) : path_(std::move(path)) {
  struct stat st;
  fd_ = OpenTable(path_, kTableLimit, st);
  // Size and time of last change as they were at opening; checkUnchanged() compares against them,
  // so that every pass reads the same table.
  changed_ = st.st_mtim;
  size_ = st.st_size;
  try {
    csv_.emplace(fd_, path_, kTableLimit);
    CsvRecord first;
    if (!csv_->next(first))
      throw BatchError(path_ + ": the table is empty (a header line of keys is expected)");
    const std::vector<std::string>& header = first.cells;
    // Counts the name column too, as each row must have as many cells as the header.
    cells_ = header.size();
    for (std::size_t c = 0; c < header.size(); ++c) {
      std::string key(util::Trim(header[c]));
      int column = static_cast<int>(c) + 1;
      std::string where =
          path_ + ", line " + std::to_string(first.line) + ", column " + std::to_string(column);
      if (key.empty()) throw BatchError(where + ": the column has no key");
      // The name column is kept apart from the keys. The header "a,name,b" gives the keys a and b,
      // their columns 1 and 3, and the name column 2; columns count from 1, and 0 means there is
      // no name column.
      if (key == kNameColumn) {
        if (header_.nameColumn) throw BatchError(where + ": a second \"name\" column");
        header_.nameColumn = column;
        continue;
      }
      if (std::find(header_.keys.begin(), header_.keys.end(), key) != header_.keys.end())
        throw BatchError(where + " (" + key + "): the key names a column already");
      // The two lists grow together: the key at one place belongs to the column at the same place,
      // and a row's values follow that order.
      header_.keys.push_back(key);
      header_.keyColumns.push_back(column);
    }
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

RunTableReader::~RunTableReader() {
  if (fd_ >= 0) ::close(fd_);
}

void RunTableReader::checkUnchanged() const {
  struct stat st;
  // Looks at the open file, not at its path: another file put in its place does not matter, since
  // the reader goes on with the one it opened.
  if (::fstat(fd_, &st) != 0 || st.st_size != size_ || st.st_mtim.tv_sec != changed_.tv_sec ||
      st.st_mtim.tv_nsec != changed_.tv_nsec)
    throw BatchError(path_ + ": the table changed while the batch read it; start the batch again");
}

// Throws BatchError for a row that does not fit the header or has an unusable name. The end of the
// table counts only once the file is seen to be unchanged.
bool RunTableReader::next(RunRow& row) {
  if (!csv_->next(record_)) {
    checkUnchanged();
    return false;
  }
  const CsvRecord& rec = record_;
  const int i = ++index_;
  row.line = rec.line;
  row.index = i;
  // The row's number serves as its name when the table has no name column.
  row.name = std::to_string(i);
  std::string where = path_ + ", line " + std::to_string(rec.line) + " (row " + std::to_string(i) + ")";
  // The column told is the first one missing or too many: under a header of 3 cells, a row of 2
  // points to column 3 and a row of 5 to column 4.
  if (rec.cells.size() != cells_)
    throw BatchError(where + ", column " + std::to_string(std::min(rec.cells.size(), cells_) + 1) +
                     ": the row has " + std::to_string(rec.cells.size()) + " of the header's " +
                     std::to_string(cells_) + " cells");
  if (header_.nameColumn) {
    row.name = util::Trim(rec.cells[static_cast<std::size_t>(header_.nameColumn - 1)]);
    std::string problem = NameProblem(row.name);
    if (!problem.empty())
      throw BatchError(where + ", column " + std::to_string(header_.nameColumn) + ": " + problem);
  }
  row.values.clear();
  for (int column : header_.keyColumns)
    row.values.emplace_back(util::Trim(rec.cells[static_cast<std::size_t>(column - 1)]));
  return true;
}

void RunTableReader::rewind() {
  checkUnchanged();
  csv_.emplace(fd_, path_, kTableLimit);
  CsvRecord header;
  csv_->next(header);
  // Rows are numbered from 1 again, so a run without a name of its own gets the same one in every
  // pass.
  index_ = 0;
}

// Reads the table from its start with a second reader, which leaves the pass under way where it
// was. It costs a read up to that line, so it suits only the rare call when two hashes are equal.
// The table must have a name column.
std::string RunTableReader::nameAt(int line) {
  CsvReader csv(fd_, path_, kTableLimit);
  CsvRecord r;
  csv.next(r);  // the header
  while (csv.next(r))
    if (r.line == line)
      return std::string(util::Trim(r.cells.at(static_cast<std::size_t>(header_.nameColumn - 1))));
  return {};
}

// Reads every row once, so that a fault anywhere in the table is told before its rows are used,
// and leaves the table at its first row for the caller's own pass.
TableCount CheckRunTable(RunTableReader& table) {
  const RunHeader& h = table.header();
  TableCount count;
  count.used.assign(h.keys.size(), false);
  NameSet names;
  const auto nameAt = [&](int line) { return table.nameAt(line); };
  for (RunRow row; table.next(row);) {
    ++count.rows;
    // A key counts as used as soon as one row gives it a value.
    for (std::size_t c = 0; c < row.values.size(); ++c)
      if (!row.values[c].empty()) count.used[c] = true;
    if (!h.nameColumn) continue;  // numbered rows: every name differs
    if (int first = names.lineOf(row.name, row.line, nameAt))
      throw BatchError(table.path() + ", line " + std::to_string(row.line) + " (row " +
                       std::to_string(row.index) + "), column " + std::to_string(h.nameColumn) +
                       ": the name \"" + row.name + "\" is also the name of the run of line " +
                       std::to_string(first));
  }
  if (count.rows == 0) throw BatchError(table.path() + ": the table has no rows");
  table.rewind();
  return count;
}

}  // namespace batch

std::vector<CsvRecord> ReadCsv(std::string_view text, const std::string& file) {
  std::vector<CsvRecord> records;
  // The reader points into `text`, which outlives it here.
  batch::CsvReader csv(text, file);
  for (CsvRecord r; csv.next(r);) records.push_back(r);
  return records;
}

// Writes a cell so that CsvReader reads back the same text: a"b becomes "a""b". Blanks at either
// end also call for quotes; an empty cell stays empty.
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

// Two passes over the file: the first checks it, the second gathers the rows. Unlike the reader,
// this holds the whole table in memory.
RunTable ReadRunTable(const std::string& path) {
  batch::RunTableReader reader(path);
  batch::CheckRunTable(reader);
  RunTable t;
  // Assigns only the header part of the table; the rows are added below.
  static_cast<RunHeader&>(t) = reader.header();
  for (RunRow row; reader.next(row);) t.rows.push_back(row);
  return t;
}

}  // namespace paddy::run

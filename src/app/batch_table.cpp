// Reading CSV text and the run table, and checking the names of runs.
#include "app/batch_table.h"

#include <algorithm>
#include <map>

#include "app/batch.h"
#include "app/batch_files.h"
#include "util/text.h"

namespace paddy::run {
namespace batch {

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

}  // namespace batch

using batch::kNameColumn;
using batch::kTableLimit;
using batch::NameProblem;
using batch::ReadWhole;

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

}  // namespace paddy::run

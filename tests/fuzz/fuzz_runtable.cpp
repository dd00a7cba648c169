// Fuzz target of the batch's run table. The input is read as a run table:
// it must be refused with a BatchError, or give rows whose names can name
// directories (unique, no separator, no control character) and whose cells
// match the keys. Every CSV record written again cell by cell must read back
// the same. The first cells of the table are set, by their column's key, in
// the bundled example experiment: refused through the error reporter or set.
// A crash, a sanitizer report or any other exception is a fault.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "app/batch.h"
#include "input/experiment_toml.h"
#include "util/error.h"

namespace {

// Cells of the table set in the example: each costs a conversion of it.
constexpr int kCellsSet = 4;

// The input as a file the table reader opens by name, with no disk file.
const std::string& Hold(const std::string& text) {
  static const int fd = ::memfd_create("paddy-fuzz-table", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ::ftruncate(fd, 0) != 0 ||
      ::pwrite(fd, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
    std::abort();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace paddy;
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<run::CsvRecord> records;
  try {
    records = run::ReadCsv(input, "t.csv");
  } catch (const run::BatchError&) {
    return 0;
  }
  std::string again = "first\n";  // a first record, so no cell comes first in the file
  for (const run::CsvRecord& r : records) {
    for (std::size_t i = 0; i < r.cells.size(); ++i) again += (i ? "," : "") + run::CsvCell(r.cells[i]);
    again += '\n';
  }
  std::vector<run::CsvRecord> back = run::ReadCsv(again, "again.csv");
  if (back.size() != records.size() + 1) std::abort();
  for (std::size_t i = 0; i < records.size(); ++i)
    if (back[i + 1].cells != records[i].cells) std::abort();

  run::RunTable t;
  try {
    t = run::ReadRunTable(Hold(input));
  } catch (const run::BatchError&) {
    return 0;
  }
  std::set<std::string> names;
  for (const run::RunRow& row : t.rows) {
    if (row.name.empty() || row.name == "." || row.name == ".." || !names.insert(row.name).second)
      std::abort();
    for (char c : row.name)
      if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 32 || c == 127) std::abort();
    if (row.values.size() != t.keys.size()) std::abort();
  }
  int set = 0;
  for (const run::RunRow& row : t.rows)
    for (std::size_t c = 0; c < t.keys.size() && set < kCellsSet; ++c) {
      if (row.values[c].empty()) continue;
      ++set;
      try {
        input::ExperimentWithField(PADDY_SOURCE_DIR "/examples/lowland/TLDS0101.RIX", t.keys[c],
                                   row.values[c]);
      } catch (const util::FatalError&) {
      }
    }
  return 0;
}

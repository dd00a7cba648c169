// A batch's summary.csv read back for the tests of the batch.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/batch.h"
#include "support/test_support.h"

namespace paddy::test {

// summary.csv as rows of cells keyed by the header's names.
inline std::vector<std::map<std::string, std::string>> Summary(const std::string& path) {
  std::vector<run::CsvRecord> recs = run::ReadCsv(ReadFile(path), path);
  std::vector<std::map<std::string, std::string>> rows;
  for (std::size_t i = 1; i < recs.size(); ++i) {
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < recs[0].cells.size() && c < recs[i].cells.size(); ++c)
      row[recs[0].cells[c]] = recs[i].cells[c];
    rows.push_back(row);
  }
  return rows;
}

}  // namespace paddy::test

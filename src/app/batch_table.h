// The run table: CSV records, the names of runs, and CSV rows as the batch
// writes them. ReadCsv, CsvCell and ReadRunTable are declared in batch.h.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/batch.h"

namespace paddy::run::batch {

// Why a cell cannot name a run's directory ("" when it can).
std::string NameProblem(std::string_view name);

void AppendCsvRow(std::string& csv, const std::vector<std::string>& cells);

std::string Where(const std::string& table, const RunRow& row, int column);

}  // namespace paddy::run::batch

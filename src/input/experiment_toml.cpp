// The TOML form of the experiment file, its public face: fixed -> TOML,
// TOML -> fixed, the fixed text of an experiment in either form, and fields
// changed by their keys. Both directions go through the records of
// experiment_records.h, so a value never changes on the way; the jobs are in
// the files toml_form.h lists.
#include "input/experiment_toml.h"

#include <string>
#include <vector>

#include "input/toml_form.h"
#include "util/error.h"
#include "util/file_system.h"
#include "util/whole_file.h"

namespace paddy::input {

using namespace toml_form;  // the jobs of the TOML form

namespace {

// The most an experiment file may hold: the longest lists of records in
// either form take some hundred kilobytes.
constexpr std::size_t kExperimentFileLimit = std::size_t{4} << 20;

}  // namespace

// The experiment file at `path`, whole; a name that cannot be opened, is no
// regular file or is too large for an experiment is reported under "RICE".
std::string toml_form::ReadWhole(util::FileSystem& files, const std::string& path) {
  std::string text;
  const util::ReadOutcome r = files.readWhole(path, kExperimentFileLimit, text);
  if (r == util::ReadOutcome::kRead) return text;
  if (r == util::ReadOutcome::kNotOpened) util::ReportError("RICE", util::kCannotOpen, path, 0);
  util::FieldReport why;
  why.label = "Reason";
  why.name = "the file " + util::ReadOutcomeText(r, kExperimentFileLimit);
  util::ReportFieldError("RICE", util::kCannotOpen, path, 0, why);
}

bool IsTomlName(std::string_view path) {
  if (path.size() < 5) return false;
  std::string_view ext = path.substr(path.size() - 5);
  std::string lower;
  // Lowers ASCII letters by hand, independent of the locale, so "A.TOML" counts as well.
  for (char c : ext) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == ".toml";
}

std::string FixedToToml(const std::string& path) {
  util::DiskFiles disk;
  return TomlText(TableOfFixed(ReadWhole(disk, path), path), path);
}

std::string TomlToFixed(std::string_view toml, const std::string& name) {
  return FixedOfTable(ParseToml(toml, name), name, nullptr);
}

std::string ExperimentText(const std::string& path, std::vector<int>* tomlLines) {
  util::DiskFiles disk;
  return ExperimentText(disk, path, tomlLines);
}

std::string ExperimentText(util::FileSystem& files, const std::string& path, std::vector<int>* tomlLines) {
  return ExperimentTextOf(ReadWhole(files, path), path, tomlLines);
}

std::string ExperimentTextOf(const std::string& text, const std::string& name, std::vector<int>* tomlLines) {
  if (IsTomlName(name)) return FixedOfTable(ParseToml(text, name), name, tomlLines);
  return text;
}

int ShiftDaysOf(const std::string& path) {
  if (!IsTomlName(path)) return 0;
  util::DiskFiles disk;
  toml::table root = ParseToml(ReadWhole(disk, path), path);
  const toml::node* shift = NodeAt(root, kShiftKey);
  return shift && shift->as_integer() ? static_cast<int>(shift->as_integer()->get()) : 0;
}

std::string ExperimentWithField(const std::string& path, std::string_view key, std::string_view value) {
  util::DiskFiles disk;
  return ExperimentTextWithField(ReadWhole(disk, path), path, IsTomlName(path), key, value);
}

std::string ExperimentTextWithField(const std::string& experiment, const std::string& path, bool toml,
                                    std::string_view key, std::string_view value) {
  return ExperimentTextWithFields(experiment, path, toml, {{std::string(key), std::string(value)}});
}

std::string ExperimentTextWithFields(const std::string& experiment, const std::string& path, bool toml,
                                     const std::vector<std::pair<std::string, std::string>>& fields) {
  toml::table root = toml ? ParseToml(experiment, path) : TableOfFixed(experiment, path);
  FixedWriter w(path);
  CheckKeys(w, root, "");  // every table where its record expects it
  for (const auto& [key, value] : fields) SetField(root, w, key, value);
  return FixedOfTable(root, path, nullptr);
}

}  // namespace paddy::input

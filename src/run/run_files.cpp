// The files a run reads and the files it writes, and the check that no
// output falls on an input.
#include "run/run_files.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "output/output.h"
#include "util/error.h"
#include "util/text.h"

namespace paddy::run {
namespace {

namespace fs = std::filesystem;

constexpr int kOutputOnInput = 16;   // "MRUN": an output file is one of the run's inputs
constexpr int kOutputNameLine = 13;  // the experiment line of the output name

// Where a name given to the program leads: its path made absolute and free
// of "." and "..", and, when the file exists, its identity (so that a link
// or another spelling of the same file is seen as the same).
struct Place {
  fs::path path;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Place PlaceOf(const fs::path& cwd, const std::string& name) {
  Place p;
  p.path = (cwd / name).lexically_normal();
  struct stat st;
  if (::stat(name.c_str(), &st) == 0) {
    p.exists = true;
    p.device = st.st_dev;
    p.inode = st.st_ino;
  }
  return p;
}

bool Same(const Place& a, const Place& b) {
  return a.path == b.path || (a.exists && b.exists && a.device == b.device && a.inode == b.inode);
}

}  // namespace

std::vector<FileCheck> FilesOfRun(const input::Experiment& x) {
  std::vector<FileCheck> files;
  int years = x.YearCount <= 0 ? 1 : x.YearCount;
  bool perYear = (x.WeatherMethod == 'M' || x.WeatherMethod == 'G') && x.WeatherFile.Name.sub(7, 8) == "01";
  if (x.WeatherMethod == 'S' || x.WeatherMethod == 'W') {
    files.push_back({"weather generator parameters", x.WeatherFile.full(), true, "the run stops"});
  } else {
    for (int y = 1; y <= (perYear ? years : 1); ++y) {
      input::FileRef f = x.WeatherFile;
      f.Name = input::WeatherNameOfYear(f.Name, y);
      files.push_back({"weather, year " + std::to_string(y), f.full(), true, "the run stops"});
    }
  }
  if (input::GrowsCrop(x)) {
    files.push_back({"species parameters", x.SpeciesFile.full(), false, "written with the built-in values"});
    if (x.PestSwitch == 'Y') {
      files.push_back({"pest parameters", x.PestParamFile.full(), true, "the run stops"});
      files.push_back({"pest progress", x.PestProgressFile.full(), true, "the run stops"});
    }
  }
  files.push_back({"soil organic matter", "SOILN980.SOL", false, "written with the built-in values"});
  files.push_back({"phosphorus rate constants", "CHEMICAL.PAR", false, "built-in values, after a message"});
  const Text<12> chemical = input::ChemicalDataName(x.DataFile, x.SpeciesFile);
  bool phosphorus = x.PhosphorusSwitch == 'Y';
  files.push_back({"chemical data", std::string(chemical.trimmed()), phosphorus,
                   phosphorus ? "the run stops" : "read only when phosphorus is simulated", phosphorus,
                   true});
  files.push_back({"measured data", x.MeasuredFile.full(), false, "the overview shows no measured values"});
  return files;
}

std::vector<std::string> OutputsOfRun(const input::Experiment& x) {
  const input::OutputNames& n = x.Outputs;
  std::vector<std::string> out;
  auto add = [&](bool on, const auto& name) {
    if (on) out.emplace_back(util::TrimRight(std::string_view(name)));
  };
  add(x.OverviewSwitch == 'Y', n.Overview.view());
  add(true, n.Summary.view());     // written, or removed when the summary is not kept
  add(true, n.Operations.view());  // written in run mode "F", removed in the others
  add(x.GrowthOutput == 'Y', n.Growth.view());
  add(x.WaterOutput == 'Y', n.Water.view());
  add(x.NitrogenOutput == 'Y', n.Nitrogen.view());
  add(x.NitrogenOutput == 'Y', n.Flood.view());
  add(x.CarbonOutput == 'Y', n.Carbon.view());
  add(x.PestOutput == 'Y', n.Pest.view());
  add(x.PhosphorusOutput == 'Y', n.Phosphorus.view());
  add(x.WaterSwitch == 'Y' && x.WaterOutput == 'Y', std::string_view(output::kWaterBalanceFile));
  add(x.NitrogenSwitch == 'Y' && x.NitrogenOutput == 'Y', std::string_view(output::kNitrogenBalanceFile));
  return out;
}

void CheckOutputsSpareInputs(const input::Experiment& x) {
  std::error_code e;
  const fs::path cwd = fs::current_path(e);
  std::vector<Place> inputs{PlaceOf(cwd, x.FileName)};
  for (const FileCheck& f : FilesOfRun(x))
    if (f.opened && !f.name.empty()) inputs.push_back(PlaceOf(cwd, f.name));
  for (const std::string& o : OutputsOfRun(x)) {
    const Place out = PlaceOf(cwd, o);
    for (const Place& in : inputs)
      if (Same(out, in)) util::ReportError("MRUN", kOutputOnInput, x.FileName, kOutputNameLine);
  }
}

}  // namespace paddy::run

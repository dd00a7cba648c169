// Fuzz target of the chemical data file: any input must either build the P
// pools or be refused through the error reporter, and pools built from it
// must stay finite through a few days of uptake and exchanges. A crash, a
// sanitizer report, an internal error or a non-finite pool is a fault.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>

#include "phosphorus/phosphorus.h"
#include "util/error.h"

namespace {

using namespace paddy;

// Each fuzzing process works in a directory of its own: the file is read by
// its 12-character name from the working directory.
bool EnterWorkDir() {
  static const bool entered = [] {
    std::filesystem::path dir = "/dev/shm/paddy-fuzz-chem-" + std::to_string(::getpid());
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    std::filesystem::current_path(dir, ec);
    return !ec;
  }();
  return entered;
}

void Run(char mode, bool handedOver) {
  control::RunControl rc;
  rc.RunMode = mode;
  rc.SimStart = rc.Today = 1100;
  rc.PhosphorusDataName = "FUZZ0101.RIC";
  input::Experiment x;
  x.TreatmentNumber = 1;
  x.CropCode = "RI";
  x.Soil.LayerCount = 4;
  for (int L = 1; L <= 4; ++L) {
    x.Soil.LayerThickness[L] = 5.0f * L;
    x.Soil.BulkDensity[L] = 1.3f;
  }
  std::ostringstream out;
  std::istringstream in;
  util::Console console(out, in);
  phosphorus::Phosphorus p;
  p.HandedOver = handedOver;
  try {
    util::DiskFiles disk;
    phosphorus::InitialiseP(disk, rc, x, p, console);
  } catch (const util::FatalError&) {
    return;
  }
  phosphorus::CropMasses m;
  m.Tops = 800;
  m.Roots = 200;
  m.Stage = 2;
  Layers<real> rlv, water;
  for (int L = 1; L <= 4; ++L) {
    rlv[L] = 1.0f / L;
    water[L] = 0.1f;
  }
  for (int day = 0; day < 3; ++day) {
    rc.Today = 1100 + day;
    phosphorus::ApplyFertilizer(rc, p, console);
    phosphorus::PlantAndTransformations(m, rlv, water, p, console);
    phosphorus::BalanceCheck(rc.Today, p, console);
  }
  for (int row = 0; row < phosphorus::kPoolRows; ++row)
    for (int L = 1; L <= 4; ++L)
      if (!std::isfinite((p.Pool.*phosphorus::kPoolOfRow[row])[L])) __builtin_trap();
  if (!std::isfinite(p.PlantP) || !std::isfinite(p.TotalP)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (!EnterWorkDir()) return 0;
  std::FILE* f = std::fopen("FUZZ0101.RIC", "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  Run('N', false);
  Run('Q', true);
  return 0;
}

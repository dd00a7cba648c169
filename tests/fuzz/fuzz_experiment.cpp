// Fuzz target of the experiment file reader: any input must either read or
// be refused through the error reporter; a crash, a sanitizer report or an
// internal error (a bad array index) is a fault. A file that reads with
// nitrogen on also has its initial residue, residue and fertilizer records
// applied to its soil: every N pool must stay finite and non-negative.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

#include "input/experiment.h"
#include "soiln/soiln.h"
#include "util/error.h"

namespace {

using namespace paddy;

bool Sound(real v) {
  return std::isfinite(v) && v >= -1e-3f;
}

// The residue and fertilizer records of `x` applied on their own dates.
void ApplyRecords(input::Experiment& x) {
  const int LC = x.Soil.LayerCount;
  if (x.NitrogenSwitch != 'Y' || LC < 1 || LC > kMaxLayers) return;
  input::SoilOmParams om;
  input::ResidueTypes types;
  for (int k = 1; k <= types.size(); ++k) types[k] = om;
  soilwater::SoilTemperature st;
  soiln::SoilN n;
  std::ostringstream out;
  std::istringstream in;
  util::Console console(out, in);
  soiln::InitialiseN(om, st, x, n);
  soiln::InitialResidue(x.InitialResidueDate, x, types, n);
  control::RunControl rc;
  x.FertilizerCode = x.ResidueCode = 'R';
  for (int i = 1; i <= x.Residue.count; ++i) {
    rc.Today = x.Residue.rec[i].Date;
    soiln::ApplyResidue(rc, x, types, n);
  }
  for (int i = 1; i <= x.Fertilizer.count; ++i) {
    rc.Today = x.Fertilizer.rec[i].Date;
    rc.DayOfYear = 1 + (rc.Today % 1000 + 365) % 365;
    soiln::ApplyFertilizer(rc, x, 1, i % 2 ? 0.0f : 30.0f, console, n);
  }
  for (int L = 1; L <= LC; ++L) {
    const real pools[] = {n.Nitrate[L],       n.Ammonium[L], n.Urea[L],   n.FreshOrganicMatter[L],
                          n.FreshOrganicN[L], n.HumusC[L],   n.HumusN[L], n.NitratePpm[L],
                          n.AmmoniumPpm[L],   n.UreaPpm[L]};
    for (real v : pools)
      if (!Sound(v)) __builtin_trap();
  }
  if (!Sound(n.Flood.FloodUrea) || !Sound(n.Flood.FloodAmmonium) || !Sound(n.Flood.FloodNitrate))
    __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/dev/shm/paddy-fuzz-" + std::to_string(::getpid()) + ".RIX";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  paddy::util::DiskFiles disk;
  paddy::util::InFile in;
  if (!in.open(disk, path)) return 0;
  paddy::input::Experiment x;
  x.FileName = path;
  int runNumber = 1;
  try {
    paddy::input::ReadExperiment(in, 1, runNumber, x);
    in.rewind();
    paddy::input::ReadExperiment(in, 2, runNumber, x);
    ApplyRecords(x);
  } catch (const paddy::util::FatalError&) {
  }
  return 0;
}

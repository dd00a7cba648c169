// Fuzz target of the experiment file reader: any input must either read or
// be refused through the error reporter; a crash, a sanitizer report or an
// internal error (a bad array index) is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "input/experiment.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/dev/shm/paddy-fuzz-" + std::to_string(::getpid()) + ".RIX";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  paddy::util::InFile in;
  if (!in.open(path)) return 0;
  paddy::input::Experiment x;
  x.FileName = path;
  int runNumber = 1;
  try {
    paddy::input::ReadExperiment(in, 1, runNumber, x);
    in.rewind();
    paddy::input::ReadExperiment(in, 2, runNumber, x);
  } catch (const paddy::util::FatalError&) {
  }
  return 0;
}

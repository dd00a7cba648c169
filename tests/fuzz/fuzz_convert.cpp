// Fuzz target of the TOML form. The input is taken both as a fixed-column
// experiment and as a TOML experiment. A fixed-column file that converts to
// TOML must come back byte for byte; a TOML text must convert or be refused
// through the error reporter, and what it converts to must read back as the
// same TOML. A crash, a sanitizer report or an internal error is a fault.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/experiment_toml.h"
#include "util/error.h"

namespace {

void Write(const std::string& path, const std::string& text) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = "/dev/shm/paddy-fuzz-" + std::to_string(::getpid()) + ".RIX";
  const std::string input(reinterpret_cast<const char*>(data), size);
  Write(path, input);
  std::string toml;
  try {
    toml = paddy::input::FixedToToml(path);
  } catch (const paddy::util::FatalError&) {
  }
  if (!toml.empty() && paddy::input::TomlToFixed(toml, "x.toml") != input) std::abort();
  try {
    std::string fixed = paddy::input::TomlToFixed(input, "x.toml");
    Write(path, fixed);
    std::string again = paddy::input::TomlToFixed(paddy::input::FixedToToml(path), "x.toml");
    if (again != fixed) std::abort();
  } catch (const paddy::util::FatalError&) {
  }
  return 0;
}

// Fuzz target of the hand-over reader: any text must either read whole or be
// refused through the error reporter, and a text that reads must write back
// to a text that reads to the same values.
#include <cstdint>
#include <string>
#include <string_view>

#include "run/handover.h"
#include "util/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  paddy::run::HandOver h;
  try {
    // A profile of six layers, as the seed's.
    paddy::run::ParseHandOver(text, 6, "TMP.DAT", h);
  } catch (const paddy::util::FatalError&) {
    return 0;
  }
  std::string once, twice;
  paddy::run::FormatHandOver(h, once);
  paddy::run::HandOver r;
  paddy::run::ParseHandOver(once, h.LayerCount, "TMP.DAT", r);
  paddy::run::FormatHandOver(r, twice);
  if (once != twice) __builtin_trap();
  return 0;
}

// Fuzz target of the hand-over reader: any text must either read whole or be
// refused through the error reporter; a text that reads must write back to a
// text that reads to the same values, and its take-over into a season (the
// residues returned to the soil, the humus C:N ratios, the totals of the N
// balance) must leave every value it sets finite.
#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "run/handover.h"
#include "util/console.h"
#include "util/error.h"

namespace {

using namespace paddy;

// Takes the hand-over over into a profile of six layers (10, 10, 20, 20, 30
// and 30 cm, as the seed's) and traps a value that is not finite.
void TakeOver(const run::HandOver& h) {
  std::ostringstream out;
  std::istringstream in;
  util::Console console(out, in);
  auto s = std::make_unique<run::RunState>(console);
  input::SoilProfile& soil = s->X.Soil;
  soil.LayerCount = 6;
  const real thickness[] = {10, 10, 20, 20, 30, 30};
  real bottom = 0;
  for (int L = 1; L <= 6; ++L) {
    soil.LayerThickness[L] = thickness[L - 1];
    soil.LayerBottom[L] = bottom += thickness[L - 1];
  }
  run::ApplyHandOver(h, *s);
  const soiln::SoilN& n = s->N;
  bool finite = std::isfinite(n.TotalFreshOrganicMatter) && std::isfinite(n.TotalFreshOrganicN) &&
                std::isfinite(n.TotalOrganicN) && std::isfinite(n.TotalNitrate) &&
                std::isfinite(n.TotalAmmonium);
  for (int L = 1; L <= 6; ++L) {
    finite = finite && std::isfinite(n.FreshOrganicMatter[L]) && std::isfinite(n.FreshOrganicN[L]) &&
             std::isfinite(n.HumusCNRatio[L]);
    for (int k = 1; k <= soiln::kFreshPools; ++k) finite = finite && std::isfinite(n.FreshOrganicPool[L][k]);
  }
  if (!finite) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  run::HandOver h;
  try {
    // A profile of six layers, as the seed's, with nitrogen simulated.
    run::ParseHandOver(text, 6, true, "TMP.DAT", h);
  } catch (const util::FatalError&) {
    return 0;
  }
  std::string once, twice;
  run::FormatHandOver(h, once);
  run::HandOver r;
  run::ParseHandOver(once, h.LayerCount, true, "TMP.DAT", r);
  run::FormatHandOver(r, twice);
  if (once != twice) __builtin_trap();
  TakeOver(h);
  return 0;
}

// The nitrogen balance report: the soil-side values of the first day are
// kept, and at the end of the run one block is appended to NBAL.OUT with the
// initial and final N of every pool and loss, and the N of the plant parts.
#include <array>
#include <iterator>
#include <string>
#include <utility>

#include "output/collect.h"
#include "output/layouts.h"
#include "output/output.h"
#include "util/layout.h"

namespace paddy::output {
namespace {

constexpr util::Layout kDates{
    "/,28X,'Initial, DOY',I6,3X,'Final, DOY',I6,/,28X,'--------------kg N/ha--------------'"};
constexpr util::Layout kRow{"5X,A,T30,F10.2,10X,F10.2"};
constexpr util::Layout kRowAfterGap{"/,5X,A,T30,F10.2,10X,F10.2"};
constexpr util::Layout kPlantHeader{
    "/,5X,'Plant Component',T29,'At Harvest',7X,'Senesced',7X,'Total',/,"
    "28X,'---------------kg N/ha---------------'"};
constexpr util::Layout kPlantRow{"5X,A,T26,F10.2,T42,F10.2,T56,F10.2"};
constexpr util::Layout kTotalRow{"5X,A,T56,F10.2"};
constexpr util::Layout kUptakeRow{"/,5X,'N Uptake From Soil + Seed N At Planting + ','N2 Fixed',T56,F10.2"};
// The rows under their labels, in the order written: the pools and losses
// with their initial and final N, the two rows after the gap, the plant
// parts, and the totals.
constexpr std::string_view kRows[] = {
    "Soil Organic N", "Initial Residue N", "Soil NO3",           "Soil NH4", "Soil UREA", "Algal N",
    "Leached NO3",    "N Denitrified",     "Ammonia loss",       "Runoff N", "Flood N",   "Seedling N Gain",
    "Fertilizer N",   "Organic Added N",   "N Uptake From Soil", "Total N"};
constexpr std::string_view kRowsAfterGap[] = {"Seed N At Planting", "N2 Fixed"};
constexpr std::string_view kPlantRows[] = {"Leaf N", "Stem N",   "Shell N", "Seed N",
                                           "Root N", "Nodule N", "Total N"};
constexpr std::string_view kTotalRows[] = {"N leakage", "TOTAL N"};

// The soil-side pools and losses as they stand (kg N/ha); the layer sums are
// taken now, so the report shows the soil as it is.
SoilSideN SoilNow(const run::RunState& s) {
  const soiln::SoilN& n = s.N;
  SoilSideN v;
  for (int L = 1; L <= s.X.Soil.LayerCount; ++L) {
    v.HumusN += n.HumusN[L];
    v.FreshN += n.FreshOrganicN[L];
    v.Nitrate += n.Nitrate[L];
    v.Ammonium += n.Ammonium[L];
    v.Urea += n.Urea[L];
  }
  v.AlgalN = n.Flood.AlgalN;
  v.Leached = n.CumLeaching;
  v.Denitrified = n.CumDenitrification;
  v.Ammonia = n.Flood.CumAmmoniaLoss;
  v.Runoff = n.Flood.CumRunoffN;
  v.Flood = double(n.Flood.FloodUrea) + n.Flood.FloodAmmonium + n.Flood.FloodNitrate;
  v.Seedling = s.Cr.Sh.NChangeAtTransplant;
  return v;
}

double Sum(const SoilSideN& v) {
  return v.HumusN + v.FreshN + v.Nitrate + v.Ammonium + v.Urea + v.AlgalN + v.Leached + v.Denitrified +
         v.Ammonia + v.Runoff + v.Flood + v.Seedling;
}

}  // namespace

const NitrogenBalanceLayouts& NitrogenBalanceLayout() {
  static constexpr NitrogenBalanceLayouts kLayouts{kDates,        kRow,         kRows,     kRowAfterGap,
                                                   kRowsAfterGap, kPlantHeader, kPlantRow, kPlantRows,
                                                   kTotalRow,     kTotalRows,   kUptakeRow};
  return kLayouts;
}

void NitrogenBalanceOpening(run::RunState& s) {
  NitrogenBalanceStart& b = s.Out.NBal;
  const soiln::SoilN& n = s.N;
  SoilSideN v = SoilNow(s);
  // The opening call reads the totals the initialisation left.
  v.HumusN = n.TotalOrganicN;
  v.FreshN = n.TotalFreshOrganicN;
  v.Nitrate = n.TotalNitrate;
  v.Ammonium = n.TotalAmmonium;
  v.Urea = 0;
  b.Soil = v;
  // The day's derived crop N comes later in the day: none has been taken up
  // in this run yet (the value in hand may be last year's).
  b.Uptake = 0;
  b.Fixed = 0;
  b.Date = s.Run.Today;
}

void NitrogenBalanceReport(run::RunState& s) {
  const NitrogenBalanceStart& start = s.Out.NBal;
  const SoilSideN& b = start.Soil;
  const soiln::SoilN& n = s.N;
  const crop::Crop& cr = s.Cr;
  const SoilSideN f = SoilNow(s);

  // Crop N (g N/m2): U the tops' N as the plant stands (the season's crop N
  // at maturity, and the plant's own for a season harvested before it), R
  // the roots, P the seed at planting; leaf and stem share the vegetative N
  // by weight.
  const double pop = cr.PlantPop;
  const double U = (double(cr.StoverN) + cr.GrainN) * pop, R = cr.RootN * pop, P = s.Set.SeedNAtPlanting,
               F = 0, D = 0;
  const double LW = cr.LeafWeight, SW = cr.StemWeight;
  const double L = LW + SW > 0 ? cr.StoverN * pop * LW / (LW + SW) : 0;
  const double S = LW + SW > 0 ? cr.StoverN * pop * SW / (LW + SW) : 0;
  const double G = s.Out.N.GrainN;

  // The fertilizer and organic N that the season actually applied.
  const double fertilizer = n.FertilizerNPlaced, organic = n.CumResidueN;
  const double initialTotal = P * 10 + start.Uptake + b.HumusN + b.FreshN + b.Nitrate + b.Ammonium +
                              b.Leached + b.Denitrified + fertilizer + organic + b.AlgalN + b.Flood +
                              b.Runoff + b.Ammonia + b.Seedling;
  const double finalTotal = Sum(f) + (U + R) * 10 + D * 10;

  // Initial and final N, in the order of kRows.
  const std::pair<double, double> rows[] = {
      {b.HumusN, f.HumusN},            // Soil Organic N
      {b.FreshN, f.FreshN},            // Initial Residue N
      {b.Nitrate, f.Nitrate},          // Soil NO3
      {b.Ammonium, f.Ammonium},        // Soil NH4
      {0, f.Urea},                     // Soil UREA
      {b.AlgalN, f.AlgalN},            // Algal N
      {b.Leached, f.Leached},          // Leached NO3
      {b.Denitrified, f.Denitrified},  // N Denitrified
      {b.Ammonia, f.Ammonia},          // Ammonia loss
      {b.Runoff, f.Runoff},            // Runoff N
      {b.Flood, f.Flood},              // Flood N
      {b.Seedling, f.Seedling},        // Seedling N Gain
      {fertilizer, 0},                 // Fertilizer N
      {organic, 0},                    // Organic Added N
      {start.Uptake, (U + R) * 10},    // N Uptake From Soil
      {initialTotal, finalTotal},      // Total N
  };
  static_assert(std::size(rows) == std::size(kRows));
  // Each year of an invocation appends its block, complete in the file when
  // the year ends; a file that keeps nothing needs no block.
  util::OutFile& file = s.Out.F.NitrogenBalance;
  if (!file.isOpen()) file.open(s.Files, kNitrogenBalanceFile);
  const bool written = !file.discards();
  std::string block;
  if (written) {
    kDates.write(block, {start.Date, s.Run.Today});
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      kRow.write(block, {kRows[i], rows[i].first, rows[i].second});
    kRowAfterGap.write(block, {kRowsAfterGap[0], P * 10, 0.0});
    kRow.write(block, {kRowsAfterGap[1], start.Fixed, F * 10});
    kPlantHeader.write(block, {});
  }
  // At harvest, senesced and total, in the order of kPlantRows.
  const std::array<double, 3> plant[] = {
      {(L - D) * 10, D * 10, L * 10},                            // Leaf N
      {S * 10, 0, S * 10},                                       // Stem N
      {0, 0, 0},                                                 // Shell N
      {G * 10, 0, G * 10},                                       // Seed N
      {R * 10, 0, R * 10},                                       // Root N
      {0, 0, 0},                                                 // Nodule N
      {(L + S + R + G - D) * 10, D * 10, (L + S + R + G) * 10},  // Total N
  };
  static_assert(std::size(plant) == std::size(kPlantRows));
  const double totals[] = {0.0, (L + S + R + G) * 10};  // in the order of kTotalRows
  const double uptake = (U + R) * 10 + P * 10 + F * 10;
  if (written) {
    for (std::size_t i = 0; i < std::size(kPlantRows); ++i)
      kPlantRow.write(block, {kPlantRows[i], plant[i][0], plant[i][1], plant[i][2]});
    for (std::size_t i = 0; i < std::size(kTotalRows); ++i)
      kTotalRow.write(block, {kTotalRows[i], totals[i]});
    kUptakeRow.write(block, {uptake});
    file.write(block);
    file.flush();
  }
  if (s.Collect) {
    for (std::size_t i = 0; i < std::size(kRows); ++i)
      s.Collect->nitrogenBalance(kRows[i], rows[i].first, rows[i].second, 0, start.Date, s.Run.Today);
    s.Collect->nitrogenBalance(kRowsAfterGap[0], P * 10, 0.0, 0, start.Date, s.Run.Today);
    s.Collect->nitrogenBalance(kRowsAfterGap[1], start.Fixed, F * 10, 0, start.Date, s.Run.Today);
    for (std::size_t i = 0; i < std::size(kPlantRows); ++i)
      s.Collect->nitrogenBalance("Plant " + std::string(kPlantRows[i]), plant[i][0], plant[i][1],
                                 plant[i][2]);
    for (std::size_t i = 0; i < std::size(kTotalRows); ++i)
      s.Collect->nitrogenBalance(kTotalRows[i], 0, 0, totals[i]);
    s.Collect->nitrogenBalance("N Uptake From Soil + Seed N At Planting + N2 Fixed", 0, 0, uptake);
  }
}

}  // namespace paddy::output

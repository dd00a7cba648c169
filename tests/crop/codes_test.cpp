// The groups of water regimes, planting modes and crop phases that the
// steps test, checked code by code against the model's own lists: the
// set-up, irrigation, flood management, transplanting and overview all ask
// these, so one code in the wrong group would change a regime no example
// runs.
#include <gtest/gtest.h>

#include "crop/crop_state.h"

namespace paddy::crop {
namespace {

TEST(WaterRegimes, EachCodeInTheGroupsTheModelGivesIt) {
  struct Row {
    int regime;
    bool upland, transplanted, seededBunded, waterOff, floodManaged, keptLevel, constantLevel, toRecords;
  };
  // Upland 1-4, transplanted 5-8, seeded on bunds 9-12; water off 4, 5, 12;
  // flood management 6-11, of which 7, 8, 9, 11 keep the level by irrigation,
  // 8 and 11 hold it constant, 6 and 10 irrigate to the day's flood level.
  constexpr Row kRows[] = {
      {1, true, false, false, false, false, false, false, false},
      {2, true, false, false, false, false, false, false, false},
      {3, true, false, false, false, false, false, false, false},
      {4, true, false, false, true, false, false, false, false},
      {5, false, true, false, true, false, false, false, false},
      {6, false, true, false, false, true, false, false, true},
      {7, false, true, false, false, true, true, false, false},
      {8, false, true, false, false, true, true, true, false},
      {9, false, false, true, false, true, true, false, false},
      {10, false, false, true, false, true, false, false, true},
      {11, false, false, true, false, true, true, true, false},
      {12, false, false, true, true, false, false, false, false},
  };
  for (const Row& r : kRows) {
    SCOPED_TRACE(r.regime);
    EXPECT_EQ(UplandRegime(r.regime), r.upland);
    EXPECT_EQ(TransplantedRegime(r.regime), r.transplanted);
    EXPECT_EQ(SeededBundedRegime(r.regime), r.seededBunded);
    EXPECT_EQ(WaterOffRegime(r.regime), r.waterOff);
    EXPECT_EQ(FloodManagedRegime(r.regime), r.floodManaged);
    EXPECT_EQ(KeptLevelRegime(r.regime), r.keptLevel);
    EXPECT_EQ(ConstantLevelRegime(r.regime), r.constantLevel);
    EXPECT_EQ(ToRecordsRegime(r.regime), r.toRecords);
  }
}

TEST(PlantingModes, SeedlingsAreTransplantedAndSeedIsSownWhereItGrows) {
  // 1 sown, 2 seedbed, 3 seedlings of a given age, 4 pregerminated seed.
  for (int mode = 1; mode <= 4; ++mode) {
    EXPECT_EQ(TransplantedMode(mode), mode == 2 || mode == 3) << mode;
    EXPECT_EQ(SownMode(mode), mode == 1 || mode == 4) << mode;
  }
}

TEST(CropPhases, TheCropGrowsFromEmergenceToTheEndOfGrainFilling) {
  // The phases 7, 8, 9 before emergence and 6, the maturity day, do not grow.
  for (int stage = 1; stage <= 9; ++stage) EXPECT_EQ(GrowingPhase(stage), stage <= 5) << stage;
}

}  // namespace
}  // namespace paddy::crop

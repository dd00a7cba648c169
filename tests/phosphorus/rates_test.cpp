// The rate constants of CHEMICAL.PAR: names matched in their columns,
// implied decimals, unreadable values passed over, and the defaults with a
// message when the file is missing; the constants read once for runs in
// memory are those of the text.
#include <gtest/gtest.h>

#include <cstring>

#include "phosphorus/phosphorus.h"
#include "support/test_support.h"
#include "util/file_system.h"

namespace paddy::phosphorus {
namespace {

TEST(RateConstants, ReadByNameInTheirColumns) {
  test::ScratchDir dir;
  test::WriteFile("CHEMICAL.PAR",
                  "*P RATE CONSTANTS\n"
                  "   k_fert_2_labile     0.25000\n"
                  "   k_labile_2_in_act        25\n"  // no point: five implied decimals
                  "   k_in_st_2_in_act    xx.yy\n"    // unreadable: keeps its default
                  "  k_live_2_dead        0.90000\n"  // name one column early: not matched
                  "   k_org_act_2_org_st  0.01000\n"
                  "   k_org_act_2_org_st  0.02000\n");  // a later line overrides
  test::CapturedConsole c;
  RateConstants k;
  ReadRateConstants(paddy::test::Disk(), k, c.console);
  EXPECT_DOUBLE_EQ(k.k_fert_2_labile, 0.25);
  EXPECT_DOUBLE_EQ(k.k_labile_2_in_act, 0.00025);
  EXPECT_DOUBLE_EQ(k.k_in_st_2_in_act, static_cast<double>(0.001f));
  EXPECT_DOUBLE_EQ(k.k_live_2_dead, static_cast<double>(0.1f));
  EXPECT_DOUBLE_EQ(k.k_org_act_2_org_st, 0.02);
  EXPECT_EQ(c.text(), "");
}

TEST(RateConstants, MissingFileKeepsTheDefaultsAfterAMessage) {
  test::ScratchDir dir;
  test::CapturedConsole c;
  RateConstants k;
  k.k_fert_2_labile = 9;
  ReadRateConstants(paddy::test::Disk(), k, c.console);
  EXPECT_DOUBLE_EQ(k.k_fert_2_labile, static_cast<double>(0.5f));
  EXPECT_DOUBLE_EQ(k.k_org_st_2_org_act, static_cast<double>(0.0001f));  // held as the single-precision value
  EXPECT_EQ(c.text().substr(0, 35), " Could not find CHEMICAL.PAR file!\n");
}

// The constants read once are those of the very text a reading finds: a
// form kept for another text of the name is not taken.
TEST(RateConstants, ReadOnceAreThoseOfTheText) {
  const std::string text =
      "*P RATE CONSTANTS\n   k_fert_2_labile     0.25000\n   k_labile_2_in_act        25\n"
      "   k_in_st_2_in_act    xx.yy\n   fr_labile_in_sol    0.75000\n";
  auto inputs = std::make_shared<util::InputFiles>();
  inputs->texts["CHEMICAL.PAR"] = std::make_shared<const std::string>(text);
  test::CapturedConsole c;
  RateConstants read;
  util::MemoryFiles plain(inputs, util::OutputFiles::kNone);
  ReadRateConstants(plain, read, c.console);

  auto once = std::make_shared<util::InputFiles>(*inputs);
  once->rateConstants["CHEMICAL.PAR"] = std::make_shared<const util::ReadOnce<RateConstants>>(
      inputs->texts["CHEMICAL.PAR"], RateConstantsOfText);
  util::MemoryFiles kept(once, util::OutputFiles::kNone);
  EXPECT_FALSE(kept.rateConstants("CHEMICAL.PAR"));  // the first reading reads the text
  ASSERT_TRUE(kept.rateConstants("CHEMICAL.PAR"));
  RateConstants fromOnce;
  ReadRateConstants(kept, fromOnce, c.console);
  EXPECT_EQ(std::memcmp(&read, &fromOnce, sizeof read), 0);
  EXPECT_DOUBLE_EQ(fromOnce.fr_labile_in_sol, 0.75);

  auto stale = std::make_shared<util::InputFiles>(*once);
  stale->texts["CHEMICAL.PAR"] = std::make_shared<const std::string>("   k_fert_2_labile     0.12500\n");
  util::MemoryFiles changed(stale, util::OutputFiles::kNone);
  EXPECT_FALSE(changed.rateConstants("CHEMICAL.PAR"));
  EXPECT_FALSE(changed.rateConstants("CHEMICAL.PAR"));
  RateConstants fromChanged;
  ReadRateConstants(changed, fromChanged, c.console);
  EXPECT_DOUBLE_EQ(fromChanged.k_fert_2_labile, 0.125);
  EXPECT_DOUBLE_EQ(fromChanged.fr_labile_in_sol, static_cast<double>(0.5f));
  EXPECT_EQ(c.text(), "");
}

}  // namespace
}  // namespace paddy::phosphorus

// The rate constants of CHEMICAL.PAR: names matched in their columns,
// implied decimals, unreadable values passed over, and the defaults with a
// message when the file is missing.
#include <gtest/gtest.h>

#include "phosphorus/phosphorus.h"
#include "support/test_support.h"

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

}  // namespace
}  // namespace paddy::phosphorus

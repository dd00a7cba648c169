// The operations record OPERAT.OUT: entries in date order (type order on one
// day), dates of records given in days after planting, the codes and units of
// each line, and the harvest lines by harvest code.
#include <gtest/gtest.h>

#include "output/output_fixture.h"

namespace paddy::output {
namespace {

constexpr const char* kHeader =
    "\n! Timing....  Operation.......  Material resource use...........\n"
    "@ DATE  CDAY  OPTY  OPOP  OPME     RAMT  RUNT  RNAM    CC CLTV\n";

// A transplanted crop planted on 96350 and harvested on 97100 at 25 hills/m2
// with 40 g of tops per hill (W = 1000 g/m2) and a yield of 6000 kg/ha at 14 %
// moisture (G = 600 g/m2).
struct Season : test::OutputFixture {
  Season() {
    input::Experiment& x = s->X;
    x.CultivarCode = "TC0001";
    x.PlantingCode = 'R';
    x.PlantingMethod = 'T';
    x.ResidueCode = 'R';
    x.FertilizerCode = 'D';
    x.IrrigationCode = 'R';
    x.TillageSwitch = 'Y';
    x.ChemicalSwitch = 'N';
    x.HarvestCode = 'M';
    x.ProductHarvestPct = -99;  // not given: the factor 10
    x.ByproductHarvestPct = 50;
    x.IrrigationMethod = "AU001";
    x.Residue.count = 1;
    x.Residue.rec[1] = {96340, "RE001", 0, 0.8f, 50, 10, "AP001"};  // amount 0: no line
    x.Fertilizer.count = 1;
    x.Fertilizer.rec[1] = {20, 5, "AP002", 5, 40};  // 20 days after planting across the year end
    x.Irrigation.count = 1;
    x.Irrigation.rec[1] = {97004, 3, 50, 0};
    x.Tillage.count = 1;
    x.Tillage.rec[1] = {96345, "TI002"};
    s->Applied.Count = 2;
    s->Applied.Entry[1] = {97004, 50};  // the record, applied on the fertilizer's day
    s->Applied.Entry[2] = {97010, 20};  // an automatic irrigation appended to the list
    s->Run.PlantingDate = 96350;
    s->Run.SimEnd = 97100;
    crop::Crop& cr = s->Cr;
    cr.FieldPopulation = 25;
    cr.KernelWeight = 0.024f;  // S = 25 x 0.024 / 0.8 x 10 = 7.5 kg/ha
    cr.Biomass = 40;
    cr.LeafWeight = 8;
    cr.Rep.Yield14 = 6000;
  }
  std::string Record() {
    OperationsRecord(*s);
    return test::ReadFile("OPERAT.OUT");
  }
};

TEST(OperationsRecord, LinesInDateOrderWithTheirCodes) {
  Season t;
  EXPECT_EQ(t.Record(), std::string(kHeader) +
                            " 96345    -5  TILL     Y TI002                         RI TC0001\n"
                            " 96350     0  PLNT     R PM002     -7.5 kg/ha PM002    RI TC0001\n"
                            " 97004    20  FERT     D AP002    -40.0 kg/ha FE005    RI TC0001\n"
                            " 97004    20  IRRI     R IR003    -50.0    mm WATER    RI TC0001\n"
                            " 97010    26  IRRI     R AU001    -20.0    mm WATER    RI TC0001\n"
                            " 97100   116  HARV     M HA001   6000.0 kg/ha HA001    RI TC0001\n"
                            " 97100   116  HARV     M HA002   2000.0 kg/ha HA002    RI TC0001\n");
}

TEST(OperationsRecord, EachYearAppendsItsBlock) {
  Season t;
  t.Record();
  std::string two = t.Record();
  EXPECT_EQ(two.find(kHeader, 1), two.size() / 2);
}

// The harvest lines by harvest code and the component of the first harvest
// record, with h = 10 (product percentage not given), G = 600, W = 1000,
// L = 25 x 8 = 200 g/m2 and a by-product percentage of 50.
TEST(OperationsRecord, HarvestLinesByCodeAndComponent) {
  struct Case {
    char code, component;
    real yield14;
    const char* lines;  // OPME and RAMT of each harvest line
  };
  const Case cases[] = {
      {'R', ' ', 6000, "HA001   6000.0|HA002   2000.0|"},
      {'M', 'H', 6000, "HA001   6000.0|"},
      {'M', 'C', 6000, "HA002   4000.0|"},              // (W - G) x h
      {'M', 'L', 6000, "HA003   2000.0|"},              // h x L
      {'M', 'H', 0, "HA001      0.0|HA002   5000.0|"},  // no grain: H falls through, and a 0 line is written
  };
  for (const Case& c : cases) {
    Season t;
    t.s->X.HarvestCode = c.code;
    t.s->X.Harvest.count = 1;
    t.s->X.Harvest.rec[1].Component = c.component;
    t.s->Cr.Rep.Yield14 = c.yield14;
    std::string text = t.Record(), got;
    for (std::size_t p = text.find("HARV"); p != std::string::npos; p = text.find("HARV", p + 1))
      got += text.substr(p + 11, 14) + "|";
    EXPECT_EQ(got, c.lines) << c.code << c.component;
  }
}

// Irrigation code "D": the record entries hold days after planting, the
// entries appended in the season their dates.
TEST(OperationsRecord, IrrigationRecordsInDaysAfterPlanting) {
  Season t;
  t.s->X.IrrigationCode = 'D';
  t.s->Applied.RecordCount = 1;
  t.s->Applied.Entry[1] = {20, 50};
  const std::string text = t.Record();
  EXPECT_NE(text.find(" 97004    20  IRRI     D IR003    -50.0"), std::string::npos) << text;
  EXPECT_NE(text.find(" 97010    26  IRRI     D AU001    -20.0"), std::string::npos) << text;
}

TEST(OperationsRecord, NoHarvestLinesWithoutTops) {
  Season t;
  t.s->Cr.Biomass = 0;
  EXPECT_EQ(t.Record().find("HARV"), std::string::npos);
}

}  // namespace
}  // namespace paddy::output

// A run state for the output tests: every file under its default name in a
// scratch directory, every switch off, a batch run of one year. Tests switch
// on what they need and step the days themselves.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"
#include "output/overview.h"
#include "run/run_state.h"
#include "support/test_support.h"
#include "util/calendar.h"

namespace paddy::test {

struct OutputFixture {
  explicit OutputFixture(std::string input = {}) : con(std::move(input)) {
    s = std::make_unique<run::RunState>(con.console, con.files);
    input::Experiment& x = s->X;
    x.Outputs = {"OVERVIEW.OUT", "SUMMARY.OUT", "GROWTH.OUT", "CARBON.OUT", "WATER.OUT",    "NITROGEN.OUT",
                 "PHOSPHOR.OUT", "PEST.OUT",    "OPERAT.OUT", "FLOOD.OUT",  "CHEMICAL.OUT", "ENVIRON.OUT"};
    x.OverviewSwitch = x.SummarySwitch = 'N';
    x.GrowthOutput = x.CarbonOutput = x.WaterOutput = x.NitrogenOutput = 'N';
    x.PhosphorusOutput = x.PestOutput = 'N';
    x.WideSwitch = 'Y';
    x.OutputInterval = 1;
    x.CropCode = "RI";
    x.CropName = "RICE";
    x.Soil.LayerCount = 3;
    s->Run.RunMode = 'N';
    s->Run.YearCount = 1;
    s->Run.YearIndex = 1;
    s->Run.RunNumber = 1;
    s->Cr.StageDates.fill(999999);
  }

  // Starts a run on `start` with planting on `planting`.
  void Start(YearDay start, YearDay planting) {
    s->Run.SimStart = start;
    s->Run.PlantingDate = planting;
    s->Run.Today = util::AddDays(start, -1);
  }

  // The next day with the day counters the run control keeps; then the
  // daily output driver.
  void Day() {
    control::RunControl& rc = s->Run;
    rc.Today = util::AddDays(rc.Today, 1);
    rc.DaysAfterStart = std::max(0, util::DaysBetween(rc.SimStart, rc.Today));
    rc.DaysAfterPlanting = std::max(0, util::DaysBetween(rc.PlantingDate, rc.Today));
    output::DailyOutput(*s);
  }

  // Flushes every daily file so that its content can be read.
  void Close() { output::CloseOutputs(*s); }

  ScratchDir dir;
  CapturedConsole con;
  std::unique_ptr<run::RunState> s;
};

inline std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> v;
  std::istringstream in(ReadFile(path));
  std::string l;
  while (std::getline(in, l)) v.push_back(l);
  return v;
}

// The golden files of the tests, in the source tree.
inline std::string Golden(const std::string& name) {
  return ReadFile(SourceDir() + "/tests/output/golden/" + name);
}

}  // namespace paddy::test

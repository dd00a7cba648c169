// A chemical data file built line by line for the phosphorus tests, and a
// three-layer soil (bottoms 5, 15, 30 cm; mass factors 0.5, 1.2, 2.1 kg P/ha
// per mg P/kg) with the run settings the first day reads.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "control/run_control.h"
#include "input/experiment.h"
#include "phosphorus/phosphorus_state.h"

namespace paddy::phosphorus::test {

constexpr double kBlank = NAN;  // a fraction left blank in its row

// A fraction row: treatment, bottom depth and up to 17 fractions.
inline std::string FractionRow(int treatment, double bottom, std::vector<double> values) {
  char b[64];
  std::snprintf(b, sizeof b, "%2d %5.1f%18s", treatment, bottom, " SAMPLE");
  std::string s = b;
  for (double v : values) {
    if (std::isnan(v)) {
      s += "        ";
    } else {
      std::snprintf(b, sizeof b, " %7.2f", v);
      s += b;
    }
  }
  return s;
}

// A P application row: treatment, date, material, depth (cm), amount (kg/ha).
inline std::string ApplicationRow(int treatment, int date, const char* material, double depth,
                                  double amount) {
  char b[80];
  std::snprintf(b, sizeof b, "%2d %05d %-5s%7s%5.1f%7s%5.1f", treatment, date, material, "", depth, "",
                amount);
  return b;
}

// Columns of the pool matrix (1-based as the file numbers them).
enum Fraction { PiRe = 1, PiBc, PoBc, PiNa, PoNa, PiSo, PoSo, PiH, PiHt, PoHt, Resid, Total };

struct ChemFile {
  std::vector<std::string> fractions, applications;
  // matrix[row - 1][column - 1]: coefficients of pools 1 to 18.
  std::array<std::array<double, 12>, 18> matrix{};
  std::string rateFactor = "1.0";

  // Every fraction goes to one balance pool exactly once; the initial-value
  // rows copy their pools and labile P starts from half of Pi_Re.
  ChemFile() {
    auto set = [&](int row, std::initializer_list<int> columns, double k = 1) {
      for (int c : columns) matrix[row - 1][c - 1] = k;
    };
    for (int row : {2, 3}) set(row, {PiBc, PiNa});
    for (int row : {4, 5}) set(row, {PiSo, PiH, PiHt, Resid});
    set(6, {PiRe});
    set(7, {PiRe}, 0.5);
    for (int row : {8, 9}) set(row, {PoBc, PoNa});
    for (int row : {10, 11}) set(row, {PoSo, PoHt});
  }

  std::string text() const {
    std::string s = "*CHEMICAL DATA: TEST SOIL\n!\n!TR  ZLYR\n!--\n";
    for (const std::string& r : fractions) s += r + "\n";
    s += "-1\n!P APPLICATIONS\n!TR  DATE\n";
    for (const std::string& r : applications) s += r + "\n";
    s += "-1\n!POOL MATRIX\n!POOL\n";
    for (int row = 0; row < 18; ++row) {
      char b[16];
      std::snprintf(b, sizeof b, "POOL%02d      ", row + 1);
      s += b;
      for (double k : matrix[row]) {
        std::snprintf(b, sizeof b, " %7.3f", k);
        s += b;
      }
      s += "\n";
    }
    return s + "!RATE FACTOR\n!\n" + rateFactor + "\n";
  }
};

constexpr const char* kDataName = "TEST0101.RIC";

struct Run {
  control::RunControl rc;
  input::Experiment x;
  explicit Run(char mode = 'N') {
    rc.RunMode = mode;
    rc.SimStart = rc.Today = 1100;
    rc.PhosphorusDataName = kDataName;
    x.TreatmentNumber = 1;
    x.CropCode = "RI";
    input::SoilProfile& soil = x.Soil;
    soil.LayerCount = 3;
    const real thickness[] = {5, 10, 15}, density[] = {1.0f, 1.2f, 1.4f};
    for (int L = 1; L <= 3; ++L) {
      soil.LayerThickness[L] = thickness[L - 1];
      soil.BulkDensity[L] = density[L - 1];
      soil.LayerBottom[L] = (L == 1 ? 0 : soil.LayerBottom[L - 1]) + thickness[L - 1];
    }
  }
};

}  // namespace paddy::phosphorus::test

// A small experiment file written for the reader tests: a transplanted rice
// crop on a three-layer clay, with one record in most lists.
#pragma once

#include <string>

namespace paddy::test {

// Returns the text of one small but complete experiment file in fixed columns, the starting point
// of the reader tests. They split it into lines, replace, insert or remove a few, and read the
// result, so a case differs from a readable file only in what it tests. Blanks matter as much as
// digits: in the treatment line, columns 1-3 give treatment 3, and the digits 1, 2 and 3 stand in
// columns 4, 6 and 8. Tests find lines by fixed index as well as by prefix, so a line added or
// moved here changes indices and expected error lines there.
inline std::string ExperimentText() {
  return R"(*EXPERIMENT:   READER TEST                                  0
! hand-written for the experiment reader tests
MODEL          TESTCROP
DATA FILE      ABCD0101.RIX
MEASURED       ABCD0101.RIA
PEST PROGR     ABCD0101.RIT
SPECIES        RICE0101.SPE
NOT USED       UNUSED01.DAT
NOT USED       UNUSED02.DAT
PEST PARAM     RICE0101.PST
NOT USED       UNUSED03.DAT
WEATHER        WXST0101.WTH
OUTPUT         OVERVIEW
*SIMULATION CONTROL
GENERAL            2     1     S 01020  1234 READER TEST RUN               M
PROCESSES          Y     Y     N     N     N     N     N     N
METHODS            M     M     M     R     S     C     R     1
MANAGEMENT         R     A     R     R     M
OUTPUTS            N     Y     Y     1     Y     N     Y     N     N     N     Y     N     N
!AUTOMATIC MANAGEMENT
PLANTING       01015 01060   40.  100.   30.   40.   10.
IRRIGATION       30.   50.  100. XX000 IR001  12.0 0.900
NITROGEN         30.   50.    5. FE005 XX000
RESIDUES        100.     1   20.
HARVEST            3 01200   90.   10.
*EXPERIMENT
   ABCD0101 RI READER TEST EXPERIMENT
*TREATMENT
  31 2 3 TEST TREATMENT
*CULTIVAR
   RI TC0001 TEST CULTIVAR
*FIELD
   TSTF0001 WXST0001    0.    0. 00000    0.  100. C     XX000    0. TS00000001
          14.00000       121.00000     20.00               0.0    0.   0.0   0.0
*INITIAL CONDITIONS
   RI    01020  300.    1.  1.00  1.00 150.0  500.  0.90  0.00   40.   10.
     10.  .400   1.2   2.1
     30.  .410   1.1   2.0
     60.  .420   1.0   1.9
*PLANTING DETAILS
   01025     0  75.0  25.0     T     H  0.20    0.    3.    0.   21.   27.    3.    0.
*IRRIGATION
   0.800   25.   40.    0. XX000 IR001  15.0
   01021 IR010    0.     0
   01025 IR009  100.     7
   01025 IR003   50.     0
*FERTILIZERS
   01025 FE005 AP002    5.   40.    0.    0.    0.    0. XX000
*RESIDUES AND OTHER ORGANIC MATERIALS
   01020 XX001 1000.  0.80  0.00  0.00   50.   10. RI002
*CHEMICALS
*TILLAGE
   01021 TI002    10.
*ENVIRONMENT MODIFICATIONS
   01030 A 1.0 M 1.1 S 0.5 R20.0 M 0.9 A 50. M 1.0 A 0.0
*HARVEST DETAILS
   01190    06 XX00H XX001   80.   20.
*SOIL
 TS00000001  HAND-MADE   C       60. TEST CLAY
@SITE                                      TEST SITE
SURFACE 0.14   6.0  0.30   85.  1.00  0.84
   10.        .250  .400  .500 1.000  0.50  1.30  1.50 -99.0 -99.0 -99.0  0.12   5.5 -99.0   1.0   0.5
   30.        .260  .410  .490 0.600  0.20  1.40  1.00 -99.0 -99.0 -99.0  0.09   6.0 -99.0   1.0   0.5
   60.        .270  .420  .480 0.300  0.10  1.50  0.50 -99.0 -99.0 -99.0  0.05   6.5 -99.0   1.0   0.5
   0.
   10.  -99.  -99.  -99.  -99.  -99.
   30.  -99.  -99.  -99.  -99.  -99.
   60.  -99.  -99.  -99.  -99.  -99.
*CULTIVAR COEFFICIENTS
TC0001 TEST CULTIVAR    XX0001 450.0  80.0 400.0  12.5  55.0 .0240  1.00  1.00
)";
}

}  // namespace paddy::test

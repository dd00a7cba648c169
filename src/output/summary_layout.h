// The column codes and the record of SUMMARY.OUT, shared by its writer and by
// the readers that gather the season values of many runs.
#pragma once

#include "util/layout.h"

namespace paddy::output {

inline constexpr util::Layout kSummaryCodes{
    "'@RP TN ROC CR TNAM',16X,'FNAM      SDAT','  PDAT  ADAT  MDAT  HDAT  DWAP  CWAM  HWAM  HWAH  BWAH',"
    "'  HWUM  H#AM  H#UM  IR#M  IRCM  PRCM  ETCM  ROCM  DRCM','  SWXM  NI#M  NICM  NFXM  NUCM  NLCM  NIAM  "
    "CNAM  GNAM',"
    "'  RECM  ONAM  OCAM  PO#M  POCM  CPAM  SPAM'"};
inline constexpr util::Layout kSummaryRecord{
    "I3,I3,1X,3(I1),1X,A2,1X,A19,1X,A8,5(1X,I5),7(1X,I5),1X,F5.1,22(1X,I5)"};

}  // namespace paddy::output

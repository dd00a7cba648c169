#!/bin/sh
# Three dry seasons of upland rice chained through the hand-over file: each
# invocation in run mode Q starts from the soil state, the residues and the
# weather generator's seeds that the season before left in TMP.DAT, and
# writes TMP.DAT again for the next one.
#
#   sh examples/chain/run-chain.sh [WORKDIR]
#
# WORKDIR (default: chain-run) is made when missing; the hand-over and the
# output files of an earlier chain there are removed first. The program is
# `paddy` on the PATH, or the one named by $PADDY.
set -e
here=$(cd "$(dirname "$0")" && pwd)
program=${PADDY:-paddy}
# A relative path to the program holds from here, not from the work directory.
case $program in
  /*) ;;
  */*) program="$(cd "$(dirname "$program")" && pwd)/$(basename "$program")" ;;
esac
work=${1:-chain-run}
mkdir -p "$work"
cp -L "$here/TLCH0101.RIX" "$here/TLCH0101.RIC" "$here/TLOWCLIM.CLI" "$here/CHEMICAL.PAR" "$work/"
cd "$work"
# A new chain: no hand-over and no output of an earlier chain (the program
# appends to its output files).
rm -f TMP.DAT TMP.DAT.tmp ./*.OUT
for season in 1 2 3; do
  echo "Season $season"
  "$program" TLCH0101.RIX I Q 1 </dev/null
done
echo "Three seasons in $(pwd): SUMMARY.OUT has one line per season, TMP.DAT the soil after the third."

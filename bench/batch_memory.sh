#!/usr/bin/env bash
# Peak memory of preparing a batch for a cluster: `paddy batch --emit
# parallel` (or slurm) on run tables of the bundled example of growing size,
# each row a planting date, a first fertilizer amount and a shift of every
# date, with distinct values so that no row's experiment is like another's.
# Reports the wall time and the maximum resident set size that
# /usr/bin/time -v gives for each size; the memory of preparation should not
# grow with the number of runs. The batch's directory is removed after each
# size (a million runs take some 16 GB of small files).
#   bash bench/batch_memory.sh [sizes] [emit] [jobs] [paddy]
#   e.g. bash bench/batch_memory.sh "10000 100000 1000000" parallel 2
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sizes="${1:-10000 100000}"
emit="${2:-parallel}"
jobs="${3:-2}"
paddy="${4:-}"
if [ -z "$paddy" ]; then
  cmake --preset release -S "$root" >/dev/null
  cmake --build --preset release >/dev/null
  paddy="$root/build/release/paddy"
fi
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time) is needed: apt-get install time" >&2; exit 2; }
work="$root/build/bench-batch-memory"
rm -rf "$work"
mkdir -p "$work"
cd "$work"

echo "emit $emit, $jobs threads of preparation, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s  %10s  %12s\n' "runs" "wall (s)" "max RSS (MB)"
for n in $sizes; do
  table="runs-$n.csv"
  # Planting days 10..49 of 2001, 1000 fertilizer amounts, shifts of -20..20 days.
  awk -v n="$n" 'BEGIN {
    print "name,planting.date,fertilizer.1.amount,shift.days"
    for (i = 1; i <= n; i++) printf "r%07d,%05d,%.1f,%d\n", i, 1010 + i % 40, 20 + (i % 1000) / 10, (i % 41) - 20
  }' > "$table"
  rm -rf out
  /usr/bin/time -v -o time.txt "$paddy" batch "$root/examples/lowland/TLDS0101.RIX" "$table" --emit "$emit" \
    --jobs "$jobs" --out out > console.txt
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)
  printf '%9d  %10.1f  %12s\n' "$n" "$wall" "$rss"
  # The signature of what was prepared: the job file's size and the last run's experiment.
  echo "  signature: $(wc -l < out/parallel-jobs.txt 2>/dev/null || wc -l < out/slurm-array.sh) job lines," \
    "$(cksum < "out/r$(printf %07d "$n")/TLDS0101.RIX" | cut -d' ' -f1) last experiment"
  rm -rf out "$table"
done

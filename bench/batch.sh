#!/usr/bin/env bash
# Scaling of `paddy batch`: a table of 1,000 variants of the bundled example
# (planting date, plant population and the first fertilizer amount) run with
# 1, 2, 4, ... jobs up to the machine's cores. Prints the wall time of the
# whole command (table check, preparation, runs, summary) and runs per second,
# and the speed-up against one job. Each job count is timed `reps` times and
# the fastest kept, since other work on the machine only ever slows a run.
#   bash bench/batch.sh [runs] [max jobs] [reps]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-1000}"
max="${2:-$(nproc)}"
reps="${3:-3}"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >/dev/null
paddy="$root/build/release/paddy"
work="$root/build/bench-batch"
rm -rf "$work"
mkdir -p "$work"
table="$work/variants.csv"
echo "name,planting.date,planting.plant_population,fertilizer.1.amount" > "$table"
for i in $(seq 1 "$runs"); do
  printf 'v%04d,%05d,%.1f,%d\n' "$i" $((1023 + i % 30)) "$(echo "50 + ($i % 7) * 5" | bc)" $((20 + i % 50)) >> "$table"
done
cd "$work"
echo "$runs runs, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
one=""
jobs=1
while [ "$jobs" -le "$max" ]; do
  ms=""
  for r in $(seq 1 "$reps"); do
    rm -rf out
    t0=$(date +%s%N)
    "$paddy" batch "$root/examples/lowland/TLDS0101.RIX" "$table" --jobs "$jobs" --out out >/dev/null
    t1=$(date +%s%N)
    t=$(( (t1 - t0) / 1000000 ))
    if [ -z "$ms" ] || [ "$t" -lt "$ms" ]; then ms="$t"; fi
  done
  rate=$(echo "scale=1; $runs * 1000 / $ms" | bc)
  [ -z "$one" ] && one="$rate"
  speedup=$(echo "scale=2; $rate / $one" | bc)
  printf '%3d jobs  %7.2f s  %8.1f runs/s  speed-up %5.2f  (%.0f %% of %d x one job)\n' \
    "$jobs" "$(echo "scale=3; $ms / 1000" | bc)" "$rate" "$speedup" "$(echo "100 * $speedup / $jobs" | bc -l)" "$jobs"
  jobs=$((jobs * 2))
done

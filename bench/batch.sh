#!/usr/bin/env bash
# Runs per second of `paddy batch`, through the library on threads against a
# process per run: a table of 1,000 variants of the bundled example
# (planting date, plant population and the first fertilizer amount) run with
# 1, 2, 4 and 8 threads (--threads) and as many jobs (--jobs). Each time is
# the wall time of the whole command (table check, preparation, runs,
# summary), the fastest of `reps`, since other work on the machine only ever
# slows a run; the speed-up is against the same route at 1. The two routes'
# summaries are compared, so that a faster route that computes something
# else is caught.
#   bash bench/batch.sh [runs] [counts] [reps]      e.g. bash bench/batch.sh 1000 "1 2 4 8" 3
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-1000}"
counts="${2:-1 2 4 8}"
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

# The fastest wall time (ms) of `reps` batches with the option given.
best() {
  local ms="" t0 t1 t
  for _ in $(seq 1 "$reps"); do
    rm -rf out
    t0=$(date +%s%N)
    "$paddy" batch "$root/examples/lowland/TLDS0101.RIX" "$table" "$@" --out out >/dev/null
    t1=$(date +%s%N)
    t=$(( (t1 - t0) / 1000000 ))
    if [ -z "$ms" ] || [ "$t" -lt "$ms" ]; then ms="$t"; fi
  done
  echo "$ms"
}

echo "$runs runs, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%5s  %12s %8s  %12s %8s  %9s\n' "N" "processes/s" "speed-up" "in-process/s" "speed-up" "in/proc"
one_p="" one_t=""
for n in $counts; do
  ms_p=$(best --jobs "$n")
  cp out/summary.csv summary-processes.csv
  ms_t=$(best --threads "$n")
  cmp -s out/summary.csv summary-processes.csv || { echo "the routes' summaries differ at $n" >&2; exit 1; }
  rate_p=$(echo "scale=1; $runs * 1000 / $ms_p" | bc)
  rate_t=$(echo "scale=1; $runs * 1000 / $ms_t" | bc)
  [ -z "$one_p" ] && one_p="$rate_p" && one_t="$rate_t"
  printf '%5d  %12.0f %8.2f  %12.0f %8.2f  %8.2fx\n' "$n" "$rate_p" "$(echo "$rate_p / $one_p" | bc -l)" \
    "$rate_t" "$(echo "$rate_t / $one_t" | bc -l)" "$(echo "$rate_t / $rate_p" | bc -l)"
done
# The signature of what was simulated: the yield and the maturity date of the first variant.
echo "signature: $(awk -F, 'NR == 1 { for (i = 1; i <= NF; i++) c[$i] = i } NR == 2 { print $1, "HWAM", $c["HWAM"], "MDAT", $c["MDAT"] }' out/summary.csv)"

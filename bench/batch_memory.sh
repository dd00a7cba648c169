#!/usr/bin/env bash
# Peak memory of a batch on run tables of the bundled example of growing
# size, each row a planting date, a first fertilizer amount and a shift of
# every date, with distinct values so that no row's experiment is like
# another's. The route is a preparation for a cluster (`--emit parallel` or
# `slurm`, N threads of preparation), the runs through the library
# (`threads`: --threads N) or a process per run (`jobs`: --jobs N); the runs
# themselves use the example with only its SUMMARY.OUT written, so that a
# million of them fit on the disk. Reports the wall time and the maximum
# resident set size that /usr/bin/time -v gives for each size; the memory of
# a batch should not grow with the number of runs. The batch's directory is
# removed after each size (a million prepared runs take some 16 GB of small
# files).
#   bash bench/batch_memory.sh [sizes] [route] [N] [paddy]
#   e.g. bash bench/batch_memory.sh "10000 100000 1000000" parallel 2
#        bash bench/batch_memory.sh "10000 100000" threads 4
#        bash bench/batch_memory.sh 1000000 range 4
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
sizes="${1:-10000 100000}"
route="${2:-parallel}"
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
base="$root/examples/lowland/TLDS0101.RIX"
case "$route" in
  parallel | slurm) how=(--emit "$route" --jobs "$jobs") ;;
  threads) how=(--threads "$jobs") ;;
  jobs) how=(--jobs "$jobs") ;;
  range) per_task="${PER_TASK:-1000}"; how=(--emit parallel --jobs "$jobs" --per-task "$per_task") ;;
  *) echo "the route is parallel, slurm, threads, jobs or range, not $route" >&2; exit 2 ;;
esac
if [ "$route" = threads ] || [ "$route" = jobs ] || [ "$route" = range ]; then
  # The example with every output but SUMMARY.OUT switched off.
  mkdir base
  cp "$root"/examples/lowland/* base/
  sed -i 's/^OUTPUTS .*/OUTPUTS            N     N     Y     1     N     N     N     N     N     N     N     N     N/' \
    base/TLDS0101.RIX
  base="$work/base/TLDS0101.RIX"
fi

echo "$route, $jobs threads or jobs, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%9s  %10s  %12s\n' "runs" "wall (s)" "max RSS (MB)"
for n in $sizes; do
  table="runs-$n.csv"
  # Planting days 10..49 of 2001, 1000 fertilizer amounts, shifts of -20..20 days.
  awk -v n="$n" 'BEGIN {
    print "name,planting.date,fertilizer.1.amount,shift.days"
    for (i = 1; i <= n; i++) printf "r%07d,%05d,%.1f,%d\n", i, 1010 + i % 40, 20 + (i % 1000) / 10, (i % 41) - 20
  }' > "$table"
  rm -rf out
  status=0
  /usr/bin/time -v -o time.txt "$paddy" batch "$base" "$table" "${how[@]}" --out out > console.txt || status=$?
  # Some rows' shifted seasons run past the weather: the batch ends with 1.
  [ "$status" -le 1 ] || { echo "the batch ended with $status" >&2; tail -3 console.txt >&2; exit 1; }
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)
  printf '%9d  %10.1f  %12s\n' "$n" "$wall" "$rss"
  if [ "$route" = range ]; then
    first=$(( (n - 1) / per_task * per_task + 1 ))
    for program in "$paddy" ${RANGE_ALSO:-}; do
      status=0
      /usr/bin/time -v -o time.txt "$program" batch --range out "$first" "$n" > console.txt || status=$?
      [ "$status" -le 1 ] || { echo "the range ended with $status" >&2; tail -3 console.txt >&2; exit 1; }
      wall=$(awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, p, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + p[i]; print s }' time.txt)
      rss=$(awk -F': ' '/Maximum resident set size/ { printf "%.1f", $2 / 1024 }' time.txt)
      printf '%9s  %10.2f  %12s   --range %d %d (its last task) by %s\n' "" "$wall" "$rss" "$first" "$n" "$program"
      # The signature of the task: its failed runs, and the last run's status.
      echo "  signature: $(grep -c ': failed' console.txt || true) runs failed," \
        "$(cksum < "out/r$(printf %07d "$n")/batch-status.txt" | cut -d' ' -f1) last status"
    done
  fi
  if [ -f out/summary.csv ]; then
    # The signature of what ran: the summary's size and checksum, and the runs that succeeded.
    echo "  signature: $(wc -l < out/summary.csv) summary lines, $(cksum < out/summary.csv | cut -d' ' -f1)" \
      "summary checksum; $(grep 'runs succeeded' console.txt | cut -d';' -f1)"
  else
    # The signature of what was prepared: the job file's size and the last run's experiment.
    echo "  signature: $(wc -l < out/parallel-jobs.txt 2>/dev/null || wc -l < out/slurm-array.sh) job lines," \
      "$(cksum < "out/r$(printf %07d "$n")/TLDS0101.RIX" | cut -d' ' -f1) last experiment"
  fi
  rm -rf out "$table"
done

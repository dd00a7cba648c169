#!/usr/bin/env bash
# Times whole runs of the program, process start included: the bundled
# example's season, and a 30-year sequence of it (the weather file repeated
# with its year digits moved), and the season again with nitrogen switched
# off, to show what the soil, crop and flood-water N cost. Prints the median
# and spread of the wall time over repeated runs, and the peak resident memory.
#   bash bench/bench.sh [repetitions]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
reps="${1:-30}"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >/dev/null
paddy="$root/build/release/paddy"
work="$root/build/bench"
rm -rf "$work"
mkdir -p "$work/season" "$work/sequence" "$work/season-n-off"
cp -L "$root"/examples/lowland/* "$work/season/"
cp -L "$root"/examples/lowland/* "$work/season-n-off/"
cp -L "$root"/examples/lowland/* "$work/sequence/"
# The sequence: 30 years, one weather file per year.
wth=$(ls "$root"/examples/lowland/*.WTH | head -1)
base=$(basename "$wth")
for y in $(seq 1 30); do
  yy=$(printf '%02d' "$y")
  name="${base:0:4}${yy}${base:6}"
  sed -E "s/^01([0-9]{3} )/${yy}\1/" "$wth" > "$work/sequence/$name"
done
exp=$(basename "$(ls "$root"/examples/lowland/*.RIX | head -1)")
sed -i -E '15s/^(GENERAL {11}) 1/\130/' "$work/sequence/$exp"
sed -i -E '16s/^(PROCESSES {10}Y {5})Y/\1N/' "$work/season-n-off/$exp"

measure() {  # dir, label
  local dir="$1" label="$2"
  cd "$dir"
  local times=()
  for i in $(seq 1 "$reps"); do
    rm -f ./*.OUT
    local t0 t1
    t0=$(date +%s%N)
    "$paddy" "$exp" I N 1 </dev/null >/dev/null
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  rm -f ./*.OUT
  local rss
  rss=$( { /usr/bin/time -f '%M' "$paddy" "$exp" I N 1 </dev/null >/dev/null; } 2>&1 | tail -1 )
  printf '%s\n' "${times[@]}" | sort -n | awk -v label="$label" -v rss="$rss" '
    { t[NR] = $1 }
    END {
      n = NR; med = (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2
      q1 = t[int((n + 3) / 4)]; q3 = t[int((3 * n + 1) / 4)]
      printf "%-22s median %8.2f ms   quartiles %8.2f .. %8.2f ms   min %8.2f   max %8.2f   peak RSS %s KiB   (%d runs)\n",
        label, med / 1000, q1 / 1000, q3 / 1000, t[1] / 1000, t[n] / 1000, rss, n
    }'
}

measure "$work/season" "one season"
measure "$work/season-n-off" "one season, N off"
measure "$work/sequence" "30-year sequence"

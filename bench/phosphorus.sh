#!/usr/bin/env bash
# Times the cost of phosphorus: whole runs of the bundled example's season and
# of a 30-year sequence of it, with phosphorus simulated as the example has
# it and with its switch turned off, everything else alike. Prints the median
# wall time of each over repeated runs and the ratio on/off.
#   bash bench/phosphorus.sh [repetitions]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
reps="${1:-30}"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >/dev/null
paddy="$root/build/release/paddy"
work="$root/build/bench-phosphorus"
rm -rf "$work"
exp=$(basename "$(ls "$root"/examples/lowland/*.RIX | head -1)")
wth=$(ls "$root"/examples/lowland/*.WTH | head -1)
base=$(basename "$wth")
for run in season-on season-off sequence-on sequence-off; do
  mkdir -p "$work/$run"
  cp -L "$root"/examples/lowland/* "$work/$run/"
  case "$run" in
    *-off) sed -i -E '16s/^(PROCESSES.{28})Y/\1N/' "$work/$run/$exp" ;;
  esac
  case "$run" in
    sequence-*)
      for y in $(seq 1 30); do
        yy=$(printf '%02d' "$y")
        sed -E "s/^01([0-9]{3} )/${yy}\1/" "$wth" > "$work/$run/${base:0:4}${yy}${base:6}"
      done
      sed -i -E '15s/^(GENERAL {11}) 1/\130/' "$work/$run/$exp" ;;
  esac
done

median() {  # dir -> median wall time in microseconds
  cd "$1"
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
  printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { n = NR; print (n % 2) ? t[(n + 1) / 2] : (t[n / 2] + t[n / 2 + 1]) / 2 }'
}

for what in season sequence; do
  on=$(median "$work/$what-on")
  off=$(median "$work/$what-off")
  awk -v w="$what" -v on="$on" -v off="$off" -v n="$reps" 'BEGIN {
    printf "%-9s P on median %8.2f ms   P off median %8.2f ms   on/off %.2f   (%d runs each)\n", w, on / 1000, off / 1000, on / off, n }'
done

#!/usr/bin/env bash
# Times whole runs of the program, process start included: the bundled
# example's season, and a 30-year sequence of it (the weather file repeated
# with its year digits moved), and the season again with nitrogen switched
# off, to show what the soil, crop and flood-water N cost. Each is timed
# against the floor, in turn (A B A B ...): the medians of both, their ratio,
# and the program's peak resident memory.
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

# The timing driver and the floor: the least any program must do for the
# same run (start a process, read each of the same input files once, write
# the same output bytes through stdio).
bin="$work/bin"
mkdir -p "$bin"
cc -O2 -o "$bin/abtime" "$root/bench/abtime.c"
cc -O2 -o "$bin/floor" "$root/bench/floor.c"

# What each timed run must simulate: seasons, their summed yield (HWAM,
# kg/ha) and summed days from the first simulated day to harvest, read from
# SUMMARY.OUT. A benchmark of a run that simulates something else (an
# example changed, a switch not taking) stops instead of printing times.
declare -A expected=(
  ["one season"]="seasons 1, yield 7110 kg/ha, days 106"
  ["one season, N off"]="seasons 1, yield 8306 kg/ha, days 106"
  ["30-year sequence"]="seasons 30, yield 213300 kg/ha, days 3180"
)
signature() {  # SUMMARY.OUT -> "seasons N, yield Y kg/ha, days D"
  awk '
    /^@/ { hw = index($0, "HWAM") + 3
           sd = index($0, "SDAT") + 3; hd = index($0, "HDAT") + 3; next }
    hw > 3 && /^ *[0-9]/ {
      n++; y += substr($0, hw - 5, 6) + 0
      s = substr($0, sd - 5, 6) + 0; h = substr($0, hd - 5, 6) + 0
      d += (h % 1000) - (s % 1000) + 1
    }
    END { printf "seasons %d, yield %d kg/ha, days %d\n", n, y, d }' "$1"
}

measure() {  # dir, label
  local dir="$1" label="$2"
  cd "$dir"
  rm -f ./*.OUT
  local inputs=(*)
  # The program's own output bytes are what the floor copies.
  "$paddy" "$exp" I N 1 </dev/null >/dev/null
  local got
  got=$(signature SUMMARY.OUT)
  if [ "$got" != "${expected[$label]}" ]; then
    echo "$label: the run simulated $got, not ${expected[$label]}" >&2
    exit 1
  fi
  echo "$label: $got"
  mkdir -p written
  local outs=() pairs=()
  for f in *.OUT; do
    mv "$f" "written/$f"
    outs+=("$f")
    pairs+=("written/$f:$f")
  done
  local list
  list=$(IFS=,; echo "${outs[*]}")
  "$bin/abtime" "$label" "$reps" "$list" -- "$paddy" "$exp" I N 1 -- "$bin/floor" "${inputs[@]}" -- "${pairs[@]}"
  for f in "${outs[@]}"; do
    cmp -s "$f" "written/$f" || { echo "the floor wrote $f differently" >&2; exit 1; }
  done
  rm -f ./*.OUT
  local rss
  rss=$( { /usr/bin/time -f '%M' "$paddy" "$exp" I N 1 </dev/null >/dev/null; } 2>&1 | tail -1 )
  printf '%-18s peak RSS %s KiB\n' "$label" "$rss"
  rm -f ./*.OUT
}

measure "$work/season" "one season"
measure "$work/season-n-off" "one season, N off"
measure "$work/sequence" "30-year sequence"

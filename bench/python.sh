#!/usr/bin/env bash
# Seasons a second from Python against C++: bench/seasons.sh's count of the
# library in memory and the same seasons through paddy.simulate_many, on one
# thread and on every core, taken in turns three times (the best of each
# counts, so that other work on the machine weighs less), and the share of
# the C++ rate that Python keeps.
#   bash bench/python.sh [seasons per table, 60000] [threads ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seasons="${1:-60000}"
shift || true
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 "$(nproc)")
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release --target paddy_seasons paddy_python >/dev/null
cxx="" py=""
for round in 1 2 3; do
  c=$("$root/build/release/paddy_seasons" "$root/examples/lowland/TLDS0101.RIX" 2 "${threads[@]}")
  p=$(PYTHONPATH="$root/python:$root/build/release/python" /usr/bin/python3 "$root/bench/simulate_many.py" \
    "$seasons" "${threads[@]}")
  if [ "$(echo "$c" | head -1)" != "$(echo "$p" | head -1)" ]; then
    echo "bench: Python simulated something else than C++:" >&2
    printf '%s\n%s\n' "$c" "$p" >&2
    exit 1
  fi
  [ "$round" -gt 1 ] || echo "$c" | head -1
  cxx+="$c"$'\n' py+="$p"$'\n'
done
best() { awk -v t="$2" '$1 == "threads" && $2 == t":" && $3 > m {m = $3} END {print m}' <<<"$1"; }
for t in "${threads[@]}"; do
  c=$(best "$cxx" "$t")
  p=$(best "$py" "$t")
  shifted=$(awk -v t="$t" '$1 == "threads" && $2 == t":" && $11 > m {m = $11} END {print m}' <<<"$py")
  awk -v t="$t" -v c="$c" -v p="$p" -v s="$shifted" 'BEGIN {
    printf "threads %3d: C++ %6.0f seasons/s, simulate_many %6.0f (%.0f %% of C++); a table of shift.days rows %6.0f\n",
      t, c, p, 100 * p / c, s }'
done

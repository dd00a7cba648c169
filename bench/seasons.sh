#!/usr/bin/env bash
# Seasons a second in memory through the library: the bundled example (N and
# P on, no daily variables kept, no output files) on one thread and on every
# core, with the peak memory. The first line is the signature of what was
# simulated; a run that simulates something else stops the benchmark.
#   bash bench/seasons.sh [seconds per point] [threads ...]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-3}"
shift || true
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release --target paddy_seasons >/dev/null
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 "$(nproc)")
out=$("$root/build/release/paddy_seasons" "$root/examples/lowland/TLDS0101.RIX" "$seconds" "${threads[@]}")
echo "$out"
expected="signature: seasons 1, yield 7110 kg/ha, days 106"
if [ "$(echo "$out" | head -1)" != "$expected" ]; then
  echo "bench: the example simulated something else (expected: $expected)" >&2
  exit 1
fi

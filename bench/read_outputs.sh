#!/usr/bin/env bash
# Times the Python reader on the outputs of a 30-year sequence of the bundled
# example (the weather file repeated with its year digits moved, as in
# bench.sh): reading GROWTH.OUT, WATER.OUT and the whole run directory, the
# median of repeated reads in one process, and the rows read.
#   bash bench/read_outputs.sh [repetitions]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
reps="${1:-20}"
cmake --preset release -S "$root" >/dev/null
cmake --build --preset release >/dev/null
work="$root/build/bench-read"
rm -rf "$work"
mkdir -p "$work"
cp -L "$root"/examples/lowland/* "$work/"
wth=$(ls "$root"/examples/lowland/*.WTH | head -1)
base=$(basename "$wth")
for y in $(seq 1 30); do
  yy=$(printf '%02d' "$y")
  sed -E "s/^01([0-9]{3} )/${yy}\1/" "$wth" > "$work/${base:0:4}${yy}${base:6}"
done
exp=$(basename "$(ls "$root"/examples/lowland/*.RIX | head -1)")
sed -i -E '15s/^(GENERAL {11}) 1/\130/' "$work/$exp"
(cd "$work" && "$root/build/release/paddy" "$exp" I N 1 </dev/null >/dev/null)
PYTHONPATH="$root/python" /usr/bin/python3 - "$work" "$reps" <<'PY'
import statistics, sys, time
import paddy
work, reps = sys.argv[1], int(sys.argv[2])
for label, read in [
    ("GROWTH.OUT", lambda: paddy.read(f"{work}/GROWTH.OUT")),
    ("WATER.OUT", lambda: paddy.read(f"{work}/WATER.OUT")),
    ("whole directory", lambda: paddy.read_run(work)),
]:
    times = []
    for _ in range(reps):
        t0 = time.perf_counter()
        result = read()
        times.append(time.perf_counter() - t0)
    rows = len(result) if hasattr(result, "shape") else sum(len(t) for t in result.values())
    print(f"{label:16s} median {statistics.median(times) * 1000:7.1f} ms   min {min(times) * 1000:7.1f} ms"
          f"   max {max(times) * 1000:7.1f} ms   {rows} rows ({reps} reads)")
PY

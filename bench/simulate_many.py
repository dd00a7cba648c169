#!/usr/bin/env python3
"""Seasons a second through paddy.simulate_many: the bundled example (N and
P on, no daily values kept) as a table of rows that change nothing, the
work bench/seasons.cpp times in C++, and as a table of planting dates
(shift.days), whose rows' inputs are made on the threads too. Each point is
the best of a few runs of one table.

    PYTHONPATH=python:build/release/python /usr/bin/python3 bench/simulate_many.py [SEASONS] [THREADS ...]
"""

from __future__ import annotations

import os
import sys
import time
from pathlib import Path

import paddy

ROOT = Path(__file__).resolve().parents[1]
EXPERIMENT = ROOT / "examples" / "lowland" / "TLDS0101.RIX"
REPEAT = 3


def rate(base, rows, jobs) -> float:
    best = float("inf")
    for _ in range(REPEAT):
        start = time.perf_counter()
        summary = paddy.simulate_many(base, rows, jobs=jobs)
        best = min(best, time.perf_counter() - start)
        if summary["error"].notna().any():
            sys.exit(f"bench: a run failed: {summary['error'].dropna().iloc[0]}")
    return len(rows) / best


def main() -> int:
    seasons = int(sys.argv[1]) if len(sys.argv) > 1 else 60000
    threads = [int(t) for t in sys.argv[2:]] or [1, os.cpu_count()]
    base = paddy.Inputs.from_files(EXPERIMENT)
    first = paddy.simulate(base)
    y = first.summary.iloc[0]
    print(f"signature: seasons {len(first.summary)}, yield {y['HWAM']} kg/ha, days {(y['HDAT'] - y['SDAT']).days + 1}")
    same = [{}] * seasons
    dates = [{"shift.days": d % 100 - 20} for d in range(seasons)]
    for t in threads:
        n = seasons if t > 1 else max(seasons // 4, 1000)
        a, b = rate(base, same[:n], t), rate(base, dates[:n], t)
        print(f"threads {t:3d}: {a:9.0f} seasons/s unchanged inputs ({1000 / a:.3f} ms a season), "
              f"{b:9.0f} seasons/s with shift.days rows")
        sys.stdout.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())

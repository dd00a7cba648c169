#!/usr/bin/env python3
"""Yield against planting date at several nitrogen rates: a table of runs of
the bundled example (examples/lowland, transplanted irrigated rice of the
2001 dry season at the tropical lowland site) through paddy.simulate_many,
and a chart of grain yield against transplanting date, one line per N rate.

Planting dates are moved with shift.days, which moves the transplanting, the
first simulated day and every dated record of the experiment together, so
that the fertilizer and the floods keep their days after transplanting. The
N rate is split over the experiment's three urea applications in equal
parts (the example gives 40 + 40 + 40 kg N/ha).

    PYTHONPATH=python:build/release/python /usr/bin/python3 examples/python/planting_dates.py
    python3 examples/python/planting_dates.py --out /tmp/dates --days 5 --rates 0 120

Writes planting-dates.csv (one row per run: its name, shift, N rate, the
transplanting date, the maturity date and the yield) and planting-dates.png
into --out (default: beside this script).
"""

from __future__ import annotations

import argparse
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import pandas as pd  # noqa: E402

import paddy  # noqa: E402

HERE = Path(__file__).resolve().parent
EXPERIMENT = HERE.parent / "lowland" / "TLDS0101.RIX"
APPLICATIONS = 3  # the example's urea applications, each a third of the rate
# The weather file covers 2001: the season can start on 1 January at the
# earliest and must be harvested by 31 December.
SHIFTS = range(-20, 201, 10)
RATES = (0, 60, 120, 180)


def table(shifts, rates) -> pd.DataFrame:
    """The run table: one row per planting date and N rate, named by both."""
    rows = []
    for rate in rates:
        for days in shifts:
            row = {"name": f"N{rate:g}_{days:+d}d", "shift.days": days, "rate": rate}
            for k in range(1, APPLICATIONS + 1):
                row[f"fertilizer.{k}.amount"] = rate / APPLICATIONS
            rows.append(row)
    return pd.DataFrame(rows)


def main(argv=None) -> int:
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    p.add_argument("--experiment", default=str(EXPERIMENT), help="the experiment (default: the bundled example)")
    p.add_argument("--out", default=str(HERE), help="directory of the table and the chart")
    p.add_argument("--days", type=int, default=len(SHIFTS), help="how many planting dates, 10 days apart")
    p.add_argument("--rates", type=float, nargs="+", default=list(RATES), help="N rates (kg N/ha)")
    p.add_argument("--jobs", type=int, default=None, help="threads (default: every core)")
    args = p.parse_args(argv)

    runs = table(list(SHIFTS)[: args.days], args.rates)
    # "rate" is this script's own column, not a field of the experiment.
    summary = paddy.simulate_many(args.experiment, runs.drop(columns="rate"), jobs=args.jobs)
    summary.insert(2, "rate", runs["rate"].to_numpy())
    failed = summary[summary["error"].notna()]
    for _, r in failed.iterrows():
        print(f"{r['name']}: {r['error']}", file=sys.stderr)
    done = summary[summary["error"].isna()]

    out = Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    done[["name", "shift.days", "rate", "PDAT", "MDAT", "HWAM"]].to_csv(
        out / "planting-dates.csv", index=False, lineterminator="\n", date_format="%Y-%m-%d")

    fig, ax = plt.subplots(figsize=(7, 4.2), dpi=100)
    for rate, runs_at in done.groupby("rate", sort=True):
        ax.plot(runs_at["PDAT"], runs_at["HWAM"], marker="o", markersize=3, label=f"{rate:g} kg N/ha")
    ax.set_xlabel("transplanting date (2001)")
    ax.set_ylabel("grain yield (kg/ha)")
    ax.set_title(f"{Path(args.experiment).name}: yield by transplanting date and N rate")
    ax.set_ylim(bottom=0)
    ax.grid(True, alpha=0.3)
    ax.legend(title="N rate", fontsize=8, loc="upper left", bbox_to_anchor=(1.01, 1))
    fig.autofmt_xdate()
    fig.tight_layout()
    fig.savefig(out / "planting-dates.png")
    print(f"{len(done)} runs ({len(failed)} failed): {out / 'planting-dates.csv'}, {out / 'planting-dates.png'}")
    return 1 if len(failed) else 0


if __name__ == "__main__":
    sys.exit(main())

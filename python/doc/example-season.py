#!/usr/bin/env python3
"""Draws the README's picture, example-season.png: the growth chart of the
bundled example (examples/lowland) as paddy-plot draws it, from a fresh run
of the program. Beside it, example-season.csv records the numbers the
picture shows, so that a test can tell when the program's output no longer
matches the picture (then run this again).

    python3 python/doc/example-season.py                 # the release build
    PADDY=/path/to/paddy python3 python/doc/example-season.py
"""

from __future__ import annotations

import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
sys.path.insert(0, str(ROOT / "python"))

from paddy import plot  # noqa: E402

EXAMPLE = ROOT / "examples" / "lowland"
EXPERIMENT = "TLDS0101.RIX"
PICTURE = HERE / "example-season.png"
NUMBERS = HERE / "example-season.csv"


def key_numbers(directory) -> list[tuple[str, str, str]]:
    """(quantity, value, unit) of what the picture of a run of the bundled
    example shows: its title, the simulated curves' peaks and ends, and the
    measured points, as the chart draws them."""
    (run,) = plot.runs_of(directory)
    g = run.table("GROWTH")
    lai = g["LAID"].astype(float)
    peak = int(lai.to_numpy().argmax())
    last = g.iloc[-1]
    rows = [
        ("title", run.title, ""),
        ("first day drawn", f"{g['DATE'].iloc[0]:%Y-%m-%d}", "date"),
        ("last day drawn", f"{last['DATE']:%Y-%m-%d}", "date"),
        ("maximum leaf area index", f"{lai.iloc[peak]:.2f}", "m2/m2"),
        ("day of the maximum leaf area index", f"{g['DATE'].iloc[peak]:%Y-%m-%d}", "date"),
        ("maximum tops weight", f"{g['CWAD'].max():.0f}", "kg/ha"),
    ]
    for code, label in plot.WEIGHTS:
        rows.append((f"{label} on the last day", f"{last[code]:.0f}", "kg/ha"))
    fig = plot.growth_chart(run)
    for ax in fig.axes:
        for line in ax.get_lines():
            if line.get_label().startswith("measured"):
                day = plot.mdates.num2date(plot.mdates.date2num(line.get_xdata()[0]))
                rows.append((f"{line.get_label()} (point)", f"{line.get_ydata()[0]:.1f}", "kg/ha" if ax is fig.axes[1] else "m2/m2"))
                rows.append((f"{line.get_label()} (day)", f"{day:%Y-%m-%d}", "date"))
    plot.plt.close(fig)
    return rows


def numbers_text(rows) -> str:
    out = io.StringIO()
    writer = csv.writer(out, lineterminator="\n")
    writer.writerow(["quantity", "value", "unit"])
    writer.writerows(rows)
    return out.getvalue()


def program() -> Path:
    given = os.environ.get("PADDY")
    path = Path(given) if given else ROOT / "build" / "release" / "paddy"
    if not path.is_file():
        sys.exit(f"example-season: {path} is not built (or set PADDY)")
    return path


def main() -> int:
    with tempfile.TemporaryDirectory() as tmp:
        run = Path(tmp) / "lowland"
        shutil.copytree(EXAMPLE, run)
        subprocess.run([str(program()), EXPERIMENT, "I", "N", "1"], cwd=run, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        (r,) = plot.runs_of(run)
        fig = plot.growth_chart(r)
        fig.savefig(PICTURE, dpi=110, bbox_inches="tight", metadata={"Software": None})
        plot.plt.close(fig)
        NUMBERS.write_text(numbers_text(key_numbers(run)), encoding="utf-8")
    print(PICTURE)
    print(NUMBERS)
    return 0


if __name__ == "__main__":
    sys.exit(main())

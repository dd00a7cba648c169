"""paddy-plot: season charts of every run in a run or batch directory.

    paddy-plot scratch/example                  # PNG files in scratch/example/plots
    paddy-plot runs/ --out charts --format svg  # a batch directory

One file per topic and run: growth (leaf area index; dry weights of leaves,
stems, grain, roots and tops, with the measured values of the measured-data
file as points), soil water by layer (depth by date), flood depth with rain
and irrigation, nitrogen (crop N uptake and soil mineral N, when nitrogen is
simulated), stress (the water and nitrogen stress of GROWTH.OUT). A batch
directory also gets one chart of the grain yield of every run. A topic
whose file holds no records is left out, and so is soil water when
WATER.OUT holds the short records. Every input that does not read ends the
command with a one-line message and status 1.
"""

from __future__ import annotations

import argparse
import os
import sys
from dataclasses import dataclass

import matplotlib

matplotlib.use("Agg")

import matplotlib.dates as mdates  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from . import experiment  # noqa: E402
from .reader import FormatError  # noqa: E402
from .rundir import output_files, read_run, run_directories  # noqa: E402

LAYERS_PRINTED = 10
DRY_MATTER_OF_YIELD = 0.86  # measured yields are at 14 % moisture

WEIGHTS = [
    ("LWAD", "leaves"),
    ("SWAD", "stems"),
    ("GWAD", "grain"),
    ("RWAD", "roots"),
    ("CWAD", "tops"),
]
STRESS = [
    ("WSPD", "water, photosynthesis"),
    ("WSGD", "water, expansion growth"),
    ("NSTD", "nitrogen"),
]


@dataclass
class Run:
    """The tables of one run (one season) and what is known about it."""

    tables: dict[str, pd.DataFrame]  # by kind: "GROWTH", "WATER", ...
    title: str
    prefix: str  # file name prefix of its charts
    summary: pd.Series | None = None  # its SUMMARY.OUT record
    measured: pd.Series | None = None  # its row of the measured-data file
    layer_bottoms: list[float] | None = None  # (cm)

    def table(self, kind: str) -> pd.DataFrame | None:
        t = self.tables.get(kind)
        return t if t is not None and len(t) else None


def _float(series) -> np.ndarray:
    return pd.to_numeric(series, errors="coerce").astype(float).to_numpy()


def _dates(ax):
    locator = mdates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))


def _finish(fig, ax, run: Run, topic: str):
    ax.set_xlabel("date")
    fig.suptitle(f"{run.title}: {topic}")
    fig.align_ylabels()
    return fig


# ---------------------------------------------------------------- charts


def growth_chart(run: Run):
    g = run.table("GROWTH")
    fig, (lai, dw) = plt.subplots(2, 1, sharex=True, figsize=(9, 7), height_ratios=[1, 1.6])
    lai.plot(g["DATE"], _float(g["LAID"]), color="tab:green", label="simulated")
    lai.set_ylabel("leaf area index (m²/m²)")
    colors = {"LWAD": "tab:green", "SWAD": "tab:brown", "GWAD": "goldenrod", "RWAD": "tab:gray", "CWAD": "black"}
    for code, label in WEIGHTS:
        if code in g:
            dw.plot(g["DATE"], _float(g[code]), color=colors[code], label=label)
    dw.set_ylabel("dry weight (kg/ha)")
    m = run.measured
    if m is not None:
        start = run.summary["SDAT"] if run.summary is not None else None
        flowering = experiment.measured_date(m.get("ADAT"), start)
        maturity = experiment.measured_date(m.get("MDAT"), start)
        points = [
            (lai, flowering, m.get("LAIM"), "tab:green", "measured maximum"),
            (dw, maturity, m.get("HWAM", np.nan) * DRY_MATTER_OF_YIELD, "goldenrod", "measured grain (dry)"),
            (dw, flowering, m.get("CWAA"), "black", "measured tops at flowering"),
            (dw, maturity, m.get("CWAM"), "black", "measured tops at maturity"),
        ]
        for ax, day, value, color, label in points:
            if day is not None and value is not None and np.isfinite(value):
                marker = "s" if "flowering" in label else "o"
                ax.plot([day], [value], marker, color=color, markeredgecolor="black", label=label)
    for ax in (lai, dw):
        ax.legend(loc="upper left", fontsize="small")
        ax.grid(alpha=0.3)
        _dates(ax)
    return _finish(fig, dw, run, "leaf area and dry weights")


def soil_water_chart(run: Run):
    """Soil water by layer and date; None when WATER.OUT holds no layer (its
    short records stop before the layers)."""
    w = run.table("WATER")
    codes = [f"SW{i}D" for i in range(1, LAYERS_PRINTED)] + ["SW10"]
    codes = [c for c in codes if c in w]
    if run.layer_bottoms:
        count = min(len(run.layer_bottoms), len(codes))
        edges = np.array([0.0] + list(run.layer_bottoms[:count]))
        ylabel = "depth (cm)"
    else:
        # Without the profile, the layers that ever hold water, by number.
        held = [c for c in codes if np.nanmax(_float(w[c])) > 0]
        count = len(held)
        edges = np.arange(count + 1) + 0.5
        ylabel = "soil layer"
    if count == 0:
        return None  # no layer to draw
    values = np.vstack([_float(w[c]) for c in codes[:count]])
    x = mdates.date2num(pd.DatetimeIndex(w["DATE"]).to_pydatetime())
    half = np.diff(x) / 2 if len(x) > 1 else np.array([0.5])
    xedges = np.concatenate(([x[0] - half[0]], x[:-1] + half, [x[-1] + half[-1]]))
    fig, ax = plt.subplots(figsize=(9, 4.5))
    mesh = ax.pcolormesh(mdates.num2date(xedges), edges, values, cmap="viridis_r", shading="flat")
    ax.set_ylim(edges[-1], edges[0])
    ax.set_ylabel(ylabel)
    fig.colorbar(mesh, ax=ax, label="soil water (cm³/cm³)")
    _dates(ax)
    return _finish(fig, ax, run, "soil water by layer")


def _per_record(cumulative: np.ndarray) -> np.ndarray:
    """Amounts since the previous record of a season total."""
    c = np.nan_to_num(cumulative)
    return np.diff(c, prepend=0.0)


def flood_chart(run: Run):
    w = run.table("WATER")
    f = run.table("FLOOD")
    fig, ax = plt.subplots(figsize=(9, 4.5))
    # Flood depth on the left axis when FLOOD.OUT has records (it is written
    # with nitrogen simulated), rain and irrigation as bars.
    bars = ax
    if f is not None:
        ax.plot(f["DATE"], _float(f["FLDP"]), color="tab:blue", label="flood depth", zorder=3)
        ax.set_ylabel("flood depth (mm)")
        bars = ax.twinx()
        ax.set_zorder(bars.get_zorder() + 1)
        ax.patch.set_visible(False)
    else:
        ax.text(0.99, 0.97, "no flood depth: FLOOD.OUT holds no records", transform=ax.transAxes,
                ha="right", va="top", color="gray", fontsize="small")
    dates = pd.DatetimeIndex(w["DATE"])
    step = np.median(np.diff(mdates.date2num(dates.to_pydatetime()))) if len(dates) > 1 else 1
    rain, irrigation = _per_record(_float(w["PREC"])), _per_record(_float(w["IRRC"]))
    bars.bar(dates, rain, width=0.8 * step, color="tab:cyan", label="rain")
    bars.bar(dates, irrigation, width=0.8 * step, bottom=rain, color="tab:orange", alpha=0.8, label="irrigation")
    bars.set_ylabel("rain and irrigation (mm per record)")
    handles = ax.get_legend_handles_labels()[0] + (bars.get_legend_handles_labels()[0] if bars is not ax else [])
    ax.legend(handles=handles, loc="upper left", fontsize="small")
    ax.grid(alpha=0.3)
    _dates(ax)
    return _finish(fig, ax, run, "flood water, rain and irrigation")


def nitrogen_chart(run: Run):
    n = run.table("NITROGEN")
    fig, ax = plt.subplots(figsize=(9, 4.5))
    ax.plot(n["DATE"], _float(n["CNAD"]), color="tab:green", label="crop N uptake")
    ax.plot(n["DATE"], _float(n["NIAD"]), color="tab:brown", label="soil mineral N")
    if "NITD" in n:
        ax.plot(n["DATE"], _float(n["NITD"]), color="tab:brown", ls=":", label="soil nitrate")
        ax.plot(n["DATE"], _float(n["NHTD"]), color="tab:brown", ls="--", label="soil ammonium")
    ax.step(n["DATE"], _float(n["NAPC"]), where="post", color="tab:purple", alpha=0.6, label="fertilizer N applied")
    ax.set_ylabel("nitrogen (kg N/ha)")
    ax.legend(loc="upper left", fontsize="small")
    ax.grid(alpha=0.3)
    _dates(ax)
    return _finish(fig, ax, run, "nitrogen")


def stress_chart(run: Run):
    g = run.table("GROWTH")
    fig, ax = plt.subplots(figsize=(9, 4))
    # Dashes keep lines that lie on one another apart (often all at 0).
    styles = [("tab:blue", "-", 2.5), ("tab:cyan", "--", 1.8), ("tab:green", ":", 1.8)]
    for (code, label), (color, ls, lw) in zip(STRESS, styles):
        if code in g:
            ax.plot(g["DATE"], _float(g[code]), color=color, ls=ls, lw=lw, label=label)
    ax.set_ylim(-0.02, 1.02)
    ax.set_ylabel("stress (1 − factor; 0 none, 1 full)")
    # Below the axes: stress may sit at any level in any part of the season.
    ax.legend(loc="upper center", bbox_to_anchor=(0.5, -0.14), ncol=3, fontsize="small", frameon=False)
    ax.grid(alpha=0.3)
    _dates(ax)
    return _finish(fig, ax, run, "water and nitrogen stress")


def yield_chart(summary: pd.DataFrame):
    """Grain yield of every run of a batch; the bar is the mean over the
    years of a sequence, each year a point."""
    names = list(dict.fromkeys(summary["name"]))
    yields = [_float(summary.loc[(summary["name"] == n).to_numpy(dtype=bool), "HWAM"]) for n in names]
    fig, ax = plt.subplots(figsize=(max(6, 0.5 * len(names) + 2), 4.5))
    ax.bar(range(len(names)), [np.nanmean(v) for v in yields], color="goldenrod", label="mean over years")
    for i, v in enumerate(yields):
        if len(v) > 1:
            ax.plot([i] * len(v), v, ".", color="black")
    ax.set_xticks(range(len(names)), names, rotation=45 if len(names) > 8 else 0, ha="right" if len(names) > 8 else "center")
    ax.set_xlabel("run")
    ax.set_ylabel("grain yield at 14 % moisture (kg/ha)")
    ax.grid(axis="y", alpha=0.3)
    fig.suptitle("Grain yield of the runs")
    fig.tight_layout()
    return fig


TOPICS = [
    ("growth", "GROWTH", growth_chart),
    ("soil-water", "WATER", soil_water_chart),
    ("flood", "WATER", flood_chart),
    ("nitrogen", "NITROGEN", nitrogen_chart),
    ("stress", "GROWTH", stress_chart),
]


# ---------------------------------------------------------------- runs


def _by_kind(tables: dict[str, pd.DataFrame]) -> dict[str, pd.DataFrame]:
    out: dict[str, pd.DataFrame] = {}
    for name, t in tables.items():
        out.setdefault(t.attrs["kind"], t)
    return out


def _summary_row(summary, first_day):
    """The summary record of the run whose season holds first_day."""
    if summary is None or first_day is None or pd.isna(first_day):
        return None
    inside = summary[(summary["SDAT"] <= first_day) & (summary["HDAT"] >= first_day)]
    return inside.iloc[-1] if len(inside) else None


def runs_of(directory, name: str | None = None, tables=None) -> list[Run]:
    """The runs of a run directory (several when runs were appended to its
    daily files), each with its summary record, measured values and layers."""
    tables = _by_kind(tables if tables is not None else read_run(directory))
    summary = tables.get("SUMMARY")
    exp = experiment.find_experiment(directory)
    bottoms = experiment.layer_bottoms(exp) if exp else None
    measured_path = experiment.measured_file(exp) if exp else None
    measured = experiment.read_measured(measured_path) if measured_path else None
    daily = {k: t for k, t in tables.items() if "DATE" in t}
    numbers = sorted({int(r) for t in daily.values() if "run" in t for r in t["run"].unique()}) or [1]
    runs = []
    for number in numbers:
        own = {}
        for k, t in daily.items():
            own[k] = t[t["run"] == number] if "run" in t else t
        first = min((t["DATE"].min() for t in own.values() if len(t)), default=None)
        row = _summary_row(summary, first)
        title = name or os.path.basename(os.path.abspath(directory))
        if row is not None and row.get("TNAM"):
            title += f" ({row['TNAM']})"
        if len(numbers) > 1:
            title += f", run {number}"
        prefix = (f"{name}-" if name else "") + (f"run{number:02d}-" if len(numbers) > 1 else "")
        run = Run(own, title, prefix, summary=row, layer_bottoms=bottoms)
        if measured is not None and row is not None and len(measured) and pd.notna(row["TN"]):
            match = measured[measured["TRNO"] == int(row["TN"])]
            if len(match):
                run.measured = match.iloc[0]
        runs.append(run)
    return runs


def batch_summary(tables: dict[str, pd.DataFrame]) -> pd.DataFrame | None:
    """The summary records of all runs; runs of a batch may write their
    summaries under different output stems."""
    summaries = [t for t in tables.values() if t.attrs["kind"] == "SUMMARY" and len(t)]
    return pd.concat(summaries, ignore_index=True) if summaries else None


def plot_directory(directory, out=None, fmt="png") -> list[str]:
    """Draws the charts of every run of a run or batch directory into out
    (default: DIRECTORY/plots); returns the paths written."""
    out = out or os.path.join(directory, "plots")
    tables = read_run(directory)
    batch = not output_files(directory)  # a directory of run directories
    if batch:
        runs = [r for n in run_directories(directory) for r in runs_of(os.path.join(directory, n), n)]
    else:
        runs = runs_of(directory, tables=tables)
    os.makedirs(out, exist_ok=True)
    written = []

    def save(fig, stem):
        if fig is None:
            return
        path = os.path.join(out, f"{stem}.{fmt}")
        fig.savefig(path, dpi=110, bbox_inches="tight")
        plt.close(fig)
        written.append(path)

    for run in runs:
        for topic, kind, chart in TOPICS:
            if run.table(kind) is not None:
                save(chart(run), run.prefix + topic)
    summary = batch_summary(tables)
    if batch and summary is not None:
        save(yield_chart(summary), "yield")
    return written


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="paddy-plot", description="Draw season charts of the runs in a run directory or a batch directory."
    )
    parser.add_argument("directory", help="a directory where Paddy ran, or a batch directory of runs")
    parser.add_argument("--out", metavar="DIR", help="where to write the charts (default: DIRECTORY/plots)")
    parser.add_argument("--format", choices=("png", "svg"), default="png", help="file format (default: png)")
    args = parser.parse_args(argv)
    try:
        written = plot_directory(args.directory, args.out, args.format)
    except FormatError as e:
        print(f"paddy-plot: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"paddy-plot: {e.filename or args.directory}: {e.strerror or e}", file=sys.stderr)
        return 1
    if not written:
        print(f"paddy-plot: {args.directory}: no daily records to draw", file=sys.stderr)
        return 1
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())

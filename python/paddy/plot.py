"""paddy-plot: season charts of every run in a run or batch directory.

    paddy-plot scratch/example                  # PNG files in scratch/example/plots
    paddy-plot runs/ --out charts --format svg  # a batch directory

One file per topic and run: growth (leaf area index; dry weights of leaves,
stems, grain, roots and tops, with the measured values of the measured-data
file as points), soil water by layer (depth by date), water (flood depth;
rain and irrigation; evapotranspiration, drainage and runoff, in mm per
day), nitrogen (crop N uptake and soil mineral N, when nitrogen is
simulated), stress (the water and nitrogen stress of GROWTH.OUT). A batch
directory also gets the grain yield of its runs against the inputs its run
table varies. A topic whose file holds no records is left out, and so is
soil water when WATER.OUT holds the short records.

The soil layers and the measured values are those of the experiment that
wrote the outputs: in a batch, each run's own experiment; otherwise the
experiment file beside the outputs that the outputs name (the experiment
and treatment in their run headers and in the summary's title and records,
and the output file names that the experiment's output stem gives). When
the outputs do not tell which experiment ran, the charts go without layer
depths and measured values, and the command says why on standard error.
Every input that does not read ends the command with a one-line message and
status 1.
"""

from __future__ import annotations

import argparse
import os
import sys
import warnings
from dataclasses import dataclass

import matplotlib

matplotlib.use("Agg")

import matplotlib.dates as mdates  # noqa: E402
import matplotlib.patches  # noqa: E402
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402
import pandas as pd  # noqa: E402

from . import experiment  # noqa: E402
from .experiment import Experiment, Named  # noqa: E402
from .reader import FormatError  # noqa: E402
from .rundir import (  # noqa: E402
    batch_experiment,
    output_files,
    output_sets,
    read_run,
    run_directories,
    run_headers,
    summary_code,
)
from .study import Study, read_study  # noqa: E402

LAYERS_PRINTED = 10
DRY_MATTER_OF_YIELD = 0.86  # measured yields are at 14 % moisture
SUMMARY_NAME_WIDTH = 8  # the summary prints the first 8 characters of the treatment name
SATURATION_PRINTED = 0.0005  # (cm3/cm3) half the last digit of the printed soil water
YIELD_LABEL = "grain yield at 14 % moisture (kg/ha)"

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


class PlotWarning(UserWarning):
    """Something the charts go without, and why."""


@dataclass
class Run:
    """The tables of one run (one season) and what is known about it."""

    tables: dict[str, pd.DataFrame]  # by kind: "GROWTH", "WATER", ...
    title: str  # names the run: experiment and treatment (and the batch run, the season)
    prefix: str  # file name prefix of its charts
    summary: pd.Series | None = None  # its SUMMARY.OUT record
    measured: pd.Series | None = None  # its row of the measured-data file
    experiment: Experiment | None = None  # the experiment that wrote it
    note: str | None = None  # why the experiment is not known
    balance: dict[str, float] | None = None  # its WBAL.OUT season totals (mm) by item

    def table(self, kind: str) -> pd.DataFrame | None:
        t = self.tables.get(kind)
        return t if t is not None and len(t) else None

    @property
    def layers(self) -> list[experiment.Layer]:
        return self.experiment.layers if self.experiment is not None else []


@dataclass
class WaterScale:
    """The colour scale of soil water, one for every chart of a command."""

    top: float  # (cm3/cm3) the colour of the wettest soil
    why: str  # where the top comes from, for the colour bar


def _float(series) -> np.ndarray:
    return pd.to_numeric(series, errors="coerce").astype(float).to_numpy()


def _dates(ax):
    locator = mdates.AutoDateLocator()
    ax.xaxis.set_major_locator(locator)
    ax.xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))


def _legend(ax, **kw):
    """A legend beside the axes, where it covers no data."""
    ax.legend(loc="upper left", bbox_to_anchor=(1.01, 1.0), borderaxespad=0, fontsize="small", **kw)


def _finish(fig, ax, run: Run, topic: str):
    ax.set_xlabel("date")
    fig.suptitle(f"{run.title}\n{topic}")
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
        start = run.summary["SDAT"] if run.summary is not None else g["DATE"].min()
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
        _legend(ax)
        ax.grid(alpha=0.3)
        _dates(ax)
    return _finish(fig, dw, run, "leaf area and dry weights")


def _soil_water_codes(w: pd.DataFrame) -> list[str]:
    codes = [f"SW{i}D" for i in range(1, LAYERS_PRINTED)] + ["SW10"]
    return [c for c in codes if c in w]


def _drawn_layers(run: Run) -> tuple[list[str], np.ndarray, str]:
    """The soil water columns drawn and the edges of their layers: depths
    (cm) of the experiment's layers, or layer numbers without a profile
    (then the layers that ever hold water)."""
    w = run.table("WATER")
    codes = _soil_water_codes(w)
    if run.layers:
        count = min(len(run.layers), len(codes))
        return codes[:count], np.array([0.0] + [x.bottom for x in run.layers[:count]]), "depth (cm)"
    held = [c for c in codes if np.nanmax(_float(w[c])) > 0]
    return held, np.arange(len(held) + 1) + 0.5, "soil layer (no soil profile found)"


def soil_water_scale(runs: list[Run]) -> WaterScale:
    """One colour scale for the soil water of all the runs: from 0 to the
    highest saturation of the soil layers drawn (layers of one profile
    saturate at different contents: a saturated layer of lower saturation
    shows a lighter colour, and the colour bar marks each layer's
    saturation). Without any soil profile, up to the wettest layer drawn."""
    saturations = [x.saturation for r in runs if r.table("WATER") is not None for x in r.layers[:LAYERS_PRINTED]]
    if saturations:
        return WaterScale(max(saturations), "0 to the highest saturation of the soil layers drawn")
    wettest = [
        np.nanmax(_float(r.table("WATER")[c]))
        for r in runs
        if r.table("WATER") is not None
        for c in _drawn_layers(r)[0]
    ]
    top = max(wettest, default=0.0)
    return WaterScale(top if top > 0 else 1.0, "0 to the wettest layer drawn (no soil profile found)")


def soil_water_chart(run: Run, scale: WaterScale | None = None):
    """Soil water by layer and date on the given colour scale (default: the
    run's own, see ``soil_water_scale``); None when WATER.OUT holds no layer
    (its short records stop before the layers)."""
    w = run.table("WATER")
    codes, edges, ylabel = _drawn_layers(run)
    if not codes:
        return None  # no layer to draw
    scale = scale or soil_water_scale([run])
    values = np.vstack([_float(w[c]) for c in codes])
    x = mdates.date2num(pd.DatetimeIndex(w["DATE"]).to_pydatetime())
    half = np.diff(x) / 2 if len(x) > 1 else np.array([0.5])
    xedges = np.concatenate(([x[0] - half[0]], x[:-1] + half, [x[-1] + half[-1]]))
    fig, ax = plt.subplots(figsize=(9, 4.5))
    mesh = ax.pcolormesh(
        mdates.num2date(xedges), edges, values, cmap="viridis_r", vmin=0.0, vmax=scale.top, shading="flat"
    )
    ax.set_ylim(edges[-1], edges[0])
    ax.set_ylabel(ylabel)
    layers = run.layers[: len(codes)]
    label = f"soil water (cm³/cm³)\n{scale.why}"
    if layers:
        label += "\nred lines: each layer's saturation"
    bar = fig.colorbar(mesh, ax=ax, label=label)
    if layers:
        bar.ax.hlines(sorted({x.saturation for x in layers}), 0, 1, colors="red", linewidth=1.2)
        # Hatched: days on which a layer is at its own saturation, which a
        # layer of lower saturation reaches at a lighter colour.
        full = values >= np.array([x.saturation for x in layers])[:, None] - SATURATION_PRINTED
        hatch = dict(facecolors="none", edgecolors=(1, 1, 1, 0.45), hatch="/", linewidth=0)
        for i, row in enumerate(full):
            ax.broken_barh(_spans(row, xedges), (edges[i], edges[i + 1] - edges[i]), **hatch)
        if full.any():
            key = matplotlib.patches.Patch(facecolor="tab:gray", edgecolor="white", hatch="//", label="layer at its saturation")
            ax.legend(handles=[key], loc="upper left", bbox_to_anchor=(0.0, -0.12), fontsize="small", frameon=False)
    _dates(ax)
    return _finish(fig, ax, run, "soil water by layer")


def _spans(flags: np.ndarray, xedges: np.ndarray) -> list[tuple[float, float]]:
    """(start, width) in date numbers of each stretch of records flagged."""
    spans, start = [], None
    for i, on in enumerate(list(flags) + [False]):
        if on and start is None:
            start = i
        elif not on and start is not None:
            spans.append((xedges[start], xedges[i] - xedges[start]))
            start = None
    return spans


def _per_day(cumulative: np.ndarray, days: np.ndarray) -> np.ndarray:
    """Mean amount per day since the previous record of a season total."""
    c = np.nan_to_num(cumulative)
    return np.diff(c, prepend=0.0) / days


def water_chart(run: Run):
    """Flood depth (when FLOOD.OUT has records: it is written with nitrogen
    simulated), the water coming in (rain, irrigation) and going out
    (evapotranspiration, drainage, runoff), all in mm per day: each record's
    amount over the days since the record before (the season totals of
    WATER.OUT are printed in whole mm for rain, irrigation and, at full
    width, drainage, so a day's value is good to about 1 mm). The legend
    gives each season total. Percolation from the flood water has no daily
    values in the outputs: its season total from WBAL.OUT is written under
    the chart."""
    w = run.table("WATER")
    f = run.table("FLOOD")
    panels = (["flood"] if f is not None else []) + ["in", "out"]
    fig, axes = plt.subplots(len(panels), 1, sharex=True, figsize=(9, 2.4 * len(panels) + 1.2))
    ax = dict(zip(panels, axes))
    if f is not None:
        ax["flood"].plot(f["DATE"], _float(f["FLDP"]), color="tab:blue", label="flood depth")
        ax["flood"].set_ylabel("flood depth (mm)")
        ax["flood"].set_ylim(bottom=0)
    dates = pd.DatetimeIndex(w["DATE"])
    days = np.diff(mdates.date2num(dates.to_pydatetime()), prepend=np.nan)
    days[0] = 1.0  # the first record holds its own day
    starts = dates - pd.to_timedelta(days, unit="D")

    def total(code):
        if code == "ETAC" and code not in w:  # the short records: from the period means
            season = np.nansum(_float(w["ETAA"]) * days)
        else:
            season = np.nan_to_num(_float(w[code]))[-1]
        return f"{season:.0f} mm in the season"

    rain, irrigation = _per_day(_float(w["PREC"]), days), _per_day(_float(w["IRRC"]), days)
    bar = dict(width=0.85 * days, align="edge")
    ax["in"].bar(starts, rain, color="tab:cyan", label=f"rain, {total('PREC')}", **bar)
    ax["in"].bar(starts, irrigation, bottom=rain, color="tab:orange", label=f"irrigation, {total('IRRC')}", **bar)
    ax["in"].set_ylabel("water in (mm/day)")
    # The stacked bars' bottoms would hold the axis at the tallest bar's top.
    top = np.nanmax(np.concatenate(([0.0], rain + irrigation)))
    ax["in"].set_ylim(0, 1.05 * top if top > 0 else 1.0)
    out = ax["out"]
    out.step(dates, _float(w["ETAA"]), where="pre", color="tab:green", label=f"evapotranspiration, {total('ETAC')}")
    out.step(dates, _float(w["EOAA"]), where="pre", color="tab:green", ls=":", label="potential evapotranspiration")
    out.step(dates, _per_day(_float(w["DRNC"]), days), where="pre", color="tab:brown", label=f"drainage, {total('DRNC')}")
    out.step(dates, _per_day(_float(w["ROFC"]), days), where="pre", color="tab:purple", ls="--", label=f"runoff, {total('ROFC')}")
    out.set_ylabel("water out (mm/day)")
    for a in axes:
        _legend(a)
        a.grid(alpha=0.3)
        _dates(a)
    if f is None:
        axes[0].set_title("no flood depth: FLOOD.OUT holds no records", fontsize="small", color="gray")
    percolation = run.balance.get("Percolation") if run.balance else None
    if percolation:
        fig.text(0.01, -0.01, f"Percolation from the flood water: {percolation:.0f} mm in the season (WBAL.OUT); "
                 "the daily outputs hold no daily values of it.", ha="left", va="top", fontsize="small")
    return _finish(fig, axes[-1], run, "flood water, water in and out" if f is not None else "water in and out")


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
    _legend(ax)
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
    _legend(ax)
    ax.grid(alpha=0.3)
    _dates(ax)
    return _finish(fig, ax, run, "water and nitrogen stress")


# ---------------------------------------------------------------- yield of a batch


def _sort_key(factor, value, order):
    if value is None:
        return (1, 0)
    return (0, order.index(value) if factor.kind == "text" else value)


def yield_chart(study: Study):
    """Grain yield of the runs of a batch against the inputs its run table
    varies: against the one factor, as a line; with a second, one line per
    level of it; with more, one line per combination of the others. The
    factor along the axis is the first of dates or numbers in the run
    table's order (so the table's author chooses it). A run of several years is drawn at the mean of its years, each
    year a small point. What is drawn, and what is not (failed runs, runs
    that keep the base experiment's value of the axis' input), is written
    under the chart."""
    fig, ax = plt.subplots(figsize=(8.5, 4.8))
    mean = {n: float(np.mean(v)) for n, v in study.yields.items() if v}
    notes = []
    several_years = any(len(v) > 1 for v in study.yields.values())
    factors = study.factors
    numeric = [f for f in factors if f.kind in ("date", "day", "number")]
    if not factors:
        names = [n for n in study.names if n in mean]
        ax.plot(range(len(names)), [mean[n] for n in names], "o", color="goldenrod", label="run")
        ax.set_xticks(range(len(names)), names, rotation=45 if len(names) > 8 else 0, ha="right" if len(names) > 8 else "center")
        ax.set_xlabel("run")
        notes.append(
            "No input of the run table varies: the yield of each run."
            if study.has_table
            else "No run table in the batch directory: the yield of each run."
        )
        along = None
    else:
        along = numeric[0] if numeric else factors[0]
        others = [f for f in factors if f is not along]
        orders = {id(f): list(dict.fromkeys(v for v in f.values.values() if v is not None)) for f in factors}
        combos = sorted(
            {tuple(f.values[n] for f in others) for n in study.names},
            key=lambda c: tuple(_sort_key(f, v, orders[id(f)]) for f, v in zip(others, c)),
        )
        text_axis = along.kind == "text"
        for i, combo in enumerate(combos):
            members = [n for n in study.names if tuple(f.values[n] for f in others) == combo]
            members = [n for n in members if n in mean and along.values[n] is not None]
            members.sort(key=lambda n: _sort_key(along, along.values[n], orders[id(along)]))
            if not members:
                continue

            def place(n):
                return orders[id(along)].index(along.values[n]) if text_axis else along.values[n]

            label = ", ".join(f.show(v) for f, v in zip(others, combo)) if others else "runs"
            color = f"C{i % 10}"
            ax.plot([place(n) for n in members], [mean[n] for n in members], marker="o", ls="none" if text_axis else "-", color=color, label=label)
            if several_years:
                for n in members:
                    ys = study.yields[n]
                    ax.plot([place(n)] * len(ys), ys, ".", color=color, alpha=0.5, markersize=4)
        ax.set_xlabel(along.label)
        if along.kind == "date":
            _dates(ax)
        elif along.kind == "day":
            ax.xaxis.set_major_formatter(mdates.DateFormatter("%d %b"))
        elif text_axis:
            values = orders[id(along)]
            ax.set_xticks(range(len(values)), values)
        if others:
            # One line of the title per input, in the order of the labels' values.
            _legend(ax, title="\n".join(f.label for f in others), title_fontsize="small")
        what = f"Yield against {along.words}"
        if len(others) == 1:
            what += f", one line per {others[0].each}."
        elif len(others) > 1:
            what += f"; {len(factors)} inputs vary: one line per combination of {', '.join(f.words for f in others)}."
        else:
            what += "."
        notes.append(what)
        for f in factors:
            if f.along:
                notes.append(f"Moving with {f.key.split(' (')[0]}: {', '.join(f.along)}.")
        kept = [n for n in study.names if n in mean and along.values[n] is None]
        if kept:
            notes.append(f"Not drawn, {along.key} as in the base experiment: {', '.join(kept)}.")
    if several_years:
        notes.append("Runs of several years: the mean of the years, each year a small point.")
    if study.failed:
        notes.append(f"No yield (failed or not run): {', '.join(study.failed)}.")
    ax.set_ylabel(YIELD_LABEL)
    ax.grid(alpha=0.3)
    title = f"Grain yield of the batch {os.path.basename(os.path.abspath(study.directory))}"
    if study.experiment:
        title += f"\nexperiment {study.experiment}"
        if study.base is not None:
            title += f": {_title(study.base, Named(), '')}"
    fig.suptitle(title)
    fig.text(0.01, -0.01, "\n".join(notes), ha="left", va="top", fontsize="small", wrap=True)
    fig.tight_layout()
    fig.paddy_notes = notes  # what the chart says under it, for tests and callers
    return fig


TOPICS = [
    ("growth", "GROWTH", growth_chart),
    ("soil-water", "WATER", soil_water_chart),
    ("water", "WATER", water_chart),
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


def _balance(wbals: list[pd.DataFrame], first, last) -> dict[str, float] | None:
    """The water balance (items and their mm) of the run that began on
    `first` and ended on `last`: the one WBAL.OUT block with those dates
    (the file keeps its name under any output stem, so runs of other stems
    may write to it too); None when no block, or more than one, has them."""
    found = []
    for t in wbals:
        for _, rows in t.groupby("run"):
            dates = dict(zip(rows["item"], rows["date"]))
            if dates.get("Soil H20 (start)") == first and dates.get("Soil H20 (final)") == last:
                found.append(dict(zip(rows["item"], rows["value"])))
    return found[0] if len(found) == 1 else None


def _named(names: dict[str, str], header: dict | None, row, code: str | None) -> Named:
    """What the outputs of one run say about its experiment: the names of
    its files, the summary's title and record, its run header."""
    named = Named(file_names=names)
    if row is not None:
        named.code = code
        named.treatment = None if pd.isna(row["TN"]) else int(row["TN"])
        if pd.notna(row["TNAM"]):
            named.treatment_name, named.name_width = str(row["TNAM"]), SUMMARY_NAME_WIDTH
        if pd.notna(row["FNAM"]):
            named.field_id = str(row["FNAM"])
    if header:
        named.code = header["code"]
        named.treatment = header["treatment"]
        named.treatment_name, named.name_width = header["treatment_name"], 25
    return named


def _title(x: Experiment | None, named: Named, fallback: str) -> str:
    if x is not None:
        return f"{x.code}, treatment {x.treatment}: {x.treatment_name.strip()}"
    if named.identifies:
        parts = [named.code or "", f"treatment {named.treatment}" if named.treatment is not None else ""]
        text = ", ".join(p for p in parts if p)
        return f"{text}: {named.treatment_name}" if named.treatment_name else text
    return fallback


def runs_of(directory, name: str | None = None, tables=None) -> list[Run]:
    """The runs of a run directory (several when runs were appended to its
    daily files, or when runs under different output stems wrote there),
    each with its summary record, its experiment and measured values; a
    batch run's name, when given, leads its titles and file names."""
    directory = os.fspath(directory)
    tables = tables if tables is not None else read_run(directory)
    own = batch_experiment(directory)
    own_experiment = experiment.read_experiment(own) if own else None
    candidates = None
    wbals = [t for t in tables.values() if t.attrs["kind"] == "WBAL" and len(t)]
    sets = {k: v for k, v in output_sets(list(tables)).items() if any("DATE" in tables[n] for n in v)}
    runs = []
    for key, names in sets.items():
        group = {n: tables[n] for n in names}
        by_kind = _by_kind(group)
        summary = by_kind.get("SUMMARY")
        code = summary_code(summary.attrs["path"]) if summary is not None else None
        daily = {k: t for k, t in by_kind.items() if "DATE" in t}
        file_names = {t.attrs["kind"]: os.path.basename(t.attrs["path"]) for t in by_kind.values() if t.attrs["kind"] in experiment.OUTPUT_LETTERS}
        headers = [run_headers(t.attrs["path"]) for t in daily.values()]
        numbers = sorted({int(r) for t in daily.values() if "run" in t for r in t["run"].unique()}) or [1]
        for number in numbers:
            own_tables = {k: (t[t["run"] == number] if "run" in t else t) for k, t in daily.items()}
            first = min((t["DATE"].min() for t in own_tables.values() if len(t)), default=None)
            last = max((t["DATE"].max() for t in own_tables.values() if len(t)), default=None)
            row = _summary_row(summary, first)
            named = _named(file_names, next((h[number] for h in headers if number in h), None), row, code)
            if own_experiment is not None:
                x, note = own_experiment, None
            else:
                if candidates is None:
                    candidates = experiment.experiments_in(directory, skip=set(tables))
                x, note = experiment.which_ran(named, candidates)
            title = _title(x, named, f"{os.path.basename(os.path.abspath(directory))} (experiment not known)")
            if name:
                title = f"{name}: {title}"
            if len(sets) > 1:
                title += f" (outputs {key})"
            if len(numbers) > 1:
                title += f", run {number}"
                if first is not None:
                    title += f" from {pd.Timestamp(first):%Y-%m-%d}"
            prefix = (f"{name}-" if name else "") + (f"{key.replace('.', '-')}-" if len(sets) > 1 else "")
            prefix += f"run{number:02d}-" if len(numbers) > 1 else ""
            run = Run(own_tables, title, prefix, summary=row, experiment=x, note=note, balance=_balance(wbals, first, last))
            measured_path = x.measured_file() if x is not None else None
            measured = experiment.read_measured(measured_path) if measured_path else None
            if measured is not None and len(measured):
                match = measured[measured["TRNO"] == x.treatment]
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
    (default: DIRECTORY/plots); returns the paths written. Soil water is
    drawn on one colour scale in all charts. A run whose experiment is not
    known gives a PlotWarning saying why."""
    out = out or os.path.join(directory, "plots")
    tables = read_run(directory)
    batch = not output_files(directory)  # a directory of run directories
    if batch:
        runs = [r for n in run_directories(directory) for r in runs_of(os.path.join(directory, n), n)]
    else:
        runs = runs_of(directory, tables=tables)
    for run in runs:
        if run.note:
            warnings.warn(f"{run.title}: {run.note}; drawn without layer depths and measured values", PlotWarning, stacklevel=2)
    scale = soil_water_scale(runs)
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
                save(chart(run, scale) if chart is soil_water_chart else chart(run), run.prefix + topic)
    if batch:
        study = read_study(directory, batch_summary(tables))
        if any(study.yields.values()):
            save(yield_chart(study), "yield")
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
        with warnings.catch_warnings(record=True) as caught:
            warnings.simplefilter("always", PlotWarning)
            written = plot_directory(args.directory, args.out, args.format)
    except FormatError as e:
        print(f"paddy-plot: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"paddy-plot: {e.filename or args.directory}: {e.strerror or e}", file=sys.stderr)
        return 1
    for w in caught:
        if issubclass(w.category, PlotWarning):
            print(f"paddy-plot: {w.message}", file=sys.stderr)
        else:
            warnings.showwarning(w.message, w.category, w.filename, w.lineno)
    if not written:
        print(f"paddy-plot: {args.directory}: no daily records to draw", file=sys.stderr)
        return 1
    for path in written:
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""paddy-evaluate: simulated runs set against observations, with the
statistics modellers report.

    paddy-evaluate runs/                         # a batch directory, each run's measured-data file
    paddy-evaluate runs/ observed.csv series.csv --per-run --out eval
    paddy-evaluate scratch/example               # one run directory

The core works on tables in memory, as a calibration hands them over::

    from paddy import evaluate, observed
    obs = observed.read_csv("observed.csv")
    result = evaluate.evaluate(obs, summary, daily)   # summary: one row per run, with `name`
    result.statistics                                 # one row per variable

``summary`` holds one row per run: its ``name``, ``PDAT`` and the season
values under their SUMMARY.OUT codes (dates as dates, as YYYY-MM-DD texts
or as YYDDD numbers). ``daily`` (optional) is a table, or a list of tables,
of daily values: long (``name``, ``date``, ``variable``, ``value``) or wide
(``name``, ``DATE`` or ``date``, one column per code, as ``paddy.read``
gives a daily file).

Pairing. Observations pair with the run of their name; an observation of a
run that is not among the simulated ones is left out with a warning, and
no observation matching any run is an error. Dates (ADAT, MDAT, HDAT) are
compared in days after planting, from the run's PDAT (an observed date that
is not after it is an error). LAIX is the largest LAID the run printed
(unless the summary has a column LAIX), HIAM is 0.86 HWAM / CWAM (HWAM
being at 14 % moisture). A daily observation pairs
with the value printed on its date; between two printed days (an output
interval above one day), with the nearer of them, the earlier on a tie; one
before the first or after the last printed day of its run is left out. A
variable no run simulates (no such summary column, no such daily column) is
an error; a pair whose simulated value is missing (a crop that did not
mature) is left out with a warning.

Statistics per variable, of n pairs of observed O and simulated P, with
means Ō and P̄:

- mean error (bias) ME = Σ(P − O)/n, positive when the model is high;
- mean absolute error MAE = Σ|P − O|/n;
- root mean square error RMSE = √(Σ(P − O)²/n), and RMSE % = 100 RMSE/|Ō|;
- Willmott's index of agreement (1981) d = 1 − Σ(P − O)² / Σ(|P − Ō| + |O − Ō|)²,
  from 0 to 1 (perfect);
- modelling efficiency (Nash and Sutcliffe 1970)
  EF = 1 − Σ(P − O)² / Σ(O − Ō)², 1 for a perfect model, 0 when the model
  does no better than the observed mean, negative when worse;
- R², the square of Pearson's correlation coefficient r of O and P.

A statistic whose denominator is zero (EF and R² of one pair or of
observations all alike, RMSE % of a zero mean) is missing (NaN).

Outputs (in DIR, default SIMULATED/evaluation): ``statistics.csv``
(``statistics-by-run.csv`` with --per-run), ``pairs.csv`` (every pair), a
1:1 chart per variable and, for time series, a chart per run of the
observed points over the simulated lines. A table of the statistics goes to
the terminal. Bad input ends the command with a one-line message and
status 1.
"""

from __future__ import annotations

import argparse
import math
import os
import re
import sys
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from . import experiment, observed
from .observed import DATE_CODES, DRY_MATTER_OF_YIELD, ObservationError, Observations
from .reader import FIRST_YEAR_NEAR, FormatError, yearday_dates
from .rundir import batch_experiment, output_files, read_run, run_directories, summary_code

SUMMARY_NAME_WIDTH = 8  # the summary prints the first 8 characters of the treatment name


class EvaluationError(ValueError):
    """Simulated and observed values that cannot be set side by side."""


STATISTICS = ["n", "observed_mean", "simulated_mean", "bias", "mae", "rmse", "rmse_pct", "d", "ef", "r2"]


def agreement(observed_values, simulated_values) -> dict:
    """The statistics of paired values (see the module's description), as a
    dict under the names of STATISTICS. Missing pairs are the caller's to
    leave out: the arrays must be finite and of one length.

    >>> agreement([2, 4, 6, 8], [3, 5, 5, 9])["rmse"]
    1.0
    """
    O = np.asarray(observed_values, dtype=float)
    P = np.asarray(simulated_values, dtype=float)
    n = len(O)
    if n == 0:
        return {"n": 0, **{k: math.nan for k in STATISTICS[1:]}}
    Om, Pm = O.mean(), P.mean()
    E = P - O
    SSE = float(np.sum(E * E))
    rmse = math.sqrt(SSE / n)
    dO, dP = O - Om, P - Pm
    SO, SP = float(np.sum(dO * dO)), float(np.sum(dP * dP))
    PE = float(np.sum((np.abs(P - Om) + np.abs(O - Om)) ** 2))

    def ratio(a, b):
        return a / b if b > 0 else math.nan

    return {
        "n": n,
        "observed_mean": float(Om),
        "simulated_mean": float(Pm),
        "bias": float(E.mean()),
        "mae": float(np.abs(E).mean()),
        "rmse": rmse,
        "rmse_pct": 100 * rmse / abs(Om) if Om != 0 else math.nan,
        "d": 1 - ratio(SSE, PE),
        "ef": 1 - ratio(SSE, SO),
        "r2": ratio(float(np.sum(dO * dP)) ** 2, SO * SP),
    }


def statistics(pairs: pd.DataFrame, by=("variable",)) -> pd.DataFrame:
    """The statistics of the pairs, one row per group of `by` (columns of
    the pairs), the groups in the order they first appear."""
    by = list(by)
    rows = []
    for key, group in pairs.groupby(by if len(by) > 1 else by[0], sort=False):
        key = key if isinstance(key, tuple) else (key,)
        rows.append({**dict(zip(by, key)), **agreement(group["observed"], group["simulated"])})
    table = pd.DataFrame(rows, columns=by + STATISTICS)
    table["n"] = table["n"].astype(int)
    if "variable" in table:
        table.insert(by.index("variable") + 1, "unit", [observed.describe(v)[1] for v in table["variable"]])
    return table


# ---------------------------------------------------------------- simulated tables

PAIR_COLUMNS = ["name", "variable", "date", "observed", "simulated", "sd", "simulated_date", "where"]


def _dates(values, ref_years=None) -> pd.Series:
    """Dates of a summary column: dates, ISO texts or YYDDD numbers."""
    s = pd.Series(values).reset_index(drop=True)
    if pd.api.types.is_datetime64_any_dtype(s):
        return s
    if pd.api.types.is_numeric_dtype(s):
        return pd.Series(yearday_dates(s.to_numpy(dtype=float, na_value=np.nan), ref_years))
    return pd.to_datetime(s.astype("string").str.strip().replace("", pd.NA), format="%Y-%m-%d", errors="raise")


def _season_table(summary: pd.DataFrame, codes) -> pd.DataFrame:
    """The columns of the summary that the season codes need, one row per
    run, indexed by its name; dates as dates, other values as floats.
    EvaluationError for a table without names, or with a name on several
    rows (a run of several seasons)."""
    if "name" not in summary.columns:
        raise EvaluationError("the simulated summary has no column 'name'")
    names = pd.Index(summary["name"].astype("string"), name="name")
    if not names.is_unique:
        counts = names.value_counts(sort=False)
        several = counts[counts > 1]
        raise EvaluationError(
            f"run {several.index[0]} holds {several.iloc[0]} seasons: observations pair with one season per run "
            "(give each observed season its own row of the run table)"
        )
    wanted = set(codes) | {"SDAT", "PDAT", "HWAM", "CWAM"}
    cols = {}
    try:
        if "SDAT" in summary:
            cols["SDAT"] = _dates(summary["SDAT"], np.full(len(summary), FIRST_YEAR_NEAR)).to_numpy()
            ref = pd.DatetimeIndex(cols["SDAT"]).year.to_numpy(dtype=float, na_value=np.nan)
        else:
            ref = np.full(len(summary), float(FIRST_YEAR_NEAR))
        for code in summary.columns:
            if code not in wanted or code in cols:
                continue
            if code == "PDAT" or code in DATE_CODES:
                cols[code] = _dates(summary[code], ref).to_numpy()
            else:
                cols[code] = pd.to_numeric(summary[code], errors="coerce").to_numpy(dtype=float, na_value=np.nan)
    except (ValueError, TypeError) as e:
        raise EvaluationError(f"the simulated summary holds a date that does not read: {e}") from None
    return pd.DataFrame(cols, index=names)


def _daily_frames(daily) -> list[pd.DataFrame]:
    if daily is None:
        return []
    return [daily] if isinstance(daily, pd.DataFrame) else [d for d in daily if d is not None]


def _daily_series(frames, code: str) -> pd.DataFrame | None:
    """Printed values of one daily variable: columns name, date, value, sorted
    by name and date, missing values left out; None when no table has it."""
    for f in frames:
        if {"variable", "value"} <= set(f.columns):
            rows = f[f["variable"] == code]
            if not len(rows):
                continue
            t = pd.DataFrame({"name": rows["name"].astype("string"), "date": pd.to_datetime(rows["date"]),
                              "value": pd.to_numeric(rows["value"], errors="coerce")})
        elif code in f.columns:
            date = "DATE" if "DATE" in f.columns else "date"
            t = pd.DataFrame({"name": f["name"].astype("string"), "date": pd.to_datetime(f[date]),
                              "value": pd.to_numeric(f[code], errors="coerce").astype(float)})
        else:
            continue
        t = t.dropna(subset=["value", "date"])
        return t.sort_values(["name", "date"], kind="stable").reset_index(drop=True)
    return None


def _not_simulated(code: str, why: str) -> EvaluationError:
    return EvaluationError(f"{code} is observed, but the simulated runs do not give it ({why})")


def _season_values(code: str, runs: pd.DataFrame, frames) -> np.ndarray:
    """The simulated value of a season variable for every run, in the order
    of the runs (NaN where the run has none); dates in days after planting."""
    if code in DATE_CODES:
        for c in (code, "PDAT"):
            if c not in runs:
                raise _not_simulated(code, f"the summary has no column {c}")
        days = (runs[code].to_numpy() - runs["PDAT"].to_numpy()) / np.timedelta64(1, "D")
        return np.where(days > 0, days, np.nan)  # not reached, or not after planting
    if code in runs:
        return runs[code].to_numpy(dtype=float)
    if code == "LAIX":
        lai = _daily_series(frames, "LAID")
        if lai is None:
            raise _not_simulated(code, "the largest LAID of the season, and no daily LAID was given")
        return lai.groupby("name")["value"].max().reindex(runs.index).to_numpy(dtype=float)
    if code == "HIAM":
        for c in ("HWAM", "CWAM"):
            if c not in runs:
                raise _not_simulated(code, f"{DRY_MATTER_OF_YIELD} HWAM / CWAM, and the summary has no {c}")
        tops = runs["CWAM"].to_numpy()
        with np.errstate(divide="ignore", invalid="ignore"):
            return np.where(tops > 0, runs["HWAM"].to_numpy() * DRY_MATTER_OF_YIELD / tops, np.nan)
    raise _not_simulated(code, "the summary has no such column")


def _pair_season(obs: pd.DataFrame, runs: pd.DataFrame, frames, warnings: list) -> pd.DataFrame:
    at = runs.index.get_indexer(obs["name"])  # every name is a run's: the caller kept those only
    codes = obs["variable"].to_numpy(dtype=object)
    observed_ = obs["value"].to_numpy(dtype=float).copy()
    simulated = np.full(len(obs), np.nan)
    for code in dict.fromkeys(codes):
        rows = codes == code
        simulated[rows] = _season_values(code, runs, frames)[at[rows]]
        if code in DATE_CODES:
            given = rows & obs["date"].notna().to_numpy()
            planted = runs["PDAT"].to_numpy()[at[given]]
            observed_[given] = (obs["date"].to_numpy()[given] - planted) / np.timedelta64(1, "D")
            early = np.flatnonzero(given & (observed_ <= 0))
            if len(early):
                i = early[0]
                raise EvaluationError(
                    f"{obs['where'].iloc[i]}: {code} {pd.Timestamp(obs['date'].iloc[i]).date()} is not after "
                    f"the planting date {pd.Timestamp(runs['PDAT'].iloc[at[i]]).date()} of run {obs['name'].iloc[i]}"
                )
    kept = np.isfinite(simulated) & np.isfinite(observed_)
    for code in dict.fromkeys(codes[~kept]):
        left = ", ".join(obs["name"].to_numpy()[~kept & (codes == code)])
        warnings.append(f"{code}: no simulated value for {left}; left out")
    return pd.DataFrame({
        "name": obs["name"].to_numpy()[kept], "variable": codes[kept], "date": pd.NaT,
        "observed": observed_[kept], "simulated": simulated[kept], "sd": np.nan,
        "simulated_date": pd.NaT, "where": obs["where"].to_numpy()[kept],
    })  # fmt: skip


def _nearest(printed: np.ndarray, wanted: np.ndarray) -> np.ndarray:
    """Index in the sorted printed dates of the one each wanted date pairs
    with (the same date, else the nearer of the two around it, the earlier
    on a tie); -1 outside the printed days."""
    after = np.searchsorted(printed, wanted, side="left")  # first printed >= wanted
    out = np.full(len(wanted), -1)
    inside = (after < len(printed)) & (wanted >= printed[0]) if len(printed) else np.zeros(len(wanted), bool)
    for k in np.flatnonzero(inside):
        j = after[k]
        if printed[j] == wanted[k] or j == 0:
            out[k] = j
        else:
            out[k] = j - 1 if wanted[k] - printed[j - 1] <= printed[j] - wanted[k] else j
    return out


def _pair_series(obs: pd.DataFrame, frames, warnings: list) -> pd.DataFrame:
    out = []
    for code, group in obs.groupby("variable", sort=False):
        sim = _daily_series(frames, code)
        if sim is None:
            raise _not_simulated(code, "no daily table holds it")
        for name, g in group.groupby("name", sort=False):
            own = sim[sim["name"] == name]
            if not len(own):
                warnings.append(f"{code}: run {name} printed no daily {code}; its {len(g)} observations left out")
                continue
            printed = own["date"].to_numpy()
            k = _nearest(printed, g["date"].to_numpy())
            kept = k >= 0
            if not kept.all():
                warnings.append(
                    f"{code}: {int((~kept).sum())} observations of run {name} lie outside its printed days "
                    f"({pd.Timestamp(printed[0]).date()} to {pd.Timestamp(printed[-1]).date()}); left out"
                )
            out.append(pd.DataFrame({
                "name": name, "variable": code, "date": g["date"].to_numpy()[kept],
                "observed": g["value"].to_numpy()[kept], "simulated": own["value"].to_numpy()[k[kept]],
                "sd": g["sd"].to_numpy()[kept], "simulated_date": printed[k[kept]],
                "where": g["where"].to_numpy()[kept],
            }))  # fmt: skip
    return pd.concat(out, ignore_index=True) if out else pd.DataFrame(columns=PAIR_COLUMNS)


def pair(observations: Observations, summary: pd.DataFrame, daily=None) -> tuple[pd.DataFrame, list[str]]:
    """Observed beside simulated values: (pairs, warnings). The pairs have
    the columns name, variable, date (of a daily observation), observed,
    simulated (dates in days after planting), sd, simulated_date (the
    printed day a daily observation paired with) and where (the
    observation's file and line). See the module's description for the
    rules; EvaluationError when nothing pairs or a variable is not
    simulated."""
    if not len(observations):
        raise EvaluationError("no observations")
    runs = _season_table(summary, set(observations.season["variable"]))
    frames = _daily_frames(daily)
    known = set(runs.index)
    warnings: list[str] = []
    season, series = observations.season, observations.series
    unknown = sorted((set(season["name"]) | set(series["name"])) - known)
    if unknown and len(unknown) == len(set(season["name"]) | set(series["name"])):
        raise EvaluationError(
            f"no observation matches a simulated run: observed {_few(unknown)}; simulated {_few(sorted(known))}"
        )
    if unknown:
        warnings.append(f"observations of runs that were not simulated, left out: {_few(unknown)}")
    season = season[season["name"].isin(known)]
    series = series[series["name"].isin(known)]
    pairs = pd.concat(
        [_pair_season(season, runs, frames, warnings), _pair_series(series, frames, warnings)],
        ignore_index=True,
    )
    if not len(pairs):
        raise EvaluationError("no observation has a simulated value to pair with")
    return pairs[PAIR_COLUMNS], warnings


def _few(names, most=6) -> str:
    names = list(names)
    shown = ", ".join(names[:most])
    return shown + (f" and {len(names) - most} more" if len(names) > most else "") if names else "none"


@dataclass
class Evaluation:
    pairs: pd.DataFrame
    statistics: pd.DataFrame
    by_run: pd.DataFrame | None
    warnings: list[str] = field(default_factory=list)
    daily: list = field(default_factory=list)  # the simulated daily tables, for the charts


def evaluate(observations: Observations, summary: pd.DataFrame, daily=None, per_run=False) -> Evaluation:
    """Pairs and their statistics per variable (and per run and variable
    with per_run); the warnings of the observations and of the pairing."""
    pairs, warnings = pair(observations, summary, daily)
    by_run = statistics(pairs, by=("name", "variable")) if per_run else None
    # The runs of a batch that share a measured-data file share its warnings.
    said = list(dict.fromkeys(observations.warnings + warnings))
    return Evaluation(pairs, statistics(pairs), by_run, said, _daily_frames(daily))


# ---------------------------------------------------------------- directories


@dataclass
class Simulated:
    """What a run or batch directory gives the evaluation."""

    summary: pd.DataFrame  # one row per run, with its name
    daily: list  # the daily tables by kind, each with the run's name
    measured: Observations  # from each run's own measured-data file


def _by_kind(tables: dict) -> dict:
    kinds: dict[str, list] = {}
    for t in tables.values():
        kinds.setdefault(t.attrs["kind"], []).append(t)
    return {k: pd.concat(ts, ignore_index=True) if len(ts) > 1 else ts[0] for k, ts in kinds.items()}


def read_simulated(directory) -> Simulated:
    """The runs of a run directory (named by the directory) or of a batch
    directory (named by their directories): their summary records, their
    daily tables and the observations of their measured-data files.
    FormatError when the outputs do not read."""
    directory = os.fspath(directory)
    if not os.path.isdir(directory):
        raise EvaluationError(f"{directory}: no such directory")
    batch = not output_files(directory)
    if batch:
        runs = [(n, os.path.join(directory, n)) for n in run_directories(directory)]
    else:
        runs = [(os.path.basename(os.path.abspath(directory)), directory)]
    if not runs:
        raise EvaluationError(f"{directory}: no output files of Paddy, and no run directories holding any")
    summaries, daily, measured = [], {}, []
    for name, path in runs:
        files = read_run(path)
        tables = _by_kind(files)
        if any("run" in t.columns for t in tables.values() if "DATE" in t.columns):
            raise EvaluationError(
                f"{path}: its daily files hold several runs; observations pair with one season per run"
            )
        s = tables.get("SUMMARY")
        if s is None or not len(s):
            continue  # a run that ended before its summary: its observations find no run
        s = s.copy()
        s.insert(0, "name", pd.Series([name] * len(s), dtype="string"))
        summaries.append(s)
        for kind, t in tables.items():
            if "DATE" in t.columns:
                t = t.copy()
                if "name" not in t.columns:
                    t.insert(0, "name", pd.Series([name] * len(t), dtype="string"))
                daily.setdefault(kind, []).append(t)
        if len(s) == 1:
            measured.append(_run_measured(path, name, files, s.iloc[0]))
    if not summaries:
        raise EvaluationError(f"{directory}: no run wrote a season summary (SUMMARY.OUT)")
    order = ["GROWTH", "WATER", "NITROGEN", "FLOOD", "CARBON", "PHOSPHOR", "PEST"]
    frames = [pd.concat(daily[k], ignore_index=True) for k in order if k in daily]
    return Simulated(pd.concat(summaries, ignore_index=True), frames, observed.combine(measured))


def _run_experiment(path, files: dict, row) -> experiment.Experiment | None:
    """The experiment that ran in a run directory: a batch run's own, else
    the one beside the outputs that their names and the summary record
    name (as the charts find it); None when it cannot be told."""
    own = batch_experiment(path)
    if own:
        return experiment.read_experiment(own)
    summary_path = next((t.attrs["path"] for t in files.values() if t.attrs["kind"] == "SUMMARY"), None)
    named = experiment.Named(
        code=summary_code(summary_path) if summary_path else None,
        treatment=None if pd.isna(row["TN"]) else int(row["TN"]),
        treatment_name=None if pd.isna(row["TNAM"]) else str(row["TNAM"]),
        name_width=SUMMARY_NAME_WIDTH,
        field_id=None if pd.isna(row["FNAM"]) else str(row["FNAM"]),
        file_names={t.attrs["kind"]: os.path.basename(n) for n, t in files.items()
                    if t.attrs["kind"] in experiment.OUTPUT_LETTERS},
    )  # fmt: skip
    x, _ = experiment.which_ran(named, experiment.experiments_in(path, skip=set(files)))
    return x


def _run_measured(path, name, files: dict, row) -> Observations:
    """The observations of a run's own measured-data file (named by the
    experiment that ran), for its treatment; none when it has none."""
    x = _run_experiment(path, files, row)
    where = x.measured_file() if x is not None else None
    if where is None or pd.isna(row["TN"]):
        return Observations()
    f = observed.read_measured(where)
    return observed.measured_observations(f, int(row["TN"]), row["SDAT"], name)


def read_observations(paths, summary: pd.DataFrame) -> Observations:
    """Observations of files in any of the three forms. A measured-data file
    named here pairs each row with the runs of the summary whose treatment
    number (TN) it bears, as the program pairs it."""
    parts = []
    for p in paths:
        if observed.is_measured_file(p):
            f = observed.read_measured(p)
            for _, run in summary.iterrows():
                if pd.notna(run.get("TN")):
                    parts.append(observed.measured_observations(f, int(run["TN"]), run["SDAT"], run["name"]))
        else:
            parts.append(observed.read_csv(p))
    return observed.combine(parts)


# ---------------------------------------------------------------- the terminal table and the files

def _number(v, signed=False) -> str:
    """A statistic for the eye: four significant digits, without an
    exponent from 0.001 to 10 million; "-" for a missing one."""
    if v is None or (isinstance(v, float) and math.isnan(v)):
        return "-"
    a = abs(v)
    sign = "+" if signed else ""
    if a == 0 or 1e-3 <= a < 1e7:
        decimals = 0 if a >= 1000 or a == 0 else 3 - int(math.floor(math.log10(a)))
        return f"{v:{sign}.{decimals}f}"
    return f"{v:{sign}.3e}"


# Columns of the terminal table and the charts: statistic, heading, form.
SHOWN = [
    ("n", "n", lambda v: f"{int(v):d}"),
    ("observed_mean", "observed", _number),
    ("simulated_mean", "simulated", _number),
    ("bias", "bias", lambda v: _number(v, signed=True)),
    ("mae", "MAE", _number),
    ("rmse", "RMSE", _number),
    ("rmse_pct", "RMSE %", lambda v: "-" if math.isnan(v) else f"{v:.1f}"),
    ("d", "d", lambda v: "-" if math.isnan(v) else f"{v:.3f}"),
    ("ef", "EF", lambda v: "-" if math.isnan(v) else f"{v:.3f}"),
    ("r2", "R²", lambda v: "-" if math.isnan(v) else f"{v:.3f}"),
]


def format_table(stats: pd.DataFrame, keys=("variable",)) -> str:
    """The statistics as a text table, one line per row."""
    heads = [k for k in keys] + [h for _, h, _ in SHOWN]
    lines = []
    for _, r in stats.iterrows():
        cells = [str(r[k]) for k in keys]
        cells += [shown(r[col]) for col, _, shown in SHOWN]
        lines.append(cells)
    widths = [max(len(h), *(len(c[i]) for c in lines)) for i, h in enumerate(heads)]

    def row(cells):
        left = [c.ljust(w) for c, w in zip(cells[: len(keys)], widths)]
        right = [c.rjust(w) for c, w in zip(cells[len(keys) :], widths[len(keys) :])]
        return "  ".join(left + right).rstrip()

    return "\n".join([row(heads)] + [row(c) for c in lines]) + "\n"


def _write_csv(table: pd.DataFrame, path: str):
    # Written beside the target and renamed, so a failed write leaves no
    # half a table under the name.
    tmp = path + ".tmp"
    try:
        table.to_csv(tmp, index=False, lineterminator="\n", date_format="%Y-%m-%d")
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


# ---------------------------------------------------------------- charts


def _label(code: str) -> str:
    what, unit = observed.describe(code)
    return f"{code}: {what} ({unit})" if what else code


def one_to_one(pairs: pd.DataFrame, code: str, stats: dict):
    """The 1:1 chart of one variable: observed on x, simulated on y, the 1:1
    line, the statistics in a corner: the upper left when the model is low
    on the whole (the points mostly below the line), else the lower right.
    Time series of a few runs get a colour per run."""
    import matplotlib.pyplot as plt
    from matplotlib.ticker import MaxNLocator

    p = pairs[pairs["variable"] == code]
    fig, ax = plt.subplots(figsize=(5.2, 5.0))
    lo = float(min(p["observed"].min(), p["simulated"].min()))
    hi = float(max(p["observed"].max(), p["simulated"].max()))
    pad = 0.08 * (hi - lo) if hi > lo else max(abs(hi) * 0.1, 1.0)
    lo, hi = lo - pad, hi + pad
    ax.plot([lo, hi], [lo, hi], color="0.4", lw=1, ls="--")
    ax.annotate("1:1", (0.9, 0.9), xycoords="axes fraction", xytext=(-14, 2), textcoords="offset points",
                fontsize=8, color="0.35", rotation=45)
    names = list(dict.fromkeys(p["name"]))
    # Points above the statistics' box, so that none is hidden.
    if p["date"].notna().any() and 1 < len(names) <= 10:
        for name in names:
            q = p[p["name"] == name]
            ax.scatter(q["observed"], q["simulated"], s=22, label=name, zorder=4)
        ax.legend(fontsize=7, loc="upper left", bbox_to_anchor=(1.02, 1.0), title="run", title_fontsize=7)
    else:
        ax.scatter(p["observed"], p["simulated"], s=28, color="tab:blue", edgecolor="white", lw=0.5, zorder=4)
    ax.set_xlim(lo, hi)
    ax.set_ylim(lo, hi)
    ax.set_aspect("equal")
    for axis in (ax.xaxis, ax.yaxis):  # five-digit values need room
        axis.set_major_locator(MaxNLocator(nbins=6, steps=[1, 2, 2.5, 5, 10]))
    ax.set_xlabel("observed")
    ax.set_ylabel("simulated")
    ax.set_title(_label(code), fontsize=10)
    lines = [f"{h:<6} {shown(stats[c])}" for c, h, shown in SHOWN if c not in ("observed_mean", "simulated_mean")]
    text = "\n".join(lines)
    high = (p["simulated"] > p["observed"]).sum() > len(p) / 2
    x, y, va, ha = (0.97, 0.03, "bottom", "right") if high else (0.03, 0.97, "top", "left")
    ax.text(x, y, text, transform=ax.transAxes, va=va, ha=ha, ma="left", fontsize=8, family="monospace", zorder=3,
            bbox={"boxstyle": "round", "facecolor": "white", "edgecolor": "0.7", "alpha": 0.85})
    ax.grid(alpha=0.3)
    return fig


def series_chart(pairs: pd.DataFrame, daily, name: str):
    """The time-series chart of one run: for each daily variable observed,
    the simulated values as a line and the observations as points (with
    their standard deviation as bars when given), one panel each."""
    import matplotlib.dates as mdates
    import matplotlib.pyplot as plt

    p = pairs[(pairs["name"] == name) & pairs["date"].notna()]
    codes = list(dict.fromkeys(p["variable"]))
    fig, axes = plt.subplots(len(codes), 1, figsize=(7.5, 2.6 * len(codes) + 0.6), sharex=True, squeeze=False)
    for ax, code in zip(axes[:, 0], codes):
        sim = _daily_series(_daily_frames(daily), code)
        sim = sim[sim["name"] == name]
        ax.plot(sim["date"], sim["value"], color="tab:blue", lw=1.4, label="simulated")
        q = p[p["variable"] == code]
        ax.errorbar(q["date"], q["observed"], yerr=q["sd"].where(q["sd"].notna(), 0), fmt="o", ms=4,
                    color="black", ecolor="0.4", capsize=2, label="observed")
        ax.set_ylabel(_label(code), fontsize=8)
        ax.grid(alpha=0.3)
    axes[0, 0].legend(fontsize=8, loc="upper left")
    axes[0, 0].set_title(f"run {name}", fontsize=10)
    locator = mdates.AutoDateLocator()
    axes[-1, 0].xaxis.set_major_locator(locator)
    axes[-1, 0].xaxis.set_major_formatter(mdates.ConciseDateFormatter(locator))
    fig.tight_layout()
    return fig


def _file_part(text: str) -> str:
    """A code or run name as part of a file name: letters, digits, ".",
    "-", "_", "#" and "%" kept, anything else as "_"."""
    return re.sub(r"[^A-Za-z0-9._#%-]", "_", text)


def draw(result: Evaluation, out: str, fmt: str = "png") -> list[str]:
    """The charts of an evaluation in out: one-to-one-CODE per variable,
    series-RUN for each run with daily observations; the paths written."""
    import matplotlib

    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    written = []

    def save(fig, stem):
        path = os.path.join(out, f"{stem}.{fmt}")
        fig.savefig(path, dpi=110, bbox_inches="tight")
        plt.close(fig)
        written.append(path)

    for _, s in result.statistics.iterrows():
        save(one_to_one(result.pairs, s["variable"], s.to_dict()), f"one-to-one-{_file_part(s['variable'])}")
    daily = result.pairs[result.pairs["date"].notna()]
    for name in dict.fromkeys(daily["name"]):
        save(series_chart(result.pairs, result.daily, name), f"series-{_file_part(name)}")
    return written


# ---------------------------------------------------------------- the command


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="paddy-evaluate",
        description="Set simulated runs against observations: statistics per variable, 1:1 and time-series charts.",
    )
    parser.add_argument("simulated", help="a run directory, or a batch directory of runs named by the run table")
    parser.add_argument(
        "observed", nargs="*",
        help="observation files: CSV one row per run (name,ADAT,HWAM,...), CSV time series "
        "(run,date,variable,value[,sd]) or a measured-data file; default: each run's own measured-data file",
    )  # fmt: skip
    parser.add_argument(
        "--out", metavar="DIR", help="where to write the CSV files and charts (default: SIMULATED/evaluation)"
    )
    parser.add_argument("--per-run", action="store_true", help="also the statistics per run and variable")
    parser.add_argument("--no-charts", action="store_true", help="write the CSV files only")
    parser.add_argument("--format", choices=("png", "svg"), default="png", help="chart file format (default: png)")
    args = parser.parse_args(argv)

    def fail(message):
        print(f"paddy-evaluate: {message}", file=sys.stderr)
        return 1

    try:
        sim = read_simulated(args.simulated)
        if args.observed:
            obs = read_observations(args.observed, sim.summary)
        else:
            obs = sim.measured
            if not len(obs):
                return fail(
                    f"{args.simulated}: no observations: the runs' measured-data files hold none for their "
                    "treatments; name observation files after the directory"
                )
        result = evaluate(obs, sim.summary, sim.daily, per_run=args.per_run)
    except (EvaluationError, ObservationError, FormatError) as e:
        return fail(e)
    except OSError as e:
        return fail(f"{e.filename or args.simulated}: {e.strerror or e}")
    for w in result.warnings:
        print(f"paddy-evaluate: warning: {w}", file=sys.stderr)
    out = args.out or os.path.join(args.simulated, "evaluation")
    try:
        os.makedirs(out, exist_ok=True)
        _write_csv(result.statistics, os.path.join(out, "statistics.csv"))
        _write_csv(result.pairs, os.path.join(out, "pairs.csv"))
        if result.by_run is not None:
            _write_csv(result.by_run, os.path.join(out, "statistics-by-run.csv"))
        charts = [] if args.no_charts else draw(result, out, args.format)
    except OSError as e:
        return fail(f"cannot write {e.filename or out}: {e.strerror or e}")
    print(format_table(result.statistics), end="")
    if result.by_run is not None:
        print()
        print(format_table(result.by_run, keys=("name", "variable")), end="")
    print(f"\n{len(result.pairs)} pairs; statistics, pairs and {len(charts)} charts in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

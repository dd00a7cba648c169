"""paddy-calibrate: fits a cultivar's coefficients to observed seasons, in
memory, through the model library's ``simulate_many``.

    paddy-calibrate fit.toml                  # results in fit/ beside it
    paddy-calibrate fit.toml --jobs 4 --out /tmp/fit

The configuration (read and checked whole by ``paddy.calibrate_config``
before any season runs) names the base experiment, the run table of the
observed seasons, the observation files, the seasons held out, the
objective and the stages. Each stage fits its coefficients (TOML keys of
the experiment, with bounds) on its variables, the coefficients of the
stages before it held at what they fitted::

    experiment = "CAWS0501.RIX"
    runs = "runs.csv"                     # one row per observed season
    observed = "observed.csv"
    hold_out = ["2005-05-26"]             # judged after the fit
    objective = "rmse_pct"                # or "gaussian"
    seed = 1

    [[stage]]
    name = "phenology"
    coefficients = { "cultivar.juvenile_tt" = [200.0, 700.0] }
    variables = { ADAT = 1.0 }            # weights; { weight = 1, sd = 3 } for "gaussian"

Objectives, over the pairs of the fitted seasons (dates in days after
planting, as ``paddy-evaluate`` pairs them):

- ``rmse_pct``: Σ weight × RMSE % (the RMSE as a share of the observed
  mean) over the variables;
- ``gaussian``: the negative Gaussian log-likelihood, Σ weight × Σ
  [(P − O)²/(2σ²) + ln σ + ln √(2π)], σ the variable's error or each
  observation's own standard deviation.

A pair without a simulated value (a stage not reached, a run that fails)
adds PENALTY, so that such a candidate ranks below every one that reaches it.

Methods:

- ``evolution``: ``scipy.optimize.differential_evolution`` on the fractions
  of the bounds, each generation's whole population one ``simulate_many``
  call (its vectorised form), the base's values one member of the first
  generation; then a Nelder–Mead polish from the best member
  (``scipy.optimize.minimize``), kept when it does better.
- ``glue``: a Sobol or Latin-hypercube sample of the bounds
  (``scipy.stats.qmc``), the behavioural samples those at or below a
  threshold of the objective, likelihood weights exp(−(NLL − NLL_best))
  for the Gaussian objective and (limit − objective) for ``rmse_pct``,
  and the weighted quantiles of each coefficient and of each predicted
  value. The fitted value of a coefficient is that of the best sample.

Every value tried is one the record can hold (the decimals of its layout),
so the fitted record gives exactly the simulated values reported. The
searches are reproducible with the configuration's seed; a progress line
goes to the terminal; Ctrl-C ends the search and writes the best result so
far (status 130). What is written is described in ``paddy.calibrate_report``.
"""

from __future__ import annotations

import argparse
import math
import sys
import time
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from . import calibrate_config as config
from . import evaluate
from .calibrate_config import SEPARATOR, Coefficient, ConfigError, Setup, Stage
from .model import simulate_many
from .observed import DATE_CODES

PENALTY = 1.0e6  # added to the objective for each pair without a simulated value
GLUE_CHUNK = 512  # samples per simulate_many call: the progress line and Ctrl-C act between chunks


# ---------------------------------------------------------------- observed and simulated values


def observed_pairs(setup: Setup, planted: dict) -> pd.DataFrame:
    """Every observation of the observed seasons as one row: name, variable,
    date (of a daily observation; NaT for a season value), observed (dates in
    days after planting, from the run's planting date in `planted`) and sd
    (an observation's own standard deviation, NaN when none)."""
    s = setup.observations.season
    obs = s["value"].to_numpy(dtype=float).copy()
    for i, (name, code, date) in enumerate(zip(s["name"], s["variable"], s["date"])):
        if code in DATE_CODES and pd.notna(date):
            obs[i] = (pd.Timestamp(date) - pd.Timestamp(planted[name])) / pd.Timedelta(days=1)
    season = pd.DataFrame({"name": s["name"].astype(str), "variable": s["variable"].astype(str), "date": pd.NaT,
                           "observed": obs, "sd": np.nan, "where": s["where"].astype(str)})
    t = setup.observations.series
    series = pd.DataFrame({"name": t["name"].astype(str), "variable": t["variable"].astype(str),
                           "date": pd.to_datetime(t["date"]), "observed": t["value"].to_numpy(dtype=float),
                           "sd": t["sd"].to_numpy(dtype=float), "where": t["where"].astype(str)})
    pairs = pd.concat([season, series], ignore_index=True)
    pairs["date"] = pd.to_datetime(pairs["date"])
    return pairs


def simulated_values(pairs: pd.DataFrame, summary: pd.DataFrame, daily, runs: list[str]) -> np.ndarray:
    """The simulated value of every pair (columns) in each of the runs
    named `runs` (rows), a run named "K|SEASON" simulating SEASON: season
    values by paddy-evaluate's rules (dates in days after planting, LAIX,
    HIAM), daily values on their date; NaN where the run gives none."""
    seasons = pairs["name"].to_numpy(dtype=object)
    out = np.full((len(runs), len(pairs)), np.nan)
    prefixes = np.array([r.split(SEPARATOR)[0] + SEPARATOR for r in runs], dtype=object)
    frames = evaluate._daily_frames(daily)
    is_series = pairs["date"].notna().to_numpy()
    codes = pairs["variable"].to_numpy(dtype=object)
    season_codes = list(dict.fromkeys(codes[~is_series]))
    if season_codes:
        table = evaluate._season_table(summary, season_codes)
        for code in season_codes:
            cols = np.flatnonzero((codes == code) & ~is_series)
            values = evaluate._season_values(code, table, frames)
            names = (prefixes[:, None] + seasons[cols][None, :]).ravel()
            at = table.index.get_indexer(names)
            got = np.where(at >= 0, values[np.maximum(at, 0)], np.nan)
            out[:, cols] = got.reshape(len(runs), len(cols))
    for code in dict.fromkeys(codes[is_series]):
        cols = np.flatnonzero((codes == code) & is_series)
        sim = evaluate._daily_series(frames, code)
        if sim is None:
            continue
        index = pd.MultiIndex.from_arrays([sim["name"].astype(str).to_numpy(), sim["date"].to_numpy()])
        lookup = pd.Series(sim["value"].to_numpy(dtype=float), index=index)
        lookup = lookup[~lookup.index.duplicated()]
        names = (prefixes[:, None] + seasons[cols][None, :]).ravel()
        dates = np.tile(pairs["date"].to_numpy()[cols], len(runs))
        got = lookup.reindex(pd.MultiIndex.from_arrays([names, dates])).to_numpy(dtype=float)
        out[:, cols] = got.reshape(len(runs), len(cols))
    return out


def objective(kind: str, variables, pairs: pd.DataFrame, S: np.ndarray) -> np.ndarray:
    """The objective of each row of simulated values S (runs × pairs)
    against the observed values of the pairs, over the variables of a stage
    (see the module's description)."""
    S = np.atleast_2d(S)
    total = np.zeros(len(S))
    codes = pairs["variable"].to_numpy(dtype=object)
    for v in variables:
        cols = np.flatnonzero(codes == v.code)
        O = pairs["observed"].to_numpy(dtype=float)[cols]
        E = S[:, cols] - O
        missing = np.isnan(E)
        E = np.where(missing, 0.0, E)
        present = np.maximum((~missing).sum(axis=1), 1)
        if kind == "rmse_pct":
            rmse = np.sqrt((E * E).sum(axis=1) / present)
            total += v.weight * 100.0 * rmse / abs(O.mean())
        else:
            sd = np.full(len(cols), v.sd) if v.sd is not None else pairs["sd"].to_numpy(dtype=float)[cols]
            nll = 0.5 * (E / sd) ** 2 + np.log(sd) + 0.5 * math.log(2 * math.pi)
            total += v.weight * np.where(missing, 0.0, nll).sum(axis=1)
        total += PENALTY * missing.sum(axis=1)
    return total


# ---------------------------------------------------------------- running candidates


class Progress:
    """The progress line on standard error: evaluations, best objective,
    seasons per second and time left; rewritten in place on a terminal,
    a line every few seconds elsewhere."""

    def __init__(self, quiet: bool = False, stream=None):
        self.stream = stream or sys.stderr
        self.quiet = quiet
        self.tty = hasattr(self.stream, "isatty") and self.stream.isatty()
        self.last = 0.0
        self.width = 0

    def show(self, stage: str, evaluations: int, best: float, rate: float, left: float | None, final=False,
             at_most=False):
        if self.quiet:
            return
        now = time.monotonic()
        if not final and now - self.last < (0.2 if self.tty else 5.0):
            return
        self.last = now
        tail = ""
        if left is not None and not final:
            tail = f", {'at most' if at_most else 'about'} {_duration(left)} left"
        text = (f"{stage}: {evaluations} evaluations, best objective {best:.6g}, "
                f"{rate:,.0f} seasons/s{tail}")
        if self.tty:
            self.stream.write("\r" + text.ljust(self.width) + ("\n" if final else ""))
            self.width = 0 if final else len(text)
        else:
            self.stream.write(text + "\n")
        self.stream.flush()


def _duration(seconds: float) -> str:
    if seconds < 90:
        return f"{seconds:.0f} s"
    if seconds < 5400:
        return f"{seconds / 60:.0f} min"
    return f"{seconds / 3600:.1f} h"


class Candidates:
    """Runs candidates of one stage: each candidate's values of the stage's
    coefficients (the other coefficients held) on every fitted season, in
    one simulate_many call per batch of candidates, and scores them. Keeps
    every evaluation and the best so far; values seen before are not run
    again."""

    def __init__(self, setup: Setup, stage: Stage, held: dict, pairs: pd.DataFrame, progress: Progress):
        self.setup, self.stage, self.held, self.progress = setup, stage, held, progress
        self.coefficients: list[Coefficient] = stage.coefficients
        codes = {v.code for v in stage.variables}
        self.all_pairs = pairs[pairs["variable"].isin(codes)].reset_index(drop=True)
        self.pairs = self.of(setup.fitted)
        self.daily = setup.daily_codes(codes)
        self.cache: dict[tuple, float] = {}
        self.tried: list[tuple[tuple, float]] = []
        self.best_values: tuple | None = None
        self.best = math.inf
        self.seasons_run = 0
        self.seconds = 0.0
        self.expected: float | None = None  # evaluations the search will make, for the time left
        self.at_most = False  # whether it may end before them (a search that converges)
        self.interrupted = False

    def values(self, U) -> np.ndarray:
        """Candidates' values (rows) on the record's grid, of fractions U of the bounds."""
        U = np.atleast_2d(U)
        return np.column_stack([c.value(U[:, j]) for j, c in enumerate(self.coefficients)])

    def of(self, seasons) -> pd.DataFrame:
        """The stage's pairs of the seasons named."""
        return self.all_pairs[self.all_pairs["name"].isin(seasons)].reset_index(drop=True)

    def rows(self, V: np.ndarray, seasons) -> list[dict]:
        out = []
        for k, v in enumerate(V):
            cells = {**self.held, **{c.key: c.text(x) for c, x in zip(self.coefficients, v)}}
            for name in seasons:
                out.append({"name": f"{k}{SEPARATOR}{name}", **self.setup.rows[name], **cells})
        return out

    def simulate(self, V: np.ndarray, seasons=None) -> np.ndarray:
        """The simulated values of the pairs of the fitted seasons (or of
        those named) for candidates V (candidates × pairs)."""
        pairs = self.pairs if seasons is None else self.of(seasons)
        rows = self.rows(V, self.setup.fitted if seasons is None else seasons)
        t = time.monotonic()
        result = simulate_many(self.setup.base, rows, jobs=self.setup.jobs, daily=self.daily or None,
                               interval=1 if self.daily else 0)
        summary, daily = result if self.daily else (result, None)
        self.seconds += time.monotonic() - t
        self.seasons_run += len(rows)
        runs = [f"{k}{SEPARATOR}" for k in range(len(V))]
        return simulated_values(pairs, summary, daily, runs)

    def score(self, V: np.ndarray) -> np.ndarray:
        """The objective of candidates V (rows of values), each distinct new
        one simulated once."""
        V = np.atleast_2d(np.asarray(V, dtype=float))
        keys = [tuple(np.round(v, c.decimals) for v, c in zip(row, self.coefficients)) for row in V]
        new = list(dict.fromkeys(k for k in keys if k not in self.cache))
        if new:
            S = self.simulate(np.array(new, dtype=float))
            for key, f in zip(new, objective(self.setup.objective, self.stage.variables, self.pairs, S)):
                f = float(f)
                self.cache[key] = f
                self.tried.append((key, f))
                if f < self.best:
                    self.best, self.best_values = f, key
        self.report()
        return np.array([self.cache[k] for k in keys])

    def __call__(self, U) -> np.ndarray:
        return self.score(self.values(U))

    def rate(self) -> float:
        return self.seasons_run / self.seconds if self.seconds > 0 else 0.0

    def report(self, final=False):
        left = None
        if self.expected is not None and self.seconds > 0:
            per = self.seconds / max(len(self.tried), 1)
            left = max(self.expected - len(self.tried), 0) * per
        self.progress.show(self.stage.name, len(self.tried), self.best, self.rate(), left, final, self.at_most)


# ---------------------------------------------------------------- the searches


@dataclass
class StageResult:
    """What a stage found."""

    stage: Stage
    method: str
    before: dict  # key -> value the search started from (the base's or an earlier stage's)
    after: dict  # key -> fitted value
    objective_before: float
    objective_after: float
    evaluations: int
    seasons_run: int
    seconds: float  # in simulate_many
    wall: float  # the whole stage
    interrupted: bool = False
    polish: str = ""  # what the polish did, in words
    tried: pd.DataFrame | None = None  # every candidate: its values and objective
    glue: dict | None = None  # samples, coefficient and prediction quantiles, limit


def _start(coefficients, held: dict) -> np.ndarray:
    """The values the search starts from: the held or the base's own, inside
    the bounds (a coefficient blank in the base starts mid-way)."""
    out = []
    for c in coefficients:
        v = float(held[c.key]) if c.key in held else c.before
        if math.isnan(v):
            v = 0.5 * (c.lower + c.upper)
        out.append(float(c.value(c.fraction(v))))
    return np.array(out)


def evolution(cand: Candidates, settings: dict, seed: int) -> str:
    """Differential evolution, then the polish; the polish in words."""
    from scipy.optimize import differential_evolution, minimize

    k = len(cand.coefficients)
    x0 = np.array([c.fraction(v) for c, v in zip(cand.coefficients, _start(cand.coefficients, cand.held))])
    members = settings["population"] * k
    polish = settings["polish"]
    polishing = settings["polish_evaluations"] if polish != "none" else 0
    cand.expected = members * (settings["generations"] + 1) + polishing
    cand.at_most = True

    def many(X):  # X: coefficients × members, as the vectorised form hands them
        return cand(np.asarray(X).T)

    differential_evolution(
        many, [(0.0, 1.0)] * k, popsize=settings["population"], maxiter=settings["generations"],
        tol=settings["tolerance"], mutation=settings["mutation"], recombination=settings["recombination"],
        seed=seed, polish=False, init="latinhypercube", x0=x0, updating="deferred", vectorized=True,
    )  # fmt: skip
    if polish == "none":
        return "none"
    before = cand.best
    u0 = np.array([c.fraction(v) for c, v in zip(cand.coefficients, cand.best_values)])
    # A first simplex of steps well above the record's grid, towards the
    # inside of the bounds.
    step = np.where(u0 > 0.5, -0.05, 0.05)
    simplex = np.vstack([u0] + [u0 + step[j] * np.eye(k)[j] for j in range(k)])
    used = len(cand.tried)
    minimize(lambda u: float(cand(u)[0]), u0, method="Nelder-Mead", bounds=[(0.0, 1.0)] * k,
             options={"maxfev": settings["polish_evaluations"], "initial_simplex": simplex, "xatol": 1e-4,
                      "fatol": 1e-9})
    gain = before - cand.best
    return (f"Nelder-Mead, {len(cand.tried) - used} new evaluations: "
            + (f"objective {before:.6g} -> {cand.best:.6g}" if gain > 0 else "no better value"))


def weighted_quantiles(values, weights, qs) -> np.ndarray:
    """Quantiles qs of values with weights: the weighted empirical
    distribution with each value at the middle of its weight, linear between."""
    v = np.asarray(values, dtype=float)
    w = np.asarray(weights, dtype=float)
    order = np.argsort(v, kind="stable")
    v, w = v[order], w[order]
    cdf = (np.cumsum(w) - 0.5 * w) / w.sum()
    return np.interp(qs, cdf, v)


def glue_weights(kind: str, f: np.ndarray, limit: float) -> np.ndarray:
    """Likelihood weights of samples with objective f, 0 outside the
    behavioural ones (f at or below the limit), summing to 1."""
    behavioural = (f <= limit) & (f < PENALTY)
    w = np.zeros(len(f))
    if not behavioural.any():
        return w
    best = f[behavioural].min()
    if kind == "gaussian":
        w[behavioural] = np.exp(-(f[behavioural] - best))
    else:
        w[behavioural] = limit - f[behavioural]
        if not w.sum() > 0:  # every behavioural sample at the limit
            w[behavioural] = 1.0
    return w / w.sum()


def glue(cand: Candidates, settings: dict, seed: int) -> dict:
    """GLUE on the stage's coefficients: the samples with their objective,
    weight and predicted values, and the weighted quantiles."""
    from scipy.stats import qmc

    k = len(cand.coefficients)
    n = settings["samples"]
    if settings["sampler"] == "sobol":
        U = qmc.Sobol(d=k, scramble=True, seed=seed).random_base2(int(round(math.log2(n))))
    else:
        U = qmc.LatinHypercube(d=k, seed=seed).random(n)
    V = cand.values(U)
    cand.expected = n
    f = np.full(n, np.nan)
    S = np.full((n, len(cand.pairs)), np.nan)
    done = 0
    try:
        for at in range(0, n, GLUE_CHUNK):
            part = V[at : at + GLUE_CHUNK]
            S[at : at + len(part)] = cand.simulate(part)
            f[at : at + len(part)] = objective(cand.setup.objective, cand.stage.variables, cand.pairs,
                                               S[at : at + len(part)])
            for row, value in zip(part, f[at : at + len(part)]):
                key = tuple(np.round(x, c.decimals) for x, c in zip(row, cand.coefficients))
                cand.cache.setdefault(key, float(value))
                cand.tried.append((key, float(value)))
                if value < cand.best:
                    cand.best, cand.best_values = float(value), key
            done = at + len(part)
            cand.report()
    except KeyboardInterrupt:
        cand.interrupted = True
    V, f, S = V[:done], f[:done], S[:done]
    best = float(np.nanmin(f)) if done else math.inf
    limit = settings["threshold"] if settings["threshold"] is not None else best + settings["within"]
    w = glue_weights(cand.setup.objective, f, limit)
    band = settings["band"]
    qs = np.array([(1 - band) / 2, 0.5, 1 - (1 - band) / 2])
    kept = w > 0
    coef_rows = []
    for j, c in enumerate(cand.coefficients):
        q = weighted_quantiles(V[kept, j], w[kept], qs) if kept.any() else [math.nan] * 3
        coef_rows.append({"key": c.key, "low": q[0], "median": q[1], "high": q[2],
                          "best": cand.best_values[j] if cand.best_values else math.nan})
    pred_rows = []
    # The behavioural samples predict the held-out seasons too.
    sets = [("fitted", cand.pairs, S, w)]
    held_out = cand.of(cand.setup.held_out)
    if len(held_out) and kept.any() and not cand.interrupted:
        try:
            sets.append(("held out", held_out, cand.simulate(V[kept], cand.setup.held_out), w[kept]))
        except KeyboardInterrupt:
            cand.interrupted = True
    for set_name, pairs, values, weights in sets:
        for i, p in pairs.iterrows():
            ok = (weights > 0) & np.isfinite(values[:, i])
            q = weighted_quantiles(values[ok, i], weights[ok], qs) if ok.any() else [math.nan] * 3
            pred_rows.append({"name": p["name"], "set": set_name, "variable": p["variable"], "date": p["date"],
                              "observed": p["observed"], "low": q[0], "median": q[1], "high": q[2]})
    samples = pd.DataFrame(V, columns=[c.key for c in cand.coefficients])
    samples["objective"] = f
    samples["behavioural"] = kept
    samples["weight"] = w
    return {"samples": samples, "coefficients": pd.DataFrame(coef_rows), "predictions": pd.DataFrame(pred_rows),
            "limit": limit, "band": band, "behavioural": int(kept.sum())}


def run_stage(setup: Setup, i: int, held: dict, pairs: pd.DataFrame, progress: Progress) -> StageResult:
    """Fits stage i with the coefficients of `held` (key -> cell text) held."""
    stage = setup.stages[i]
    cand = Candidates(setup, stage, held, pairs, progress)
    t = time.monotonic()
    start = _start(stage.coefficients, held)
    f0 = float(cand.score(start[None])[0])
    polish, found = "", None
    seed = setup.seed + i
    try:
        if stage.method == "glue":
            found = glue(cand, setup.glue, seed)
        else:
            polish = evolution(cand, setup.evolution, seed)
    except KeyboardInterrupt:
        cand.interrupted = True
    cand.report(final=True)
    tried = pd.DataFrame([k for k, _ in cand.tried], columns=[c.key for c in stage.coefficients])
    tried["objective"] = [f for _, f in cand.tried]
    return StageResult(
        stage=stage, method=stage.method, before=dict(zip((c.key for c in stage.coefficients), start)),
        after=dict(zip((c.key for c in stage.coefficients), cand.best_values)), objective_before=f0,
        objective_after=cand.best, evaluations=len(cand.tried), seasons_run=cand.seasons_run,
        seconds=cand.seconds, wall=time.monotonic() - t, interrupted=cand.interrupted, polish=polish,
        tried=tried, glue=found,
    )  # fmt: skip


# ---------------------------------------------------------------- the whole calibration


@dataclass
class Calibration:
    """A calibration's results: each stage's, the coefficients before and
    after, and every observed season run with both."""

    setup: Setup
    stages: list[StageResult]
    before: dict  # key -> value in the base
    after: dict  # key -> fitted value (the base's for a stage not run)
    runs: dict  # "before"/"after" -> (summary, daily)
    evaluation: dict  # "before"/"after" -> evaluate.Evaluation of every observed season
    interrupted: bool = False
    warnings: list[str] = field(default_factory=list)

    def cells(self, which: str) -> dict:
        """The fitted coefficients (or the base's) as cells of a run table."""
        values = self.after if which == "after" else self.before
        by_key = {c.key: c for c in self.setup.coefficients()}
        return {k: by_key[k].text(v) for k, v in values.items() if not math.isnan(v)}


def season_runs(setup: Setup, cells: dict, names=None):
    """Every observed season (or those named) with the coefficients of
    `cells`: the summary and the daily values of the observed daily
    variables (None when none), through one simulate_many."""
    names = list(names or setup.seasons)
    daily = setup.daily_codes(setup.observed_codes())
    rows = [{"name": n, **setup.rows[n], **cells} for n in names]
    result = simulate_many(setup.base, rows, jobs=setup.jobs, daily=daily or None, interval=1 if daily else 0)
    return result if daily else (result, None)


def calibrate(setup: Setup, progress: Progress | None = None) -> Calibration:
    """Runs the stages in their order, each holding what the stages before
    it fitted, then every observed season before and after. Ctrl-C ends the
    search of the stage under way (its best so far is kept) and skips the
    stages after it."""
    progress = progress or Progress()
    before_runs = season_runs(setup, {})
    planted = dict(zip(before_runs[0]["name"].astype(str), before_runs[0]["PDAT"]))
    pairs = observed_pairs(setup, planted)
    held: dict = {}
    results = []
    interrupted = False
    for i in range(len(setup.stages)):
        r = run_stage(setup, i, held, pairs, progress)
        results.append(r)
        by_key = {c.key: c for c in r.stage.coefficients}
        held.update({k: by_key[k].text(v) for k, v in r.after.items()})
        if r.interrupted:
            interrupted = True
            break
    before = {c.key: c.before for c in setup.coefficients()}
    after = dict(before)
    after.update({k: float(v) for k, v in held.items()})
    cal = Calibration(setup, results, before, after, {}, {}, interrupted)
    cal.runs = {"before": before_runs, "after": season_runs(setup, cal.cells("after"))}
    for which, (summary, daily) in cal.runs.items():
        cal.evaluation[which] = evaluate.evaluate(setup.observations, summary, daily, per_run=True)
    return cal


# ---------------------------------------------------------------- the command


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="paddy-calibrate",
        description="Fit cultivar coefficients to observed seasons: differential evolution with a polish, or "
        "GLUE; writes the fitted record, a report, the evaluation and charts.",
    )
    parser.add_argument("config", help="the calibration's TOML configuration")
    parser.add_argument("--out", metavar="DIR", help="where to write the results (default: the configuration's "
                        "out, else a directory named as the configuration, beside it)")
    parser.add_argument("--jobs", type=int, metavar="N", help="threads of the runs (default: every core)")
    parser.add_argument("--quiet", action="store_true", help="no progress line")
    parser.add_argument("--no-charts", action="store_true", help="write the files, no charts")
    args = parser.parse_args(argv)
    if args.jobs is not None and args.jobs < 1:
        parser.error(f"--jobs: a number of threads, 1 or more, not {args.jobs}")

    from . import calibrate_report

    try:
        setup = config.read(args.config, jobs=args.jobs)
    except ConfigError as e:
        print(f"paddy-calibrate: {e}", file=sys.stderr)
        return 1
    if args.out:
        setup.out = type(setup.out)(args.out)
    for w in setup.warnings:
        print(f"paddy-calibrate: warning: {w}", file=sys.stderr)
    try:
        import scipy  # noqa: F401
    except ImportError as e:
        print(f"paddy-calibrate: needs {sys.executable} with the Debian package python3-scipy ({e})", file=sys.stderr)
        return 1
    progress = Progress(quiet=args.quiet)
    try:
        cal = calibrate(setup, progress)
    except evaluate.EvaluationError as e:  # no season pairs with its observations, before or after
        print(f"paddy-calibrate: {e}", file=sys.stderr)
        return 1
    try:
        written = calibrate_report.write(cal, charts=not args.no_charts)
    except OSError as e:
        print(f"paddy-calibrate: cannot write {e.filename or setup.out}: {e.strerror or e}", file=sys.stderr)
        return 1
    print(calibrate_report.terminal(cal), end="")
    print(f"\n{len(written)} files in {setup.out}" + (" (interrupted: the best values so far)" if cal.interrupted
                                                    else ""))
    return 130 if cal.interrupted else 0


if __name__ == "__main__":
    sys.exit(main())

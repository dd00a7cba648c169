"""A batch as a study: the inputs its run table varies and the yield of
every run, for the chart of yield against those inputs.

The run table's copy in the batch directory (``runs.csv``) gives the inputs
of every run by their TOML keys; ``summary.csv`` gives each run's status and
season values (one row per year of a sequence). A batch directory without
them (run directories gathered by hand) gives the yields from the runs' own
summary files and no inputs.

Inputs that vary are reduced to the factors of the study: a column whose
value follows from columns already taken (the start of the simulation, the
residue date and the weather file of a planting-date study, moved with the
planting date) is no factor of its own but goes with the factor it follows,
and a date that varies both in the day and in the year is two factors, the
day in the year and the year.
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from .experiment import Experiment, read_experiment
from .fields import FIELDS
from .reader import full_years

RUNS_FILE = "runs.csv"
SUMMARY_FILE = "summary.csv"
EXPERIMENT_NAME_FILE = "experiment-name.txt"
BASE_LINK = ".base-dir"  # the batch's link to the base experiment's directory
YIELD = "HWAM"  # grain yield at 14 % moisture (kg/ha), the summary's column
# Among columns that move together, the one shown: the planting date first,
# as the study's question usually puts it.
PREFERRED = ("planting.date", "shift.days")
DAY_IN_YEAR_BASE = 2000  # a leap year, so that every day of any year has its place

ISO_DATE = re.compile(r"(\d{4})-(\d{2})-(\d{2})")
YEAR_DAY = re.compile(r"(\d{4})-(\d{3})")
INTEGER = re.compile(r"-?\d+")


def field_of(key: str) -> tuple[str, str] | None:
    """(words, kind) of a run table column by its TOML key; a list's record
    number is dropped (fertilizer.2.amount is a fertilizer.amount)."""
    return FIELDS.get(re.sub(r"\.\d+(?=\.)", "", key))


def _date(text: str) -> pd.Timestamp | None:
    """A date cell: YYYY-MM-DD, YYYY-DDD, or the fixed file's YYDDD integer
    (1000 or more; the century as the TOML form takes it, 1950-2049)."""
    try:
        if m := ISO_DATE.fullmatch(text):
            return pd.Timestamp(int(m[1]), int(m[2]), int(m[3]))
        if m := YEAR_DAY.fullmatch(text):
            year, day = int(m[1]), int(m[2])
        elif INTEGER.fullmatch(text) and int(text) >= 1000:
            year, day = int(full_years([int(text) // 1000 % 100])[0]), int(text) % 1000
        else:
            return None
    except ValueError:
        return None
    first = pd.Timestamp(year, 1, 1)
    d = first + pd.Timedelta(days=day - 1)
    return d if day >= 1 and d.year == year else None


def _number(text: str) -> float | None:
    try:
        v = float(text)
    except ValueError:
        return None
    return v if np.isfinite(v) else None


@dataclass
class Factor:
    """One input the runs vary: its values by run (None where the cell was
    empty, the base experiment's value), drawn as dates, numbers or text."""

    key: str  # the run table's column; for a date split in two, with " (day)" or " (year)"
    kind: str  # "date", "day" (a date's day in the year), "number" or "text"
    values: dict[str, object]  # by run name: Timestamp, float or str; None for an empty cell
    label: str  # the axis or legend label, with the unit
    along: list[str] = field(default_factory=list)  # other columns that move with it
    words: str = ""  # what it is, for a sentence (default: the key)
    each: str = ""  # what each of its lines is, after "one line per" (default: "value of" the key)

    def __post_init__(self):
        self.words = self.words or self.key
        self.each = self.each or f"value of {self.key}"

    def show(self, value) -> str:
        """A value as a legend shows it."""
        if value is None:
            return "as in the base experiment"
        if self.kind == "date":
            return value.strftime("%Y-%m-%d")
        if self.kind == "day":
            return value.strftime("%d %b")
        if self.kind == "number":
            return f"{value:g}"
        return str(value)

    def distinct(self) -> int:
        return len({v for v in self.values.values()})


@dataclass
class Study:
    """The runs of a batch: their inputs, yields and the factors varied."""

    directory: str
    experiment: str | None  # the base experiment's file name
    base: Experiment | None  # the base experiment, when its directory is linked from the batch's
    names: list[str]  # the runs, in table order
    yields: dict[str, list[float]]  # by run: the yield of every year (kg/ha); empty for a failed run
    factors: list[Factor]
    failed: list[str]  # runs without a yield
    has_table: bool  # whether a run table was found


def _read_csv(path) -> pd.DataFrame | None:
    if not os.path.isfile(path):
        return None
    return pd.read_csv(path, dtype=str, keep_default_na=False)


def _values(key: str, cells: dict[str, str]) -> tuple[str, dict]:
    """The kind of a column and its cells read as that kind."""
    filled = {n: c.strip() for n, c in cells.items() if c.strip()}
    known = field_of(key)
    if known and known[1] == "Date":
        dates = {n: _date(c) for n, c in filled.items()}
        if all(d is not None for d in dates.values()):
            return "date", {n: dates.get(n) for n in cells}
    numbers = {n: _number(c) for n, c in filled.items()}
    if all(v is not None for v in numbers.values()):
        return "number", {n: numbers.get(n) for n in cells}
    return "text", {n: filled.get(n) for n in cells}


def _label(key: str, kind: str) -> str:
    known = field_of(key)
    if not known:
        return key
    words = known[0]
    if kind in ("date", "day"):
        words = re.sub(r"\s*\(date[^)]*\)", "", words)
    return f"{key}: {words}"


def _distinct_rows(columns: list[dict], names) -> int:
    return len({tuple(c[n] for c in columns) for n in names})


def factors_of(keys: list[str], inputs: dict[str, dict[str, str]], names: list[str]) -> list[Factor]:
    """The factors of a study: the varying columns that do not follow from
    columns taken before them, taken with the most distinct values first
    (then the planting date, then table order), each with the columns that
    follow from it; a date varying in day and year is split in two."""
    read = {k: _values(k, inputs[k]) for k in keys}
    varying = [k for k in keys if len({read[k][1][n] for n in names}) > 1]

    def rank(k):
        return (-len({read[k][1][n] for n in names}), PREFERRED.index(k) if k in PREFERRED else len(PREFERRED), keys.index(k))

    chosen: list[str] = []
    along: dict[str, list[str]] = {}
    for k in sorted(varying, key=rank):
        taken = [read[c][1] for c in chosen]
        if chosen and _distinct_rows(taken + [read[k][1]], names) == _distinct_rows(taken, names):
            # It follows from what is taken: name it with the one factor it
            # follows from alone, else with the first.
            home = next((c for c in chosen if _distinct_rows([read[c][1], read[k][1]], names) == _distinct_rows([read[c][1]], names)), chosen[0])
            along[home].append(k)
        else:
            chosen.append(k)
            along[k] = []
    chosen.sort(key=keys.index)
    factors = []
    for k in chosen:
        kind, values = read[k]
        dates = [v for v in values.values() if v is not None]
        if kind == "date" and len({d.year for d in dates}) > 1 and len({(d.month, d.day) for d in dates}) > 1:
            day = {n: None if v is None else pd.Timestamp(DAY_IN_YEAR_BASE, v.month, v.day) for n, v in values.items()}
            year = {n: None if v is None else float(v.year) for n, v in values.items()}
            factors.append(Factor(f"{k} (day)", "day", day, _label(k, "day") + " (day in the year)", along[k], f"the day in the year of {k}"))
            factors.append(Factor(f"{k} (year)", "number", year, f"year of {k}", [], f"the year of {k}", f"year of {k}"))
        else:
            factors.append(Factor(k, kind, values, _label(k, kind), along[k]))
    return factors


def read_study(directory, summaries: pd.DataFrame | None = None) -> Study:
    """The study of a batch directory. `summaries` (the runs' SUMMARY.OUT
    records with their run's name in a column ``name``) give the yields
    when the directory has no summary.csv."""
    directory = os.fspath(directory)
    runs = _read_csv(os.path.join(directory, RUNS_FILE))
    summary = _read_csv(os.path.join(directory, SUMMARY_FILE))
    experiment = None
    try:
        with open(os.path.join(directory, EXPERIMENT_NAME_FILE), encoding="utf-8") as f:
            experiment = f.readline().strip() or None
    except (OSError, UnicodeDecodeError):
        pass
    if runs is not None and "name" in runs:
        table = runs
        keys = [c for c in runs.columns if c != "name"]
    elif summary is not None and "name" in summary and "status" in summary:
        table = summary.drop_duplicates("name")
        keys = list(summary.columns[1 : list(summary.columns).index("status")])
    else:
        table, keys = None, []
    yields: dict[str, list[float]] = {}
    if summary is not None and "name" in summary and YIELD in summary:
        for name, cell in zip(summary["name"], summary[YIELD]):
            v = _number(cell)
            yields.setdefault(name, [])
            if v is not None:
                yields[name].append(v)
    elif summaries is not None and len(summaries):
        for name, v in zip(summaries["name"], pd.to_numeric(summaries[YIELD], errors="coerce")):
            yields.setdefault(str(name), [])
            if np.isfinite(v):
                yields[str(name)].append(float(v))
    names = list(table["name"]) if table is not None else list(yields)
    inputs = {k: dict(zip(table["name"], table[k])) for k in keys} if table is not None else {}
    factors = factors_of(keys, inputs, names) if table is not None else []
    failed = [n for n in names if not yields.get(n)]
    base = read_experiment(os.path.join(directory, BASE_LINK, experiment)) if experiment else None
    return Study(directory, experiment, base, names, yields, factors, failed, table is not None)

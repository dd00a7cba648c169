"""The configuration of a calibration, as paddy-calibrate reads it from its
TOML file, checked whole before any season runs: the base experiment, the
observed seasons and their observations, and each stage's coefficients and
variables. Every fault stops the reading with one ``ConfigError`` that names
the file, the line and the key (or column) where it lies.

The searches themselves, the report and the command are in
``paddy.calibrate``; this module runs no season.
"""

from __future__ import annotations

import csv
import io
import math
import re
from dataclasses import dataclass, field
from pathlib import Path

import numpy as np
import pandas as pd

from . import formats, layout, observed, tables
from .model import Inputs, ModelError
from .observed import ObservationError, Observations

try:
    import tomllib
except ImportError:  # Python before 3.11
    tomllib = None

OBJECTIVES = ("rmse_pct", "gaussian")
METHODS = ("evolution", "glue")
POLISHES = ("nelder-mead", "none")
SAMPLERS = ("sobol", "latin-hypercube")
SEPARATOR = "|"  # between a candidate's number and a season's name in the names of the runs

# Season values worked out from others: LAIX from the daily LAID, HIAM from
# HWAM and CWAM.
WORKED_OUT = {"LAIX": ("daily", "LAID"), "HIAM": ("summary", "HWAM", "CWAM")}
# What the program simulates only with a process switched on: the season
# codes it writes as 0 and the daily files it prints no record of without it.
NEEDS_SWITCH = {
    "nitrogen": {
        "season": ("NI#M", "NICM", "NUCM", "NLCM", "NIAM", "CNAM", "GNAM", "ONAM", "OCAM"),
        "files": ("NITROGEN.OUT", "FLOOD.OUT", "CARBON.OUT"),
    },
    "water": {"season": ("IR#M", "IRCM", "PRCM", "ETCM", "ROCM", "DRCM", "SWXM"), "files": ()},
    "phosphorus": {"season": (), "files": ("PHOSPHOR.OUT",)},
    "pests": {"season": (), "files": ("PEST.OUT",)},
}


class ConfigError(ValueError):
    """A configuration that cannot work; the message names the file, the line
    and the key."""


# ---------------------------------------------------------------- where a key stands

_BARE = re.compile(r"[A-Za-z0-9_-]+")


def _toml_key(text: str) -> tuple[str, ...] | None:
    """The parts of a TOML key as written ("a.b", '"x.y".z'); None when it
    is not one."""
    parts, i, text = [], 0, text.strip()
    while i < len(text):
        if text[i] in "\"'":
            end = text.find(text[i], i + 1)
            if end < 0:
                return None
            parts.append(text[i + 1 : end])
            i = end + 1
        else:
            m = _BARE.match(text, i)
            if not m:
                return None
            parts.append(m.group())
            i = m.end()
        while i < len(text) and text[i] in " \t":
            i += 1
        if i < len(text):
            if text[i] != ".":
                return None
            i += 1
            while i < len(text) and text[i] in " \t":
                i += 1
    return tuple(parts) or None


def _split_key(line: str) -> tuple[str, str] | None:
    """A `key = value` line as (key, value); None for any other line."""
    quote = None
    for i, c in enumerate(line):
        if quote:
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == "=":
            return line[:i], line[i + 1 :]
        elif c == "#":
            return None
    return None


def key_lines(text: str) -> dict[tuple, int]:
    """The line (from 1) of every table and key of a TOML text, by its path:
    the keys of the tables, with an array of tables' element by its index
    from 0 (("stage", 1, "coefficients", "cultivar.juvenile_tt")). A key
    inside an inline table or a multi-line array stands at the line of the
    key that holds it (see ``line_of``)."""
    lines: dict[tuple, int] = {}
    counts: dict[tuple, int] = {}
    table: tuple = ()
    depth = 0  # open brackets of a multi-line array
    for number, raw in enumerate(text.splitlines(), start=1):
        line = raw.strip()
        if depth:
            depth += _brackets(line)
            continue
        if not line or line.startswith("#"):
            continue
        if line.startswith("[["):
            key = _toml_key(line[2 : line.find("]]")]) if "]]" in line else None
            if key:
                i = counts.get(key, 0)
                counts[key] = i + 1
                table = key + (i,)
                lines.setdefault(key, number)
                lines[table] = number
            continue
        if line.startswith("["):
            key = _toml_key(line[1 : line.find("]")]) if "]" in line else None
            if key:
                table = _in_arrays(key, counts)
                lines[table] = number
            continue
        pair = _split_key(line)
        if pair is None:
            continue
        key = _toml_key(pair[0])
        if key:
            lines[table + key] = number
        depth = max(_brackets(pair[1]), 0)
    return lines


def _in_arrays(key: tuple, counts: dict) -> tuple:
    """A table's path with the last element of each array of tables it lies in."""
    out: tuple = ()
    for part in key:
        out += (part,)
        if out in counts:
            out += (counts[out] - 1,)
    return out


def _brackets(text: str) -> int:
    """Opened less closed square brackets of a value's text, strings and
    comments left out."""
    n, quote = 0, None
    for c in text:
        if quote:
            if c == quote:
                quote = None
        elif c in "\"'":
            quote = c
        elif c == "#":
            break
        elif c == "[":
            n += 1
        elif c == "]":
            n -= 1
    return n


def line_of(lines: dict, path: tuple) -> int:
    """The line of a key, or of the nearest key or table that holds it (0
    when none is known)."""
    for i in range(len(path), 0, -1):
        if path[:i] in lines:
            return lines[path[:i]]
    return 0


def shown_key(path: tuple) -> str:
    """A key's path as a person finds it in the file: stage[2].coefficients."cultivar.juvenile_tt"."""
    out = ""
    for part in path:
        if isinstance(part, int):
            out += f"[{part + 1}]"
        else:
            text = part if _BARE.fullmatch(part) else f'"{part}"'
            out += f".{text}" if out else text
    return out


# ---------------------------------------------------------------- what the configuration holds


@dataclass
class Coefficient:
    """A field of the experiment fitted between its bounds, on the grid of
    its record's layout (its decimals), so that the fitted value is what the
    record holds."""

    key: str  # TOML key, "cultivar.juvenile_tt"
    words: str  # name in words, with the unit
    unit: str
    lower: float
    upper: float
    decimals: int  # of the record's layout: the step of the search is 10^-decimals
    before: float  # the base experiment's value (NaN when its field is blank)
    where: str  # file and line in the configuration

    def value(self, u):
        """The values on the grid for fractions u (0 to 1) of the bounds."""
        v = self.lower + np.asarray(u, dtype=float) * (self.upper - self.lower)
        return np.clip(np.round(v, self.decimals), self.lower, self.upper)

    def text(self, v: float) -> str:
        """A value as the cell of a run table writes it: the layout's decimals."""
        return f"{v:.{self.decimals}f}"

    def fraction(self, v: float) -> float:
        """Where a value lies between the bounds, 0 to 1."""
        return float(np.clip((v - self.lower) / (self.upper - self.lower), 0.0, 1.0))


@dataclass
class Variable:
    """An observed variable of a stage's objective."""

    code: str
    weight: float
    sd: float | None  # its error in the Gaussian log-likelihood (its unit); None: each observation's own sd
    where: str


@dataclass
class Stage:
    name: str
    coefficients: list[Coefficient]
    variables: list[Variable]
    method: str
    where: str


@dataclass
class Setup:
    """A calibration ready to run: everything the configuration names, read
    and checked."""

    path: Path  # the configuration file
    base: Inputs
    experiment: Path
    runs_path: Path
    seasons: list[str]  # the observed seasons in the run table's order
    rows: dict  # by season: its run table cells {key: text} (empty cells left out)
    fitted: list[str]
    held_out: list[str]
    observations: Observations  # of the observed seasons only
    objective: str
    method: str
    seed: int
    out: Path
    stages: list[Stage]
    evolution: dict
    glue: dict
    cultivar: dict  # the fitted record's code and name, when given
    record_fields: dict = field(default_factory=dict)  # key -> {table, field, ...} of the fitted fields
    warnings: list[str] = field(default_factory=list)
    jobs: int | None = None  # threads of the runs (None: every core)

    def coefficients(self) -> list[Coefficient]:
        return [c for s in self.stages for c in s.coefficients]

    def observed_codes(self) -> list[str]:
        """Every variable observed in the seasons, season values first."""
        codes = list(dict.fromkeys(self.observations.season["variable"]))
        return codes + [c for c in dict.fromkeys(self.observations.series["variable"]) if c not in codes]

    def daily_codes(self, codes) -> list[str]:
        """The daily codes that the runs must keep to give these variables."""
        series = set(self.observations.series["variable"])
        out = []
        for c in codes:
            if c == "LAIX":
                out.append("LAID")
            elif c in series:
                out.append(c)
        return list(dict.fromkeys(out))


# ---------------------------------------------------------------- reading

_TOP = {
    "experiment": str, "runs": str, "observed": (str, list), "hold_out": list, "fit": list,
    "objective": str, "method": str, "seed": int, "out": str, "cultivar": dict, "evolution": dict,
    "glue": dict, "stage": list,
}  # fmt: skip
_STAGE = {"name": str, "coefficients": dict, "variables": dict, "method": str}
_EVOLUTION = {
    "population": (int, 15), "generations": (int, 100), "tolerance": (float, 0.01), "mutation": (list, [0.5, 1.0]),
    "recombination": (float, 0.7), "polish": (str, "nelder-mead"), "polish_evaluations": (int, 400),
}  # fmt: skip
_GLUE = {
    "samples": (int, 4096), "sampler": (str, "sobol"), "threshold": (float, None), "within": (float, None),
    "band": (float, 0.90),
}  # fmt: skip
_CULTIVAR = {"code": str, "name": str}
_TYPE_NAMES = {str: "a text", int: "an integer", float: "a number", list: "an array", dict: "a table"}


class _Reader:
    """The configuration's document with the lines of its keys, for errors."""

    def __init__(self, path: Path, text: str):
        self.path = path
        self.lines = key_lines(text)

    def at(self, path: tuple) -> str:
        return f"{self.path}, line {line_of(self.lines, path)}, key {shown_key(path)}"

    def fail(self, path: tuple, what: str):
        raise ConfigError(f"{self.at(path)}: {what}")

    def check_keys(self, table: dict, known, path: tuple):
        for k in table:
            if k not in known:
                self.fail(path + (k,), f"unknown key (known here: {', '.join(known)})")

    def typed(self, value, kind, path: tuple):
        kinds = kind if isinstance(kind, tuple) else (kind,)
        if float in kinds and isinstance(value, int) and not isinstance(value, bool):
            return float(value)
        if isinstance(value, bool) or not isinstance(value, kinds):
            want = " or ".join(_TYPE_NAMES[k] for k in kinds)
            self.fail(path, f"{want} is expected, not {value!r}")
        return value

    def choice(self, value, choices, path):
        if value not in choices:
            self.fail(path, f"{value!r} is none of {', '.join(choices)}")
        return value

    def relative(self, text: str) -> Path:
        p = Path(text)
        return p if p.is_absolute() else self.path.parent / p


def _settings(r: _Reader, doc: dict, name: str, known: dict) -> dict:
    table = doc.get(name, {})
    r.check_keys(table, known, (name,))
    out = {}
    for k, (kind, default) in known.items():
        out[k] = r.typed(table[k], kind, (name, k)) if k in table else default
    return out


def read(path, jobs: int | None = None) -> Setup:
    """The calibration of the configuration file at `path`, read and checked
    before any season runs. ConfigError names the line and key of a fault."""
    path = Path(path)
    if tomllib is None:
        raise ConfigError("paddy-calibrate reads its configuration with tomllib, which needs Python 3.11 or later")
    try:
        data = path.read_bytes()
    except OSError as e:
        raise ConfigError(f"{path}: {e.strerror or e}") from None
    try:
        text = data.decode("utf-8")
        doc = tomllib.loads(text)
    except UnicodeDecodeError as e:
        raise ConfigError(f"{path}: not UTF-8 text (byte {e.start})") from None
    except tomllib.TOMLDecodeError as e:
        raise ConfigError(f"{path}: {e}") from None
    r = _Reader(path, text)
    r.check_keys(doc, _TOP, ())
    for k, kind in _TOP.items():
        if k in doc:
            r.typed(doc[k], kind, (k,))
    for k in ("experiment", "runs", "observed", "stage"):
        if k not in doc:
            raise ConfigError(f"{path}: the key {k} is missing ({_REQUIRED_WHY[k]})")

    objective = r.choice(doc.get("objective", "rmse_pct"), OBJECTIVES, ("objective",))
    method = r.choice(doc.get("method", "evolution"), METHODS, ("method",))
    seed = doc.get("seed", 1)
    if seed < 0:
        r.fail(("seed",), f"a seed is 0 or more, not {seed}")
    evolution = _settings(r, doc, "evolution", _EVOLUTION)
    glue = _settings(r, doc, "glue", _GLUE)
    _check_evolution(r, evolution)
    cultivar = doc.get("cultivar", {})
    r.check_keys(cultivar, _CULTIVAR, ("cultivar",))
    for k in cultivar:
        r.typed(cultivar[k], str, ("cultivar", k))

    experiment = r.relative(doc["experiment"])
    try:
        base = Inputs.from_files(experiment)
        base.files()  # reads the experiment
    except (ValueError, ModelError) as e:
        r.fail(("experiment",), f"{experiment}: {e.reason if isinstance(e, ModelError) else e}")

    runs_path = r.relative(doc["runs"])
    names, rows = _read_runs(runs_path, base)
    observations, warnings = _observations(r, doc, base, names, rows)
    seasons = [n for n in names if n in _observed_names(observations)]
    left = [n for n in names if n not in seasons]
    if left:
        warnings.append(f"{runs_path}: no observation of {_few(left)}; not run")
    fitted, held_out = _split(r, doc, seasons, names)
    observations = _only(observations, set(seasons))

    stages, record_fields = _stages(r, doc, base, rows, method, objective, glue)
    setup = Setup(
        path=path, base=base, experiment=experiment, runs_path=runs_path, seasons=seasons,
        rows={n: rows[n] for n in seasons}, fitted=fitted, held_out=held_out, observations=observations,
        objective=objective, method=method, seed=int(seed), out=r.relative(doc.get("out", path.stem)),
        stages=stages, evolution=evolution, glue=glue, cultivar=cultivar, record_fields=record_fields,
        warnings=warnings, jobs=jobs,
    )  # fmt: skip
    _check_cultivar(r, setup)
    _check_simulated(r, setup)
    _check_variables(r, setup)
    _check_bounds_run(r, setup)
    return setup


_REQUIRED_WHY = {
    "experiment": "the base experiment, a path from the configuration's directory",
    "runs": "the run table of the observed seasons, one row per season",
    "observed": "the observation files, one or an array",
    "stage": "at least one [[stage]] with its coefficients and variables",
}


def _check_evolution(r: _Reader, e: dict):
    if e["population"] < 5:
        r.fail(("evolution", "population"), f"at least 5 members per coefficient, not {e['population']}")
    if e["generations"] < 1:
        r.fail(("evolution", "generations"), f"at least 1, not {e['generations']}")
    if e["tolerance"] < 0:
        r.fail(("evolution", "tolerance"), f"0 or more, not {e['tolerance']}")
    m = e["mutation"]
    if isinstance(m, (int, float)) and not isinstance(m, bool):
        m = [float(m)]
    ok = isinstance(m, list) and 1 <= len(m) <= 2 and all(isinstance(x, (int, float)) and 0 <= x < 2 for x in m)
    if not ok or (len(m) == 2 and m[0] > m[1]):
        r.fail(("evolution", "mutation"), f"a number from 0 to 2, or [low, high] within it, not {e['mutation']!r}")
    e["mutation"] = float(m[0]) if len(m) == 1 else (float(m[0]), float(m[1]))
    if not 0 <= e["recombination"] <= 1:
        r.fail(("evolution", "recombination"), f"0 to 1, not {e['recombination']}")
    r.choice(e["polish"], POLISHES, ("evolution", "polish"))
    if e["polish_evaluations"] < 1:
        r.fail(("evolution", "polish_evaluations"), f"at least 1, not {e['polish_evaluations']}")


def _check_glue(r: _Reader, g: dict, objective: str, where: tuple):
    r.choice(g["sampler"], SAMPLERS, ("glue", "sampler"))
    n = g["samples"]
    if n < 2:
        r.fail(("glue", "samples"), f"at least 2, not {n}")
    if g["sampler"] == "sobol" and n & (n - 1):
        r.fail(("glue", "samples"),
               f"a Sobol sample keeps its balance at a power of two (e.g. {1 << n.bit_length()}), not {n}")
    if (g["threshold"] is None) == (g["within"] is None):
        r.fail(where, "GLUE needs one behavioural threshold: [glue] threshold (the objective's value at or below "
               "which a sample is behavioural) or within (at most this above the best sample's)")
    if g["within"] is not None and g["within"] <= 0:
        r.fail(("glue", "within"), f"above 0, not {g['within']}")
    if not 0 < g["band"] < 1:
        r.fail(("glue", "band"), f"a share between 0 and 1, e.g. 0.90, not {g['band']}")


# ---------------------------------------------------------------- the run table


def _read_runs(path: Path, base: Inputs) -> tuple[list[str], dict]:
    """The names of the run table's rows and each row's cells {key: text}
    (empty cells left out), every row checked on the base experiment as its
    run will take it: a column that names no field, a value that does not
    fit its field."""
    try:
        text = path.read_text(encoding="latin-1")
    except OSError as e:
        raise ConfigError(f"{path}: {e.strerror or e}") from None
    reader = csv.reader(io.StringIO(text, newline=""))
    rows = [(reader.line_num, [c.strip() for c in cells]) for cells in reader if any(c.strip() for c in cells)]
    if not rows:
        raise ConfigError(f"{path}: no heading line")
    line0, header = rows[0]
    seen = {}
    for i, h in enumerate(header, start=1):
        if not h:
            raise ConfigError(f"{path}, line {line0}, column {i}: a column without a heading")
        if h in seen:
            raise ConfigError(f"{path}, line {line0}, column {i}: {h} is column {seen[h]} already")
        seen[h] = i
    names, cells_by_name = [], {}
    for number, (line, cells) in enumerate(rows[1:], start=1):
        if len(cells) != len(header):
            raise ConfigError(f"{path}, line {line}: {len(cells)} cells, the heading has {len(header)}")
        row = dict(zip(header, cells))
        name = row.pop("name", "") or str(number)
        if SEPARATOR in name:
            raise ConfigError(f"{path}, line {line}, column name: a season's name holds no {SEPARATOR!r}")
        if name in cells_by_name:
            raise ConfigError(f"{path}, line {line}, column name: {name} is the name of the row on line "
                              f"{cells_by_name[name][0]} already")
        row = {k: v for k, v in row.items() if v != ""}
        try:
            base.with_fields(row)
        except ModelError:
            for k, v in row.items():  # the column at fault
                try:
                    base.with_fields({k: v})
                except ModelError as e:
                    raise ConfigError(f"{path}, line {line}, column {k}: {e.reason}") from None
            try:
                base.with_fields(row)
            except ModelError as e:
                raise ConfigError(f"{path}, line {line}: {e.reason}") from None
        names.append(name)
        cells_by_name[name] = (line, row)
    if not names:
        raise ConfigError(f"{path}: no run below the heading")
    return names, {n: cells for n, (_, cells) in cells_by_name.items()}


# ---------------------------------------------------------------- observations


def _observed_names(obs: Observations) -> set:
    return set(obs.season["name"]) | set(obs.series["name"])


def _only(obs: Observations, names: set) -> Observations:
    return Observations(
        season=obs.season[obs.season["name"].isin(names)].reset_index(drop=True),
        series=obs.series[obs.series["name"].isin(names)].reset_index(drop=True),
        warnings=list(obs.warnings),
    )


def _observations(r: _Reader, doc, base: Inputs, names, rows) -> tuple[Observations, list[str]]:
    files = doc["observed"] if isinstance(doc["observed"], list) else [doc["observed"]]
    if not files:
        r.fail(("observed",), "no observation file")
    parts = []
    at = ("observed",)
    for f in files:
        if not isinstance(f, str):
            r.fail(at, f"an observation file is a path, not {f!r}")
        p = r.relative(f)
        if not p.is_file():
            r.fail(at, f"{p}: no such file")
        try:
            if observed.is_measured_file(p):
                parts.extend(_measured(p, base, names, rows))
            else:
                parts.append(observed.read_csv(p))
        except ObservationError as e:
            raise ConfigError(str(e)) from None
    try:
        obs = observed.combine(parts)
    except ObservationError as e:
        raise ConfigError(str(e)) from None
    known = _observed_names(obs)
    if not known & set(names):
        r.fail(("observed",), f"no observation matches a run of {r.relative(doc['runs'])}: observed "
               f"{_few(sorted(known))}; runs {_few(names)}")
    warnings = list(obs.warnings)
    other = sorted(known - set(names))
    if other:
        warnings.append(f"observations of runs the run table does not hold, left out: {_few(other)}")
    return obs, warnings


def _measured(path: Path, base: Inputs, names, rows) -> list[Observations]:
    """A measured-data file's observations of every run: its row of the run's
    treatment, its days of the year in the year of the run's start, as the
    program pairs them."""
    f = observed.read_measured(path)
    out = []
    for name in names:
        text = base.with_fields(rows[name]).text.splitlines()
        start = _fixed_value(text, "run", "start")
        treatment = _fixed_value(text, "treatment", "number")
        if start is None or treatment is None:
            continue
        yy, ddd = int(start) // 1000, int(start) % 1000
        year = 1900 + yy if yy >= 50 else 2000 + yy  # the century as the TOML form takes it
        day = pd.Timestamp(year, 1, 1) + pd.Timedelta(days=ddd - 1)
        out.append(observed.measured_observations(f, int(treatment), day, name))
    return out


def _few(names, most=6) -> str:
    names = list(names)
    shown = ", ".join(names[:most])
    return shown + (f" and {len(names) - most} more" if len(names) > most else "") if names else "none"


def _split(r: _Reader, doc, seasons: list[str], names: list[str]) -> tuple[list[str], list[str]]:
    if "fit" in doc and "hold_out" in doc:
        r.fail(("hold_out",), "give the seasons fitted (fit) or those held out (hold_out), not both")
    key = "fit" if "fit" in doc else "hold_out" if "hold_out" in doc else None
    chosen = []
    if key:
        for n in doc[key]:
            if not isinstance(n, str) or n not in names:
                r.fail((key,), f"{n!r} is no run of the run table ({_few(names)})")
            if n not in seasons:
                r.fail((key,), f"season {n} has no observation")
            chosen.append(n)
    fitted = [n for n in seasons if n in chosen] if key == "fit" else [n for n in seasons if n not in chosen]
    if not fitted:
        r.fail((key or "observed",), "no season is left to fit on")
    return fitted, [n for n in seasons if n not in fitted]


# ---------------------------------------------------------------- coefficients and stages


def record_field(key: str) -> dict | None:
    """The record and field of a TOML key of the experiment ("cultivar.juvenile_tt"),
    with the field's decimals in its layout; None for a key that names no
    field of a record at its own place (a list's fields are not fitted)."""
    table, _, name = key.rpartition(".")
    try:
        record = tables.experiment_record(table)
    except KeyError:
        return None
    if record["kind"] != "fixed":
        return None
    values = layout.fields(record["layout"])
    for f, written in zip(record["fields"], values):
        if f["key"] == name:
            return {"table": table, "field": name, "record": record, "layout": written, **f}
    return None


def record_line(lines: list[str], table: str) -> int | None:
    """The index in the experiment's fixed-column lines of a record at its
    own place: a record at a fixed line, or the one after its heading."""
    records = tables.experiment_records()
    for i, rec in enumerate(records):
        if rec["table"] != table or rec["kind"] != "fixed":
            continue
        if rec["line"] > 0:
            return rec["line"] - 1 if rec["line"] <= len(lines) else None
        before = records[i - 1] if i else None
        if before and before["kind"] == "heading" and before["text"]:
            for k, line in enumerate(lines):
                if line.startswith(before["text"]):
                    return k + 1 if k + 1 < len(lines) else None
    return None


def _fixed_value(lines: list[str], table: str, key: str):
    """A field's value in the fixed-column text: a float, a str for a text
    field, None for a blank or a record not found."""
    f = record_field(f"{table}.{key}")
    at = record_line(lines, table) if f else None
    if at is None:
        return None
    cell = lines[at][f["first"] - 1 : f["first"] - 1 + f["width"]]
    if f["kind"] in ("Real", "Int", "Date"):
        try:
            return float(cell)
        except ValueError:
            return None
    return cell.strip()


def fitted_record_lines(inputs: Inputs, tables_: list[str]) -> list[tuple[str, str]]:
    """(heading, line) of each record in the fixed-column text of `inputs`
    (the program's own writer), "" for a record without a heading of its own."""
    lines = inputs.text.splitlines()
    out = []
    records = tables.experiment_records()
    for t in tables_:
        at = record_line(lines, t)
        i = next(k for k, rec in enumerate(records) if rec["table"] == t and rec["kind"] == "fixed")
        before = records[i - 1] if i else None
        heading = before["text"] if before and before["kind"] == "heading" and before["line"] == 0 else ""
        out.append((lines[at - 1] if heading else "", lines[at]))
    return out


def _stages(r: _Reader, doc, base: Inputs, rows: dict, method: str, objective: str, glue: dict):
    stages_doc = doc["stage"]
    if not stages_doc:
        r.fail(("stage",), "no stage")
    base_lines = base.text.splitlines()
    seen: dict[str, str] = {}
    names: dict[str, str] = {}
    out, record_fields = [], {}
    set_by_rows = {k: n for n, cells in rows.items() for k in cells}
    for i, st in enumerate(stages_doc):
        at = ("stage", i)
        if not isinstance(st, dict):
            r.fail(at, "a stage is a table ([[stage]])")
        r.check_keys(st, _STAGE, at)
        for k, kind in _STAGE.items():
            if k in st:
                r.typed(st[k], kind, at + (k,))
        name = st.get("name", f"stage {i + 1}")
        if name in names:
            r.fail(at + ("name",), f"the stage {name!r} is named already at {names[name]}")
        names[name] = r.at(at + ("name",))
        stage_method = r.choice(st.get("method", method), METHODS, at + ("method",))
        if stage_method == "glue":
            _check_glue(r, glue, objective, at + ("method",) if "method" in st else ("method",))
        coefficients = []
        if not st.get("coefficients"):
            r.fail(at + ("coefficients",), "no coefficient to fit: a table of TOML keys with their bounds, "
                   '"cultivar.juvenile_tt" = [300.0, 600.0]')
        for key, bounds in st["coefficients"].items():
            where = at + ("coefficients", key)
            f = record_field(key)
            if f is None:
                r.fail(where, "no field of the experiment's records has this TOML key (a list's fields, such as "
                       "fertilizer.1.amount, are not fitted)")
            if f["kind"] not in ("Real", "Int"):
                r.fail(where, f"{f['words']} is no number ({f['kind'].lower()})")
            if key in seen:
                r.fail(where, f"fitted already at {seen[key]}")
            if key in set_by_rows:
                r.fail(where, f"the run table sets it (column {key}, run {set_by_rows[key]}): a fitted field is "
                       "the same in every season")
            seen[key] = r.at(where)
            if (not isinstance(bounds, list) or len(bounds) != 2
                    or not all(isinstance(b, (int, float)) and not isinstance(b, bool) for b in bounds)):
                r.fail(where, f"the bounds are [lower, upper], two numbers, not {bounds!r}")
            lower, upper = (float(b) for b in bounds)
            if not (math.isfinite(lower) and math.isfinite(upper)) or lower >= upper:
                r.fail(where, f"the lower bound {lower:g} must lie below the upper {upper:g}")
            decimals = f["layout"].decimals if f["kind"] == "Real" else 0
            for b in (lower, upper):
                if round(b, decimals) != b:
                    r.fail(where, f"the bound {b:g} has more decimals than the record's {decimals} (columns "
                           f"{f['first']}-{f['first'] + f['width'] - 1}, {f['words']}): the record cannot hold it")
                text = f"{b:.{decimals}f}"
                try:
                    base.with_fields({key: text})
                except ModelError as e:
                    r.fail(where, f"the bound {text} does not fit the record: {e.reason}")
            before = _fixed_value(base_lines, f["table"], f["field"])
            coefficients.append(Coefficient(
                key=key, words=f["words"], unit=f["unit"], lower=lower, upper=upper, decimals=decimals,
                before=math.nan if before is None else float(before), where=r.at(where),
            ))  # fmt: skip
            record_fields[key] = f
        variables = []
        if not st.get("variables"):
            r.fail(at + ("variables",), "no variable: a table of observed codes with their weights, ADAT = 1.0")
        for code, given in st["variables"].items():
            where = at + ("variables", code)
            weight, sd = 1.0, None
            if isinstance(given, dict):
                r.check_keys(given, ("weight", "sd"), where)
                weight = r.typed(given.get("weight", 1.0), float, where + ("weight",))
                if "sd" in given:
                    sd = r.typed(given["sd"], float, where + ("sd",))
                    if not sd > 0:
                        r.fail(where + ("sd",), f"an error above 0, not {sd:g}")
            else:
                weight = r.typed(given, float, where)
            if not weight > 0:
                r.fail(where, f"a weight above 0, not {weight:g}")
            variables.append(Variable(code, weight, sd, r.at(where)))
        out.append(Stage(name, coefficients, variables, stage_method, r.at(at)))
    return out, record_fields


def _check_bounds_run(r: _Reader, setup: Setup):
    """The model's reader takes each coefficient at both its bounds: one
    season of the first fitted run per bound, the other coefficients as the
    base has them (a bound the record holds may still be one the model
    refuses, such as a photoperiod sensitivity below 0)."""
    from .model import simulate_many

    first = setup.fitted[0]
    rows = [{"name": "base", **setup.rows[first]}]
    where = {}
    for i, stage in enumerate(setup.stages):
        for c in stage.coefficients:
            for b in (c.lower, c.upper):
                name = f"{len(rows)}"
                rows.append({"name": name, **setup.rows[first], c.key: c.text(b)})
                where[name] = (("stage", i, "coefficients", c.key), c.text(b))
    summary = simulate_many(setup.base, rows, jobs=setup.jobs)
    errors = summary.attrs["errors"]
    if "base" in errors:
        raise ConfigError(f"{setup.runs_path}, run {first}: {errors['base'].reason}")
    for name, e in errors.items():
        path, text = where[name]
        r.fail(path, f"the model refuses the bound {text} in run {first}: {e.reason}")


def _check_cultivar(r: _Reader, setup: Setup):
    for k, v in setup.cultivar.items():
        try:
            setup.base.with_fields({f"cultivar.{k}": v})
        except ModelError as e:
            r.fail(("cultivar", k), e.reason)


def _run_switch(setup: Setup, name: str, switch: str) -> bool:
    """Whether a season's run simulates a process (its row's cell, else the base's switch)."""
    cell = setup.rows[name].get(f"processes.{switch}")
    if cell is not None:
        return cell.strip().lower() in ("y", "true")
    value = _fixed_value(setup.base.text.splitlines(), "processes", switch)
    return value == "Y"


def _daily_file(code: str) -> str | None:
    """The daily file a code is taken from (the first that prints it)."""
    for f in formats.DAILY.values():
        if code in f.codes():
            return f"{f.kind}.OUT"
    return None


def _check_simulated(r: _Reader, setup: Setup):
    """Every observed variable is one the runs simulate."""
    obs = setup.observations
    for table, codes_of in ((obs.season, None), (obs.series, _daily_file)):
        for code in dict.fromkeys(table["variable"]):
            rows = table[table["variable"] == code]
            for switch, needs in NEEDS_SWITCH.items():
                if code in needs["season"] or (codes_of and codes_of(code) in needs["files"]):
                    off = [n for n in dict.fromkeys(rows["name"]) if not _run_switch(setup, n, switch)]
                    if off:
                        where = rows[rows["name"] == off[0]]["where"].iloc[0]
                        column = f", column {code}" if codes_of is None else ""  # a season value's own column
                        raise ConfigError(
                            f"{where}{column}: {code} is observed, but the run {off[0]} does not simulate it "
                            f"(processes.{switch} is off in {setup.experiment.name})"
                        )


def _check_variables(r: _Reader, setup: Setup):
    """Every stage's variable is observed in a fitted season, and has an
    error for the Gaussian objective."""
    obs = setup.observations
    fitted = set(setup.fitted)
    for i, stage in enumerate(setup.stages):
        for v in stage.variables:
            path = ("stage", i, "variables", v.code)
            if v.code not in observed.SEASON and v.code not in observed.DAILY:
                r.fail(path, f"{v.code} is no variable the runs simulate (a season code of SUMMARY.OUT, LAIX, "
                       "HIAM, or a daily code)")
            in_season = obs.season[(obs.season["variable"] == v.code) & obs.season["name"].isin(fitted)]
            in_series = obs.series[(obs.series["variable"] == v.code) & obs.series["name"].isin(fitted)]
            if not len(in_season) and not len(in_series):
                r.fail(path, f"{v.code} is not observed in any fitted season")
            if setup.objective == "gaussian" and v.sd is None and (len(in_season) or in_series["sd"].isna().any()):
                r.fail(path, f"the Gaussian objective needs the error of {v.code}: {v.code} = {{ weight = "
                       f"{v.weight:g}, sd = ... }} (in its unit; time series may give each observation its sd)")

"""What the charts need from the experiments beside the outputs: who each
experiment is (code, treatment, field, the names it gives its outputs), its
soil layers and its measured-data file; and which of them the outputs of a
run name.

An experiment is read in either form the program runs: the fixed-column file
(only the few fields used here, at the columns the program reads them) or
its TOML form. Anything not found gives None or an empty list, and the
charts then go without it.
"""

from __future__ import annotations

import os
from dataclasses import dataclass, field
from typing import NamedTuple

import numpy as np
import pandas as pd

from . import tables
from .reader import FormatError, full_years, read_lines

try:
    import tomllib
except ImportError:  # before Python 3.11: experiments in the TOML form are not read
    tomllib = None

# Where the fields used here stand, from the program's table of the
# experiment records: the records before the first list stand at fixed
# lines; the soil profile is found by its place after the heading before it.


class Where(NamedTuple):
    """A field of the experiment file: its record's TOML table and its key,
    and, for a record at a fixed line, the line and columns (1-based)."""

    table: str
    key: str
    line: int
    first: int
    last: int


def _where(table: str, key: str) -> Where:
    f = tables.experiment_field(table, key)
    return Where(table, key, tables.experiment_record(table)["line"], f["first"], f["first"] + f["width"] - 1)


def _span(table: str, key: str) -> slice:
    """The columns of a field, as a slice of its line."""
    f = tables.experiment_field(table, key)
    return slice(f["first"] - 1, f["first"] - 1 + f["width"])


DATA_NAME = _where("files.data", "name")  # the experiment's own data file name
MEASURED_NAME = _where("files.measured", "name")
OUTPUT_STEM = _where("output", "stem")
EXPERIMENT_CODE = _where("experiment", "code")
EXPERIMENT_CODE2 = _where("experiment", "code2")  # the two characters printed after the code
EXPERIMENT_TITLE = _where("experiment", "title")
TREATMENT_NUMBER = _where("treatment", "number")
TREATMENT_NAME = _where("treatment", "name")
FIELD_ID = _where("field", "id")
# The identification ends with the field position line: a shorter file is none.
IDENTIFICATION_LINES = tables.experiment_record("field.position")["line"]
# Soil layer line: bottom, lower limit, drained upper limit, saturation.
SOIL_LAYER = "soil.layer"
LAYER_KEYS = ("bottom", "lower_limit", "upper_limit", "saturation")
LAYER_SPANS = tuple(_span(SOIL_LAYER, k) for k in LAYER_KEYS)
# Soil surface record: albedo, stage-1 evaporation limit, drainage rate,
# curve number.
SURFACE_FIELDS = tuple(
    (s.start, s.stop)
    for s in (_span("soil.surface", k) for k in ("albedo", "stage1_limit", "drainage_rate", "curve_number"))
)
MAX_LAYERS = tables.experiment_record(SOIL_LAYER)["capacity"]


def _after_soil_heading(table: str) -> int:
    """Lines from the heading of the soil profile to the record `table`,
    each a line of its own."""
    order = [(r["table"], r["kind"]) for r in tables.experiment_records()]
    return order.index((table, "list" if table == SOIL_LAYER else "fixed")) - order.index(("soil", "heading"))


SURFACE_AFTER_HEADING = _after_soil_heading("soil.surface")
LAYERS_AFTER_HEADING = _after_soil_heading(SOIL_LAYER)
# Far above any experiment (a full one is a few kB): larger files are not
# looked into when the experiments of a directory are gathered.
MAX_EXPERIMENT_BYTES = 1 << 20
FIELD = 6  # measured-data columns: fields of 6, the code in the last five
# The letter each output file takes after the stem, by the kind the reader
# gives it (the default name without ".OUT"; the balance reports keep their
# names under any stem).
_OUTPUT_FILES = tables.load()["output_files"]
OUTPUT_LETTERS = {f["name"].removesuffix(".OUT"): f["letter"] for f in _OUTPUT_FILES["files"]}
DEFAULT_STEM = _OUTPUT_FILES["default_stem"]  # the stem under which every output keeps its own name


@dataclass
class Layer:
    """One soil layer of the profile."""

    bottom: float  # (cm) depth of the layer's bottom
    lower_limit: float  # (cm3/cm3)
    upper_limit: float  # (cm3/cm3) drained upper limit
    saturation: float  # (cm3/cm3)


@dataclass
class Experiment:
    """The fields of one experiment that name it and its outputs, its soil
    layers and its measured-data file."""

    path: str
    code: str  # experiment code, as the outputs print it
    code2: str  # the two characters after it in the summary's title
    title: str
    treatment: int | None
    treatment_name: str  # blanks after it dropped
    field_id: str
    stem: str  # output stem
    data_name: str  # the experiment's own data file name (its characters 10-11 go into output names)
    measured_name: str
    layers: list[Layer] = field(default_factory=list)

    def output_name(self, kind: str) -> str | None:
        """The name the program gives this experiment's output file of a
        kind ("GROWTH", "SUMMARY", ...); None for a kind without a letter."""
        letter = OUTPUT_LETTERS.get(kind)
        if letter is None:
            return None
        if self.stem == DEFAULT_STEM:
            return f"{kind}.OUT"
        return f"{self.stem}.{self.data_name[9:11]}{letter}"

    def measured_file(self) -> str | None:
        """The measured-data file, in the experiment's directory (where the
        program ran), when it is there."""
        path = os.path.join(os.path.dirname(self.path), self.measured_name)
        return path if self.measured_name and os.path.isfile(path) else None

    def same_for_charts(self, other: Experiment) -> bool:
        """Whether the charts of a run come out the same from either: the
        same treatment, soil layers and measured values."""
        mine, theirs = self.measured_file(), other.measured_file()
        same_measured = (mine is None) == (theirs is None) and (
            mine is None or _same_file(mine, theirs) or read_lines(mine) == read_lines(theirs)
        )
        return self.treatment == other.treatment and self.layers == other.layers and same_measured


def _same_file(a, b) -> bool:
    try:
        return os.path.samefile(a, b)
    except OSError:
        return False


def _text(lines, where: Where) -> str:
    """The field's text as it stands in its columns."""
    return lines[where.line - 1][where.first - 1 : where.last] if len(lines) >= where.line else ""


def _cols(lines, where: Where) -> str:
    return _text(lines, where).strip()


def _real(text: str) -> float | None:
    try:
        return float(text)
    except ValueError:
        return None


def _layer(line: str) -> Layer | None:
    values = [_real(line[s]) for s in LAYER_SPANS]
    return None if None in values else Layer(*values)


def _layers(lines) -> list[Layer]:
    """The soil layer lines, up to the first whose bottom lies above the one
    before (that line ends the layers, as the program reads them)."""
    layers: list[Layer] = []
    for line in lines[:MAX_LAYERS]:
        layer = _layer(line)
        if layer is None or (layers and layer.bottom < layers[-1].bottom):
            break
        layers.append(layer)
    return layers


def _is_surface(line: str) -> bool:
    try:
        return all(float(line[a:b]) >= 0 for a, b in SURFACE_FIELDS)
    except ValueError:
        return False


def _profile(lines) -> list[Layer]:
    """The soil profile near the end of the file: a heading line, two soil
    lines, the surface record, then the layer lines."""
    for i in range(len(lines) - LAYERS_AFTER_HEADING - 1, -1, -1):
        if lines[i].startswith("*") and _is_surface(lines[i + SURFACE_AFTER_HEADING]):
            layers = _layers(lines[i + LAYERS_AFTER_HEADING :])
            if layers:
                return layers
    return []


def _read_fixed(path, lines) -> Experiment | None:
    if len(lines) < IDENTIFICATION_LINES or not lines[0].startswith("*"):
        return None
    number = _cols(lines, TREATMENT_NUMBER)
    layers = _profile(lines)
    if not number.isdigit() or not layers:
        return None
    return Experiment(
        path=os.fspath(path),
        code=_cols(lines, EXPERIMENT_CODE),
        code2=_cols(lines, EXPERIMENT_CODE2),
        title=_cols(lines, EXPERIMENT_TITLE),
        treatment=int(number),
        treatment_name=_text(lines, TREATMENT_NAME).rstrip(),
        field_id=_cols(lines, FIELD_ID),
        stem=_cols(lines, OUTPUT_STEM),
        data_name=_cols(lines, DATA_NAME),
        measured_name=_cols(lines, MEASURED_NAME),
        layers=layers,
    )


_REQUIRED = object()


def _table(doc: dict, table: str):
    """The value under a dotted TOML table name ("files.data")."""
    for part in table.split("."):
        doc = doc[part]
    return doc


def _toml(doc: dict, where: Where, default=_REQUIRED):
    """The value of a field in a TOML experiment, under its record's table
    and its key; `default` when the table or the key is missing (a KeyError
    without one)."""
    try:
        return _table(doc, where.table)[where.key]
    except KeyError:
        if default is _REQUIRED:
            raise
        return default


def _read_toml(path, data: bytes) -> Experiment | None:
    try:
        doc = tomllib.loads(data.decode("utf-8"))
        layers = [Layer(*(float(x[k]) for k in LAYER_KEYS)) for x in _table(doc, SOIL_LAYER)]
        return Experiment(
            path=os.fspath(path),
            code=str(_toml(doc, EXPERIMENT_CODE)).strip(),
            code2=str(_toml(doc, EXPERIMENT_CODE2, "")).strip(),
            title=str(_toml(doc, EXPERIMENT_TITLE, "")).strip(),
            treatment=int(_toml(doc, TREATMENT_NUMBER)),
            treatment_name=str(_toml(doc, TREATMENT_NAME, "")).rstrip(),
            field_id=str(_toml(doc, FIELD_ID, "")).strip(),
            stem=str(_toml(doc, OUTPUT_STEM)).strip(),
            data_name=str(_toml(doc, DATA_NAME)).strip(),
            measured_name=str(_toml(doc, MEASURED_NAME, "")).strip(),
            layers=layers,
        )
    except (UnicodeDecodeError, tomllib.TOMLDecodeError, KeyError, TypeError, ValueError, AttributeError):
        return None


def read_experiment(path) -> Experiment | None:
    """The experiment in a file of either form (a name ending in ".toml" is
    the TOML form); None when the file is not an experiment this reads."""
    try:
        if os.path.getsize(path) > MAX_EXPERIMENT_BYTES:
            return None
        if os.fspath(path).lower().endswith(".toml"):
            if tomllib is None:
                return None
            with open(path, "rb") as f:
                return _read_toml(path, f.read())
        return _read_fixed(path, read_lines(path))
    except (OSError, FormatError):
        return None


def experiments_in(directory, skip=()) -> list[Experiment]:
    """Every experiment in a directory, by file name; the names in `skip`
    (the outputs) are not looked into."""
    found = []
    for entry in sorted(os.scandir(directory), key=lambda e: e.name):
        if entry.name in skip or not entry.is_file():
            continue
        x = read_experiment(entry.path)
        if x is not None:
            found.append(x)
    return found


# ---------------------------------------------------------------- which ran


@dataclass
class Named:
    """What the outputs of one run say about the experiment that wrote them;
    None where they say nothing. Names are as printed, cut to their width."""

    code: str | None = None
    treatment: int | None = None
    treatment_name: str | None = None
    name_width: int = 25  # the columns the treatment name was printed in
    field_id: str | None = None
    file_names: dict[str, str] = field(default_factory=dict)  # kind -> the output's file name

    def says(self) -> str:
        """The identifiers in words, for a message."""
        parts = []
        if self.code:
            parts.append(f"experiment {self.code}")
        if self.treatment is not None:
            parts.append(f"treatment {self.treatment}")
        if self.treatment_name:
            parts.append(f'"{self.treatment_name}"')
        if self.field_id:
            parts.append(f"field {self.field_id}")
        return ", ".join(parts) or "nothing of the experiment"

    def fits(self, x: Experiment, by_names: bool = True) -> bool:
        """Whether the experiment agrees with all the outputs say (without
        the file names when `by_names` is false)."""

        def norm(name):
            return name.replace(" ", "").upper()

        if by_names and any(norm(x.output_name(k) or "") != norm(n) for k, n in self.file_names.items()):
            return False
        if self.code is not None and x.code != self.code:
            return False
        if self.treatment is not None and x.treatment != self.treatment:
            return False
        if self.treatment_name is not None and x.treatment_name[: self.name_width].strip() != self.treatment_name:
            return False
        return self.field_id is None or x.field_id[:8] == self.field_id

    @property
    def identifies(self) -> bool:
        return any(v is not None for v in (self.code, self.treatment, self.treatment_name, self.field_id))


def which_ran(named: Named, candidates: list[Experiment]) -> tuple[Experiment | None, str | None]:
    """The experiment among the candidates that the outputs name, and a note
    when none can be told: no candidate fits what the outputs say, or
    several fit and they differ in what the charts draw (soil layers,
    treatment, measured values). When the outputs name nothing, a single
    candidate is taken. Outputs renamed after the run (the reader knows
    them by their content) bear no name an experiment gives: then the
    names are passed over."""
    fitting = [x for x in candidates if named.fits(x)] or [x for x in candidates if named.fits(x, by_names=False)]
    if len(fitting) == 1 or (fitting and all(fitting[0].same_for_charts(x) for x in fitting[1:])):
        return fitting[0], None
    names = ", ".join(os.path.basename(x.path) for x in (fitting or candidates))
    if not candidates:
        return None, "no experiment file beside the outputs"
    if not fitting:
        return None, f"the outputs name {named.says()}, which no experiment file here holds ({names})"
    if not named.identifies:
        return None, f"the outputs do not name their experiment, and more than one experiment file is here ({names})"
    return None, f"the outputs name {named.says()}, which fits more than one experiment file ({names})"


# ---------------------------------------------------------------- measured data


def read_measured(path) -> pd.DataFrame:
    """The measured-data table: one row per data line, the treatment number
    in column TRNO and each value under the code of its 6-column field of the
    "@" line; -99 and fields that do not read as numbers are missing."""
    lines = read_lines(path)
    at = next((i for i, line in enumerate(lines) if line.startswith("@")), None)
    if at is None:
        return pd.DataFrame()
    header = lines[at]
    codes = [header[k + 1 : k + FIELD].strip() for k in range(FIELD, len(header), FIELD)]
    rows = []
    for line in lines[at + 1 :]:
        if not line.strip() or line.startswith(("!", "@", "*")):
            continue
        try:
            row = {"TRNO": int(line[2:6])}
        except ValueError:
            continue
        for i, code in enumerate(codes, start=1):
            text = line[FIELD * i : FIELD * (i + 1)].strip()
            try:
                v = float(text)
            except ValueError:
                v = np.nan
            row[code] = np.nan if v == -99 else v
        rows.append(row)
    return pd.DataFrame(rows)


def measured_date(value, start) -> pd.Timestamp | None:
    """A measured date: a day of year (below 1000) falls in the year of the
    start of the simulation, or the next one when it is not after the start
    day; a full YYDDD date takes the century nearest the start (the
    reader's ``full_years``)."""
    if value is None or not np.isfinite(value) or value <= 0 or start is None or pd.isna(start):
        return None
    v = int(value)
    start = pd.Timestamp(start)
    if v < 1000:
        year = start.year if v > start.dayofyear else start.year + 1
    else:
        year = int(full_years([v // 1000 % 100], [start.year])[0])
        v %= 1000
    leap = year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)
    if not 1 <= v <= 365 + leap:
        return None
    return pd.Timestamp(year=year, month=1, day=1) + pd.Timedelta(days=v - 1)

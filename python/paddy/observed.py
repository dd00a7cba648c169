"""Observations to set beside simulated runs: the measured-data file that the
program reads for its overview, and two CSV forms a person writes by hand.

Season values, one row per run (the "wide" form)::

    name,ADAT,MDAT,HWAM,CWAM
    2005-05-25,81.5,2005-09-27,8402,17100

``name`` is the run's name as in the batch's run table (a run directory's
own name when one run is evaluated); every other column is a season code of
SUMMARY.OUT (``ADAT``, ``MDAT``, ``HWAM``, ``CWAM``, ``H#AM``, ``NUCM``, ...),
or ``LAIX`` (the season's largest leaf area index) or ``HIAM`` (harvest
index). The dates ``ADAT``, ``MDAT`` and ``HDAT`` are written as a date
(``2005-08-15`` or ``2005-227``, year and day of year as in the run table) or
as days after planting (a number, which may be a mean such as 81.5).

Time series, one row per observation (the "long" form)::

    run,date,variable,value,sd
    2005-05-25,2005-07-01,LAID,3.2,0.4

``variable`` is a column code of a daily output file (``LAID``, ``CWAD``,
``GWAD``, ``SW1D``, ``NUPC``, ...), ``date`` a date in either form, ``sd``
(optional, may be empty) the observation's standard deviation.

In both forms an empty cell or -99 is no observation. Any fault stops the
reading with one ``ObservationError`` naming the file, line and column: an
unknown code, a value that is not a number, a date that is not a date, a row
of too few or too many cells, a run (or run, date and variable) given twice.
Whether a run name matches a simulated run is judged when the observations
are paired (``paddy.evaluate``).

The measured-data file is read by the rules of the program: the first "@"
line is the header, read as 40 fields of 6 columns whose last five hold a
code, found when its characters 1-4 or 2-5 are a code the program knows; a
data line holds the treatment number in columns 3-6 and a value under each
header field; "!", "@" and blank lines are passed over and a "*" line ends
the rows. Dates below 1000 are days of the year of the run's first day (or
of the next year when not after it), larger ones year and day (YYDDD).
Unlike the program, which prints what it finds, a value that is not a
number, a date that is not a date or a treatment given twice stops the
reading here.
"""

from __future__ import annotations

import csv
import datetime as dt
import io
import math
import os
import re
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from . import formats
from .reader import FormatError, full_years, read_lines

MISSING = -99
DRY_MATTER_OF_YIELD = 0.86  # the model's yield at 14 % moisture is dry grain / 0.86

# Season values that are compared as days after planting.
DATE_CODES = ("ADAT", "MDAT", "HDAT")

# What each comparable season code is, with its unit: the SUMMARY.OUT
# codes, then the two worked out from other outputs.
SEASON = {
    "ADAT": ("anthesis: the model's heading date", "days after planting"),
    "MDAT": ("physiological maturity", "days after planting"),
    "HDAT": ("harvest", "days after planting"),
    "DWAP": ("seed weight at planting", "kg/ha"),
    "CWAM": ("tops weight at harvest", "kg/ha"),
    "HWAM": ("grain yield at 14 % moisture", "kg/ha"),
    "HWAH": ("harvested product", "kg/ha"),
    "BWAH": ("by-product harvested", "kg/ha"),
    "HWUM": ("weight of one grain", "mg"),
    "H#AM": ("grains per m2", "1/m2"),
    "H#UM": ("grains per plant", "1/plant"),
    "IR#M": ("irrigations", "count"),
    "IRCM": ("irrigation", "mm"),
    "PRCM": ("precipitation", "mm"),
    "ETCM": ("evapotranspiration", "mm"),
    "ROCM": ("runoff", "mm"),
    "DRCM": ("drainage", "mm"),
    "SWXM": ("extractable soil water at harvest", "mm"),
    "NI#M": ("fertilizer N applications", "count"),
    "NICM": ("fertilizer N applied", "kg N/ha"),
    "NUCM": ("crop N uptake", "kg N/ha"),
    "NLCM": ("N leached", "kg N/ha"),
    "NIAM": ("soil inorganic N at harvest", "kg N/ha"),
    "CNAM": ("tops N at harvest", "kg N/ha"),
    "GNAM": ("grain N at harvest", "kg N/ha"),
    "RECM": ("residue applied", "kg/ha"),
    "ONAM": ("soil organic N at harvest", "kg N/ha"),
    "OCAM": ("soil organic C at harvest", "t/ha"),
    "LAIX": ("largest leaf area index of the season", "m2/m2"),
    "HIAM": ("harvest index: dry grain / tops", "kg/kg"),
}
# Summary columns that name the run or that the program writes as 0 always
# (it simulates neither N fixation nor those phosphorus totals).
IDENTIFIERS = ("RP", "TN", "ROC", "CR", "TNAM", "FNAM", "SDAT", "PDAT")
ALWAYS_ZERO = ("NFXM", "PO#M", "POCM", "CPAM", "SPAM")

# What the daily codes most often observed are, for the charts.
DAILY_NAMES = {
    "LAID": ("leaf area index", "m2/m2"),
    "LWAD": ("leaf weight", "kg/ha"),
    "SWAD": ("stem weight", "kg/ha"),
    "GWAD": ("grain weight, dry", "kg/ha"),
    "RWAD": ("root weight", "kg/ha"),
    "CWAD": ("tops weight", "kg/ha"),
    "G#AD": ("grains per m2", "1/m2"),
    "T#AD": ("tillers per m2", "1/m2"),
    "CNAD": ("tops N", "kg N/ha"),
    "NUPC": ("crop N uptake", "kg N/ha"),
    "FLDP": ("flood depth", "mm"),
}
DAILY_NAMES.update({f"SW{i}D": (f"soil water, layer {i}", "cm3/cm3") for i in range(1, 10)})
DAILY_NAMES["SW10"] = ("soil water, layer 10", "cm3/cm3")


def _daily_codes() -> frozenset:
    codes = set()
    for f in formats.DAILY.values():
        codes.update(f.codes())
    return frozenset(codes - {"DATE", "CDAY"})


DAILY = _daily_codes()


def describe(code: str) -> tuple[str, str]:
    """(what the variable is, its unit); ("", "") for a daily code without
    a description here."""
    return SEASON.get(code) or DAILY_NAMES.get(code) or ("", "")


class ObservationError(ValueError):
    """Observations that do not read: the message names file, line and column."""


@dataclass
class Observations:
    """Observations by run name.

    ``season``: one row per run and season variable, columns ``name``,
    ``variable``, ``value`` (float; for a date variable the days after
    planting when they were given so, else NaN), ``date`` (the observed
    date of a date variable given as a date, else NaT) and ``where`` (file
    and line, for messages).

    ``series``: one row per observation of a daily variable, columns
    ``name``, ``date``, ``variable``, ``value``, ``sd`` (NaN when not given)
    and ``where``.

    ``warnings``: what was read but will not be compared, in words.
    """

    season: pd.DataFrame = field(default_factory=lambda: _season_frame([]))
    series: pd.DataFrame = field(default_factory=lambda: _series_frame([]))
    warnings: list[str] = field(default_factory=list)

    def __len__(self) -> int:
        return len(self.season) + len(self.series)


def _season_frame(rows) -> pd.DataFrame:
    t = pd.DataFrame(rows, columns=["name", "variable", "value", "date", "where"])
    t["name"] = t["name"].astype("string")
    t["variable"] = t["variable"].astype("string")
    t["value"] = t["value"].astype(float)
    t["date"] = pd.to_datetime(t["date"])
    t["where"] = t["where"].astype("string")
    return t


def _series_frame(rows) -> pd.DataFrame:
    t = pd.DataFrame(rows, columns=["name", "date", "variable", "value", "sd", "where"])
    for c in ("name", "variable", "where"):
        t[c] = t[c].astype("string")
    t["date"] = pd.to_datetime(t["date"])
    t["value"] = t["value"].astype(float)
    t["sd"] = t["sd"].astype(float)
    return t


def combine(parts) -> Observations:
    """Observations of several files as one. The same run and season
    variable, or the same run, date and daily variable, in two places is
    an ObservationError naming both."""
    parts = list(parts)
    season = pd.concat([p.season for p in parts], ignore_index=True) if parts else _season_frame([])
    series = pd.concat([p.series for p in parts], ignore_index=True) if parts else _series_frame([])
    for table, key in ((season, ["name", "variable"]), (series, ["name", "date", "variable"])):
        twice = table.duplicated(key, keep=False)
        if twice.any():
            first = table[twice].iloc[0]
            same = table[twice & (table[key] == first[key]).all(axis=1)]
            what = ", ".join(f"{k} {_shown(first[k])}" for k in key)
            raise ObservationError(f"{same['where'].iloc[1]}: {what} is given already at {same['where'].iloc[0]}")
    return Observations(season, series, [w for p in parts for w in p.warnings])


def _shown(v) -> str:
    return v.date().isoformat() if isinstance(v, pd.Timestamp) else str(v)


# ---------------------------------------------------------------- cells

ISO_DATE = re.compile(r"\d{4}-\d{2}-\d{2}")
YEAR_DAY = re.compile(r"(\d{4})-(\d{3})")


def _date(text: str) -> dt.date | None:
    """A date written as YYYY-MM-DD or YYYY-DDD; None for any other text."""
    try:
        if ISO_DATE.fullmatch(text):
            return dt.date.fromisoformat(text)
        m = YEAR_DAY.fullmatch(text)
        if m:
            year, day = int(m[1]), int(m[2])
            if 1 <= day <= (366 if _leap(year) else 365):
                return dt.date(year, 1, 1) + dt.timedelta(days=day - 1)
    except ValueError:
        pass
    return None


def _leap(year: int) -> bool:
    return year % 4 == 0 and (year % 100 != 0 or year % 400 == 0)


def _number(text: str) -> float | None:
    """A finite number; None for any other text (nan and inf included)."""
    try:
        v = float(text)
    except ValueError:
        return None
    return v if math.isfinite(v) else None


def _is_missing(text: str) -> bool:
    return text == "" or _number(text) == MISSING


# ---------------------------------------------------------------- the CSV forms

WIDE_KEY = "name"
LONG_COLUMNS = ("run", "date", "variable", "value")
LONG_OPTIONAL = ("sd",)


def _csv_rows(path, text: str):
    """(line number, cells) of every row that is not blank, the header
    first; cells stripped of surrounding blanks."""
    reader = csv.reader(io.StringIO(text, newline=""), strict=True)
    rows = []
    try:
        for cells in reader:
            if any(c.strip() for c in cells):
                rows.append((reader.line_num, [c.strip() for c in cells]))
    except csv.Error as e:
        why = "a quoted cell that does not end" if "unexpected end of data" in str(e) else str(e)
        raise ObservationError(f"{path}, line {reader.line_num}: {why}") from None
    return rows


def _header_columns(path, line, header, known, what):
    """Column number (1-based) by header text; a repeated or empty header
    cell is an error."""
    seen = {}
    for i, h in enumerate(header, start=1):
        if h == "":
            raise ObservationError(f"{path}, line {line}, column {i}: a column without a heading")
        if h in seen:
            raise ObservationError(f"{path}, line {line}, column {i}: {h} is column {seen[h]} already")
        seen[h] = i
        if known is not None and h not in known:
            raise ObservationError(f"{path}, line {line}, column {i}: {what(h)}")
    return seen


def _season_code_fault(code: str) -> str:
    if code in DAILY:
        return f"{code} is a daily value: give it in the time-series form (run,date,variable,value)"
    if code in IDENTIFIERS:
        return f"{code} names the run or its start, it is no observation"
    if code in ALWAYS_ZERO:
        return f"{code} is not simulated (the program always writes 0)"
    return f"unknown code {code!r} (a season code of SUMMARY.OUT, LAIX or HIAM)"


def _daily_code_fault(code: str) -> str:
    if code in SEASON:
        return f"{code} is a season value: give it in the one-row-per-run form (name,{code},...)"
    return f"unknown code {code!r} (a column code of a daily output file, such as LAID, CWAD or SW1D)"


def _cells(path, line, cells, width):
    if len(cells) != width:
        raise ObservationError(
            f"{path}, line {line}: {len(cells)} cells, the heading has {width}"
        )


def _wide(path, rows) -> Observations:
    line0, header = rows[0]
    cols = _header_columns(path, line0, header, None, None)
    key = cols[WIDE_KEY]
    codes = [(i, h) for i, h in enumerate(header, start=1) if i != key]
    for i, h in codes:
        if h not in SEASON:
            raise ObservationError(f"{path}, line {line0}, column {i}: {_season_code_fault(h)}")
    out, names = [], {}
    for line, cells in rows[1:]:
        _cells(path, line, cells, len(header))
        name = cells[key - 1]
        if name == "":
            raise ObservationError(f"{path}, line {line}, column {key}: the run's name is empty")
        if name in names:
            raise ObservationError(f"{path}, line {line}, column {key}: run {name} is on line {names[name]} already")
        names[name] = line
        where = f"{path}, line {line}"
        for i, code in codes:
            text = cells[i - 1]
            if _is_missing(text):
                continue
            at = f"{path}, line {line}, column {i} ({code})"
            if code in DATE_CODES:
                day = _date(text)
                if day is not None:
                    out.append((name, code, np.nan, pd.Timestamp(day), where))
                    continue
                v = _number(text)
                if v is None:
                    raise ObservationError(
                        f"{at}: {text!r} is neither a date (YYYY-MM-DD or YYYY-DDD) nor days after planting"
                    )
                if v < 0:
                    raise ObservationError(f"{at}: {text} days after planting")
                out.append((name, code, v, pd.NaT, where))
                continue
            v = _number(text)
            if v is None:
                raise ObservationError(f"{at}: {text!r} is not a number")
            out.append((name, code, v, pd.NaT, where))
    return Observations(season=_season_frame(out))


def _long(path, rows) -> Observations:
    line0, header = rows[0]
    known = set(LONG_COLUMNS) | set(LONG_OPTIONAL)
    cols = _header_columns(
        path, line0, header, known, lambda h: f"unknown column {h!r} (run, date, variable, value and sd)"
    )
    out, seen = [], {}
    for line, cells in rows[1:]:
        _cells(path, line, cells, len(header))

        def cell(c):
            return cells[cols[c] - 1]

        def at(c):
            return f"{path}, line {line}, column {cols[c]} ({c})"

        name, code, text = cell("run"), cell("variable"), cell("value")
        if name == "":
            raise ObservationError(f"{at('run')}: the run's name is empty")
        if code not in DAILY:
            raise ObservationError(f"{at('variable')}: {_daily_code_fault(code)}")
        day = _date(cell("date"))
        if day is None:
            raise ObservationError(f"{at('date')}: {cell('date')!r} is not a date (YYYY-MM-DD or YYYY-DDD)")
        if _is_missing(text):
            continue
        v = _number(text)
        if v is None:
            raise ObservationError(f"{at('value')}: {text!r} is not a number")
        sd = np.nan
        if "sd" in cols and cell("sd") != "":
            sd = _number(cell("sd"))
            if sd is None or sd < 0:
                raise ObservationError(f"{at('sd')}: {cell('sd')!r} is no standard deviation (a number, 0 or more)")
        k = (name, day, code)
        if k in seen:
            raise ObservationError(
                f"{path}, line {line}: run {name}, {day.isoformat()}, {code} is on line {seen[k]} already"
            )
        seen[k] = line
        out.append((name, pd.Timestamp(day), code, v, sd, f"{path}, line {line}"))
    return Observations(series=_series_frame(out))


def read_csv(path) -> Observations:
    """Observations of a CSV file in either form, told apart by the heading:
    a column ``name`` for one row per run, the columns ``run``, ``date``,
    ``variable`` and ``value`` for time series."""
    path = os.fspath(path)
    text = _text(path)
    rows = _csv_rows(path, text)
    if not rows:
        raise ObservationError(f"{path}: no heading line")
    header = rows[0][1]
    if WIDE_KEY in header:
        return _wide(path, rows)
    if all(c in header for c in LONG_COLUMNS):
        return _long(path, rows)
    raise ObservationError(
        f"{path}, line {rows[0][0]}: the heading has neither a column 'name' (one row per run) "
        "nor the columns run, date, variable, value (time series)"
    )


def _text(path) -> str:
    try:
        data = b"\n".join(line.encode("latin-1") for line in read_lines(path)) + b"\n"
    except FormatError as e:
        raise ObservationError(str(e).replace("not an output file of Paddy", "not a file of observations")) from None
    try:
        return data.decode("utf-8-sig")
    except UnicodeDecodeError as e:
        line = data[: e.start].count(b"\n") + 1
        raise ObservationError(f"{path}, line {line}: not UTF-8 text") from None


# ---------------------------------------------------------------- the measured-data file

FIELDS = 40  # 6-column fields of a header or data line
FIELD = 6
MAX_DATA_LINES = 1000  # the program searches this many data lines for the treatment
# The codes the program knows, in its order of matching.
MEASURED_CODES = (
    "ADAT", "PD1T", "PDFT", "MDAT", "HWAM", "PWAM", "H#AM", "HWUM", "H#UM", "CWAM", "BWAH",
    "LAIM", "HIAM", "THAM", "GNAM", "CNAM", "SNAM", "GN%M", "CWAA", "CNAA", "L#SM", "IDAT",
)  # fmt: skip
MEASURED_DATES = ("ADAT", "PD1T", "PDFT", "MDAT", "IDAT")
# How a measured code is compared: the season code it pairs with, and the
# factor that takes the file's unit to that code's.
MEASURED_AS = {
    "ADAT": ("ADAT", 1),
    "MDAT": ("MDAT", 1),
    "HWAM": ("HWAM", 1),  # at 14 % moisture, as the model's HWAM
    "H#AM": ("H#AM", 1),
    "HWUM": ("HWUM", 1000),  # g per grain in the file, mg in the summary
    "CWAM": ("CWAM", 1),
    "LAIM": ("LAIX", 1),
    "HIAM": ("HIAM", 1),
    "GNAM": ("GNAM", 1),
    "CNAM": ("CNAM", 1),
}
# Read by the program but not used by it.
MEASURED_UNUSED = ("PD1T", "PDFT", "PWAM", "THAM")
# Measured values the season outputs have no counterpart for, and why.
NOT_COMPARED = {
    "IDAT": "the summary holds no panicle initiation date",
    "H#UM": "the file's H#UM is the panicle number, which the summary does not hold",
    "BWAH": "the file's BWAH is the stalk at maturity, the summary's the by-product harvested",
    "SNAM": "the summary holds no stalk N",
    "GN%M": "the summary holds no grain N concentration",
    "CWAA": "the summary holds no tops weight at anthesis",
    "CNAA": "the summary holds no tops N at anthesis",
    "L#SM": "the summary holds no leaf number",
}


@dataclass
class MeasuredRow:
    line: int
    values: dict  # measured code -> (number, column) for the fields with a value


@dataclass
class MeasuredFile:
    """A measured-data file as the program reads it: the treatments' rows."""

    path: str
    rows: dict  # treatment number -> MeasuredRow
    ignored: list  # header codes the program does not know


def _field(line: str, i: int, start: int, width: int) -> str:
    """Columns start .. start + width - 1 (1-based) of header or data field
    i, blanks where the line is shorter."""
    a = FIELD * (i - 1) + start - 1
    return line[a : a + width].ljust(width)


def _matches(header_code: str, code: str) -> bool:
    return header_code[0:4] == code or header_code[1:5] == code


def _integer(text: str) -> int | None:
    """A whole-field integer as the program reads one: blanks are passed
    over, a blank field is 0; None for a text that is no integer."""
    digits = text.replace(" ", "")
    if digits == "":
        return 0
    return int(digits) if re.fullmatch(r"[+-]?\d+", digits) else None


def read_measured(path) -> MeasuredFile:
    """The rows of a measured-data file by treatment number (see the
    module's description). ObservationError for a file without an "@" line,
    a value that is not a number, a date that is no whole number or a
    treatment given twice."""
    path = os.fspath(path)
    try:
        lines = read_lines(path)
    except FormatError as e:
        raise ObservationError(str(e).replace("not an output file of Paddy", "not a measured-data file")) from None
    at = next((n for n, line in enumerate(lines) if line.startswith("@")), None)
    if at is None:
        raise ObservationError(f"{path}: no '@' header line (lines read: {len(lines)})")
    header = lines[at]
    codes = {}  # field -> known code it matches (the last match wins, as in the program)
    ignored = []
    for i in range(2, FIELDS + 1):
        h = _field(header, i, 2, 5)
        hits = [k for k in MEASURED_CODES if _matches(h, k)]
        if hits:
            code = hits[-1]
            twice = [j for j, c in codes.items() if c == code]
            if twice:
                raise ObservationError(
                    f"{path}, line {at + 1}, column {FIELD * (i - 1) + 1}: {code} is header field {twice[0]} already"
                )
            codes[i] = code
        elif h.strip():
            ignored.append(h.strip())
    rows: dict[int, MeasuredRow] = {}
    data_lines = 0
    for n in range(at + 1, len(lines)):
        line = lines[n]
        if line.startswith("*"):
            break  # rows of another section do not belong to this header
        if line.startswith(("!", "@")) or not line[:80].strip():
            continue
        data_lines += 1
        if data_lines > MAX_DATA_LINES:
            break
        treatment = _integer(line[2:6])
        if treatment is None:
            continue  # the program passes over a line whose treatment does not read
        if treatment in rows:
            raise ObservationError(
                f"{path}, line {n + 1}: treatment {treatment} is on line {rows[treatment].line} already"
            )
        values = {}
        for i, code in codes.items():
            text = _field(line, i, 1, FIELD)
            col = FIELD * (i - 1) + 1
            at = f"{path}, line {n + 1}, column {col} ({code})"
            if code in MEASURED_DATES:
                v = _integer(text)
                if v is None:
                    raise ObservationError(f"{at}: {text.strip()!r} is not a date (a day of the year or YYDDD)")
                if v > 0:
                    values[code] = (v, col)
                continue
            if not text.strip():
                continue
            v = _number(text.strip())
            if v is None:
                raise ObservationError(f"{at}: {text.strip()!r} is not a number")
            if v != MISSING:
                values[code] = (v, col)
        rows[treatment] = MeasuredRow(n + 1, values)
    return MeasuredFile(path, rows, ignored)


def measured_date(value: int, sim_start) -> pd.Timestamp | None:
    """A measured date: a day of the year (below 1000) lies in the year of
    the first simulated day when it is after that day, else in the next
    year; a larger value is year and day (YYDDD), its century the one
    nearest the first simulated day's year. None for a day the year does
    not have."""
    start = pd.Timestamp(sim_start)
    if value < 1000:
        year = start.year if value > start.dayofyear else start.year + 1
        day = value
    else:
        year = int(full_years([value // 1000 % 100], [start.year])[0])
        day = value % 1000
    if not 1 <= day <= (366 if _leap(year) else 365):
        return None
    return pd.Timestamp(year=year, month=1, day=1) + pd.Timedelta(days=day - 1)


def measured_observations(measured: MeasuredFile, treatment: int, sim_start, name: str) -> Observations:
    """The observations of one run from its treatment's row of a
    measured-data file, under the season codes they pair with; sim_start is
    the run's first simulated day (it gives a day of the year its year).
    Empty when the file has no row for the treatment."""
    row = measured.rows.get(int(treatment))
    out, warnings = [], []
    if measured.ignored:
        ignored = ", ".join(measured.ignored)
        warnings.append(f"{measured.path}: columns {ignored} are no codes the program reads; not compared")
    if row is None:
        return Observations(warnings=warnings)
    where = f"{measured.path}, line {row.line}"
    left = []
    for code, (v, col) in row.values.items():
        if code in MEASURED_UNUSED:
            continue
        if code in NOT_COMPARED:
            left.append(f"{code} ({NOT_COMPARED[code]})")
            continue
        variable, factor = MEASURED_AS[code]
        if code in DATE_CODES:
            date = measured_date(int(v), sim_start)
            if date is None:
                raise ObservationError(f"{where}, column {col} ({code}): {int(v)} is no day of a year")
            out.append((name, variable, np.nan, date, where))
        else:
            out.append((name, variable, v * factor, pd.NaT, where))
    if left:
        warnings.append(f"{where}: not compared: " + "; ".join(left))
    return Observations(season=_season_frame(out), warnings=warnings)


def is_measured_file(path) -> bool:
    """Whether a file is in the measured-data form rather than CSV: its
    first line that is not blank begins with "*", "!" or "@"."""
    try:
        lines = read_lines(path, 65536)
    except (OSError, FormatError):
        return False
    first = next((line for line in lines if line.strip()), "")
    return first[:1] in ("*", "!", "@")

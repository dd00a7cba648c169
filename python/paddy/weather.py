"""Weather files for Paddy from a person's own daily data, and back.

    import paddy.weather as pw
    done = pw.write("station.csv", station="RESB", latitude=39.46, longitude=-121.73, out="wx")
    print(done.files)                      # [.../RESB0501.WTH, .../RESB0601.WTH, ...]
    days = pw.read("wx/RESB0501.WTH")      # the file back as a table with real dates

``write`` takes a CSV file, a NetCDF file of gridded daily data (the cell
nearest the station) or a pandas DataFrame with a date and daily maximum and
minimum temperature, rain and solar radiation (or sunshine hours), and
optionally dew point, wind and PAR. It checks every value, and writes one file
per calendar year, named as the program looks it up: the four-character
station code, the two year digits and ``01.WTH`` (``RESB0501.WTH`` for 2005).
A fault stops the import with one ``WeatherError`` naming the row and the
column; nothing is written then, since every file goes to a temporary name
first and all are renamed only once all are complete.

Units of the files (and the default units of the data): temperatures and dew
point in degrees C, radiation in MJ/m2/day, rain in mm/day, wind run in
km/day, PAR in mol/m2/day, sunshine in hours.

Sunshine hours n become radiation by the Angstrom-Prescott relation
Rs = (a + b n/N) Ra, with a = 0.25 and b = 0.50 unless given: the values FAO
Irrigation and Drainage Paper 56 recommends where the relation has not been
calibrated locally (Allen, Pereira, Raes and Smith 1998, "Crop
evapotranspiration", eq. 35). Ra, the extraterrestrial radiation, and N, the
day length, come from the latitude and the day of the year (eqs. 21 and 34).

The command ``paddy-weather`` does the same from the command line
(``paddy-weather --help``).
"""

from __future__ import annotations

import argparse
import csv
import datetime as dt
import importlib.util
import math
import os
import re
import sys
import warnings
from dataclasses import dataclass, field
from decimal import ROUND_HALF_UP, Decimal
from pathlib import Path

import numpy as np
import pandas as pd

from . import layout

# ------------------------------------------------------------ the file format

STATION_LINE = "2X,A4,2(1X,F8.3),1X,F5.0,4(1X,F5.1),1X,F5.0"
DAILY_RECORD = "I5,8(1X,F5.0)"
MISSING = -99.0
# Codes of the "@" line above the daily records, in the record's order.
CODES = ["SRAD", "TMAX", "TMIN", "RAIN", "DEWP", "WIND", "PAR", "EVAP"]
# The quantities of a weather file in the record's order, with the decimals
# they are written with (a value too wide for its five columns gets fewer).
# The eighth value of the record is read by the program but used by no
# process; it is written as missing.
_RECORD = [("srad", 1), ("tmax", 1), ("tmin", 1), ("rain", 1), ("dewpoint", 1), ("wind", 0), ("par", 1)]

ANGSTROM = (0.25, 0.50)
# Daily global radiation above this share of the extraterrestrial radiation
# is refused. Clear-sky radiation is about (0.75 + 2e-5 z) Ra (FAO-56,
# eq. 37, z the elevation in m); the margin allows for the pyranometer's
# error and for light reflected from cloud edges.
CLEAR_SKY_FACTOR = 0.90
SOLAR_CONSTANT = 0.0820  # MJ m-2 min-1


class WeatherError(ValueError):
    """Data that cannot become a weather file, or a weather file that does
    not read; the text names the file, the row (line) and the column."""


# ---------------------------------------------------------------- solar terms


def extraterrestrial(latitude: float, day_of_year) -> np.ndarray:
    """Extraterrestrial radiation Ra (MJ/m2/day) at a latitude (degrees north)
    on days of the year (1..366), by FAO-56 eq. 21."""
    j = np.asarray(day_of_year, dtype=float)
    phi = math.radians(latitude)
    dr = 1 + 0.033 * np.cos(2 * np.pi * j / 365)
    delta = 0.409 * np.sin(2 * np.pi * j / 365 - 1.39)
    ws = np.arccos(np.clip(-math.tan(phi) * np.tan(delta), -1, 1))
    ra = 24 * 60 / np.pi * SOLAR_CONSTANT * dr * (ws * math.sin(phi) * np.sin(delta)
                                                   + math.cos(phi) * np.cos(delta) * np.sin(ws))
    return np.maximum(ra, 0)


def day_length(latitude: float, day_of_year) -> np.ndarray:
    """Astronomical day length N (hours), FAO-56 eq. 34."""
    j = np.asarray(day_of_year, dtype=float)
    delta = 0.409 * np.sin(2 * np.pi * j / 365 - 1.39)
    ws = np.arccos(np.clip(-math.tan(math.radians(latitude)) * np.tan(delta), -1, 1))
    return 24 / np.pi * ws


def angstrom(sunshine, latitude: float, day_of_year, a: float = ANGSTROM[0], b: float = ANGSTROM[1]) -> np.ndarray:
    """Global radiation (MJ/m2/day) from sunshine hours by Rs = (a + b n/N) Ra."""
    n = np.asarray(sunshine, dtype=float)
    N = day_length(latitude, day_of_year)
    share = np.divide(n, N, out=np.zeros_like(n), where=N > 0)
    return (a + b * np.clip(share, 0, 1)) * extraterrestrial(latitude, day_of_year)


# ------------------------------------------------------------ quantities, units

# Default column names of each quantity, compared without regard to case; a
# column also matches when a unit follows the name after an underscore
# ("tmax_C", "srad_MJ_m2_d").
ALIASES = {
    "date": ["date", "time"],
    "tmax": ["tmax", "tasmax", "tx"],
    "tmin": ["tmin", "tasmin", "tn"],
    "rain": ["rain", "rainfall", "precip", "prcp", "pr"],
    "srad": ["srad", "rsds", "radiation"],
    "sunshine": ["sunshine", "sunhours", "ssd"],
    "dewpoint": ["dewpoint", "dewp", "tdew", "tdps"],
    "wind": ["wind", "windrun", "sfcwind"],
    "par": ["par"],
}
NAMES = {
    "tmax": "maximum temperature",
    "tmin": "minimum temperature",
    "rain": "rain",
    "srad": "solar radiation",
    "sunshine": "sunshine",
    "dewpoint": "dew point",
    "wind": "wind run",
    "par": "PAR",
}
REQUIRED = ["tmax", "tmin", "rain"]  # and srad or sunshine
OPTIONAL = ["dewpoint", "wind", "par"]

# Units each quantity may be given in: factor and offset to the file's unit.
UNITS = {
    "temperature": {"C": (1, 0), "F": (5 / 9, -32 * 5 / 9), "K": (1, -273.15)},
    "srad": {"MJ/m2/d": (1, 0), "W/m2": (0.0864, 0), "kJ/m2/d": (0.001, 0), "J/m2/d": (1e-6, 0)},
    "rain": {"mm": (1, 0), "cm": (10, 0), "in": (25.4, 0)},
    "wind": {"km/d": (1, 0), "m/s": (86.4, 0), "km/h": (24, 0)},
    "sunshine": {"h": (1, 0), "min": (1 / 60, 0)},
    "par": {"mol/m2/d": (1, 0), "umol/m2/s": (0.0864, 0)},
}
FILE_UNITS = {"tmax": "°C", "tmin": "°C", "dewpoint": "°C", "srad": "MJ/m²/day", "rain": "mm",
              "wind": "km/day", "par": "mol/m²/day", "sunshine": "h"}
UNIT_OPTION = {"tmax": "temperature", "tmin": "temperature", "dewpoint": "temperature", "srad": "srad",
               "rain": "rain", "wind": "wind", "sunshine": "sunshine", "par": "par"}

# Physical ranges, in the file's units.
RANGES = {
    "tmax": (-90, 60),  # the coldest and hottest air temperatures measured are -89 and 57 °C
    "tmin": (-90, 60),
    "dewpoint": (-90, 60),
    "rain": (0, 2000),  # the largest rain measured in a day is about 1800 mm
    "wind": (0, 2000),  # a day-long mean of 83 km/h
    "par": (0, 150),  # above the PAR the top of the atmosphere receives
}

# CF units of gridded data, written without blanks, "^", "**" and "." and
# in lower case, with their unit among UNITS.
CF_UNITS = {
    "temperature": {"k": "K", "kelvin": "K", "degk": "K", "degc": "C", "°c": "C", "celsius": "C",
                    "degcelsius": "C", "degf": "F", "°f": "F", "fahrenheit": "F", "degfahrenheit": "F"},
    "srad": {"wm-2": "W/m2", "w/m2": "W/m2", "w/m^2": "W/m2", "mjm-2d-1": "MJ/m2/d", "mjm-2day-1": "MJ/m2/d",
             "mj/m2/d": "MJ/m2/d", "mj/m2/day": "MJ/m2/d", "mjm-2": "MJ/m2/d", "kjm-2d-1": "kJ/m2/d",
             "kjm-2": "kJ/m2/d", "jm-2d-1": "J/m2/d", "jm-2": "J/m2/d"},
    "rain": {"kgm-2s-1": "kg/m2/s", "kg/m2/s": "kg/m2/s", "mm": "mm", "mm/d": "mm", "mm/day": "mm",
             "mmd-1": "mm", "mmday-1": "mm", "kgm-2d-1": "mm", "kgm-2": "mm", "m": "m", "md-1": "m",
             "cm": "cm"},
    "wind": {"ms-1": "m/s", "m/s": "m/s", "kmd-1": "km/d", "km/d": "km/d", "km/day": "km/d", "kmh-1": "km/h",
             "km/h": "km/h"},
    "sunshine": {"h": "h", "hour": "h", "hours": "h", "min": "min", "s": "s"},
    "par": {"molm-2d-1": "mol/m2/d", "mol/m2/d": "mol/m2/d", "umolm-2s-1": "umol/m2/s",
            "µmolm-2s-1": "umol/m2/s"},
}
# Units that only gridded data bring, in the same form as UNITS.
_GRID_ONLY = {"rain": {"kg/m2/s": (86400, 0), "m": (1000, 0)}, "sunshine": {"s": (1 / 3600, 0)}}

_MISSING_TEXT = {"", "na", "n/a", "nan", "null", "none", "-"}
_MISSING_NUMBERS = (-99.0, -999.0, -9999.0)


# ----------------------------------------------------------------- the source


@dataclass
class _Source:
    """A table of daily data as it came: its cells, what each row is called
    in a message ("line 41", "row 3", "time step 7"), what a column is."""

    name: str
    frame: pd.DataFrame
    labels: list
    column_word: str = "column"
    units: dict = field(default_factory=dict)  # quantity -> unit found in the data (gridded files)
    latitude: float | None = None  # of the grid cell
    longitude: float | None = None

    def where(self, row: int | None, column: str | None) -> str:
        parts = [self.name]
        if row is not None:
            parts.append(self.labels[row])
        text = " ".join(parts)
        return f"{text}, {self.column_word} {column}" if column else text


def _is_netcdf(path: Path) -> bool:
    try:
        with open(path, "rb") as f:
            head = f.read(8)
    except OSError:
        return False
    return head[:3] == b"CDF" or head[:8] == b"\x89HDF\r\n\x1a\n"


def _read_csv(path: Path, sep: str) -> _Source:
    """The cells of a CSV file as text, each row labelled with its line."""
    try:
        with open(path, newline="", encoding="utf-8-sig") as f:
            reader = csv.reader(f, delimiter=sep)
            rows, lines = [], []
            header, header_line = None, 0
            for row in reader:
                if not row or all(not c.strip() for c in row):
                    continue
                if header is None:
                    header, header_line = [c.strip() for c in row], reader.line_num
                    continue
                rows.append(row)
                lines.append(reader.line_num)
    except UnicodeDecodeError as e:
        raise WeatherError(f"{path}: not a text file in UTF-8 ({e.reason} at byte {e.start})") from None
    except csv.Error as e:
        raise WeatherError(f"{path}: not a CSV file ({e})") from None
    if header is None:
        raise WeatherError(f"{path}: the file is empty")
    if len(set(header)) != len(header):
        twice = sorted({h for h in header if header.count(h) > 1})
        raise WeatherError(f"{path} line {header_line}: column {twice[0]!r} named twice")
    for row, line in zip(rows, lines):
        if len(row) != len(header):
            cells = f"{len(row)} cell" + "s" * (len(row) != 1)
            raise WeatherError(f"{path} line {line}: {cells} where the header names {len(header)} columns")
    frame = pd.DataFrame(rows, columns=header, dtype=object)
    return _Source(str(path), frame, [f"line {n}" for n in lines])


def _from_frame(data: pd.DataFrame) -> _Source:
    frame = data
    if isinstance(frame.index, pd.DatetimeIndex) and not any(
        _matches(c, "date") for c in map(str, frame.columns)
    ):
        frame = frame.reset_index().rename(columns={frame.index.name or "index": "date"})
    frame = frame.copy()
    frame.columns = [str(c) for c in frame.columns]
    labels = [f"row {i} (index {label.date() if isinstance(label, pd.Timestamp) else label})"
              for i, label in enumerate(data.index)]
    return _Source("data", frame.reset_index(drop=True), labels)


def _matches(column: str, quantity: str) -> bool:
    c = column.strip().lower()
    return any(c == a or c.startswith(a + "_") for a in ALIASES[quantity])


def _find_columns(src: _Source, given: dict, no_rain: bool) -> dict:
    """Quantity -> column of the source (None when absent)."""
    found = {}
    for q in ["date"] + REQUIRED + ["srad", "sunshine"] + OPTIONAL:
        if given.get(q):
            if given[q] not in src.frame.columns:
                raise WeatherError(
                    f"{src.name}: no {src.column_word} {given[q]!r} (given for the {NAMES.get(q, q)}); "
                    f"it has: {', '.join(map(str, src.frame.columns))}"
                )
            found[q] = given[q]
            continue
        hits = [c for c in src.frame.columns if _matches(c, q)]
        if len(hits) > 1:
            raise WeatherError(
                f"{src.name}: {src.column_word}s {', '.join(hits)} could all be the {NAMES.get(q, q)}; "
                f"say which with --{q}"
            )
        found[q] = hits[0] if hits else None
    if no_rain:
        found["rain"] = None
    if found["srad"] and found["sunshine"] and not given.get("sunshine"):
        found["sunshine"] = None  # measured radiation is used where both are given
    elif given.get("sunshine") and not given.get("srad"):
        found["srad"] = None
    need = ["date"] + [q for q in REQUIRED if not (q == "rain" and no_rain)]
    for q in need:
        if found[q] is None:
            what = "date" if q == "date" else NAMES[q]
            hint = " (or --no-rain when the data hold none)" if q == "rain" else ""
            raise WeatherError(
                f"{src.name}: no {src.column_word} for the {what}: name it with --{q}{hint}; "
                f"it has: {', '.join(map(str, src.frame.columns))}"
            )
    if found["srad"] is None and found["sunshine"] is None:
        raise WeatherError(
            f"{src.name}: no {src.column_word} for the solar radiation or the sunshine hours: name one with "
            f"--srad or --sunshine; it has: {', '.join(map(str, src.frame.columns))}"
        )
    return found


def _dates(src: _Source, column: str, date_format: str | None) -> pd.DatetimeIndex:
    values = src.frame[column]
    if pd.api.types.is_datetime64_any_dtype(values):
        parsed = pd.to_datetime(values)
        if parsed.dt.tz is not None:
            parsed = parsed.dt.tz_localize(None)
        bad = parsed.isna().to_numpy()
        texts = values.astype(str).to_numpy()
    else:
        texts = values.astype(str).str.strip().to_numpy()
        if date_format:
            parsed = pd.to_datetime(pd.Series(texts), format=date_format, errors="coerce")
        else:
            parsed = pd.to_datetime(pd.Series(texts), format="%Y-%m-%d", errors="coerce")
            for i in np.flatnonzero(parsed.isna().to_numpy()):
                try:
                    parsed.iloc[i] = pd.Timestamp(dt.datetime.fromisoformat(texts[i]).date())
                except ValueError:
                    pass
        bad = parsed.isna().to_numpy()
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        form = date_format or "YYYY-MM-DD"
        raise WeatherError(
            f"{src.where(i, column)}: {texts[i]!r} is not a date {form}"
            + ("" if date_format else "; give its form with --date-format, e.g. %d/%m/%Y")
        )
    days = pd.DatetimeIndex(parsed).normalize()
    step = np.diff(days.values).astype("timedelta64[D]").astype(int)
    for i in np.flatnonzero(step <= 0):
        j = i + 1
        if step[i] == 0:
            raise WeatherError(f"{src.where(j, column)}: {days[j].date()} again, the date of {src.labels[i]}")
        raise WeatherError(
            f"{src.where(j, column)}: {days[j].date()} comes after {days[i].date()} of {src.labels[i]}; "
            "the rows must be in date order"
        )
    return days


def _numbers(src: _Source, column: str) -> np.ndarray:
    """A column as numbers; missing cells (empty, NA, -99, -999, -9999) NaN."""
    cells = src.frame[column]
    if pd.api.types.is_numeric_dtype(cells):
        v = cells.astype("Float64").to_numpy(dtype=float, na_value=np.nan)
    else:
        texts = cells.astype(str).str.strip()
        v = pd.to_numeric(texts, errors="coerce").to_numpy(dtype=float)
        empty = texts.str.lower().isin(_MISSING_TEXT).to_numpy() | cells.isna().to_numpy()
        bad = np.isnan(v) & ~empty
        if bad.any():
            i = int(np.flatnonzero(bad)[0])
            raise WeatherError(f"{src.where(i, column)}: {texts.iloc[i]!r} is not a number")
    if np.isinf(v).any():
        i = int(np.flatnonzero(np.isinf(v))[0])
        raise WeatherError(f"{src.where(i, column)}: {v[i]} is not a number")
    v = v.copy()
    v[np.isin(v, _MISSING_NUMBERS)] = np.nan
    return v


def _convert(src: _Source, quantity: str, column: str, v: np.ndarray, unit: str | None) -> np.ndarray:
    """Values in the file's unit: the unit given, or found in a gridded file,
    or the file's own; values whose range says the unit cannot be right
    are refused, naming the unit they look like."""
    kind = UNIT_OPTION[quantity]
    table = {**UNITS[kind], **_GRID_ONLY.get(kind, {})}
    chosen = unit or src.units.get(quantity)
    if chosen is not None:
        if chosen not in table:
            raise WeatherError(
                f"{src.where(None, column)}: unknown unit {chosen!r} of the {NAMES[quantity]}; "
                f"known: {', '.join(UNITS[kind])}"
            )
        a, b = table[chosen]
        return v * a + b
    _check_unit(src, quantity, column, v)
    return v


def _check_unit(src: _Source, quantity: str, column: str, v: np.ndarray):
    """Refuses a column of values given in the file's unit whose typical
    values no data in that unit could have."""
    ok = v[~np.isnan(v)]
    if len(ok) == 0:
        return
    med, top = float(np.median(ok)), float(ok.max())
    kind = UNIT_OPTION[quantity]
    option = {"temperature": "--temperature-unit", "srad": "--radiation-unit", "wind": "--wind-unit",
              "sunshine": "--sunshine-unit", "par": "--par-unit", "rain": "--rain-unit"}[kind]
    looks = None
    if kind == "temperature":
        if 150 < med < 350:
            looks = "kelvin", "K"
        elif (quantity == "tmax" and med > 45) or (quantity in ("tmin", "dewpoint") and med > 35):
            looks = "°F", "F"
    elif kind == "srad" and med > 50:
        if med > 1e5:
            looks = "J/m²/day", "J/m2/d"
        elif med > 1000:
            looks = "kJ/m²/day", "kJ/m2/d"
        else:
            looks = "W/m² (the day's mean)", "W/m2"
    elif kind == "wind":
        pos = ok[ok > 0]
        if len(pos) and float(np.median(pos)) < 20:
            looks = "a speed in m/s", "m/s"
            med = float(np.median(pos))
    elif kind == "sunshine" and top > 24:
        looks = "minutes", "min"
    elif kind == "par" and med > 150:
        looks = "µmol/m²/s (the day's mean)", "umol/m2/s"
    if looks:
        raise WeatherError(
            f"{src.where(None, column)}: the {NAMES[quantity]} (median {med:g}, largest {top:g}) cannot be in "
            f"{FILE_UNITS[quantity]}: it looks like {looks[0]}; if so, give {option} {looks[1]}"
        )


# ------------------------------------------------------------ checked table


@dataclass
class WeatherImport:
    """What ``write`` did: the files written, the days it filled, the columns
    it took and the notes worth telling the user."""

    files: list = field(default_factory=list)
    days: int = 0
    first: dt.date | None = None
    last: dt.date | None = None
    columns: dict = field(default_factory=dict)
    filled_days: list = field(default_factory=list)
    filled_cells: list = field(default_factory=list)
    notes: list = field(default_factory=list)
    station: dict = field(default_factory=dict)


def _round(v: float, decimals: int) -> float:
    """v rounded half away from zero at `decimals`, as the program writes."""
    q = Decimal(1).scaleb(-decimals)
    return float(Decimal(repr(float(v))).quantize(q, rounding=ROUND_HALF_UP))


def _field(v: float, decimals: int, width: int = 5) -> str:
    """A value in `width` columns with `decimals` decimals, or fewer when it
    does not fit; a missing value as -99."""
    if v is None or (isinstance(v, float) and math.isnan(v)):
        v = MISSING
    for d in range(decimals, -1, -1):
        q = Decimal(1).scaleb(-d)
        text = str(Decimal(repr(float(v))).quantize(q, rounding=ROUND_HALF_UP))
        if d == 0:
            text += "." if decimals > 0 else ""
        if text in ("-0", "-0.", "-0.0"):
            text = text[1:]
        if len(text) <= width:
            return text.rjust(width)
    raise WeatherError(f"{v} does not fit a field of {width} columns")


def _checked(src: _Source, found: dict, *, units: dict, fill: bool, no_rain: bool, latitude: float,
             angstrom_ab, clear_sky_factor: float, date_format: str | None, result: WeatherImport) -> pd.DataFrame:
    """The daily table in the file's units, one row per day from the first
    date to the last, every value checked; `result` gets the filled days and
    the notes."""
    days = _dates(src, found["date"], date_format)
    values = {}
    for q, col in found.items():
        if q == "date" or col is None:
            continue
        values[q] = _numbers(src, col)
    for q, col in found.items():
        if q in values:
            values[q] = _convert(src, q, col, values[q], units.get(UNIT_OPTION[q]))
    n = len(days)
    if n == 0:
        raise WeatherError(f"{src.name}: no daily rows")
    if no_rain:
        values["rain"] = np.zeros(n)
    rows = list(range(n))  # the source row of each day, None for a day filled in

    full = pd.date_range(days[0], days[-1], freq="D")
    radiation = "srad" if found["srad"] else "sunshine"
    required = ["tmax", "tmin", "rain", radiation]
    columns_of = {q: found[q] if q != "rain" or not no_rain else "rain" for q in values}
    if len(full) != n:
        pos = full.get_indexer(days)
        if not fill:
            gap = int(np.flatnonzero(np.diff(pos) > 1)[0]) + 1
            lost = full[pos[gap - 1] + 1 : pos[gap]]
            listed = ", ".join(str(d.date()) for d in lost[:5]) + (", ..." if len(lost) > 5 else "")
            raise WeatherError(
                f"{src.where(gap, found['date'])}: {len(lost)} day{'s' * (len(lost) > 1)} missing before "
                f"{days[gap].date()} ({listed}); give them, or --fill to interpolate"
            )
        for q in values:
            v = np.full(len(full), np.nan)
            v[pos] = values[q]
            values[q] = v
        new = np.ones(len(full), bool)
        new[pos] = False
        result.filled_days = [d.date() for d in full[new]]
        rows = [None] * len(full)
        for i, p in enumerate(pos):
            rows[p] = i
        days = full

    def where(i, q):
        col = columns_of.get(q, q)
        if rows[i] is None:
            return f"{src.name} filled day {days[i].date()}, {src.column_word} {col}"
        return src.where(rows[i], col)

    existing = np.array([r is not None for r in rows])
    empties = [(int(np.flatnonzero(np.isnan(values[q]) & existing)[0]), k, q)
               for k, q in enumerate(required) if (np.isnan(values[q]) & existing).any()]
    if empties and not fill:
        i, _, q = min(empties)
        raise WeatherError(f"{where(i, q)}: no value; give one, or --fill to interpolate")
    for q in required:
        v = values[q]
        empty = np.isnan(v)
        if empty.any():
            filled = pd.Series(v).interpolate(method="linear", limit_area="inside").to_numpy()
            still = np.isnan(filled)
            if still.any():
                i = int(np.flatnonzero(still)[0])
                raise WeatherError(
                    f"{where(i, q)}: no value, and --fill interpolates only between days with values"
                )
            result.filled_cells += [where(i, q) for i in np.flatnonzero(empty & existing)]
            values[q] = filled
    for q in OPTIONAL:
        if q in values and result.filled_days:
            # The days filled in take their optional values from their
            # neighbours too; an empty cell of a day given stays missing.
            v = values[q]
            filled = pd.Series(v).interpolate(method="linear", limit_area="inside").to_numpy()
            new = np.array([r is None for r in rows])
            v[new] = filled[new]

    doy = days.dayofyear.to_numpy()
    if radiation == "sunshine":
        n_h = values["sunshine"]
        N = day_length(latitude, doy)
        # A recorder may run a little past the astronomical day length: the
        # sun's disc and the refraction of its light lengthen the day.
        for i in np.flatnonzero((n_h < 0) | (n_h > N + 0.2))[:1]:
            raise WeatherError(
                f"{where(i, 'sunshine')}: {n_h[i]:g} h of sunshine, outside 0..{N[i]:.1f} h, the day length "
                f"at {latitude:g}° on {days[i].date()}"
            )
        a, b = angstrom_ab
        values["srad"] = angstrom(n_h, latitude, doy, a, b)
        columns_of["srad"] = found["sunshine"]

    _check_days(values, days, latitude, clear_sky_factor, where)
    table = pd.DataFrame({"date": days})
    for q, _ in _RECORD:
        table[q] = values.get(q, np.full(len(days), np.nan))
    return table


def _check_days(values: dict, days: pd.DatetimeIndex, latitude: float, factor: float, where):
    """Every value of every day, in day order; the first fault raises."""
    faults = []  # (day index, order within the day, message)

    def first(mask, q, k, message):
        idx = np.flatnonzero(mask)
        if len(idx):
            i = int(idx[0])
            faults.append((i, k, f"{where(i, q)}: {message(i)}"))

    for k, q in enumerate(["tmax", "tmin", "dewpoint", "rain", "wind", "par"]):
        if q not in values:
            continue
        v = values[q]
        lo, hi = RANGES[q]
        outside = (v < lo) | (v > hi)
        if q == "rain":
            first(v < 0, q, k, lambda i: f"negative rain, {v[i]:g} mm")
            outside = v > hi
        first(outside, q, k,
              lambda i, v=v, q=q, lo=lo, hi=hi: f"{v[i]:g} {FILE_UNITS[q]} lies outside the physical range "
              f"{lo}..{hi} {FILE_UNITS[q]} of the {NAMES[q]}")
    tx, tn = values["tmax"], values["tmin"]
    first(tn > tx, "tmin", 6, lambda i: f"minimum {tn[i]:g} °C above the maximum {tx[i]:g} °C")
    rx = np.array([_round(x, 1) for x in tx])
    rn = np.array([_round(x, 1) for x in tn])
    first((rx == rn) & (tn <= tx), "tmin", 6,
          lambda i: f"minimum and maximum both {rx[i]:.1f} °C at the file's one decimal; the program refuses "
          "a day whose temperatures do not differ")
    if "dewpoint" in values:
        td = values["dewpoint"]
        first(td > tx, "dewpoint", 7, lambda i: f"dew point {td[i]:g} °C above the maximum temperature "
              f"{tx[i]:g} °C")
    rs = values["srad"]
    ra = extraterrestrial(latitude, days.dayofyear.to_numpy())
    first(rs < 0.05, "srad", 8,
          lambda i: f"radiation {rs[i]:.3g} MJ/m²/day; the program needs at least 0.1 at the file's one decimal")
    first(rs > factor * ra, "srad", 8,
          lambda i: f"radiation {rs[i]:.2f} MJ/m²/day is above the clear-sky limit {factor * ra[i]:.2f} at "
          f"{latitude:g}° on {days[i].date()} ({factor:g} × the extraterrestrial {ra[i]:.2f}); a faulty "
          "sensor or another unit? --clear-sky-factor sets the share")
    if faults:
        raise WeatherError(min(faults)[2])


def _station_climate(table: pd.DataFrame) -> tuple[float, float, int]:
    """Annual mean temperature and amplitude (°C) of the data: the mean and
    the range of the monthly means of the daily mean temperature, each month
    of the year averaged over the years; and the number of months present."""
    mean = (table["tmax"] + table["tmin"]) / 2
    monthly = mean.groupby(table["date"].dt.month).mean()
    return float(monthly.mean()), float(monthly.max() - monthly.min()), len(monthly)


# ------------------------------------------------------------------ writing


def file_name(station: str, year: int) -> str:
    """The weather file of a station code and a year: RESB0501.WTH."""
    return f"{station}{year % 100:02d}01.WTH"


def _whole(v: float) -> str:
    """A whole number in five columns, as the station line's F5.0 fields and
    the wind run are written: no decimal point."""
    if math.isnan(v):
        v = MISSING
    text = str(int(Decimal(repr(float(v))).quantize(Decimal(1), rounding=ROUND_HALF_UP)))
    if len(text) > 5:
        raise WeatherError(f"{v} does not fit a field of 5 columns")
    return text.rjust(5)


def _lines_of_year(table: pd.DataFrame, st: dict, year: int, source: str) -> list[str]:
    lines = [
        f"*WEATHER : {st['id']} {st['title']}".rstrip()[:72] + f", {year}",
        f"! from {source} by paddy-weather; -99: missing"[:80],
        "! SRAD MJ/m2/day, TMAX TMIN DEWP degC, RAIN mm, WIND km/day, PAR mol/m2/day",
        "@ INSI      LAT     LONG  ELEV   TAV   AMP REFHT WNDHT   CO2",
        "  " + st["id"] + f" {_field(st['latitude'], 3, 8)} {_field(st['longitude'], 3, 8)} {_whole(st['elevation'])} "
        + " ".join(_field(st[k], 1) for k in ("tav", "amp", "ref_height", "wind_height"))
        + f" {_whole(st['co2'])}",
        "@DATE  " + " ".join(c.rjust(5) for c in CODES)[1:],
    ]
    part = table[table["date"].dt.year == year]
    cols = {q: part[q].to_numpy(dtype=float) for q, _ in _RECORD}
    for i, d in enumerate(part["date"]):
        cells = []
        for q, dec in _RECORD:
            v = cols[q][i]
            cells.append(_whole(v) if dec == 0 else _field(v, dec))
        cells.append(_field(MISSING, 1))
        lines.append(f"{year % 100:02d}{d.dayofyear:03d} " + " ".join(cells))
    return lines


def write(data, station: str, latitude: float | None = None, longitude: float | None = None,
          elevation: float = MISSING, *, out=".", fill: bool = False, columns: dict | None = None,
          units: dict | None = None, no_rain: bool = False, angstrom_ab=ANGSTROM,
          clear_sky_factor: float = CLEAR_SKY_FACTOR, tav: float | None = None, amp: float | None = None,
          ref_height: float = 1.5, wind_height: float = 2.0, co2: float = MISSING, title: str = "",
          date_format: str | None = None, sep: str = ",") -> WeatherImport:
    """Checks daily data and writes them as one weather file per year.

    data: a CSV file, a NetCDF file of gridded daily data (read with
    ``from_netcdf`` at latitude, longitude) or a DataFrame. columns maps a
    quantity ("date", "tmax", "tmin", "rain", "srad", "sunshine", "dewpoint",
    "wind", "par") to its column, where the default names do not find it;
    units maps "temperature", "srad", "rain", "wind", "sunshine", "par" to a
    unit of ``UNITS``. no_rain writes 0 mm on every day. fill interpolates
    missing days and empty cells linearly. Raises WeatherError, and writes
    nothing, when a value cannot be right.

    >>> done = write("station.csv", "RESB", 39.46, -121.73, 28, out="wx", no_rain=True)
    """
    columns = {k: v for k, v in (columns or {}).items() if v}
    units = {k: v for k, v in (units or {}).items() if v}
    if not re.fullmatch(r"[A-Za-z0-9]{4}", station or ""):
        raise WeatherError(f"station code {station!r}: four letters or digits are needed (as in RESB0501.WTH)")
    if isinstance(data, pd.DataFrame):
        src = _from_frame(data)
    else:
        path = Path(data)
        if _is_netcdf(path):
            if latitude is None or longitude is None:
                raise WeatherError(f"{path}: gridded data need the latitude and longitude of the station")
            src, columns = _netcdf_source(path, latitude, longitude, columns, units)
            latitude, longitude = src.latitude, src.longitude
        else:
            src = _read_csv(path, sep)
    if latitude is None or longitude is None:
        raise WeatherError("the station's latitude and longitude are needed")
    if not (-90 <= latitude <= 90) or not (-180 <= longitude <= 360):
        raise WeatherError(f"latitude {latitude} or longitude {longitude} lies outside the globe")
    if not 0 < clear_sky_factor <= 1.5:
        raise WeatherError(f"clear-sky factor {clear_sky_factor}: a share of the extraterrestrial radiation "
                           "(0..1.5) is needed")

    result = WeatherImport()
    found = _find_columns(src, columns, no_rain)
    result.columns = {q: c for q, c in found.items() if c}
    table = _checked(src, found, units=units, fill=fill, no_rain=no_rain, latitude=latitude,
                     angstrom_ab=angstrom_ab, clear_sky_factor=clear_sky_factor, date_format=date_format,
                     result=result)
    mean, rng, months = _station_climate(table)
    if months < 12 and (tav is None or amp is None):
        result.notes.append(
            f"the data cover {months} of the 12 months: the annual mean temperature and its amplitude come "
            "from those months alone (set them with --tav and --amp)"
        )
    st = {
        "id": station,
        "title": title,
        "latitude": latitude,
        "longitude": longitude if longitude <= 180 else longitude - 360,
        "elevation": elevation,
        "tav": mean if tav is None else tav,
        "amp": rng if amp is None else amp,
        "ref_height": ref_height,
        "wind_height": wind_height,
        "co2": co2,
    }
    result.station = st
    for key, what, default in (("tav", "annual mean temperature", 20), ("amp", "amplitude", 5)):
        if _round(st[key], 1) <= 0:
            result.notes.append(f"the {what} is {st[key]:.1f} °C; the program reads 0 or below as missing and takes "
                                f"{default} °C")
    _notes(table, found, no_rain, result)

    out = Path(out)
    years = sorted(set(table["date"].dt.year))
    texts = {y: "\n".join(_lines_of_year(table, st, y, Path(src.name).name)) + "\n" for y in years}
    temps = []
    try:
        out.mkdir(parents=True, exist_ok=True)
        for y in years:
            tmp = out / (file_name(station, y) + ".tmp")
            temps.append(tmp)
            with open(tmp, "w", encoding="ascii", newline="\n") as f:
                f.write(texts[y])
                f.flush()
                os.fsync(f.fileno())
        for y, tmp in zip(years, temps):
            os.replace(tmp, out / file_name(station, y))
            result.files.append(out / file_name(station, y))
    finally:
        for tmp in temps:
            if tmp.exists():
                tmp.unlink()
    result.days = len(table)
    result.first, result.last = table["date"].iloc[0].date(), table["date"].iloc[-1].date()
    return result


def _notes(table: pd.DataFrame, found: dict, no_rain: bool, result: WeatherImport):
    """What the program will make of the values it treats as missing."""
    if no_rain:
        result.notes.append("no rain in the data: 0 mm written on every day (--no-rain)")
    if found["srad"] is None:
        result.notes.append("radiation from the sunshine hours by the Angstrom relation")
    td, w = table["dewpoint"].to_numpy(), table["wind"].to_numpy()
    if np.isnan(td).all():
        result.notes.append("no dew point: the program takes the minimum temperature + 2 °C on every day")
    else:
        k = int((np.isnan(td) | (td < 0.05)).sum())  # 0.0 or below at the file's one decimal
        if k:
            result.notes.append(f"{k} days with the dew point missing or at or below 0 °C, which the program reads "
                                "as missing: it takes the minimum temperature + 2 °C there")
    if np.isnan(w).all():
        result.notes.append("no wind: the program takes 86.4 km/day (1 m/s) on every day")
    else:
        k = int((np.isnan(w) | (w < 0.5)).sum())  # 0 or below written without decimals
        if k:
            result.notes.append(f"{k} days with the wind missing or 0, which the program reads as missing: it takes "
                                "86.4 km/day there")


# ------------------------------------------------------------------ NetCDF


def _cf_unit(text: str) -> str:
    t = str(text).strip().lower().replace(" ", "").replace("**", "").replace("^", "").replace(".", "")
    return t.replace("degrees_", "deg").replace("degree_", "deg").replace("degrees", "deg")


def _coordinate(ds, kind: str):
    """The latitude or longitude coordinate of a CF dataset."""
    want = {"latitude": ("degrees_north", "degree_north", "degreesn", "degree_n"),
            "longitude": ("degrees_east", "degree_east", "degreese", "degree_e")}[kind]
    names = {"latitude": ("lat", "latitude", "nav_lat"), "longitude": ("lon", "longitude", "nav_lon")}[kind]
    for name in list(ds.coords) + list(ds.variables):
        v = ds[name]
        if v.attrs.get("standard_name") == kind or str(v.attrs.get("units", "")).lower() in want:
            return v
    for name in list(ds.coords) + list(ds.variables):
        if str(name).lower() in names:
            return ds[name]
    raise WeatherError(f"no {kind} coordinate (standard_name {kind} or units {want[0]})")


def _nearest_cell(ds, latitude: float, longitude: float):
    """Index selection of the grid cell nearest the point, and its centre."""
    lat, lon = _coordinate(ds, "latitude"), _coordinate(ds, "longitude")
    la, lo = np.asarray(lat.values, float), np.asarray(lon.values, float)
    asked = longitude
    if lo.max() > 180 and longitude < 0:
        longitude += 360
    if lat.ndim == 1 and lon.ndim == 1:
        i, j = int(np.abs(la - latitude).argmin()), int(np.abs(lo - longitude).argmin())
        step_la = np.abs(np.diff(la)).max() if len(la) > 1 else 1.0
        step_lo = np.abs(np.diff(lo)).max() if len(lo) > 1 else 1.0
        if abs(la[i] - latitude) > step_la or abs(lo[j] - longitude) > step_lo:
            raise WeatherError(
                f"{latitude:g}, {asked:g} lies outside the grid ({la.min():g}..{la.max():g} N, "
                f"{lo.min():g}..{lo.max():g} E)"
            )
        return {lat.dims[0]: i, lon.dims[0]: j}, float(la[i]), float(lo[j])
    if lat.dims != lon.dims or lat.ndim != 2:
        raise WeatherError("latitude and longitude of the grid are neither two axes nor one 2-D grid")
    p1, p2 = np.radians(la), np.radians(latitude)
    d = np.arccos(np.clip(np.sin(p1) * np.sin(p2) + np.cos(p1) * np.cos(p2) * np.cos(np.radians(lo - longitude)),
                          -1, 1))
    k = np.unravel_index(int(np.nanargmin(d)), d.shape)
    return {lat.dims[0]: int(k[0]), lat.dims[1]: int(k[1])}, float(la[k]), float(lo[k])


NETCDF_NAMES = {
    "tmax": ["tasmax", "tmax", "tx", "mx2t"],
    "tmin": ["tasmin", "tmin", "tn", "mn2t"],
    "rain": ["pr", "precip", "prcp", "rain", "tp"],
    "srad": ["rsds", "srad", "ssrd"],
    "sunshine": ["sund", "sunshine"],
    "dewpoint": ["tdps", "dewpoint", "d2m"],
    "wind": ["sfcwind", "wind", "ws"],
    "par": ["par"],
}


def from_netcdf(path, latitude: float, longitude: float, variables: dict | None = None,
                units: dict | None = None) -> pd.DataFrame:
    """The daily series of the grid cell nearest a point, from a NetCDF file
    following the CF conventions, in the weather file's units.

    variables maps a quantity ("tmax", "tmin", "rain", "srad", "sunshine",
    "dewpoint", "wind", "par", and "date" for the time axis) to its variable
    where the usual CF names (tasmax, tasmin, pr, rsds, ...) do not find
    it; each variable's ``units`` attribute is converted (K to °C, W m-2 to
    MJ m-2 d-1, kg m-2 s-1 to mm/day, ...), or units gives the unit of a
    kind ("temperature", "srad", ...) where the attribute is missing. The
    table's attrs hold the cell's latitude and longitude. ``write`` takes
    the table as it comes.

    >>> days = from_netcdf("grid.nc", 39.46, -121.73)
    """
    src, picked = _netcdf_source(Path(path), latitude, longitude,
                                 {k: v for k, v in (variables or {}).items() if v},
                                 {k: v for k, v in (units or {}).items() if v})
    table = pd.DataFrame({"date": src.frame[picked.pop("date")]})
    for q, name in picked.items():
        v = src.frame[name].to_numpy(dtype=float)
        table[q] = _convert(src, q, name, v, None) if q in src.units else v
    table.attrs = {"latitude": src.latitude, "longitude": src.longitude}
    return table


def _netcdf_source(path: Path, latitude: float, longitude: float, variables: dict, units: dict):
    """The cell nearest the point as a source whose columns are the file's
    variables, their units (by quantity), and quantity -> variable."""
    if importlib.util.find_spec("xarray") is None or importlib.util.find_spec("netCDF4") is None:
        raise WeatherError("reading NetCDF needs xarray and netCDF4 (Debian: python3-xarray, python3-netcdf4)")
    with warnings.catch_warnings():
        # Debian's netCDF4 and cftime were built against another numpy;
        # their size check says so on import and is harmless.
        warnings.filterwarnings("ignore", message="numpy.ndarray size changed")
        import xarray as xr

        try:
            ds = xr.open_dataset(path, engine="netcdf4")
        except Exception as e:  # the NetCDF libraries' errors have no common type
            reason = e.strerror if isinstance(e, OSError) and e.strerror else e
            raise WeatherError(f"{path}: not a NetCDF file that reads ({reason})") from None
    with ds:
        try:
            where, cell_lat, cell_lon = _nearest_cell(ds, latitude, longitude)
        except WeatherError as e:
            raise WeatherError(f"{path}: {e}") from None
        names = {str(n).lower(): str(n) for n in ds.data_vars}
        picked = {}
        for q, candidates in NETCDF_NAMES.items():
            if variables.get(q):
                if variables[q] not in ds.variables:
                    raise WeatherError(f"{path}: no variable {variables[q]!r}; it has: {', '.join(names.values())}")
                picked[q] = variables[q]
            else:
                hit = next((names[c] for c in candidates if c in names), None)
                if hit:
                    picked[q] = hit
        time_name = variables.get("date") or next((str(n) for n in ds.coords if str(n).lower() in ("time", "t")),
                                                  None)
        if time_name is None or time_name not in ds.variables:
            raise WeatherError(f"{path}: no time axis (name it with --date)")
        cell = ds.isel(where)
        times = cell[time_name].to_index()
        if hasattr(times, "to_datetimeindex"):
            try:
                times = times.to_datetimeindex()
            except ValueError as e:
                raise WeatherError(f"{path}: the calendar of {time_name!r} has no real dates ({e})") from None
        frame = pd.DataFrame({time_name: pd.DatetimeIndex(times).normalize()})
        found_units = {}
        for q, name in picked.items():
            v = cell[name].squeeze()
            if v.dims != (time_name,):
                raise WeatherError(f"{path}: variable {name!r} is not a daily series of the grid's cells")
            frame[name] = np.asarray(v.values, dtype=float)
            kind = UNIT_OPTION[q]
            if units.get(kind):
                found_units[q] = units[kind]
                continue
            text = v.attrs.get("units")
            if text is None:
                continue
            unit = CF_UNITS[kind].get(_cf_unit(text))
            if unit is None:
                option = {"srad": "radiation"}.get(kind, kind)
                raise WeatherError(
                    f"{path}, variable {name}: units {text!r} of the {NAMES[q]} are not known; "
                    f"give them with --{option}-unit"
                )
            found_units[q] = unit
        values = frame.drop(columns=time_name)
        if values.shape[1] and values.isna().all().all():
            raise WeatherError(
                f"{path}: the cell nearest {latitude:g}, {longitude:g} (at {cell_lat:g}, {cell_lon:g}) holds no data "
                "(sea or a masked cell)"
            )
    picked["date"] = time_name
    labels = [f"time step {i} ({d.date()})" for i, d in enumerate(frame[time_name])]
    src = _Source(str(path), frame, labels, "variable", found_units, cell_lat,
                  cell_lon if cell_lon <= 180 else cell_lon - 360)
    return src, picked


# ------------------------------------------------------------------ reading


def _years(yy: list[int]) -> list[int]:
    """Four-digit years of two-digit ones: the first in 1950..2049, each
    next within fifty years of the one before."""
    out = []
    for y in yy:
        if not out:
            out.append(y + (1900 if y >= 50 else 2000))
        else:
            prev = out[-1]
            out.append(prev + ((y - prev % 100 + 50) % 100) - 50)
    return out


def read(path) -> pd.DataFrame:
    """A weather file as a table: ``DATE`` (real dates) and SRAD, TMAX,
    TMIN, RAIN, DEWP, WIND, PAR, EVAP in the file's units, -99 missing.
    The station line goes to ``attrs["station"]`` (id, latitude,
    longitude, elevation, tav, amp, ref_height, wind_height, co2).

    >>> days = read("RESB0501.WTH"); days.attrs["station"]["latitude"]
    """
    path = Path(path)
    with open(path, "rb") as f:
        lines = f.read().decode("latin-1").splitlines()
    st_fields = layout.fields(STATION_LINE)
    day_fields = layout.fields(DAILY_RECORD)
    station, records, numbers = None, [], []
    for n, line in enumerate(lines, start=1):
        if not line.strip() or line[0] in "!@":
            continue
        if line[0] == "*":
            if station is not None:
                raise WeatherError(f"{path} line {n}: a section line among the daily records")
            continue
        if station is None:
            vals = [_read_field(path, n, line, f) for f in st_fields]
            keys = ["id", "latitude", "longitude", "elevation", "tav", "amp", "ref_height", "wind_height", "co2"]
            station = dict(zip(keys, vals))
            continue
        records.append([_read_field(path, n, line, f) for f in day_fields])
        numbers.append(n)
    if station is None:
        raise WeatherError(f"{path}: no station line")
    dates = []
    years = _years([int(r[0]) // 1000 % 100 for r in records])
    for r, y, n in zip(records, years, numbers):
        doy = int(r[0]) % 1000
        try:
            dates.append(dt.date(y, 1, 1) + dt.timedelta(days=doy - 1))
            if doy < 1 or dates[-1].year != y:
                raise ValueError
        except ValueError:
            raise WeatherError(f"{path} line {n}, columns 1-5: {int(r[0]):05d} is not a date YYDDD") from None
    table = pd.DataFrame([r[1:] for r in records], columns=CODES, dtype=float)
    table = table.mask(table == MISSING)
    table.insert(0, "DATE", pd.to_datetime(pd.Series(dates, dtype=object)))
    table.attrs["station"] = station
    return table


def _read_field(path, n: int, line: str, f: layout.Field):
    text = line[f.start : f.end]
    if f.kind == "A":
        return text.strip()
    t = text.replace(" ", "")
    if not t:
        return 0 if f.kind == "I" else 0.0
    try:
        return int(t) if f.kind == "I" else float(t)
    except ValueError:
        raise WeatherError(f"{path} line {n}, columns {f.start + 1}-{f.end}: {text!r} is not a number") from None


# ------------------------------------------------------------------ command

HELP = """\
Writes daily weather as the weather files of Paddy: one file per year, named
SSSSYY01.WTH after the station code and the year (RESB0501.WTH for 2005), in
the units the program reads:

  maximum and minimum temperature, dew point   °C   (--temperature-unit C, F, K)
  solar radiation                              MJ/m²/day
                                               (--radiation-unit MJ/m2/d, W/m2 the day's mean, kJ/m2/d, J/m2/d)
  rain                                         mm   (--rain-unit mm, cm, in)
  wind run                                     km/day (--wind-unit km/d, m/s, km/h)
  PAR                                          mol/m²/day (--par-unit mol/m2/d, umol/m2/s)
  sunshine, when there is no radiation         hours (--sunshine-unit h, min)

INPUT is a CSV file (a header line, a date YYYY-MM-DD per row) or a NetCDF
file of gridded daily data (CF conventions: the cell nearest --latitude and
--longitude is taken, its variables' units attributes are converted, K to
°C, W m-2 to MJ/m²/day, kg m-2 s-1 to mm/day). Columns (or variables) are
found by their usual names, case ignored, with or without a unit after an
underscore: date; tmax, tasmax; tmin, tasmin; rain, precip, prcp, pr; srad,
rsds, radiation; sunshine; dewpoint, dewp, tdew; wind, windrun; par. The
options --date, --tmax ... name them otherwise. Empty cells, NA, -99, -999
and -9999 are missing.

Sunshine hours n become radiation by Rs = (a + b n/N) Ra with a = 0.25,
b = 0.50 (FAO-56: Allen et al. 1998, eq. 35), Ra and N from the latitude and
the day; --angstrom A B sets them.

Every value is checked, and one error names the row (the line of the CSV)
and the column: a missing day or empty cell (refused, or interpolated
linearly with --fill), a repeated or out-of-order date, a minimum above the
maximum, negative rain, radiation above the clear-sky limit (--clear-sky-factor
× the extraterrestrial radiation of the latitude and day, 0.90 unless given),
values outside their physical range (temperatures -90..60 °C, rain up to
2000 mm, wind up to 2000 km/day, PAR up to 150), and units that cannot be
right (temperatures in kelvin or °F, radiation in W/m² or kJ, wind in m/s,
sunshine in minutes, told by their typical values). Nothing is written then.

Missing dew point and wind are written as -99, and the program then takes the
minimum temperature + 2 °C and 86.4 km/day (as it does for a dew point at or
below 0 °C and a wind of 0). The station line holds the annual mean
temperature and the amplitude of the monthly means, worked out from the data.
Exit status 0, 1 when the data are refused, 2 for wrong arguments.
"""


def _parser() -> argparse.ArgumentParser:
    p = argparse.ArgumentParser(prog="paddy-weather", description=HELP,
                                formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("input", help="CSV or NetCDF file of daily weather")
    s = p.add_argument_group("station")
    s.add_argument("--station", required=True, metavar="CODE", help="four-character station code (RESB)")
    s.add_argument("--latitude", "--lat", type=float, metavar="DEG", help="degrees, north positive")
    s.add_argument("--longitude", "--lon", type=float, metavar="DEG", help="degrees, east positive")
    s.add_argument("--elevation", "--elev", type=float, default=MISSING, metavar="M", help="metres (default -99)")
    s.add_argument("--tav", type=float, metavar="C", help="annual mean temperature (default: from the data)")
    s.add_argument("--amp", type=float, metavar="C",
                   help="range of the monthly mean temperatures (default: from the data)")
    s.add_argument("--ref-height", type=float, default=1.5, metavar="M",
                   help="height of the temperature measurement (default 1.5)")
    s.add_argument("--wind-height", type=float, default=2.0, metavar="M",
                   help="height of the wind measurement (default 2.0)")
    s.add_argument("--co2", type=float, default=MISSING, metavar="PPM",
                   help="atmospheric CO2 (default -99: the program takes 330)")
    s.add_argument("--title", default="", help="text of the file's first line")
    c = p.add_argument_group("columns (or NetCDF variables)")
    for q, what in [("date", "date"), ("tmax", "maximum temperature"), ("tmin", "minimum temperature"),
                    ("rain", "rain"), ("srad", "solar radiation"), ("sunshine", "sunshine hours"),
                    ("dewpoint", "dew point"), ("wind", "wind"), ("par", "PAR")]:
        c.add_argument(f"--{q}", metavar="NAME", help=f"column of the {what}")
    c.add_argument("--date-format", metavar="FMT", help="form of the dates, as for strptime (default %%Y-%%m-%%d)")
    c.add_argument("--sep", default=",", metavar="CHAR", help="separator of the CSV cells (default ,)")
    c.add_argument("--no-rain", action="store_true", help="the data hold no rain: write 0 mm on every day")
    u = p.add_argument_group("units")
    u.add_argument("--temperature-unit", choices=list(UNITS["temperature"]))
    u.add_argument("--radiation-unit", choices=list(UNITS["srad"]))
    u.add_argument("--rain-unit", choices=list(UNITS["rain"]))
    u.add_argument("--wind-unit", choices=list(UNITS["wind"]))
    u.add_argument("--sunshine-unit", choices=list(UNITS["sunshine"]))
    u.add_argument("--par-unit", choices=list(UNITS["par"]))
    k = p.add_argument_group("checks and conversion")
    k.add_argument("--fill", action="store_true",
                   help="interpolate missing days and empty cells linearly (says which)")
    k.add_argument("--angstrom", nargs=2, type=float, metavar=("A", "B"), default=list(ANGSTROM),
                   help="Angstrom coefficients (default 0.25 0.50)")
    k.add_argument("--clear-sky-factor", type=float, default=CLEAR_SKY_FACTOR, metavar="F",
                   help="largest radiation as a share of the extraterrestrial (default 0.90)")
    p.add_argument("--out", default=".", metavar="DIR", help="directory of the weather files (default .)")
    return p


def main(argv=None) -> int:
    args = _parser().parse_args(argv)
    columns = {q: getattr(args, q) for q in ["date"] + list(NAMES)}
    units = {"temperature": args.temperature_unit, "srad": args.radiation_unit, "rain": args.rain_unit,
             "wind": args.wind_unit, "sunshine": args.sunshine_unit, "par": args.par_unit}
    try:
        if not Path(args.input).exists():
            raise WeatherError(f"{args.input}: no such file")
        if not Path(args.input).is_file():
            raise WeatherError(f"{args.input}: not a file")
        done = write(args.input, args.station, args.latitude, args.longitude, args.elevation, out=args.out,
                     fill=args.fill, columns=columns, units=units, no_rain=args.no_rain,
                     angstrom_ab=tuple(args.angstrom), clear_sky_factor=args.clear_sky_factor, tav=args.tav,
                     amp=args.amp, ref_height=args.ref_height, wind_height=args.wind_height, co2=args.co2,
                     title=args.title, date_format=args.date_format, sep=args.sep)
    except WeatherError as e:
        print(f"paddy-weather: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"paddy-weather: {e.filename or args.input}: {e.strerror or e}", file=sys.stderr)
        return 1
    taken = ", ".join(f"{c} as {q}" for q, c in done.columns.items())
    print(f" Read {done.days} days, {done.first} to {done.last}: {taken}")
    if done.filled_days:
        listed = ", ".join(map(str, done.filled_days[:10])) + (", ..." if len(done.filled_days) > 10 else "")
        print(f" Filled {len(done.filled_days)} missing days by linear interpolation: {listed}")
    if done.filled_cells:
        listed = "; ".join(done.filled_cells[:10]) + ("; ..." if len(done.filled_cells) > 10 else "")
        print(f" Filled {len(done.filled_cells)} empty cells by linear interpolation: {listed}")
    st = done.station
    print(f" Station {st['id']} at {st['latitude']:.3f}, {st['longitude']:.3f}: annual mean {st['tav']:.1f} °C, "
          f"amplitude {st['amp']:.1f} °C")
    for note in done.notes:
        print(f" Note: {note}")
    print(" Wrote " + ", ".join(str(f) for f in done.files))
    return 0


if __name__ == "__main__":
    sys.exit(main())

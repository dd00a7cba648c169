"""What the charts need from a run's input files: the measured-data file and
the depths of the soil layers, found beside the outputs.

Only the few fields used here are read, at the columns the program reads
them; anything not found gives None, and the charts then go without it.
"""

from __future__ import annotations

import os

import numpy as np
import pandas as pd

from .reader import FormatError, full_years, read_lines

MEASURED_NAME = slice(15, 27)  # line 5, columns 16-27
OWN_NAME = slice(15, 27)  # line 4: the experiment's own data file
LAYER_BOTTOM = slice(1, 6)  # soil layer line, columns 2-6 (F5.0)
# Soil surface record (7X,F5.2,1X,F5.1,1X,F5.2,1X,F5.0,...): albedo, stage-1
# evaporation limit, drainage rate, curve number.
SURFACE_FIELDS = ((7, 12), (13, 18), (19, 24), (25, 30))
MAX_LAYERS = 20
FIELD = 6  # measured-data columns: fields of 6, the code in the last five


def _head(path, count):
    try:
        return read_lines(path, 65536)[:count]
    except (OSError, FormatError):
        return []


def find_experiment(directory) -> str | None:
    """The experiment input file of a run directory: the file whose line 4
    names the file itself (the experiment's own data file)."""
    for entry in sorted(os.scandir(directory), key=lambda e: e.name):
        if not entry.is_file():
            continue
        head = _head(entry.path, 4)
        if len(head) == 4 and head[0].startswith("*") and head[3][OWN_NAME].strip().upper() == entry.name.upper():
            return entry.path
    return None


def _bottoms(lines) -> list[float]:
    bottoms: list[float] = []
    for line in lines[:MAX_LAYERS]:
        try:
            b = float(line[LAYER_BOTTOM])
        except ValueError:
            break
        if b <= (bottoms[-1] if bottoms else 0):
            break
        bottoms.append(b)
    return bottoms


def _is_surface(line: str) -> bool:
    try:
        return all(float(line[a:b]) >= 0 for a, b in SURFACE_FIELDS)
    except ValueError:
        return False


def layer_bottoms(experiment) -> list[float] | None:
    """Bottom depths (cm) of the soil layers: the layer lines of the soil
    profile, which follows a heading line, two soil lines and the surface
    record near the end of the file; up to the first bottom not deeper."""
    lines = read_lines(experiment)
    for i in range(len(lines) - 5, -1, -1):
        if lines[i].startswith("*") and _is_surface(lines[i + 3]):
            bottoms = _bottoms(lines[i + 4 :])
            if bottoms:
                return bottoms
    return None


def measured_file(experiment) -> str | None:
    head = _head(experiment, 5)
    if len(head) < 5:
        return None
    name = head[4][MEASURED_NAME].strip()
    path = os.path.join(os.path.dirname(experiment), name)
    return path if name and os.path.isfile(path) else None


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

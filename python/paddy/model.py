"""Seasons of Paddy simulated in memory, from Python.

    import paddy
    season = paddy.simulate("examples/lowland/TLDS0101.RIX", daily=["LAID", "GWAD"])
    season.summary["HWAM"]          # the yield of each year, under SUMMARY.OUT's codes
    season.daily                    # DATE and one column per code asked for
    runs = paddy.simulate_many("examples/lowland/TLDS0101.RIX",
                               [{"name": "early", "shift.days": -10}, {"name": "late", "shift.days": 20}])

The model runs in the compiled module ``paddy._model`` with the GIL released:
no file is opened or written (unless asked), nothing is printed, and the
console text the program would show is kept in the result. ``simulate_many``
runs its rows on C++ threads. An error of the model raises ``ModelError``
with the text the program prints; arguments of the wrong type or form raise
``TypeError`` or ``ValueError``.

Tables follow the package's readers: the summary has the columns and types
``paddy.read`` gives SUMMARY.OUT (dates as real dates, -99 missing), the
balances those of WBAL.OUT and NBAL.OUT, and two-digit years take their
century by ``paddy.reader.full_years``.
"""

from __future__ import annotations

import datetime as dt
import math
import numbers
import os
from functools import cache
from pathlib import Path

import numpy as np
import pandas as pd

from . import formats, reader
from . import weather as _weather

__all__ = ["Inputs", "ModelError", "Season", "daily_codes", "simulate", "simulate_many"]


class ModelError(Exception):
    """An error the model reports, as the program reports it and ends with
    status 99. ``str(e)`` is the program's text; the parts of the report are
    attributes: ``key`` and ``number`` in the message catalogue ("" and 0
    for a fixed message), ``message`` the catalogue's text, ``file``,
    ``line`` (0: none) and ``field`` where the fault lies. ``reason`` is the
    report in one line. A season that stops with an error keeps the years
    before it in ``season`` (None for an error before the run).

    >>> try:
    ...     paddy.simulate("TLDS0101.RIX", set={"planting.no_such_field": 1})
    ... except paddy.ModelError as e:
    ...     print(e.key, e.number, e.field)
    """

    def __init__(self, text: str, key: str = "", number: int = 0, message: str = "", file: str = "",
                 line: int = 0, field: str = ""):
        super().__init__(text)
        self.text, self.key, self.number, self.message = text, key, number, message
        self.file, self.line, self.field = file, line, field
        self.season = None

    @classmethod
    def _of(cls, parts: dict) -> "ModelError":
        return cls(**parts)

    def __str__(self) -> str:
        return self.text

    def __reduce__(self):
        return (type(self), (self.text, self.key, self.number, self.message, self.file, self.line, self.field))

    @property
    def reason(self) -> str:
        """The report in one line, as ``paddy batch`` gives a failed run's
        reason: key and number, the first line of the explanation, the field,
        the file and line.

        >>> e.reason  # 'TOML 2: The TOML experiment holds a key that ...; Key: planting.no_such_field: no such key'
        """
        first = next((s.strip() for s in self.message.splitlines() if s.strip()), "")
        text = f"{self.key} {self.number}: {first}" if self.key else first
        if self.field:
            text += f"; {' '.join(self.field.split())}"
        if self.file and self.line:
            text += f" ({self.file} line {self.line})"
        return text


def _lib():
    """The compiled module, or an ImportError that says how to get it."""
    try:
        from . import _model
    except ImportError as e:
        raise ImportError(
            "paddy.simulate needs the compiled module paddy._model: it comes with the program's Debian package "
            "and `cmake --install`; in a checkout, build it (cmake --build --preset release) and put "
            f"build/release/python on PYTHONPATH after python ({e})",
            name="paddy._model",
        ) from None
    return _model


# ------------------------------------------------------------------ values


def _text(value, what: str) -> bytes:
    """A file's text as the library's bytes: a str (each character one
    byte, as the readers read the files) or bytes."""
    if isinstance(value, bytes):
        return value
    if isinstance(value, str):
        try:
            return value.encode("latin-1")
        except UnicodeEncodeError as e:
            raise ValueError(f"{what}: the character {value[e.start]!r} at {e.start} is not one a file of the "
                             "program holds (Latin-1)") from None
    raise TypeError(f"{what}: a text (str or bytes) is expected, not {type(value).__name__}")


def _is_text(value) -> bool:
    """A str with a line break, or bytes: a file's text, not its path."""
    return isinstance(value, bytes) or (isinstance(value, str) and ("\n" in value or "\r" in value))


def _file_text(value, what: str) -> bytes:
    """A file given as its text or as a path to it."""
    if _is_text(value):
        return _text(value, what)
    if isinstance(value, (str, os.PathLike)):
        try:
            return Path(value).read_bytes()
        except OSError as e:
            raise ValueError(f"{what}: cannot read {os.fspath(value)}: {e.strerror or e}") from None
    raise TypeError(f"{what}: a path or a file's text is expected, not {type(value).__name__}")


def _missing(value) -> bool:
    if value is None or value is pd.NA or value is pd.NaT:
        return True
    return isinstance(value, float) and math.isnan(value) or (isinstance(value, np.floating) and np.isnan(value))


def _cell(key, value) -> str | None:
    """A field's new value as the text of a run table's cell; None for a
    missing value, which keeps the experiment's own (an empty cell)."""
    if _missing(value):
        return None
    if isinstance(value, (bool, np.bool_)):
        return "true" if value else "false"
    if isinstance(value, (numbers.Integral, np.integer)):
        return str(int(value))
    if isinstance(value, (numbers.Real, np.floating)):
        v = float(value)
        if math.isinf(v):
            raise ValueError(f"set[{key!r}]: {v} is no value of a field")
        return str(int(v)) if v.is_integer() else repr(v)
    if isinstance(value, np.datetime64):
        value = pd.Timestamp(value)
    if isinstance(value, dt.datetime):
        if value.time() != dt.time(0):
            raise ValueError(f"set[{key!r}]: {value} is a time of day; a date is expected")
        value = value.date()
    if isinstance(value, dt.date):
        return value.isoformat()
    if isinstance(value, str):
        return value if value.strip() else None  # an empty cell
    raise TypeError(f"set[{key!r}]: {type(value).__name__} {value!r} is no value of a field "
                    "(a number, a str, a bool or a date)")


def _fields(fields, skip=None) -> list[tuple[str, str]]:
    """Key, text pairs of a dict of fields (or of pairs), in their order; the
    key `skip` left out."""
    if not fields:
        return []
    items = fields.items() if isinstance(fields, dict) else fields
    out = []
    for pair in items:
        if not isinstance(pair, tuple) or len(pair) != 2:
            raise TypeError(f"fields are given as a dict {{key: value}}, not {type(fields).__name__}")
        key, value = pair
        if key == skip:
            continue
        if not isinstance(key, str):
            raise TypeError(f"a field's key is a str such as 'planting.date', not {type(key).__name__} {key!r}")
        text = _cell(key, value)
        if text is not None:
            out.append((key, text))
    return out


# ------------------------------------------------------------------ inputs


class Inputs:
    """An experiment and every file its run reads, held in memory. Immutable:
    each ``with_...`` method returns new inputs and leaves these as they are;
    inputs may be shared by any number of runs at once.

    >>> base = paddy.Inputs.from_files("examples/lowland/TLDS0101.RIX")
    >>> later = base.with_fields({"planting.date": "2001-02-05"})
    >>> paddy.simulate(later).summary["HWAM"]
    """

    __slots__ = ("_in", "directory")

    def __init__(self, compiled, directory: Path | None = None):
        self._in = compiled
        self.directory = directory  # where the experiment's files were read from; None for texts

    @classmethod
    def from_files(cls, path) -> "Inputs":
        """The experiment file at ``path`` (fixed-column, or TOML by its
        ``.toml`` name) and the files a run of it opens, read from its
        directory as the program reads them in its working directory.
        Raises ModelError when the experiment does not read.

        >>> base = paddy.Inputs.from_files("examples/lowland/TLDS0101.RIX")
        """
        if not isinstance(path, (str, os.PathLike)):
            raise TypeError(f"the experiment's path is a str or a path, not {type(path).__name__}")
        p = Path(path)
        if not p.is_file():
            raise ValueError(f"{os.fspath(path)}: no such experiment file")
        return cls(_lib().Inputs.from_files(os.fspath(p)), p.resolve().parent)

    @classmethod
    def from_text(cls, name: str, text, files: dict | None = None) -> "Inputs":
        """An experiment given as its text, named ``name`` as a run would open
        it (TOML when the name ends in ``.toml``), with the other files it
        reads in ``files`` ({name: text or path}). Raises ModelError for a
        TOML text that does not convert; a damaged fixed-column text is
        reported when it runs.

        >>> text = open("TLDS0101.RIX").read()
        >>> base = paddy.Inputs.from_text("TLDS0101.RIX", text, files={"TLOW0101.WTH": "TLOW0101.WTH"})
        """
        if not isinstance(name, str) or not name:
            raise TypeError("the experiment's name is a non-empty str, e.g. 'TLDS0101.RIX'")
        inputs = cls(_lib().Inputs.from_text(name, _text(text, name)))
        return inputs.with_files(files)

    @property
    def name(self) -> str:
        """The experiment's name, as a run opens it.

        >>> base.name  # 'TLDS0101.RIX'
        """
        return self._in.experiment_name

    @property
    def text(self) -> str:
        """The experiment's fixed-column text (a TOML experiment as converted,
        with every field set so far).

        >>> print(base.with_fields({"planting.date": "01030"}).text)
        """
        return self._in.experiment_text

    def files(self) -> pd.DataFrame:
        """The files a run of the experiment opens in its first year: what
        each is, its name, whether the run stops without it and whether these
        inputs hold it. Raises ModelError when the experiment does not read.

        >>> base.files()[["what", "name", "present"]]
        """
        return pd.DataFrame(self._in.files(), columns=["what", "name", "required", "present"])

    def with_fields(self, fields) -> "Inputs":
        """These inputs with fields of the experiment changed, as the columns
        of ``paddy batch``'s run table change them: ``fields`` maps a TOML key
        ("planting.date", "fertilizer.2.amount", "cultivar.juvenile_tt",
        "shift.days") to its value, a number, a str as the table's cell holds
        it (a date as YYDDD, YYYY-DDD or YYYY-MM-DD), a bool for a switch or
        a date. ``shift.days`` moves every date of the experiment after the
        other fields, and the P fertilizer schedule of its chemical data file.
        None, NaN or an empty str keeps a field as it is. Raises ModelError for a key that
        names no field or a value that does not fit it.

        >>> later = base.with_fields({"shift.days": 14, "fertilizer.1.amount": 60})
        """
        pairs = _fields(fields)
        return Inputs(self._in.with_fields(pairs), self.directory) if pairs else self

    def with_file(self, name: str, text) -> "Inputs":
        """These inputs holding ``text`` (a file's text, or a path to read)
        as the file ``name`` a run opens, in place of any file of that name.

        >>> other = base.with_file("RICE0101.SPE", open("my-species.SPE").read())
        """
        if not isinstance(name, str) or not name:
            raise TypeError("a file's name is a non-empty str, e.g. 'RICE0101.SPE'")
        return Inputs(self._in.with_file(name, _file_text(text, name)), self.directory)

    def with_files(self, files: dict | None) -> "Inputs":
        """These inputs with every file of ``files`` ({name: text or path}).

        >>> other = base.with_files({"CHEMICAL.PAR": "soil-2/CHEMICAL.PAR"})
        """
        if files is None:
            return self
        if not isinstance(files, dict):
            raise TypeError(f"files are given as a dict {{name: text or path}}, not {type(files).__name__}")
        out = self
        for name, text in files.items():
            out = out.with_file(name, text)
        return out

    def with_weather(self, weather, station: dict | None = None) -> "Inputs":
        """These inputs with the weather the experiment's run reads replaced:
        ``weather`` is a weather file's path or text, or a DataFrame of days
        (see ``simulate``). Raises ModelError for a table of days that the
        model refuses (a gap, days out of order, a value that is not a
        number, rain below 0, ...), naming the day and the value.

        >>> days = paddy.weather.read("TLOW0101.WTH")
        >>> hotter = base.with_weather(days.assign(TMAX=days.TMAX + 2, TMIN=days.TMIN + 2))
        """
        return _with_weather(self, weather, station)


def _inputs(experiment, files=None) -> Inputs:
    if isinstance(experiment, Inputs):
        return experiment.with_files(files)
    if isinstance(experiment, tuple) and len(experiment) == 2:
        return Inputs.from_text(experiment[0], experiment[1], files)
    if _is_text(experiment):
        raise ValueError("an experiment's text needs its name: give (name, text) or "
                         "paddy.Inputs.from_text(name, text)")
    if isinstance(experiment, (str, os.PathLike)):
        return Inputs.from_files(experiment).with_files(files)
    raise TypeError("the experiment is a path, a (name, text) pair or paddy.Inputs, not "
                    f"{type(experiment).__name__}")


# ------------------------------------------------------------------ weather

_WEATHER_COLUMNS = ["srad", "tmax", "tmin", "rain", "dewpoint", "wind", "par"]
_STATION_DEFAULTS = {"elevation": _weather.MISSING, "ref_height": 1.5, "wind_height": 2.0, "co2": _weather.MISSING}
_STATION_KEYS = {"id", "latitude", "longitude", "elevation", "tav", "amp", "ref_height", "wind_height", "co2", "title"}


def _weather_names(inputs: Inputs) -> list[str]:
    """The weather file of each year of the run, as the run opens them."""
    needs = inputs.files()
    names = [n for w, n in zip(needs["what"], needs["name"]) if w.startswith("weather, year ")]
    if not names:
        raise ValueError(f"{inputs.name}: its run reads no weather file (its weather comes from the generator "
                         "parameters), so no weather can take its place")
    return names


def _name_of_year(first: str, year: int) -> str:
    """The weather file of a calendar year: the year's two digits in the
    fifth and sixth characters of the file name, as the run names them."""
    head, sep, base = first.rpartition("/")
    if len(base) >= 6 and base[4:6].isdigit():
        base = base[:4] + f"{year % 100:02d}" + base[6:]
    return head + sep + base


def _frame_days(frame: pd.DataFrame):
    """Dates and the columns of the file's quantities of a table of days, found
    by the names paddy.weather knows (date, srad, tmax, tmin, rain,
    dewpoint, wind, par and their aliases, case ignored)."""
    data = frame
    if isinstance(data.index, pd.DatetimeIndex) and not any(_weather._matches(str(c), "date") for c in data.columns):
        data = data.reset_index().rename(columns={data.index.name or "index": "date"})
    found = {}
    for q in ["date"] + _WEATHER_COLUMNS:
        hits = [c for c in data.columns if _weather._matches(str(c), q)]
        if len(hits) > 1:
            raise ValueError(f"weather: columns {', '.join(map(str, hits))} could all be the "
                             f"{_weather.NAMES.get(q, q)}; keep one")
        found[q] = hits[0] if hits else None
    for q in ["date", "srad", "tmax", "tmin", "rain"]:
        if found[q] is None:
            what = "date" if q == "date" else _weather.NAMES[q]
            hint = ""
            if q == "srad" and any(_weather._matches(str(c), "sunshine") for c in data.columns):
                hint = " (sunshine hours become radiation by paddy.weather.angstrom)"
            raise ValueError(f"weather: no column for the {what} (named {', '.join(_weather.ALIASES[q])}, case "
                             f"ignored){hint}; the table has: {', '.join(map(str, data.columns))}")
    dates = data[found["date"]]
    if pd.api.types.is_datetime64_any_dtype(dates):
        parsed = pd.to_datetime(dates)
        if parsed.dt.tz is not None:
            parsed = parsed.dt.tz_localize(None)
    else:
        parsed = pd.to_datetime(dates.astype(str), format="%Y-%m-%d", errors="coerce")
    bad = parsed.isna().to_numpy()
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        raise ValueError(f"weather: row {i}, column {found['date']}: {dates.iloc[i]!r} is not a date YYYY-MM-DD")
    parsed = pd.DatetimeIndex(parsed)
    if (parsed != parsed.normalize()).any():
        i = int(np.flatnonzero(parsed != parsed.normalize())[0])
        raise ValueError(f"weather: row {i}, column {found['date']}: {parsed[i]} is a time of day; a date is expected")
    columns = {}
    for q in _WEATHER_COLUMNS:
        c = found[q]
        if c is None:
            columns[q] = np.full(len(data), np.nan)
            continue
        values = data[c]
        if pd.api.types.is_numeric_dtype(values):
            v = values.astype("Float64").to_numpy(dtype=float, na_value=np.nan)
        else:
            v = pd.to_numeric(values, errors="coerce").to_numpy(dtype=float)
            bad = np.isnan(v) & ~values.isna().to_numpy()
            if bad.any():
                i = int(np.flatnonzero(bad)[0])
                raise ValueError(f"weather: row {i}, column {c}: {values.iloc[i]!r} is not a number")
        columns[q] = v
    return parsed, columns


def _station(frame: pd.DataFrame, station, inputs: Inputs, first: str, dates, columns) -> dict:
    given = station
    if given is None:
        given = frame.attrs.get("station")
    if given is None and "latitude" in frame.attrs and "longitude" in frame.attrs:
        given = {"latitude": frame.attrs["latitude"], "longitude": frame.attrs["longitude"]}
    if given is None and inputs.directory is not None:
        own = inputs.directory / first
        if own.is_file():
            given = _weather.read(own).attrs["station"]
    if given is None:
        raise ValueError("weather: a table of days needs its station: give station={'latitude': ..., "
                         "'longitude': ...} (and elevation, tav, amp, ref_height, wind_height, co2 as "
                         "paddy.weather names them), or a table read by paddy.weather.read")
    if not isinstance(given, dict):
        raise TypeError(f"station: a dict is expected, not {type(given).__name__}")
    unknown = sorted(set(given) - _STATION_KEYS)
    if unknown:
        raise ValueError(f"station: no such value {unknown[0]!r}; a station has {', '.join(sorted(_STATION_KEYS))}")
    for key in ("latitude", "longitude"):
        if given.get(key) is None:
            raise ValueError(f"station: the {key} is needed")
    st = {**_STATION_DEFAULTS, **{k: v for k, v in given.items() if v is not None and k != "title"}}
    st.setdefault("id", Path(first).name[:4])
    if "tav" not in st or "amp" not in st:
        mean, amplitude, _ = _weather._station_climate(
            pd.DataFrame({"date": dates, "tmax": columns["tmax"], "tmin": columns["tmin"]}))
        st.setdefault("tav", mean)
        st.setdefault("amp", amplitude)
    try:
        out = {k: float(st[k]) for k in _STATION_KEYS - {"id", "title"}}
    except (TypeError, ValueError) as e:
        raise ValueError(f"station: {e}") from None
    out["id"] = str(st["id"])
    return out


def _with_weather(inputs: Inputs, weather, station) -> Inputs:
    if weather is None:
        return inputs
    names = _weather_names(inputs)
    if isinstance(weather, pd.DataFrame):
        dates, columns = _frame_days(weather)
        st = _station(weather, station, inputs, names[0], dates, columns)
        years = dates.year.to_numpy()
        # Missing optional values as a weather file holds them: -99.
        values = [columns[q] if q in ("srad", "tmax", "tmin", "rain") else np.where(np.isnan(columns[q]),
                  _weather.MISSING, columns[q]) for q in _WEATHER_COLUMNS]
        values.append(np.full(len(dates), _weather.MISSING))
        doy = dates.dayofyear.to_numpy()
        compiled = inputs._in
        # One table per calendar year, under the name the run opens for that
        # year; a table whose years do not run forward, or a name without
        # the year's digits, stays one table (the model checks its order).
        cuts = np.flatnonzero(np.diff(years) != 0) + 1
        if (np.diff(years) < 0).any() or _name_of_year(names[0], 1) == _name_of_year(names[0], 2):
            cuts = []
        for part in np.split(np.arange(len(years)), cuts):
            name = _name_of_year(names[0], int(years[part[0]])) if len(cuts) else names[0]
            compiled = compiled.with_weather(name, st, years[part].astype(np.int32), doy[part].astype(np.int32),
                                             [v[part] for v in values])
        return Inputs(compiled, inputs.directory)
    if station is not None:
        raise ValueError("station: given with a table of days only; a weather file has its own station line")
    return Inputs(inputs._in.with_file(names[0], _file_text(weather, "weather")), inputs.directory)


# ------------------------------------------------------------------ tables


@cache
def _summary_kinds():
    """SUMMARY.OUT's codes, the kind of each ("I", "F" or "A", a code of
    several digits read as text), and the codes that are texts."""
    _, spans = reader._summary_record()
    kinds = {code: ("A" if len(fs) > 1 else fs[0].kind) for code, fs in spans}
    codes = list(formats.SUMMARY_CODES)
    return codes, kinds, [kinds[c] == "A" for c in codes]


def _sequence_years(yy, group) -> np.ndarray:
    """Four-digit years of two-digit ones, each group (a run of equal ids) a
    sequence in time of its own: the first year in 1950..2049, each next
    within fifty years of the one before (paddy.reader.full_years)."""
    yy = np.asarray(yy, dtype=np.int64)
    n = len(yy)
    if n == 0:
        return yy
    group = np.asarray(group)
    start = np.ones(n, bool)
    start[1:] = group[1:] != group[:-1]
    step = np.zeros(n, np.int64)
    step[1:] = reader._year_near(yy[1:], yy[:-1]) - yy[:-1]
    step[start] = 0
    first = np.maximum.accumulate(np.where(start, np.arange(n), 0))
    total = np.cumsum(step)
    return reader._year_near(yy, reader.FIRST_YEAR_NEAR)[first] + total - total[first]


def _dates(yyddd, years) -> np.ndarray:
    v = np.asarray(yyddd, dtype=np.int64)
    return reader._to_dates(np.asarray(years, dtype=np.int64), v % 1000)


def _summary_frame(values: np.ndarray, texts: list, group) -> pd.DataFrame:
    """The summary table of the rows of values (one per year) as paddy.read
    gives SUMMARY.OUT; `group` tells the run of each row."""
    codes, kinds, is_text = _summary_kinds()
    n = values.shape[0]
    text_codes = [c for c, t in zip(codes, is_text) if t]
    cells = np.array(texts, dtype=object).reshape(n, len(text_codes)) if n else np.empty((0, len(text_codes)))
    cols = {}
    for k, code in enumerate(codes):
        if kinds[code] == "A":
            cols[code] = pd.Series(cells[:, text_codes.index(code)], dtype="string")
            continue
        v = values[:, k].copy()
        v[v == reader.MISSING] = np.nan
        if kinds[code] == "I":
            missing = np.isnan(v)
            cols[code] = pd.arrays.IntegerArray(np.where(missing, 0, v).astype(np.int64), missing)
        else:
            cols[code] = v
    frame = pd.DataFrame(cols)
    sdat = values[:, codes.index("SDAT")]
    ok = np.isfinite(sdat) & (sdat > 0)
    start = np.full(n, np.datetime64("NaT"), dtype="datetime64[D]")
    years = np.full(n, np.nan)
    if ok.any():
        full = _sequence_years(sdat[ok].astype(np.int64) // 1000 % 100, np.asarray(group)[ok])
        start[ok] = _dates(sdat[ok], full)
        years[ok] = full
    frame["SDAT"] = start
    for code in formats.SUMMARY_DATES[1:]:
        frame[code] = reader.yearday_dates(frame[code], years)
    for code in formats.SUMMARY_DATES:
        frame[code] = frame[code].astype("datetime64[ns]")
    return frame


def _daily_frame(codes, values: np.ndarray, dates: np.ndarray, group) -> pd.DataFrame:
    years = _sequence_years(np.asarray(dates, dtype=np.int64) // 1000 % 100, group)
    frame = pd.DataFrame({"DATE": _dates(dates, years).astype("datetime64[ns]")})
    if codes:
        frame = pd.concat([frame, pd.DataFrame(values[:, : len(codes)], columns=list(codes))], axis=1)
    return frame


_WATER_ITEMS = {"Soil water at start": "Soil H20 (start)", "Soil water at end": "Soil H20 (final)"}
_NITROGEN_TOTALS = {"N leakage", "TOTAL N", "N Uptake From Soil + Seed N At Planting + N2 Fixed"}


def _near(yyddd, year) -> np.datetime64:
    if not yyddd:
        return np.datetime64("NaT")
    return reader.yearday_dates([yyddd], None if year is None else [year])[0]


def _balances(years: list, start_years: dict):
    water, nitrogen, stages = [], [], []
    for y in years:
        run, ref = y["index"], start_years.get(y["index"])
        for item, value, date in y["water"]:
            water.append((run, _WATER_ITEMS.get(item, item), _near(date, ref), value))
        for item, initial, final, total, d0, d1 in y["nitrogen"]:
            if item.startswith("Plant "):
                for quantity, v in (("at harvest", initial), ("senesced", final), ("total", total)):
                    nitrogen.append((run, "plant", item[len("Plant "):], quantity, np.datetime64("NaT"), v))
            elif item in _NITROGEN_TOTALS:
                nitrogen.append((run, "plant", item, "total", np.datetime64("NaT"), total))
            else:
                nitrogen.append((run, "balance", item, "initial", _near(d0, ref), initial))
                nitrogen.append((run, "balance", item, "final", _near(d1, ref), final))
        for stage, date in y["stages"]:
            stages.append((run, stage, _near(date, ref)))
    w = pd.DataFrame(water, columns=["run", "item", "date", "value"])
    n = pd.DataFrame(nitrogen, columns=["run", "section", "item", "quantity", "date", "value"])
    s = pd.DataFrame(stages, columns=["run", "stage", "date"])
    for t in (w, n, s):
        t["run"] = t["run"].astype(np.int64)
        t["date"] = pd.to_datetime(t["date"])
    w.attrs["unit"], n.attrs["unit"] = "mm", "kg N/ha"
    return w, n, s


class Season:
    """The result of ``simulate``: every year of the experiment's sequence.

    - ``summary``: one row per year under SUMMARY.OUT's codes, as
      ``paddy.read`` gives that file (every complete year, whether or not
      the experiment's summary switch writes it to the file);
    - ``daily``: ``DATE`` and one column per daily code asked for, one row
      per output day (a ``run`` column first, 1, 2, ..., when the sequence
      has more than one year, as ``paddy.read`` numbers the runs of a daily
      file); a value is NaN on a day its file prints no record;
    - ``water_balance`` and ``nitrogen_balance``: the rows of WBAL.OUT and
      NBAL.OUT, with the columns ``paddy.read`` gives them (``run`` the year
      of the sequence); values unrounded;
    - ``stages``: run, stage and date of each crop stage reached;
    - ``console``: what the program writes to the console;
    - ``diagnostics``: the model's checks that failed (check, date, text);
    - ``files``: the classic output files by name, when asked for with
      ``outputs="memory"``; ``hand_over``: TMP.DAT after a run in mode "Q".

    >>> season = paddy.simulate("TLDS0101.RIX", daily=["LAID"])
    >>> season.daily.plot(x="DATE", y="LAID")
    """

    def __init__(self, raw: dict, daily: list[str]):
        self.experiment = raw.get("experiment", "")
        years = raw["years"]
        complete = [y for y in years if y["complete"]]
        self.summary = _summary_frame(raw["summary"], raw["summary_texts"], np.zeros(len(complete)))
        start = dict(zip((y["index"] for y in complete),
                         pd.DatetimeIndex(self.summary["SDAT"]).year.to_numpy(dtype=float, na_value=np.nan)))
        start = {k: (None if math.isnan(v) else int(v)) for k, v in start.items()}
        self.daily = _daily_frame(daily, raw["daily"], raw["daily_date"], np.zeros(len(raw["daily_date"])))
        if len(years) > 1:
            self.daily.insert(0, "run", raw["daily_year"].astype(np.int64))
        self.water_balance, self.nitrogen_balance, self.stages = _balances(complete, start)
        self.console = raw["console"]
        diag = raw["diagnostics"]
        self.diagnostics = pd.DataFrame({
            "check": [d[0] for d in diag],
            "date": pd.to_datetime(reader.yearday_dates([d[1] for d in diag])) if diag else pd.to_datetime([]),
            "text": [d[2] for d in diag],
        })
        self.files = raw["files"]
        self.hand_over = raw["hand_over"]
        self.treatments = [y["treatment"] for y in complete]

    def __repr__(self) -> str:
        n = len(self.summary)
        yields = ", ".join(str(v) for v in self.summary["HWAM"].tolist()[:5])
        return f"<paddy.Season {self.experiment}: {n} year{'s' * (n != 1)}, HWAM {yields or '-'}>"


# ------------------------------------------------------------------ simulate


def daily_codes() -> list[str]:
    """Every daily code a run can keep, as "FILE:CODE" in the order of the
    files and their "@" lines; ``daily=`` takes the code alone (the first
    file that prints it) or with its file.

    >>> [c for c in paddy.daily_codes() if c.startswith("GROWTH.OUT:")][:4]
    """
    return list(_lib().daily_codes())


def _daily(daily) -> list[str]:
    if daily is None:
        return []
    if isinstance(daily, str):
        daily = [daily]
    codes = list(daily)
    known = daily_codes()
    alone = {c.split(":", 1)[1] for c in known}
    for c in codes:
        if not isinstance(c, str):
            raise TypeError(f"daily: codes are str such as 'LAID', not {type(c).__name__}")
        if c not in known and c not in alone:
            raise ValueError(f"daily: no daily file prints the code {c!r} (paddy.daily_codes() lists them)")
    if len(set(codes)) != len(codes):
        raise ValueError("daily: a code asked for twice")
    for own in ("DATE", "run", "name"):
        if own in codes:
            raise ValueError(f"daily: {own} is a column of the table itself; ask for a file's as 'GROWTH.OUT:{own}'")
    return codes


def _interval(interval) -> int:
    if not isinstance(interval, (int, np.integer)) or isinstance(interval, bool) or interval < 0:
        raise ValueError(f"interval: a whole number of days, 0 or more (0: the experiment's own), not {interval!r}")
    return int(interval)


def simulate(experiment, weather=None, set=None, daily=None, files=None, *, station=None, interval=0,
             mode="N", run_number=1, outputs=None) -> Season:
    """Simulates every year of an experiment in memory and returns its Season.

    ``experiment``: the path of an experiment file (its other files are read
    from its directory), a (name, text) pair, or ``paddy.Inputs``.
    ``weather``: in place of the weather the experiment names, a weather
    file's path or text, or a DataFrame of days with a date and the columns
    srad (MJ/m2/day), tmax, tmin (degC), rain (mm) and optionally dewpoint
    (degC), wind (km/day) and par, named as ``paddy.weather`` names them
    (a table read by ``paddy.weather.read`` serves as it is); its station
    comes from ``station`` (a dict: latitude, longitude, and elevation, tav,
    amp, ref_height, wind_height, co2 as ``paddy.weather`` names them), the
    table's ``attrs["station"]``, or the experiment's own weather file. A
    table that spans several years becomes one weather file a year, as the
    run looks them up.
    ``set``: fields changed by their TOML keys, as the columns of
    ``paddy batch``'s run table change them ({"planting.date": "2001-02-05",
    "shift.days": 10}, see ``Inputs.with_fields``).
    ``daily``: daily codes to keep ("LAID", "NITROGEN.OUT:LN%D").
    ``files``: other files as {name: text or path} (species, CHEMICAL.PAR,
    TMP.DAT, ...). ``interval``: days between daily rows (0: the
    experiment's). ``mode`` and ``run_number``: the run mode letter and run
    number of the command line. ``outputs``: "memory" keeps the classic
    output files in ``Season.files``, a directory gets them written.

    Raises ModelError when the run stops with an error (the years before it
    in ``e.season``); TypeError or ValueError for arguments that are wrong.

    >>> season = paddy.simulate("examples/lowland/TLDS0101.RIX", set={"planting.date": "2001-02-05"},
    ...                         daily=["LAID", "GWAD"])
    >>> season.summary[["PDAT", "MDAT", "HWAM"]]
    """
    lib = _lib()
    inputs = _with_weather(_inputs(experiment, files), weather, station).with_fields(set)
    codes = _daily(daily)
    if not isinstance(mode, str) or len(mode) != 1 or mode.upper() not in "NAGSIFQ":
        raise ValueError(f"mode: one of the run mode letters N, A, G, S, I, F, Q, not {mode!r}")
    if not isinstance(run_number, (int, np.integer)) or not 1 <= run_number <= 99999:
        raise ValueError(f"run_number: a whole number 1..99999, not {run_number!r}")
    kept, directory = 0, ""
    if outputs == "memory":
        kept = 1
    elif isinstance(outputs, (str, os.PathLike)):
        directory = os.fspath(outputs)
        if not Path(directory).is_dir():
            raise ValueError(f"outputs: {directory} is not a directory")
        kept = 2
    elif outputs is not None:
        raise TypeError(f"outputs: None, 'memory' or a directory, not {type(outputs).__name__}")
    all_codes, _, is_text = _summary_kinds()
    raw = lib.simulate(inputs._in, codes, _interval(interval), mode, int(run_number), kept, directory, all_codes,
                       is_text)
    raw["experiment"] = inputs.name
    season = Season(raw, codes)
    if raw["error"] is not None:
        e = ModelError._of(raw["error"])
        e.season = season
        raise e
    return season


def _rows(rows) -> tuple[list[str], list[dict]]:
    if isinstance(rows, pd.DataFrame):
        records = rows.to_dict("records")
    elif isinstance(rows, (list, tuple)):
        records = list(rows)
    else:
        raise TypeError(f"rows: a DataFrame or a list of dicts, not {type(rows).__name__}")
    names = []
    for i, r in enumerate(records, start=1):
        if type(r) is not dict and not isinstance(r, dict):
            raise TypeError(f"rows: row {i} is a {type(r).__name__}, not a dict")
        name = r.get("name")
        names.append(str(i) if name is None or _missing(name) else str(name))
    if len(set(names)) != len(names):
        seen = {}
        for i, n in enumerate(names, start=1):
            if n in seen:
                raise ValueError(f"rows: row {i} has the name {n!r} of row {seen[n]}")
            seen[n] = i
    return names, records


def _keys(rows, records) -> list[str]:
    """The columns of a run table, in their order (of first appearance)."""
    if isinstance(rows, pd.DataFrame):
        return [k for k in rows.columns if k != "name"]
    keys = {}
    for r in records:
        for k in r:
            keys.setdefault(k)
    return [k for k in keys if k != "name"]


def simulate_many(experiment, rows, jobs=None, daily=None, *, weather=None, files=None, station=None,
                  interval=0):
    """Runs a table of overrides of one experiment, each row a run, on
    ``jobs`` C++ threads (default: every core) with the GIL released.

    ``rows``: a DataFrame or a list of dicts whose keys are those of
    ``paddy batch``'s run table (TOML keys such as "planting.date",
    "fertilizer.2.amount", "shift.days"; values as ``Inputs.with_fields``
    takes them, None or NaN keeping the experiment's value), and an optional
    ``name`` (default: the row's number from 1). ``experiment``,
    ``weather``, ``files`` and ``station`` as for ``simulate``. Each row's
    inputs are made on the threads too.

    Returns the summary: one row per run and year, ``name`` first, then the
    row's inputs as given, ``error`` (the reason a run failed, in one line,
    as ``ModelError.reason``; missing for a run that went through) and
    SUMMARY.OUT's codes as in ``Season.summary``. A run that fails does not
    stop the others: it keeps the years before its error and gets one row
    more with the error; ``summary.attrs["errors"]`` holds its ModelError by
    name. With ``daily`` codes, returns (summary, daily): the daily values
    of every run as one long DataFrame with ``name``, ``run`` (the year of
    the run's sequence, 1, 2, ...), ``DATE`` and the codes.

    >>> table = pd.DataFrame({"shift.days": [-20, 0, 20], "fertilizer.1.amount": [30, 60, 90]})
    >>> summary = paddy.simulate_many("examples/lowland/TLDS0101.RIX", table, jobs=4)
    >>> summary[["name", "shift.days", "PDAT", "HWAM"]]
    """
    lib = _lib()
    base = _with_weather(_inputs(experiment, files), weather, station)
    names, records = _rows(rows)
    codes = _daily(daily)
    if jobs is None:
        jobs = lib.cores()
    if not isinstance(jobs, (int, np.integer)) or isinstance(jobs, bool) or jobs < 1:
        raise ValueError(f"jobs: a number of threads, 1 or more, not {jobs!r}")
    fields = [_fields(r, "name") for r in records]
    all_codes, _, is_text = _summary_kinds()
    raw = lib.simulate_many(base._in, fields, int(jobs), codes, _interval(interval), all_codes, is_text)

    row = raw["summary_row"].astype(np.int64)
    failed = raw["summary_failed"].astype(bool)
    errors = {names[i]: ModelError._of(e) for i, e in enumerate(raw["errors"]) if e is not None}
    summary = _summary_frame(raw["summary"], raw["summary_texts"], row)
    front = {"name": pd.array(np.array(names, dtype=object)[row], dtype="string")}
    for k in _keys(rows, records):
        if isinstance(rows, pd.DataFrame):
            front[k] = rows[k].to_numpy()[row]
        else:
            front[k] = np.array([r.get(k) for r in records], dtype=object)[row]
    reasons = np.full(len(row), None, dtype=object)
    reasons[failed] = [errors[names[i]].reason for i in row[failed]]
    front["error"] = pd.array(reasons, dtype="string")
    summary = pd.concat([pd.DataFrame(front), summary], axis=1)
    summary.attrs["errors"] = errors
    if not codes:
        return summary
    drow = raw["daily_row"]
    frame = _daily_frame(codes, raw["daily"], raw["daily_date"], drow)
    frame.insert(0, "run", raw["daily_year"].astype(np.int64))
    frame.insert(0, "name", pd.Series([names[i] for i in drow], dtype="string"))
    return summary, frame

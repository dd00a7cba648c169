"""Reading Paddy's output files into pandas tables.

``read(path)`` recognises a file by its content, not by its name, so outputs
under any output stem read alike: the daily files by the codes of their "@"
header line, SUMMARY.OUT by its "@RP" code line, WBAL.OUT and NBAL.OUT by
their report headings. Only a summary file begun by an appending run, which
holds records without a code line, is known by its name. Columns stand where the record layouts of the program
put them (see ``formats``); the header gives their names. Several runs
appended to one daily file become one table with a ``run`` column (1, 2, ...
in the order of the file). The fields -99 and asterisk-filled fields (a value
too wide for its field) read as missing. Dates (YYDDD) become real dates; the
century of a two-digit year is taken so that each date lies within fifty
years of the date before it, the first one in 1969..2068.
"""

from __future__ import annotations

import os
import re
from dataclasses import dataclass, field

import numpy as np
import pandas as pd

from . import formats, layout

MISSING = -99
SNIFF_BYTES = 16384


class FormatError(ValueError):
    """A file that is not an output file this reader knows, or a damaged one."""


@dataclass
class _Block:
    """One run's part of a daily or summary file: its "@" line and records."""

    header_number: int  # 1-based line number of the "@" line
    header: str
    lines: list[str] = field(default_factory=list)
    numbers: list[int] = field(default_factory=list)


def _lines(path) -> list[str]:
    with open(path, "rb") as f:
        data = f.read()
    # The headers hold single code-page-437 bytes; latin-1 maps every byte.
    return data.decode("latin-1").splitlines()


def _daily_format(header: str):
    codes = header[1:].split()
    if len(codes) >= 3 and codes[0] == "DATE" and codes[1] == "CDAY":
        return formats.DAILY.get(codes[2])
    return None


def _summary_name(path) -> bool:
    """SUMMARY.OUT, or a summary file under another output stem
    (stem, ".", two letters, "S")."""
    name = os.path.basename(os.fspath(path)).upper()
    return name == "SUMMARY.OUT" or re.fullmatch(r".{8}\..{2}S", name) is not None


def _records_only_summary(lines) -> bool:
    """Summary records without a title or code line: every line that is not
    blank has the width of the summary record and starts with a number."""
    width = layout.fields(formats.SUMMARY_LAYOUT)[-1].end
    filled = [line for line in lines if line.strip()]
    return bool(filled) and all(len(line.rstrip()) == width and line[:3].strip().isdigit() for line in filled)


def _kind_of(lines, path=None) -> str | None:
    """The kind of output file the first lines show, or None."""
    if path is not None and _summary_name(path) and _records_only_summary(lines):
        return "SUMMARY"
    for line in lines:
        if line.startswith("@"):
            if line.startswith("@RP TN ROC"):
                return "SUMMARY"
            daily = _daily_format(line)
            return daily.kind if daily else None
        if "WATER BALANCE PARAMETERS" in line:
            return "WBAL"
        if line.lstrip().startswith("Initial, DOY"):
            return "NBAL"
    return None


def kind(path) -> str | None:
    """"GROWTH", "WATER", ..., "SUMMARY", "WBAL" or "NBAL" for an output file
    of Paddy, judged from its first lines; None for any other file."""
    try:
        with open(path, "rb") as f:
            head = f.read(SNIFF_BYTES)
    except OSError:
        return None
    lines = head.decode("latin-1").splitlines()
    if len(head) == SNIFF_BYTES:
        lines = lines[:-1]  # the last line may be cut
    return _kind_of(lines, path)


def read(path) -> pd.DataFrame:
    """The table of an output file of Paddy (see the module's description).

    Raises FormatError naming the file when it is no output file this reader
    knows or a record does not read."""
    name = os.fspath(path)
    lines = _lines(name)
    k = _kind_of(lines, name)
    if k is None:
        raise FormatError(
            f"{name}: not an output file of Paddy that this reader knows "
            '(no daily or summary "@" header line, no water or nitrogen balance report)'
        )
    if k == "SUMMARY":
        table = _read_summary(name, lines)
    elif k == "WBAL":
        table = _read_wbal(name, lines)
    elif k == "NBAL":
        table = _read_nbal(name, lines)
    else:
        table = _read_daily(name, lines)
    table.attrs["kind"] = k
    table.attrs["path"] = name
    return table


# ---------------------------------------------------------------- values


def _numbers(name, texts: np.ndarray, numbers, code) -> np.ndarray:
    """Floats of the field texts (bytes); blank and asterisk fields are NaN."""
    try:
        return texts.astype(float)
    except ValueError:
        pass
    out = np.empty(len(texts))
    for i, raw in enumerate(texts):
        t = raw.decode("latin-1").strip()
        try:
            out[i] = float(t)
        except ValueError:
            if t.strip("*"):
                raw_text = raw.decode("latin-1")
                raise FormatError(f"{name}, line {numbers[i]}: column {code} holds {raw_text!r}, not a number") from None
            out[i] = np.nan
    return out


def _column(name, texts: np.ndarray, numbers, f: layout.Field, code):
    if f.kind == "A":
        return pd.Series([t.decode("latin-1").strip() for t in texts], dtype="string")
    v = _numbers(name, texts, numbers, code)
    v[v == MISSING] = np.nan
    if f.kind == "I":
        return pd.array(v, dtype="Int64")
    return v


def _years_near(yy: np.ndarray, ref: np.ndarray) -> np.ndarray:
    """The four-digit years ending in yy that lie within fifty years of ref."""
    return ref + ((yy - ref % 100 + 50) % 100) - 50


def _to_dates(years: np.ndarray, days: np.ndarray) -> np.ndarray:
    leap = ((years % 4 == 0) & (years % 100 != 0)) | (years % 400 == 0)
    ok = (days >= 1) & (days <= 365 + leap)
    base = (years - 1970).astype("datetime64[Y]").astype("datetime64[D]")
    out = base + (days - 1).astype("timedelta64[D]")
    out[~ok] = np.datetime64("NaT")
    return out


def _chain_years(yy: np.ndarray) -> np.ndarray:
    """Years of a sequence of two-digit years, each within fifty years of the
    one before; the first in 1969..2068."""
    if len(yy) == 0:
        return yy
    first = yy[0] + (1900 if yy[0] >= 69 else 2000)
    step = ((np.diff(yy) + 50) % 100) - 50
    return first + np.concatenate(([0], np.cumsum(step)))


def yearday_dates(values, ref_years=None) -> np.ndarray:
    """Dates (datetime64[D]) of YYDDD values; NaT for missing or impossible
    ones. Without ref_years the values are taken as a sequence in time;
    with it each value takes the century nearest to its reference year."""
    v = np.asarray(pd.array(values, dtype="Float64").to_numpy(dtype=float, na_value=np.nan))
    out = np.full(len(v), np.datetime64("NaT"), dtype="datetime64[D]")
    valid = np.isfinite(v) & (v > 0)
    if ref_years is not None:
        valid &= np.isfinite(ref_years)
    if not valid.any():
        return out
    iv = v[valid].astype(np.int64)
    yy, days = iv // 1000 % 100, iv % 1000
    if ref_years is None:
        years = _chain_years(yy)
    else:
        years = _years_near(yy, np.asarray(ref_years)[valid].astype(np.int64))
    out[valid] = _to_dates(years, days)
    return out


# ---------------------------------------------------------------- daily files


def _blocks(lines) -> list[_Block]:
    """The "@" blocks of a daily or summary file with their records. Records
    follow their "@" line; comment lines ("!"), run header lines (after a
    "*" line), the summary title and blank lines are not records."""
    blocks: list[_Block] = []
    in_records = False
    for n, line in enumerate(lines, start=1):
        if line.startswith("@"):
            blocks.append(_Block(n, line))
            in_records = True
        elif line.startswith(("!", "*")):
            in_records = False
        elif in_records and line.strip():
            blocks[-1].lines.append(line)
            blocks[-1].numbers.append(n)
    return blocks


def _check_lengths(name, block: _Block, end: int, what: str):
    for line, n in zip(block.lines, block.numbers):
        if len(line.rstrip()) > end:
            header = f" that the header of line {block.header_number} announces" if block.header_number else ""
            raise FormatError(f"{name}, line {n}: the record is longer than the {what} layout ({end} columns){header}")


def _table(name, block: _Block, spans) -> dict:
    """Columns of a block: spans is a list of (code, [fields])."""
    width = max(f.end for _, fs in spans for f in fs)
    # The records as a grid of bytes, one row per record: each field is then
    # a slice of columns, converted at once.
    grid = np.frombuffer(
        "".join(line[:width].ljust(width) for line in block.lines).encode("latin-1"), dtype="S1"
    ).reshape(len(block.lines), width)

    def texts(f: layout.Field) -> np.ndarray:
        return np.ascontiguousarray(grid[:, f.start : f.end]).view(f"S{f.width}").ravel()

    cols = {}
    for code, fs in spans:
        if len(fs) == 1:
            cols[code] = _column(name, texts(fs[0]), block.numbers, fs[0], code)
        else:  # several one-digit fields read as one code
            parts = [texts(f) for f in fs]
            joined = [b"".join(p).decode("latin-1").replace(" ", "") for p in zip(*parts)]
            cols[code] = pd.Series(joined, dtype="string")
    return cols


def _read_daily(name, lines) -> pd.DataFrame:
    blocks = _blocks(lines)
    if not blocks:
        raise FormatError(f"{name}: no \"@\" header line")
    layouts = []
    for block in blocks:
        fmt = _daily_format(block.header)
        if fmt is None or (layouts and fmt.kind != layouts[0][0]):
            raise FormatError(f"{name}, line {block.header_number}: an \"@\" line of another kind of file")
        # Headers are cut to 80 characters when the short records are written.
        at = block.header.rstrip()
        wide = len(at) > 80
        if (at != fmt.header) if wide else not fmt.header.startswith(at):
            raise FormatError(
                f"{name}, line {block.header_number}: the \"@\" line is not that of {fmt.kind}.OUT "
                f"{'at full width' if wide else 'cut to 80 characters'}"
            )
        fs = fmt.fields(wide)
        _check_lengths(name, block, fs[-1].end, "full" if wide else "short")
        layouts.append((fmt.kind, wide, fs, fmt.codes()[: len(fs)]))
    # Runs of one layout are read in one go (a sequence of years).
    frames, i = [], 0
    while i < len(blocks):
        j = i
        while j + 1 < len(blocks) and layouts[j + 1][:2] == layouts[i][:2]:
            j += 1
        group = _Block(blocks[i].header_number, blocks[i].header)
        runs = []
        for k in range(i, j + 1):
            group.lines += blocks[k].lines
            group.numbers += blocks[k].numbers
            runs += [k + 1] * len(blocks[k].lines)
        _, _, fs, codes = layouts[i]
        frame = pd.DataFrame(_table(name, group, [(c, [f]) for c, f in zip(codes, fs)]))
        if len(blocks) > 1:
            frame.insert(0, "run", np.array(runs, dtype=np.int64))
        frames.append(frame)
        i = j + 1
    table = pd.concat(frames, ignore_index=True) if len(frames) > 1 else frames[0]
    # One chain of dates over the whole file: a sequence of years goes on
    # from one run to the next.
    table["DATE"] = yearday_dates(table["DATE"])
    return table


# ---------------------------------------------------------------- SUMMARY.OUT


def _read_summary(name, lines) -> pd.DataFrame:
    fs = layout.fields(formats.SUMMARY_LAYOUT)
    frames = []
    blocks = _blocks(lines)
    if not blocks and _records_only_summary(lines):
        block = _Block(0, "@" + " ".join(formats.SUMMARY_CODES))
        for n, line in enumerate(lines, start=1):
            if line.strip():
                block.lines.append(line)
                block.numbers.append(n)
        blocks = [block]
    for block in blocks:
        codes = block.header[1:].split()
        spans, i = [], 0
        for code in codes:
            n = formats.SUMMARY_GROUPS.get(code, 1)
            spans.append((code, fs[i : i + n]))
            i += n
        if i != len(fs):
            raise FormatError(
                f"{name}, line {block.header_number}: the code line names {i} fields, "
                f"the summary record holds {len(fs)}"
            )
        _check_lengths(name, block, fs[-1].end, "summary")
        cols = _table(name, block, spans)
        frames.append(pd.DataFrame(cols))
    if not frames:
        raise FormatError(f"{name}: no summary code line")
    table = pd.concat(frames, ignore_index=True)
    # The start dates follow one another; the other dates of a run lie near
    # its start.
    table["SDAT"] = yearday_dates(table["SDAT"])
    ref = pd.DatetimeIndex(table["SDAT"]).year.to_numpy(dtype=float, na_value=np.nan)
    for code in formats.SUMMARY_DATES[1:]:
        table[code] = yearday_dates(table[code], ref)
    return table


# ---------------------------------------------------------------- WBAL.OUT


def _value(name, line, n, f: layout.Field) -> float:
    text = line[f.start : f.end]
    try:
        return float(text)
    except ValueError:
        if text.strip() and not text.strip().strip("*"):
            return np.nan
        raise FormatError(f"{name}, line {n}: {text!r} at columns {f.start + 1}-{f.end} is not a number") from None


def _is_number(text: str) -> bool:
    try:
        float(text)
        return True
    except ValueError:
        return False


def _read_wbal(name, lines) -> pd.DataFrame:
    soil = layout.fields(formats.WBAL_SOIL_WATER_LAYOUT)  # which, date, value
    term = layout.fields(formats.WBAL_TERM_LAYOUT)[-1]
    balance = layout.fields(formats.WBAL_BALANCE_LAYOUT)[-1]
    rows, run = [], 0
    for n, line in enumerate(lines, start=1):
        text = line.strip()
        if not text or text.startswith("===="):
            continue
        if text.startswith("WATER BALANCE PARAMETERS"):
            run += 1
            continue
        if run == 0:
            raise FormatError(f"{name}, line {n}: text before the first water balance heading")
        if text.startswith("Soil H20 ("):
            which = line[soil[0].start : soil[0].end].strip()
            day = _value(name, line, n, soil[1])
            rows.append((run, f"Soil H20 ({which})", day, _value(name, line, n, soil[2])))
        elif text.startswith("Final Balance"):
            rows.append((run, "Final Balance", np.nan, _value(name, line, n, balance)))
        else:
            rows.append((run, line[: term.start].strip(), np.nan, _value(name, line, n, term)))
    table = pd.DataFrame(rows, columns=["run", "item", "date", "value"])
    table["date"] = yearday_dates(table["date"])
    table.attrs["unit"] = "mm"
    return table


# ---------------------------------------------------------------- NBAL.OUT


def _read_nbal(name, lines) -> pd.DataFrame:
    dates = layout.fields(formats.NBAL_DATES_LAYOUT)
    bal = layout.fields(formats.NBAL_BALANCE_LAYOUT)[1:]
    plant = layout.fields(formats.NBAL_PLANT_LAYOUT)[1:]
    total = layout.fields(formats.NBAL_TOTAL_LAYOUT)[-1]
    rows, run, section, days = [], 0, None, (np.nan, np.nan)
    for n, line in enumerate(lines, start=1):
        text = line.strip()
        if not text or text.startswith("---"):
            continue
        if text.startswith("Initial, DOY"):
            run, section = run + 1, "balance"
            days = (_value(name, line, n, dates[0]), _value(name, line, n, dates[1]))
            continue
        if run == 0:
            raise FormatError(f"{name}, line {n}: text before the first nitrogen balance heading")
        if text.startswith("Plant Component"):
            section = "plant"
            continue
        if section == "balance":
            label = line[: bal[0].start].strip()
            for f, quantity, day in zip(bal, ("initial", "final"), days):
                rows.append((run, section, label, quantity, day, _value(name, line, n, f)))
        elif all(_is_number(line[f.start : f.end]) for f in plant):
            label = line[: plant[0].start].strip()
            for f, quantity in zip(plant, ("at harvest", "senesced", "total")):
                rows.append((run, section, label, quantity, np.nan, _value(name, line, n, f)))
        else:
            rows.append((run, section, line[: total.start].strip(), "total", np.nan, _value(name, line, n, total)))
    table = pd.DataFrame(rows, columns=["run", "section", "item", "quantity", "date", "value"])
    table["date"] = yearday_dates(table["date"])
    table.attrs["unit"] = "kg N/ha"
    return table

"""Reading Paddy's output files into pandas tables.

``read(path)`` recognises a file by its content, not by its name, so outputs
under any output stem read alike: the daily files by the codes of their "@"
header line, SUMMARY.OUT by its "@RP" code line, WBAL.OUT and NBAL.OUT by
their report headings. Only a summary file begun by an appending run, which
holds records without a code line, is known by its name. Columns stand where
the record layouts of the program put them (see ``formats``); the header gives
their names. Several runs appended to one daily file become one table with a
``run`` column (1, 2, ... in the order of the file). The fields -99 and
asterisk-filled fields (a value too wide for its field) read as missing.
Dates (YYDDD) become real dates, the century of a two-digit year taken by
``full_years``.

Every record must be as the program writes it, or the file does not read
(``FormatError`` with the file, line and column): each value right-aligned in
its columns, integers without a point, reals with their decimals, the blanks
and texts between the values as the layout writes them, the line as long as
the record (blanks after it are no fault), and no control character. So a
character lost, added or moved, a record cut short or of the other width,
a tab, or a header that names other columns gives an error, never values read
from the wrong columns. Lines may end in CR LF (a file saved by a Windows
editor): the program writes LF alone, and a CR before the LF holds no value.
"""

from __future__ import annotations

import os
import re
import stat
from dataclasses import dataclass, field
from functools import cache

import numpy as np
import pandas as pd

from . import formats, layout, tables

MISSING = -99
SNIFF_BYTES = 16384
# Far above any output of the program: 99 years of the longest season (the
# 1000-day guard) in the widest daily record (253 bytes) are 25 MB. Bigger
# files are refused before they are read, not read into memory.
MAX_FILE_BYTES = 256 * 1024 * 1024
# The names the program gives the files this reader reads, with the output
# stem "OVERVIEW" (the default). A file of such a name is read, and must read,
# whatever its content.
OUTPUT_NAMES = frozenset(
    [d["file"] for d in tables.load()["daily"]]
    + [tables.load()[k]["file"] for k in ("summary", "water_balance", "nitrogen_balance")]
)
# Lines of the run header of a daily file, between its "*RUN" line and the
# column headers.
RUN_HEADER_LINES = (" MODEL ", " EXPERIMENT ", " TREATMENT ")


class FormatError(ValueError):
    """A file that is not an output file this reader knows, or a damaged one."""


@dataclass
class _Block:
    """One run's part of a daily or summary file: its "@" line and records."""

    header_number: int  # 1-based line number of the "@" line
    header: str
    lines: list[str] = field(default_factory=list)
    numbers: list[int] = field(default_factory=list)


def _read_bytes(path, limit: int | None = None) -> bytes:
    """The bytes of a regular file: all of them (refused above
    MAX_FILE_BYTES), or its first `limit`. A device, a pipe or a directory
    is refused before anything is read from it (a pipe is opened without
    waiting for a writer)."""
    name = os.fspath(path)
    fd = os.open(name, os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_CLOEXEC", 0))
    st = os.fstat(fd)
    if not stat.S_ISREG(st.st_mode):
        os.close(fd)
        what = "a directory" if stat.S_ISDIR(st.st_mode) else "not a regular file"
        raise FormatError(f"{name}: {what}, not an output file of Paddy")
    with os.fdopen(fd, "rb") as f:
        if limit is not None:
            return f.read(limit)
        if st.st_size > MAX_FILE_BYTES:
            raise FormatError(f"{name}: {st.st_size} bytes, larger than any output file of Paddy ({MAX_FILE_BYTES})")
        data = f.read(MAX_FILE_BYTES + 1)
        if len(data) > MAX_FILE_BYTES:
            raise FormatError(f"{name}: larger than any output file of Paddy ({MAX_FILE_BYTES} bytes)")
        return data


def _split(data: bytes) -> list[str]:
    """The lines of a file, without their line ends (LF, or CR LF)."""
    # The headers hold single code-page-437 bytes; latin-1 maps every byte.
    lines = data.decode("latin-1").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if b"\r" in data:
        lines = [line[:-1] if line.endswith("\r") else line for line in lines]
    return lines


def read_lines(path, limit: int | None = None) -> list[str]:
    """The lines of a regular file of at most MAX_FILE_BYTES (or of its first
    `limit` bytes), without their line ends; FormatError for any other file."""
    return _split(_read_bytes(path, limit))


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


def sniff(path) -> str | None:
    """The kind of output file `path` holds, judged from its first lines, as
    ``kind`` gives it; None also for a file that is not a regular file.
    Raises OSError when the file cannot be opened."""
    try:
        head = _read_bytes(path, SNIFF_BYTES)
    except FormatError:
        return None
    lines = _split(head)
    if len(head) == SNIFF_BYTES:
        lines = lines[:-1]  # the last line may be cut
    return _kind_of(lines, path)


def kind(path) -> str | None:
    """"GROWTH", "WATER", ..., "SUMMARY", "WBAL" or "NBAL" for an output file
    of Paddy, judged from its first lines; None for any other file (one that
    cannot be opened included)."""
    try:
        return sniff(path)
    except OSError:
        return None


def read(path) -> pd.DataFrame:
    """The table of an output file of Paddy (see the module's description).

    Raises FormatError naming the file (and the line and column) when it is
    no output file this reader knows or a record is not as the program
    writes it; OSError when it cannot be read."""
    name = os.fspath(path)
    lines = read_lines(name)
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


# ---------------------------------------------------------------- records


def _check_records(name, lines, numbers, rec: layout.Record, what: str) -> np.ndarray:
    """The records as a grid of bytes, one row per record, `rec.end` columns
    (each field is then a slice of columns, converted at once). Raises
    FormatError at the first record that is not as written."""
    width = rec.end
    sizes = np.fromiter((len(line.rstrip(" ")) for line in lines), dtype=np.int64, count=len(lines))
    grid = np.frombuffer(
        "".join(line[:width].ljust(width) for line in lines).encode("latin-1"), dtype=np.uint8
    ).reshape(len(lines), width)
    bad = rec.bad_rows(grid, sizes)
    if bad.any():
        i = int(np.argmax(bad))
        col, why = rec.fault(lines[i]) or (1, "not as the program writes it")
        raise FormatError(f"{name}, line {numbers[i]}, column {col}: {why} ({what})")
    return grid


def _numbers(texts: np.ndarray) -> np.ndarray:
    """Floats of checked numeric field texts (bytes); asterisk fields are NaN."""
    try:
        return texts.astype(float)
    except ValueError:
        pass
    out = np.empty(len(texts))
    for i, raw in enumerate(texts):
        out[i] = np.nan if raw.startswith(b"*") else float(raw)
    return out


def _column(texts: np.ndarray, f: layout.Field):
    if f.kind == "A":
        return pd.Series([t.decode("latin-1").strip() for t in texts], dtype="string")
    v = _numbers(texts)
    v[v == MISSING] = np.nan
    if f.kind == "I":
        return pd.array(v, dtype="Int64")
    return v


def _table(grid: np.ndarray, spans) -> dict:
    """Columns of checked records: spans is a list of (code, [fields])."""

    def texts(f: layout.Field) -> np.ndarray:
        return np.ascontiguousarray(grid[:, f.start : f.end]).view(f"S{f.width}").ravel()

    cols = {}
    for code, fs in spans:
        if len(fs) == 1:
            cols[code] = _column(texts(fs[0]), fs[0])
        else:  # several one-digit fields read as one code
            parts = [texts(f) for f in fs]
            joined = [b"".join(p).decode("latin-1").replace(" ", "") for p in zip(*parts)]
            cols[code] = pd.Series(joined, dtype="string")
    return cols


# ---------------------------------------------------------------- dates

# The first two-digit year of a file takes the century that puts it within
# fifty years of 2000, 1950..2049: the years the experiment's TOML form takes
# and writes, so the program's two-digit years mean the same in both.
FIRST_YEAR_NEAR = 2000


def full_years(yy, before=None) -> np.ndarray:
    """Four-digit years of two-digit years (0..99): each the year ending in
    its two digits from fifty years before to 49 after the year it follows.
    With `before` (an array of years, one per value) each follows its own;
    without, the values are a sequence in time and each follows the year
    before it in the sequence, the first FIRST_YEAR_NEAR (so 1950..2049).
    The one rule for the century of the package: a sequence of seasons that
    crosses 2049 or 1999 goes on in the next century.

    >>> full_years([98, 99, 0, 1])  # 1998, 1999, 2000, 2001
    >>> full_years([55, 49], before=[1998, 1998])  # 1955, 1949
    """
    yy = np.asarray(yy, dtype=np.int64)
    if before is None:
        if len(yy) == 0:
            return yy
        # Each step from the year before, by the same rule.
        step = _year_near(yy[1:], yy[:-1]) - yy[:-1]
        return _year_near(yy[0], FIRST_YEAR_NEAR) + np.concatenate(([0], np.cumsum(step)))
    return _year_near(yy, np.asarray(before, dtype=np.int64))


def _year_near(yy, ref):
    """The year ending in yy from fifty years before ref to 49 after it."""
    return ref + ((yy - ref % 100 + 50) % 100) - 50


def _to_dates(years: np.ndarray, days: np.ndarray) -> np.ndarray:
    leap = ((years % 4 == 0) & (years % 100 != 0)) | (years % 400 == 0)
    ok = (days >= 1) & (days <= 365 + leap)
    base = (years - 1970).astype("datetime64[Y]").astype("datetime64[D]")
    out = base + (days - 1).astype("timedelta64[D]")
    out[~ok] = np.datetime64("NaT")
    return out


def yearday_dates(values, ref_years=None) -> np.ndarray:
    """Dates (datetime64[D]) of YYDDD values; NaT for missing or impossible
    ones. Without ref_years the values are taken as a sequence in time;
    with it each value takes the century nearest to its reference year (see
    ``full_years``).

    >>> yearday_dates([55022, 99365, 1])  # 1955-01-22, 1999-12-31, 2000-01-01
    """
    v = np.asarray(pd.array(values, dtype="Float64").to_numpy(dtype=float, na_value=np.nan))
    out = np.full(len(v), np.datetime64("NaT"), dtype="datetime64[D]")
    valid = np.isfinite(v) & (v > 0)
    if ref_years is not None:
        valid &= np.isfinite(ref_years)
    if not valid.any():
        return out
    iv = v[valid].astype(np.int64)
    yy, days = iv // 1000 % 100, iv % 1000
    years = full_years(yy, None if ref_years is None else np.asarray(ref_years)[valid])
    out[valid] = _to_dates(years, days)
    return out


# ---------------------------------------------------------------- daily files


def _blocks(name, lines) -> list[_Block]:
    """The "@" blocks of a daily or summary file with their records. Records
    follow their "@" line up to a blank, comment ("!") or heading ("*") line.
    Between the blocks stand comment lines, headings, the run header lines
    after a "*RUN" line and blank lines, as the program writes them; any
    other line there is a record without its "@" line. Comment lines right
    after a record (a later invocation appending to a file that an earlier
    one left without its closing line) begin the next header and lead to
    its "@" line; a heading never follows a record directly."""
    blocks: list[_Block] = []
    state, since = "between", 0  # "records" after an "@" line; "header" in comments right after a record
    for n, line in enumerate(lines, start=1):
        first = line[:1]
        if state == "records" and first not in "@!*" and line.strip(" "):  # the usual line: a record
            blocks[-1].lines.append(line)
            blocks[-1].numbers.append(n)
        elif first == "@":
            blocks.append(_Block(n, line))
            state = "records"
        elif not line.strip(" "):
            if state == "header":
                break
            state = "between"
        elif first == "!":
            if state == "records":
                state, since = "header", n
        elif first == "*":
            if state != "between":
                raise FormatError(f"{name}, line {n}: a heading line right after a record, with no blank line between")
            state = "between"
        elif state == "header":
            break
        elif not line.startswith(RUN_HEADER_LINES):
            raise FormatError(f'{name}, line {n}: a line outside the records of any "@" line')
    if state == "header":
        raise FormatError(f'{name}, line {since}: comment lines right after a record that lead to no "@" line')
    return blocks


def _read_daily(name, lines) -> pd.DataFrame:
    blocks = _blocks(name, lines)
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
        codes = fmt.codes()[: len(fs)]
        layouts.append((fmt.kind, wide, fmt.record(wide), codes))
    # Runs of one layout are read in one go (a sequence of years).
    frames, numbers, i = [], [], 0
    while i < len(blocks):
        j = i
        while j + 1 < len(blocks) and layouts[j + 1][:2] == layouts[i][:2]:
            j += 1
        group_lines, group_numbers, runs = [], [], []
        for k in range(i, j + 1):
            group_lines += blocks[k].lines
            group_numbers += blocks[k].numbers
            runs += [k + 1] * len(blocks[k].lines)
        kind_, wide, rec, codes = layouts[i]
        what = f"{kind_}.OUT record {'at full width' if wide else 'of the short layout'}"
        grid = _check_records(name, group_lines, group_numbers, rec, what)
        frame = pd.DataFrame(_table(grid, [(c, [f]) for c, f in zip(codes, rec.fields)]))
        if len(blocks) > 1:
            frame.insert(0, "run", np.array(runs, dtype=np.int64))
        frames.append(frame)
        numbers += group_numbers
        i = j + 1
    table = pd.concat(frames, ignore_index=True) if len(frames) > 1 else frames[0]
    # One chain of dates over the whole file: a sequence of years goes on
    # from one run to the next.
    dates = yearday_dates(table["DATE"])
    impossible = np.isnat(dates)
    if impossible.any():
        k = int(np.argmax(impossible))
        date = "*****" if pd.isna(table["DATE"][k]) else int(table["DATE"][k])
        raise FormatError(f"{name}, line {numbers[k]}, column 2: the date {date} is no day of a year")
    table["DATE"] = dates
    return table


# ---------------------------------------------------------------- SUMMARY.OUT


@cache
def _summary_record():
    """The summary record, and its codes with the fields each names."""
    fs, spans, i = layout.fields(formats.SUMMARY_LAYOUT), [], 0
    for code in formats.SUMMARY_CODES:
        n = formats.SUMMARY_GROUPS.get(code, 1)
        spans.append((code, fs[i : i + n]))
        i += n
    return layout.record(formats.SUMMARY_LAYOUT, codes=[code for code, f in spans for _ in f]), spans


def _read_summary(name, lines) -> pd.DataFrame:
    rec, spans = _summary_record()
    if not any(line.startswith("@") for line in lines) and _records_only_summary(lines):
        block = _Block(0, formats.SUMMARY_CODE_LINE)
        for n, line in enumerate(lines, start=1):
            if line.strip():
                block.lines.append(line)
                block.numbers.append(n)
        blocks = [block]
    else:
        blocks = _blocks(name, lines)
    frames = []
    for block in blocks:
        if block.header.rstrip() != formats.SUMMARY_CODE_LINE:
            raise FormatError(
                f"{name}, line {block.header_number}: the code line is not the one of SUMMARY.OUT "
                "(its codes renamed, moved or missing)"
            )
        grid = _check_records(name, block.lines, block.numbers, rec, "SUMMARY.OUT record")
        frames.append(pd.DataFrame(_table(grid, spans)))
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


# ---------------------------------------------------------------- WBAL.OUT and NBAL.OUT


def _report(name, lines, block, title: str):
    """The blocks of a balance report, one per run: `block` lists the records
    of one block (layout.Record, and what the values are) in the order the
    program writes them. Blank lines hold nothing and are passed over; every
    other line must be the next record of the block as written. Yields
    (run, what, values) for every record with values."""
    shown = [(rec, what) for rec, what in block if rec.end > 0]
    k, run = 0, 0
    for n, line in enumerate(lines, start=1):
        if not line.strip(" "):
            continue
        rec, what = shown[k]
        wrong = None if rec.matches(line) else rec.fault(line)
        if wrong:
            col, why = wrong
            expected = rec.template.strip() or "a record"
            raise FormatError(f"{name}, line {n}, column {col}: {why} (the {title} line {expected[:40]!r})")
        if k == 0:
            run += 1
        if rec.fields:
            yield run, what, [_value(line, f) for f in rec.fields]
        k = (k + 1) % len(shown)
    if k != 0:
        rec, _ = shown[k]
        raise FormatError(f"{name}: the {title} ends inside a block, before the line {rec.template.strip()[:40]!r}")


def _value(line: str, f: layout.Field) -> float:
    text = line[f.start : f.end]
    return np.nan if text.startswith("*") else float(text)


@cache
def _wbal_block():
    block = [(r, None) for r in layout.records(formats.WBAL_TITLE_LAYOUT)]
    for which in formats.WBAL_SOIL_WATER:
        block += [(r, f"Soil H20 ({which})") for r in layout.records(formats.WBAL_SOIL_WATER_LAYOUT, [which])]
    for label in formats.WBAL_TERMS:
        block += [(r, label) for r in layout.records(formats.WBAL_TERM_LAYOUT, [label])]
    block += [(r, "Final Balance") for r in layout.records(formats.WBAL_BALANCE_LAYOUT)]
    return block


def _read_wbal(name, lines) -> pd.DataFrame:
    rows = []
    for run, item, values in _report(name, lines, _wbal_block(), "water balance"):
        day = values[0] if len(values) == 2 else np.nan
        rows.append((run, item, day, values[-1]))
    table = pd.DataFrame(rows, columns=["run", "item", "date", "value"])
    table["date"] = yearday_dates(table["date"])
    table.attrs["unit"] = "mm"
    return table


@cache
def _nbal_block():
    block = [(r, "dates") for r in layout.records(formats.NBAL_DATES_LAYOUT)]
    for label in formats.NBAL_ROWS:
        block += [(r, ("balance", label)) for r in layout.records(formats.NBAL_ROW_LAYOUT, [label])]
    first, second = formats.NBAL_ROWS_AFTER_GAP
    block += [(r, ("balance", first)) for r in layout.records(formats.NBAL_ROW_AFTER_GAP_LAYOUT, [first])]
    block += [(r, ("balance", second)) for r in layout.records(formats.NBAL_ROW_LAYOUT, [second])]
    block += [(r, None) for r in layout.records(formats.NBAL_PLANT_HEADER_LAYOUT)]
    for label in formats.NBAL_PLANT_ROWS:
        block += [(r, ("plant", label)) for r in layout.records(formats.NBAL_PLANT_LAYOUT, [label])]
    for label in formats.NBAL_TOTAL_ROWS:
        block += [(r, ("total", label)) for r in layout.records(formats.NBAL_TOTAL_LAYOUT, [label])]
    # The label of the last row is the text of its layout.
    block += [(r, ("total", r.template.strip())) for r in layout.records(formats.NBAL_UPTAKE_LAYOUT)]
    return block


def _read_nbal(name, lines) -> pd.DataFrame:
    rows, days = [], (np.nan, np.nan)
    for run, what, values in _report(name, lines, _nbal_block(), "nitrogen balance"):
        if what == "dates":
            days = tuple(values)
            continue
        part, label = what
        if part == "balance":
            for quantity, day, v in zip(("initial", "final"), days, values):
                rows.append((run, "balance", label, quantity, day, v))
        elif part == "plant":
            for quantity, v in zip(("at harvest", "senesced", "total"), values):
                rows.append((run, "plant", label, quantity, np.nan, v))
        else:
            rows.append((run, "plant", label, "total", np.nan, values[0]))
    table = pd.DataFrame(rows, columns=["run", "section", "item", "quantity", "date", "value"])
    table["date"] = yearday_dates(table["date"])
    table.attrs["unit"] = "kg N/ha"
    return table

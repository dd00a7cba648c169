"""Column layouts of Paddy's fixed-column records, read from their layout text.

A layout text such as "2(1X,I5),1X,F5.1" lists the items of a record from left
to right (Iw, Iw.m, Fw.d, Ew.d, Aw, nX, Tn, /, quoted text, n(...) groups, $).
``fields`` turns it into the column span and kind of every value field, which
is all a reader needs to find a value. ``Record`` says, besides, what the
writer puts between the values (blanks and the layout's quoted texts) and
where the line ends, so a reader can tell a record as written from one with a
character lost, added or moved: each value right-aligned in its own columns,
the text between them as the layout writes it, the line exactly as long.
"""

from __future__ import annotations

import re
from dataclasses import dataclass
from functools import cache

import numpy as np


@dataclass(frozen=True)
class Field:
    start: int  # 0-based first column
    width: int
    kind: str  # "I" integer, "F" real (F and E items), "A" text
    record: int = 0  # 0-based record of a layout with "/"
    decimals: int = 0  # d of an Fw.d item

    @property
    def end(self) -> int:
        return self.start + self.width


_ITEM = re.compile(r"(\d*)([IFEAXT])(\d*)(?:\.(\d+))?$")


def _split(text: str) -> list[str]:
    """Top-level items of a layout text, commas inside quotes and groups kept."""
    items, depth, quote, cur = [], 0, None, []
    for ch in text:
        if quote:
            cur.append(ch)
            if ch == quote:
                quote = None
        elif ch in "'\"":
            quote = ch
            cur.append(ch)
        elif ch == "(":
            depth += 1
            cur.append(ch)
        elif ch == ")":
            depth -= 1
            if depth < 0:
                raise ValueError(f"unbalanced ')' in layout {text!r}")
            cur.append(ch)
        elif ch == "," and depth == 0:
            items.append("".join(cur).strip())
            cur = []
        else:
            cur.append(ch)
    if quote or depth:
        raise ValueError(f"unclosed quote or group in layout {text!r}")
    items.append("".join(cur).strip())
    return [i for i in items if i]


def _expand(text: str) -> list[str]:
    """The items of a layout with every group written out."""
    out: list[str] = []
    for item in _split(text):
        m = re.match(r"(\d*)\((.*)\)$", item, re.S)
        if m:
            out.extend(_expand(m.group(2)) * int(m.group(1) or 1))
        else:
            out.append(item)
    return out


def _walk(text: str, texts=()):
    """The items of a layout that take columns, in order: ("field", Field),
    ("text", start, string, record) for a quoted text, and ("end", record)
    at each "/". The strings of `texts` stand, in turn, for the values of the
    first A items, which then are texts of the record like the quoted ones
    (an Aw value right-aligned in its w columns or cut to them, as written)."""
    col, record, given = 0, 0, list(texts)
    for item in _expand(text):
        if item[0] in "'\"":
            yield ("text", col, item[1:-1], record)
            col += len(item) - 2
            continue
        if item == "/":
            yield ("end", record)
            col, record = 0, record + 1
            continue
        if item == "$":
            continue
        m = _ITEM.match(item.upper())
        if not m:
            raise ValueError(f"unknown item {item!r} in layout {text!r}")
        count, letter, width = m.group(1), m.group(2), m.group(3)
        if letter == "X":
            col += int(count or 1)
        elif letter == "T":
            col = int(width) - 1
        elif not width and letter != "A":
            raise ValueError(f"item {item!r} has no width in layout {text!r}")
        elif letter == "A" and given:
            value = given.pop(0)
            if width:
                value = value[: int(width)].rjust(int(width))
            yield ("text", col, value, record)
            col += len(value)
        elif not width:
            # A text at its own length: its end is known only from the next
            # T item, so it takes no columns here.
            yield ("field", Field(col, 0, "A", record))
        else:
            # E fields are told from F fields here only: a record checks none.
            decimals = int(m.group(4) or 0) if letter in "FE" else 0
            for _ in range(int(count or 1)):
                yield ("field", Field(col, int(width), letter, record, decimals))
                col += int(width)
    if given:
        raise ValueError(f"more texts than A items in layout {text!r}")


def fields(text: str) -> list[Field]:
    """The value fields of a layout, in order, with their columns."""
    return list(_fields(text))


@cache
def _fields(text: str) -> tuple[Field, ...]:
    out = []
    for item in _walk(text):
        if item[0] == "field":
            f = item[1]
            out.append(Field(f.start, f.width, "F", f.record, f.decimals) if f.kind == "E" else f)
    return tuple(out)


# ---------------------------------------------------------------- records as written

_BLANK, _MINUS, _POINT, _STAR, _ZERO, _NINE = (ord(c) for c in " -.*09")
# Records checked in one step: 512 of the widest (252 columns) take 130 KB a
# step, arrays that stay in the cache and below the size the allocator maps
# afresh for each one.
_ROWS_AT_ONCE = 512


def _number_pattern(f: Field) -> str:
    """What the writer puts in the w columns of a numeric field: the value
    right-aligned after blanks, a minus sign and digits (for Fw.d then a
    point and d decimals; with d > 0 the digits before the point only where
    there is room for them), or w asterisks when it does not fit."""

    def right(width: int, digit: bool) -> str:
        # A minus sign and digits right-aligned in `width` columns, at least
        # one digit when `digit`.
        alts = [] if digit else [" " * width]
        for n in range(1, width + 1):
            alts.append(" " * (width - n) + rf"\d{{{n}}}")
            if n > 1 or not digit:
                alts.append(" " * (width - n) + rf"-\d{{{n - 1}}}")
        return "(?:" + "|".join(alts) + ")"

    if f.kind == "I":
        body = right(f.width, True)
    else:
        # With no decimals a digit stands before the point ("0." for zero).
        body = right(f.width - f.decimals - 1, f.decimals == 0) + r"\." + rf"\d{{{f.decimals}}}"
    return rf"(?:{body}|\*{{{f.width}}})"


def _with_decimals(d: int) -> str:
    if d == 0:
        return "a number with a point and no decimals"
    return f"a number with {d} decimal{'s' if d > 1 else ''}"


class Record:
    """One record as its layout writes it (one record of a layout with "/").

    `items` are those of ``_walk`` for this record; `codes` name its value
    fields in the messages. A record ends after its last value (a layout may
    hold more fields than values: the writer stops at the first field without
    a value, after the quoted texts before it), and the line ends after the
    last character written; blanks after it are no fault."""

    def __init__(self, items, codes=()):
        self.fields: list[Field] = []
        self.texts: list[tuple[int, str]] = []
        for item in items:
            if item[0] == "field":
                self.fields.append(item[1])
            elif item[0] == "text":
                self.texts.append((item[1], item[2]))
        if any(f.kind == "E" or (f.kind == "A" and f.width == 0) for f in self.fields):
            raise ValueError("a record is checked only with I, F and Aw fields (and texts for A items)")
        self.codes = list(codes) + [None] * (len(self.fields) - len(codes))
        self.end = max([f.end for f in self.fields] + [s + len(t) for s, t in self.texts], default=0)
        template = [" "] * self.end
        taken = np.zeros(self.end, dtype=bool)
        for s, t in self.texts:
            template[s : s + len(t)] = t
        for f in self.fields:
            if taken[f.start : f.end].any():
                raise ValueError("fields of a record overlap")
            taken[f.start : f.end] = True
        self.template = "".join(template)
        # The shortest line: text fields at the end may have been stripped of
        # the blanks they end with.
        last_fixed = [f.end for f in self.fields if f.kind != "A"]
        last_fixed += [s + len(t.rstrip(" ")) for s, t in self.texts]
        self.least_end = max(last_fixed, default=0)
        self._pieces = self._order()
        self._patterns = {f.start: re.compile(_number_pattern(f)) for f in self.fields if f.kind not in "AE"}
        line = []
        for piece in self._pieces:
            if not isinstance(piece, Field):
                line.append(re.escape(self.template[piece[0] : piece[1]]))
            elif piece.kind == "A":
                line.append(rf"[^\x00-\x1f\x7f]{{{piece.width}}}")
            else:
                line.append(_number_pattern(piece))
        self._line = re.compile("".join(line) + " *")
        self._classes(taken)

    def _order(self):
        """Fields and the runs of columns between them, left to right."""
        pieces, col = [], 0
        for f in sorted(self.fields, key=lambda f: f.start):
            if col < f.start:
                pieces.append((col, f.start))
            pieces.append(f)
            col = f.end
        if col < self.end:
            pieces.append((col, self.end))
        return pieces

    def _classes(self, taken):
        """Column masks for checking many records at once (``bad_rows``)."""
        end = self.end
        self._tmpl = np.frombuffer(self.template.encode("latin-1"), dtype=np.uint8)
        self._fixed = ~taken
        masks = {k: np.zeros(end, dtype=bool) for k in ("digit", "point", "signed", "after", "star", "text")}
        for f in self.fields:
            cols = slice(f.start, f.end)
            if f.kind == "A":
                masks["text"][cols] = True
                continue
            masks["star"][f.start + 1 : f.end] = True  # a column that goes with the one before it
            if f.kind == "I":
                lead = f.width - 1
                masks["digit"][f.end - 1] = True
            else:
                if f.width < f.decimals + 1:
                    raise ValueError(f"field F{f.width}.{f.decimals} has no room for its point")
                lead = f.width - f.decimals - 1
                masks["point"][f.start + lead] = True
                masks["digit"][f.start + lead + 1 : f.end] = True
                if f.decimals == 0 and lead > 0:
                    masks["digit"][f.start + lead - 1] = True
            masks["signed"][f.start : f.start + lead] = True
            # Before the point (or the last digit), a column after one that
            # is not blank holds a digit.
            masks["after"][f.start + 1 : f.start + lead] = True
        self._masks = masks

    def bad_rows(self, grid: np.ndarray, sizes: np.ndarray) -> np.ndarray:
        """Which records do not look as written, at once for many: `grid`
        holds their bytes (uint8), one row per record, cut or blank-padded to
        ``end`` columns; `sizes` their lengths without trailing blanks."""
        bad = (sizes < self.least_end) | (sizes > self.end)
        for i in range(0, len(grid), _ROWS_AT_ONCE):
            bad[i : i + _ROWS_AT_ONCE] |= self._wrong(grid[i : i + _ROWS_AT_ONCE])
        return bad

    def _wrong(self, grid: np.ndarray) -> np.ndarray:
        m = self._masks
        blank, star = grid == _BLANK, grid == _STAR
        number = (grid >= _ZERO) & (grid <= _NINE) | star
        wrong = (grid != self._tmpl) & self._fixed
        wrong |= ~number & m["digit"]
        wrong |= ~((grid == _POINT) | star) & m["point"]
        wrong |= ~(number | blank | (grid == _MINUS)) & m["signed"]
        wrong |= ((grid < _BLANK) | (grid == 127)) & m["text"]
        wrong[:, 1:] |= ~blank[:, :-1] & ~number[:, 1:] & m["after"][1:]
        # Asterisks fill a field or stand in none of its columns.
        wrong[:, 1:] |= (star[:, :-1] != star[:, 1:]) & m["star"][1:]
        return wrong.any(axis=1)

    def matches(self, line: str) -> bool:
        """Whether `line` is the record as written (``fault`` is None), in
        one match of the whole line."""
        return self._line.fullmatch(line.ljust(self.end)) is not None

    def _describe(self, f: Field) -> str:
        i = self.fields.index(f)
        code = f" ({self.codes[i]})" if self.codes[i] else ""
        return f"columns {f.start + 1}-{f.end}{code}"

    def fault(self, line: str) -> tuple[int, str] | None:
        """The first column (1-based) at which `line` is not the record as
        written, and what is wrong there; None for a record as written."""
        size = len(line.rstrip(" "))
        padded = line.ljust(self.end)
        for piece in self._pieces:
            if isinstance(piece, Field):
                f = piece
                text = padded[f.start : f.end]
                if f.kind != "A" and f.end > size:
                    return size + 1, (
                        f"the record ends at column {size}, in or before {self._describe(f)}; "
                        f"as written it ends at column {self.end}"
                    )
                if f.kind == "A":
                    bad = next((k for k, c in enumerate(text) if ord(c) < _BLANK or ord(c) == 127), None)
                    if bad is not None:
                        return f.start + bad + 1, f"a control character {text[bad]!r} in the text of {self._describe(f)}"
                elif not self._patterns[f.start].fullmatch(text):
                    what = "an integer" if f.kind == "I" else _with_decimals(f.decimals)
                    return f.start + 1, f"{text!r} in {self._describe(f)} is not {what} right-aligned in its columns"
            else:
                a, b = piece
                want = self.template[a:b]
                got = padded[a:b]
                if got != want:
                    k = next(k for k in range(b - a) if got[k] != want[k])
                    if a + k >= size:
                        return size + 1, f"the record ends at column {size}; as written it ends at column {self.end}"
                    if want.strip(" "):
                        return a + k + 1, f"{got!r} in columns {a + 1}-{b} where the record has {want!r}"
                    return a + k + 1, f"{got[k]!r} where the record has a blank between its values"
        if size > self.end:
            extra = line[self.end : size]
            return self.end + 1, f"text after the end of the record (column {self.end}): {extra[:20]!r}"
        if size < self.least_end:
            return size + 1, f"the record ends at column {size}; as written it ends at column {self.end}"
        return None


def record(text: str, count: int | None = None, codes=()) -> Record:
    """The record of a one-record layout that holds its first `count` values
    (all of them by default)."""
    items, values = [], 0
    for item in _walk(text):
        if item[0] == "end":
            raise ValueError(f"layout {text!r} writes more than one record")
        if item[0] == "field":
            if count is not None and values == count:
                break
            values += 1
        items.append(item)
    return Record(items, codes)


def records(text: str, texts=()) -> list[Record]:
    """The records of a layout, one per "/" (an empty one where the layout
    begins or ends with "/"), with `texts` standing for its A values."""
    out, items = [], []
    for item in _walk(text, texts):
        if item[0] == "end":
            out.append(Record(items))
            items = []
        else:
            items.append(item)
    out.append(Record(items))
    return out

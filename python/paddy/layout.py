"""Column layouts of Paddy's fixed-column records, read from their layout text.

A layout text such as "2(1X,I5),1X,F5.1" lists the items of a record from left
to right (Iw, Iw.m, Fw.d, Ew.d, Aw, nX, Tn, /, quoted text, n(...) groups, $).
``fields`` turns it into the column span and kind of every value field, which
is all a reader needs: where each value stands and whether it is an integer, a
real or a text. Literal texts and blanks only move the column.
"""

from __future__ import annotations

import re
from dataclasses import dataclass


@dataclass(frozen=True)
class Field:
    start: int  # 0-based first column
    width: int
    kind: str  # "I" integer, "F" real (F and E items), "A" text
    record: int = 0  # 0-based record of a layout with "/"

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


def fields(text: str) -> list[Field]:
    """The value fields of a layout, in order, with their columns."""
    result: list[Field] = []
    col, record = 0, 0
    for item in _expand(text):
        if item[0] in "'\"":
            col += len(item) - 2
            continue
        if item == "/":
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
        elif not width:
            # A text at its own length: its end is known only from the next
            # T item, so it takes no columns here.
            result.append(Field(col, 0, "A", record))
        else:
            kind = "F" if letter in "FE" else letter
            for _ in range(int(count or 1)):
                result.append(Field(col, int(width), kind, record))
                col += int(width)
    return result

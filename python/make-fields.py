#!/usr/bin/env python3
"""Writes python/paddy/fields.py, the name in words (with its unit) and the
kind of every field of the experiment file, by the TOML key that a batch's
run table names it with, from the program's table of the experiment
records (experiment_records.h under src/). The yield chart of a batch labels
its axes with them.

    python3 python/make-fields.py            # rewrites fields.py
    python3 python/make-fields.py --check    # status 1 when fields.py differs
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
OUT = ROOT / "python" / "paddy" / "fields.py"

FIELD_ARRAY = re.compile(r"inline constexpr FieldDef (\w+)\[\] = \{(.*?)\};", re.S)
FIELD = re.compile(r'\{"(\w+)",\s*"((?:[^"\\]|\\.)*)"(?:,\s*K::(\w+))?')
RECORD = re.compile(
    r'inline constexpr RecordDef \w+\s*\{\s*RecordKind::(Fixed|List),\s*"([\w.]+)",\s*"[^"]*",\s*'
    r'(?:util::Layout\{"[^"]*"\}|\w+),\s*(\w+)',
    re.S,
)


def records_header() -> Path:
    """The program's table of the experiment records, wherever under src/ it lies."""
    found = sorted((ROOT / "src").rglob("experiment_records.h"))
    if len(found) != 1:
        sys.exit(f"make-fields: {len(found)} files experiment_records.h under src/, not one")
    return found[0]


def fields(text: str) -> dict[str, tuple[str, str]]:
    """(words, kind) of every field by its key, "table.field"; a list's
    records are keyed without their number ("fertilizer.amount")."""
    arrays = {name: FIELD.findall(body) for name, body in FIELD_ARRAY.findall(text)}
    out = {}
    for _, table, array in RECORD.findall(text):
        for key, words, kind in arrays[array]:
            out[f"{table}.{key}"] = (words, kind or "Real")
    return out


def module_text(table: dict[str, tuple[str, str]]) -> str:
    lines = [
        '"""The fields of the experiment file by the TOML key a run table names',
        "them with (a list's records without their number: fertilizer.amount for",
        "fertilizer.2.amount): the name in words, its unit in brackets, and the",
        "kind of value (Date, Real, Int, Text, Letter, Switch, Digits). Written by",
        'python/make-fields.py from the program\'s table of the experiment records."""',
        "",
        "FIELDS = {",
    ]
    for key, (words, kind) in table.items():
        lines.append(f"    {key!r}: ({words!r}, {kind!r}),")
    lines.append("}")
    return "\n".join(lines) + "\n"


def main(argv) -> int:
    text = module_text(fields(records_header().read_text(encoding="utf-8")))
    if "--check" in argv:
        same = OUT.is_file() and OUT.read_text(encoding="utf-8") == text
        if not same:
            print(f"make-fields: {OUT} differs from the experiment records; run python3 python/make-fields.py", file=sys.stderr)
        return 0 if same else 1
    OUT.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

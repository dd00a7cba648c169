#!/usr/bin/env python3
"""Writes the record layouts of the program's own tables, as the Python reader
holds them (python/paddy/formats.py, from python/paddy/program_tables.json),
as the data file of the R reader, R/paddy/inst/extdata/formats.csv, so that
both readers read the outputs by the program's layouts.

    python3 R/make-formats.py            # rewrites the data file
    python3 R/make-formats.py --check    # status 1 when the data file differs
    python3 R/make-formats.py --stdout   # the data file's text on standard output

One row per name and its text: "DAILY.<kind>.<field>" for every field of
every entry of formats.DAILY, then every other public constant of formats.py
(layout texts, code lists, groups), under its own name. Lists are written as
words separated by one blank, a mapping as "key=value" words.
"""

import csv
import dataclasses
import io
import sys
import types
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
PACKAGE = ROOT / "python" / "paddy"
OUT = ROOT / "R" / "paddy" / "inst" / "extdata" / "formats.csv"


def load_formats():
    """formats.py without the package's __init__, which needs pandas: the
    layouts alone need nothing outside the standard library."""
    package = types.ModuleType("paddy")
    package.__path__ = [str(PACKAGE)]
    sys.modules.setdefault("paddy", package)
    import paddy.formats

    return paddy.formats


def text(value) -> str:
    if isinstance(value, dict):
        return " ".join(f"{k}={v}" for k, v in value.items())
    if isinstance(value, (tuple, list)):
        return " ".join(str(v) for v in value)
    return str(value)


def is_words(value) -> bool:
    return isinstance(value, (tuple, list)) and all(isinstance(v, str) for v in value)


def exported(value) -> bool:
    """Texts, numbers, lists of texts and mappings of texts to numbers."""
    if isinstance(value, bool):
        return False
    if isinstance(value, (str, int)) or is_words(value):
        return True
    return isinstance(value, dict) and all(isinstance(k, str) and isinstance(v, int) for k, v in value.items())


def rows(formats):
    yield ("name", "value")
    for daily in formats.DAILY.values():
        for field in dataclasses.fields(daily):
            yield (f"DAILY.{daily.kind}.{field.name}", text(getattr(daily, field.name)))
    for name, value in vars(formats).items():
        if name.isupper() and not name.startswith("_") and exported(value):
            yield (name, text(value))


def table_text() -> str:
    out = io.StringIO()
    csv.writer(out, lineterminator="\n").writerows(rows(load_formats()))
    return out.getvalue()


def main(argv):
    new = table_text()
    if argv == ["--stdout"]:
        sys.stdout.write(new)
    elif argv == ["--check"]:
        old = OUT.read_text(encoding="utf-8") if OUT.exists() else ""
        if old != new:
            sys.stderr.write(f"{OUT} differs from the program's tables (python/paddy/program_tables.json): "
                             "run python3 R/make-formats.py\n")
            return 1
    elif not argv:
        tmp = OUT.with_suffix(".csv.tmp")
        tmp.write_text(new, encoding="utf-8")
        tmp.replace(OUT)
    else:
        sys.stderr.write("usage: make-formats.py [--check | --stdout]\n")
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))

#!/usr/bin/env python3
"""Writes the record layouts of the Python reader (python/paddy/formats.py)
as the data file of the R reader, R/paddy/inst/extdata/formats.csv, so that
both readers read the outputs by one set of layouts.

    python3 R/make-formats.py            # rewrites the data file
    python3 R/make-formats.py --check    # status 1 when the data file differs
    python3 R/make-formats.py --stdout   # the data file's text on standard output

One row per item: the file ("GROWTH" ... for the daily files, "SUMMARY",
"WBAL", "NBAL"), the item and its text. A daily file's items are the fields
of its entry in formats.DAILY; lists are written as words separated by one
blank, a mapping as "key=value" words.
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

# The layouts of the balance reports and the summary, by the names of
# formats.py; the daily files come from formats.DAILY as a whole.
OTHERS = [
    ("SUMMARY", "record", "SUMMARY_LAYOUT"),
    ("SUMMARY", "codes", "SUMMARY_CODES"),
    ("SUMMARY", "groups", "SUMMARY_GROUPS"),
    ("SUMMARY", "dates", "SUMMARY_DATES"),
    ("WBAL", "soil_water", "WBAL_SOIL_WATER_LAYOUT"),
    ("WBAL", "term", "WBAL_TERM_LAYOUT"),
    ("WBAL", "balance", "WBAL_BALANCE_LAYOUT"),
    ("NBAL", "dates", "NBAL_DATES_LAYOUT"),
    ("NBAL", "balance", "NBAL_BALANCE_LAYOUT"),
    ("NBAL", "plant", "NBAL_PLANT_LAYOUT"),
    ("NBAL", "total", "NBAL_TOTAL_LAYOUT"),
]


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


def rows(formats):
    yield ("file", "item", "value")
    for daily in formats.DAILY.values():
        for field in dataclasses.fields(daily):
            if field.name != "kind":
                yield (daily.kind, field.name, text(getattr(daily, field.name)))
    for file, item, name in OTHERS:
        yield (file, item, text(getattr(formats, name)))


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
            sys.stderr.write(f"{OUT} differs from python/paddy/formats.py: run python3 R/make-formats.py\n")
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

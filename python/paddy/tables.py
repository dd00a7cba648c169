"""The program's own tables, as the program writes them for its readers into
``program_tables.json`` beside this module: the output files (names,
letters, the daily files' header lines and record layouts at both widths,
SUMMARY.OUT's columns, the balance reports' layouts and row labels) and the
records of the experiment file in their order (TOML key, layout, the line of
the records before the first list, and each field's key, words, unit, kind
and columns). Only the standard library is used here, so that the R
package's data file can be made without pandas.
"""

from __future__ import annotations

import json
from functools import cache
from pathlib import Path

PATH = Path(__file__).with_name("program_tables.json")


@cache
def load() -> dict:
    """The tables, read once."""
    with open(PATH, encoding="utf-8") as f:
        return json.load(f)


def experiment_records() -> list[dict]:
    """The records of the experiment file in the order of its lines."""
    return load()["experiment"]


@cache
def experiment_record(table: str) -> dict:
    """The record of the experiment file under its TOML table ("files.data")."""
    for r in experiment_records():
        if r["table"] == table and r["kind"] != "heading":
            return r
    raise KeyError(f"the experiment file has no record {table!r}")


def experiment_field(table: str, key: str) -> dict:
    """A field of a record of the experiment file: its key, words, unit,
    kind, first column (1-based) and width."""
    for f in experiment_record(table)["fields"]:
        if f["key"] == key:
            return f
    raise KeyError(f"the experiment record {table!r} has no field {key!r}")

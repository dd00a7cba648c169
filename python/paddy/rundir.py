"""Every output file of a run directory, or of a batch directory of runs.

A run directory is where the program ran: its output files sit beside the
inputs, under any output stem. A batch directory holds one run directory per
run, named after the run; its tables gather all runs, with the run's name in
a first column ``name``.
"""

from __future__ import annotations

import os
import re

import pandas as pd

from .reader import OUTPUT_NAMES, FormatError, read, sniff


def _natural(name: str):
    return [int(p) if p.isdigit() else p for p in re.split(r"(\d+)", name)]


def output_files(directory) -> list[str]:
    """Names of the output files of Paddy in a directory, sorted: the regular
    files whose content shows an output, and those that bear the program's
    own names for them (GROWTH.OUT ...), which then must read. Raises
    OSError for a file that cannot be opened, which may be an output."""
    names = []
    for entry in sorted(os.scandir(directory), key=lambda e: e.name):
        if entry.is_file() and (entry.name in OUTPUT_NAMES or sniff(entry.path) is not None):
            names.append(entry.name)
    return names


def run_directories(directory) -> list[str]:
    """Names of the subdirectories of a batch directory that hold outputs,
    in natural order (run 2 before run 10)."""
    names = [e.name for e in os.scandir(directory) if e.is_dir() and output_files(e.path)]
    return sorted(names, key=_natural)


def read_run(directory) -> dict[str, pd.DataFrame]:
    """The tables of every output file of a run directory, keyed by file name
    (see ``read``). For a batch directory, each file name's tables of all
    runs in one, with the run's name (its directory) in a first column
    ``name``. Raises FormatError when the directory holds no output."""
    directory = os.fspath(directory)
    files = output_files(directory)
    if files:
        return {f: read(os.path.join(directory, f)) for f in files}
    runs = run_directories(directory)
    if not runs:
        raise FormatError(f"{directory}: no output files of Paddy, and no run directories holding any")
    gathered: dict[str, list[pd.DataFrame]] = {}
    kinds: dict[str, str] = {}
    for run in runs:
        for f, table in read_run(os.path.join(directory, run)).items():
            table.insert(0, "name", pd.Series([run] * len(table), dtype="string"))
            gathered.setdefault(f, []).append(table)
            kinds[f] = table.attrs["kind"]
    result = {}
    for f, tables in gathered.items():
        table = pd.concat(tables, ignore_index=True)
        table.attrs = {"kind": kinds[f], "path": directory}
        result[f] = table
    return result

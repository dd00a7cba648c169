"""Every output file of a run directory, or of a batch directory of runs,
and what the outputs say about the experiment that wrote them.

A run directory is where the program ran: its output files sit beside the
inputs, under any output stem. A batch directory holds one run directory per
run, named after the run; its tables gather all runs, with the run's name in
a first column ``name``.
"""

from __future__ import annotations

import os
import re

import pandas as pd

from .reader import OUTPUT_NAMES, FormatError, read, read_lines, sniff

# The file the batch leaves in each run's directory, naming the run's own
# experiment on a line "experiment NAME".
BATCH_RUN_MARKER = ".paddy-run"
# Run header of a daily file (written before the column headers of every run
# of a sequence after the first): columns of the experiment code and of the
# treatment number and name, 0-based.
HEADER_CODE = slice(18, 26)  # " EXPERIMENT     : " then A8
HEADER_TREATMENT = slice(11, 13)  # " TREATMENT " then I2
HEADER_TREATMENT_NAME = slice(18, 43)  # "   : " then A25
SUMMARY_TITLE = "*SUMMARY : "  # then the experiment code, A8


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


def output_sets(names) -> dict[str, list[str]]:
    """Output file names grouped by the run that wrote them: every name of
    the form the program builds from an output stem (the stem, ".", two
    letters and the file's letter: ABCD1234.RIG, ABCD1234.RIW, ...) under
    the stem and two letters ("ABCD1234.RI"); the program's own names
    (output stem "OVERVIEW"), the balance reports, which keep their names
    under any stem, and names the program never gives (files renamed after
    the run) under "OVERVIEW"."""
    sets: dict[str, list[str]] = {}
    for name in names:
        stem_form = name not in OUTPUT_NAMES and re.fullmatch(r"[^.]{1,8}\.[^.]{3}", name)
        sets.setdefault(name[:-1] if stem_form else "OVERVIEW", []).append(name)
    return sets


def run_headers(path) -> dict[int, dict]:
    """The run headers of a daily file, by the number of the run they stand
    before (1, 2, ... as the reader's ``run`` column counts them): each a
    dict of the experiment "code", the "treatment" number (None when
    printed as asterisks) and the "treatment_name" as printed (25 columns).
    Runs without a header (the first of each invocation) are not in it."""
    headers: dict[int, dict] = {}
    pending: dict = {}
    run = 0
    for line in read_lines(path):
        if line.startswith("@"):
            run += 1
            if pending:
                headers[run] = pending
            pending = {}
        elif line.startswith("*RUN "):
            pending = {}
        elif line.startswith(" EXPERIMENT "):
            pending["code"] = line[HEADER_CODE].strip()
        elif line.startswith(" TREATMENT "):
            number = line[HEADER_TREATMENT].strip()
            pending["treatment"] = int(number) if number.isdigit() else None
            pending["treatment_name"] = line[HEADER_TREATMENT_NAME].strip()
    return headers


def summary_code(path) -> str | None:
    """The experiment code in the title of a summary file, which names the
    experiment of the invocation that began the file; None without a title
    (a file begun by an appending run)."""
    first = read_lines(path, 4096)[:1]
    if first and first[0].startswith(SUMMARY_TITLE):
        return first[0][len(SUMMARY_TITLE) : len(SUMMARY_TITLE) + 8].strip()
    return None


def batch_experiment(directory) -> str | None:
    """The run's own experiment file, for a run directory the batch made
    (named in its marker file); None for any other directory."""
    marker = os.path.join(directory, BATCH_RUN_MARKER)
    try:
        lines = read_lines(marker, 4096)
    except (OSError, FormatError):
        return None
    for line in lines:
        word, _, name = line.partition(" ")
        if word == "experiment" and name.strip():
            path = os.path.join(directory, name.strip())
            return path if os.path.isfile(path) else None
    return None

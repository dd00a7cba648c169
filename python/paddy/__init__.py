"""Paddy's output files as pandas tables, and season charts.

    import paddy
    growth = paddy.read("GROWTH.OUT")       # any daily or summary file, WBAL.OUT, NBAL.OUT
    outputs = paddy.read_run("scratch/example")   # every output file of a run directory
"""

from .reader import FormatError, kind, read, yearday_dates
from .rundir import read_run

__all__ = ["FormatError", "kind", "read", "read_run", "yearday_dates"]

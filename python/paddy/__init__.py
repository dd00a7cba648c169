"""Paddy's output files as pandas tables, and season charts.

    import paddy
    growth = paddy.read("GROWTH.OUT")       # any daily or summary file, WBAL.OUT, NBAL.OUT
    outputs = paddy.read_run("scratch/example")   # every output file of a run directory
    days = paddy.weather.read("RESB0501.WTH")      # a weather file; paddy.weather.write makes them
"""

from .reader import FormatError, kind, read, yearday_dates
from .rundir import read_run

__all__ = ["FormatError", "kind", "read", "read_run", "weather", "yearday_dates"]


def __getattr__(name):
    # paddy.weather is imported when first used, so that the command
    # "python3 -m paddy.weather" runs the module once, as the program.
    if name == "weather":
        import importlib

        return importlib.import_module(".weather", __name__)
    raise AttributeError(f"module 'paddy' has no attribute {name!r}")

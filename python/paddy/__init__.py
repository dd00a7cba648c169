"""Paddy from Python: seasons simulated in memory, the program's output files
as pandas tables, and season charts.

    import paddy
    season = paddy.simulate("TLDS0101.RIX", daily=["LAID"])   # a season in memory
    runs = paddy.simulate_many("TLDS0101.RIX", [{"shift.days": d} for d in (-10, 0, 10)])
    growth = paddy.read("GROWTH.OUT")       # any daily or summary file, WBAL.OUT, NBAL.OUT
    outputs = paddy.read_run("scratch/example")   # every output file of a run directory
    days = paddy.weather.read("RESB0501.WTH")      # a weather file; paddy.weather.write makes them
"""

# The compiled model (paddy._model) may stand in another directory named
# paddy on sys.path, as in a build tree: PYTHONPATH=python:build/release/python.
__path__ = __import__("pkgutil").extend_path(__path__, __name__)

from .reader import FormatError, kind, read, yearday_dates
from .rundir import read_run

__all__ = ["FormatError", "Inputs", "ModelError", "Season", "daily_codes", "kind", "read", "read_run",
           "simulate", "simulate_many", "weather", "yearday_dates"]

_MODEL = {"Inputs", "ModelError", "Season", "daily_codes", "simulate", "simulate_many"}


def __getattr__(name):
    # paddy.weather is imported when first used, so that the command
    # "python3 -m paddy.weather" runs the module once, as the program; the
    # model's calls too, so that reading files needs no compiled module.
    if name == "weather" or name in _MODEL:
        import importlib

        module = importlib.import_module(".weather" if name == "weather" else ".model", __name__)
        return module if name == "weather" else getattr(module, name)
    raise AttributeError(f"module 'paddy' has no attribute {name!r}")

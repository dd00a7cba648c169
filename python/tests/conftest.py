"""Shared fixtures: the checkout's paths, and runs of the program on the
bundled example with edits to its experiment file."""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "python"))
# The compiled model, paddy._model, from a build's python/ directory (the
# package takes in every paddy/ directory on sys.path): $PADDY_MODULE_DIR,
# else the release build's.
MODULE_DIR = Path(os.environ.get("PADDY_MODULE_DIR") or ROOT / "build" / "release" / "python")
sys.path.insert(1, str(MODULE_DIR))

DATA = Path(__file__).resolve().parent / "data"
CASES = ROOT / "tests" / "cases"
EXAMPLE = ROOT / "examples" / "lowland"
EXPERIMENT = "TLDS0101.RIX"

# Experiment file lines and columns (1-based) of the switches the tests set.
OUTPUT_STEM = (13, 16)  # A8
YEAR_COUNT = (15, 19)  # I2, columns 19-20
OUTPUT_SWITCHES = {"growth": 44, "carbon": 50, "water": 56, "nitrogen": 62, "phosphorus": 68, "pest": 74, "wide": 80}


def program() -> Path:
    """The program to run: $PADDY when set (then it must exist), else the
    release build; the tests that run it are skipped when neither is there."""
    given = os.environ.get("PADDY")
    if given:
        if not Path(given).is_file():
            pytest.fail(f"PADDY={given} is not a file")
        return Path(given)
    built = ROOT / "build" / "release" / "paddy"
    if not built.is_file():
        pytest.skip("build/release/paddy is not built and PADDY is not set")
    return built


@pytest.fixture(scope="session")
def model():
    """The compiled model; the tests that need it are skipped when it is not
    built and neither PADDY nor PADDY_MODULE_DIR names a build."""
    try:
        from paddy import _model
    except ImportError as e:
        if os.environ.get("PADDY") or os.environ.get("PADDY_MODULE_DIR"):
            pytest.fail(f"paddy._model does not import from {MODULE_DIR}: {e}")
        pytest.skip(f"paddy._model is not built in {MODULE_DIR}")
    return _model


def _put(lines, line, col, text):
    s = lines[line - 1].ljust(col - 1 + len(text))
    lines[line - 1] = s[: col - 1] + text + s[col - 1 + len(text) :]


def _next_year_weather(directory: Path, year: int):
    """The example's weather file for another year: the same days, the year
    digits of the name and of every date moved."""
    text = (EXAMPLE / "TLOW0101.WTH").read_text(encoding="latin-1")
    yy = f"{year % 100:02d}"
    text = re.sub(r"(?m)^01(\d{3} )", yy + r"\1", text)
    (directory / f"TLOW{yy}01.WTH").write_text(text, encoding="latin-1")


def run_example(directory: Path, switches=None, stem=None, years=1, times=1) -> Path:
    """Runs the bundled example in directory (made if needed) with output
    switches set ({"wide": "N", ...}), another output stem, a sequence of
    years, and as many invocations one after the other; returns directory."""
    directory.mkdir(parents=True, exist_ok=True)
    for f in EXAMPLE.iterdir():
        shutil.copy(f, directory / f.name)
    path = directory / EXPERIMENT
    lines = path.read_text(encoding="latin-1").splitlines()
    for name, value in (switches or {}).items():
        _put(lines, 19, OUTPUT_SWITCHES[name], value)
    if stem:
        _put(lines, *OUTPUT_STEM, stem.ljust(8))
    if years > 1:
        _put(lines, *YEAR_COUNT, f"{years:2d}")
        for y in range(2, years + 1):
            _next_year_weather(directory, 2000 + y)
    path.write_text("\n".join(lines) + "\n", encoding="latin-1")
    for _ in range(times):
        subprocess.run(
            [str(program()), EXPERIMENT, "I", "N", "1"],
            cwd=directory,
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            check=True,
        )
    return directory


@pytest.fixture(scope="session")
def example(tmp_path_factory) -> Path:
    """The bundled example, run once as it comes."""
    return run_example(tmp_path_factory.mktemp("example"))


@pytest.fixture(scope="session")
def every_output(tmp_path_factory) -> dict:
    """The bundled example run with every daily file on, at full width
    ("full") and with the short records ("short")."""
    on = {"growth": "Y", "carbon": "Y", "water": "Y", "nitrogen": "Y", "phosphorus": "Y", "pest": "Y"}
    return {
        width: run_example(tmp_path_factory.mktemp(f"every-{width}"), {**on, "wide": switch})
        for width, switch in (("full", "Y"), ("short", "N"))
    }

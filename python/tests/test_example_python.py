"""The Python example, examples/python/planting_dates.py: a small table of
planting dates and N rates through simulate_many, its table and chart; and
the table beside the README's chart is what a full run gives."""

import os
import subprocess
import sys

import pandas as pd

from conftest import MODULE_DIR, ROOT

SCRIPT = ROOT / "examples" / "python" / "planting_dates.py"


def _run(args, model):
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(ROOT / "python"), str(MODULE_DIR)])}
    return subprocess.run([sys.executable, str(SCRIPT), *args], env=env, capture_output=True, text=True)


def test_a_small_table_of_dates_and_rates(model, tmp_path):
    done = _run(["--out", str(tmp_path), "--days", "3", "--rates", "0", "150", "--jobs", "2"], model)
    assert done.returncode == 0, done.stderr
    assert done.stdout.startswith("6 runs (0 failed)")
    table = pd.read_csv(tmp_path / "planting-dates.csv", parse_dates=["PDAT", "MDAT"])
    assert table["shift.days"].tolist() == [-20, -10, 0] * 2
    assert table["PDAT"].dt.strftime("%Y-%m-%d").tolist()[:3] == ["2001-01-06", "2001-01-16", "2001-01-26"]
    # Nitrogen raises the yield at every date.
    by_rate = table.pivot(index="shift.days", columns="rate", values="HWAM")
    assert (by_rate[150] > by_rate[0] + 1000).all()
    png = (tmp_path / "planting-dates.png").read_bytes()
    assert png.startswith(b"\x89PNG") and len(png) > 10_000


def test_the_readmes_table_is_a_full_run(model, tmp_path):
    done = _run(["--out", str(tmp_path)], model)
    assert done.returncode == 0, done.stderr
    fresh = (tmp_path / "planting-dates.csv").read_text()
    kept = (SCRIPT.parent / "planting-dates.csv").read_text()
    assert fresh == kept, "examples/python/planting-dates.csv (and its chart) are out of date: run the script again"


def test_the_readmes_python_example_prints_what_the_readme_shows(model, tmp_path):
    text = (ROOT / "README.md").read_text()
    section = text[text.index("## Using Paddy from C++ and Python"):]
    code = section[section.index("```python\n") + 10:]
    code, rest = code[: code.index("\n```\n") + 1], code[code.index("\n```\n") + 5:]
    shown = rest[rest.index("```\n") + 4:]
    shown = shown[: shown.index("```\n")].splitlines()
    assert shown[0].startswith("$ PYTHONPATH=python:build/release/python /usr/bin/python3 ")
    (tmp_path / "season.py").write_text(code)
    env = {**os.environ, "PYTHONPATH": os.pathsep.join([str(ROOT / "python"), str(MODULE_DIR)])}
    done = subprocess.run([sys.executable, str(tmp_path / "season.py")], env=env, cwd=ROOT, capture_output=True,
                          text=True)
    assert done.returncode == 0, done.stderr
    assert done.stdout.splitlines() == shown[1:]

"""tools/nitrogen-fate: each variant gets its dose on the day it names, the
dose of 120 kg N/ha is the bundled example, and the README's tables of the
nitrogen part's numbers are the script's output for the program as built."""

import os
import subprocess

import pandas as pd
import pytest

import paddy
from conftest import ROOT, program

TOOL = ROOT / "tools" / "nitrogen-fate"
DOSE_DAYS = {
    "flood-transplanting": 26,
    "flood-tillering": 47,
    "flood-panicle-initiation": 65,
    "flood-heading": 95,
    "worked-in": 26,
    "deep": 26,
}


def run_tool(*args):
    env = {**os.environ, "PADDY": str(program())}
    return subprocess.run(["/usr/bin/python3", str(TOOL), *map(str, args)], capture_output=True, text=True, env=env)


@pytest.fixture(scope="module")
def fate(tmp_path_factory):
    out = tmp_path_factory.mktemp("fate") / "out"
    done = run_tool("--out", out, "--jobs", 2)
    assert done.returncode == 0, done.stderr
    return out, done.stdout


def test_readme_holds_the_tables_the_script_prints(fate):
    _, stdout = fate
    tables = [line for line in stdout.splitlines() if line.startswith("|")]
    assert len(tables) == 2 * 2 + 7 + 7  # two headers with their rules, 7 placements and 7 rates
    readme = set((ROOT / "README.md").read_text(encoding="utf-8").splitlines())
    stale = [line for line in tables if line not in readme]
    assert not stale, "the README's nitrogen tables are not what tools/nitrogen-fate prints now:\n" + "\n".join(stale)
    assert "NBAL.OUT closes in all 13 runs" in stdout


def test_each_variant_gets_its_dose_on_its_day(fate):
    out, _ = fate
    for name, day in DOSE_DAYS.items():
        nitrogen = paddy.read(out / "runs" / name / "NITROGEN.OUT")
        applied = nitrogen[nitrogen["NAPC"] > 0]
        assert applied["DATE"].iloc[0] == pd.Timestamp(2001, 1, 1) + pd.Timedelta(days=day - 1), name
        assert applied["NAPC"].max() == 60, name
    control = paddy.read(out / "runs" / "rate-0" / "NITROGEN.OUT")
    assert control["NAPC"].max() == 0


def test_the_example_s_rate_is_the_bundled_example(fate, example):
    out, _ = fate
    for name in ("SUMMARY.OUT", "NBAL.OUT"):
        ours = paddy.read(out / "runs" / "rate-120" / name)
        bundled = paddy.read(example / name)
        pd.testing.assert_frame_equal(ours, bundled)


def test_does_not_replace_a_directory_of_other_files(tmp_path):
    (tmp_path / "mine.txt").write_text("kept\n")
    done = run_tool("--out", tmp_path)
    assert done.returncode == 1 and "is not an earlier output of this script" in done.stderr
    assert (tmp_path / "mine.txt").read_text() == "kept\n"

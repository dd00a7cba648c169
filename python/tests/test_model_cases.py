"""Every end-to-end case and every example through paddy.simulate, against
the files the program writes for the same run, read with paddy.read: the
summary is SUMMARY.OUT's table value for value, every daily value asked for
is the value its file prints (within half a unit of its last printed
digit), the balances are WBAL.OUT's and NBAL.OUT's rows, and the console is
the program's standard output."""

import shutil
import subprocess

import numpy as np
import pandas as pd
import pytest

from conftest import CASES, ROOT, program
import paddy
from paddy import formats

DAILY_KINDS = {f.kind: f for f in formats.DAILY.values()}


def _folders():
    cases = sorted(p for p in CASES.iterdir() if (p / "RUN").is_file())
    examples = sorted(p for p in (ROOT / "examples").iterdir() if p.is_dir() and any(p.glob("*.RIX")))
    return cases + examples


def _invocations(folder):
    if (folder / "RUN").is_file():
        return [line.split() for line in (folder / "RUN").read_text().splitlines() if line.split()]
    # A TOML experiment stands beside its fixed-column form; other TOML
    # files of an example (calibration settings) are no experiments.
    toml = [p for p in sorted(folder.glob("*.toml")) if p.with_suffix(".RIX").exists()]
    return [[p.name, "I", "N", "1"] for p in sorted(folder.glob("*.RIX")) + toml]


def _inputs(folder):
    skip = {"RUN", "NOTES", "STATUS"}
    return [p for p in folder.iterdir() if p.is_file() and p.name not in skip and not p.name.startswith("expected-")]


def _decimals(path, kind):
    """The decimals each code of a daily file prints, at the file's width."""
    header = next(line for line in path.read_text(encoding="latin-1").splitlines() if line.startswith("@"))
    f = DAILY_KINDS[kind]
    fields = f.fields(len(header.rstrip()) > 80)
    return {code: field.decimals if field.kind == "F" else 0 for code, field in zip(f.codes(), fields)}


def _compare_daily(season, path, kind):
    table = paddy.read(path)
    ours = season.daily
    keys = ["run", "DATE"] if "run" in table.columns else ["DATE"]
    if "run" in table.columns and "run" not in ours.columns:
        pytest.fail(f"{path.name}: the file holds several runs, the season one")
    printed = _decimals(path, kind)
    prefix = f"{kind}.OUT:"
    codes = [c for c in table.columns if c not in keys and prefix + c in ours.columns]
    assert len(codes) >= len(table.columns) - len(keys) - 10, "codes of the file missing from the season"
    # The season's rows of the days the file prints: every other day of the
    # season has no value of this file.
    mine = ours[keys + [prefix + c for c in codes]].dropna(subset=[prefix + "CDAY"])
    assert len(mine) == len(table), f"{path.name}: {len(table)} records, {len(mine)} days with values"
    merged = table.merge(mine, on=keys, how="left", validate="one_to_one")
    for code in codes:
        file_values = merged[code].astype("Float64").to_numpy(dtype=float, na_value=np.nan)
        values = merged[prefix + code].to_numpy(dtype=float)
        shown = ~np.isnan(file_values)  # -99 and asterisks are not compared
        tolerance = 0.5 * 10.0 ** -printed[code] * (1 + 1e-6) + 1e-9
        off = shown & ~(np.abs(values - file_values) <= tolerance)
        if off.any():
            i = int(np.flatnonzero(off)[0])
            pytest.fail(f"{path.name} {merged['DATE'][i].date()} {code}: the season has {values[i]}, "
                        f"the file prints {file_values[i]}")


def _compare_balance(ours, path, tolerance):
    table = paddy.read(path)
    assert list(ours.columns) == list(table.columns)
    text = [c for c in table.columns if c != "value"]
    pd.testing.assert_frame_equal(ours[text], table[text])
    np.testing.assert_allclose(ours["value"], table["value"], rtol=0, atol=tolerance * (1 + 1e-6))


@pytest.mark.parametrize("folder", _folders(), ids=lambda p: f"{p.parent.name}/{p.name}")
def test_simulate_is_the_program(folder, tmp_path, model):
    inputs, run = tmp_path / "inputs", tmp_path / "run"
    inputs.mkdir()
    run.mkdir()
    for p in _inputs(folder):
        shutil.copy(p, inputs / p.name)
        shutil.copy(p, run / p.name)
    codes = paddy.daily_codes()
    hand_over = None
    for args in _invocations(folder):
        for p in run.iterdir():
            if not (inputs / p.name).exists() and p.name != "TMP.DAT":
                p.unlink() if p.is_file() else shutil.rmtree(p)
        done = subprocess.run([str(program()), *args], cwd=run, stdin=subprocess.DEVNULL, capture_output=True)
        stdout = done.stdout.decode("latin-1")
        files = {"TMP.DAT": hand_over} if hand_over else None
        try:
            season = paddy.simulate(inputs / args[0], daily=codes, mode=args[2], run_number=int(args[3]),
                                    files=files)
        except paddy.ModelError as e:
            assert done.returncode == 99, f"{args}: the season stopped with {e}, the program did not"
            assert e.season is not None and stdout.startswith(e.season.console)
            assert str(e) in stdout
            season = e.season
        else:
            assert done.returncode == 0, f"{args}: the program stopped with {done.returncode}, the season did not"
            assert season.console == stdout

        written = {p.name: p for p in run.iterdir() if p.is_file() and not (inputs / p.name).exists()}
        kinds = {name: paddy.kind(p) for name, p in written.items()}
        compared = set()
        for name, kind in kinds.items():
            path = written[name]
            if kind == "SUMMARY":
                pd.testing.assert_frame_equal(season.summary, paddy.read(path), check_exact=True)
            elif kind == "WBAL":
                _compare_balance(season.water_balance, path, 0.5e-4)
            elif kind == "NBAL":
                _compare_balance(season.nitrogen_balance, path, 0.5e-2)
            elif kind in DAILY_KINDS:
                _compare_daily(season, path, kind)
            else:
                continue
            compared.add(kind)
        assert compared, f"{args}: no output file compared"
        if args[2] == "Q":
            hand_over = season.hand_over
            assert hand_over == (run / "TMP.DAT").read_text(encoding="latin-1")
        else:
            hand_over = None
            (run / "TMP.DAT").unlink(missing_ok=True)

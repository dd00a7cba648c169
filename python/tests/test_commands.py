"""paddy-table and paddy-plot: the CSV of a file, the charts of the bundled
example with their axes and series, batch directories, and the package
installed into a virtual environment."""

import io
import os
import shutil
import subprocess
import venv
from pathlib import Path
from contextlib import redirect_stderr, redirect_stdout

import matplotlib.dates as mdates
import numpy as np
import pandas as pd
import pytest

import paddy
from paddy import plot, table
from paddy.study import read_study
from conftest import CASES, DATA, ROOT


def run_main(main, *args):
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        status = main(list(map(str, args)))
    return status, out.getvalue(), err.getvalue()


def test_table_writes_csv(example, tmp_path):
    status, out, _ = run_main(table.main, example / "SUMMARY.OUT")
    assert status == 0
    csv = pd.read_csv(io.StringIO(out))
    assert list(csv.columns) == list(paddy.read(example / "SUMMARY.OUT").columns)
    assert csv["SDAT"][0] == "2001-01-22" and csv["TNAM"][0] == "FLOODED"

    target = tmp_path / "growth.csv"
    assert run_main(table.main, example / "GROWTH.OUT", "--csv", target)[0] == 0
    growth = pd.read_csv(target, parse_dates=["DATE"])
    pd.testing.assert_frame_equal(growth, paddy.read(example / "GROWTH.OUT"), check_dtype=False)
    assert not (tmp_path / "growth.csv.tmp").exists()


def test_table_missing_values_are_empty_cells():
    status, out, _ = run_main(table.main, DATA / "phosphorus" / "PHOSPHOR.OUT")
    first = out.splitlines()[1].split(",")
    assert status == 0 and first[3:7] == ["", "", "-1.0", "-1.0"]  # GPAD VPAD GP%D VP%D


def damaged_copy(path, target, old, new):
    """A copy of an output file with one text replaced."""
    text = path.read_bytes().decode("latin-1")
    assert old in text
    target.parent.mkdir(parents=True, exist_ok=True)
    target.write_bytes(text.replace(old, new, 1).encode("latin-1"))
    return target


@pytest.fixture
def bad_inputs(tmp_path, monkeypatch):
    """Inputs the commands refuse, by name: damaged files, files that are no
    output files, and a file that cannot be opened (whoever runs the test)."""
    growth = CASES / "generated-weather-season" / "expected-GROWTH.OUT"
    summary = CASES / "sequence-auto-transplant-century" / "expected-SUMMARY.OUT"
    made = {
        "fractional": damaged_copy(growth, tmp_path / "a" / "GROWTH.OUT", " 1026     0   3.0     1", " 1026     0   3.0   1.5"),
        "renamed": damaged_copy(growth, tmp_path / "b" / "GROWTH.OUT", "LWAD", "LWAX"),
        "reordered": damaged_copy(summary, tmp_path / "c" / "SUMMARY.OUT", "CWAM  HWAM", "HWAM  CWAM"),
        "not known": damaged_copy(growth, tmp_path / "d" / "GROWTH.OUT", "L#SD", "L#SX"),
        "unreadable": damaged_copy(growth, tmp_path / "e" / "GROWTH.OUT", "LWAD", "LWAD"),
        "missing": tmp_path / "no" / "GROWTH.OUT",
        "directory": tmp_path / "a",
        "zero": Path("/dev/zero"),
        "pipe": tmp_path / "pipe",
    }
    os.mkfifo(made["pipe"])
    made["unreadable"].chmod(0)
    if os.access(made["unreadable"], os.R_OK):  # root reads it all the same: the open fails as it would
        real_open = os.open

        def no_entry(path, *args, **kwargs):
            if os.fspath(path) == str(made["unreadable"]):
                raise PermissionError(13, "Permission denied", os.fspath(path))
            return real_open(path, *args, **kwargs)

        monkeypatch.setattr(os, "open", no_entry)
    return made


def one_line_error(status, out, err, prog, *parts):
    assert status == 1 and out == "", err
    assert err.count("\n") == 1 and err.startswith(f"{prog}: ") and "Traceback" not in err, err
    for part in parts:
        assert part in err, (part, err)


@pytest.mark.parametrize(
    "name, message",
    [
        ("fractional", "line 5, column 20: '  1.5' in columns 20-24 (GSTD) is not an integer"),
        ("renamed", 'line 4: the "@" line is not that of GROWTH.OUT'),
        ("reordered", "line 4: the code line is not the one of SUMMARY.OUT"),
        ("not known", "not an output file of Paddy"),
        ("unreadable", "cannot read {}: Permission denied"),
        ("missing", "cannot read {}: No such file"),
        ("directory", "{}: a directory"),
        ("zero", "/dev/zero: not a regular file"),
        ("pipe", "{}: not a regular file"),
    ],
)
def test_table_errors(name, message, bad_inputs):
    path = bad_inputs[name]
    one_line_error(*run_main(table.main, path), "paddy-table", str(path), message.format(path))


@pytest.mark.parametrize(
    "name, message",
    [
        ("fractional", "GROWTH.OUT, line 5, column 20: '  1.5' in columns 20-24 (GSTD) is not an integer"),
        ("renamed", 'GROWTH.OUT, line 4: the "@" line is not that of GROWTH.OUT'),
        ("reordered", "SUMMARY.OUT, line 4: the code line is not the one of SUMMARY.OUT"),
        # Named as the program names it, a file that does not read is an error, not passed over.
        ("not known", "GROWTH.OUT: not an output file of Paddy"),
        ("unreadable", "GROWTH.OUT: Permission denied"),
        ("missing", ": No such file or directory"),
        ("zero", "/dev/zero: Not a directory"),
        ("pipe", ": Not a directory"),
    ],
)
def test_plot_errors(name, message, bad_inputs, tmp_path):
    path = bad_inputs[name]
    directory = path.parent if name in ("fractional", "renamed", "reordered", "not known", "unreadable") else path
    one_line_error(*run_main(plot.main, directory, "--out", tmp_path / "charts"), "paddy-plot", message)


def test_plot_of_a_directory_without_outputs():
    one_line_error(*run_main(plot.main, ROOT / "examples" / "lowland"), "paddy-plot", "no output files")


def test_plot_of_short_records(every_output, tmp_path):
    """With the short records WATER.OUT holds no soil water by layer: no
    soil water chart, the others drawn."""
    status, out, _ = run_main(plot.main, every_output["short"], "--out", tmp_path)
    assert status == 0
    assert sorted(os.listdir(tmp_path)) == ["growth.png", "nitrogen.png", "stress.png", "water.png"]


def test_table_cannot_write(example, tmp_path):
    status, _, err = run_main(table.main, example / "GROWTH.OUT", "--csv", tmp_path / "no" / "x.csv")
    assert status == 1 and "cannot write" in err


def lines_of(ax):
    return {line.get_label(): line for line in ax.get_lines()}


def test_charts_of_the_bundled_example(example, tmp_path):
    status, out, err = run_main(plot.main, example, "--out", tmp_path)
    assert status == 0 and err == ""
    # A nitrogen chart only when NITROGEN.OUT has records (nitrogen simulated).
    nitrogen = ["nitrogen"] if len(paddy.read(example / "NITROGEN.OUT")) else []
    topics = ["growth", "soil-water", "water"] + nitrogen + ["stress"]
    assert out.split() == [str(tmp_path / f"{t}.png") for t in topics]
    assert sorted(os.listdir(tmp_path)) == sorted(f"{t}.png" for t in topics)

    (run,) = plot.runs_of(example)
    assert run.title == "TLDS0101, treatment 1: FLOODED 120 KG N/HA"
    growth = paddy.read(example / "GROWTH.OUT")
    fig = plot.growth_chart(run)
    lai, weights = fig.axes
    assert fig._suptitle.get_text().startswith(run.title)
    assert lai.get_ylabel() == "leaf area index (m²/m²)" and weights.get_ylabel() == "dry weight (kg/ha)"
    assert weights.get_xlabel() == "date"
    simulated = lines_of(lai)["simulated"]
    np.testing.assert_array_equal(simulated.get_ydata(), growth["LAID"].to_numpy(dtype=float))
    assert mdates.num2date(mdates.date2num(simulated.get_xdata()[0])).date().isoformat() == "2001-01-26"
    series = lines_of(weights)
    assert {"leaves", "stems", "grain", "roots", "tops"} <= set(series)
    np.testing.assert_array_equal(series["grain"].get_ydata(), growth["GWAD"].to_numpy(dtype=float))
    # The measured-data file, treatment 1: maximum LAI 5.4 at flowering on
    # day 94; grain 6450 kg/ha at 14 % moisture on day 123 (maturity).
    measured = lines_of(lai)["measured maximum"]
    assert list(measured.get_ydata()) == [5.4]
    assert pd.Timestamp(measured.get_xdata()[0]) == pd.Timestamp("2001-04-04")
    grain = lines_of(weights)["measured grain (dry)"]
    assert grain.get_ydata()[0] == pytest.approx(6450 * 0.86)
    assert pd.Timestamp(grain.get_xdata()[0]) == pd.Timestamp("2001-05-03")
    # Every legend stands beside its axes, over no data.
    for ax in fig.axes:
        assert ax.get_legend().get_bbox_to_anchor().x0 >= ax.get_window_extent().x1

    fig = plot.soil_water_chart(run)
    assert fig.axes[0].get_ylabel() == "depth (cm)"
    assert fig.axes[0].get_ylim() == (100.0, 0.0)  # the profile's seven layers reach 100 cm
    water = paddy.read(example / "WATER.OUT")
    mesh = fig.axes[0].collections[0]
    layers = np.asarray(mesh.get_array()).reshape(7, len(water))
    np.testing.assert_array_equal(layers[0], water["SW1D"].to_numpy())
    np.testing.assert_array_equal(layers[6], water["SW7D"].to_numpy())
    # From dry to the wettest layer's saturation (layer 1, 0.520).
    assert mesh.get_clim() == (0.0, 0.52)
    assert fig.axes[1].get_ylabel().startswith("soil water (cm³/cm³)\n0 to the highest saturation")

    fig = plot.water_chart(run)
    flood, inflow, outflow = fig.axes[:3]
    assert [a.get_ylabel() for a in (flood, inflow, outflow)] == ["flood depth (mm)", "water in (mm/day)", "water out (mm/day)"]
    rain, irrigation = inflow.containers
    assert rain.get_label() == "rain, 24 mm in the season" and irrigation.get_label() == "irrigation, 828 mm in the season"
    assert sum(p.get_height() for p in rain) == pytest.approx(water["PREC"].iloc[-1])
    assert sum(p.get_height() for p in irrigation) == pytest.approx(water["IRRC"].iloc[-1])
    out_lines = lines_of(outflow)
    np.testing.assert_array_equal(out_lines["evapotranspiration, 541 mm in the season"].get_ydata(), water["ETAA"].to_numpy())
    drainage = out_lines["drainage, 31 mm in the season"].get_ydata()
    assert drainage.sum() == pytest.approx(water["DRNC"].iloc[-1])
    # Percolation from the flood, in WBAL.OUT only, is written under the chart.
    assert any("Percolation from the flood water: 300 mm in the season" in t.get_text() for t in fig.texts)

    fig = plot.stress_chart(run)
    assert set(lines_of(fig.axes[0])) == {"water, photosynthesis", "water, expansion growth", "nitrogen"}
    assert fig.axes[0].get_ylim() == (-0.02, 1.02)


def test_nitrogen_and_water_charts_of_a_nitrogen_run():
    (run,) = plot.runs_of(DATA / "lowland-urea")
    assert run.title.startswith("RCFU9801, treatment ")
    fig = plot.nitrogen_chart(run)
    series = lines_of(fig.axes[0])
    nitrogen = paddy.read(DATA / "lowland-urea" / "NITROGEN.OUT")
    np.testing.assert_array_equal(series["crop N uptake"].get_ydata(), nitrogen["CNAD"].to_numpy())
    np.testing.assert_array_equal(series["soil mineral N"].get_ydata(), nitrogen["NIAD"].to_numpy())
    assert fig.axes[0].get_ylabel() == "nitrogen (kg N/ha)"
    fig = plot.water_chart(run)
    depth = lines_of(fig.axes[0])["flood depth"]
    assert fig.axes[0].get_ylabel() == "flood depth (mm)" and fig.axes[1].get_ylabel() == "water in (mm/day)"
    assert depth.get_ydata().max() == paddy.read(DATA / "lowland-urea" / "FLOOD.OUT")["FLDP"].max()


def test_appended_runs_chart_each_run(tmp_path):
    written = plot.plot_directory(DATA / "chain", tmp_path, "svg")
    names = sorted(os.path.basename(p) for p in written)
    topics = ["growth", "nitrogen", "soil-water", "stress", "water"]
    assert names == sorted(f"run{r:02d}-{t}.svg" for r in (1, 2) for t in topics)
    assert (tmp_path / "run02-growth.svg").read_text().lstrip().startswith("<?xml")
    # Both seasons written by the one experiment beside them.
    runs = plot.runs_of(DATA / "chain")
    assert [r.title for r in runs] == [
        "RCSQ9801, treatment 2: CHAINED WET SEASONS, run 1 from 1998-10-27",
        "RCSQ9801, treatment 2: CHAINED WET SEASONS, run 2 from 1999-03-09",
    ]


def test_batch_directory_without_a_run_table(example, tmp_path):
    """Run directories gathered by hand: the yield of each run, by name."""
    batch = tmp_path / "batch"
    for name in ("early", "late"):
        shutil.copytree(example, batch / name)
    # A run under another output stem: its summary has another name.
    os.rename(batch / "late" / "SUMMARY.OUT", batch / "late" / "TLDS0101.RIS")
    written = plot.plot_directory(batch)
    assert os.path.join(batch, "plots", "yield.png") in written
    assert os.path.join(batch, "plots", "late-growth.png") in written
    fig = plot.yield_chart(read_study(batch, plot.batch_summary(paddy.read_run(batch))))
    ax = fig.axes[0]
    assert [t.get_text() for t in ax.get_xticklabels()] == ["early", "late"]
    # Each point is the run's yield as its summary record gives it.
    season = float(paddy.read(example / "SUMMARY.OUT")["HWAM"].iloc[0])
    assert season > 0 and not ax.patches
    assert list(lines_of(ax)["run"].get_ydata()) == [season, season]
    assert ax.get_ylabel() == "grain yield at 14 % moisture (kg/ha)"
    assert fig.paddy_notes == ["No run table in the batch directory: the yield of each run."]


def test_installs_into_a_virtual_environment(example, tmp_path):
    clean = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env = tmp_path / "env"
    venv.create(env, system_site_packages=True, with_pip=True)
    python = env / "bin" / "python"
    # Built from a copy: a build leaves its files beside the sources.
    source = tmp_path / "source"
    shutil.copytree(ROOT / "python", source, ignore=shutil.ignore_patterns("tests", "build", "*.egg-info", "__pycache__"))
    pip = [str(python), "-m", "pip", "install", "-q", "--no-build-isolation", "--no-index", str(source)]
    subprocess.run(pip, check=True, cwd=tmp_path, env={**clean, "PIP_DISABLE_PIP_VERSION_CHECK": "1"})
    done = subprocess.run(
        [str(env / "bin" / "paddy-table"), str(example / "WBAL.OUT")], capture_output=True, text=True, cwd=tmp_path, env=clean
    )
    assert done.returncode == 0 and done.stdout.startswith("run,item,date,value\n1,Soil H20 (start),2001-01-22,395.75")
    done = subprocess.run(
        [str(env / "bin" / "paddy-plot"), str(example), "--out", str(tmp_path / "charts")], capture_output=True, cwd=tmp_path, env=clean
    )
    assert done.returncode == 0 and (tmp_path / "charts" / "growth.png").is_file()
    # The installed package, not the checkout's.
    where = subprocess.run([str(python), "-c", "import paddy; print(paddy.__file__)"], capture_output=True, text=True, cwd=tmp_path, env=clean)
    assert str(env) in where.stdout

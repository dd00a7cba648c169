"""The charts draw the run that ran: the experiment the outputs name among
several beside them (by their titles, run headers and file names), soil
water on one colour scale, water in mm per day, the yield of a batch against
the inputs its run table varies, and the README's picture against the
program's output."""

import csv
import importlib.util
import io
import subprocess
import sys
from contextlib import redirect_stderr, redirect_stdout
from pathlib import Path

import matplotlib.dates as mdates
import numpy as np
import pandas as pd
import pytest

from paddy import experiment, plot
from paddy.study import factors_of, read_study
from conftest import EXAMPLE, EXPERIMENT, ROOT, _put, program, run_example

OTHER = "AAAA0101.RIX"  # sorts before the bundled example's file
# The other experiment's soil: five layers to 120 cm, none as wet at
# saturation as the bundled example's top layer (0.52).
OTHER_LAYERS = [(10, 0.50), (20, 0.48), (40, 0.45), (70, 0.44), (120, 0.40)]


def other_experiment(directory: Path, stem="OVERVIEW"):
    """A second experiment beside the bundled one: code AAAA0101, treatment
    2 on field AAFL0001, its own measured data and another soil profile."""
    lines = (EXAMPLE / EXPERIMENT).read_text(encoding="latin-1").splitlines()
    _put(lines, 4, 16, OTHER.ljust(12))
    _put(lines, 5, 16, "AAAA0101.RIA")
    _put(lines, 13, 16, stem.ljust(8))
    lines[26] = "   AAAA0101 RI ANOTHER SOIL"
    lines[28] = "  21 1 0 SANDY PROFILE"
    _put(lines, 33, 4, "AAFL0001")
    top = next(i for i, line in enumerate(lines) if line.startswith("*PROFILE"))
    old = lines[top + 4 : top + 11]
    layers = [f"{b:5.0f}." + old[i][6:25] + f"{s:5.3f}" + old[i][30:] for i, (b, s) in enumerate(OTHER_LAYERS)]
    second = [f"{b:5.0f}.  -99.  -99.  -99.  -99.  -99." for b, _ in OTHER_LAYERS]
    end = next(i for i, line in enumerate(lines) if line.startswith("*CULTIVAR COEFF"))
    lines[top + 4 : end] = layers + ["   0."] + second
    (directory / OTHER).write_text("\n".join(lines) + "\n", encoding="latin-1")
    # Its chemical data: the example's soil phosphorus rows, as treatment 2's.
    chemical = (EXAMPLE / "TLDS0101.RIC").read_text(encoding="latin-1").splitlines()
    chemical = [" 2" + line[2:] if line.startswith(" 1 ") else line for line in chemical]
    (directory / "AAAA0101.RIC").write_text("\n".join(chemical) + "\n", encoding="latin-1")
    (directory / "AAAA0101.RIA").write_text(
        "*MEASURED DATA: AAAA0101\n@TRNO  ADAT  MDAT  HWAM  LAIM\n     2 01090 01120  5000   4.0\n", encoding="latin-1"
    )
    return directory / OTHER


def run_program(directory, name):
    subprocess.run([str(program()), name, "I", "N", "1"], cwd=directory, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True)


def rerun(directory, line, col, text):
    """The example's run again in its directory, with one field of its
    experiment file set and the earlier outputs gone."""
    path = directory / EXPERIMENT
    lines = path.read_text(encoding="latin-1").splitlines()
    _put(lines, line, col, text)
    path.write_text("\n".join(lines) + "\n", encoding="latin-1")
    for f in directory.glob("*.OUT"):
        f.unlink()
    run_program(directory, EXPERIMENT)


def plot_main(*args):
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        status = plot.main([str(a) for a in args])
    return status, out.getvalue(), err.getvalue()


def depths(run):
    return [x.bottom for x in run.layers]


# ---------------------------------------------------------------- which experiment ran


def test_the_experiment_the_outputs_name_not_the_first_file(tmp_path):
    """Only the bundled experiment ran; the other sorts first. The summary's
    title and record name experiment TLDS0101, treatment 1."""
    directory = run_example(tmp_path / "one")
    other_experiment(directory)
    (run,) = plot.runs_of(directory)
    assert run.experiment.path.endswith(EXPERIMENT) and run.note is None
    assert depths(run) == [5, 15, 30, 45, 60, 80, 100]
    assert run.measured["TRNO"] == 1 and run.measured["LAIM"] == 5.4
    fig = plot.soil_water_chart(run)
    assert fig.axes[0].get_ylim() == (100.0, 0.0)


def test_two_experiments_run_under_two_stems(tmp_path):
    """Both ran, the other under its own output stem: each set of outputs
    drawn with its own layers and measured values, on one colour scale."""
    directory = run_example(tmp_path / "two")
    other_experiment(directory, stem="AAAA0101")
    run_program(directory, OTHER)
    runs = plot.runs_of(directory)
    by_code = {r.experiment.code: r for r in runs}
    assert sorted(by_code) == ["AAAA0101", "TLDS0101"]
    other = by_code["AAAA0101"]
    assert other.title == "AAAA0101, treatment 2: SANDY PROFILE (outputs AAAA0101.RI)"
    assert other.prefix == "AAAA0101-RI-" and by_code["TLDS0101"].prefix == "OVERVIEW-"
    assert depths(other) == [b for b, _ in OTHER_LAYERS]
    assert other.measured["TRNO"] == 2 and other.measured["LAIM"] == 4.0
    # Soil water of both from 0 to the highest saturation of either profile.
    scale = plot.soil_water_scale(runs)
    assert scale.top == 0.52
    fig = plot.soil_water_chart(other, scale)
    assert fig.axes[0].collections[0].get_clim() == (0.0, 0.52) and fig.axes[0].get_ylim() == (120.0, 0.0)
    written = plot.plot_directory(directory, tmp_path / "charts")
    assert str(tmp_path / "charts" / "AAAA0101-RI-soil-water.png") in written
    assert str(tmp_path / "charts" / "OVERVIEW-soil-water.png") in written


def test_a_run_the_outputs_do_not_name_is_drawn_without_a_profile(tmp_path):
    """Two years without a summary file: the first run names nothing the
    two experiments do not share; the second's run header names TLDS0101."""
    directory = run_example(tmp_path / "seq", years=2)
    rerun(directory, 19, 32, "N")  # no SUMMARY.OUT
    assert not (directory / "SUMMARY.OUT").exists()
    other_experiment(directory)
    first, second = plot.runs_of(directory)
    assert first.experiment is None
    assert first.note.startswith("the outputs do not name their experiment, and more than one experiment file is here (AAAA0101.RIX, TLDS0101.RIX")
    assert first.layers == [] and first.measured is None
    assert second.experiment.code == "TLDS0101" and depths(second) == [5, 15, 30, 45, 60, 80, 100]
    fig = plot.soil_water_chart(first)
    assert fig.axes[0].get_ylabel() == "soil layer (no soil profile found)"
    status, out, err = plot_main(directory, "--out", tmp_path / "charts")
    assert status == 0 and err.count("\n") == 1
    assert err.startswith("paddy-plot: ") and "drawn without layer depths and measured values" in err


def test_outputs_of_an_experiment_no_longer_beside_them(tmp_path):
    directory = run_example(tmp_path / "gone")
    other_experiment(directory)
    (directory / EXPERIMENT).unlink()
    (directory / "TLDS0101.toml").unlink()
    (run,) = plot.runs_of(directory)
    assert run.experiment is None
    assert run.note.startswith('the outputs name experiment TLDS0101, treatment 1, "FLOODED", field TLFL0001, which no experiment file here holds')
    # The title still names the run, as the outputs do.
    assert run.title == "TLDS0101, treatment 1: FLOODED"


def test_outputs_renamed_after_the_run(tmp_path):
    """Names no experiment gives (the reader knows the files by content):
    the one experiment beside them is still taken."""
    directory = run_example(tmp_path / "renamed")
    for f in directory.glob("*.OUT"):
        f.rename(f.with_name(f"season-{f.stem.lower()}.txt"))
    (run,) = plot.runs_of(directory)
    assert run.experiment.code == "TLDS0101"
    assert sorted(run.tables) == ["FLOOD", "GROWTH", "NITROGEN", "PHOSPHOR", "WATER"]  # one run, all its files


def test_both_forms_of_the_experiment_read_alike():
    fixed = experiment.read_experiment(EXAMPLE / EXPERIMENT)
    toml = experiment.read_experiment(EXAMPLE / "TLDS0101.toml")
    for x in (fixed, toml):
        assert (x.code, x.treatment, x.treatment_name, x.field_id, x.stem) == (
            "TLDS0101", 1, "FLOODED 120 KG N/HA", "TLFL0001", "OVERVIEW")
        assert x.output_name("GROWTH") == "GROWTH.OUT" and x.measured_name == "TLDS0101.RIA"
    assert fixed.layers == toml.layers and fixed.same_for_charts(toml)
    assert [(x.bottom, x.saturation) for x in fixed.layers][:2] == [(5, 0.52), (15, 0.49)]
    # Not experiments: the measured data, the weather, the chemical data.
    for name in ("TLDS0101.RIA", "TLOW0101.WTH", "TLDS0101.RIC"):
        assert experiment.read_experiment(EXAMPLE / name) is None


@pytest.mark.parametrize(
    "stem, data, kind, name",
    [
        ("OVERVIEW", "TLDS0101.RIX", "FLOOD", "FLOOD.OUT"),
        ("ABCD1234", "ABCD1234.RIX", "GROWTH", "ABCD1234.RIG"),
        ("ABCD1234", "ABCD1234.RIX", "PEST", "ABCD1234.RID"),
        ("RUN", "XYZ00001.QQX", "SUMMARY", "RUN.QQS"),
    ],
)
def test_output_names_an_experiment_gives(stem, data, kind, name):
    x = experiment.Experiment("x", "X", "RI", "", 1, "", "", stem, data, "")
    assert x.output_name(kind) == name


# ---------------------------------------------------------------- batches


def batch(directory: Path, table: str) -> Path:
    directory.mkdir(parents=True)
    for f in EXAMPLE.iterdir():
        (directory / f.name).write_bytes(f.read_bytes())
    (directory / "runs.csv").write_text(table)
    done = subprocess.run([str(program()), "batch", EXPERIMENT, "runs.csv", "--jobs", "4"], cwd=directory,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True)
    assert done.returncode in (0, 1), done.stderr
    return directory / "runs"


def lines_of(ax):
    return {line.get_label(): line for line in ax.get_lines() if not line.get_label().startswith("_")}


def test_batch_yield_against_two_factors(tmp_path):
    """Two planting dates and three top-dressings: yield against the first
    column's dates, one line per dose, each point the run's summary.csv
    yield; the run started before the simulation is named as failed."""
    rows = ["name,planting.date,fertilizer.2.amount"]
    rows += [f"d{d}-n{n},2001-{d},{n}" for d in ("024", "030") for n in (0, 40, 80)]
    rows += ["too-early,2001-020,40"]
    runs = batch(tmp_path / "b", "\n".join(rows) + "\n")
    summary = pd.read_csv(runs / "summary.csv")
    fig = plot.yield_chart(read_study(runs))
    ax = fig.axes[0]
    assert ax.get_xlabel() == "planting.date: planting date"
    assert ax.get_ylabel() == "grain yield at 14 % moisture (kg/ha)"
    drawn = lines_of(ax)
    assert list(drawn) == ["0", "40", "80"]
    assert ax.get_legend().get_title().get_text() == "fertilizer.2.amount: N amount (kg N/ha)"
    for n, line in drawn.items():
        days = [pd.Timestamp(mdates.num2date(x)).date().isoformat() for x in mdates.date2num(line.get_xdata())]
        assert days == ["2001-01-24", "2001-01-30"]
        expected = [summary.loc[summary["name"] == f"d{d}-n{n}", "HWAM"].item() for d in ("024", "030")]
        assert list(line.get_ydata()) == expected
    assert fig.paddy_notes == [
        "Yield against planting.date, one line per value of fertilizer.2.amount.",
        "No yield (failed or not run): too-early.",
    ]
    assert fig._suptitle.get_text() == (
        "Grain yield of the batch runs\nexperiment TLDS0101.RIX: TLDS0101, treatment 1: FLOODED 120 KG N/HA")


def test_batch_runs_draw_their_own_experiment(tmp_path):
    """A run table that changes the soil: each run's charts show its own
    experiment's profile, all on the scale of the wettest (0.55)."""
    runs = batch(tmp_path / "soil", "name,soil.layer.1.saturation\nwet,0.55\nas-base,0.52\n")
    charts = {r.title.split(":")[0]: r for d in ("wet", "as-base") for r in plot.runs_of(runs / d, d)}
    assert charts["wet"].layers[0].saturation == 0.55 and charts["as-base"].layers[0].saturation == 0.52
    assert plot.soil_water_scale(list(charts.values())).top == 0.55
    written = plot.plot_directory(runs)
    assert str(runs / "plots" / "as-base-soil-water.png") in written
    fig = plot.yield_chart(read_study(runs))
    assert fig.axes[0].get_xlabel() == "soil.layer.1.saturation: saturation (cm3/cm3)"
    assert list(lines_of(fig.axes[0])["runs"].get_xdata()) == [0.52, 0.55]


def names_inputs(table: str):
    rows = list(csv.reader(io.StringIO(table)))
    keys = rows[0][1:]
    names = [r[0] for r in rows[1:]]
    return keys, {k: {r[0]: r[i + 1] for r in rows[1:]} for i, k in enumerate(keys)}, names


@pytest.mark.parametrize(
    "table, factors",
    [
        # One number; a constant column is no factor.
        ("name,fertilizer.2.amount,planting.plant_population\na,0,75\nb,40,75\n", [("fertilizer.2.amount", "number", [])]),
        # Columns that follow from the planting date move with it; its
        # three forms of writing a date read alike.
        (
            "name,run.start,planting.date,files.weather.name\na,2001-020,2001-022,W\nb,01025,2001-01-27,W\nc,1030,01032,V\n",
            [("planting.date", "date", ["run.start", "files.weather.name"])],
        ),
        # Dates over several years and several days: the day in the year and the year.
        (
            "name,planting.date\na,2005-145\nb,2005-150\nc,2006-142\n",
            [("planting.date (day)", "day", []), ("planting.date (year)", "number", [])],
        ),
        # The same day in different years: one date factor.
        ("name,planting.date\na,2005-145\nb,2006-145\n", [("planting.date", "date", [])]),
        # Days after planting (code D) are numbers; text stays text.
        ("name,fertilizer.1.date,fertilizer.1.method\na,10,AP001\nb,20,AP001\nc,10,AP016\nd,20,AP016\n",
         [("fertilizer.1.date", "number", []), ("fertilizer.1.method", "text", [])]),
        # A full factorial of three inputs.
        (
            "name,planting.date,fertilizer.1.amount,planting.plant_population\n"
            + "".join(f"r{d}{n}{p},2001-0{d},{n},{p}\n" for d in (20, 30) for n in (0, 40) for p in (50, 75)),
            [("planting.date", "date", []), ("fertilizer.1.amount", "number", []), ("planting.plant_population", "number", [])],
        ),
        # Nothing varies.
        ("name,fertilizer.1.amount\na,40\nb,40\n", []),
    ],
)
def test_factors_of_a_run_table(table, factors):
    found = factors_of(*names_inputs(table))
    assert [(f.key, f.kind, f.along) for f in found] == factors


def test_yield_chart_with_three_factors_says_what_is_drawn():
    from paddy.study import Study

    table = "name,planting.date,fertilizer.1.amount,planting.plant_population\n" + "".join(
        f"r{d}{n}{p},2001-0{d},{n},{p}\n" for d in (20, 30) for n in (0, 40) for p in (50, 75))
    keys, inputs, names = names_inputs(table)
    yields = {n: [1000.0 + i] for i, n in enumerate(names)}
    yields["r20050"] = [1.0, 3.0]  # a run of two years: drawn at the mean
    study = Study("x/runs", None, None, names, yields, factors_of(keys, inputs, names), [], True)
    fig = plot.yield_chart(study)
    ax = fig.axes[0]
    assert ax.get_xlabel() == "planting.date: planting date"
    drawn = lines_of(ax)
    assert sorted(drawn) == ["0, 50", "0, 75", "40, 50", "40, 75"]
    assert list(drawn["0, 50"].get_ydata()) == [2.0, yields["r30050"][0]]
    assert fig.paddy_notes[0] == (
        "Yield against planting.date; 3 inputs vary: one line per combination of fertilizer.1.amount, planting.plant_population.")
    assert "Runs of several years: the mean of the years, each year a small point." in fig.paddy_notes
    # Empty cells keep the base's value, which the table does not give.
    inputs["planting.date"]["r30075"] = ""
    study.factors = factors_of(keys, inputs, names)
    assert "Not drawn, planting.date as in the base experiment: r30075." in plot.yield_chart(study).paddy_notes


# ---------------------------------------------------------------- water per day


def test_water_per_day_with_records_every_three_days(tmp_path):
    directory = run_example(tmp_path / "every3")
    rerun(directory, 19, 37, " 3")
    (run,) = plot.runs_of(directory)
    w = run.table("WATER")
    days = np.diff(w["DATE"].to_numpy()).astype("timedelta64[D]").astype(float)
    assert set(days) >= {3.0}  # the planting, maturity and last days fall between
    fig = plot.water_chart(run)
    inflow, outflow = fig.axes[1:3]
    irrigation = inflow.containers[1]
    per_day = [p.get_height() for p in irrigation][1:]
    cumulative = w["IRRC"].to_numpy(dtype=float)
    np.testing.assert_allclose(per_day, np.diff(cumulative) / days)
    # Each bar spans the days since the record before.
    assert [p.get_width() / 0.85 for p in irrigation][1:] == pytest.approx(list(days))
    drainage = next(v for k, v in lines_of(outflow).items() if k.startswith("drainage"))
    np.testing.assert_allclose(drainage.get_ydata()[1:], np.diff(w["DRNC"].to_numpy(dtype=float)) / days)


# ---------------------------------------------------------------- the README's picture


def load_script(path):
    found = importlib.util.spec_from_file_location(path.stem.replace("-", "_"), path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def test_readme_picture_shows_the_programs_output(example):
    """The numbers recorded beside the README's picture are those of the
    bundled example run now; when this fails, the picture is out of date:
    run python3 python/doc/example-season.py."""
    script = load_script(ROOT / "python" / "doc" / "example-season.py")
    recorded = script.NUMBERS.read_text(encoding="utf-8")
    assert script.numbers_text(script.key_numbers(example)) == recorded
    assert "maximum leaf area index,6.13," in recorded


def test_field_words_are_the_experiment_records():
    from paddy.fields import FIELDS

    assert FIELDS["fertilizer.amount"] == ("N amount (kg N/ha)", "Real")
    dates = sorted(k for k, (_, kind) in FIELDS.items() if kind == "Date")
    assert len(dates) == 13 and "planting.date" in dates and "run.start" in dates

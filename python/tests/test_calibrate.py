"""paddy-calibrate: coefficients the program's own seasons were made with are
found again, the GLUE band covers them under noise, the fitted record run by
the program gives the reported values, and a configuration that cannot work
stops before any season runs, naming its line and key."""

import io
import math
import re
import shutil
import subprocess
from contextlib import redirect_stderr, redirect_stdout

import numpy as np
import pandas as pd
import pytest

pytest.importorskip("scipy")

from paddy import calibrate, calibrate_config, model  # noqa: E402
from conftest import EXAMPLE, EXPERIMENT, ROOT, program  # noqa: E402

# The bundled example's cultivar (TL0001) has juvenile 480, sensitivity 400,
# grain filling 400, critical day length 12.0. The seasons are made with
# these, 20 transplantings ten days apart from January to August, so that
# the day lengths of the photoperiod phase lie on both sides of 12.6 h.
TRUTH = {
    "cultivar.juvenile_tt": 420.0,
    "cultivar.photoperiod_sensitivity": 150.0,
    "cultivar.grain_fill_tt": 380.0,
    "cultivar.critical_day_length": 12.6,
}
GROWTH_TRUTH = {"cultivar.spikelet_coef": 62.0, "cultivar.kernel_weight": 0.0260}
SEASONS = [{"name": f"d{10 * i:03d}", "shift.days": 10 * i} for i in range(20)]


def made_observations(rows, truth, jobs=4):
    """Seasons of the bundled example with the coefficients of `truth`: days
    to heading and maturity after planting, yield and grains per m2."""
    s = model.simulate_many(EXAMPLE / EXPERIMENT, [{**r, **truth} for r in rows], jobs=jobs)
    assert s["error"].isna().all(), s["error"].dropna().tolist()
    return pd.DataFrame({
        "name": s["name"].astype(str),
        "ADAT": (s["ADAT"] - s["PDAT"]).dt.days, "MDAT": (s["MDAT"] - s["PDAT"]).dt.days,
        "HWAM": s["HWAM"], "H#AM": s["H#AM"],
    })  # fmt: skip


def write_world(directory, rows, observed: pd.DataFrame, config: str):
    directory.mkdir(parents=True, exist_ok=True)
    pd.DataFrame(rows).to_csv(directory / "runs.csv", index=False)
    observed.to_csv(directory / "observed.csv", index=False)
    path = directory / "fit.toml"
    path.write_text(f'experiment = "{EXAMPLE / EXPERIMENT}"\nruns = "runs.csv"\nobserved = "observed.csv"\n' + config)
    return path


def run(path, jobs=4):
    setup = calibrate_config.read(path, jobs=jobs)
    return calibrate.calibrate(setup, calibrate.Progress(quiet=True))


def run_main(*args):
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        status = calibrate.main([str(a) for a in args])
    return status, out.getvalue(), err.getvalue()


PHENOLOGY = """
[[stage]]
name = "phenology"
[stage.coefficients]
"cultivar.juvenile_tt" = [300.0, 600.0]
"cultivar.photoperiod_sensitivity" = [0.0, 400.0]
"cultivar.grain_fill_tt" = [300.0, 500.0]
"cultivar.critical_day_length" = [11.5, 13.5]
[stage.variables]
ADAT = 1.0
MDAT = 1.0
"""


@pytest.mark.usefixtures("model")
def test_phenology_made_with_known_coefficients_is_fitted_back_to_them(tmp_path):
    # Days to heading and maturity are whole days: over 20 seasons the
    # thermal times that give every one of them exactly span well under 1 %.
    path = write_world(tmp_path, SEASONS, made_observations(SEASONS, TRUTH),
                       "seed = 1\n[evolution]\npopulation = 10\ngenerations = 60\n" + PHENOLOGY)
    cal = run(path)
    assert cal.stages[0].objective_after == 0
    for key in ("cultivar.juvenile_tt", "cultivar.grain_fill_tt", "cultivar.photoperiod_sensitivity"):
        assert cal.after[key] == pytest.approx(TRUTH[key], rel=0.01), key
    assert cal.after["cultivar.critical_day_length"] == pytest.approx(12.6, abs=0.1)
    # Every season after the fit is the season the truth made.
    after = cal.evaluation["after"].statistics.set_index("variable")
    assert after.loc["ADAT", "rmse"] == 0 and after.loc["MDAT", "rmse"] == 0


@pytest.mark.usefixtures("model")
def test_grain_number_and_weight_made_with_known_coefficients_are_fitted_back(tmp_path):
    # Grains per m2 fix the spikelets per g of stem, and yield with them the
    # grain weight (on its record's grid of 0.0001 g).
    path = write_world(tmp_path, SEASONS[::2], made_observations(SEASONS[::2], GROWTH_TRUTH), """seed = 2
[evolution]
population = 8
generations = 25
[[stage]]
name = "growth"
coefficients = { "cultivar.spikelet_coef" = [40.0, 80.0], "cultivar.kernel_weight" = [0.0180, 0.0320] }
variables = { HWAM = 1.0, "H#AM" = 1.0 }
""")
    cal = run(path)
    assert cal.after["cultivar.spikelet_coef"] == pytest.approx(62.0, abs=0.3)
    assert cal.after["cultivar.kernel_weight"] == pytest.approx(0.0260, abs=0.0001)
    assert cal.before["cultivar.spikelet_coef"] == 55.0


@pytest.mark.usefixtures("model")
def test_the_glue_band_covers_the_true_thermal_times_under_noise(tmp_path):
    rows = [{**r, "cultivar.photoperiod_sensitivity": 150.0, "cultivar.critical_day_length": 12.6} for r in SEASONS]
    truth = {k: TRUTH[k] for k in ("cultivar.juvenile_tt", "cultivar.grain_fill_tt")}
    obs = made_observations(rows, truth)[["name", "ADAT", "MDAT"]]
    noise = np.random.default_rng(7).normal(0.0, 2.0, (len(obs), 2))
    obs[["ADAT", "MDAT"]] = (obs[["ADAT", "MDAT"]] + noise).round(1)
    path = write_world(tmp_path, rows, obs, """seed = 1
objective = "gaussian"
method = "glue"
[glue]
samples = 1024
within = 10.0
[[stage]]
name = "phenology"
coefficients = { "cultivar.juvenile_tt" = [350.0, 500.0], "cultivar.grain_fill_tt" = [300.0, 460.0] }
variables = { ADAT = { sd = 2.0 }, MDAT = { sd = 2.0 } }
""")
    cal = run(path)
    g = cal.stages[0].glue
    assert 20 < g["behavioural"] < 1024
    assert g["samples"]["weight"].sum() == pytest.approx(1.0)
    for _, q in g["coefficients"].iterrows():
        assert q["low"] <= truth[q["key"]] <= q["high"], q.to_dict()
        assert q["high"] - q["low"] < 60  # far narrower than the bounds
    # The predicted days come with their band too, around the observed.
    p = g["predictions"]
    assert (p["low"] <= p["median"]).all() and (p["median"] <= p["high"]).all()
    assert ((p["low"] - 5 <= p["observed"]) & (p["observed"] <= p["high"] + 5)).mean() > 0.9


SMALL = """seed = 4
[cultivar]
code = "TL0002"
name = "TL-SD1 FITTED"
[evolution]
population = 5
generations = 4
polish_evaluations = 20
[[stage]]
name = "phenology"
coefficients = { "cultivar.juvenile_tt" = [300.0, 600.0], "cultivar.grain_fill_tt" = [300.0, 500.0] }
variables = { ADAT = 1.0, MDAT = 1.0 }
[[stage]]
name = "growth"
coefficients = { "cultivar.spikelet_coef" = [40.0, 80.0] }
variables = { HWAM = 1.0 }
"""


@pytest.fixture(scope="module")
def small_world(tmp_path_factory, model):
    rows = SEASONS[:6:2]
    return write_world(tmp_path_factory.mktemp("small"), rows, made_observations(rows, {**TRUTH, **GROWTH_TRUTH}),
                       'hold_out = ["d040"]\n' + SMALL)


def test_the_fitted_record_run_by_the_program_gives_the_reported_values(small_world, tmp_path):
    out = tmp_path / "fit"
    status, stdout, err = run_main(small_world, "--out", out, "--jobs", 2, "--no-charts")
    assert status == 0, err
    record = (out / "cultivar.txt").read_text().splitlines()
    assert record[0] == "*CULTIVAR COEFFICIENTS" and record[1].startswith("TL0002 TL-SD1 FITTED ")
    # Pasted in place of the example's record, run as the program runs.
    work = tmp_path / "run"
    shutil.copytree(EXAMPLE, work)
    lines = (work / EXPERIMENT).read_text(encoding="latin-1").splitlines()
    at = lines.index("*CULTIVAR COEFFICIENTS")
    lines[at + 1] = record[1]
    (work / EXPERIMENT).write_text("\n".join(lines) + "\n", encoding="latin-1")
    subprocess.run([str(program()), EXPERIMENT, "I", "N", "1"], cwd=work, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, check=True)
    import paddy

    s = paddy.read(work / "SUMMARY.OUT").iloc[0]
    reported = pd.read_csv(out / "seasons.csv").set_index(["name", "variable"])["after"]
    assert reported["d000", "ADAT"] == (s["ADAT"] - s["PDAT"]).days
    assert reported["d000", "MDAT"] == (s["MDAT"] - s["PDAT"]).days
    assert reported["d000", "HWAM"] == s["HWAM"]
    # The TOML form holds the same values as the line.
    toml = (out / "cultivar.toml").read_text()
    fitted = pd.read_csv(out / "evaluations-phenology.csv").sort_values("objective", kind="stable").iloc[0]
    assert f"juvenile_tt = {fitted['cultivar.juvenile_tt']:.1f}" in toml
    assert f"{fitted['cultivar.juvenile_tt']:5.1f}" == record[1][30:36].strip()
    # The report says what changed, per set of seasons.
    report = (out / "report.md").read_text()
    assert "| held out | ADAT" in report and "| fitted | HWAM" in report
    assert "## Seasons" in report and "| d040 | held out | ADAT |" in report


def test_the_same_seed_gives_the_same_search(small_world, tmp_path):
    a = run(small_world, jobs=3)
    b = run(small_world, jobs=1)
    assert a.after == b.after
    pd.testing.assert_frame_equal(a.stages[0].tried, b.stages[0].tried)
    # The second stage ran with the first's fit held: its starting objective
    # is the first stage's fitted seasons' yield error.
    assert a.stages[1].before == {"cultivar.spikelet_coef": 55.0}
    assert set(a.after) == {"cultivar.juvenile_tt", "cultivar.grain_fill_tt", "cultivar.spikelet_coef"}


def test_an_interrupt_leaves_the_best_values_so_far_written(small_world, tmp_path, monkeypatch):
    real = calibrate.Candidates.simulate
    calls = []

    def stopping(self, V):
        calls.append(len(V))
        if len(calls) == 3:
            raise KeyboardInterrupt
        return real(self, V)

    monkeypatch.setattr(calibrate.Candidates, "simulate", stopping)
    out = tmp_path / "fit"
    status, stdout, err = run_main(small_world, "--out", out, "--jobs", 2, "--no-charts")
    assert status == 130
    assert "interrupted" in stdout
    tried = pd.read_csv(out / "evaluations-phenology.csv")
    assert len(tried) == calls[0] + calls[1]  # the third batch never ran
    best = tried.sort_values("objective", kind="stable").iloc[0]
    record = (out / "cultivar.txt").read_text().splitlines()[1]
    assert record[30:36] == f"{best['cultivar.juvenile_tt']:6.1f}"
    assert not (out / "evaluations-growth.csv").exists()
    assert "**Interrupted**" in (out / "report.md").read_text()
    assert re.search(r"phenology: \d+ evaluations, best objective [\d.]+, [\d,]+ seasons/s", err)


# ---------------------------------------------------------------- the objective


def pairs_of(codes, observed, sd=None):
    return pd.DataFrame({"name": [f"s{i}" for i in range(len(codes))], "variable": codes, "date": pd.NaT,
                         "observed": observed, "sd": sd if sd is not None else np.nan})


V = calibrate_config.Variable


@pytest.mark.parametrize("kind, variables, simulated, expected", [
    # RMSE of (+2, -2) = 2 on a mean of 100: 2 %; of (+3, +4) = 3.54 on 50: 7.07 %, weighted 2.
    ("rmse_pct", [V("ADAT", 1.0, None, "")], [102, 98, 50, 50], 2.0),
    ("rmse_pct", [V("ADAT", 1.0, None, ""), V("HWAM", 2.0, None, "")], [102, 98, 53, 54],
     2.0 + 2 * 100 * math.sqrt(12.5) / 50),
    # A pair without a simulated value ranks below every candidate that has one.
    ("rmse_pct", [V("ADAT", 1.0, None, "")], [np.nan, 98, 50, 50], 2.0 + calibrate.PENALTY),
    # -ln L of errors (+2, -2) with sigma 2: 2 × (0.5 + ln 2 + ln sqrt(2 pi)).
    ("gaussian", [V("ADAT", 1.0, 2.0, "")], [102, 98, 50, 50], 2 * (0.5 + math.log(2) + 0.5 * math.log(2 * math.pi))),
    # Each observation's own sd when the variable gives none: errors -4 and +8 with sd 2 and 4.
    ("gaussian", [V("HWAM", 1.0, None, "")], [100, 100, 46, 58],
     0.5 * 4 + 0.5 * 4 + math.log(2) + math.log(4) + math.log(2 * math.pi)),
])  # fmt: skip
def test_the_objectives_are_those_of_their_definitions(kind, variables, simulated, expected):
    pairs = pairs_of(["ADAT", "ADAT", "HWAM", "HWAM"], [100, 100, 50, 50], sd=[np.nan, np.nan, 2.0, 4.0])
    got = calibrate.objective(kind, variables, pairs, np.array([simulated], dtype=float))
    assert got[0] == pytest.approx(expected)


def test_weighted_quantiles_and_glue_weights():
    # Equal weights: the middle of 1..4 is 2.5. Weights 1 and 3 on 3 and 4
    # put them at 1/8 and 5/8 of the distribution: the median 3 + 3/8 / 4/8.
    assert calibrate.weighted_quantiles([1, 2, 3, 4], [1, 1, 1, 1], [0.5])[0] == pytest.approx(2.5)
    assert calibrate.weighted_quantiles([1, 2, 3, 4], [0, 0, 1, 3], [0.5])[0] == pytest.approx(3.75)
    f = np.array([1.0, 2.0, 3.0, calibrate.PENALTY + 1])
    w = calibrate.glue_weights("rmse_pct", f, limit=3.0)
    assert w == pytest.approx([2 / 3, 1 / 3, 0, 0])  # limit - f, the limit itself weighs nothing
    w = calibrate.glue_weights("gaussian", f, limit=2.5)
    assert w == pytest.approx([1 / (1 + math.exp(-1)), math.exp(-1) / (1 + math.exp(-1)), 0, 0])


# ---------------------------------------------------------------- configurations that cannot work

GOOD = """seed = 1
[[stage]]
name = "phenology"
[stage.coefficients]
"cultivar.juvenile_tt" = [300.0, 600.0]
"cultivar.photoperiod_sensitivity" = [0.0, 400.0]
[stage.variables]
ADAT = 1.0
"""


@pytest.fixture(scope="module")
def config_world(tmp_path_factory, model):
    rows = SEASONS[:2]
    d = tmp_path_factory.mktemp("config")
    write_world(d, rows, made_observations(rows, {}, jobs=1), GOOD)
    return d


@pytest.mark.parametrize("edit, line, key, words", [
    (("seed = 1", "seed = 1\nsed = 2"), 5, "sed", "unknown key"),
    (('name = "phenology"', 'name = "phenology"\npopulation = 4'), 7, "stage[1].population", "unknown key"),
    (("juvenile_tt", "juvenile_days"), 8, 'stage[1].coefficients."cultivar.juvenile_days"', "no field"),
    (("[300.0, 600.0]", "[300.05, 600.0]"), 8, 'stage[1].coefficients."cultivar.juvenile_tt"', "more decimals"),
    (("[300.0, 600.0]", "[300.0, 9000000.0]"), 8, 'stage[1].coefficients."cultivar.juvenile_tt"',
     "does not fit the 6 columns 31-36"),
    (("[300.0, 600.0]", "[600.0, 300.0]"), 8, 'stage[1].coefficients."cultivar.juvenile_tt"', "must lie below"),
    (("[0.0, 400.0]", "[-10.0, 400.0]"), 9, 'stage[1].coefficients."cultivar.photoperiod_sensitivity"',
     "the model refuses the bound -10.0"),
    (("ADAT = 1.0", "ADAT = 1.0\nCWAM = 1.0"), 12, "stage[1].variables.CWAM", "not observed in any fitted season"),
    (("ADAT = 1.0", "ADAT = 0"), 11, "stage[1].variables.ADAT", "a weight above 0"),
    (('seed = 1', 'seed = 1\nobjective = "gaussian"'), 12, "stage[1].variables.ADAT", "needs the error of ADAT"),
    (('seed = 1', 'seed = 1\nhold_out = ["d000", "d010"]'), 5, "hold_out", "no season is left to fit on"),
    (('seed = 1', 'seed = 1\nhold_out = ["d500"]'), 5, "hold_out", "'d500' is no run of the run table"),
])  # fmt: skip
def test_a_configuration_that_cannot_work_names_its_line_and_key(config_world, tmp_path, monkeypatch, edit, line,
                                                                 key, words):
    text = (config_world / "fit.toml").read_text().replace(*edit, 1)
    path = tmp_path / "fit.toml"
    path.write_text(text.replace('"runs.csv"', f'"{config_world / "runs.csv"}"')
                    .replace('"observed.csv"', f'"{config_world / "observed.csv"}"'))
    ran = []
    real = model.simulate_many
    monkeypatch.setattr(model, "simulate_many", lambda *a, **k: ran.append(a) or real(*a, **k))
    status, stdout, err = run_main(path, "--out", tmp_path / "fit")
    assert status == 1 and stdout == ""
    assert err.count("\n") == 1, err
    assert err.startswith(f"paddy-calibrate: {path}, line {line}, key {key}: "), err
    assert words in err
    # Nothing was fitted: at most the one check of the bounds on the first season.
    assert len(ran) <= (1 if "refuses" in words else 0)
    assert not (tmp_path / "fit").exists()


@pytest.mark.parametrize("observed, runs, config_edit, words", [
    # No observation of any run of the table.
    ("name,ADAT\nother,80\n", None, None, "line 3, key observed: no observation matches a run of"),
    # Crop N uptake observed in runs that do not simulate nitrogen.
    ("name,ADAT,NUCM\nd000,53,120\nd010,53,118\n", "name,shift.days,processes.nitrogen\nd000,0,N\nd010,10,N\n",
     None, "line 2, column NUCM: NUCM is observed, but the run d000 does not simulate it (processes.nitrogen is off"),
    # A fitted coefficient that the run table also sets.
    (None, "name,shift.days,cultivar.juvenile_tt\nd000,0,400\nd010,10,400\n", None,
     "the run table sets it (column cultivar.juvenile_tt"),
])  # fmt: skip
def test_observations_and_runs_that_cannot_pair_are_refused_before_any_run(config_world, tmp_path, monkeypatch,
                                                                           observed, runs, config_edit, words):
    for name, text in (("observed.csv", observed), ("runs.csv", runs)):
        (tmp_path / name).write_text(text if text is not None else (config_world / name).read_text())
    (tmp_path / "fit.toml").write_text((config_world / "fit.toml").read_text())
    ran = []
    monkeypatch.setattr(model, "simulate_many", lambda *a, **k: ran.append(a))
    status, stdout, err = run_main(tmp_path / "fit.toml")
    assert status == 1 and err.count("\n") == 1, err
    assert words in err
    assert not ran


@pytest.mark.parametrize("name", ["fit.toml", "glue.toml"])
def test_the_example_configurations_read_and_check(model, name):
    setup = calibrate_config.read(ROOT / "examples" / "calibration" / name, jobs=2)
    # One planting of each year fitted, the later one held out.
    fitted, held = pd.to_datetime(setup.fitted), pd.to_datetime(setup.held_out)
    assert list(fitted.year) == list(held.year) == [2005, 2006, 2007, 2008, 2009]
    assert (held > fitted).all()
    assert setup.observed_codes() == ["ADAT", "HWAM"]

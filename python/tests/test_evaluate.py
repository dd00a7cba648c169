"""paddy.evaluate and paddy-evaluate: the statistics against values worked
out by hand from their definitions, the pairing rules (days after planting,
derived season values, the printed day a daily observation pairs with),
every refusal, the charts' data, the command on the bundled example against
the program's own predicted-versus-measured table, and the California
example's batch."""

import csv
import datetime as dt
import io
import math
import shutil
import subprocess
import sys
from contextlib import redirect_stderr, redirect_stdout

import numpy as np
import pandas as pd
import pytest

from paddy import evaluate, observed
from paddy.evaluate import EvaluationError
from conftest import ROOT, program

CALIFORNIA = ROOT / "examples" / "california"
nan = math.nan


def run_main(*args):
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        status = evaluate.main([str(a) for a in args])
    return status, out.getvalue(), err.getvalue()


# ---------------------------------------------------------------- statistics

# Worked by hand. O = 2 4 6 8, P = 3 5 5 9: P - O = 1 1 -1 1, Ō = 5, P̄ = 5.5;
# Σ(P-O)² = 4; |P-Ō| + |O-Ō| = 5 1 1 7, squares 76; Σ(O-Ō)² = 20;
# Σ(O-Ō)(P-P̄) = 7.5 + 0.5 - 0.5 + 10.5 = 18, Σ(P-P̄)² = 19, r² = 18²/(20·19).
# O = 1 2 3, P = O + 10: Σ(P-O)² = 300, |P-Ō| + |O-Ō| = 10 10 12, squares 344.
# One pair: |P-Ō| + |O-Ō| = |P-O|, so d = 0; EF and R² have no spread to use.
STATISTICS = [
    ([2, 4, 6, 8], [3, 5, 5, 9], dict(n=4, observed_mean=5, simulated_mean=5.5, bias=0.5, mae=1, rmse=1,
                                      rmse_pct=20, d=1 - 4 / 76, ef=1 - 4 / 20, r2=324 / 380)),
    ([1, 2, 3], [11, 12, 13], dict(n=3, observed_mean=2, simulated_mean=12, bias=10, mae=10, rmse=10,
                                   rmse_pct=500, d=1 - 300 / 344, ef=1 - 300 / 2, r2=1)),
    ([5], [7], dict(n=1, observed_mean=5, simulated_mean=7, bias=2, mae=2, rmse=2, rmse_pct=40, d=0,
                    ef=nan, r2=nan)),
    ([4, 4], [3, 6], dict(n=2, observed_mean=4, simulated_mean=4.5, bias=0.5, mae=1.5, rmse=math.sqrt(2.5),
                          rmse_pct=100 * math.sqrt(2.5) / 4, d=1 - 5 / 5, ef=nan, r2=nan)),
    ([-1, 1], [-1, 1], dict(n=2, observed_mean=0, simulated_mean=0, bias=0, mae=0, rmse=0, rmse_pct=nan,
                            d=1, ef=1, r2=1)),
    ([], [], dict(n=0, observed_mean=nan, simulated_mean=nan, bias=nan, mae=nan, rmse=nan, rmse_pct=nan,
                  d=nan, ef=nan, r2=nan)),
]  # fmt: skip


@pytest.mark.parametrize("O, P, expected", STATISTICS)
def test_statistics_are_those_of_their_definitions(O, P, expected):
    got = evaluate.agreement(O, P)
    assert list(got) == evaluate.STATISTICS
    for k, v in expected.items():
        assert (math.isnan(got[k]) if math.isnan(v) else got[k] == pytest.approx(v, abs=1e-12)), (k, got[k], v)


def test_statistics_per_variable_and_per_run_keep_the_order_of_the_pairs():
    pairs = pd.DataFrame({
        "name": ["a", "b", "a", "b", "a"],
        "variable": ["HWAM", "HWAM", "ADAT", "ADAT", "ADAT"],
        "observed": [6000, 7000, 80, 90, 85],
        "simulated": [6500, 6500, 82, 88, 85],
    })  # fmt: skip
    table = evaluate.statistics(pairs)
    assert list(table.columns[:3]) == ["variable", "unit", "n"]
    assert list(table["variable"]) == ["HWAM", "ADAT"] and list(table["n"]) == [2, 3]
    assert list(table["unit"]) == ["kg/ha", "days after planting"]
    assert table["bias"].tolist() == [0, 0] and table["mae"].tolist() == [500, pytest.approx(4 / 3)]
    by_run = evaluate.statistics(pairs, by=("name", "variable"))
    assert by_run[["name", "variable", "n"]].values.tolist() == [["a", "HWAM", 1], ["b", "HWAM", 1], ["a", "ADAT", 2], ["b", "ADAT", 1]]


# ---------------------------------------------------------------- pairing

OBSERVED = """name,ADAT,MDAT,HWAM,HIAM
a,2005-08-12,120,6500,0.40
b,83,,7200,
c,95,130,7600,0.5
z,80,,,
"""


def summary(form="dates"):
    """Three runs: c did not mature and has no tops weight; dates in one of
    the forms a summary may bring them."""
    t = pd.DataFrame({
        "name": ["a", "b", "c"],
        "TN": [1, 1, 1],
        "SDAT": pd.to_datetime(["2005-05-24", "2006-05-21", "2007-05-14"]),
        "PDAT": pd.to_datetime(["2005-05-25", "2006-05-22", "2007-05-15"]),
        "ADAT": pd.to_datetime(["2005-08-15", "2006-08-10", "2007-08-20"]),  # 82, 80, 97 days
        "MDAT": pd.to_datetime(["2005-09-27", "2006-09-20", None]),  # 125, 121 days
        "HWAM": [6000, 7000, 8000],
        "CWAM": [15000, 16000, 0],
    })  # fmt: skip
    dates = ["SDAT", "PDAT", "ADAT", "MDAT"]
    if form == "iso":
        for c in dates:
            t[c] = t[c].dt.strftime("%Y-%m-%d").astype(object).where(t[c].notna(), "")
    elif form == "yyddd":  # as summary.csv gives them: YYDDD modulo 100000
        for c in dates:
            t[c] = [(d.year % 100) * 1000 + d.dayofyear if pd.notna(d) else -99 for d in t[c]]
    return t


@pytest.fixture
def obs(tmp_path):
    (tmp_path / "obs.csv").write_text(OBSERVED)
    return observed.read_csv(tmp_path / "obs.csv")


@pytest.mark.parametrize("form", ["dates", "iso", "yyddd"])
def test_season_values_pair_by_run_with_dates_in_days_after_planting(obs, form):
    pairs, warnings = evaluate.pair(obs, summary(form))
    got = {(r.name, r.variable): (r.observed, r.simulated) for r in pairs.itertuples()}
    assert got == {
        ("a", "ADAT"): (79, 82), ("b", "ADAT"): (83, 80), ("c", "ADAT"): (95, 97),
        ("a", "MDAT"): (120, 125),
        ("a", "HWAM"): (6500, 6000), ("b", "HWAM"): (7200, 7000), ("c", "HWAM"): (7600, 8000),
        ("a", "HIAM"): (0.40, pytest.approx(0.86 * 6000 / 15000)),
    }  # fmt: skip
    assert warnings == [
        "observations of runs that were not simulated, left out: z",
        "MDAT: no simulated value for c; left out",
        "HIAM: no simulated value for c; left out",
    ]
    assert pairs["where"].iloc[0].endswith("obs.csv, line 2")


def daily_growth(long=False):
    """Run a printed on its first day, the planting day, every five days and
    on a maturity day four days after the last of those."""
    days = pd.to_datetime(["2005-05-24", "2005-05-25", "2005-05-30", "2005-06-04", "2005-06-08"])
    t = pd.DataFrame({"name": "a", "DATE": days, "CDAY": range(5), "LAID": [0, 0.1, 0.5, 1.0, 2.0],
                      "CWAD": [np.nan, 5, 50, 200, 600]})
    if long:
        t = t.melt(id_vars=["name", "DATE"], value_vars=["LAID", "CWAD"], var_name="variable").rename(columns={"DATE": "date"})
    return t


@pytest.mark.parametrize("long", [False, True])
def test_a_daily_observation_pairs_with_its_date_or_the_nearer_printed_day(tmp_path, long):
    (tmp_path / "s.csv").write_text(
        "run,date,variable,value\n"
        "a,2005-06-04,LAID,1.1\n"  # printed that day
        "a,2005-06-01,LAID,0.4\n"  # 2 days after 30 May, 3 before 4 June
        "a,2005-06-06,LAID,1.5\n"  # 2 days from either: the earlier
        "a,2005-06-10,LAID,2.5\n"  # after the last printed day
        "a,2005-05-20,LAID,0.0\n"  # before the first
        "a,2005-05-24,CWAD,1\n"  # printed, but missing
        "b,2006-06-01,LAID,1.0\n"  # a run that printed nothing
    )
    obs = observed.combine([observed.read_csv(tmp_path / "s.csv")])
    pairs, warnings = evaluate.pair(obs, summary(), daily_growth(long))
    got = [(r.date.date().isoformat(), r.observed, r.simulated, r.simulated_date.date().isoformat())
           for r in pairs.itertuples()]
    assert got == [
        ("2005-06-04", 1.1, 1.0, "2005-06-04"),
        ("2005-06-01", 0.4, 0.5, "2005-05-30"),
        ("2005-06-06", 1.5, 1.0, "2005-06-04"),
    ]
    assert warnings == [
        "LAID: 2 observations of run a lie outside its printed days (2005-05-24 to 2005-06-08); left out",
        "LAID: run b printed no daily LAID; its 1 observations left out",
        "CWAD: 1 observations of run a lie outside its printed days (2005-05-25 to 2005-06-08); left out",
    ]


def test_the_largest_leaf_area_comes_from_the_daily_values_unless_the_summary_has_it(tmp_path):
    (tmp_path / "o.csv").write_text("name,LAIX\na,2.4\n")
    obs = observed.read_csv(tmp_path / "o.csv")
    pairs, _ = evaluate.pair(obs, summary(), [daily_growth()])
    assert pairs[["observed", "simulated"]].values.tolist() == [[2.4, 2.0]]
    with_column = summary().assign(LAIX=[3.0, 4.0, 5.0])
    assert evaluate.pair(obs, with_column)[0]["simulated"].tolist() == [3.0]


@pytest.mark.parametrize(
    "observations, runs, daily, message",
    [
        ("name,HWAM\nz,1\ny,2\n", summary(), None,
         "no observation matches a simulated run: observed y, z; simulated a, b, c"),
        ("name,NUCM\na,120\n", summary(), None,
         "NUCM is observed, but the simulated runs do not give it (the summary has no such column)"),
        ("name,LAIX\na,5\n", summary(), None, "no daily LAID was given"),
        ("run,date,variable,value\na,2005-06-01,SW1D,0.4\n", summary(), daily_growth(), "(no daily table holds it)"),
        ("name,ADAT\na,80\n", summary().drop(columns="PDAT"), None, "the summary has no column PDAT"),
        ("name,HWAM\na,1\n", pd.concat([summary(), summary().iloc[:1]]), None, "run a holds 2 seasons"),
        ("name,HWAM\na,1\n", summary().drop(columns="name"), None, "the simulated summary has no column 'name'"),
        ("name,HWAM\n", summary(), None, "no observations"),
        ("name,MDAT\nc,130\n", summary(), None, "no observation has a simulated value to pair with"),
        ("name,ADAT\nb,80\na,2005-05-25\n", summary(), None,
         "o.csv, line 3: ADAT 2005-05-25 is not after the planting date 2005-05-25 of run a"),
    ],
)  # fmt: skip
def test_what_cannot_pair_is_refused(tmp_path, observations, runs, daily, message):
    (tmp_path / "o.csv").write_text(observations)
    with pytest.raises(EvaluationError) as e:
        evaluate.pair(observed.read_csv(tmp_path / "o.csv"), runs, daily)
    assert message in str(e.value)


def test_a_measured_data_file_named_pairs_its_rows_by_treatment_number(tmp_path):
    (tmp_path / "X.RIA").write_text("@TRNO  HWAM  IDAT  ADAT\n     1  6900 95200   230\n     2  1000\n")
    obs = evaluate.read_observations([tmp_path / "X.RIA"], summary())
    result = evaluate.evaluate(obs, summary())
    got = result.pairs[["name", "variable", "observed", "simulated"]].values.tolist()
    # Day 230 lies after each run's start: 18 August of 2005, 2006 and 2007.
    assert got == [["a", "HWAM", 6900, 6000], ["a", "ADAT", 85, 82], ["b", "HWAM", 6900, 7000],
                   ["b", "ADAT", 88, 80], ["c", "HWAM", 6900, 8000], ["c", "ADAT", 95, 97]]  # fmt: skip
    assert result.warnings == [f"{tmp_path / 'X.RIA'}, line 2: not compared: IDAT (the summary holds no panicle initiation date)"]


# ---------------------------------------------------------------- charts


def test_the_charts_show_the_pairs_the_one_to_one_line_and_the_statistics(obs, tmp_path):
    (tmp_path / "s.csv").write_text("run,date,variable,value,sd\na,2005-06-04,LAID,1.1,0.2\na,2005-06-01,LAID,0.4,\n")
    both = observed.combine([obs, observed.read_csv(tmp_path / "s.csv")])
    result = evaluate.evaluate(both, summary(), [daily_growth()])
    row = result.statistics.set_index("variable").loc["HWAM"]
    fig = evaluate.one_to_one(result.pairs, "HWAM", row.to_dict())
    ax = fig.axes[0]
    points = ax.collections[0].get_offsets()
    assert sorted(map(tuple, points.tolist())) == [(6500, 6000), (7200, 7000), (7600, 8000)]
    line = ax.lines[0]
    assert list(line.get_xdata()) == list(line.get_ydata()) == [pytest.approx(v) for v in ax.get_xlim()]
    assert ax.get_xlim() == ax.get_ylim() and ax.get_xlabel() == "observed" and ax.get_ylabel() == "simulated"
    box = [t.get_text() for t in ax.texts if "RMSE" in t.get_text()][0]
    assert "n      3" in box and "RMSE   " + evaluate._number(row["rmse"]) in box and "EF     " in box

    fig = evaluate.series_chart(result.pairs, result.daily, "a")
    ax = fig.axes[0]
    assert list(ax.lines[0].get_ydata()) == [0, 0.1, 0.5, 1.0, 2.0]
    dots = [c for c in ax.containers][0]  # the error bars with their points
    assert list(dots.lines[0].get_ydata()) == [1.1, 0.4]
    written = evaluate.draw(result, str(tmp_path))
    names = sorted(p.rsplit("/", 1)[1] for p in written)
    assert names == ["one-to-one-ADAT.png", "one-to-one-HIAM.png", "one-to-one-HWAM.png", "one-to-one-LAID.png",
                     "one-to-one-MDAT.png", "series-a.png"]  # fmt: skip


def test_numbers_for_the_eye_keep_four_digits_without_an_exponent():
    cases = [(6450, "6450"), (24100.4, "24100"), (97.0, "97.00"), (5.4, "5.400"), (0.036037, "0.03604"),
             (0.0, "0"), (nan, "-"), (1.5e-5, "1.500e-05"), (-3139.2, "-3139")]  # fmt: skip
    assert [evaluate._number(v) for v, _ in cases] == [s for _, s in cases]
    assert evaluate._number(1.455, signed=True) == "+1.455"


# ---------------------------------------------------------------- the command


def overview_rows(path):
    """The program's own predicted and measured values, by row label."""
    rows, inside = {}, False
    for line in path.read_text(encoding="latin-1").splitlines():
        if line.startswith("*MAIN GROWTH AND DEVELOPMENT VARIABLES"):
            inside = True
        elif inside and line[6:37].strip() and not line.startswith("@") and "---" not in line:
            rows[line[6:37].strip()] = tuple(line[37:].split())
        elif inside and rows and not line.strip():
            break
    return rows


def test_the_bundled_example_against_its_measured_data_as_the_program_compares_them(example, tmp_path):
    status, out, err = run_main(example, "--out", tmp_path)
    assert status == 0, err
    pairs = pd.read_csv(tmp_path / "pairs.csv").set_index("variable")
    table = overview_rows(example / "OVERVIEW.OUT")
    for label, code in [("FLOWERING DATE (dap)", "ADAT"), ("PHYSIOL. MATURITY (dap)", "MDAT"),
                        ("GRAIN YIELD (kg/ha) AT 14% H2O", "HWAM"), ("GRAIN NUMBER (GRAIN/m2)", "H#AM"),
                        ("MAXIMUM LAI (m2/m2)", "LAIX"), ("BIOMASS (kg/ha) AT HARVEST MAT.", "CWAM"),
                        ("HARVEST INDEX (kg/kg)", "HIAM")]:  # fmt: skip
        predicted, measured = map(float, table[label])
        assert pairs.loc[code, "simulated"] == pytest.approx(predicted, abs=5e-4), code
        assert pairs.loc[code, "observed"] == pytest.approx(measured), code
    assert pairs.loc["HWUM", "observed"] == pytest.approx(1000 * float(table["WT. PER GRAIN (g)"][1]))
    assert "not compared: IDAT" in err and "H#UM (the file's H#UM is the panicle number" in err
    stats = pd.read_csv(tmp_path / "statistics.csv")
    assert list(stats["variable"]) == ["ADAT", "MDAT", "HWAM", "HWUM", "H#AM", "LAIX", "CWAM", "HIAM"]
    assert (stats["n"] == 1).all()
    assert out.splitlines()[0].split() == ["variable", "n", "observed", "simulated", "bias", "MAE", "RMSE", "RMSE",
                                           "%", "d", "EF", "R²"]  # fmt: skip
    assert sorted(p.name for p in tmp_path.glob("*.png")) == sorted(f"one-to-one-{c}.png" for c in stats["variable"])


@pytest.mark.parametrize(
    "files, message",
    [
        ({"o.csv": "name,HWAM\nnone,1\n"}, "no observation matches a simulated run: observed none; simulated "),
        ({"o.csv": "name,HWAMM\nnone,1\n"}, "o.csv, line 1, column 2: unknown code 'HWAMM'"),
        ({"o.csv": "run,date,variable,value\n{run},2001-03-01,CSD#,1\n"}, "CSD# is observed, but the simulated runs do not give it"),
        ({"o.csv": "name,HWAM\n{run},1\n", "p.csv": "name,HWAM\n{run},2\n"}, "p.csv, line 2: name {run}, variable HWAM is given already"),
        ({}, "missing.csv: No such file or directory"),
    ],
)  # fmt: skip
def test_bad_input_ends_the_command_with_one_line(example, tmp_path, files, message):
    paths = []
    for name, text in files.items():
        (tmp_path / name).write_text(text.replace("{run}", example.name))
        paths.append(tmp_path / name)
    status, out, err = run_main(example, *(paths or [tmp_path / "missing.csv"]), "--out", tmp_path / "out")
    assert status == 1 and out == "" and not (tmp_path / "out").exists()
    assert err.startswith("paddy-evaluate: ") and err.count("\n") == 1, err
    assert message.replace("{run}", example.name) in err


def test_a_directory_without_runs_or_observations_is_refused(tmp_path, example):
    assert run_main(tmp_path / "nothing")[2] == f"paddy-evaluate: {tmp_path / 'nothing'}: no such directory\n"
    status, _, err = run_main(tmp_path)
    assert status == 1 and "no output files of Paddy, and no run directories" in err
    bare = tmp_path / "bare"
    shutil.copytree(example, bare, ignore=shutil.ignore_patterns("*.RIA", "evaluation"))
    status, _, err = run_main(bare)
    assert status == 1 and "no observations" in err and "Traceback" not in err


def test_the_command_runs_as_a_module_without_a_traceback(tmp_path):
    r = subprocess.run([sys.executable, "-m", "paddy.evaluate", str(tmp_path)], capture_output=True, text=True,
                       cwd=ROOT / "python")
    assert r.returncode == 1 and r.stderr.startswith("paddy-evaluate: ") and "Traceback" not in r.stderr


# ---------------------------------------------------------------- the California example


def test_california_observations_are_what_the_script_makes(tmp_path):
    subprocess.run([sys.executable, str(CALIFORNIA / "trials.py"), "observed", str(tmp_path / "observed.csv")], check=True)
    assert (tmp_path / "observed.csv").read_bytes() == (CALIFORNIA / "observed.csv").read_bytes()


@pytest.fixture(scope="module")
def california(tmp_path_factory):
    work = tmp_path_factory.mktemp("california") / "california"
    shutil.copytree(CALIFORNIA, work)
    subprocess.run([str(program()), "batch", "CAWS0501.RIX", "runs.csv", "--jobs", "4"], cwd=work, check=True,
                   capture_output=True)
    return work


def test_california_batch_against_the_trials(california, tmp_path):
    status, out, err = run_main(california / "runs", california / "observed.csv", "--per-run", "--out", tmp_path)
    assert status == 0 and err == "", err
    stats = pd.read_csv(tmp_path / "statistics.csv").set_index("variable")
    assert list(stats.index) == ["ADAT", "HWAM"] and list(stats["n"]) == [10, 10]
    # The same by hand from the batch's own table and the observations.
    with open(california / "runs" / "summary.csv", newline="") as f:
        runs = {r["name"]: r for r in csv.DictReader(f)}
    with open(california / "observed.csv", newline="") as f:
        trials = list(csv.DictReader(f))

    def date(yyddd):
        v = int(yyddd)
        return dt.date(2000 + v // 1000, 1, 1) + dt.timedelta(days=v % 1000 - 1)

    heading = [((date(runs[t["name"]]["ADAT"]) - date(runs[t["name"]]["PDAT"])).days, float(t["ADAT"])) for t in trials]
    grain = [(float(runs[t["name"]]["HWAM"]), float(t["HWAM"])) for t in trials]
    for code, values in (("ADAT", heading), ("HWAM", grain)):
        P, O = np.array(values).T
        assert stats.loc[code, "bias"] == pytest.approx((P - O).mean())
        assert stats.loc[code, "rmse"] == pytest.approx(np.sqrt(((P - O) ** 2).mean()))
        assert stats.loc[code, "r2"] == pytest.approx(np.corrcoef(O, P)[0, 1] ** 2)
    assert len(pd.read_csv(tmp_path / "statistics-by-run.csv")) == 20
    assert sorted(p.name for p in tmp_path.glob("*.png")) == ["one-to-one-ADAT.png", "one-to-one-HWAM.png"]


def test_california_in_memory_gives_what_the_directory_gives(california):
    obs = observed.read_csv(california / "observed.csv")
    from_dir = evaluate.read_simulated(california / "runs")
    assert len(from_dir.measured) == 0  # the example has no measured-data file
    a = evaluate.evaluate(obs, from_dir.summary, from_dir.daily)
    b = evaluate.evaluate(obs, pd.read_csv(california / "runs" / "summary.csv", dtype={"name": str}))
    pd.testing.assert_frame_equal(a.statistics, b.statistics)

"""paddy.simulate and paddy.simulate_many on the bundled example: the forms
an experiment, its fields and its weather may take; the batch's keys and
values, with the batch's own results; errors as ModelError with the
program's text, and bad arguments as TypeError and ValueError; a table of
runs on threads, from two Python threads at once."""

import csv
import datetime as dt
import inspect
import pickle
import shutil
import subprocess
import threading

import numpy as np
import pandas as pd
import pytest

from conftest import EXAMPLE, EXPERIMENT, ROOT, program
import paddy
from paddy import model as paddy_model

PATH = EXAMPLE / EXPERIMENT


@pytest.fixture(scope="module")
def base(model):
    return paddy.Inputs.from_files(PATH)


def _same_seasons(a: pd.DataFrame, b: pd.DataFrame):
    pd.testing.assert_frame_equal(a.reset_index(drop=True), b.reset_index(drop=True), check_exact=True)


def test_an_experiment_as_a_path_a_text_or_inputs(base):
    season = paddy.simulate(PATH)
    assert season.summary["HWAM"].tolist() == [7110]  # bench/seasons.sh's signature
    files = {p.name: p for p in EXAMPLE.iterdir() if p.name != EXPERIMENT}
    for other in (
        paddy.simulate(str(PATH)),
        paddy.simulate(base),
        paddy.simulate((EXPERIMENT, PATH.read_text(encoding="latin-1")), files=files),
        paddy.simulate(paddy.Inputs.from_text(EXPERIMENT, PATH.read_bytes(), files)),
        paddy.simulate(EXAMPLE / "TLDS0101.toml"),
    ):
        _same_seasons(other.summary.drop(columns="FNAM"), season.summary.drop(columns="FNAM"))
    assert base.name == EXPERIMENT and base.text == PATH.read_text(encoding="latin-1")
    assert base.files().query("what == 'weather, year 1'")["present"].tolist() == [True]


def test_the_batchs_keys_and_values_give_the_batchs_seasons(base, tmp_path):
    """A run table through paddy batch and through simulate_many: the same
    seasons, row by row; the Python forms of the values (dates, numbers)
    mean what the cells mean."""
    rows = [
        {"name": "iso", "planting.date": "2001-02-01", "fertilizer.1.amount": "30"},
        {"name": "yyddd", "planting.date": "01040", "shift.days": "-5", "fertilizer.1.amount": "90"},
        {"name": "yyyy-ddd", "planting.date": "2001-035"},
        {"name": "shifted", "shift.days": "15"},
        {"name": "before", "planting.date": "2001-01-20"},  # before the first day: the run fails
    ]
    work = tmp_path / "batch"
    shutil.copytree(EXAMPLE, work, symlinks=False)
    keys = ["name", "planting.date", "shift.days", "fertilizer.1.amount"]
    rows = [{k: r.get(k, "") for k in keys} for r in rows]  # the table's cells, empty where not given
    with open(work / "runs.csv", "w", newline="") as f:
        w = csv.DictWriter(f, keys)
        w.writeheader()
        w.writerows(rows)
    subprocess.run([str(program()), "batch", EXPERIMENT, "runs.csv", "--jobs", "2"], cwd=work,
                   stdin=subprocess.DEVNULL, capture_output=True)
    batch = pd.read_csv(work / "runs" / "summary.csv", dtype=str, keep_default_na=False)
    assert batch["name"].tolist() == [r["name"] for r in rows] and (batch["status"] == "ok").sum() == 4

    ours = paddy.simulate_many(base, rows, jobs=3)
    assert ours["name"].tolist() == [r["name"] for r in rows]
    assert list(ours.columns[:5]) == keys + ["error"]
    numbers = ["SDAT", "PDAT", "MDAT", "HWAM", "CWAM", "NICM", "IRCM", "H#UM"]
    for (_, b), (_, o) in zip(batch.iterrows(), ours.iterrows()):
        if b["status"] != "ok":
            assert o["error"] == b["reason"], b["name"]
            assert o[numbers[3:]].isna().all()
            continue
        assert pd.isna(o["error"])
        for code in numbers:
            v = o[code]
            mine = int(f"{v.year % 100:02d}{v.dayofyear:03d}") if isinstance(v, pd.Timestamp) else v
            assert float(mine) == float(b[code]), (b["name"], code)
    # The same through simulate(set=...), with the values as Python gives them.
    forms = {
        "iso": {"planting.date": dt.date(2001, 2, 1), "fertilizer.1.amount": 30},
        "yyddd": {"planting.date": 1040, "shift.days": -5.0, "fertilizer.1.amount": np.int64(90)},
        "yyyy-ddd": {"planting.date": pd.Timestamp("2001-02-04"), "fertilizer.2.amount": None},
        "shifted": {"shift.days": np.int32(15), "planting.date": float("nan")},
    }
    for name, fields in forms.items():
        season = paddy.simulate(base, set=fields)
        _same_seasons(season.summary, ours[ours["name"] == name].iloc[:, 5:])


def test_errors_raise_model_error_with_the_programs_text(base, tmp_path):
    """Each a fault the program reports: the error carries its parts, and
    str(e) is what the program prints for it."""
    text = PATH.read_text(encoding="latin-1")
    files = {p.name: p for p in EXAMPLE.iterdir() if p.name != EXPERIMENT}
    damaged = text.replace("TLOW0101.WTH", "TLOX0101.WTH")  # a weather file that is not there
    cases = [
        ("a missing weather file", (EXPERIMENT, damaged), {}, "TLDS0101.RIX"),
        ("a damaged experiment", (EXPERIMENT, text[: len(text) // 3]), {}, "TLDS0101.RIX"),
        ("a key of no field", PATH, {"planting.no_such_field": 1}, None),
        ("a value that does not fit", PATH, {"planting.plant_population": 1e9}, None),
    ]
    for what, experiment, fields, file in cases:
        with pytest.raises(paddy.ModelError) as caught:
            paddy.simulate(experiment, set=fields, files=files if isinstance(experiment, tuple) else None)
        e = caught.value
        assert e.key and e.number and e.text.strip(), what
        assert str(e) == e.text and e.reason.startswith(f"{e.key} {e.number}: "), what
        assert pickle.loads(pickle.dumps(e)).reason == e.reason
        if file is None:
            assert e.key == "TOML" and "planting." in e.field, what
            continue
        run = tmp_path / what.replace(" ", "-")
        run.mkdir()
        (run / file).write_text(experiment[1], encoding="latin-1")
        for p in EXAMPLE.iterdir():
            if p.name != file:
                shutil.copy(p, run / p.name)
        done = subprocess.run([str(program()), file, "I", "N", "1"], cwd=run, stdin=subprocess.DEVNULL,
                              capture_output=True)
        assert done.returncode == 99, what
        assert str(e) in done.stdout.decode("latin-1"), what
        assert e.season is not None and done.stdout.decode("latin-1").startswith(e.season.console), what


@pytest.mark.parametrize(
    "call, error, words",
    [
        (lambda: paddy.simulate(42), TypeError, "the experiment is a path"),
        (lambda: paddy.simulate("no/such/file.RIX"), ValueError, "no such experiment file"),
        (lambda: paddy.simulate("*EXP.DETAILS\nline two\n"), ValueError, "needs its name"),
        (lambda: paddy.simulate(PATH, set={"planting.date": object()}), TypeError, "is no value of a field"),
        (lambda: paddy.simulate(PATH, set={1: 2}), TypeError, "a field's key is a str"),
        (lambda: paddy.simulate(PATH, set={"planting.date": dt.datetime(2001, 2, 1, 12)}), ValueError,
         "a time of day"),
        (lambda: paddy.simulate(PATH, daily=["NOPE"]), ValueError, "no daily file prints the code 'NOPE'"),
        (lambda: paddy.simulate(PATH, daily=[1]), TypeError, "codes are str"),
        (lambda: paddy.simulate(PATH, daily=["DATE"]), ValueError, "a column of the table itself"),
        (lambda: paddy.simulate(PATH, mode="XY"), ValueError, "run mode letters"),
        (lambda: paddy.simulate(PATH, interval=-1), ValueError, "interval"),
        (lambda: paddy.simulate(PATH, outputs=3), TypeError, "outputs"),
        (lambda: paddy.simulate(PATH, files=["x"]), TypeError, "files are given as a dict"),
        (lambda: paddy.simulate(PATH, files={"X.SPE": 3}), TypeError, "a path or a file's text"),
        (lambda: paddy.simulate(PATH, weather=pd.DataFrame({"date": ["2001-01-01"], "tmax": [30.0]})), ValueError,
         "no column for the solar radiation"),
        (lambda: paddy.simulate(PATH, weather=pd.DataFrame({"date": ["2001-13-01"], "srad": [1.0], "tmax": [30.0],
                                                            "tmin": [20.0], "rain": [0.0]})), ValueError,
         "row 0, column date: '2001-13-01' is not a date"),
        (lambda: paddy.simulate(PATH, weather=EXAMPLE / "TLOW0101.WTH", station={"latitude": 1, "longitude": 2}),
         ValueError, "a table of days only"),
        (lambda: paddy.simulate_many(PATH, "a.csv"), TypeError, "a DataFrame or a list of dicts"),
        (lambda: paddy.simulate_many(PATH, [{"name": "a"}, {"name": "a"}]), ValueError, "the name 'a' of row 1"),
        (lambda: paddy.simulate_many(PATH, [{}], jobs=0), ValueError, "jobs"),
        (lambda: paddy.simulate_many(PATH, [3]), TypeError, "row 1 is a int"),
    ],
)
def test_bad_arguments_are_python_errors(model, call, error, words):
    with pytest.raises(error, match=None) as caught:
        call()
    assert words in str(caught.value)


def _weather_frame():
    days = paddy.weather.read(EXAMPLE / "TLOW0101.WTH")
    assert days.attrs["station"]["latitude"] == pytest.approx(14.18)
    return days


def test_weather_as_a_table_of_days(base, tmp_path):
    season = paddy.simulate(base, daily=["LAID", "SRAA"])
    days = _weather_frame()
    # A weather file's table, as paddy.weather reads it, is the file.
    for weather in (days, days.drop(columns=["PAR", "EVAP"]), days.rename(columns=str.lower).set_index("date"), EXAMPLE / "TLOW0101.WTH",
                    (EXAMPLE / "TLOW0101.WTH").read_text(encoding="latin-1")):
        other = paddy.simulate(base, weather=weather, daily=["LAID", "SRAA"])
        _same_seasons(other.summary, season.summary)
        pd.testing.assert_frame_equal(other.daily, season.daily)
    # The station from a dict; tav and amp from the days when not given.
    st = days.attrs["station"]
    bare = days.copy()
    bare.attrs = {}
    given = paddy.simulate(base, weather=bare, station={k: st[k] for k in ("latitude", "longitude", "tav", "amp",
                                                                           "elevation", "co2")})
    _same_seasons(given.summary, season.summary)
    with pytest.raises(ValueError, match="needs its station"):
        paddy.simulate((EXPERIMENT, PATH.read_text()), weather=bare)
    warmer = paddy.simulate(base, weather=days.assign(TMAX=days.TMAX + 3, TMIN=days.TMIN + 3))
    assert warmer.summary["MDAT"][0] < season.summary["MDAT"][0]
    # Faults of a day are the model's, naming the day.
    for change, number, words in [
        (lambda d: d.assign(TMAX=d.TMAX.where(d.index != 40)), 6002,
         "maximum temperature is not a number"),
        (lambda d: d.drop(index=50), 2, "a gap"),
        (lambda d: d.assign(RAIN=d.RAIN.where(d.index != 60, -1.0)), 3, "rain below 0"),
    ]:
        with pytest.raises(paddy.ModelError) as caught:
            paddy.simulate(base, weather=change(days))
        assert caught.value.key == "IPWTH" and caught.value.number == number
        assert words in caught.value.field and "2001-" in caught.value.text


def test_a_table_of_several_years_is_one_weather_file_a_year(base, tmp_path):
    """A season moved across the year end reads the next year's file; a table
    of both years gives it each year's part, as paddy.weather.write writes
    them for the program."""
    days = _weather_frame().rename(columns=str.lower)
    second = days.assign(date=days["date"] + pd.DateOffset(years=1))
    second = second[second["date"].dt.year == 2002]
    both = pd.concat([days, second], ignore_index=True)
    st = days.attrs["station"]
    work = tmp_path / "run"
    shutil.copytree(EXAMPLE, work)
    (work / "TLOW0101.WTH").unlink()
    written = paddy.weather.write(both, "TLOW", st["latitude"], st["longitude"], st["elevation"], out=work,
                                  tav=st["tav"], amp=st["amp"], co2=st["co2"])
    assert [p.name for p in written.files] == ["TLOW0101.WTH", "TLOW0201.WTH"]
    fields = {"shift.days": 320}  # transplanted in mid-December, harvested in 2002
    expected = paddy.simulate(work / EXPERIMENT, set=fields, daily=["LAID"])
    assert expected.summary["HDAT"][0].year == 2002
    both.attrs["station"] = st
    season = paddy.simulate(base, weather=both, set=fields, daily=["LAID"])
    _same_seasons(season.summary, expected.summary)
    pd.testing.assert_frame_equal(season.daily, expected.daily)
    with pytest.raises(paddy.ModelError) as caught:  # without 2002 the season runs out of weather
        paddy.simulate(base, weather=days, set=fields)
    assert "TLOW0201.WTH" in str(caught.value)


def test_simulate_many_is_each_row_simulated(base):
    rows = pd.DataFrame({
        "name": ["early", "base", "late", "before", "rich"],
        "shift.days": [-10, 0, 20, np.nan, np.nan],
        "planting.date": [None, None, None, "2001-01-20", None],
        "fertilizer.1.amount": [np.nan, np.nan, np.nan, np.nan, 90],
    })
    summary, daily = paddy.simulate_many(base, rows, jobs=4, daily=["LAID", "GWAD"])
    assert summary["name"].tolist() == rows["name"].tolist()
    assert summary.loc[3, "error"].startswith("IPWTH 6001") and summary["error"].isna().sum() == 4
    assert isinstance(summary.attrs["errors"]["before"], paddy.ModelError)
    assert summary["shift.days"].tolist()[:3] == [-10, 0, 20]
    assert daily.columns.tolist() == ["name", "run", "DATE", "LAID", "GWAD"]
    for i, row in rows.iterrows():
        fields = {k: v for k, v in row.items() if k != "name"}
        if row["name"] == "before":
            with pytest.raises(paddy.ModelError):
                paddy.simulate(base, set=fields)
            continue
        one = paddy.simulate(base, set=fields, daily=["LAID", "GWAD"])
        _same_seasons(summary.iloc[[i], 5:], one.summary)
        mine = daily[daily["name"] == row["name"]].drop(columns=["name", "run"]).reset_index(drop=True)
        pd.testing.assert_frame_equal(mine, one.daily)
    # One thread or many, the same table.
    alone = paddy.simulate_many(base, rows, jobs=1)
    pd.testing.assert_frame_equal(alone, summary)


def test_a_sequence_of_years_has_a_row_per_year(model):
    folder = ROOT / "examples" / "generated"
    experiment = next(folder.glob("*.RIX"))
    season = paddy.simulate(experiment, daily=["LAID"])
    assert len(season.summary) == 3 and season.daily["run"].unique().tolist() == [1, 2, 3]
    summary, daily = paddy.simulate_many(experiment, [{"name": "a"}, {"name": "b"}], daily=["LAID"])
    assert summary["name"].tolist() == ["a"] * 3 + ["b"] * 3
    _same_seasons(summary.iloc[:3, 2:], season.summary)
    pd.testing.assert_frame_equal(daily[daily["name"] == "b"].drop(columns="name").reset_index(drop=True),
                                  season.daily)


def test_two_python_threads_at_once(base):
    """simulate_many releases the GIL: two Python threads run their tables at
    once, each getting the results of a run alone."""
    rows = [{"shift.days": d, "fertilizer.1.amount": 30 + d % 60} for d in range(-30, 30)]
    rows.append({"planting.date": "2001-01-20"})  # an error among them
    expected = paddy.simulate_many(base, rows, jobs=1, daily=["LAID"])
    results, failures = [None, None], []

    def work(k):
        try:
            results[k] = paddy.simulate_many(base, rows, jobs=4, daily=["LAID"])
        except BaseException as e:  # noqa: BLE001 - reported below
            failures.append(e)

    threads = [threading.Thread(target=work, args=(k,)) for k in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert not failures
    for summary, daily in results:
        pd.testing.assert_frame_equal(summary, expected[0])
        pd.testing.assert_frame_equal(daily, expected[1])


def test_every_public_call_has_a_docstring_with_an_example(model):
    calls = [getattr(paddy_model, name) for name in paddy_model.__all__]
    for cls in (paddy.Inputs, paddy.ModelError):
        calls += [m for n, m in vars(cls).items() if not n.startswith("_") and (callable(m) or isinstance(
            m, (property, classmethod, staticmethod)))]
    for call in calls:
        f = call.__func__ if isinstance(call, (classmethod, staticmethod)) else call
        f = f.fget if isinstance(f, property) else f
        doc = inspect.getdoc(f) or ""
        assert ">>> " in doc, f"{getattr(f, '__qualname__', f)} has no example in its docstring"
    assert paddy.simulate is paddy_model.simulate and paddy.ModelError is paddy_model.ModelError

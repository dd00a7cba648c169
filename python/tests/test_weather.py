"""paddy.weather and paddy-weather: the files it writes are the files the
program reads, they give the data back, every bad input is refused with its
row and column and nothing written, gaps are filled only when asked, the
solar terms match FAO-56's worked examples, gridded NetCDF data come from
the cell nearest the station, and the California example's inputs are what
its scripts make."""

import io
import math
import shutil
import subprocess
import sys
from contextlib import redirect_stderr, redirect_stdout

import numpy as np
import pandas as pd
import pytest

from paddy import weather
from conftest import EXAMPLE, ROOT, program

# Debian's netCDF4 warns on import that it was built against another numpy.
pytestmark = pytest.mark.filterwarnings("ignore:numpy.ndarray size changed")

CALIFORNIA = ROOT / "examples" / "california"
HEADER = "date,tmax,tmin,rain,srad"
# Five days of early May at 39.5 N, where the extraterrestrial radiation is
# about 39 MJ/m2/day.
GOOD = [
    "2005-05-01,25.0,10.0,0.0,25.0",
    "2005-05-02,26.0,11.0,2.5,24.0",
    "2005-05-03,27.0,12.0,0.0,26.0",
    "2005-05-04,28.0,11.5,0.0,27.0",
    "2005-05-05,24.0,9.0,10.0,12.0",
]


def run_main(*args):
    out, err = io.StringIO(), io.StringIO()
    with redirect_stdout(out), redirect_stderr(err):
        status = weather.main([str(a) for a in args])
    return status, out.getvalue(), err.getvalue()


def csv_file(tmp_path, rows, header=HEADER, name="station.csv"):
    path = tmp_path / name
    path.write_text("\n".join([header] + rows) + "\n")
    return path


def station_args(out):
    return ["--station", "TEST", "--latitude", "39.5", "--longitude", "-121.7", "--out", out]


def some_years(first="2004-11-01", last="2006-02-28", seed=1):
    """Plausible daily data with every optional quantity, a few of them missing."""
    days = pd.date_range(first, last, freq="D")
    rng = np.random.default_rng(seed)
    season = np.cos(2 * np.pi * (days.dayofyear.to_numpy() - 200) / 365)
    tmax = 22 + 10 * season + rng.normal(0, 2, len(days))
    tmin = tmax - rng.uniform(5, 15, len(days))
    ra = weather.extraterrestrial(39.5, days.dayofyear.to_numpy())
    data = pd.DataFrame({
        "date": days,
        "tmax": tmax.round(2),
        "tmin": tmin.round(2),
        "rain": np.where(rng.random(len(days)) < 0.3, rng.gamma(1, 8, len(days)), 0).round(2),
        "srad": (ra * rng.uniform(0.2, 0.75, len(days))).round(2),
        "dewpoint": (tmin - rng.uniform(0, 4, len(days))).round(2),
        "wind": rng.uniform(40, 300, len(days)).round(1),
        "par": (ra * 0.9).round(2),
    })
    data.loc[10:12, "dewpoint"] = np.nan
    data.loc[40, "wind"] = np.nan
    return data


# ------------------------------------------------------------------ round trip


def test_round_trip_gives_the_data_back_within_the_files_decimals(tmp_path):
    data = some_years()
    done = weather.write(data, "TEST", 39.5, -121.7, 28, out=tmp_path, co2=380)
    assert [f.name for f in done.files] == ["TEST0401.WTH", "TEST0501.WTH", "TEST0601.WTH"]
    back = pd.concat([weather.read(f) for f in done.files], ignore_index=True)
    assert list(back["DATE"]) == list(data["date"])
    for q, code, within in [("tmax", "TMAX", 0.05), ("tmin", "TMIN", 0.05), ("rain", "RAIN", 0.05),
                            ("srad", "SRAD", 0.05), ("dewpoint", "DEWP", 0.05), ("wind", "WIND", 0.5),
                            ("par", "PAR", 0.05)]:
        given, got = data[q].to_numpy(), back[code].to_numpy()
        assert np.array_equal(np.isnan(given), np.isnan(got)), q
        ok = ~np.isnan(given)
        assert np.abs(given[ok] - got[ok]).max() <= within + 1e-9, q
    assert back["EVAP"].isna().all()
    st = weather.read(done.files[1]).attrs["station"]
    assert st == {"id": "TEST", "latitude": 39.5, "longitude": -121.7, "elevation": 28, "tav": st["tav"],
                  "amp": st["amp"], "ref_height": 1.5, "wind_height": 2.0, "co2": 380}


def test_station_line_holds_the_mean_and_the_range_of_the_monthly_means(tmp_path):
    # Two years in which every day of month m has a mean temperature of 10 + m:
    # monthly means 11..22, so an annual mean of 16.5 and an amplitude of 11.
    days = pd.date_range("2005-01-01", "2006-12-31", freq="D")
    mean = 10.0 + days.month
    data = pd.DataFrame({"date": days, "tmax": mean + 5, "tmin": mean - 5, "rain": 0.0, "srad": 5.0})
    done = weather.write(data, "MEAN", 39.5, -121.7, out=tmp_path)
    assert done.notes[0].startswith("no dew point")
    line = done.files[0].read_text().splitlines()[4]
    assert line == "  MEAN   39.500 -121.700   -99  16.5  11.0   1.5   2.0   -99"
    short = weather.write(data.iloc[:90], "MEAN", 39.5, -121.7, out=tmp_path / "short")
    assert "cover 3 of the 12 months" in short.notes[0]


def test_the_file_is_laid_out_as_the_program_reads_it(tmp_path):
    data = pd.DataFrame({
        "date": pd.to_datetime(["1999-12-31", "2000-01-01"]),
        "tmax": [5.04, 0.25], "tmin": [-10.55, -0.25], "rain": [0.0, 1234.5],
        "srad": [3.25, 4.0], "dewpoint": [-12.0, np.nan], "wind": [0.4, 86.5], "par": [np.nan, 7.0],
    })
    done = weather.write(data, "ABCD", -33.25, 151.125, 5, out=tmp_path, tav=17.55, amp=8.0, ref_height=2.0,
                         co2=370)
    assert [f.name for f in done.files] == ["ABCD9901.WTH", "ABCD0001.WTH"]
    lines = done.files[1].read_text().splitlines()
    # Values rounded half away from zero; a value too wide for one decimal
    # gets none; missing values -99; wind run without decimals.
    assert lines[4:] == [
        "  ABCD  -33.250  151.125     5  17.6   8.0   2.0   2.0   370",
        "@DATE  SRAD  TMAX  TMIN  RAIN  DEWP  WIND   PAR  EVAP",
        "00001   4.0   0.3  -0.3 1235. -99.0    87   7.0 -99.0",
    ]
    assert done.files[0].read_text().splitlines()[-1] == "99365   3.3   5.0 -10.6   0.0 -12.0     0 -99.0 -99.0"
    assert lines[0].startswith("*") and all(line[0] in "!@" for line in lines[1:4])
    assert any("wind missing or 0" in n for n in done.notes)
    assert any("dew point missing or at or below 0" in n for n in done.notes)


def test_the_program_runs_the_same_season_on_a_file_written_from_the_bundled_weather(tmp_path):
    paddy = program()
    given = weather.read(EXAMPLE / "TLOW0101.WTH")
    st = given.attrs["station"]
    data = given.rename(columns={"DATE": "date", "DEWP": "dewpoint"}).drop(columns=["EVAP"])
    outputs = {}
    for name, make in [("given", None), ("written", data)]:
        d = tmp_path / name
        shutil.copytree(EXAMPLE, d)
        if make is not None:
            (d / "TLOW0101.WTH").unlink()
            weather.write(make, "TLOW", st["latitude"], st["longitude"], st["elevation"], out=d, tav=st["tav"],
                          amp=st["amp"], ref_height=st["ref_height"], wind_height=st["wind_height"], co2=st["co2"])
        subprocess.run([str(paddy), "TLDS0101.RIX", "I", "N", "1"], cwd=d, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, check=True)
        outputs[name] = {f: (d / f).read_bytes() for f in ("GROWTH.OUT", "WATER.OUT", "NITROGEN.OUT", "SUMMARY.OUT")}
    assert outputs["written"] == outputs["given"]


# ------------------------------------------------------------------ refusals


def replaced(row, column, value):
    rows = [r.split(",") for r in GOOD]
    rows[row][HEADER.split(",").index(column)] = value
    return [",".join(r) for r in rows]


REFUSED = [
    # rows (the header is line 1), extra options, where, what
    (GOOD[:2] + GOOD[3:], [], "line 4, column date", "1 day missing before 2005-05-04 (2005-05-03)"),
    (GOOD[:3] + [GOOD[2]] + GOOD[3:], [], "line 5, column date", "2005-05-03 again, the date of line 4"),
    (GOOD[:2] + [GOOD[3], GOOD[2]], [], "line 5, column date", "comes after 2005-05-04"),
    (replaced(1, "date", "02/05/2005"), [], "line 3, column date", "'02/05/2005' is not a date YYYY-MM-DD"),
    (replaced(2, "tmin", "29.5"), [], "line 4, column tmin", "minimum 29.5 °C above the maximum 27 °C"),
    (replaced(2, "tmin", "26.96"), [], "line 4, column tmin", "both 27.0 °C at the file's one decimal"),
    (replaced(3, "rain", "-1"), [], "line 5, column rain", "negative rain"),
    (replaced(3, "rain", "2500"), [], "line 5, column rain", "outside the physical range 0..2000 mm"),
    (replaced(4, "tmax", "75"), [], "line 6, column tmax", "outside the physical range -90..60 °C"),
    (replaced(1, "srad", "38"), [], "line 3, column srad", "above the clear-sky limit 34.15 at 39.5° on 2005-05-02"),
    (replaced(1, "srad", "0.04"), [], "line 3, column srad", "needs at least 0.1"),
    (replaced(1, "tmax", "abc"), [], "line 3, column tmax", "'abc' is not a number"),
    (replaced(1, "tmax", ""), [], "line 3, column tmax", "no value; give one, or --fill"),
    (replaced(0, "tmax", ""), ["--fill"], "line 2, column tmax", "interpolates only between days with values"),
    ([",".join(r.split(",")[:4] + [str(float(r.split(",")[4]) / 0.0864)]) for r in GOOD], [],
     "column srad", "looks like W/m² (the day's mean); if so, give --radiation-unit W/m2"),
    ([",".join([r.split(",")[0]] + [str(float(v) + 273.15) for v in r.split(",")[1:3]] + r.split(",")[3:])
      for r in GOOD], [], "column tmax", "looks like kelvin; if so, give --temperature-unit K"),
    ([",".join([r.split(",")[0]] + [str(float(v) * 1.8 + 32) for v in r.split(",")[1:3]] + r.split(",")[3:])
      for r in GOOD], [], "column tmax", "looks like °F; if so, give --temperature-unit F"),
    (GOOD, ["--rain", "precip"], "station.csv", "no column 'precip' (given for the rain)"),
]


@pytest.mark.parametrize("rows, options, where, what", REFUSED)
def test_bad_data_are_refused_with_row_and_column_and_nothing_written(tmp_path, rows, options, where, what):
    path = csv_file(tmp_path, rows)
    out = tmp_path / "out"
    status, stdout, err = run_main(path, *station_args(out), *options)
    assert status == 1 and stdout == ""
    assert err.startswith(f"paddy-weather: {path}") and where in err and what in err, err
    assert not out.exists() or not any(out.iterdir())


@pytest.mark.parametrize(
    "header, rows, options, what",
    [
        ("date,tmax,tmin,rain,srad,dewpoint", [r + ",12.0" for r in GOOD[:2]] + [GOOD[2] + ",27.5"], [],
         "line 4, column dewpoint: dew point 27.5 °C above the maximum temperature"),
        ("date,tmax,tmin,rain,sunshine", [r[:-4] + "12.0" for r in GOOD[:3]] + [GOOD[3][:-4] + "15.0"], [],
         "line 5, column sunshine: 15 h of sunshine, outside 0..13.8 h, the day length at 39.5° on 2005-05-04"),
        ("date,tmax,tmin,rain,srad,wind", [r + ",2.5" for r in GOOD], [],
         "column wind: the wind run (median 2.5, largest 2.5) cannot be in km/day: it looks like a speed in m/s"),
        ("date,tmax,tmin,srad", [",".join(r.split(",")[:3] + r.split(",")[4:]) for r in GOOD], [],
         "no column for the rain: name it with --rain (or --no-rain when the data hold none)"),
        ("date,tmax,tmin,rain", [r.rsplit(",", 1)[0] for r in GOOD], [], "radiation or the sunshine hours"),
        ("date,tmax_C,tmax_F,tmin,rain,srad", [r.replace(",", ",70,", 1) for r in GOOD], [],
         "columns tmax_C, tmax_F could all be the maximum temperature; say which with --tmax"),
        ("date,tmax,tmin,rain,srad", [GOOD[0], GOOD[1] + ",9"], [], "line 3: 6 cells where the header names 5"),
    ],
)
def test_missing_columns_and_quantities_that_cannot_be(tmp_path, header, rows, options, what):
    path = csv_file(tmp_path, rows, header)
    status, _, err = run_main(path, *station_args(tmp_path / "out"), *options)
    assert status == 1 and what in err, err
    assert not (tmp_path / "out").exists() or not any((tmp_path / "out").iterdir())


def test_a_refused_year_leaves_every_year_unwritten(tmp_path):
    data = some_years()
    data.loc[len(data) - 3, "rain"] = -5  # a fault in the last year
    out = tmp_path / "out"
    out.mkdir()
    (out / "TEST0401.WTH").write_text("an older file\n")
    row = len(data) - 3
    with pytest.raises(weather.WeatherError, match=rf"data row {row} \(index {row}\), column rain: negative rain"):
        weather.write(data, "TEST", 39.5, -121.7, out=out)
    assert sorted(p.name for p in out.iterdir()) == ["TEST0401.WTH"]
    assert (out / "TEST0401.WTH").read_text() == "an older file\n"


def test_a_year_that_cannot_be_written_leaves_no_year_written(tmp_path):
    out = tmp_path / "out"
    (out / "TEST0501.WTH.tmp").mkdir(parents=True)  # the second year's temporary cannot be opened
    path = tmp_path / "data.csv"
    some_years().to_csv(path, index=False)
    status, stdout, err = run_main(path, *station_args(out))
    assert status == 1 and stdout == "" and "TEST0501.WTH.tmp" in err
    assert sorted(p.name for p in out.iterdir()) == ["TEST0501.WTH.tmp"]


# ------------------------------------------------------------------ filling


def test_fill_interpolates_missing_days_and_empty_cells_and_says_which(tmp_path):
    rows = [GOOD[0], GOOD[1].replace(",11.0,", ",,"), GOOD[4].replace("2005-05-05", "2005-05-04")]
    rows.append("2005-05-05,30.0,15.0,4.0,30.0")
    path = csv_file(tmp_path, rows)
    status, out, err = run_main(path, *station_args(tmp_path), "--fill")
    assert status == 0, err
    assert " Filled 1 missing days by linear interpolation: 2005-05-03" in out
    assert f"Filled 1 empty cells by linear interpolation: {path} line 3, column tmin" in out
    days = weather.read(tmp_path / "TEST0501.WTH")
    # The minimum of days 2 and 3 lies on the line from 10.0 (day 1) to 9.0
    # (day 4); day 3 is the mean of days 2 and 4 in the other columns.
    assert days["TMIN"].tolist()[:4] == [10.0, 9.7, 9.3, 9.0]
    assert days.loc[2, ["TMAX", "RAIN", "SRAD"]].tolist() == [25.0, 6.3, 18.0]


def test_without_rain_in_the_data_every_day_gets_none(tmp_path):
    rows = [",".join(r.split(",")[:3] + r.split(",")[4:]) for r in GOOD]
    path = csv_file(tmp_path, rows, "date,tmax,tmin,srad")
    status, out, _ = run_main(path, *station_args(tmp_path), "--no-rain")
    assert status == 0 and "0 mm written on every day" in out
    assert (weather.read(tmp_path / "TEST0501.WTH")["RAIN"] == 0).all()


# ------------------------------------------------------------------ units, sun


def test_solar_terms_match_the_fao56_worked_examples():
    # FAO-56 examples 8 and 9: 20 S on 3 September (day 246), Ra 32.2
    # MJ/m2/day and N 11.7 h. Example 10: Rio de Janeiro (22.90 S) on 15 May
    # (day 135) with 7.1 h of sunshine: Rs 14.5 MJ/m2/day.
    assert weather.extraterrestrial(-20, [246])[0] == pytest.approx(32.2, abs=0.05)
    assert weather.day_length(-20, [246])[0] == pytest.approx(11.7, abs=0.05)
    assert weather.angstrom([7.1], -22.9, [135])[0] == pytest.approx(14.5, abs=0.05)


def test_sunshine_becomes_radiation_and_units_are_converted(tmp_path):
    rows = ["2005-06-01,86.0,50.0,0.5,9.0", "2005-06-02,88.0,50.0,0.5,9.0"]
    path = csv_file(tmp_path, rows, "date,tmax,tmin,rain,sunshine")
    status, out, err = run_main(path, *station_args(tmp_path), "--temperature-unit", "F", "--rain-unit", "in",
                                "--angstrom", "0.2", "0.6")
    assert status == 0, err
    days = weather.read(tmp_path / "TEST0501.WTH")
    assert days["TMAX"].tolist() == [30.0, 31.1] and days["TMIN"].tolist() == [10.0, 10.0]
    assert days["RAIN"].tolist() == [12.7, 12.7]
    expected = weather.angstrom([9.0], 39.5, [152], 0.2, 0.6)[0]  # the relation itself is checked above
    assert days["SRAD"][0] == pytest.approx(expected, abs=0.05)
    assert "radiation from the sunshine hours" in out


# ------------------------------------------------------------------ NetCDF


def grid(tmp_path, values=None, units=None):
    """A CF file of 2 x 3 cells and 40 days: each cell's values differ."""
    import xarray as xr  # tools/setup installs it and netCDF4
    days = pd.date_range("2005-06-01", periods=40, freq="D")
    lat, lon = np.array([39.0, 39.5]), np.array([237.5, 238.0, 238.5])  # 0..360 longitudes
    cell = np.arange(6).reshape(2, 3)[None, :, :]
    t = np.arange(40)[:, None, None]
    v = {
        "tasmax": (303.15 + cell + 0.1 * (t % 5), "K"),
        "tasmin": (288.15 + cell - 0.1 * (t % 3), "K"),
        "pr": (np.where(t % 7 == 0, 5 / 86400, 0.0) + 0 * cell, "kg m-2 s-1"),
        "rsds": (250.0 + 10 * cell + 0 * t, "W m-2"),
    }
    v.update(values or {})
    ds = xr.Dataset(
        {k: (("time", "lat", "lon"), a, {"units": (units or {}).get(k, u)}) for k, (a, u) in v.items()},
        coords={"time": days, "lat": ("lat", lat, {"units": "degrees_north"}),
                "lon": ("lon", lon, {"units": "degrees_east"})},
    )
    path = tmp_path / "grid.nc"
    ds.to_netcdf(path)
    return path


def test_gridded_data_come_from_the_nearest_cell_in_the_files_units(tmp_path):
    path = grid(tmp_path)
    # 39.4 N, 121.55 W is nearest the cell at 39.5 N, 238.5 E: cell (1, 2),
    # number 5, so tmax 35.0 + 0.1 (t mod 5), radiation 300 W/m2.
    status, out, err = run_main(path, "--station", "GRID", "--lat", "39.4", "--lon", "-121.55", "--out", tmp_path)
    assert status == 0, err
    assert "tasmax as tmax" in out and "Station GRID at 39.500, -121.500" in out
    days = weather.read(tmp_path / "GRID0501.WTH")
    assert len(days) == 40 and days["DATE"][0] == pd.Timestamp("2005-06-01")
    assert days["TMAX"].tolist()[:5] == [35.0, 35.1, 35.2, 35.3, 35.4]
    assert days["TMIN"].tolist()[:3] == [20.0, 19.9, 19.8]
    assert days["SRAD"].unique().tolist() == [25.9]  # 300 W/m2 x 0.0864
    assert days["RAIN"].tolist()[:8] == [5.0, 0, 0, 0, 0, 0, 0, 5.0]
    table = weather.from_netcdf(path, 39.1, -122.4)
    assert table.attrs == {"latitude": 39.0, "longitude": -122.5}
    assert table["tmax"][0] == pytest.approx(30.0)


@pytest.mark.parametrize(
    "variable, units, value, quantity, expected",
    [
        ("tasmax", "K", 303.15, "tmax", 30.0),
        ("tasmax", "degC", 30.0, "tmax", 30.0),
        ("tasmax", "degrees_Celsius", 30.0, "tmax", 30.0),
        ("tasmax", "degF", 86.0, "tmax", 30.0),
        ("rsds", "W m**-2", 100.0, "srad", 8.64),
        ("rsds", "MJ m-2 day-1", 20.0, "srad", 20.0),
        ("rsds", "J m-2", 2.0e7, "srad", 20.0),
        ("pr", "kg m-2 s-1", 1 / 86400, "rain", 1.0),
        ("pr", "mm d-1", 3.0, "rain", 3.0),
        ("pr", "m", 0.004, "rain", 4.0),
    ],
)
def test_cf_units_are_converted_to_the_files_units(tmp_path, variable, units, value, quantity, expected):
    path = grid(tmp_path, {variable: (np.full((40, 2, 3), value), units)})
    assert weather.from_netcdf(path, 39.5, -121.5)[quantity][0] == pytest.approx(expected)


@pytest.mark.parametrize(
    "point, units, values, what",
    [
        (("45.0", "-121.5"), None, None, "45, -121.5 lies outside the grid"),
        (("39.5", "-121.5"), {"rsds": "langley"}, None, "units 'langley' of the solar radiation are not known"),
        (("39.5", "-121.5"), None, {"tasmax": (np.full((40, 2, 3), np.nan), "K"),
                                    "tasmin": (np.full((40, 2, 3), np.nan), "K"),
                                    "pr": (np.full((40, 2, 3), np.nan), "mm"),
                                    "rsds": (np.full((40, 2, 3), np.nan), "W m-2")}, "holds no data"),
        (("39.5", "-121.5"), {"rsds": "1"}, {"rsds": (np.full((40, 2, 3), 400.0), "1")},
         "units '1' of the solar radiation"),
    ],
)
def test_gridded_data_that_cannot_be_used(tmp_path, point, units, values, what):
    path = grid(tmp_path, values, units)
    status, _, err = run_main(path, "--station", "GRID", "--lat", point[0], "--lon", point[1], "--out", tmp_path / "o")
    assert status == 1 and what in err, err
    assert not (tmp_path / "o").exists()


# ------------------------------------------------------------------ reading


@pytest.mark.parametrize(
    "dates, years",
    [
        (["49365", "50001"], [2049, 2050]),  # first in 1950..2049, then within 50 years of the one before
        (["50001", "50002"], [1950, 1950]),
        (["99365", "00001"], [1999, 2000]),
    ],
)
def test_read_dates_by_the_century_rule(tmp_path, dates, years):
    path = tmp_path / "X.WTH"
    lines = ["*WEATHER", "  ABCD   10.000   20.000    10  25.0   3.0   2.0   2.0   380"]
    lines += [f"{d}  10.0  30.0  20.0   0.0  -99.  -99.  -99.  -99." for d in dates]
    path.write_text("\n".join(lines) + "\n")
    assert [d.year for d in weather.read(path)["DATE"]] == years


@pytest.mark.parametrize(
    "body, what",
    [
        (["05366  10.0  30.0  20.0   0.0"], "line 3, columns 1-5: 05366 is not a date YYDDD"),
        (["05001  1O.0  30.0  20.0   0.0"], "line 3, columns 7-11: ' 1O.0' is not a number"),
        (["05001  10.0  30.0  20.0   0.0", "*MORE"], "line 4: a section line among the daily records"),
    ],
)
def test_read_refuses_a_damaged_file_with_its_line(tmp_path, body, what):
    path = tmp_path / "X.WTH"
    path.write_text("\n".join(["*WEATHER", "  ABCD   10.000   20.000    10  25.0   3.0   2.0   2.0   380"] + body))
    with pytest.raises(weather.WeatherError, match=what):
        weather.read(path)


# ------------------------------------------------------------------ command


def test_help_states_the_units():
    status = subprocess.run([sys.executable, "-m", "paddy.weather", "--help"], capture_output=True, text=True,
                            cwd=ROOT / "python")
    assert status.returncode == 0
    for unit in ("MJ/m²/day", "°C", "mm", "km/day", "mol/m²/day", "W/m2", "--fill", "a = 0.25", "FAO-56"):
        assert unit in status.stdout


@pytest.mark.parametrize(
    "content, what",
    [
        (b"", "the file is empty"),
        (b"\xff\xfe\x00\x01binary", "not a text file in UTF-8"),
        (b"CDF\x01 not really", "not a NetCDF file that reads"),
        (None, "no such file"),
    ],
)
def test_the_command_ends_with_a_message_never_a_traceback(tmp_path, content, what):
    path = tmp_path / "in.csv"
    if content is not None:
        path.write_bytes(content)
    r = subprocess.run([sys.executable, "-m", "paddy.weather", str(path), *station_args(tmp_path / "o")],
                       capture_output=True, text=True, cwd=ROOT / "python")
    assert r.returncode == 1 and "Traceback" not in r.stderr and what in r.stderr, r.stderr
    assert r.stderr.startswith("paddy-weather: ")


def test_the_station_code_must_name_a_file(tmp_path):
    status, _, err = run_main(csv_file(tmp_path, GOOD), "--station", "RES", "--lat", "1", "--lon", "1")
    assert status == 1 and "four letters or digits" in err


# ------------------------------------------------------------------ the California example


def test_california_weather_files_are_what_the_script_makes(tmp_path):
    subprocess.run(["sh", str(CALIFORNIA / "make-weather.sh"), str(tmp_path)], check=True, capture_output=True)
    made = sorted(p.name for p in tmp_path.glob("*.WTH"))
    assert made == [f"RESB{y:02d}01.WTH" for y in range(5, 10)]
    for name in made:
        assert (tmp_path / name).read_bytes() == (CALIFORNIA / name).read_bytes(), name
    subprocess.run([sys.executable, str(CALIFORNIA / "trials.py"), "runs", str(tmp_path / "runs.csv")], check=True)
    assert (tmp_path / "runs.csv").read_bytes() == (CALIFORNIA / "runs.csv").read_bytes()
    assert (CALIFORNIA / "data" / "README.md").read_text().startswith("# California rice variety trials")


def test_california_batch_runs_every_m202_planting_to_maturity(tmp_path):
    paddy = program()
    work = tmp_path / "california"
    shutil.copytree(CALIFORNIA, work)
    subprocess.run([str(paddy), "batch", "CAWS0501.RIX", "runs.csv", "--jobs", "2"], cwd=work, check=True,
                   capture_output=True)
    summary = pd.read_csv(work / "runs" / "summary.csv", dtype=str)
    plantings = sorted({d for d in pd.read_csv(CALIFORNIA / "data" / "trials.csv").query("cultivar == 'M202'")
                        ["planting_date"]})
    assert summary["name"].tolist() == plantings and (summary["status"] == "ok").all()
    assert (summary["MDAT"].astype(int) > 0).all() and (summary["HWAM"].astype(int) > 0).all()
    report = subprocess.run([sys.executable, str(CALIFORNIA / "trials.py"), "compare", str(work / "runs")],
                            capture_output=True, text=True, check=True).stdout
    assert report.count("\n2") == len(plantings) and "mean simulated - observed" in report
    assert not math.isnan(float(report.split("observed: heading ")[1].split()[0]))

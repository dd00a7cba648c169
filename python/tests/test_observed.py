"""paddy.observed: the two CSV forms read to the values they hold, each
fault refused with its file, line and column, and the measured-data file
read by the program's rules (both header alignments, days of the year
given their year, units taken to the summary's)."""

import math

import pandas as pd
import pytest

from paddy import observed
from paddy.observed import ObservationError


def write(tmp_path, text, name="obs.csv", encoding="utf-8"):
    path = tmp_path / name
    path.write_bytes(text.encode(encoding))
    return path


# ---------------------------------------------------------------- the CSV forms


def test_one_row_per_run_reads_dates_in_both_forms_and_days_after_planting(tmp_path):
    path = write(
        tmp_path,
        "\ufeffname, ADAT ,MDAT,HWAM,H#AM\r\n"
        '"2005-05-25",2005-08-15,126,8402,\r\n'
        "\r\n"
        "late,81.5,2005-270,-99,23000\r\n",
    )
    obs = observed.read_csv(path)
    got = {(r.name, r.variable): (r.value, r.date) for r in obs.season.itertuples()}
    nat = pd.NaT
    assert set(got) == {("2005-05-25", "ADAT"), ("2005-05-25", "MDAT"), ("2005-05-25", "HWAM"),
                        ("late", "ADAT"), ("late", "MDAT"), ("late", "H#AM")}  # fmt: skip
    assert got[("2005-05-25", "ADAT")][1] == pd.Timestamp("2005-08-15") and math.isnan(got[("2005-05-25", "ADAT")][0])
    assert got[("2005-05-25", "MDAT")][0] == 126 and got[("2005-05-25", "MDAT")][1] is nat
    assert got[("late", "ADAT")][0] == 81.5
    assert got[("late", "MDAT")][1] == pd.Timestamp("2005-09-27")  # day 270 of 2005
    assert got[("late", "H#AM")][0] == 23000
    assert obs.season.set_index(["name", "variable"]).loc[("late", "H#AM"), "where"] == f"{path}, line 4"
    assert len(obs.series) == 0


def test_time_series_read_with_and_without_standard_deviation(tmp_path):
    path = write(
        tmp_path,
        "variable,run,date,value,sd\n"
        "LAID,a,2001-03-01,3.0,0.4\n"
        "CWAD,a,2001-060,4100,\n"
        "SW1D,b,2001-03-01,-99,\n",
    )
    s = observed.read_csv(path).series
    assert list(s["variable"]) == ["LAID", "CWAD"]  # -99 is no observation
    assert list(s["date"]) == [pd.Timestamp("2001-03-01")] * 2
    assert list(s["value"]) == [3.0, 4100.0]
    assert s["sd"].iloc[0] == 0.4 and math.isnan(s["sd"].iloc[1])


WIDE = "name,ADAT,HWAM\na,80,8000\n"
LONG = "run,date,variable,value,sd\na,2001-03-01,LAID,3.0,0.4\n"


@pytest.mark.parametrize(
    "text, where, what",
    [
        ("name,ADAT,HWAMX\na,80,8000\n", "line 1, column 3", "unknown code 'HWAMX'"),
        ("name,LAID\na,3\n", "line 1, column 2", "LAID is a daily value"),
        ("name,PDAT\na,2005-01-01\n", "line 1, column 2", "names the run"),
        ("name,NFXM\na,0\n", "line 1, column 2", "not simulated"),
        ("name,HWAM,HWAM\na,1,2\n", "line 1, column 3", "HWAM is column 2 already"),
        (WIDE + "a,81,8100\n", "line 3, column 1", "run a is on line 2 already"),
        (WIDE + ",81,8100\n", "line 3, column 1", "name is empty"),
        (WIDE + "b,81\n", "line 3", "2 cells, the heading has 3"),
        (WIDE + "b,81,8100,1\n", "line 3", "4 cells"),
        (WIDE + "b,81,8.1 t\n", "line 3, column 3 (HWAM)", "'8.1 t' is not a number"),
        (WIDE + "b,81,nan\n", "line 3, column 3 (HWAM)", "'nan' is not a number"),
        (WIDE + "b,2005-02-30,8000\n", "line 3, column 2 (ADAT)", "neither a date"),
        (WIDE + "b,2005-366,8000\n", "line 3, column 2 (ADAT)", "neither a date"),
        (WIDE + "b,-3,8000\n", "line 3, column 2 (ADAT)", "-3 days after planting"),
        (LONG + "a,2001-03-01,LAID,3.1,\n", "line 3", "run a, 2001-03-01, LAID is on line 2 already"),
        (LONG + "a,2001-03-01,HWAM,3.1,\n", "line 3, column 3 (variable)", "HWAM is a season value"),
        (LONG + "a,2001-03-01,LAIZ,3.1,\n", "line 3, column 3 (variable)", "unknown code 'LAIZ'"),
        (LONG + "a,01060,LAID,3.1,\n", "line 3, column 2 (date)", "'01060' is not a date"),
        (LONG + "a,2001-03-02,LAID,high,\n", "line 3, column 4 (value)", "'high' is not a number"),
        (LONG + "a,2001-03-02,LAID,3.1,-0.2\n", "line 3, column 5 (sd)", "no standard deviation"),
        ("run,date,variable,value,note\n", "line 1, column 5", "unknown column 'note'"),
        ("when,what\n", "line 1", "neither a column 'name'"),
        ('name,HWAM\nb,2\n"a,1\n', "line 3", "a quoted cell that does not end"),
    ],
)
def test_a_fault_is_refused_naming_its_line_and_column(tmp_path, text, where, what):
    path = write(tmp_path, text)
    with pytest.raises(ObservationError) as e:
        observed.read_csv(path)
    message = str(e.value)
    assert message.startswith(f"{path}, {where}") and what in message, message


def test_a_file_that_is_no_text_or_no_file_is_refused(tmp_path):
    with pytest.raises(ObservationError, match="line 2: not UTF-8"):
        observed.read_csv(write(tmp_path, "name,HWAM\na\xe9,1\n", encoding="latin-1"))
    with pytest.raises(ObservationError, match="a directory, not a file of observations"):
        observed.read_csv(tmp_path)
    with pytest.raises(FileNotFoundError):
        observed.read_csv(tmp_path / "missing.csv")


def test_combined_files_refuse_the_same_observation_twice(tmp_path):
    a = observed.read_csv(write(tmp_path, "name,HWAM,ADAT\nr,8000,80\n", "a.csv"))
    b = observed.read_csv(write(tmp_path, "name,MDAT,ADAT\nr,120,81\n", "b.csv"))
    with pytest.raises(ObservationError) as e:
        observed.combine([a, b])
    assert str(e.value) == f"{tmp_path / 'b.csv'}, line 2: name r, variable ADAT is given already at {tmp_path / 'a.csv'}, line 2"
    c = observed.read_csv(write(tmp_path, "name,MDAT\nr,120\n", "c.csv"))
    assert len(observed.combine([a, c]).season) == 3


# ---------------------------------------------------------------- the measured-data file

# Codes starting in the second column of their field, and ending in its last.
MEASURED = """*MEASURED DATA AT HARVEST
! a comment line before the header
{header}

     1 {adat} 95270  6450 0.023  5.40   365  XXXX
! a comment line between the rows
     2   -99   -99  3820 0.022  3.10   240
@TRNO  ADAT  MDAT  HWAM  HWUM  LAIM  H#UM  NOTE
"""


@pytest.mark.parametrize(
    "header",
    ["@TRNO  ADAT  MDAT  HWAM  HWUM  LAIM  H#UM  NOTE", "@TRNO   ADAT  MDAT  HWAM  HWUM  LAIM  H#UM  NOTE"],
)
def test_measured_codes_are_found_in_either_column_of_their_field(tmp_path, header):
    path = write(tmp_path, MEASURED.format(header=header, adat="95245"), "X.RIA")
    f = observed.read_measured(path)
    assert f.ignored == ["NOTE"] and sorted(f.rows) == [1, 2]
    obs = observed.measured_observations(f, 1, pd.Timestamp("1995-05-30"), "run")
    got = {r.variable: (r.value, r.date) for r in obs.season.itertuples()}
    assert got["ADAT"][1] == pd.Timestamp("1995-09-02") and got["MDAT"][1] == pd.Timestamp("1995-09-27")
    assert got["HWAM"][0] == 6450
    assert got["HWUM"][0] == pytest.approx(23.0)  # g per grain in the file, mg in the summary
    assert got["LAIX"][0] == 5.4  # the file's maximum LAI against the season's largest
    assert "H#UM" not in got and "panicle number" in obs.warnings[-1] and "line 5" in obs.warnings[-1]
    assert any("NOTE are no codes the program reads" in w for w in obs.warnings)
    two = observed.measured_observations(f, 2, pd.Timestamp("1995-05-30"), "check")
    assert sorted(two.season["variable"]) == ["HWAM", "HWUM", "LAIX"]
    assert len(observed.measured_observations(f, 3, pd.Timestamp("1995-05-30"), "none")) == 0


@pytest.mark.parametrize(
    "value, start, date",
    [
        (245, "1995-05-30", "1995-09-02"),  # day 150: the day of year lies after it
        (245, "1995-10-27", "1996-09-01"),  # day 300: in the next, leap, year
        (95245, "1995-10-27", "1995-09-02"),  # written in full: used unchanged
        (1094, "2001-01-22", "2001-04-04"),  # year 01 of YYDDD, near the start's century
        (99365, "2000-01-05", "1999-12-31"),
        (366, "1995-01-01", None),  # 1995 has no day 366
    ],
)
def test_measured_dates_take_the_year_of_the_run(value, start, date):
    got = observed.measured_date(value, pd.Timestamp(start))
    assert got == (pd.Timestamp(date) if date else None)


@pytest.mark.parametrize(
    "edit, where, what",
    [
        (("  6450", " 64x50"), "line 5, column 19 (HWAM)", "'64x50' is not a number"),
        (("95270", "9527."), "line 5, column 13 (MDAT)", "'9527.' is not a date"),
        (("     2   -99", "     1   -99"), "line 7", "treatment 1 is on line 5 already"),
        (("@TRNO  ADAT  MDAT  HWAM", "@TRNO  ADAT  MDAT  ADAT"), "line 3, column 19", "ADAT is header field 2 already"),
    ],
)
def test_a_measured_value_that_does_not_read_is_refused(tmp_path, edit, where, what):
    text = MEASURED.format(header="@TRNO  ADAT  MDAT  HWAM  HWUM  LAIM  H#UM  NOTE", adat="95245")
    path = write(tmp_path, text.replace(*edit), "X.RIA")
    with pytest.raises(ObservationError) as e:
        observed.read_measured(path)
    assert str(e.value).startswith(f"{path}, {where}") and what in str(e.value), str(e.value)


def test_measured_rows_end_at_a_section_line_and_a_file_needs_its_header(tmp_path):
    text = "@TRNO  HWAM\n     1  6450\n*NEXT SECTION\n     2  3820\n"
    assert sorted(observed.read_measured(write(tmp_path, text, "A.RIA")).rows) == [1]
    with pytest.raises(ObservationError, match=r"no '@' header line \(lines read: 2\)"):
        observed.read_measured(write(tmp_path, "*TITLE\n     1  6450\n", "B.RIA"))
    day = observed.read_measured(write(tmp_path, "@TRNO  ADAT\n     1   366\n", "C.RIA"))
    with pytest.raises(ObservationError, match=r"C.RIA, line 2, column 7 \(ADAT\): 366 is no day of a year"):
        observed.measured_observations(day, 1, pd.Timestamp("1995-01-01"), "r")


def test_the_form_of_a_file_is_told_by_its_first_line(tmp_path):
    assert observed.is_measured_file(write(tmp_path, "\n*MEASURED\n@TRNO  HWAM\n", "a"))
    assert observed.is_measured_file(write(tmp_path, "@TRNO  HWAM\n", "b"))
    assert not observed.is_measured_file(write(tmp_path, "name,HWAM\n", "c"))

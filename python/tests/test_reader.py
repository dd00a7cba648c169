"""The reader on every output the program and the end-to-end cases hold:
column counts, values against the text of the file, dates, widths, stems,
appended runs, missing values, balance reports and clear errors."""

import math
import re
import shutil
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

import paddy
from paddy import formats, layout, tables
from conftest import CASES, DATA, ROOT, program, run_example

EXTRA_CODES = {"PHOSPHOR": 10}


def daily_and_summary_files():
    cases = sorted(CASES.glob("*/expected-*.OUT"))
    fixtures = sorted(DATA.glob("*/*.OUT"))
    return [p for p in cases + fixtures if paddy.kind(p) not in (None, "WBAL", "NBAL")]


def records(path):
    """Record lines by their look alone: the first word is a number (a date
    or a run number); run headers, comments and the closing blank are not."""
    lines = Path(path).read_bytes().decode("latin-1").splitlines()
    return [line for line in lines if line.split() and line.split()[0].isdigit()]


def codes(path):
    lines = Path(path).read_bytes().decode("latin-1").splitlines()
    return next(line for line in lines if line.startswith("@"))[1:].split()


def same(value, token):
    """A table value equals the word printed in the file."""
    if isinstance(value, pd.Timestamp):
        return value.strftime("%y%j") == f"{int(token) % 100000:05d}"[-5:]
    if value is pd.NaT:
        # The reader places no date at 0 or below (-99, or 0 for a stage a
        # season without a crop never reached).
        return token.strip("*") == "" or float(token) <= 0
    if pd.isna(value):
        return token.strip("*") == "" or float(token) == -99
    if isinstance(value, str):
        return value == token
    return math.isclose(float(value), float(token), abs_tol=1e-9)


def check_against_text(table, path):
    """Every record of the file: each word printed is the table's value, in
    the order of the columns."""
    texts = records(path)
    assert len(table) == len(texts), path
    columns = [c for c in table.columns if c not in ("run", "name")]
    for i, text in enumerate(texts):
        row = table.iloc[i]
        # A text field may hold blanks ("UPLAND L", a treatment name cut to
        # its width): it stays one word.
        for c in columns:
            v = row[c]
            if isinstance(v, str) and " " in v.strip() and v in text:
                text = text.replace(v, v.replace(" ", "\x01"), 1)
        words = [w.replace("\x01", " ") for w in text.replace("|", " ").split()]
        assert len(words) == len(columns), (path, i)
        bad = [(c, row[c], w) for c, w in zip(columns, words) if not same(row[c], w)]
        assert not bad, (path, i + 1, bad[:3])


@pytest.mark.parametrize("path", daily_and_summary_files(), ids=lambda p: f"{p.parent.name}/{p.name}")
def test_every_case_output_reads_column_by_column(path):
    table = paddy.read(path)
    extra = EXTRA_CODES.get(table.attrs["kind"], 0) + int("run" in table)
    assert table.shape[1] == len(codes(path)) + extra
    if table.attrs["kind"] == "SUMMARY":
        # ROC is one code over three one-digit fields.
        assert list(table.columns[:6]) == ["RP", "TN", "ROC", "CR", "TNAM", "FNAM"]
    check_against_text(table, path)


def test_values_read_from_known_lines():
    growth = paddy.read(CASES / "crop-transplanted-potential" / "expected-GROWTH.OUT")
    # " 98237    55  21.0     3 10.23  8155  3088     0  1324 11243 ..."
    row = growth[growth["DATE"] == "1998-08-25"].iloc[0]
    assert (row["CDAY"], row["L#SD"], row["GSTD"], row["LAID"], row["LWAD"], row["CWAD"]) == (55, 21.0, 3, 10.23, 8155, 11243)
    assert row["SLAD"] == 125.4
    assert growth["GSTD"].dtype == "Int64" and growth["LAID"].dtype == float

    carbon = paddy.read(DATA / "lowland-urea" / "CARBON.OUT")
    row = carbon[carbon["DATE"] == "1998-07-12"].iloc[0]
    assert (row["TWAD"], row["TFOM"], row["HUM1"], row["SCDD"]) == (29614, 1790, 17469, 16343)

    flood = paddy.read(DATA / "lowland-urea" / "FLOOD.OUT")
    row = flood[flood["DATE"] == "1998-06-14"].iloc[0]
    assert (row["FLPH"], row["FUHY"], row["FLEF"], row["FLBD"], row["FLDP"]) == (7.70, 0.0, 7.70, 1.25, 15.0)

    phosphorus = paddy.read(DATA / "phosphorus" / "PHOSPHOR.OUT")
    first = phosphorus.iloc[0]
    # GPAD and VPAD print -99., GP%D and VP%D -1. (a value, not missing).
    assert pd.isna(first["GPAD"]) and pd.isna(first["VPAD"]) and first["GP%D"] == -1.0
    assert list(first[["PLAB1", "PLAB2", "PLAB5", "PUPT1"]]) == [4.0, 3.0, 1.0, 0.0]

    summary = paddy.read(CASES / "flood-constant-overflow" / "expected-SUMMARY.OUT")
    assert summary["TNAM"].dtype == "string" and summary["SDAT"].dtype == "datetime64[ns]"


@pytest.mark.parametrize(
    "values, dates",
    [
        ([98365, 99001], ["1998-12-31", "1999-01-01"]),
        ([99365, 1, 2], ["1999-12-31", "2000-01-01", "2000-01-02"]),  # year 100 prints as 00
        ([1026], ["2001-01-26"]),
        # The first date of a file in 1950..2049, the years of the TOML form.
        ([50001], ["1950-01-01"]),
        ([68001], ["1968-01-01"]),
        ([69001], ["1969-01-01"]),
        ([49365], ["2049-12-31"]),
        ([55022, 55300, 56010], ["1955-01-22", "1955-10-27", "1956-01-10"]),
        ([48001, 49001, 50001, 51001], ["2048-01-01", "2049-01-01", "2050-01-01", "2051-01-01"]),  # across 2049
        ([51001, 50001, 49001], ["1951-01-01", "1950-01-01", "1949-01-01"]),  # and back across 1950
        ([96366, 97366], ["1996-12-31", None]),  # day 366 only in a leap year
        ([-99, 0, 1000, 1026], [None, None, None, "2001-01-26"]),
        ([30001, 1001, 99001], ["2030-01-01", "2001-01-01", "1999-01-01"]),  # nearest to the one before
    ],
)
def test_yearday_dates(values, dates):
    got = paddy.yearday_dates(np.array(values, dtype=float))
    want = np.array([np.datetime64(d) if d else np.datetime64("NaT") for d in dates], dtype="datetime64[D]")
    np.testing.assert_array_equal(got, want)


@pytest.mark.parametrize(
    "yy, before, years",
    [
        ([0, 49, 50, 68, 69, 99], None, [2000, 2049, 2050, 2068, 2069, 2099]),  # a sequence: each near the one before
        ([50], None, [1950]),
        ([49], None, [2049]),
        ([49, 50, 51, 68, 69, 99], [1998, 1998, 1998, 2049, 2049, 1950], [1949, 1950, 1951, 2068, 2069, 1999]),
    ],
)
def test_full_years(yy, before, years):
    """Each year from fifty years before to 49 after the one it follows."""
    assert list(paddy.reader.full_years(yy, before)) == years


def test_measured_dates_take_the_century_of_the_season():
    from paddy.experiment import measured_date

    assert measured_date(55100, pd.Timestamp("1955-01-22")) == pd.Timestamp("1955-04-10")
    assert measured_date(50003, pd.Timestamp("2049-12-01")) == pd.Timestamp("2050-01-03")
    assert measured_date(100, pd.Timestamp("1968-01-22")) == pd.Timestamp("1968-04-09")


def test_summary_dates_take_the_century_of_their_season():
    summary = paddy.read(DATA / "chain" / "SUMMARY.OUT")
    # Run 2 starts on 99068 and heads on "   35", day 35 of year 100.
    assert list(summary["SDAT"].dt.strftime("%Y-%j")) == ["1998-300", "1999-068"]
    assert list(summary["ADAT"].dt.strftime("%Y-%j")) == ["1999-034", "2000-035"]
    assert list(summary["RP"]) == [1, 2]


def test_appended_invocations_read_as_runs():
    growth = paddy.read(DATA / "chain" / "GROWTH.OUT")
    assert list(growth.columns[:2]) == ["run", "DATE"]
    first, second = (growth[growth["run"] == r] for r in (1, 2))
    assert first["DATE"].min() == pd.Timestamp("1998-11-14") and first["DATE"].max() == pd.Timestamp("1999-03-08")
    assert second["DATE"].max() == pd.Timestamp("2000-03-08")
    assert (second["CDAY"].iloc[0], first["CDAY"].iloc[-1]) == (0, 114)


def test_summary_records_without_a_title(tmp_path):
    """A summary begun by an appending run holds records alone; it reads
    under its name (and a stem's summary name), not under any other."""
    titled = DATA / "chain" / "SUMMARY.OUT"
    records_only = records(titled)
    for name in ("SUMMARY.OUT", "RCSQ9801.RIS"):
        table = paddy.read(write(tmp_path / name, records_only))
        pd.testing.assert_frame_equal(table, paddy.read(titled))
    with pytest.raises(paddy.FormatError, match="RESULTS.TXT: not an output file"):
        paddy.read(write(tmp_path / "RESULTS.TXT", records_only))


def test_water_balance_report():
    wbal = paddy.read(CASES / "fallow_file_pt" / "expected-WBAL.OUT")
    assert list(wbal.columns) == ["run", "item", "date", "value"]
    assert len(wbal) == 16 and set(wbal["run"]) == {1}
    value = dict(zip(wbal["item"], wbal["value"]))
    assert value["Soil H20 (start)"] == 232.5 and value["Soil H20 (final)"] == 300.609
    assert value["Precipitation"] == 1168.7 and value["Irrigation"] == 0.0
    assert "Final Balance" in value and "Potential ET" in value
    start = wbal[wbal["item"] == "Soil H20 (start)"]["date"].iloc[0]
    assert start == pd.Timestamp("1996-05-19")  # day 140 of 1996
    chain = paddy.read(DATA / "chain" / "WBAL.OUT")
    assert list(chain.groupby("run").size()) == [16, 16]


def test_nitrogen_balance_report():
    nbal = paddy.read(DATA / "lowland-urea" / "NBAL.OUT")
    assert list(nbal.columns) == ["run", "section", "item", "quantity", "date", "value"]

    def value(section, item, quantity):
        rows = nbal[(nbal["section"] == section) & (nbal["item"] == item) & (nbal["quantity"] == quantity)]
        assert len(rows) == 1, (section, item, quantity)
        return rows["value"].iloc[0]

    assert value("balance", "Fertilizer N", "initial") == 100.0
    assert value("balance", "Seedling N Gain", "final") == -6.28
    assert value("balance", "Total N", "initial") == value("balance", "Total N", "final") == 10008.19
    assert value("balance", "Seed N At Planting", "initial") == 0.06
    assert value("plant", "Leaf N", "at harvest") == 26.09
    assert value("plant", "Total N", "total") == 131.84
    assert value("plant", "N leakage", "total") == 0.0
    assert value("plant", "N Uptake From Soil + Seed N At Planting + N2 Fixed", "total") == 131.90
    initial = nbal[(nbal["quantity"] == "initial")]["date"].unique()
    assert list(initial) == [pd.Timestamp("1998-05-30")]  # DOY 98150
    # 16 balance rows and 2 more, two values each; 7 plant rows of three; 3 totals.
    assert len(nbal) == 18 * 2 + 7 * 3 + 3

    chain = paddy.read(DATA / "chain" / "NBAL.OUT")
    finals = chain[chain["quantity"] == "final"].groupby("run")["date"].first()
    assert list(finals) == [pd.Timestamp("1999-03-08"), pd.Timestamp("2000-03-08")]  # "DOY100068"


def short_copy(path, out):
    """A file as the program writes it with the wide switch off: header lines
    cut to 80 characters, records cut after their short layout, a value
    whose short field differs from its full one (DRNC, CL%D, CS%D) laid out
    again in the short field."""
    fmt = formats.DAILY[codes(path)[2]]
    short, full = fmt.fields(wide=False), fmt.fields(wide=True)
    lines = Path(path).read_bytes().decode("latin-1").splitlines()
    cut = []
    for line in lines:
        if line[:1] in "!@":
            cut.append(line[:80])
        elif line.split() and line.split()[0].isdigit():
            record = line[: short[-1].end]
            for s, f in zip(short, full):
                if (s.kind, s.decimals) != (f.kind, f.decimals):
                    text = f"{float(line[f.start : f.end]):{s.width}.{s.decimals}f}"
                    record = record[: s.start] + text + record[s.end :]
            cut.append(record)
        else:
            cut.append(line)
    out.write_bytes(("\n".join(cut) + "\n").encode("latin-1"))
    return out


@pytest.mark.parametrize("name", ["NITROGEN.OUT", "CARBON.OUT", "GROWTH.OUT", "WATER.OUT"])
def test_short_records_from_cut_headers(name, tmp_path):
    full = DATA / "lowland-urea" / name
    table = paddy.read(short_copy(full, tmp_path / name))
    expected = 13
    assert table.shape[1] == expected
    wide = paddy.read(full)
    pd.testing.assert_frame_equal(table, wide.iloc[:, :expected], check_dtype=False)


def test_missing_and_overflowing_fields(tmp_path):
    lines = (CASES / "crop-transplanted-potential" / "expected-GROWTH.OUT").read_bytes().decode("latin-1").splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith("@"))
    record = lines[at + 1]
    # LAID (columns 25-30) too wide for its field, CWAD (55-60) -99.
    damaged = record[:24] + " *****" + record[30:54] + "   -99" + record[60:]
    path = tmp_path / "GROWTH.OUT"
    path.write_bytes(("\n".join(lines[: at + 1] + [damaged]) + "\n").encode("latin-1"))
    row = paddy.read(path).iloc[0]
    assert pd.isna(row["LAID"]) and pd.isna(row["CWAD"])
    assert row["LWAD"] == int(record[30:36])


def write(path, lines):
    path.write_bytes(("\n".join(lines) + "\n").encode("latin-1"))
    return path


def test_errors_name_the_file_and_line(tmp_path):
    for other in (ROOT / "examples" / "lowland" / "TLDS0101.RIA", ROOT / "examples" / "lowland" / "TLOW0101.WTH"):
        with pytest.raises(paddy.FormatError, match=re.escape(str(other))):
            paddy.read(other)
    lines = (CASES / "flood-constant-overflow" / "expected-WATER.OUT").read_bytes().decode("latin-1").splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith("@"))
    # DRNC, the eighth value, stands in columns 44-48.
    bad = lines[: at + 2] + [lines[at + 2][:43] + "  x.5" + lines[at + 2][48:]]
    path = write(tmp_path / "WATER.OUT", bad)
    with pytest.raises(paddy.FormatError, match=rf"WATER.OUT, line {at + 3}, column 44: '  x.5' in columns 44-48 \(DRNC\)"):
        paddy.read(path)
    # A WATER.OUT block appended to a GROWTH.OUT.
    growth = (CASES / "flood-constant-overflow" / "expected-GROWTH.OUT").read_bytes().decode("latin-1").splitlines()
    with pytest.raises(paddy.FormatError, match=rf"BOTH.OUT, line {len(growth) + at + 1}: .* another kind"):
        paddy.read(write(tmp_path / "BOTH.OUT", growth + lines))
    # Full records under a header cut to 80 characters: the widths disagree.
    mixed = write(tmp_path / "MIXED.OUT", [line[:80] if line[:1] in "!@" else line for line in lines])
    with pytest.raises(paddy.FormatError, match=r"column 44: .* \(DRNC\) is not a number with 1 decimal .* short layout"):
        paddy.read(mixed)


def test_tables_are_what_the_program_writes(tmp_path):
    """The program's tables (program_tables.json), which the reader takes
    its layouts from, hold the "@" line its daily files' headers end with,
    after as many lines of units as they say: at full width, and cut to 80
    characters without the wide switch (FLOOD.OUT keeps its own width); and
    the labels its balance reports carry."""
    everything = {k: "Y" for k in ("growth", "carbon", "water", "nitrogen", "phosphorus", "pest")}
    for wide in ("Y", "N"):
        out = run_example(tmp_path / wide, dict(everything, wide=wide))
        for entry in tables.load()["daily"]:
            lines = (out / entry["file"]).read_bytes().decode("latin-1").splitlines()
            cut = wide == "N" and entry["kind"] != "FLOOD"
            n = entry["header_lines"]
            codes = entry["codes_line"]
            assert lines[n - 1].rstrip() == (codes[:80] if cut else codes).rstrip(), (entry["file"], wide)
            assert all(line.startswith("!") for line in lines[: n - 1]), (entry["file"], wide)
    wbal = (out / "WBAL.OUT").read_text(encoding="latin-1")
    nbal = (out / "NBAL.OUT").read_text(encoding="latin-1")
    for label in formats.WBAL_TERMS:
        assert re.search(rf"^     {re.escape(label)} +-?[0-9.]+$", wbal, re.M), label
    for label in formats.NBAL_ROWS + formats.NBAL_ROWS_AFTER_GAP + formats.NBAL_PLANT_ROWS + formats.NBAL_TOTAL_ROWS:
        assert re.search(rf"^     {re.escape(label)} ", nbal, re.M), label


@pytest.mark.parametrize(
    "text, spans",
    [
        ("2(1X,I5),1X,F5.1", [(1, 5, "I"), (7, 5, "I"), (13, 5, "F")]),
        ("I3,I3,1X,3(I1),1X,A2", [(0, 3, "I"), (3, 3, "I"), (7, 1, "I"), (8, 1, "I"), (9, 1, "I"), (11, 2, "A")]),
        ("F5.0,'|',F5.3", [(0, 5, "F"), (6, 5, "F")]),
        ("5X,A,T38,F10.4", [(5, 0, "A"), (37, 10, "F")]),
        ("2(1X,2(I2,'ab'))", [(1, 2, "I"), (5, 2, "I"), (10, 2, "I"), (14, 2, "I")]),
        ("1X,E12.4,/,I6", [(1, 12, "F"), (0, 6, "I")]),
    ],
)
def test_layout_columns(text, spans):
    assert [(f.start, f.width, f.kind) for f in layout.fields(text)] == spans


@pytest.mark.parametrize("text", ["2(1X,I5", "I5)", "1X,Q5", "F", "'open"])
def test_malformed_layouts(text):
    with pytest.raises(ValueError):
        layout.fields(text)


RECORD = layout.record("2(1X,I3),1X,F5.2,'|',A4")  # the texts: " nnn nnn ff.ff|aaaa"


@pytest.mark.parametrize(
    "line, fault",
    [
        ("   1 -12  0.50|ab c", None),
        ("  -1  99 -0.50|abcd  ", None),  # blanks after the record
        ("   1 *** *****|    ", None),  # asterisks fill a field
        ("   1 -12  -.50|ab c", None),  # no room for the zero before the point
        ("  1  -12  0.50|ab c", (2, "' 1 ' in columns 2-4 is not an integer")),  # one column left
        ("   1 -12 0.50|ab c", (10, "'0.50|' in columns 10-14 is not a number with 2 decimals")),  # a blank lost
        ("   1 -12  0.5|ab c", (10, "' 0.5|' in columns 10-14 is not a number with 2 decimals")),  # a digit lost
        ("   1 1-2  0.50|ab c", (6, "'1-2' in columns 6-8 is not an integer")),
        ("   1  12  1.5 |ab c", (10, "' 1.5 ' in columns 10-14 is not a number with 2 decimals")),
        ("   1 -12  0.50|ab c x", (20, "text after the end of the record (column 19): ' x'")),
        ("   1 -12  0.5", (14, "the record ends at column 13, in or before columns 10-14")),
        ("   1 -12  0.50|", None),  # a blank text at the end, its blanks stripped
        ("   1 -12  0.50", (15, "the record ends at column 14; as written it ends at column 19")),
        ("   1\t-12  0.50|ab c", (5, "'\\t' where the record has a blank between its values")),
        ("   1 -12  0.50|a\tbc", (17, "a control character '\\t' in the text of columns 16-19")),
        ("   1 -12  *.50|ab c", (10, "' *.50' in columns 10-14 is not a number with 2 decimals")),
        ("   1  2.  0.50|ab c", (6, "' 2.' in columns 6-8 is not an integer")),
    ],
)
def test_a_record_as_its_layout_writes_it(line, fault):
    """Worked by hand from the layout: where the first column that is not as
    written stands, and why; the checks of one and of many records agree."""
    got = RECORD.fault(line)
    if fault is None:
        assert got is None
    else:
        assert got[0] == fault[0] and got[1].startswith(fault[1]), got
    grid = np.frombuffer(line[:19].ljust(19).encode(), dtype=np.uint8).reshape(1, 19)
    assert RECORD.bad_rows(grid, np.array([len(line.rstrip(" "))]))[0] == (fault is not None) == (not RECORD.matches(line))


@pytest.mark.parametrize("text, written", [("  -1.", True), ("   0.", True), ("-999.", True), ("    .", False), ("   -.", False), ("  1.0", False)])
def test_a_real_without_decimals_has_a_digit_before_its_point(text, written):
    rec = layout.record("F5.0")
    grid = np.frombuffer(text.encode(), dtype=np.uint8).reshape(1, 5)
    assert (rec.fault(text) is None) == written == (not rec.bad_rows(grid, np.array([5]))[0]) == rec.matches(text)


# ---------------------------------------------------------------- the program's own outputs


def test_short_width_and_every_daily_file_of_the_program(tmp_path):
    on = {"carbon": "Y", "phosphorus": "Y", "pest": "Y"}
    wide = run_example(tmp_path / "wide", on)
    short = run_example(tmp_path / "short", {**on, "wide": "N"})
    for name, full_count, short_count in [
        ("GROWTH.OUT", 35, 13),
        ("WATER.OUT", 39, 13),
        ("CARBON.OUT", 36, 13),
        ("PHOSPHOR.OUT", 31, 13),
        ("PEST.OUT", 28, 16),
    ]:
        w, s = paddy.read(wide / name), paddy.read(short / name)
        assert (w.shape[1], s.shape[1]) == (full_count, short_count), name
        assert len(w) == len(s) > 0, name
        check_against_text(w, wide / name)
        check_against_text(s, short / name)
        # The short record holds the first columns of the full one (DRNC
        # unrounded in the short WATER.OUT).
        same_columns = [c for c in s.columns if c != "DRNC"]
        pd.testing.assert_frame_equal(s[same_columns], w[same_columns], check_dtype=False)
    water = paddy.read(short / "WATER.OUT")
    assert water["DRNC"].dtype == float and paddy.read(wide / "WATER.OUT")["DRNC"].dtype == "Int64"


def test_output_stem_and_year_sequence(tmp_path):
    run = run_example(tmp_path / "seq", stem="TLDS0101", years=2)
    tables = paddy.read_run(run)
    assert "TLDS0101.RIG" in tables and "GROWTH.OUT" not in tables
    growth = tables["TLDS0101.RIG"]
    assert growth.attrs["kind"] == "GROWTH"
    # The second year's run header ("*RUN  2") starts the second run.
    assert list(growth.groupby("run")["DATE"].min()) == [pd.Timestamp("2001-01-26"), pd.Timestamp("2002-01-26")]
    summary = tables["TLDS0101.RIS"]
    assert list(summary["RP"]) == [1, 2]
    wbal = tables["WBAL.OUT"]  # the balance report keeps its name
    assert list(wbal.groupby("run").size()) == [16, 16]


def test_a_season_in_1955(tmp_path):
    """The bundled example moved to 1955 in its TOML form (years 1950-2049)
    with its weather: every output reads in 1955, none in 2055."""
    run = tmp_path / "1955"
    shutil.copytree(ROOT / "examples" / "lowland", run)
    toml = (run / "TLDS0101.toml").read_text().replace("year = 2001", "year = 1955").replace("TLOW0101.WTH", "TLOW5501.WTH")
    (run / "TLDS0101.toml").write_text(toml)
    weather = (run / "TLOW0101.WTH").read_text(encoding="latin-1")
    (run / "TLOW5501.WTH").write_text(re.sub(r"(?m)^01(\d{3} )", r"55\1", weather), encoding="latin-1")
    subprocess.run([str(program()), "TLDS0101.toml", "I", "N", "1"], cwd=run, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=True)
    tables = paddy.read_run(run)
    assert tables["GROWTH.OUT"]["DATE"].iloc[0] == pd.Timestamp("1955-01-26")
    summary = tables["SUMMARY.OUT"].iloc[0]
    assert (summary["SDAT"], summary["PDAT"], summary["HDAT"]) == (pd.Timestamp("1955-01-22"), pd.Timestamp("1955-01-26"), pd.Timestamp("1955-05-07"))
    for name, table in tables.items():
        dates = table[next(c for c in ("DATE", "SDAT", "date") if c in table)].dropna()
        assert len(dates) and dates.dt.year.eq(1955).all(), name


def test_read_run_of_a_batch_directory(example, tmp_path):
    batch = tmp_path / "batch"
    for name in ("10", "2", "dry"):
        shutil.copytree(example, batch / name)
    (batch / "summary.csv").write_text("name,status\n")
    tables = paddy.read_run(batch)
    growth = tables["GROWTH.OUT"]
    assert list(growth.columns[:2]) == ["name", "DATE"]
    assert list(dict.fromkeys(growth["name"])) == ["2", "10", "dry"]
    single = paddy.read(example / "GROWTH.OUT")
    assert len(growth) == 3 * len(single)
    assert list(tables["SUMMARY.OUT"]["name"]) == ["2", "10", "dry"]
    with pytest.raises(paddy.FormatError, match="no output files"):
        paddy.read_run(ROOT / "examples" / "lowland")

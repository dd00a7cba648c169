"""Damaged output files never read as other numbers. A record with a
character lost, added or moved, cut short or of the other width, a tab, a
fractional value in an integer field, a renamed or reordered header, a
record without its header: each is an error that names the file, the line
and (for a record) the column. Files that are no regular files, or far too
large, are refused before they are read; CR LF line ends read as LF."""

import os
import re
import signal
from pathlib import Path

import numpy as np
import pytest

import paddy
from paddy import formats, layout, reader
from conftest import CASES

# Every kind of output but PEST.OUT at full width, from the end-to-end cases.
FULL = {f"{k}": CASES / "phos-public" / f"expected-{k}.OUT" for k in ("GROWTH", "WATER", "NITROGEN", "FLOOD", "CARBON", "PHOSPHOR")}
FULL["SUMMARY"] = CASES / "sequence-auto-transplant-century" / "expected-SUMMARY.OUT"  # three seasons
FULL["WBAL"] = CASES / "chain-public" / "expected-WBAL.OUT"  # two blocks
FULL["NBAL"] = CASES / "chain-public" / "expected-NBAL.OUT"

KINDS = [(k, "full") for k in FULL] + [("PEST", "full")] + [(f.kind, "short") for f in formats.DAILY.values()]


def text_lines(path) -> list[str]:
    return Path(path).read_bytes().decode("latin-1").split("\n")[:-1]


def write(path, lines, end="\n"):
    path.write_bytes((end.join(lines) + end).encode("latin-1"))
    return path


def is_record(line) -> bool:
    return bool(line.split()) and line.split()[0].isdigit()


def source(kind, width, request) -> Path:
    """A file of that kind as the program writes it: an end-to-end case's
    at full width, the bundled example's (run with every file on) for
    PEST.OUT and the short records."""
    if width == "full" and kind in FULL:
        return FULL[kind]
    return request.getfixturevalue("every_output")[width] / f"{kind}.OUT"


def record_of(kind, wide, line) -> layout.Record:
    """The record layout that writes `line` in a file of that kind."""
    if kind == "SUMMARY":
        return layout.record(formats.SUMMARY_LAYOUT)
    if kind in ("WBAL", "NBAL"):
        block = reader._wbal_block() if kind == "WBAL" else reader._nbal_block()
        return next(rec for rec, _ in block if rec.end and rec.matches(line))
    return formats.DAILY[next(f.marker for f in formats.DAILY.values() if f.kind == kind)].record(wide)


def small_file(kind, width, request):
    """A small file of real records: the lines of the file up to its first
    "@" line and three records under it (a balance report whole), and the
    lines to damage: the last record (nothing after it but the closing
    line) and, for its first column only, the first one; in a balance
    report a line with a date and a few value lines."""
    lines = text_lines(source(kind, width, request))
    if kind in ("WBAL", "NBAL"):
        labels = ["Soil H20 (final)", "Drainage", "Final Balance"] if kind == "WBAL" else [
            "Initial, DOY", "Soil NO3", "Leaf N", "N leakage", "N Uptake From Soil + Seed"]
        last = [max(i for i, line in enumerate(lines) if label in line) for label in labels]
        return lines, last, []
    at = next(i for i, line in enumerate(lines) if line.startswith("@"))
    records = [i for i in range(at + 1, len(lines)) if is_record(lines[i])][:3]
    assert len(records) == 3 and records == list(range(at + 1, at + 4))
    small = lines[: at + 4] + ([] if kind == "SUMMARY" else [" "])
    return small, [at + 3], [at + 1]


def mutations(line, fields, first_column_only=False):
    """(what, damaged line) of one record: a character removed, "1" or a
    blank put in, at every column; each value moved one column left and
    right with the line as long as before (numbers); other characters (a tab, CR, LF,
    comment, heading and header marks, a letter, a sign, a point) put in at
    the start, the middle and the end."""
    others = "\t\r\n!*@x-."
    if first_column_only:
        for c in others + "1 ":
            yield f"{c!r} put in at column 1", c + line
        return
    for p in range(len(line)):
        yield f"column {p + 1} removed", line[:p] + line[p + 1 :]
    for p in range(len(line) + 1):
        for c in "1 ":
            yield f"{c!r} put in at column {p + 1}", line[:p] + c + line[p:]
    # A text may hold blanks anywhere (a name cut to its width): moved within
    # its own columns it is another text, which no check can tell.
    for f in (f for f in fields if f.kind != "A"):
        yield f"columns {f.start + 1}-{f.end} moved left", line[: f.start] + line[f.start + 1 : f.end] + " " + line[f.end :]
        yield f"columns {f.start + 1}-{f.end} moved right", line[: f.start] + " " + line[f.start : f.end] + line[f.end + 1 :]
    for p in (0, len(line) // 2, len(line)):
        for c in others:
            yield f"{c!r} put in at column {p + 1}", line[:p] + c + line[p:]


@pytest.mark.parametrize("kind, width", KINDS, ids=lambda v: str(v))
def test_a_damaged_record_reads_as_written_or_not_at_all(kind, width, request, tmp_path):
    lines, damaged, first_only = small_file(kind, width, request)
    path = write(tmp_path / "OUTPUT", lines)
    expected = paddy.read(path)
    assert len(expected) > 0
    errors = same = 0
    for i in damaged + first_only:
        fields = record_of(kind, width == "full", lines[i]).fields
        for what, line in mutations(lines[i], fields, first_column_only=i in first_only):
            try:
                table = paddy.read(write(path, lines[:i] + [line] + lines[i + 1 :]))
            except paddy.FormatError as e:
                assert re.match(rf"{re.escape(str(path))}(, line \d+(, column \d+)?)?: ", str(e)), (what, str(e))
                assert "not as the program writes it" not in str(e), (what, str(e))
                errors += 1
                continue
            # Only blanks or a CR after the record leave it as it was.
            assert table.equals(expected), (kind, width, i + 1, what, line)
            same += 1
    assert errors > 10 * same


@pytest.mark.parametrize("kind, width", [k for k in KINDS if k[0] not in ("WBAL", "NBAL")], ids=lambda v: str(v))
def test_the_record_checks_agree(kind, width, request):
    """The check of many records at once, the check of one record that
    names the column, and the pattern of the whole line say the same of
    every damaged record."""
    lines, damaged, _ = small_file(kind, width, request)
    rec = record_of(kind, width == "full", lines[damaged[0]])
    for what, line in [("as written", lines[damaged[0]])] + list(mutations(lines[damaged[0]], rec.fields)):
        w = rec.end
        grid = np.frombuffer(line[:w].ljust(w).encode("latin-1"), dtype=np.uint8).reshape(1, w)
        many = bool(rec.bad_rows(grid, np.array([len(line.rstrip(" "))]))[0])
        assert many == (rec.fault(line) is not None) == (not rec.matches(line)), (what, line)


def delete_at(line, col):
    return line[: col - 1] + line[col:]


def replace(line, col, text):
    return line[: col - 1] + text + line[col - 1 + len(text) :]


def columns(kind, code, wide=True):
    """The 1-based first column of a code's field."""
    if kind == "SUMMARY":
        return 1 + layout.fields(formats.SUMMARY_LAYOUT)[formats.SUMMARY_CODES.index(code) + 2].start
    fmt = next(f for f in formats.DAILY.values() if f.kind == kind)
    return 1 + fmt.fields(wide)[fmt.codes().index(code)].start


GROWTH = CASES / "generated-weather-season" / "expected-GROWTH.OUT"  # line 5: SLAD 188.7
SUMMARY = FULL["SUMMARY"]  # line 6: CWAM 21109
WBAL = FULL["WBAL"]


def edit_line(n, change):
    return lambda lines: lines[: n - 1] + [change(lines[n - 1])] + lines[n:]


def codes_changed(change):
    def edit(lines):
        at = next(i for i, line in enumerate(lines) if line.startswith("@"))
        return lines[:at] + [change(lines[at])] + lines[at + 1 :]

    return edit


def swap(line, a, b):
    return line.replace(a, "\0").replace(b, a).replace("\0", b)


DAMAGES = [
    # (what, file, edit of its lines, the error)
    ("SLAD 188.7 with its first digit lost", GROWTH, edit_line(5, lambda s: delete_at(s, columns("GROWTH", "SLAD"))),
     r"line 5, column 122: '88\.7 ' in columns 122-126 \(SLAD\) is not a number with 1 decimal"),
    ("CWAM 21109 with its first digit lost", SUMMARY, edit_line(6, lambda s: delete_at(s, columns("SUMMARY", "CWAM"))),
     r"line 6, column 80: '1109 ' in columns 80-84 \(CWAM\) is not an integer"),
    ("a record cut in half", GROWTH, edit_line(5, lambda s: s[:100]),
     r"line 5, column 101: the record ends at column 100, in or before columns 98-102 \(WSGD\)"),
    ("a fractional value in an integer field", GROWTH, edit_line(5, lambda s: replace(s, 20, "  1.5")),
     r"line 5, column 20: '  1\.5' in columns 20-24 \(GSTD\) is not an integer"),
    ("a word in a numeric field", GROWTH, edit_line(5, lambda s: replace(s, 26, "  n/a")),
     r"line 5, column 26: '  n/a' in columns 26-30 \(LAID\) is not a number with 2 decimals"),
    ("a tab for a blank", GROWTH, edit_line(5, lambda s: replace(s, 7, "\t")),
     r"line 5, column 7: '\\t' where the record has a blank between its values"),
    ("a CR inside a record", GROWTH, edit_line(5, lambda s: replace(s, 13, "\r")),
     r"line 5, column 13: '\\r' where the record has a blank"),
    ("a short record under the full header", GROWTH, edit_line(6, lambda s: s[:78]),
     r"line 6, column 79: the record ends at column 78, in or before columns 80-84 \(EWAD\); as written it ends at column 210"),
    ("a full record under the header cut to 80 columns",
     GROWTH, lambda lines: [s[:80] if s[:1] in "!@" else s for s in lines],
     r"line 5, column 79: text after the end of the record \(column 78\).*short layout"),
    ("a renamed column code", GROWTH, codes_changed(lambda s: s.replace("LWAD", "LWAX")),
     r'line 4: the "@" line is not that of GROWTH.OUT at full width'),
    ("two column codes exchanged", GROWTH, codes_changed(lambda s: swap(s, "LWAD", "SWAD")),
     r'line 4: the "@" line is not that of GROWTH.OUT'),
    ("a renamed summary code", SUMMARY, codes_changed(lambda s: s.replace("CWAM", "CWAX")),
     r"line 4: the code line is not the one of SUMMARY.OUT"),
    ("two summary codes exchanged", SUMMARY, codes_changed(lambda s: swap(s, "CWAM", "HWAM")),
     r"line 4: the code line is not the one of SUMMARY.OUT"),
    ("a comment mark before the last record", GROWTH, lambda lines: lines[:-2] + ["!" + lines[-2]] + lines[-1:],
     r"line \d+: comment lines right after a record that lead to no \"@\" line"),
    ("a day that no year has", GROWTH, edit_line(5, lambda s: replace(s, 2, " 1400")),
     r"line 5, column 2: the date 1400 is no day of a year"),
    ("asterisks for a date", GROWTH, edit_line(5, lambda s: replace(s, 2, "*****")),
     r"line 5, column 2: the date \*\*\*\*\* is no day of a year"),
    ("a renamed water balance term", WBAL, lambda lines: [s.replace("Drainage", "Seepage ") for s in lines],
     r"line 11, column 6: '     Seepage  .*' in columns 1-37 where the record has '     Drainage  .*'"),
    ("two water balance terms exchanged", WBAL, lambda lines: lines[:11] + [lines[12], lines[11]] + lines[13:],
     r"line 12, column 6: '     Final flood depth .* where the record has '     Percolation "),
    ("a water balance report cut short", WBAL, lambda lines: lines[:40],
     r"the water balance ends inside a block, before the line 'Evapotranspiration'"),
]


@pytest.mark.parametrize("what, path, edit, error", DAMAGES, ids=[d[0] for d in DAMAGES])
def test_damaged_files(what, path, edit, error, tmp_path):
    lines = text_lines(path)
    damaged = write(tmp_path / path.name, edit(lines))
    assert text_lines(damaged) != lines
    with pytest.raises(paddy.FormatError, match=rf"^{re.escape(str(damaged))}(, |: ){error}"):
        paddy.read(damaged)


def test_runs_and_headers_in_their_places(tmp_path):
    """Between the runs of a file stand only headers: a record without its
    "@" line (the second invocation's lost) or a run heading right after a
    record is an error, where the file as written reads."""
    lines = text_lines(CASES / "chain-public" / "expected-GROWTH.OUT")  # two invocations
    second = [i for i, line in enumerate(lines) if line.startswith("@")][1]
    path = write(tmp_path / "GROWTH.OUT", lines)
    assert set(paddy.read(path)["run"]) == {1, 2}
    with pytest.raises(paddy.FormatError, match=rf'line {second + 1}: a line outside the records of any "@" line'):
        paddy.read(write(path, lines[:second] + lines[second + 1 :]))
    # The first invocation ended without its closing line: the second one's
    # header comes right after the last record and leads to its "@" line.
    closing = next(i for i in range(second, 0, -1) if not lines[i].strip() and is_record(lines[i - 1]))
    assert set(paddy.read(write(path, lines[:closing] + lines[closing + 1 :]))["run"]) == {1, 2}

    lines = text_lines(CASES / "sequence-auto-transplant-century" / "expected-GROWTH.OUT")  # three years
    run = next(i for i, line in enumerate(lines) if line.startswith("*RUN"))
    assert set(paddy.read(write(path, lines))["run"]) == {1, 2, 3}
    with pytest.raises(paddy.FormatError, match=rf"line {run}: a heading line right after a record"):
        paddy.read(write(path, lines[: run - 1] + lines[run:]))


@pytest.mark.parametrize("kind", sorted(FULL))
def test_cr_lf_line_ends_read_as_lf(kind, tmp_path):
    """A file saved by an editor that ends its lines with CR LF holds the
    same values: the program writes LF alone, and a CR before it is no part
    of a record."""
    lines = text_lines(FULL[kind])
    crlf = write(tmp_path / "CRLF.OUT", lines, end="\r\n")
    assert paddy.read(crlf).equals(paddy.read(FULL[kind]))
    assert paddy.kind(crlf) == kind


@pytest.fixture
def no_hang():
    """Fails a test that waits (an open that blocks) instead of hanging."""
    signal.signal(signal.SIGALRM, lambda *_: pytest.fail("the reader waited on a file"))
    signal.alarm(10)
    yield
    signal.alarm(0)


def test_files_that_are_no_regular_files_or_too_large(tmp_path, no_hang):
    """/dev/zero, a pipe with no writer and a directory are refused before
    anything is read; a file larger than any output (sparse here) too."""
    fifo = tmp_path / "GROWTH.OUT"
    os.mkfifo(fifo)
    large = tmp_path / "WATER.OUT"
    with open(large, "wb") as f:
        f.write((CASES / "phos-public" / "expected-WATER.OUT").read_bytes())
        f.truncate(reader.MAX_FILE_BYTES + 1)
    for path, error in [
        ("/dev/zero", "/dev/zero: not a regular file"),
        (fifo, f"{fifo}: not a regular file"),
        (tmp_path, f"{tmp_path}: a directory"),
        (large, f"{large}: {reader.MAX_FILE_BYTES + 1} bytes, larger than any output file"),
    ]:
        with pytest.raises(paddy.FormatError, match=re.escape(error)):
            paddy.read(path)
    assert [paddy.kind(p) for p in ("/dev/zero", fifo, tmp_path, large)] == [None, None, None, "WATER"]

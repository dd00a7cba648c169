"""The record layouts of every output file Paddy writes.

Each daily file is recognised by the column codes of its "@" header line; its
values stand where the record layout puts them, in the full layout (wide
switch "Y", header lines longer than 80 characters) or the short one (header
lines cut to 80). Everything here comes from the program's own tables
(``program_tables.json``, which the program writes from the layouts its
writers use; a test of the program says when the file is out of date).
"""

from __future__ import annotations

from dataclasses import dataclass
from functools import cache

from . import layout, tables

_OUT = tables.load()


@dataclass(frozen=True)
class DailyFile:
    kind: str  # the default file name without ".OUT"
    header: str  # the "@" line at full width, without its trailing blanks
    full: str  # record layout at full width
    short: str  # record layout at 80 columns
    short_values: int  # values of the short record
    # Names of the columns the "@" line does not list, after its own codes.
    extra_codes: tuple[str, ...] = ()

    @property
    def marker(self) -> str:
        """The third code of the "@" line, after DATE and CDAY."""
        return self.header.split()[2]

    def codes(self) -> list[str]:
        return [c.lstrip("@") for c in self.header.split()] + list(self.extra_codes)

    def fields(self, wide: bool) -> list[layout.Field]:
        """The fields the record fills: a layout may hold more fields than
        values, and the record stops after its last value."""
        if wide:
            return layout.fields(self.full)[: len(self.codes())]
        return layout.fields(self.short)[: self.short_values]

    @cache
    def record(self, wide: bool) -> layout.Record:
        """The record as the program writes it at that width, its fields
        named by their codes."""
        if wide:
            return layout.record(self.full, len(self.codes()), self.codes())
        return layout.record(self.short, self.short_values, self.codes())


# The names this reader gives the columns of a daily record that its "@"
# line does not list: PHOSPHOR.OUT's labile P (mg/kg) and the day's P uptake
# (kg/ha) of layers 1 to 5, which only the comment lines of its header name
# ("LAYR1" ...).
_EXTRA_CODES = {
    "PHOSPHOR": tuple(f"PLAB{i}" for i in range(1, 6)) + tuple(f"PUPT{i}" for i in range(1, 6)),
}


def _daily(entry: dict) -> DailyFile:
    # With the wide switch off the header lines are cut to 80 characters,
    # which can cut a code in two and leaves some columns of the short
    # record unnamed (PEST.OUT): the names then come from the full "@" line,
    # of which the file's must be the start.
    f = DailyFile(
        entry["kind"],
        entry["codes_line"],
        entry["full"],
        entry["short"],
        entry["short_values"],
        _EXTRA_CODES.get(entry["kind"], ()),
    )
    if len(f.codes()) != entry["values"]:
        raise ValueError(f"{f.kind}.OUT: {len(f.codes())} column names for {entry['values']} values")
    return f


DAILY = {f.marker: f for f in map(_daily, _OUT["daily"])}

# SUMMARY.OUT: one record per run under the "@RP TN ROC ..." code line. ROC
# stands for three one-digit fields, read together as one text.
_SUMMARY = _OUT["summary"]
SUMMARY_LAYOUT = _SUMMARY["record"]
SUMMARY_GROUPS = {c["code"]: c["items"] for c in _SUMMARY["columns"] if c["items"] > 1}
# The code line, written only when the file is started: a file begun by an
# appending run (summary switch "A") holds records alone.
SUMMARY_CODES_LAYOUT = _SUMMARY["codes_layout"]
SUMMARY_CODE_LINE = layout.record(SUMMARY_CODES_LAYOUT).template
SUMMARY_CODES = tuple(SUMMARY_CODE_LINE[1:].split())
SUMMARY_DATES = tuple(_SUMMARY["dates"])

# WBAL.OUT, one block per run: the soil water lines carry a date, the other
# lines a label and a value (mm). The block is these layouts in this order.
_WBAL = _OUT["water_balance"]
WBAL_TITLE_LAYOUT = _WBAL["title"]
WBAL_SOIL_WATER_LAYOUT = _WBAL["soil_water"]
WBAL_SOIL_WATER = tuple(_WBAL["soil_water_rows"])
WBAL_TERM_LAYOUT = _WBAL["term"]
WBAL_TERMS = tuple(_WBAL["terms"])
WBAL_BALANCE_LAYOUT = _WBAL["balance"]

# NBAL.OUT, one block per run (kg N/ha), in this order: the dates, the rows
# of initial and final N, two more after a gap, the N of the plant parts and
# the totals.
_NBAL = _OUT["nitrogen_balance"]
NBAL_DATES_LAYOUT = _NBAL["dates"]
NBAL_ROW_LAYOUT = _NBAL["row"]
NBAL_ROWS = tuple(_NBAL["rows"])
NBAL_ROW_AFTER_GAP_LAYOUT = _NBAL["row_after_gap"]
NBAL_ROWS_AFTER_GAP = tuple(_NBAL["rows_after_gap"])  # the first after the gap
NBAL_PLANT_HEADER_LAYOUT = _NBAL["plant_header"]
NBAL_PLANT_LAYOUT = _NBAL["plant_row"]
NBAL_PLANT_ROWS = tuple(_NBAL["plant_rows"])
NBAL_TOTAL_LAYOUT = _NBAL["total_row"]
NBAL_TOTAL_ROWS = tuple(_NBAL["total_rows"])
NBAL_UPTAKE_LAYOUT = _NBAL["uptake_row"]

"""The fields of the experiment file by the TOML key a run table names
them with (a list's records without their number: fertilizer.amount for
fertilizer.2.amount): the name in words, its unit in brackets, and the
kind of value (Date, Real, Int, Text, Letter, Switch, Digits), from the
program's table of the experiment records."""

from . import tables

FIELDS = {
    f"{r['table']}.{f['key']}": (f["words"], f["kind"])
    for r in tables.experiment_records()
    if r["kind"] != "heading"
    for f in r["fields"]
}

"""Writes the tables of the Python reader as CSV files, for the R reader's
tests to compare with its own data frames.

    PYTHONPATH=python python3 python_tables.py OUT PATH...

Each PATH is an output file (paddy.read) or a directory (paddy.read_run).
OUT/tables.csv lists one row per column of every table: the table's number,
the PATH, the key (the file name within a directory, empty for a file), the
column's name and its dtype; table N's values are in OUT/N.csv (dates as
YYYY-MM-DD, missing values empty, reals as their shortest exact text).
"""

import csv
import os
import sys

import paddy


def main(out, paths):
    listing = [("table", "path", "key", "column", "dtype")]
    number = 0
    for path in paths:
        if os.path.isdir(path):
            tables = paddy.read_run(path)
        else:
            tables = {"": paddy.read(path)}
        for key, table in tables.items():
            number += 1
            for column in table.columns:
                listing.append((number, path, key, column, str(table[column].dtype)))
            table.to_csv(os.path.join(out, f"{number}.csv"), index=False, date_format="%Y-%m-%d", na_rep="")
    with open(os.path.join(out, "tables.csv"), "w", newline="") as f:
        csv.writer(f).writerows(listing)


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2:])

"""paddy-table: any output file of Paddy as CSV.

    paddy-table GROWTH.OUT                 # CSV on standard output
    paddy-table GROWTH.OUT --csv growth.csv

Columns as ``paddy.read`` gives them: dates as YYYY-MM-DD, missing values as
empty cells. Exit status 0, or 1 with a message when the file does not read.
"""

from __future__ import annotations

import argparse
import os
import sys

from .reader import FormatError, read


def main(argv=None) -> int:
    parser = argparse.ArgumentParser(
        prog="paddy-table", description="Write an output file of Paddy (daily, summary or balance) as CSV."
    )
    parser.add_argument("file", help="the output file, for example GROWTH.OUT or SUMMARY.OUT")
    parser.add_argument("--csv", metavar="OUT", help="write the CSV to OUT instead of standard output")
    args = parser.parse_args(argv)
    try:
        table = read(args.file)
    except FormatError as e:
        print(f"paddy-table: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"paddy-table: cannot read {args.file}: {e.strerror or e}", file=sys.stderr)
        return 1
    if args.csv is None:
        try:
            table.to_csv(sys.stdout, index=False, lineterminator="\n")
            sys.stdout.flush()
        except BrokenPipeError:
            # The reader of the pipe stopped early (head, less): not an error.
            os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 0
    # Written beside the target and renamed, so a failed write leaves no
    # half a table under the name.
    tmp = args.csv + ".tmp"
    try:
        table.to_csv(tmp, index=False, lineterminator="\n")
        os.replace(tmp, args.csv)
    except OSError as e:
        print(f"paddy-table: cannot write {args.csv}: {e.strerror or e}", file=sys.stderr)
        if os.path.exists(tmp):
            os.remove(tmp)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

"""The M202 plantings of the Biggs variety trials, 2005-2009, as runs of
CAWS0501.RIX, and the simulated days to heading and yields beside the
observed ones.

    python3 trials.py runs [OUT.csv]       # the run table (default runs.csv beside this script)
    python3 trials.py observed [OUT.csv]   # the observations (default observed.csv beside this script)
    python3 trials.py compare BATCHDIR     # after: paddy batch CAWS0501.RIX runs.csv

One run per planting date of M202 in data/trials.csv (trials of several
maturity groups sown on the same day are one planting). Each run moves the
base experiment's dates by the days from its planting (25 May 2005) to the
run's (shift.days): the first day, the day before planting, when the bunds,
the percolation rate and the flood level of 100 mm are set, the initial
residue and the drain 105 days after planting all follow the planting. The
fertilizer records are given in days after planting and stay as they are.
Each run reads the weather file of its year.

The observations, for paddy-evaluate, have one row per run: days to 50 %
heading under ADAT, which the model's heading date (its anthesis date in
SUMMARY.OUT) is compared with, and grain yield at 14 % moisture under HWAM,
which is at 14 % moisture too (dry grain / 0.86).
"""

import csv
import datetime as dt
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
CULTIVAR = "M202"
BASE_PLANTING = dt.date(2005, 5, 25)  # the planting of CAWS0501.RIX
STATION = "RESB"


def plantings(path=HERE / "data" / "trials.csv"):
    """Planting date -> (plots, days to heading, yield kg/ha at 14 %), the
    means of the trials sown that day weighted by their plots."""
    rows = {}
    with open(path, newline="") as f:
        for r in csv.DictReader(f):
            if r["cultivar"] != CULTIVAR:
                continue
            n = int(r["n_plots"])
            p = rows.setdefault(dt.date.fromisoformat(r["planting_date"]), [0, 0.0, 0.0])
            p[0] += n
            p[1] += n * float(r["days_to_heading_mean"])
            p[2] += n * float(r["yield_kg_ha_mean"])
    return {d: (n, h / n, y / n) for d, (n, h, y) in sorted(rows.items())}


def write_runs(out: Path):
    lines = ["name,shift.days,files.weather.name"]
    for d in plantings():
        lines.append(f"{d.isoformat()},{(d - BASE_PLANTING).days},{STATION}{d.year % 100:02d}01.WTH")
    tmp = out.with_name(out.name + ".tmp")
    tmp.write_text("\n".join(lines) + "\n")
    tmp.replace(out)


def write_observed(out: Path):
    lines = ["name,ADAT,HWAM"]
    for d, (_, heading, grain) in plantings().items():
        lines.append(f"{d.isoformat()},{heading:.2f},{grain:.0f}")
    tmp = out.with_name(out.name + ".tmp")
    tmp.write_text("\n".join(lines) + "\n")
    tmp.replace(out)


def _date(text: str) -> dt.date:
    """A date of summary.csv: YYDDD (years 1950-2049) or YYYY-MM-DD."""
    if "-" in text:
        return dt.date.fromisoformat(text)
    v = int(text)
    yy, ddd = v // 1000 % 100, v % 1000
    return dt.date(yy + (1900 if yy >= 50 else 2000), 1, 1) + dt.timedelta(days=ddd - 1)


def compare(batch: Path):
    observed = plantings()
    with open(batch / "summary.csv", newline="") as f:
        simulated = {r["name"]: r for r in csv.DictReader(f)}
    print("planting    plots  heading (days)       yield (t/ha at 14 %)")
    print("                   observed simulated   observed simulated")
    dh, dy = [], []
    for d, (n, heading, grain) in observed.items():
        r = simulated.get(d.isoformat())
        if r is None or r.get("status") != "ok":
            print(f"{d}  {n:5d}  {heading:8.1f}  (run failed)")
            continue
        days = (_date(r["ADAT"]) - _date(r["PDAT"])).days
        y = float(r["HWAM"]) / 1000
        dh.append(days - heading)
        dy.append(y - grain / 1000)
        print(f"{d}  {n:5d}  {heading:8.1f} {days:9d}   {grain / 1000:8.2f} {y:9.2f}")
    if dh:
        print(f"mean simulated - observed: heading {sum(dh) / len(dh):+.1f} days, "
              f"yield {sum(dy) / len(dy):+.2f} t/ha, over {len(dh)} plantings")


if __name__ == "__main__":
    what = sys.argv[1] if len(sys.argv) > 1 else ""
    if what == "runs":
        write_runs(Path(sys.argv[2]) if len(sys.argv) > 2 else HERE / "runs.csv")
    elif what == "observed":
        write_observed(Path(sys.argv[2]) if len(sys.argv) > 2 else HERE / "observed.csv")
    elif what == "compare" and len(sys.argv) == 3:
        compare(Path(sys.argv[2]))
    else:
        sys.exit(__doc__)

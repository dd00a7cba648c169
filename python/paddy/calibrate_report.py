"""What paddy-calibrate writes in its output directory:

- ``cultivar.txt``: each fitted record as the experiment file holds it, its
  heading line and the record line written by the model library (the base
  experiment's record with the fitted values, and the code and name of the
  configuration's [cultivar] table), ready to put in place of the record;
- ``cultivar.toml``: the same record as a TOML experiment's table;
- ``report.md``: the coefficients before and after, each stage's search,
  the statistics of each variable before and after on the fitted and on
  the held-out seasons, and every season's values;
- ``evaluation.csv``: those statistics (set, when, variable, then the
  columns of paddy-evaluate); ``seasons.csv``: every observation with its
  simulated value before and after;
- ``evaluations-STAGE.csv``: every candidate a stage ran and its objective;
  for GLUE ``glue-STAGE-samples.csv`` (with weights), ``-coefficients.csv``
  and ``-predictions.csv`` (the weighted quantiles);
- charts: ``one-to-one-CODE.png``, observed against simulated before and
  after, and for GLUE ``glue-STAGE.png``, each coefficient's weighted
  distribution over the behavioural samples.

Every file is written beside its name and renamed, so an interrupted write
leaves no half file under the name.
"""

from __future__ import annotations

import math
import os
from pathlib import Path

import numpy as np
import pandas as pd

from . import evaluate, observed, tables
from .calibrate_config import _fixed_value, fitted_record_lines, record_field

WHEN = ("before", "after")
OBJECTIVE_WORDS = {"rmse_pct": "sum of RMSE % of the observed mean", "gaussian": "Gaussian negative log-likelihood"}


def _sets(cal) -> dict:
    return {"fitted": cal.setup.fitted, "held out": cal.setup.held_out}


def fitted_inputs(cal):
    """The base experiment with the fitted values, and the [cultivar] code and name."""
    cells = cal.cells("after")
    cells.update({f"cultivar.{k}": v for k, v in cal.setup.cultivar.items()})
    return cal.setup.base.with_fields(cells)


def _record_tables(cal) -> list[str]:
    tables_ = [record_field(c.key)["table"] for c in cal.setup.coefficients()]
    if cal.setup.cultivar:
        tables_.append("cultivar")
    return list(dict.fromkeys(tables_))


def record_text(cal) -> str:
    """The fitted records as lines of the experiment file."""
    lines = []
    for heading, line in fitted_record_lines(fitted_inputs(cal), _record_tables(cal)):
        if heading:
            lines.append(heading)
        lines.append(line)
    return "\n".join(lines) + "\n"


def record_toml(cal) -> str:
    """The fitted records as tables of a TOML experiment, each value as the
    fixed-column record holds it."""
    text = fitted_inputs(cal).text.splitlines()
    out = [f"# Fitted by paddy-calibrate {cal.setup.path.name}: the tables of a TOML experiment"]
    for table in _record_tables(cal):
        record = tables.experiment_record(table)
        out += ["", f"[{table}]  # {record['words']}"]
        for f in record["fields"]:
            info = record_field(f"{table}.{f['key']}")
            value = _fixed_value(text, table, f["key"])
            if f["kind"] == "Text":
                shown = '"' + (value or "").replace("\\", "\\\\").replace('"', '\\"') + '"'
            elif value is None:
                continue  # a blank field keeps the experiment's blank
            elif f["kind"] == "Int":
                shown = str(int(value))
            else:
                shown = f"{value:.{info['layout'].decimals}f}"
            cols = f"columns {f['first']}-{f['first'] + f['width'] - 1}"
            out.append(f"{f['key'] + ' = ' + shown:<36}# {f['words']}; {cols}")
    return "\n".join(out) + "\n"


# ---------------------------------------------------------------- tables


def season_table(cal) -> pd.DataFrame:
    """Every observation with the simulated values before and after."""
    keys = ["name", "variable", "date"]
    b = cal.evaluation["before"].pairs[keys + ["observed", "simulated"]].rename(columns={"simulated": "before"})
    a = cal.evaluation["after"].pairs[keys + ["observed", "simulated"]].rename(columns={"simulated": "after"})
    t = b.merge(a, on=keys + ["observed"], how="outer", sort=False)
    fitted = set(cal.setup.fitted)
    t.insert(1, "set", ["fitted" if n in fitted else "held out" for n in t["name"]])
    order = {n: i for i, n in enumerate(cal.setup.seasons)}
    t["_o"] = t["name"].map(order)
    t = t.sort_values(["_o", "variable", "date"], kind="stable").drop(columns="_o").reset_index(drop=True)
    t.insert(3, "unit", [observed.describe(v)[1] for v in t["variable"]])
    return t


def statistics_table(cal) -> pd.DataFrame:
    """The statistics per set (fitted, held out), before and after, and variable."""
    parts = []
    for set_name, names in _sets(cal).items():
        if not names:
            continue
        for when in WHEN:
            pairs = cal.evaluation[when].pairs
            pairs = pairs[pairs["name"].isin(names)]
            if not len(pairs):
                continue
            s = evaluate.statistics(pairs)
            s.insert(0, "when", when)
            s.insert(0, "set", set_name)
            parts.append(s)
    return pd.concat(parts, ignore_index=True)


def _write_text(path: Path, text: str):
    tmp = path.with_name(path.name + ".tmp")
    try:
        tmp.write_text(text, encoding="utf-8")
        os.replace(tmp, path)
    finally:
        if tmp.exists():
            tmp.unlink()


def _write_csv(path: Path, table: pd.DataFrame):
    evaluate._write_csv(table, os.fspath(path))


def _number(v) -> str:
    return evaluate._number(v) if not (isinstance(v, float) and math.isnan(v)) else "-"


def _value(c, v) -> str:
    return "-" if v is None or (isinstance(v, float) and math.isnan(v)) else c.text(v)


def report(cal) -> str:
    """The report, in Markdown."""
    s = cal.setup
    lines = [f"# Calibration: {s.path.name}", ""]
    lines += [
        f"- Base experiment: `{s.experiment.name}`; run table `{s.runs_path.name}`",
        f"- Seasons fitted ({len(s.fitted)}): {', '.join(s.fitted)}",
        f"- Seasons held out ({len(s.held_out)}): {', '.join(s.held_out) or 'none'}",
        f"- Objective: {OBJECTIVE_WORDS[s.objective]}; seed {s.seed}",
    ]
    if cal.interrupted:
        lines.append("- **Interrupted**: the values are the best found until then; later stages kept the base's")
    lines += ["", "## Coefficients", "", "| Coefficient | Stage | Bounds | Before | After |", "|---|---|---|---|---|"]
    for r in cal.stages:
        for c in r.stage.coefficients:
            lines.append(f"| `{c.key}`: {c.words} | {r.stage.name} | {c.text(c.lower)} – {c.text(c.upper)} | "
                         f"{_value(c, cal.before[c.key])} | {_value(c, cal.after[c.key])} |")
    done = {r.stage.name for r in cal.stages}
    for st in s.stages:
        if st.name not in done:
            for c in st.coefficients:
                lines.append(f"| `{c.key}`: {c.words} | {st.name} (not run) | {c.text(c.lower)} – "
                             f"{c.text(c.upper)} | {_value(c, c.before)} | {_value(c, c.before)} |")
    lines += ["", "The fitted record, for the experiment file:", "", "```", record_text(cal).rstrip(), "```", ""]
    lines += ["## Stages", ""]
    for r in cal.stages:
        rate = r.seasons_run / r.seconds if r.seconds > 0 else 0
        variables = ", ".join(f"{v.code} × {v.weight:g}" + (f" (σ {v.sd:g})" if v.sd else "")
                              for v in r.stage.variables)
        lines += [
            f"### {r.stage.name}: {r.method}" + (" (interrupted)" if r.interrupted else ""), "",
            f"- Variables: {variables}",
            f"- Objective: {r.objective_before:.6g} before, {r.objective_after:.6g} after",
            f"- {r.evaluations} evaluations, {r.seasons_run} seasons in {r.wall:.1f} s "
            f"({rate:,.0f} seasons/s in the model)",
        ]  # fmt: skip
        if r.polish:
            lines.append(f"- Polish: {r.polish}")
        if r.glue:
            g = r.glue
            lines += [f"- {g['behavioural']} behavioural samples of {len(g['samples'])} (objective at most "
                      f"{g['limit']:.6g}); weighted {g['band'] * 100:.0f} % bands:", "",
                      "| Coefficient | Low | Median | High | Best |", "|---|---|---|---|---|"]
            by_key = {c.key: c for c in r.stage.coefficients}
            for _, q in g["coefficients"].iterrows():
                c = by_key[q["key"]]
                lines.append(f"| `{c.key}` | {_value(c, q['low'])} | {_value(c, q['median'])} | "
                             f"{_value(c, q['high'])} | {_value(c, q['best'])} |")
            lines += ["", "Predicted by the behavioural samples (weighted quantiles):", "",
                      "| Season | Set | Variable | Date | Observed | Low | Median | High |",
                      "|---|---|---|---|---|---|---|---|"]
            for _, p in g["predictions"].iterrows():
                date = "" if pd.isna(p["date"]) else str(pd.Timestamp(p["date"]).date())
                lines.append(f"| {p['name']} | {p['set']} | {p['variable']} | {date} | {_number(p['observed'])} | "
                             f"{_number(p['low'])} | {_number(p['median'])} | {_number(p['high'])} |")
        lines.append("")
    lines += ["## Evaluation", "", "Dates in days after planting. Statistics as paddy-evaluate gives them.", "",
              "| Seasons | Variable | n | Observed mean | When | Simulated mean | Bias | RMSE | RMSE % | EF | d |",
              "|---|---|---|---|---|---|---|---|---|---|---|"]
    stats = statistics_table(cal)
    for _, row in stats.iterrows():
        lines.append(
            f"| {row['set']} | {row['variable']} ({row['unit']}) | {row['n']} | {_number(row['observed_mean'])} | "
            f"{row['when']} | {_number(row['simulated_mean'])} | {evaluate._number(row['bias'], True)} | "
            f"{_number(row['rmse'])} | {row['rmse_pct']:.1f} | {row['ef']:.3f} | {row['d']:.3f} |"
        )
    lines += ["", "## Seasons", "", "| Season | Set | Variable | Date | Observed | Before | After |",
              "|---|---|---|---|---|---|---|"]
    for _, row in season_table(cal).iterrows():
        date = "" if pd.isna(row["date"]) else str(pd.Timestamp(row["date"]).date())
        lines.append(f"| {row['name']} | {row['set']} | {row['variable']} | {date} | {_number(row['observed'])} | "
                     f"{_number(row['before'])} | {_number(row['after'])} |")
    return "\n".join(lines) + "\n"


def terminal(cal) -> str:
    """The coefficients and the statistics, for the terminal."""
    by_key = {c.key: c for c in cal.setup.coefficients()}
    width = max(len(k) for k in by_key)
    lines = [f"{'coefficient':<{width}}  {'before':>10}  {'after':>10}"]
    for k, c in by_key.items():
        lines.append(f"{k:<{width}}  {_value(c, cal.before[k]):>10}  {_value(c, cal.after[k]):>10}")
    lines.append("")
    stats = statistics_table(cal)
    lines.append(evaluate.format_table(stats, keys=("set", "when", "variable")).rstrip())
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------- charts


def one_to_one(cal, code: str):
    """Observed against simulated for one variable, before (left) and after
    (right) the fit: the fitted seasons as filled circles, the held-out ones
    as open squares, the RMSE and bias of each set under the axes."""
    import matplotlib.pyplot as plt

    t = season_table(cal)
    t = t[t["variable"] == code]
    values = pd.concat([t["observed"], t["before"], t["after"]]).dropna()
    lo, hi = float(values.min()), float(values.max())
    pad = 0.08 * (hi - lo) if hi > lo else max(abs(hi) * 0.1, 1.0)
    lo, hi = lo - pad, hi + pad
    fig, axes = plt.subplots(1, 2, figsize=(9.6, 4.9), sharex=True, sharey=True)
    for ax, when in zip(axes, WHEN):
        ax.plot([lo, hi], [lo, hi], color="0.4", lw=1, ls="--", zorder=1)
        notes = []
        for set_name, style in (("fitted", dict(marker="o", color="tab:blue")),
                                ("held out", dict(marker="s", facecolor="none", edgecolor="tab:orange", lw=1.4))):
            q = t[(t["set"] == set_name) & t[when].notna()]
            if not len(q):
                continue
            if "color" in style:
                ax.scatter(q["observed"], q[when], s=34, color=style["color"], marker="o", zorder=4, label=set_name)
            else:
                ax.scatter(q["observed"], q[when], s=40, marker="s", facecolor="none", edgecolor=style["edgecolor"],
                           linewidths=style["lw"], zorder=5, label=set_name)
            st = evaluate.agreement(q["observed"], q[when])
            bias = evaluate._number(st["bias"], True)
            notes.append(f"{set_name:<8} n {st['n']:>2}  RMSE {_number(st['rmse'])}  bias {bias}")
        ax.set_xlim(lo, hi)
        ax.set_ylim(lo, hi)
        ax.set_aspect("equal")
        ax.grid(alpha=0.3)
        # The statistics under the axes, where they hide no point.
        ax.set_xlabel("observed\n\n" + "\n".join(notes), fontsize=9, family="monospace", linespacing=1.3)
        ax.set_title(f"{when} the fit", fontsize=10)
        ax.legend(fontsize=8, loc="best")
    axes[0].set_ylabel("simulated")
    fig.suptitle(evaluate._label(code), fontsize=11)
    fig.tight_layout()
    return fig


def glue_chart(result):
    """Each coefficient's weighted distribution over the behavioural samples
    of a GLUE stage: a weighted histogram over the bounds, the band and the
    median, the best sample and the value the stage started from."""
    import matplotlib.pyplot as plt

    g = result.glue
    coefs = result.stage.coefficients
    n = len(coefs)
    cols = min(n, 3)
    rows = math.ceil(n / cols)
    fig, axes = plt.subplots(rows, cols, figsize=(4.2 * cols, 3.3 * rows), squeeze=False)
    samples = g["samples"]
    kept = samples[samples["behavioural"]]
    for ax, c in zip(axes.ravel(), coefs):
        q = g["coefficients"].set_index("key").loc[c.key]
        ax.hist(kept[c.key], bins=np.linspace(c.lower, c.upper, 31), weights=kept["weight"], color="tab:blue",
                alpha=0.7, edgecolor="white")
        ax.axvspan(q["low"], q["high"], color="tab:blue", alpha=0.12, lw=0,
                   label=f"{g['band'] * 100:.0f} % band")
        ax.axvline(q["median"], color="tab:blue", lw=1.5, label="weighted median")
        ax.axvline(q["best"], color="tab:red", lw=1.5, ls="--", label="best sample")
        start = result.before[c.key]
        ax.axvline(start, color="0.3", lw=1.2, ls=":", label="before")
        ax.set_xlim(c.lower, c.upper)
        ax.set_xlabel(f"{c.key.split('.')[-1]} ({c.unit})" if c.unit else c.key.split(".")[-1], fontsize=9)
        ax.set_ylabel("weight", fontsize=9)
        ax.tick_params(labelsize=8)
        ax.grid(alpha=0.3)
    for ax in axes.ravel()[n:]:
        ax.set_visible(False)
    # One legend under the panels, where it hides no bar.
    handles, labels = axes[0, 0].get_legend_handles_labels()
    fig.legend(handles, labels, loc="lower center", ncol=len(labels), fontsize=8, frameon=False)
    fig.suptitle(f"GLUE, stage {result.stage.name}: {g['behavioural']} behavioural samples of {len(samples)}",
                 fontsize=10)
    fig.tight_layout(rect=(0, 0.07, 1, 1))
    return fig


def _file_part(text: str) -> str:
    return evaluate._file_part(text)


def write(cal, charts: bool = True) -> list[Path]:
    """Writes every file of the calibration into its output directory; the
    paths written."""
    import matplotlib

    out = Path(cal.setup.out)
    out.mkdir(parents=True, exist_ok=True)
    written = []

    def text(name, body):
        _write_text(out / name, body)
        written.append(out / name)

    def csv(name, table):
        _write_csv(out / name, table)
        written.append(out / name)

    text("cultivar.txt", record_text(cal))
    text("cultivar.toml", record_toml(cal))
    csv("evaluation.csv", statistics_table(cal))
    csv("seasons.csv", season_table(cal))
    for r in cal.stages:
        stem = _file_part(r.stage.name)
        csv(f"evaluations-{stem}.csv", r.tried)
        if r.glue:
            csv(f"glue-{stem}-samples.csv", r.glue["samples"])
            csv(f"glue-{stem}-coefficients.csv", r.glue["coefficients"])
            csv(f"glue-{stem}-predictions.csv", r.glue["predictions"])
    text("report.md", report(cal))
    if charts:
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt

        def save(fig, stem):
            path = out / f"{stem}.png"
            tmp = out / f"{stem}.tmp.png"
            fig.savefig(tmp, dpi=110, bbox_inches="tight")
            plt.close(fig)
            os.replace(tmp, path)
            written.append(path)

        for code in dict.fromkeys(season_table(cal)["variable"]):
            save(one_to_one(cal, code), f"one-to-one-{_file_part(code)}")
        for r in cal.stages:
            if r.glue and r.glue["behavioural"]:
                save(glue_chart(r), f"glue-{_file_part(r.stage.name)}")
    return written

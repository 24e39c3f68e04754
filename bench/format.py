#!/usr/bin/env python3
"""Prints Google Benchmark JSON results as one table: each figure beside
its floors, and their ratios.

A case is a benchmark name without its last part. Within a case, the runs
labelled "floor" are the floors of every other run (the figures): each
figure gets one line per floor, with the figure / floor ratio. With
repetitions, the medians are used. A figure's counters follow it; a fill
(a run with a "words" counter) also shows its time per word.

Below the table, the goals: each figure that has one, its limit, and
whether it is met. With --tiny (small collections) the goals are listed
but not judged.

    format.py [--tiny] RESULT.json [RESULT.json ...]
"""
import json
import re
import sys


def fmt_time(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.1f} us"
    return f"{ns:.0f} ns"


def fmt_count(value):
    return f"{value:.0f}" if float(value).is_integer() else f"{value:.3g}"


SKIP = {"name", "run_name", "run_type", "aggregate_name", "aggregate_unit", "family_index",
        "per_family_instance_index", "repetitions", "repetition_index", "threads", "iterations",
        "real_time", "cpu_time", "time_unit", "label", "error_occurred", "error_message"}
UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def load(paths):
    runs = {}
    order = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        for b in data.get("benchmarks", []):
            if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
                continue
            name = re.sub(r"(/(iterations|repeats|min_time|threads):[^/]*|/manual_time|/real_time)+$", "",
                          b.get("run_name", b["name"]))
            if b.get("run_type") == "iteration" and name in runs and runs[name].get("_median"):
                continue
            entry = dict(b)
            entry["_median"] = b.get("run_type") == "aggregate"
            entry["_ns"] = b["real_time"] * UNIT.get(b.get("time_unit", "ns"), 1.0)
            if name not in runs:
                order.append(name)
            runs[name] = entry
    return [runs[n] | {"_name": n} for n in order]


def counters(run):
    text = ", ".join(f"{k}={fmt_count(v)}" for k, v in run.items()
                     if k not in SKIP and not k.startswith("_") and isinstance(v, (int, float)))
    if run.get("words"):
        text += f"{', ' if text else ''}per word={fmt_time(run['_ns'] / run['words'])}"
    if run.get("error_occurred"):
        text = "ERROR: " + run.get("error_message", "")
    return text


# (what, benchmark, measure, limit): the measure is "time" (ns), "per_word"
# (ns per listed word) or a counter; a figure meets its goal below the limit.
GOALS = [
    ("page at the end, 10,000 words spread", "page/spread-10k/program", "time", 16e6),
    ("page at the end, 50,000 words spread", "page/spread-50k/program", "time", 50e6),
    ("page at the end, 10,000 words as added", "page/added-10k/program", "time", 8e6),
    ("add a word, 50,000 words spread", "add/spread-50k/program", "time", 100e6),
] + [
    (f"fill per word, {what}", f"fill/{name}/program", "per_word", 3e3)
    for name, what in [("added-1k", "1,000 words as added"), ("added-10k", "10,000 words as added"),
                       ("added-50k", "50,000 words as added"), ("spread-1k", "1,000 words spread"),
                       ("spread-10k", "10,000 words spread"), ("spread-50k", "50,000 words spread"),
                       ("interleaved", "last of 100 x 1,000 interleaved")]
] + [
    ("fill, peak resident growth, 50,000 as added", "fill/added-50k/program", "peak_kb", 2048),
    ("fill, peak resident growth, 50,000 spread", "fill/spread-50k/program", "peak_kb", 2048),
    ("fill, peak heap growth, 50,000 as added", "fill/added-50k/program", "heap_peak_kb", 2048),
    ("fill, peak heap growth, 50,000 spread", "fill/spread-50k/program", "heap_peak_kb", 2048),
    ("start-up, 50,000 words as added", "startup/added-50k/program", "time", 150e6),
    ("start-up, 50,000 words spread", "startup/spread-50k/program", "time", 150e6),
    ("picker popup to painted, 10,000 words", "popup/pick-10k/program", "time", 150e6),
]


# (what, benchmark, baseline, measure, limit): a figure meets its goal when
# it is below `limit` times the baseline's, or, for "growth_kb", when it is
# below the baseline's plus `limit` kB.
RELATIVE_GOALS = [
    (f"{what}, 200,000 {layout} / 1,000", f"{case}/{layout}-200k/program", f"{case}/{layout}-1k/program", measure, 1.5)
    for case, what, measure in [("page", "End", "time"), ("up", "a scroll step", "time"), ("add", "an add", "time"),
                                ("fill", "a fill per word", "per_word")]
    for layout in ("added", "spread")
] + [
    ("start-up, 200,000 spread / empty file", "startup/spread-200k/program", "startup/spread-200k/empty", "time", 1.3),
    ("export, peak memory, 500,000 words vs 5,000 (+ MB)", "cli/export/json/cli-500k/command",
     "cli/export/json/cli-5k/command", "growth_kb", 64 * 1024),
    ("list --all, peak memory, 500,000 words vs 5,000 (+ MB)", "cli/list-all/cli-500k/command",
     "cli/list-all/cli-5k/command", "growth_kb", 64 * 1024),
    ("export / python3 json.load + json.dump, 500,000 words", "cli/export/json/cli-500k/command",
     "cli/export/json/cli-500k/python_json", "time", 2.0),
] + [
    (f"the interleaved walk ({how}), last of 100 x {size} / one pread per header",
     f"walk/{name}/{variant}", f"walk/{name}/pread", "time", 2.0)
    for name, size in [("interleaved", "1,000"), ("interleaved-200k", "2,000")]
    for variant, how in [("map", "vek_next"), ("group", "whole group")]
]

GOALS += [
    ("fill, peak resident growth, 200,000 as added", "fill/added-200k/program", "peak_kb", 4096),
    ("fill, peak resident growth, 200,000 spread", "fill/spread-200k/program", "peak_kb", 4096),
]


def relative_rows(by_name, tiny):
    rows = []
    for what, name, base_name, measure, limit in RELATIVE_GOALS:
        run, base = by_name.get(name), by_name.get(base_name)
        if run is None or base is None:
            continue
        if run.get("error_occurred") or base.get("error_occurred"):
            rows.append((what, "-", "-", "not measured"))
            continue
        if measure == "growth_kb":
            a, b = run.get("max_rss_kb"), base.get("max_rss_kb")
            if a is None or b is None:
                rows.append((what, "-", "-", "not measured"))
                continue
            value, shown, bound = a - b, f"{(a - b) / 1024:.1f}", f"< {limit / 1024:.0f}"
        else:
            a, _ = goal_value(run, measure)
            b, _ = goal_value(base, measure)
            if not a or not b:
                rows.append((what, "-", "-", "not measured"))
                continue
            value, shown, bound = a / b, f"{a / b:.2f}x", f"< {limit:.2f}x"
        verdict = "(tiny run)" if tiny else ("met" if value < limit else "MISSED")
        rows.append((what, shown, bound, verdict))
    return rows


def goal_value(run, measure):
    if measure == "time":
        return run["_ns"], fmt_time
    if measure == "per_word":
        return (run["_ns"] / run["words"], fmt_time) if run.get("words") else (None, None)
    value = run.get(measure)
    return (value, lambda kb: f"{kb / 1024:.2f} MB") if isinstance(value, (int, float)) else (None, None)


def print_goals(by_name, tiny):
    rows = []
    for what, name, measure, limit in GOALS:
        run = by_name.get(name)
        if run is None:
            continue
        value, show = goal_value(run, measure)
        if value is None or run.get("error_occurred"):
            rows.append((what, "-", "-", "not measured"))
            continue
        verdict = "(tiny run)" if tiny else ("met" if value < limit else "MISSED")
        rows.append((what, show(value), "< " + show(limit), verdict))
    rows += relative_rows(by_name, tiny)
    if not rows:
        return
    head = ("goal", "figure", "limit", "result")
    widths = [max(len(r[i]) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("{:<%d}" % w for w in widths[:-1]) + "  {}"
    print()
    print(line.format(*head).rstrip())
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line.format(*r).rstrip())


def is_floor(run):
    return run.get("label") in ("floor", "baseline")


def main(argv):
    tiny = "--tiny" in argv[1:]
    paths = [a for a in argv[1:] if a != "--tiny"]
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    cases = {}
    by_name = {}
    for r in load(paths):
        by_name[r["_name"]] = r
        case, _, variant = r["_name"].rpartition("/")
        r["_variant"] = variant
        cases.setdefault(case, []).append(r)

    blocks = []
    for case, members in cases.items():
        # Repetitions run in random order: figures and floors by name.
        members.sort(key=lambda m: m["_variant"])
        floors = [m for m in members if is_floor(m)]
        lines = []
        for m in members:
            if is_floor(m):
                continue
            first = (case, m["_variant"], fmt_time(m["_ns"]))
            if not floors:
                lines.append(first + ("-", "-", "-", counters(m)))
            for i, f in enumerate(floors):
                ratio = f"{m['_ns'] / f['_ns']:.2f}x" if f["_ns"] > 0 else "-"
                lead = first if i == 0 else ("", "", "")
                note = counters(m) if i == 0 else ""
                floor_counters = counters(f)
                if floor_counters:
                    note = f"{note} | {f['_variant']}: {floor_counters}" if note else f"| {f['_variant']}: {floor_counters}"
                lines.append(lead + (f["_variant"], fmt_time(f["_ns"]), ratio, note))
        blocks.append((case, lines))

    # By case, numbers by value.
    blocks.sort(key=lambda b: [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", b[0])])
    rows = [line for _, lines in blocks for line in lines]
    head = ("case", "figure", "time", "floor", "time", "ratio", "counters (figure | floor)")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("{:<%d}" % w for w in widths[:-1]) + "  {}"
    print(line.format(*head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line.format(*r).rstrip())
    print_goals(by_name, tiny)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

#!/usr/bin/env python3
"""Prints Google Benchmark JSON results as one table: each figure, its
baseline, and their ratio.

Rows are sorted by case. A case is a benchmark name without its last part; within a case the run
whose label is "baseline" is the baseline of every other run. With
repetitions, the medians are used. Counters of the figure follow.

    format.py RESULT.json [RESULT.json ...]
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


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    runs = load(argv[1:])
    cases = {}
    for r in runs:
        case, _, variant = r["_name"].rpartition("/")
        r["_variant"] = variant
        cases.setdefault(case, []).append(r)

    rows = []
    for case, members in cases.items():
        baseline = next((m for m in members if m.get("label") == "baseline"), None)
        for m in members:
            if m is baseline:
                continue
            counters = ", ".join(f"{k}={fmt_count(v)}" for k, v in m.items()
                                 if k not in SKIP and not k.startswith("_") and isinstance(v, (int, float)))
            if m.get("error_occurred"):
                counters = "ERROR: " + m.get("error_message", "")
            if baseline:
                base_counters = ", ".join(f"{k}={fmt_count(v)}" for k, v in baseline.items()
                                          if k not in SKIP and not k.startswith("_")
                                          and isinstance(v, (int, float)))
                if base_counters:
                    counters = f"{counters} | {base_counters}" if counters else f"| {base_counters}"
                ratio = f"{m['_ns'] / baseline['_ns']:.2f}x" if baseline["_ns"] > 0 else "-"
                rows.append((case, m["_variant"], fmt_time(m["_ns"]), baseline["_variant"],
                             fmt_time(baseline["_ns"]), ratio, counters))
            else:
                rows.append((case, m["_variant"], fmt_time(m["_ns"]), "-", "-", "-", counters))

    # Repetitions run in random order: sort by case, numbers by value.
    rows.sort(key=lambda r: [int(t) if t.isdigit() else t for t in re.split(r"(\d+)", r[0])])
    head = ("case", "figure", "time", "baseline", "time", "ratio", "counters (figure | baseline)")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = "  ".join("{:<%d}" % w for w in widths[:-1]) + "  {}"
    print(line.format(*head))
    print("  ".join("-" * w for w in widths))
    for r in rows:
        print(line.format(*r))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

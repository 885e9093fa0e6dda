#!/usr/bin/env python3
"""Ratios of two query-set recordings (old.csv new.csv), written by pathfinder_bench's
BM_QuerySet cases: median and 95th percentile of the query times, short searches, and the own
cost per expansion (query minus host calls) against the plain A* baseline per size class."""
import sys
from collections import defaultdict


def load(path):
    """Fastest of every round per (map, query): expansions, ns, host ns, baseline ns."""
    queries = {}
    with open(path) as f:
        for line in f:
            m, i, exp, ns, host, base = line.strip().split(",")
            key = (m, int(i))
            row = [int(exp), float(ns), float(host), float(base)]
            if key in queries:
                old = queries[key]
                if old[0] != row[0]:
                    sys.exit(f"{path}: {key} expanded {old[0]} and {row[0]} nodes")
                row = [row[0]] + [min(a, b) if a >= 0 and b >= 0 else max(a, b) for a, b in zip(old[1:], row[1:])]
            queries[key] = row
    return queries


def percentile(values, p):
    values = sorted(values)
    return values[int(p * (len(values) - 1) + 0.5)]


def size_class(expansions):
    return "short" if expansions < 50 else "medium" if expansions < 1000 else "long"


def main():
    old, new = load(sys.argv[1]), load(sys.argv[2])
    if old.keys() != new.keys():
        sys.exit("the recordings hold different queries")
    differ = [k for k in old if old[k][0] != new[k][0]]
    print(f"{len(old)} queries; expansions differ on {len(differ)}")
    maps = sorted({m for m, _ in old})
    print("\n| map | old median us | new median us | median | p95 |")
    print("|---|---|---|---|---|")
    for m in maps + ["all"]:
        keys = [k for k in old if m == "all" or k[0] == m]
        om, nm = percentile([old[k][1] for k in keys], 0.5), percentile([new[k][1] for k in keys], 0.5)
        op, np_ = percentile([old[k][1] for k in keys], 0.95), percentile([new[k][1] for k in keys], 0.95)
        print(f"| {m} | {om / 1e3:.2f} | {nm / 1e3:.2f} | {nm / om:.3f}x | {np_ / op:.3f}x |")

    sums = defaultdict(lambda: [0.0, 0.0, 0.0, 0.0, 0.0, 0])  # old ns, new ns, old own, new own, baseline, expansions
    for k in old:
        c = size_class(old[k][0])
        s = sums[c]
        s[0] += old[k][1]
        s[1] += new[k][1]
        if old[k][3] >= 0 and old[k][2] >= 0 and new[k][2] >= 0:
            s[2] += old[k][1] - old[k][2]
            s[3] += new[k][1] - new[k][2]
            s[4] += min(old[k][3], new[k][3])
            s[5] += old[k][0]
    print("\n| size class (expansions) | time new / old | own ns per expansion old | new | baseline | "
          "new own / baseline |")
    print("|---|---|---|---|---|---|")
    for c, label in (("short", "short (< 50)"), ("medium", "medium (50-999)"), ("long", "long (>= 1000)")):
        s = sums[c]
        if s[5] == 0:
            continue
        n = s[5]
        print(f"| {label} | {s[1] / s[0]:.3f}x | {s[2] / n:.1f} | {s[3] / n:.1f} | {s[4] / n:.1f} | "
              f"{s[3] / s[4]:.2f}x |")


if __name__ == "__main__":
    main()

#!/usr/bin/env bash
# Sets this tree's engine against an earlier commit's through `vexal-path bench --against` on a
# generated map of each kind (rooms, maze, random walls, open ground): builds COMMIT's library
# as a shared library from `git archive` and this tree's tool in a temporary folder, runs every
# scenario on both libraries in one process, query by query, and prints one table. Fails when
# any query was answered, or called the host, differently.
# Usage: bench/compare-tool.sh [COMMIT] (default 373530f)
#   JOBS=6 builds; SIZE=512 tiles a side; COUNT=2000 scenarios a map; REPEAT=5 runs of each query
#   on each library (the fastest counts); SEED=1; CPU=N runs the benchmark on that core.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BASE=${1:-373530f}
JOBS=${JOBS:-6}
SIZE=${SIZE:-512}
COUNT=${COUNT:-2000}
REPEAT=${REPEAT:-5}
SEED=${SEED:-1}
PIN=()
if [ -n "${CPU:-}" ]; then PIN=(taskset -c "$CPU"); fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

LEAN=(-DCMAKE_BUILD_TYPE=Release -DVEXAL_BUILD_TESTS=OFF -DVEXAL_BUILD_NOTIFICATIONS=OFF -DVEXAL_BUILD_BENCH=OFF)
mkdir "$WORK/old-src"
git -C "$ROOT" archive "$BASE" | tar -x -C "$WORK/old-src"
echo "building $BASE's library" >&2
cmake -S "$WORK/old-src" -B "$WORK/old" "${LEAN[@]}" -DVEXAL_BUILD_TOOLS=OFF >/dev/null
cmake --build "$WORK/old" -j "$JOBS" --target VexalPathfinder64 >/dev/null
echo "building this tree's tool and library" >&2
cmake -S "$ROOT" -B "$WORK/new" "${LEAN[@]}" >/dev/null
cmake --build "$WORK/new" -j "$JOBS" --target vexal-path >/dev/null
TOOL=$WORK/new/tools/vexal-path
OTHER=$WORK/old/pathfinder/VexalPathfinder64.so

# Each library exports GetPathfinder alone, so neither can bind the other's symbols.
for lib in "$OTHER" "$WORK/new/pathfinder/VexalPathfinder64.so"; do
  exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /[TDBVWRi]/ { print $3 }' | sort -u | tr '\n' ' ')
  if [[ $exports != "GetPathfinder " ]]; then
    echo "$lib exports more than GetPathfinder: $exports" >&2
    exit 1
  fi
done

status=0
for kind in rooms maze random open; do
  echo "$kind: generating $SIZE x $SIZE, $COUNT scenarios" >&2
  "$TOOL" map --generate "$kind" --size "$SIZE" --seed "$SEED" --write "$WORK/$kind.map" \
    --scen "$WORK/$kind.map.scen" --count "$COUNT" --no-draw >/dev/null
  echo "$kind: running" >&2
  "${PIN[@]}" "$TOOL" bench --map "$WORK/$kind.map" --scen "$WORK/$kind.map.scen" --against "$OTHER" --repeat "$REPEAT" \
    --json --details --progress never >"$WORK/$kind.json" || status=$?
  ((status <= 1)) || exit "$status"
done

python3 - "$BASE" "$(git -C "$ROOT" rev-parse --short HEAD)" "$WORK"/{rooms,maze,random,open}.json <<'PY'
import json, math, os, sys

def rank(values, p):  # nearest rank, as the tool's
    v = sorted(values)
    return v[max(math.ceil(p * len(v)), 1) - 1]

def summed(results, low, high):  # this tree's summed time over the other's, for nodes in [low, high)
    part = [r for r in results if low <= r["nodes"] < high]
    if not part:
        return "-"
    return f"{sum(r['time_us'] for r in part) / sum(r['other_time_us'] for r in part):.3f}x ({len(part)})"

def row(name, results):
    mine = [r["time_us"] for r in results]
    other = [r["other_time_us"] for r in results]
    differ = sum(not r["identical"] for r in results)
    print(f"| {name} | {len(results)} | {rank(mine, .5) / rank(other, .5):.3f}x | {rank(mine, .95) / rank(other, .95):.3f}x "
          f"| {summed(results, 0, 50)} | {summed(results, 50, 1000)} | {summed(results, 1000, math.inf)} "
          f"| {'yes' if not differ else f'NO ({differ})'} |")

base, head, files = sys.argv[1], sys.argv[2], sys.argv[3:]
print(f"this tree ({head}) / {base}, time ratios from one interleaved run per map")
print("\n| kind | queries | median | p95 | short (< 50 nodes) | medium (< 1000) | long | identical |")
print("|---|---|---|---|---|---|---|---|")
everything = []
for f in files:
    results = json.load(open(f))["results"]
    everything += results
    row(os.path.basename(f)[:-5], results)
row("all", everything)
print("\nshort, medium, long: the summed times of the searches by their expanded nodes (SourceZ's distinct tiles),")
print("this tree's over the other's, and how many there were")
PY
exit "$status"

#!/usr/bin/env bash
# Sets this tree's engine against an earlier commit's on the query sets of pathfinder_bench:
# builds the benchmark twice (the earlier commit's sources with this tree's bench/ laid over
# them, so both run the same queries), runs the two processes in turn ROUNDS times and prints
# the ratios. Usage: bench/compare.sh [COMMIT] (default 373530f); ROUNDS=3, JOBS=6, and CPU=N
# runs both on that core, which steadies the figures on a shared machine; MAPS=REGEX (e.g.
# "(open|rooms)") runs only those query sets.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BASE=${1:-373530f}
ROUNDS=${ROUNDS:-3}
JOBS=${JOBS:-6}
PIN=()
if [ -n "${CPU:-}" ]; then PIN=(taskset -c "$CPU"); fi
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

mkdir "$WORK/old-src"
git -C "$ROOT" archive "$BASE" | tar -x -C "$WORK/old-src"
rm -rf "$WORK/old-src/bench"
cp -r "$ROOT/bench" "$WORK/old-src/bench"

build() {  # build SRC DIR
  cmake -S "$1" -B "$2" -DCMAKE_BUILD_TYPE=Release -DVEXAL_BUILD_TESTS=OFF -DVEXAL_BUILD_TOOLS=OFF \
    -DVEXAL_BUILD_NOTIFICATIONS=OFF >/dev/null
  cmake --build "$2" -j "$JOBS" --target pathfinder_bench >/dev/null
}
build "$WORK/old-src" "$WORK/old"
build "$ROOT" "$WORK/new"

for round in $(seq "$ROUNDS"); do
  for side in old new; do
    echo "round $round: $side" >&2
    VEXAL_QUERY_CSV="$WORK/$side.csv" "${PIN[@]}" "$WORK/$side/bench/pathfinder_bench" \
      --benchmark_filter="^BM_QuerySet/${MAPS:-}" >/dev/null 2>&1
  done
done
python3 "$ROOT/bench/compare.py" "$WORK/old.csv" "$WORK/new.csv"

#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, address and undefined sanitizers) and runs each for
# SECONDS (default 60), all at once, on a temporary copy of its committed corpus. A crash, leak,
# timeout or difference fails the run; the reproducer is kept under build/fuzz/findings/.
#   scripts/fuzz.sh [SECONDS] [TARGET...]      targets: pathfinder mapfile notification
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
SECONDS_EACH=${1:-60}
shift || true
TARGETS=("$@")
((${#TARGETS[@]})) || TARGETS=(pathfinder mapfile notification)
BUILD=$ROOT/build/fuzz

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVEXAL_FUZZ=ON -DVEXAL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j "${VEXAL_JOBS:-$(nproc)}" --target "${TARGETS[@]/%/_fuzz}"

# Per target: the limits an input must keep.
declare -A LIMITS=(
  [pathfinder]="-rss_limit_mb=2048 -timeout=30 -max_len=2048"
  [mapfile]="-rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=1 -max_len=4096"
  [notification]="-rss_limit_mb=2048 -timeout=10 -max_len=4096"
)

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
declare -A PIDS
for t in "${TARGETS[@]}"; do
  mkdir -p "$WORK/$t/corpus" "$WORK/$t/artifacts"
  cp "$ROOT/tests/fuzz/corpus/$t/"* "$WORK/$t/corpus/"
  # shellcheck disable=SC2086
  "$BUILD/tests/fuzz/${t}_fuzz" ${LIMITS[$t]} -max_total_time="$SECONDS_EACH" -print_final_stats=1 \
    -artifact_prefix="$WORK/$t/artifacts/" "$WORK/$t/corpus" >"$WORK/$t/log" 2>&1 &
  PIDS[$t]=$!
done

failed=0
for t in "${TARGETS[@]}"; do
  if wait "${PIDS[$t]}"; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$WORK/$t/log" | grep -o '[0-9]*$' || true)
    cov=$(grep -o 'cov: [0-9]*' "$WORK/$t/log" | tail -1 || true)
    # How close the slowest input and the memory came to the target's -timeout and -rss_limit_mb.
    slowest=$(grep -o 'stat::slowest_unit_time_sec: *[0-9]*' "$WORK/$t/log" | grep -o '[0-9]*$' || true)
    rss=$(grep -o 'stat::peak_rss_mb: *[0-9]*' "$WORK/$t/log" | grep -o '[0-9]*$' || true)
    echo "fuzz $t: ${runs:-?} inputs in ${SECONDS_EACH} s, $cov, slowest input ${slowest:-?} s," \
      "peak ${rss:-?} MB, no findings"
    continue
  fi
  failed=1
  mkdir -p "$BUILD/findings/$t"
  echo "fuzz $t FAILED"
  for a in "$WORK/$t/artifacts/"*; do
    [[ -e $a ]] || continue
    cp "$a" "$BUILD/findings/$t/"
    echo "  reproducer: $BUILD/findings/$t/$(basename "$a")"
  done
  # The description: our own fault report up to libFuzzer's signal line, else the sanitizer's.
  if grep -q 'FAULT:' "$WORK/$t/log"; then
    sed -n '/FAULT:/,/ERROR: libFuzzer/p' "$WORK/$t/log" | grep -v 'ERROR: libFuzzer' | head -40 | sed 's/^/  /'
  else
    grep -E -m1 -A12 'ERROR: (AddressSanitizer|LeakSanitizer|libFuzzer)|runtime error:|ALARM|out-of-memory' \
      "$WORK/$t/log" | sed 's/^/  /'
  fi
  echo "  replay it: $BUILD/tests/fuzz/${t}_fuzz $BUILD/findings/$t/<file>"
done
exit "$failed"

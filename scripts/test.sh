#!/usr/bin/env bash
# Runs the test stages, by default all of them, each in its own build folder:
#   format   every C++ file as .clang-format says
#   release  g++ Release build, every test
#   clang    clang build (the binary interface must hold on every compiler we build with)
#   asan     address and undefined behaviour sanitizers
#   tsan     thread sanitizer, the tests where threads meet (label tsan)
#   fuzz     the fuzz targets, 60 s each, all at once (scripts/fuzz.sh)
#   windows  the Windows cross build under Wine (scripts/test-windows.sh)
#
#   scripts/test.sh [STAGE...]
#
# Every named stage runs even when an earlier one fails; a table at the end gives each stage's
# result and time, and the exit status is 1 when any failed (2 for an unknown stage).
# VEXAL_JOBS caps build and ctest parallelism (default: the number of processors).
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
ALL=(format release clang asan tsan fuzz windows)

usage() { # usage STATUS
  sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit "$1"
}
STAGES=()
for arg in "$@"; do
  case $arg in
    -h | --help) usage 0 ;;
    format | release | clang | asan | tsan | fuzz | windows) STAGES+=("$arg") ;;
    *)
      echo "unknown stage: $arg" >&2
      usage 2
      ;;
  esac
done
((${#STAGES[@]})) || STAGES=("${ALL[@]}")

bash scripts/deps.sh || {
  echo "== scripts/deps.sh failed: no stage was run" >&2
  exit 1
}
JOBS=${VEXAL_JOBS:-$(nproc)}
export VEXAL_JOBS=$JOBS

build() { # build DIR [cmake args...] (a later -DCMAKE_BUILD_TYPE wins)
  local dir=$1
  shift
  cmake -S "$ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}

# The C++ files of the tree: git's list in a checkout, else (a source tarball, even one unpacked
# inside another repository) every file outside the build folders.
cpp_files() {
  if [[ -e $ROOT/.git ]]; then
    git -C "$ROOT" ls-files -z '*.cpp' '*.h'
  else
    find . \( -path ./.git -o -path ./build -o -path './build-*' \) -prune -o \
      -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}

stage_format() {
  local files
  mapfile -d '' files < <(cpp_files)
  ((${#files[@]})) || {
    echo "no C++ files found" >&2
    return 1
  }
  echo "${#files[@]} C++ files"
  printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror
}

stage_release() {
  build build/release -DCMAKE_BUILD_TYPE=Release
  ctest --test-dir build/release --output-on-failure -j "$JOBS"
}

stage_clang() {
  build build/clang -DCMAKE_CXX_COMPILER=clang++ -DVEXAL_BUILD_BENCH=OFF -DVEXAL_BUILD_TOOLS=OFF
  ctest --test-dir build/clang --output-on-failure -j "$JOBS" -LE nosan
}

stage_asan() {
  build build/asan -DVEXAL_SANITIZE=address,undefined -DVEXAL_BUILD_BENCH=OFF
  ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/asan --output-on-failure -j "$JOBS" -LE nosan
}

stage_tsan() {
  build build/tsan -DVEXAL_SANITIZE=thread -DVEXAL_BUILD_BENCH=OFF -DVEXAL_BUILD_TOOLS=OFF
  ctest --test-dir build/tsan --output-on-failure -j "$JOBS" -L tsan
}

stage_fuzz() { bash scripts/fuzz.sh 60; }

stage_windows() { bash scripts/test-windows.sh; }

declare -A RESULT SPENT
failed=0
for stage in "${STAGES[@]}"; do
  echo "== $stage"
  start=$SECONDS
  # A subshell of its own: set -e ends the stage at its first failing command, not the run.
  (
    set -eo pipefail
    "stage_$stage"
  )
  rc=$?
  SPENT[$stage]=$((SECONDS - start))
  if ((rc == 0)); then
    RESULT[$stage]=pass
  else
    RESULT[$stage]="FAIL ($rc)"
    failed=1
  fi
  echo "== $stage: ${RESULT[$stage]} in ${SPENT[$stage]} s"
done

echo
printf '%-10s %-10s %8s\n' stage result seconds
for stage in "${STAGES[@]}"; do
  printf '%-10s %-10s %8s\n' "$stage" "${RESULT[$stage]}" "${SPENT[$stage]}"
done
if ((failed)); then
  echo "== some stages FAILED"
  exit 1
fi
echo "== all stages passed"
